// What a new user writes in the Chat tab, signed out, stays as written:
// lines apart, deletions made, a reaction's row still acted on by its keys.
// Nothing of it leaves the machine (every journey runs under the network
// guard of the test entry point).
#include "journey_world.h"

#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_composer.h"
#include "features/message/presentation/message_input_field.h"
#include "features/message/presentation/message_widget.h"

#include <QTextDocument>

namespace zarizo::test {
namespace {

class ChatKeepsJourney : public Journey {
protected:
  MessageWidget *rowWhere(const std::function<bool(const MessageEntity &)> &match) const {
    for (MessageWidget *m : shown<MessageWidget>())
      if (match(m->data().message))
        return m;
    return nullptr;
  }
  static std::function<bool(const MessageEntity &)> textHas(const QString &text) {
    return [text](const MessageEntity &m) { return m.payload().text.value_or(QString()).contains(text); };
  }
  static QString selected() { return MessageRowSelection::instance().selectedMessageId(); }
  MessageActionOptions *shownBar() const {
    const QList<MessageActionOptions *> bars = shown<MessageActionOptions>();
    return bars.size() == 1 ? bars.front() : nullptr;
  }
  QPoint barButton(MessageBarAction action) const {
    MessageActionOptions *bar = shownBar();
    return bar ? bar->mapTo(window_.get(), bar->actionRect(action).center()) : QPoint();
  }
  QWidget *input() const { return byName(QStringLiteral("MessageInputField")); }

  // The chat tab on design, a message typed and sent with Enter; its ts.
  QString send(const QString &text) {
    QWidget *field = input();
    EXPECT_NE(field, nullptr);
    if (!field)
      return {};
    click(field);
    type(text);
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return shownText(field).trimmed().isEmpty(); })) << "Enter sent it";
    EXPECT_TRUE(waitFor([&] { return rowWhere(textHas(text)) != nullptr; })) << describe();
    MessageWidget *row = rowWhere(textHas(text));
    return row ? row->data().message.payload().ts.value_or(QString()) : QString();
  }
  void openDesign() {
    openTab(TabType::messages);
    ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  }
  // To general and back to design, as a person moves between conversations.
  void awayAndBack() {
    key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
    key(Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  }
};

// Shift+Enter starts a new line; the message sent with Enter reads as the
// two lines typed, in the list and once the conversation is opened again.
TEST_F(ChatKeepsJourney, LinesTypedWithShiftEnterAreSentAndReadAsLines) {
  openDesign();
  QWidget *field = input();
  ASSERT_NE(field, nullptr);
  click(field);
  type(QStringLiteral("aaa"));
  key(Qt::Key_Return, Qt::ShiftModifier);
  type(QStringLiteral("bbb"));
  EXPECT_TRUE(waitFor([&] { return shownText(field).contains(QStringLiteral("aaa\nbbb")); }))
      << shownText(field).toStdString();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return rowWhere(textHas(QStringLiteral("bbb"))) != nullptr; })) << describe();
  const auto readBack = [&] {
    MessageWidget *row = rowWhere(textHas(QStringLiteral("bbb")));
    return row && row->body().document() ? row->body().document()->toPlainText() : QString();
  };
  EXPECT_EQ(readBack(), QStringLiteral("aaa\nbbb"));
  EXPECT_EQ(rowWhere(textHas(QStringLiteral("bbb")))->data().message.payload().text,
            QStringLiteral("aaa\nbbb"));
  screenshot(QStringLiteral("chat-lines"));

  awayAndBack();
  ASSERT_TRUE(waitFor([&] { return rowWhere(textHas(QStringLiteral("bbb"))) != nullptr; }))
      << "the sent message is still there\n"
      << describe();
  EXPECT_EQ(readBack(), QStringLiteral("aaa\nbbb"));
}

