#pragma once

#include "config/core/tab_type.h"
#include "features/auth/domain/user_entity.h"
#include "features/common/task_domain/task_entity.h"
#include "features/common/task_domain/task_types.h"
#include "features/common/task_domain/task_upsert_options.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zarizo {

class TaskListController;
class CalendarTaskListController;

// What TaskAction reaches outside itself; the defaults read the current
// provider container (controllers only when they already exist).
struct TaskActionServices {
  std::function<TaskListController *()> taskListController;
  std::function<CalendarTaskListController *()> calendarTaskListController;
  std::function<UserEntity()> user;
  // A toast with its text and, when given, an "Undo" action.
  std::function<void(const QString &message, std::function<void()> undo)> showToast;
  // A toast whose one action is named by its caller ("Retry").
  std::function<void(const QString &message, const QString &action, std::function<void()> onAction)>
      showActionToast;
  std::function<void()> playTaskDoneSound;
  std::function<void(const TaskEntity &)> upsertLinkedTaskForInbox;
  std::function<void(const TaskEntity &)> deleteLinkedTaskForInbox;
};
TaskActionServices &taskActionServices();
void resetTaskActionServices();

namespace TaskActionTexts {
inline constexpr const char *created = "Task created";
inline constexpr const char *saved = "Task saved";
inline constexpr const char *deleted = "Task deleted";
inline constexpr const char *markedDone = "Task marked as done";
inline constexpr const char *markedUndone = "Task marked as undone";
inline constexpr const char *saveFailed = "The task could not be saved. Your change was undone.";
inline constexpr const char *retry = "Retry";
inline constexpr const char *deleteFailed = "The task could not be deleted.";
inline constexpr const char *statusFailed = "The task's status could not be changed.";
} // namespace TaskActionTexts

// The one place through which screens create, change, delete and complete
// tasks. A toast says a change was made only once the backend took it; a
// refused change says so instead (the controller has put the list back).
namespace TaskAction {
// False when the list refused the change (and put itself back) or the user
// closed the scope popup of a repeating task without a choice, so an editor
// still open can keep what the user typed.
QCoro::Task<bool> upsertTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                             TaskUpsertOptions options = {});
QCoro::Task<void> deleteTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                             bool showToast = false);
QCoro::Task<void> toggleStatus(std::optional<QDateTime> occurrenceStart,
                               std::optional<QDateTime> occurrenceEnd, TabType tab, TaskEntity task,
                               std::function<void(TaskStatus)> changeLocalStatus = {},
                               bool showToast = false);
// Ticks the getting-started task that asks a new user to take the guided
// tour, once the tour has been walked to its end; a ticked one stays so.
QCoro::Task<void> completeTourOnboardingTask();
void upsertLinkedTaskForInboxIfLinked(const TaskEntity &task);
void deleteLinkedTaskForInboxIfLinked(const TaskEntity &task);
// The status a toggle gives.
TaskStatus toggledStatus(const TaskEntity &task, const UserEntity &user);
} // namespace TaskAction

} // namespace zarizo
