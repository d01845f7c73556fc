// Deleting one's own chat message asks first; the question takes the keys
// the moment it opens, whichever way it was opened (the bar's Ctrl+D or its
// ⋯ menu): Return answers with the button that has the focus (Delete at
// first), Tab moves between the two buttons, Escape leaves the message as
// it was. Once the question closes, the keys are the message list's again.
// While another popup of the bar is open, the keys of its off buttons do
// nothing.
#include "journey_world.h"

#include "components/controls/virtual_list/virtual_list_view.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/utils/popup_dialog.h"
#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_widget.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"

namespace zarizo::test {
namespace {

// Drives the message bar in a live conversation: a message is sent through the input, found again
// by its text, and hovered so that its bar shows. The first test then opens the delete question
// from that bar and plays a list of keys into it, tracking which button should hold the focus and
// whether the message should survive. The second opens the bar's task popup and checks that two
// shortcuts change nothing. The lookups return null while their widget isn't shown, so the tests
// poll them inside waitFor.
class ChatDeleteKeysJourney : public Journey {
protected:
  MessageWidget *rowWithText(const QString &text) const {
    for (MessageWidget *m : shown<MessageWidget>())
      if (m->data().message.payload().text == text)
        return m;
    return nullptr;
  }
  MessageActionOptions *shownBar() const {
    const QList<MessageActionOptions *> bars = shown<MessageActionOptions>();
    // Null also when several bars are shown, so a wait on this lasts until exactly one bar is
    // left.
    return bars.size() == 1 ? bars.front() : nullptr;
  }
  PopupDialog *question() const {
    const QList<PopupDialog *> open = shown<PopupDialog>();
    return open.isEmpty() ? nullptr : open.back();
  }
  MessageListScreen *conversation() const {
    const QList<MessageListScreen *> open = shown<MessageListScreen>();
    return open.isEmpty() ? nullptr : open.back();
  }
  // Sent with Enter from the conversation's input.
  void send(const QString &text) {
    QWidget *field = byName(QStringLiteral("MessageInputField"));
    ASSERT_NE(field, nullptr);
    click(field);
    type(text);
    key(Qt::Key_Return);
    // Fatal checks leave only this helper, so a caller has to wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(waitFor([&] { return rowWithText(text) != nullptr; })) << describe();
  }
};

TEST_F(ChatDeleteKeysJourney, TheQuestionAnswersReturnTabAndEscapeAtOnce) {
  enum class Opener { ctrlD, menu };
  // The keys start on the confirm button, and each Tab or Shift+Tab swaps to the other one. Tab,
  // Return therefore presses cancel and the message stays, while Tab, Tab, Space is back on
  // confirm and deletes it. The key that closes the question must come last in its list.
  const struct {
    const char *name;
    Opener opener;
    std::vector<Qt::Key> keys;
    bool deleted;
  } cases[] = {
      {"Ctrl+D, Return", Opener::ctrlD, {Qt::Key_Return}, true},
      {"Ctrl+D, Escape", Opener::ctrlD, {Qt::Key_Escape}, false},
      {"Ctrl+D, Tab, Return", Opener::ctrlD, {Qt::Key_Tab, Qt::Key_Return}, false},
      {"Ctrl+D, Tab, Tab, Space", Opener::ctrlD, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}, true},
      {"Ctrl+D, Shift+Tab, Return", Opener::ctrlD, {Qt::Key_Backtab, Qt::Key_Return}, false},
      {"menu, Return", Opener::menu, {Qt::Key_Return}, true},
      {"menu, Escape", Opener::menu, {Qt::Key_Escape}, false},
  };
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Cases that don't delete leave their message in the conversation, so the counter keeps each
    // text unique and the lookup by text exact.
    const QString text = QStringLiteral("Delete me %1").arg(++n);
    ASSERT_NO_FATAL_FAILURE(send(text));
    MessageWidget *row = rowWithText(text);
    ASSERT_NE(row, nullptr);
    const QString ts = row->data().message.payload().ts.value_or(QString());
    hover(row);
    // A shown bar isn't enough: the selection must have reached this message too, or the keys
    // could come while another one is selected.
    ASSERT_TRUE(waitFor([&] {
      return shownBar() && MessageRowSelection::instance().selectedMessageId() == ts;
    })) << describe();
    if (c.opener == Opener::ctrlD) {
      key(Qt::Key_D, Qt::ControlModifier);
    } else {
      MessageActionOptions *bar = shownBar();
      // The menu holding "Delete message" opens from the bar's edit action. The action's rectangle
      // is in the bar's own coordinates, hence the mapping to the window.
      click(bar->mapTo(window_.get(), bar->actionRect(MessageBarAction::edit).center()));
      QWidget *choice = nullptr;
      ASSERT_TRUE(waitFor([&] { return (choice = byText(QStringLiteral("Delete message"))) != nullptr; }))
          << describe();
      click(choice);
    }
    ASSERT_TRUE(waitFor([&] { return question() && byText(QStringLiteral("Are you sure?")); })) << describe();
    settle(300);
    PopupDialog *open = question();
    auto *asked = open->findChild<MobileConfirmPopup *>();
    ASSERT_NE(asked, nullptr);
    if (n == 1)
      screenshot(QStringLiteral("chat-delete-question"));
    // Tab and Shift+Tab go between the two buttons and stay in the question.
    QWidget *expected = asked->confirmButton();
    EXPECT_EQ(focused(), expected) << "Delete has the keys as the question opens\n" << describe();
    for (const Qt::Key k : c.keys) {
      // Qt reports Shift+Tab as Key_Backtab with Shift held, so the modifier goes with it.
      key(k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
        // The popup's buttons are read only after Tab or Shift+Tab, while the question is still
        // open; after a closing key the popup may be gone.
        expected = expected == asked->confirmButton() ? asked->cancelButton() : asked->confirmButton();
        EXPECT_EQ(focused(), expected) << k << "\n" << describe();
      }
    }
    ASSERT_TRUE(waitFor([&] { return question() == nullptr; })) << "the question closed\n" << describe();
    if (c.deleted) {
      EXPECT_TRUE(waitFor([&] { return rowWithText(text) == nullptr; })) << describe();
    } else {
      // The row is there from the start, so waiting for it would pass at once. The pause gives a
      // wrong deletion time to show.
      settle(300);
      EXPECT_NE(rowWithText(text), nullptr) << "the message stays\n" << describe();
    }
    MessageListScreen *list = conversation();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(waitFor([&] {
      QWidget *f = focused();
      // isAncestorOf doesn't count the widget itself, so focus on the list is compared separately
      // from focus inside it.
      return f == list->list() || list->list()->isAncestorOf(f);
    })) << "the message list has the keys again\n"
        << describe();
  }
}