// The user's own message deleted from its bar's menu key, confirmed: it is
// gone, and stays gone when the conversation is opened again.
TEST_F(ChatKeepsJourney, DeletingTheirOwnMessageSignedOutStaysDeleted) {
  openDesign();
  const QString ts = send(QStringLiteral("Delete me"));
  ASSERT_FALSE(ts.isEmpty());
  hover(rowWhere(textHas(QStringLiteral("Delete me"))));
  ASSERT_TRUE(waitFor([&] { return selected() == ts && shownBar() != nullptr; })) << describe();
  key(Qt::Key_D, Qt::ControlModifier);
  QWidget *confirm = nullptr;
  ASSERT_TRUE(waitFor([&] { return (confirm = byText(QStringLiteral("Delete"))) != nullptr; })) << describe();
  click(confirm);
  EXPECT_TRUE(waitFor([&] { return rowWhere(textHas(QStringLiteral("Delete me"))) == nullptr; }))
      << describe();
  settle(1500);
  EXPECT_EQ(rowWhere(textHas(QStringLiteral("Delete me"))), nullptr) << "it does not come back";

  awayAndBack();
  settle(300);
  EXPECT_EQ(rowWhere(textHas(QStringLiteral("Delete me"))), nullptr) << "still gone\n" << describe();
  EXPECT_FALSE(shown<MessageWidget>().isEmpty()) << "the sample messages are there";
}

// A reaction picked from the bar's picker rebuilds the row; it stays the
// selected one with its bar, and Ctrl+E edits it without the pointer
// passing over it again.
TEST_F(ChatKeepsJourney, AfterAReactionFromThePickerCtrlEEditsTheStillSelectedRow) {
  openDesign();
  const QString ts = send(QStringLiteral("Edit me"));
  ASSERT_FALSE(ts.isEmpty());
  hover(rowWhere(textHas(QStringLiteral("Edit me"))));
  ASSERT_TRUE(waitFor([&] { return selected() == ts && shownBar() != nullptr; })) << describe();
  click(barButton(MessageBarAction::reaction));
  MessageAddEmojiWidget *picker = nullptr;
  ASSERT_TRUE(waitFor([&] {
    picker = window_->findChild<MessageAddEmojiWidget *>();
    return picker && picker->isVisible();
  })) << describe();
  QWindow *pickerWindow = picker->window()->windowHandle();
  auto *search = picker->findChild<QLineEdit *>();
  ASSERT_NE(search, nullptr);
  QTest::mouseClick(pickerWindow, Qt::LeftButton, {},
                    search->mapTo(picker->window(), search->rect().center()));
  settle(100);
  for (const QChar c : QStringLiteral("rocket")) {
    QTest::keyClick(pickerWindow, c.toLatin1());
    settle(40);
  }
  QWidget *section = nullptr;
  ASSERT_TRUE(waitFor([&] { return (section = picker->list()->rowWidget(0)) && section->height() > 0; }));
  const int gridLeft = std::max(0, (section->width() - (9 * 32 + 8 * 6)) / 2);
  QTest::mouseClick(pickerWindow, Qt::LeftButton, {},
                    section->mapTo(picker->window(), QPoint(gridLeft + 16, section->height() - 16)));
  settle(200);
  ASSERT_TRUE(waitFor([&] {
    MessageWidget *row = rowWhere(textHas(QStringLiteral("Edit me")));
    return row && !row->data().message.reactions().isEmpty();
  })) << describe();
  ensureActive();
  settle(400);

  // The row, rebuilt with its reaction, is still the selected one and has
  // the one bar on screen.
  EXPECT_EQ(selected(), ts);
  MessageWidget *row = rowWhere(textHas(QStringLiteral("Edit me")));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(waitFor([&] { return shownBar() != nullptr && row->actionBar() == shownBar(); })) << describe();
  screenshot(QStringLiteral("chat-reacted"));

  key(Qt::Key_E, Qt::ControlModifier);
  auto *field = qobject_cast<MessageInputField *>(input());
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(waitFor([&] { return field->controller().editingMessageId == ts; })) << describe();
  EXPECT_TRUE(waitFor([&] { return shownText(field).contains(QStringLiteral("Edit me")); }))
      << shownText(field).toStdString();
  key(Qt::Key_Escape);
}

} // namespace
} // namespace zarizo::test
