// Keys on the task tab of a new user, signed out on the sample data, in a
// real window: the detail pane's time list and the task list.
#include "journey_world.h"

#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_widget.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_list_element_widget.h"
#include "features/task/presentation/screens/task_list_screen.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"

namespace zarizo::test {
namespace {

class TaskKeysJourney : public Journey {
protected:
  std::optional<TaskEntity> task(const QString &title) const {
    auto c = container_->readIfExists(taskListControllerProvider);
    if (!c)
      return std::nullopt;
    for (const TaskEntity &t : c->tasksOnView())
      if (t.title() == title)
        return t;
    return std::nullopt;
  }
  TaskListTaskDetailScreen *pane() const {
    const QList<TaskListTaskDetailScreen *> open = shown<TaskListTaskDetailScreen>();
    return open.isEmpty() ? nullptr : open.back();
  }
  CalendarDesktopTimeFieldSimpleCreate *timeField() const {
    const QList<CalendarDesktopTimeFieldSimpleCreate *> open = shown<CalendarDesktopTimeFieldSimpleCreate>();
    return open.isEmpty() ? nullptr : open.back();
  }
  QDateTime markedTime() const {
    if (!timeField() || !timeField()->timeList())
      return {};
    const DesktopTimeList &list = timeField()->timeList()->list();
    return list.times[std::size_t(list.selectedIndex)];
  }
  QTime storedStart(const QString &title) const {
    const std::optional<TaskEntity> t = task(title);
    return t && t->startAt() ? t->startAt()->toLocalTime().time() : QTime();
  }
};

// The detail pane's start-time list answers the keys: the arrows move its
// mark and Enter picks it; in the typed time the mark follows the typing,
// Enter keeps what was typed and Escape throws away a part still being
// typed, never a time already taken.
TEST_F(TaskKeysJourney, TheStartTimeListOfTheDetailPaneTakesTheKeys) {
  openTab(TabType::task);
  const QString title = QStringLiteral("Review the quarterly roadmap");
  ASSERT_TRUE(waitFor([&] { return byText<QLabel>(title) && task(title); })) << describe();
  click(byText<QLabel>(title));
  ASSERT_TRUE(waitFor([&] { return pane() && pane()->taskId() == task(title)->id.value_or(QString()); }))
      << describe();
  // The time the pane shows (the sample day's times are laid out on today).
  const QTime opened = pane()->startDate().time();
  ASSERT_TRUE(opened.isValid());
  const auto openList = [&] {
    click(byName(QStringLiteral("startTime")));
    ASSERT_TRUE(waitFor([&] { return timeField() != nullptr; })) << describe();
  };

  // Down, Down, Enter: the time two rows on.
  ASSERT_NO_FATAL_FAILURE(openList());
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  screenshot(QStringLiteral("task-time-list"));
  EXPECT_EQ(markedTime().time(), opened.addSecs(30 * 60))
      << markedTime().toString().toStdString() << " " << opened.toString().toStdString();
  EXPECT_EQ(timeField()->state().text(TimeFieldPart::minute), QStringLiteral("30"))
      << "the typed time does not show the marked row";
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << "Enter left the list open";
  EXPECT_TRUE(waitFor([&] { return storedStart(title) == opened.addSecs(30 * 60); }))
      << storedStart(title).toString().toStdString() << describe();
  const QTime picked = storedStart(title);

  // Typed an hour earlier and Escape: nothing changes.
  ASSERT_NO_FATAL_FAILURE(openList());
  click(timeField()->box(TimeFieldPart::hour));
  key(Qt::Key_Down);
  EXPECT_EQ(markedTime().time(), picked.addSecs(-3600)) << "the list does not mark the typed time";
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << "Escape left the list open";
  settle(400);
  EXPECT_EQ(storedStart(title), picked) << "Escape kept the typed time";
  EXPECT_TRUE(pane()) << "Escape closed the pane";

  // Typed an hour earlier and Enter: the typed time.
  ASSERT_NO_FATAL_FAILURE(openList());
  click(timeField()->box(TimeFieldPart::hour));
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << "Enter left the list open";
  EXPECT_TRUE(waitFor([&] { return storedStart(title) == picked.addSecs(-3600); })) << describe();
  screenshot(QStringLiteral("task-time-keys"));

  // "pm" typed and the part left: the time is taken at once, and Escape,
  // which closes only the list, keeps it.
  const QTime morning = storedStart(title);
  ASSERT_LT(morning.hour(), 12);
  ASSERT_NO_FATAL_FAILURE(openList());
  click(timeField()->box(TimeFieldPart::meridiem));
  type(QStringLiteral("pm"));
  click(timeField()->box(TimeFieldPart::hour));
  EXPECT_TRUE(waitFor([&] { return storedStart(title) == morning.addSecs(12 * 3600); })) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << "Escape left the list open";
  settle(400);
  EXPECT_EQ(storedStart(title), morning.addSecs(12 * 3600)) << "Escape undid a time already taken";
  EXPECT_EQ(pane()->startDate().time(), morning.addSecs(12 * 3600)) << "the pane went back";
}

// Ctrl+N on the task tab opens the new task's row with the keys in its
// title, also when the keys come from a conversation's input on another
// tab: the typed title and Enter make the task.
TEST_F(TaskKeysJourney, CtrlNPutsTheKeysInTheNewTasksTitle) {
  // General's thread open beside the conversation, its reply input focused.
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
  const QString parentTs = QStringLiteral("1757402400.000200");
  const auto parentRow = [&]() -> MessageWidget * {
    for (MessageWidget *m : shown<MessageWidget>())
      if (m->data().message.payload().ts == parentTs)
        return m;
    return nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return parentRow() != nullptr; })) << describe();
  QWidget *input = byName(QStringLiteral("MessageInputField"));
  hover(parentRow());
  MessageActionOptions *bar = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const QList<MessageActionOptions *> bars = shown<MessageActionOptions>();
    bar = bars.size() == 1 ? bars.front() : nullptr;
    return bar != nullptr;
  })) << describe();
  click(bar->mapTo(window_.get(), bar->actionRect(MessageBarAction::replyInThread).center()));
  ASSERT_TRUE(waitFor([&] {
    QWidget *f = focused();
    return f->objectName() == QStringLiteral("MessageInputField") && f != input;
  })) << describe();
  key(Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return tabNotifier().value() == TabType::task; })) << describe();
  settle(300);
  key(Qt::Key_N, Qt::ControlModifier);
  const auto inTitle = [&] {
    QWidget *f = focused();
    if (f->objectName() != QStringLiteral("title"))
      return false;
    for (QWidget *w = f->parentWidget(); w; w = w->parentWidget())
      if (w->objectName() == QStringLiteral("TaskListAddTaskWidget"))
        return true;
    return false;
  };
  ASSERT_TRUE(waitFor(inTitle)) << describe();
  // Still there once the list has placed and scrolled to the row.
  settle(400);
  ASSERT_TRUE(inTitle()) << describe();
  const QString title = QStringLiteral("Call the framer");
  type(title);
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return task(title).has_value(); })) << describe();
}

