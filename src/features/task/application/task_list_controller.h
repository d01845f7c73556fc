#pragma once

#include "features/task/application/task_controller_base.h"
#include "platform/state/provider_container.h"

namespace zarizo {

// The task tab's tasks: every unscheduled task, the one-off tasks of a
// rolling window of days from today, every repeating task, and the
// occurrences of the repeating tasks inside the fetched days.
class TaskListController final : public TaskControllerBase {
public:
  static constexpr int fetchWindowDays = 60;

  TaskListController(std::shared_ptr<TaskRepository> repository, TaskControllerEnv env);

  // Shows the cached list until the first remote answer.
  QCoro::Task<void> initializeLocalData();
  QCoro::Task<void> load(bool showLoading, std::optional<QDateTime> start, QDateTime end);
  // Reloads the first window. A refresh asked for while a load runs waits
  // for it and then runs; the shown list stays until the answer arrives.
  QCoro::Task<void> refresh();
  QCoro::Task<void> getMoreTasks();
  void setCurrentTaskLabelByRoute(const QString &route);
  // The home-screen widget's tick: marks a shown task or occurrence done.
  QCoro::Task<void> toggleTaskStatusOnBackground(QString id, QString recurringTaskId, qint64 startAtMs,
                                                 qint64 endAtMs);

  void updateState(bool local, std::vector<TaskEntity> list, const QDateTime &time) override;
  void updateTasksOnView(const std::vector<TaskEntity> &list);

  const std::vector<TaskEntity> &tasksOnView() const { return tasksOnView_; }
  ValueNotifier<std::vector<std::optional<QDate>>> &sectionDates() { return sectionDates_; }
  ValueNotifier<std::vector<TaskLabelEntity>> &taskLabels() { return taskLabels_; }
  ValueNotifier<TaskLabelEntity> &currentTaskLabel() { return currentTaskLabel_; }
  std::optional<QDate> taskFetchedFrom() const;
  std::optional<QDate> taskFetchedUntil() const;

  // Sets the fetched days to today .. today + days (calendar days).
  void setFetchedDays(const QDate &from, const QDate &until);

protected:
  bool isCalendar() const override { return false; }
  QCoro::Task<WriteResult> upsertTask(std::optional<TaskEntity> originalTask, TaskEntity task,
                                      bool doNotUpdateState,
                                      std::optional<std::vector<TaskEntity>> prevState) override;
  QCoro::Task<WriteResult> deleteTaskFor(TaskEntity task, bool doNotUpdateState, bool forceDelete,
                                         std::optional<std::vector<TaskEntity>> prevState) override;

private:
  void loadSample(const QDate &until);
  void adoptSaved(const TaskEntity &saved);
  std::vector<TaskEntity> tasksOnView_;
  ValueNotifier<std::vector<std::optional<QDate>>> sectionDates_;
  ValueNotifier<std::vector<TaskLabelEntity>> taskLabels_;
  ValueNotifier<TaskLabelEntity> currentTaskLabel_;
};

extern const Provider<TaskListController> taskListControllerProvider;

} // namespace zarizo
