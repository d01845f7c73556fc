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

#include <QAccessible>
#include <QCursor>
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

// In a thread, the user's reply selected with Ctrl+Up and a reaction
// picked with the mouse (Ctrl+S, then a click in the picker over a row of
// the conversation beside it): the reply gets the reaction, and the row the
// pointer rests on once the picker goes is entered as any row the pointer
// comes onto, so it takes the selection and the bar.
TEST_F(ChatKeepsJourney, AReactionClickedInAThreadGivesTheBarToTheRowUnderThePointer) {
  openDesign();
  key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
  const QString parentTs = QStringLiteral("1757402400.000200");
  MessageWidget *parent = rowWhere([&](const MessageEntity &m) { return m.payload().ts == parentTs; });
  ASSERT_NE(parent, nullptr) << describe();
  hover(parent);
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  click(barButton(MessageBarAction::replyInThread));
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Thread")); })) << describe();
  MessageInputField *reply = nullptr;
  ASSERT_TRUE(waitFor([&] { return (reply = qobject_cast<MessageInputField *>(focused())) != nullptr; }))
      << describe();
  type(QStringLiteral("Mine in the thread"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] {
    return reply->isBlank() && rowWhere(textHas(QStringLiteral("Mine in the thread")));
  })) << describe();
  const QString mine = rowWhere(textHas(QStringLiteral("Mine in the thread")))
                           ->data()
                           .message.payload()
                           .ts.value_or(QString());
  // The pointer rests on the side bar, away from every row.
  hover(byName(QStringLiteral("desktopSidebar")));
  key(Qt::Key_Up, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return selected() == mine; })) << describe();
  key(Qt::Key_S, Qt::ControlModifier);
  MessageAddEmojiWidget *picker = nullptr;
  ASSERT_TRUE(waitFor([&] {
    picker = window_->findChild<MessageAddEmojiWidget *>();
    return picker && picker->isVisible();
  })) << describe();
  // A cell of the picker's grid that lies over a row of the conversation.
  QWidget *section = nullptr;
  // The first section with emojis in it, the list opens on it.
  ASSERT_TRUE(waitFor([&] {
    for (int i = 0; i < picker->list()->rowCount() && !section; ++i)
      if (QWidget *row = picker->list()->rowWidget(i); row && row->isVisible() && row->height() > 40)
        section = row;
    return section != nullptr;
  }));
  const int gridLeft = std::max(0, (section->width() - (9 * 32 + 8 * 6)) / 2);
  std::optional<QPoint> cell;
  QWidget *shownPart = picker->list()->viewport();
  for (int y = section->height() - 16; y > 40 && !cell; y -= 38)
    for (int col = 0; col < 9 && !cell; ++col) {
      const QPoint local(gridLeft + 16 + col * 38, y);
      const QPoint global = section->mapToGlobal(local);
      for (MessageWidget *m : shown<MessageWidget>())
        if (m->data().message.payload().ts != mine &&
            shownPart->rect().contains(shownPart->mapFromGlobal(global)) &&
            m->rect().contains(m->mapFromGlobal(global)) &&
            m->visibleRegion().contains(m->mapFromGlobal(global))) {
          cell = section->mapTo(picker->window(), local);
          break;
        }
    }
  ASSERT_TRUE(cell.has_value()) << "no cell of the picker lies over a row\n" << describe();
  pointer_ = window_->mapFromGlobal(picker->window()->mapToGlobal(*cell));
  // The display's own pointer goes there too: what lies under it once the
  // picker's window is gone is what the window system reports as entered.
  QCursor::setPos(picker->window()->mapToGlobal(*cell));
  settle(100);
  QTest::mouseClick(picker->window()->windowHandle(), Qt::LeftButton, {}, *cell);
  ASSERT_TRUE(waitFor([&] {
    MessageWidget *row = rowWhere(textHas(QStringLiteral("Mine in the thread")));
    return row && !row->data().message.reactions().isEmpty();
  })) << describe();
  ensureActive();
  settle(400);
  // The row the pointer rests on (made afresh if its list rebuilt it).
  MessageWidget *under = nullptr;
  for (QWidget *at = underPointer(); at && !under; at = at->parentWidget())
    under = qobject_cast<MessageWidget *>(at);
  ASSERT_NE(under, nullptr) << describe();
  const QString underTs = under->data().message.payload().ts.value_or(QString());
  EXPECT_NE(underTs, mine);
  EXPECT_TRUE(waitFor([&] { return selected() == underTs; }))
      << "the selection stayed on " << selected().toStdString() << ", not " << underTs.toStdString()
      << " (mine " << mine.toStdString() << ")";
  screenshot(QStringLiteral("chat-thread-reacted"));
  EXPECT_TRUE(waitFor([&] { return shownBar() != nullptr && under->actionBar() == shownBar(); }))
      << describe();
}