// Up and Down on the task list open the task after or before the open one,
// also once Escape has closed its pane; Enter opens the last one again.
TEST_F(TaskKeysJourney, TheArrowsMoveThroughTheTaskList) {
  openTab(TabType::task);
  TaskListScreen *list = nullptr;
  ASSERT_TRUE(waitFor([&] {
    list = window_->findChild<TaskListScreen *>();
    return list && seen(list) && !list->shownRows().empty();
  })) << describe();
  std::vector<QString> ids;
  for (const TaskListItem &item : list->items().items)
    if (item.kind == TaskListItemKind::task)
      ids.push_back(item.id);
  ASSERT_GE(ids.size(), 3u);
  const auto openId = [&]() -> QString {
    const ListDetailEntry *open = list->flow()->selectedItem();
    return open ? open->id : QString();
  };
  ASSERT_NE(list->rowFor(ids[0]), nullptr) << describe();
  click(list->rowFor(ids[0]));
  ASSERT_TRUE(waitFor([&] { return openId() == ids[0] && pane(); })) << describe();
  ASSERT_EQ(focused(), static_cast<QWidget *>(list->flow()->list())) << describe();
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return openId().isEmpty(); })) << describe();

  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return openId() == ids[1]; })) << "Down after Escape" << describe();
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return openId() == ids[2]; })) << "Down on an open task" << describe();
  key(Qt::Key_Up);
  EXPECT_TRUE(waitFor([&] { return openId() == ids[1]; })) << "Up" << describe();
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return openId().isEmpty(); })) << describe();
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return openId() == ids[1]; })) << "Enter" << describe();
  screenshot(QStringLiteral("task-list-keys"));
}

} // namespace
} // namespace zarizo::test
