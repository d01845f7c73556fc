#pragma once

// What the task tab's list shows, computed from the task list controller's
// tasks without any widget: the filter of a label, the order, the groups by
// day, the items of the list, the drop rules of a drag and the time texts.

#include "features/auth/domain/user_entity_types.h"
#include "features/common/task_domain/task_entity.h"
#include "features/common/task_domain/task_types.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

namespace TaskListMarkers {
// The Overdue group's day key, and the top of the list as the add row's date.
QDate overdue();
QDateTime overdueDateTime();
// The Unscheduled group while a task is dragged over it.
QDate unscheduled();
} // namespace TaskListMarkers

// Three-way order of two tasks: open before done, then by edited start,
// then by the last change.
int taskSorter(const TaskEntity &a, const TaskEntity &b);

// The tasks a list starts from: no cancelled task, no series master.
std::vector<TaskEntity> taskListBase(const std::vector<TaskEntity> &tasksOnView);
// The label's tasks in their order.
std::vector<TaskEntity> taskListForLabel(const std::vector<TaskEntity> &base, const TaskLabelEntity &label,
                                         CompletedTaskOptionType completedOption, const QDate &today);
// Open tasks of today, as the side bar's badge counts them.
int todayOpenTaskCount(const std::vector<TaskEntity> &tasksOnView, const QDate &today);

enum class TaskListGroupKind { unscheduled, overdue, day, today, completed };
enum class TaskListItemKind { topAdd, placeholder, task, emptyDay };

struct TaskListItem {
  TaskListItemKind kind = TaskListItemKind::task;
  QString id;
  // Shared with the other items of the task and kept between builds while
  // the task stays the same.
  std::shared_ptr<const TaskEntity> task;
  TaskListGroupKind group = TaskListGroupKind::day;
  // The group's day: none for Unscheduled, the overdue marker for Overdue,
  // today for the Today and Completed lists.
  std::optional<QDate> date;
  // The tasks of the item's group, in list order.
  std::shared_ptr<const std::vector<std::shared_ptr<const TaskEntity>>> tasksOnSameDate;
  bool isFirstInList = false;
  bool hasNextInGroup = false;
  QString placeholderText;

  bool isGroupList() const {
    return group == TaskListGroupKind::unscheduled || group == TaskListGroupKind::overdue ||
           group == TaskListGroupKind::day;
  }
  // The key a drag over this item hovers: the unscheduled marker for
  // Unscheduled, else the group's day.
  std::optional<QDate> dragKey() const;
};

struct TaskListItems {
  std::vector<TaskListItem> items;
  // True when the label's list is empty (the pane then shows nothing).
  bool empty = true;
};

struct TaskListInput;

// What buildTaskListItems keeps between builds of one list: each task it
// saw, shared with the items, and what it read of it (instants, days, ids).
// A task equal to one of the last build is neither read, copied nor given
// its ids again, so one changed task costs one task's reading; the rest is
// one comparison per task, the order and the groups.
class TaskListCache {
public:
  TaskListCache();
  ~TaskListCache();
  TaskListCache(const TaskListCache &) = delete;
  TaskListCache &operator=(const TaskListCache &) = delete;
  // Tasks read anew by the builds so far (tests and benches).
  int readTasks() const;
  struct Data; // the builder's own

private:
  friend TaskListItems buildTaskListItems(const TaskListInput &input);
  std::unique_ptr<Data> d_;
};

struct TaskListInput {
  const std::vector<TaskEntity> *tasksOnView = nullptr;
  // Optional: kept by the list's owner across builds.
  TaskListCache *cache = nullptr;
  const std::vector<std::optional<QDate>> *dayKeys = nullptr;
  TaskLabelEntity label;
  CompletedTaskOptionType completedOption = CompletedTaskOptionType::show;
  QDate today;
};

namespace TaskListTexts {
inline constexpr const char *noTasksToday = "No tasks today";
inline constexpr const char *noCompletedTasks = "No completed tasks";
inline constexpr const char *noTaskSelected = "No task selected";
inline constexpr const char *addTask = "Add task";
inline constexpr const char *unscheduled = "Unscheduled";
inline constexpr const char *overdue = "Overdue";
inline constexpr const char *completed = "Completed";
} // namespace TaskListTexts

TaskListItems buildTaskListItems(const TaskListInput &input);

// Whether a row of the group with `rowKey` shows the drop highlight: unset
// while no drag hovers; false over Overdue and over the day the task came
// from.
std::optional<bool> taskListIsDropTarget(const std::optional<QDate> &hoverKey,
                                         const std::optional<QDate> &dragStartDate, TaskListGroupKind group,
                                         const std::optional<QDate> &rowKey);

// The day a drag starts from: the group's day, the task's own start day for
// Overdue, none for Unscheduled.
std::optional<QDate> taskListDragStartDate(const TaskListItem &item);

struct TaskMove {
  TaskEntity task;
  std::optional<QDateTime> selectedStart;
  std::optional<QDateTime> selectedEnd;
};
// The dragged task moved onto `target` (none: Unscheduled). It is a copy of
// the task, so whatever the move does not change (excluded dates, series,
// linked event) stays. Shifts are in calendar days, so a move across a
// daylight-saving change keeps the time of day; an all-day task keeps its
// number of days.
TaskMove moveTaskToDate(const TaskEntity &task, const std::optional<QDate> &target,
                        const std::optional<QDate> &dragStartDate, const std::optional<QString> &ownerId);

// The row's time text: "Today, 9 AM (30m)", "Dec 16, 2:30 PM", "Yesterday".
QString taskListTimeText(const TaskEntity &task, const QDateTime &now, int defaultDurationMinutes);
// "1h 30m", "45m", "2h".
QString taskListDurationText(qint64 minutes);

} // namespace zarizo
