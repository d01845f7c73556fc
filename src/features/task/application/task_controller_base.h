#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/common/sample/onboarding_task_content.h"
#include "features/common/task_domain/task_entity.h"
#include "features/common/task_domain/task_reminder_row.h"
#include "features/common/task_domain/task_types.h"
#include "features/task/repository/task_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zarizo {

// What the task controllers read from the rest of the application. The
// container form reads the auth controller and the device id; tests pass
// their own.
struct TaskControllerEnv {
  std::function<UserEntity()> user;
  // Whether the preference record is loaded (saves and loads need it).
  std::function<bool()> hasPreferences;
  std::function<QString()> deviceId;
  // Asks the user for the scope of a change of a repeating task; nothing
  // when the popup is dismissed.
  std::function<QCoro::Task<std::optional<RecurringTaskEditType>>()> askRecurringScope;
  // Closes every route above the first one (after the scope popup).
  std::function<void()> closeRoutesAboveFirst;
  // The signed-out sample rows (local form).
  std::function<Json()> sampleRows;
  // The onboarding tasks of the signed-out home calendar for a day.
  std::function<QList<OnboardingTaskContent>(const QDate &)> onboardingTasks;
  // This device's notification links, for the reminder upload.
  std::function<QCoro::Task<std::optional<TaskNotificationLinks>>(QString deviceId, QString userId)>
      notificationLinks;
  // Hands reminder rows to the backend writer.
  std::function<void(const TaskNotificationLinks &, std::vector<Json>, const QString &userId)>
      saveTaskReminders;

  // Fills every hook that is not set with the application's own.
  static TaskControllerEnv withDefaults(TaskControllerEnv env, ContainerRef container = nullptr);
};

// One parsed row change of the backend table "tasks" from the realtime
// channel.
struct TaskRowChange {
  enum class Kind { insert, update, remove };
  Kind kind = Kind::update;
  std::optional<TaskEntity> task; // insert and update
  QString id;                     // the row's id (remove; for the others the task's)
};

using TaskListState = AsyncValue<std::vector<TaskEntity>>;

// What the two task controllers share: the published list, the optimistic
// write rules, the realtime changes and the edits of repeating tasks.
class TaskControllerBase : public Notifier<TaskListState> {
public:
  TaskControllerBase(std::shared_ptr<TaskRepository> repository, TaskControllerEnv env);
  ~TaskControllerBase() override;

  // The published list (a copy).
  std::vector<TaskEntity> tasks() const;
  const std::vector<TaskEntity> &fetchedTasks() const { return fetchedTasks_; }
  bool signedIn() const { return signedIn_; }
  QDateTime lastLocalChangeAt() const { return lastLocalChangeAt_; }

  // The single write entry: an absent task deletes originalTask (home
  // calendar). Answers whether the change reached the backend (or, signed
  // out on the home calendar, was kept locally).
  QCoro::Task<bool> saveTask(std::optional<TaskEntity> task, std::optional<TaskEntity> originalTask,
                             std::optional<QDateTime> selectedEndDate,
                             std::optional<QDateTime> selectedStartDate, bool updateTaskStatus = false);
  // As saveTask, telling a write that failed from one the user chose not to
  // make (the scope popup of a repeating task closed without a choice).
  enum class SaveAnswer { saved, failed, dismissed };
  QCoro::Task<SaveAnswer> saveTaskAnswer(std::optional<TaskEntity> task,
                                         std::optional<TaskEntity> originalTask,
                                         std::optional<QDateTime> selectedEndDate,
                                         std::optional<QDateTime> selectedStartDate,
                                         bool updateTaskStatus = false);

  // Realtime row changes, applied in arrival order. Each is shown at once,
  // kept in the adopted list and survives load answers computed before it.
  void onUpdateTask(const TaskEntity &task);
  void onDeleteTask(const QString &id);
  void applyRowChange(const TaskRowChange &change);

  virtual void updateState(bool local, std::vector<TaskEntity> list, const QDateTime &time) = 0;

