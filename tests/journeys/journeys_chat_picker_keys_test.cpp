// The bar's reaction picker borrows the keys only while it is open: Escape
// closes it and typing goes on in the conversation's input, where it was.
#include "journey_world.h"

#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_widget.h"

#include <QLineEdit>

namespace zarizo::test {
namespace {

// The helpers look their widgets up afresh on every call and give null when there is no match, so
// a test can poll them inside waitFor while rows, bar and picker come and go.
class ChatPickerKeysJourney : public Journey {
protected:
  MessageWidget *rowWithText(const QString &text) const {
    for (MessageWidget *m : shown<MessageWidget>())
      if (m->data().message.payload().text.value_or(QString()).contains(text))
        return m;
    return nullptr;
  }
  // Null stands for several bars as well as for none, so waiting for a non-null result also checks
  // that exactly one is shown.
  MessageActionOptions *shownBar() const {
    const QList<MessageActionOptions *> bars = shown<MessageActionOptions>();
    return bars.size() == 1 ? bars.front() : nullptr;
  }
  // A picker that exists but is hidden counts as closed, so the wait after Escape passes whether
  // the widget is hidden or destroyed.
  MessageAddEmojiWidget *picker() const {
    auto *p = window_->findChild<MessageAddEmojiWidget *>();
    return p && p->isVisible() ? p : nullptr;
  }
};

TEST_F(ChatPickerKeysJourney, EscapeClosesThePickerAndTypingGoesOnInTheInput) {
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == QStringLiteral("MessageInputField"); }))
      << describe();
  // Kept so that the focus check after Escape asks for this very widget, not just one of the same
  // name.
  QWidget *input = focused();
  type(QStringLiteral("before "));
  ASSERT_TRUE(waitFor([&] { return rowWithText(QStringLiteral("rounded* corners")) != nullptr; }))
      << describe();
  hover(rowWithText(QStringLiteral("rounded* corners")));
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  MessageActionOptions *bar = shownBar();
  click(bar->mapTo(window_.get(), bar->actionRect(MessageBarAction::reaction).center()));
  ASSERT_TRUE(waitFor([&] { return picker() != nullptr; })) << describe();
  // Escape is sent only once the picker's line edit has the focus; sent sooner, it could reach the
  // conversation's input instead.
  ASSERT_TRUE(waitFor([&] { return focused() == picker()->findChild<QLineEdit *>(); })) << describe();
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return picker() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return focused() == input; })) << describe();
  type(QStringLiteral("after picker"));
  screenshot(QStringLiteral("chat-after-picker-escape"));
  // The trailing space of "before " joins the two parts, so this match shows the draft survived
  // and typing resumed at its end.
  EXPECT_TRUE(waitFor([&] { return shownText(input).contains(QStringLiteral("before after picker")); }))
      << shownText(input).toStdString() << "\n"
      << describe();
}

} // namespace
} // namespace zarizo::test
