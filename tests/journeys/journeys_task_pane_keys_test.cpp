// The task tab's detail pane and list under the keyboard of a new user,
// signed out on the sample data, in a real window: Tab out of the time
// lists, typed times, and where a click leaves the keys.
#include "journey_world.h"

#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/common/popups/popup_menu.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_list_element_widget.h"
#include "features/task/presentation/screens/task_list_screen.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"

namespace zarizo::test {
namespace {

class TaskPaneKeysJourney : public Journey {
protected:
  const QString title_ = QStringLiteral("Review the quarterly roadmap");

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
  QTime storedStart() const {
    const std::optional<TaskEntity> t = task(title_);
    return t && t->startAt() ? t->startAt()->toLocalTime().time() : QTime();
  }
  // The pane's button of that name, in the pane shown now.
  PopupMenu *paneButton(const char *name) const {
    return pane() ? pane()->findChild<PopupMenu *>(QLatin1String(name)) : nullptr;
  }
  bool keysOn(const char *name) const {
    PopupMenu *b = paneButton(name);
    return b && b->isAncestorOf(focused());
  }
  bool keysOnTheSideBar() const {
    QWidget *home = byName(QStringLiteral("tab_home"));
    return home && (home == focused() || home->isAncestorOf(focused()));
  }
  void openPane() {
    openTab(TabType::task);
    ASSERT_TRUE(waitFor([&] { return byText<QLabel>(title_) && task(title_); })) << describe();
    click(byText<QLabel>(title_));
    ASSERT_TRUE(waitFor([&] { return pane() && pane()->taskId() == task(title_)->id.value_or(QString()); }))
        << describe();
  }
  void openList(const char *name) {
    click(paneButton(name));
    ASSERT_TRUE(waitFor([&] { return timeField() != nullptr; })) << describe();
  }
};

// Tab leaves a time list for the pane's next button, Shift+Tab for the one
// before; the pane stays open and the keys stay in it.
TEST_F(TaskPaneKeysJourney, TabLeavesATimeListForThePanesNextButton) {
  ASSERT_NO_FATAL_FAILURE(openPane());
  const QTime opened = storedStart();
  ASSERT_TRUE(opened.isValid());

  ASSERT_NO_FATAL_FAILURE(openList("startTime"));
  key(Qt::Key_Down); // a mark is no pick: Tab keeps the stored time
  key(Qt::Key_Tab);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << "Tab left the list open" << describe();
  EXPECT_TRUE(keysOn("endTime")) << describe();
  EXPECT_FALSE(keysOnTheSideBar()) << describe();
  settle(300);
  EXPECT_EQ(storedStart(), opened);
  ASSERT_TRUE(pane());
  screenshot(QStringLiteral("task-pane-tab"));

  // Return on the button the keys reached opens its list. Shift+Tab goes
  // back through the list's parts, and from the first one out of the list
  // to the pane's button before.
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return timeField() != nullptr && timeField()->state().isEndTime(); }))
      << describe();
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(timeField() && timeField()->input(TimeFieldPart::meridiem)->hasFocus()) << describe();
  click(timeField()->box(TimeFieldPart::hour));
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return keysOn("startTime"); })) << describe();
  EXPECT_FALSE(keysOnTheSideBar()) << describe();

  // Inside the list Tab moves among its parts, and the part it leaves is
  // taken; Escape then closes the list alone and keeps what was taken.
  const QTime shown = pane()->startDate().time().addSecs(3600);
  ASSERT_LT(shown.hour(), 12);
  ASSERT_NO_FATAL_FAILURE(openList("startTime"));
  click(timeField()->box(TimeFieldPart::hour));
  key(Qt::Key_Up);
  key(Qt::Key_Tab);
  EXPECT_TRUE(timeField() && timeField()->input(TimeFieldPart::minute)->hasFocus()) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << describe();
  ASSERT_TRUE(pane()) << "Escape closed the pane";
  EXPECT_EQ(pane()->startDate().time(), shown);
  EXPECT_TRUE(waitFor([&] { return storedStart() == shown; }))
      << storedStart().toString().toStdString() << " " << shown.toString().toStdString();
}

// Digits typed into the hour run on into the minutes; Tab out of the list
// keeps what was typed.
TEST_F(TaskPaneKeysJourney, TypedDigitsRunFromTheHourIntoTheMinutes) {
  ASSERT_NO_FATAL_FAILURE(openPane());
  const bool pm = pane()->startDate().time().hour() >= 12;
  ASSERT_NO_FATAL_FAILURE(openList("startTime"));
  click(timeField()->box(TimeFieldPart::hour));
  type(QStringLiteral("1145"));
  screenshot(QStringLiteral("task-pane-typed"));
  key(Qt::Key_Tab); // AM/PM to the list
  key(Qt::Key_Tab); // out of the list
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return storedStart() == QTime(pm ? 23 : 11, 45); }))
      << storedStart().toString().toStdString() << describe();
  EXPECT_TRUE(waitFor([&] { return keysOn("endTime"); })) << describe();
  EXPECT_FALSE(keysOnTheSideBar()) << describe();
}

// A click on a row, the open one too, leaves the keys with the list: Up and
// Down go on opening tasks. The title takes them when it is clicked.
TEST_F(TaskPaneKeysJourney, AClickOnARowLeavesTheKeysWithTheList) {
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
  ASSERT_GE(ids.size(), 4u);
  const auto openId = [&]() -> QString {
    const ListDetailEntry *open = list->flow()->selectedItem();
    return open ? open->id : QString();
  };
  const auto clickRow = [&](const QString &id) {
    ASSERT_NE(list->rowFor(id), nullptr) << describe();
    click(list->rowFor(id));
    ASSERT_TRUE(waitFor([&] { return openId() == id && pane(); })) << describe();
  };

  ASSERT_NO_FATAL_FAILURE(clickRow(ids[1]));
  // The open row again.
  ASSERT_NO_FATAL_FAILURE(clickRow(ids[1]));
  settle(300);
  EXPECT_FALSE(qobject_cast<QPlainTextEdit *>(focused())) << describe();
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return openId() == ids[2]; })) << "Down after a second click" << describe();
  ASSERT_NO_FATAL_FAILURE(clickRow(ids[3]));
  key(Qt::Key_Up);
  EXPECT_TRUE(waitFor([&] { return openId() == ids[2]; })) << "Up after a click" << describe();

  // The title, clicked, has the keys: Down moves its caret, not the list.
  auto *titleField = pane() ? pane()->findChild<QPlainTextEdit *>(QStringLiteral("title")) : nullptr;
  ASSERT_NE(titleField, nullptr);
  click(titleField);
  EXPECT_TRUE(waitFor([&] { return titleField->hasFocus(); })) << describe();
  key(Qt::Key_Down);
  settle(200);
  EXPECT_EQ(openId(), ids[2]);
}

} // namespace
} // namespace zarizo::test