// The bar's create-task popup open on a message with inline code: Ctrl+S
// and Ctrl+T, typed as a person types them, leave it open and open
// nothing else.
TEST_F(ChatDeleteKeysJourney, TheOpenTaskPopupStaysThroughTheKeysOfTheOffButtons) {
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  QWidget *field = byName(QStringLiteral("MessageInputField"));
  ASSERT_NE(field, nullptr);
  click(field);
  type(QStringLiteral("connect `Slack` now"));
  key(Qt::Key_Return);
  MessageWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // Matching on the word alone doesn't depend on how the backticks are stored. Without a break,
    // the last matching row wins.
    for (MessageWidget *m : shown<MessageWidget>())
      if (m->data().message.payload().text.value_or(QString()).contains(QLatin1String("Slack")))
        row = m;
    return row != nullptr;
  })) << describe();
  screenshot(QStringLiteral("chat-inline-code"));
  hover(row);
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  MessageActionOptions *bar = shownBar();
  click(bar->mapTo(window_.get(), bar->actionRect(MessageBarAction::createTask).center()));
  const auto taskPopups = [&] { return shown<InboxSimpleTaskCreateWidget>(); };
  ASSERT_TRUE(waitFor([&] { return taskPopups().size() == 1; })) << describe();
  // QPointer turns null if the popup is destroyed, so the checks below can tell without touching a
  // dead widget.
  QPointer<InboxSimpleTaskCreateWidget> open = taskPopups().front();
  ASSERT_TRUE(waitFor([&] { return bar->isPopupOpen(); })) << describe();
  for (const Qt::Key k : {Qt::Key_S, Qt::Key_T}) {
    key(k, Qt::ControlModifier);
    // Nothing should happen here, so there is no condition to wait for, only time for a stray
    // popup to appear.
    settle(400);
    EXPECT_TRUE(open && open->isVisible()) << k << "\n" << describe();
    EXPECT_EQ(taskPopups().size(), 1) << k;
    // Looks through all top-level windows, not just the main one; a picker that exists but is
    // hidden is fine.
    for (QWidget *top : QApplication::topLevelWidgets())
      for (auto *picker : top->findChildren<MessageAddEmojiWidget *>())
        EXPECT_FALSE(picker->isVisible()) << k;
  }
  screenshot(QStringLiteral("chat-task-popup-after-ctrl-s-t"));
  key(Qt::Key_Escape);
  // Closing may hide the popup or destroy it, and either counts.
  EXPECT_TRUE(waitFor([&] { return !open || !open->isVisible(); })) << describe();
}

} // namespace
} // namespace zarizo::test
