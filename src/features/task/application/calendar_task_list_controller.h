#pragma once

#include "features/task/application/task_controller_base.h"
#include "platform/state/provider_container.h"

#include <map>

namespace zarizo {

// The tasks the home calendar shows: what the backend gives for the five
// months around the display date, each month asked for once. Series are
// held as their series task; the calendar expands them. Signed out, changes
// stay local. Keeps the backend's task reminder rows in step.
class CalendarTaskListController final : public TaskControllerBase {
public:
  static constexpr const char *reminderDebounceKey = "save_reminders:task";
  static constexpr int reminderDebounceMs = 1000;
  static constexpr qint64 reminderHorizonMs = 28LL * 86'400'000;

  CalendarTaskListController(std::shared_ptr<TaskRepository> repository, TaskControllerEnv env);

  QCoro::Task<void> initializeLocalData();
  QCoro::Task<void> load(bool showLoading, QDateTime date);
  QCoro::Task<void> refresh(bool showLoading = false);
  std::vector<quint32> userTaskColors() const;

  // Builds this month's reminder rows and hands them to the backend writer
  // (debounced). Answers the rows it computed (empty when it stopped early).
  QCoro::Task<std::vector<TaskCalendarReminderRow>> uploadRemindersAndSyncToServer();
  // The rows of a list at `now` (no network).
  std::vector<TaskCalendarReminderRow> reminderRows(const std::vector<TaskEntity> &list,
                                                    const UserEntity &user, const QString &deviceId,
                                                    const QDateTime &now) const;

  void updateState(bool local, std::vector<TaskEntity> list, const QDateTime &time) override;
  bool isAbleToUpdate(bool local, const std::vector<TaskEntity> &list,
                      const std::vector<TaskEntity> &current) const;

  const QDateTime &displayDate() const { return displayDate_; }
  const std::map<QDate, bool> &loadedMonths() const { return loadedMonths_; }
  const std::vector<TaskEntity> &sampleTasks() const { return sampleTasks_; }

protected:
  bool isCalendar() const override { return true; }
  int scopePopupDelayMs() const override { return 300; }
  QCoro::Task<WriteResult> upsertTask(std::optional<TaskEntity> originalTask, TaskEntity task,
                                      bool doNotUpdateState,
                                      std::optional<std::vector<TaskEntity>> prevState) override;
  QCoro::Task<WriteResult> deleteTaskFor(TaskEntity task, bool doNotUpdateState, bool forceDelete,
                                         std::optional<std::vector<TaskEntity>> prevState) override;

private:
  void loadSample();
  static bool isSameList(const std::vector<TaskEntity> &a, const std::vector<TaskEntity> &b);
  QDateTime displayDate_;
  std::map<QDate, bool> loadedMonths_;
  // Counts the lists offered since start (answers, channel rows, local
  // edits), so a slower cache read never replaces one of them.
  int listsOffered_ = 0;
  std::vector<TaskEntity> sampleTasks_;
};

extern const Provider<CalendarTaskListController> calendarTaskListControllerProvider;

} // namespace zarizo