  struct WriteResult {
    std::vector<TaskEntity> list;
    bool ok = false;
  };

protected:
  virtual bool isCalendar() const = 0;
  virtual QCoro::Task<WriteResult>
  upsertTask(std::optional<TaskEntity> originalTask, TaskEntity task, bool doNotUpdateState = false,
             std::optional<std::vector<TaskEntity>> prevState = std::nullopt) = 0;
  virtual QCoro::Task<WriteResult> deleteTaskFor(TaskEntity task, bool doNotUpdateState, bool forceDelete,
                                                 std::optional<std::vector<TaskEntity>> prevState) = 0;
  virtual int scopePopupDelayMs() const { return 0; }

  // Signed out the lists are the only store: a row written or removed here
  // is kept for the rest of the run and shown by every other task list.
  void keepSignedOutRow(const TaskEntity &row);
  // One row of a larger change (an occurrence or a split of a repeating
  // task), kept signed out; the caller shows the list once all its rows are
  // written.
  WriteResult keepSignedOutRowOfChange(std::vector<TaskEntity> rows, const TaskEntity &row);
  void keepSignedOutRemoval(const QString &id);

  QCoro::Task<bool> updateRecurringEvent(std::optional<TaskEntity> task, TaskEntity originalTask,
                                         RecurringTaskEditType type, QDateTime selectedEnd,
                                         QDateTime selectedStart);

  // Realtime changes newer than a load's start are laid over its answer.
  void applyRealtimeOverrides(std::vector<TaskEntity> &answer, const QDateTime &loadStartedAt) const;
  void publish(std::vector<TaskEntity> list);
  QDateTime now() const;
  const TaskEntity *findById(const std::vector<TaskEntity> &list, const QString &id) const;

  // Suspends until no load runs (a refresh waits for the load in flight).
  struct LoadIdle {
    TaskControllerBase *controller;
    bool await_ready() const noexcept { return !controller->loading_; }
    void await_suspend(std::coroutine_handle<> h) { controller->loadWaiters_.push_back(h); }
    void await_resume() const noexcept {}
  };
  void finishLoad();

  std::shared_ptr<TaskRepository> repository_;
  TaskControllerEnv env_;
  bool signedIn_ = false;
  std::vector<TaskEntity> fetchedTasks_;
  QString loadId_;
  QDateTime lastLocalChangeAt_;
  QDateTime lastRemoteWriteAt_;
  bool loading_ = false;
  std::vector<std::coroutine_handle<>> loadWaiters_;
  struct RealtimeChange {
    std::optional<TaskEntity> task; // nullopt: deleted
    QDateTime at;
  };
  std::unordered_map<QString, RealtimeChange> realtime_;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Signed out nothing stores what the user does with tasks: the changes of
// this run, by task id (nothing: deleted), kept here so that both task lists
// (home calendar and task tab) show them, also when one of them is made or
// rebuilt from the samples later. Emptied when a signed-in list is made.
std::map<QString, std::optional<TaskEntity>> &signedOutTaskChanges();
// Applies signedOutTaskChanges to a freshly built sample list.
void applySignedOutTaskChanges(std::vector<TaskEntity> &list);
// The tasks a signed-out run holds: the sample tasks and the onboarding
// tasks of the day, with the run's changes.
std::vector<TaskEntity> signedOutTasks(const QDate &today);

// Shows the scope popup of a change to a repeating task over the main window
// and waits for the choice; nothing when it is closed without one (or there
// is no main window).
QCoro::Task<std::optional<RecurringTaskEditType>> askRecurringTaskScope();

// Occurrences of a rule between two local times (after included).
QList<QDateTime> taskOccurrences(const RecurrenceRule &rule, const QDateTime &start, const QDateTime &after,
                                 const QDateTime &before, bool includeBefore);
// Hands a list to the task cache ("tasks" or "tasks_between_dates") without
// waiting; a failure is only logged.
void writeTaskCacheDetached(std::shared_ptr<TaskRepository> repository, std::vector<TaskEntity> list,
                            bool betweenDates);
// A new version 4 UUID without braces.
QString newTaskId();
// What the optimistic rollback tells tasks apart by.
inline QString taskKey(const TaskEntity &task) {
  return task.idText();
}

} // namespace zarizo
