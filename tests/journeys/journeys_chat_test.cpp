// The Chat tab of a new user, signed out on the sample data, in a real window.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/keyboard/key_registry.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_list_row_widgets.h"
#include "features/message/presentation/message_list_rows.h"
#include "features/message/presentation/message_widget.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"

#include <QMenu>

namespace zarizo::test {
namespace {
// ---- Chat ------------------------------------------------------------------

TEST_F(Journey, ChatANewUserMovesBetweenChannelsWritesAndSearches) {
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // Alt+Down opens the next conversation of the list.
  key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
  key(Qt::Key_Up, Qt::AltModifier);
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // The conversation opened with the keys in its input; Ctrl+F is the
  // input's own while it has them. Ctrl+Up hands them to the list, where
  // Ctrl+F opens the channel search and Escape leaves it, title and all.
  ASSERT_TRUE(waitFor([&] { return focused()->objectName() == QStringLiteral("MessageInputField"); }))
      << describe();
  key(Qt::Key_Up, Qt::ControlModifier);
  key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) != nullptr; })) << describe();
  EXPECT_TRUE(qobject_cast<QLineEdit *>(focused()) != nullptr) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) == nullptr; })) << describe();
  EXPECT_TRUE(showsText(QStringLiteral("Chat")));

  // A message typed into the input and sent with Enter.
  QWidget *input = byName(QStringLiteral("MessageInputField"));
  ASSERT_NE(input, nullptr);
  click(input);
  type(QStringLiteral("Hello team"));
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return shownText(input).trimmed().isEmpty(); })) << "Enter sent the message";

  // Sent signed out, it is dated now, under today's divider: the sample
  // shift moves only the built-in conversations.
  const auto rowWhere = [&](const std::function<bool(const MessageEntity &)> &match) -> MessageWidget * {
    for (MessageWidget *m : shown<MessageWidget>())
      if (match(m->data().message))
        return m;
    return nullptr;
  };
  const auto textIs = [](const QString &text) {
    return [text](const MessageEntity &m) { return m.payload().text.value_or(QString()).contains(text); };
  };
  ASSERT_TRUE(waitFor([&] { return rowWhere(textIs(QStringLiteral("Hello team"))) != nullptr; }))
      << describe();
  const QString sentTs = *rowWhere(textIs(QStringLiteral("Hello team")))->data().message.payload().ts;
  const QDateTime now = Clock::instance().now();
  const std::optional<QDateTime> sentAt =
      rowWhere(textIs(QStringLiteral("Hello team")))->data().message.createdAt();
  ASSERT_TRUE(sentAt.has_value());
  EXPECT_LE(std::abs(sentAt->secsTo(now)), 120) << sentAt->toString(Qt::ISODate).toStdString();
  const QString todayLabel = dateDividerLabel(now, now.date());
  EXPECT_FALSE(
      shown<MessageDividerRow>([&](MessageDividerRow *d) { return d->dayLabel() == todayLabel; }).isEmpty())
      << todayLabel.toStdString();

  // The list by keyboard: Up in the empty input selects the newest message
  // and shows its bar, Down at the newest stays, Up and Down step, Escape
  // drops the selection, Tab returns to the input.
  const auto selected = [] { return MessageRowSelection::instance().selectedMessageId(); };
  const auto shownBar = [&]() -> MessageActionOptions * {
    const QList<MessageActionOptions *> bars = shown<MessageActionOptions>();
    return bars.size() == 1 ? bars.front() : nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return focused() == input; })) << describe();
  key(Qt::Key_Up);
  EXPECT_TRUE(waitFor([&] { return selected() == sentTs && shownBar() != nullptr; })) << describe();
  key(Qt::Key_Down);
  EXPECT_EQ(selected(), sentTs) << "the newest: nothing below";
  key(Qt::Key_Up);
  EXPECT_TRUE(waitFor([&] { return !selected().isEmpty() && selected() != sentTs; }));
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return selected() == sentTs; }));
  // R, outside a text field: nothing is unread in the sample conversations,
  // so there is nothing to read and no Read All to press.
  key(Qt::Key_R);
  EXPECT_EQ(byTip(QStringLiteral("Read All")), nullptr) << describe();
  EXPECT_TRUE(shownText(input).trimmed().isEmpty()) << "R is not typed into the input";
  EXPECT_TRUE(showsText(QStringLiteral("Chat")));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return selected().isEmpty() && shown<MessageActionOptions>().isEmpty(); }))
      << describe();
  key(Qt::Key_Tab);
  EXPECT_TRUE(waitFor([&] { return focused() == input; })) << describe();

  // The pointer on a message shows its bar; its create-task button opens
  // the task popup under it, the title taking the keys. Ctrl+A there
  // selects the title's text (the bar leaves that key to a field), a new
  // title and Enter make the task.
  const auto taskPopup = [&]() -> InboxSimpleTaskCreateWidget * {
    const QList<InboxSimpleTaskCreateWidget *> open = shown<InboxSimpleTaskCreateWidget>();
    return open.isEmpty() ? nullptr : open.back();
  };
  const auto barButton = [&](MessageBarAction action) {
    MessageActionOptions *bar = shownBar();
    return bar ? bar->mapTo(window_.get(), bar->actionRect(action).center()) : QPoint();
  };
  hover(rowWhere(textIs(QStringLiteral("Hello team"))));
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  click(barButton(MessageBarAction::createTask));
  ASSERT_TRUE(waitFor([&] { return taskPopup() && taskPopup()->taskPopup(); })) << describe();
  EXPECT_EQ(shown<InboxSimpleTaskCreateWidget>().size(), 1);
  ASSERT_TRUE(waitFor([&] { return taskPopup() && focused() == taskPopup()->taskPopup()->titleField(); }))
      << describe();
  key(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("Answer the team"));
  key(Qt::Key_Return);
  const auto taskTitled = [&](const QString &title) {
    for (const TaskEntity &t : container_->read(calendarTaskListControllerProvider)->tasks())
      if (t.title() == title)
        return true;
    if (auto list = container_->readIfExists(taskListControllerProvider))
      for (const TaskEntity &t : list->tasksOnView())
        if (t.title() == title)
          return true;
    return false;
  };
  EXPECT_TRUE(waitFor([&] { return taskTitled(QStringLiteral("Answer the team")); })) << describe();
  EXPECT_TRUE(waitFor([&] { return taskPopup() == nullptr; })) << describe();
  // The bar's buttons come back on a moment after its popup closed.
  EXPECT_TRUE(waitFor([&] { return shownBar() && !shownBar()->isPopupOpen(); })) << describe();

  // Ctrl+T on the message under the pointer opens the popup again; Escape
  // leaves it and makes nothing.
  hover(rowWhere(textIs(QStringLiteral("Hello team"))));
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  key(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return taskPopup() && taskPopup()->taskPopup(); })) << describe();
  ASSERT_TRUE(waitFor([&] { return taskPopup() && focused() == taskPopup()->taskPopup()->titleField(); }))
      << describe();
  key(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("Never made"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return taskPopup() == nullptr; })) << describe();
  settle(300);
  EXPECT_FALSE(taskTitled(QStringLiteral("Never made")));

  // The Task tab lists the task made from the message: its row is shown.
  std::optional<QString> madeId;
  for (const TaskEntity &t : container_->read(calendarTaskListControllerProvider)->tasks())
    if (t.title() == QStringLiteral("Answer the team"))
      madeId = t.id;
  ASSERT_TRUE(madeId.has_value());
  openTab(TabType::task);
  EXPECT_TRUE(waitFor([&] { return byName(*madeId) != nullptr; })) << describe();
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // A thread: general's message with replies, opened from its bar's reply
  // button beside the list; the reply input has the keys, Enter posts, and
  // Escape leaves the input, then closes the thread.
  key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
  const QString parentTs = QStringLiteral("1757402400.000200");
  const auto tsIs = [](const QString &ts) {
    return [ts](const MessageEntity &m) { return m.payload().ts == ts; };
  };
  ASSERT_TRUE(waitFor([&] { return rowWhere(tsIs(parentTs)) != nullptr; })) << describe();
  // The input of general, which is not design's.
  input = byName(QStringLiteral("MessageInputField"));
  hover(rowWhere(tsIs(parentTs)));
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  click(barButton(MessageBarAction::replyInThread));
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Thread")); })) << describe();
  QWidget *replyInput = nullptr;
  ASSERT_TRUE(waitFor([&] {
    QWidget *f = focused();
    if (f && f->objectName() == QStringLiteral("MessageInputField") && f != input)
      replyInput = f;
    return replyInput != nullptr;
  })) << "the reply input takes the keys\n"
      << describe();
  type(QStringLiteral("On it"));
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return shownText(replyInput).trimmed().isEmpty(); })) << describe();
  EXPECT_TRUE(waitFor([&] { return rowWhere(textIs(QStringLiteral("On it"))) != nullptr; })) << describe();
  key(Qt::Key_Escape);
  if (showsText(QStringLiteral("Thread")))
    key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Thread")); })) << describe();

  // A reaction from the bar's picker: search, pick, and the chip stays.
  const QString reactedTs = QStringLiteral("1757404800.000500");
  ASSERT_TRUE(waitFor([&] { return rowWhere(tsIs(reactedTs)) != nullptr; })) << describe();
  hover(rowWhere(tsIs(reactedTs)));
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  click(barButton(MessageBarAction::reaction));
  MessageAddEmojiWidget *picker = nullptr;
  ASSERT_TRUE(waitFor([&] {
    picker = window_->findChild<MessageAddEmojiWidget *>();
    return picker && picker->isVisible();
  })) << describe();
  QWindow *pickerWindow = picker->window()->windowHandle();
  auto *search = picker->findChild<QLineEdit *>();
  ASSERT_NE(search, nullptr);
  const QPoint searchAt = search->mapTo(picker->window(), search->rect().center());
  QTest::mouseClick(pickerWindow, Qt::LeftButton, {}, searchAt);
  settle(100);
  for (const QChar c : QStringLiteral("rocket")) {
    QTest::keyClick(pickerWindow, c.toLatin1());
    settle(40);
  }
  QWidget *section = nullptr;
  ASSERT_TRUE(waitFor([&] { return (section = picker->list()->rowWidget(0)) && section->height() > 0; }));
  const int gridLeft = std::max(0, (section->width() - (9 * 32 + 8 * 6)) / 2);
  const QPoint cell = section->mapTo(picker->window(), QPoint(gridLeft + 16, section->height() - 16));
  QTest::mouseClick(pickerWindow, Qt::LeftButton, {}, cell);
  settle(200);
  const auto rocketIsMine = [&] {
    MessageWidget *m = rowWhere(tsIs(reactedTs));
    if (!m || m->reactionRects().isEmpty())
      return false;
    for (const MessageReactionEntity &r : m->data().message.reactions())
      if (r.payload().name == QStringLiteral("rocket"))
        return r.users().contains(m->data().channel.meId());
    return false;
  };
  EXPECT_TRUE(waitFor(rocketIsMine)) << describe();
  settle(600);
  EXPECT_TRUE(rocketIsMine()) << "the reaction stays";

  // Back to design, where the journey goes on.
  key(Qt::Key_Up, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // Both entries of the settings menu need an account: signed out it is
  // not offered.
  EXPECT_EQ(byName(QStringLiteral("ChatSettingsButton")), nullptr);

  // Search: the button opens the field, typing filters, the button leaves.
  click(byTip(QStringLiteral("Search")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) != nullptr; })) << describe();
  type(QStringLiteral("ran"));
  EXPECT_TRUE(waitFor([&] {
    return byName(QStringLiteral("C0VRANDOM")) && !byName(QStringLiteral("C0ZGENERAL"));
  })) << describe();
  click(byTip(QStringLiteral("Search")));
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) == nullptr; })) << describe();
  EXPECT_TRUE(byName(QStringLiteral("C0ZGENERAL")) != nullptr) << "every channel is back";

  screenshot(QStringLiteral("chat"));
  EXPECT_TRUE(showsText(QStringLiteral("# design")));
  EXPECT_TRUE(showsText(QStringLiteral("Chat")));
  EXPECT_FALSE(showsText(QStringLiteral("Thread"))) << "the thread was closed";
  EXPECT_TRUE(shown<InboxSimpleTaskCreateWidget>().isEmpty()) << "no task popup is left open";
  EXPECT_TRUE(isUnderPointer(QStringLiteral("ChatSearchButton"))) << describe();
}

} // namespace
} // namespace zarizo::test