// Where the keyboard is: a conversation opened is one to write in, and
// Escape that ends an edit leaves the keys in the input. Letters that find
// no input run the tab's one-letter keys instead (R alone is Read All).
class ChatFocusJourney : public Journey {
protected:
  // The input of the conversation on screen (a thread's input, when one is
  // open, is the second).
  MessageInputField *input() const {
    const QList<MessageInputField *> inputs = shown<MessageInputField>();
    return inputs.isEmpty() ? nullptr : inputs.front();
  }
  bool typedInto(const QString &text) const {
    MessageInputField *field = input();
    return field && field->plainText().contains(text);
  }
  void openDesign() {
    openTab(TabType::messages);
    ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  }
};

// Clicking a conversation in the side list, or walking to it with
// Alt+Down, puts the caret in its input: what is typed next lands there.
TEST_F(ChatFocusJourney, OpeningAConversationPutsTheKeysInItsInput) {
  openDesign();
  // The side list's row of a conversation reads as its name.
  QWidget *product = nullptr;
  for (QWidget *row : shown<QWidget>())
    if (QAccessibleInterface *read = QAccessible::queryAccessibleInterface(row);
        read && read->role() == QAccessible::ListItem &&
        read->text(QAccessible::Name) == QStringLiteral("product"))
      product = row;
  ASSERT_NE(product, nullptr) << describe();
  click(product);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# product")); })) << describe();
  ASSERT_TRUE(waitFor([&] { return input() && focused() == input(); })) << describe();
  type(QStringLiteral("quick words typed"));
  EXPECT_TRUE(waitFor([&] { return typedInto(QStringLiteral("quick words typed")); })) << describe();
  screenshot(QStringLiteral("chat-focus-open"));

  key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("# product")); })) << describe();
  ASSERT_TRUE(waitFor([&] { return input() && focused() == input(); })) << describe();
  type(QStringLiteral("next one"));
  EXPECT_TRUE(waitFor([&] { return typedInto(QStringLiteral("next one")); })) << describe();
}

// Ctrl+Up selects the user's newest message, Ctrl+E loads it to edit, and
// Escape cancels the edit: the message is unchanged and the next letters
// go into the input.
TEST_F(ChatFocusJourney, EscapeThatCancelsAnEditLeavesTheKeysInTheInput) {
  openDesign();
  MessageInputField *field = input();
  ASSERT_NE(field, nullptr);
  click(field);
  type(QStringLiteral("Mine to edit"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return field->isBlank(); })) << "Enter sent it";
  ASSERT_TRUE(waitFor([&] {
    for (MessageWidget *m : shown<MessageWidget>())
      if (m->data().message.payload().text.value_or(QString()).contains(QStringLiteral("Mine to edit")))
        return true;
    return false;
  })) << describe();
  key(Qt::Key_Up, Qt::ControlModifier);
  key(Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return field->controller().editingMessageId.has_value(); })) << describe();
  type(QStringLiteral("XYZ"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !field->controller().editingMessageId && field->isBlank(); }))
      << describe();
  type(QStringLiteral("after"));
  EXPECT_TRUE(waitFor([&] { return field->plainText().contains(QStringLiteral("after")); }))
      << "typed after the Escape\n"
      << describe();
  EXPECT_EQ(focused(), field) << describe();
  screenshot(QStringLiteral("chat-focus-escape"));
}

} // namespace
} // namespace zarizo::test
