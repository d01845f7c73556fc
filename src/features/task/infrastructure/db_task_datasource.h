#pragma once

#include "features/task/domain/task_datasource.h"

#include <functional>

namespace zarizo {

class LocalDb;

// The local key-value cache: "tasks" (the task tab's list) and
// "tasks_between_dates" (the home calendar's), each one JSON array of tasks
// in the local form. Encoding and decoding run on a worker thread.
class DbTaskDatasource final : public TaskDatasource {
public:
  static constexpr const char *tasksKey = "tasks";
  static constexpr const char *tasksBetweenDatesKey = "tasks_between_dates";

  explicit DbTaskDatasource(std::function<LocalDb &()> db);

  QCoro::Task<std::vector<TaskEntity>> fetchTasks() override;
  QCoro::Task<std::vector<TaskEntity>> fetchTasksBetweenDates(QDateTime start, QDateTime end,
                                                              QString userId) override;
  QCoro::Task<std::vector<TaskEntity>> fetchNonRecurringTasks(std::optional<QDateTime> start, QDateTime end,
                                                              QString userId) override;
  QCoro::Task<std::vector<TaskEntity>> fetchUnscheduledTasks(QString userId) override;
  QCoro::Task<std::vector<TaskEntity>> fetchRecurringTasks(QString userId) override;
  QCoro::Task<void> saveTask(TaskEntity task) override;
  QCoro::Task<void> deleteTask(TaskEntity task) override;
  QCoro::Task<void> cacheTasks(std::vector<TaskEntity> tasks) override;
  QCoro::Task<void> cacheTasksBetweenDates(std::vector<TaskEntity> tasks) override;
  QCoro::Task<std::map<QString, std::vector<TaskEntity>>>
  fetchLinkedTasksForInboxes(QString userId, QStringList mailKeys, QStringList messageKeys) override;

  // The cache text of a list and its reading (also used by the benchmark).
  static QString encodeTasks(const std::vector<TaskEntity> &tasks);
  static std::vector<TaskEntity> decodeTasks(const QString &text);
  static std::vector<TaskEntity> decodeTasks(const QByteArray &utf8);

private:
  QCoro::Task<std::vector<TaskEntity>> read(QString key);
  QCoro::Task<void> write(QString key, std::vector<TaskEntity> tasks);
  std::function<LocalDb &()> db_;
  std::map<QString, quint64> latestWrite_;
};

// The built-in sample rows (local form) of the signed-out lists: the asset
// "assets/mock/tasks.json" when the bundle has it, else our own set, with
// dates around 13 September 2025 (shifted to the present by the task views).
Json sampleTaskRows();

} // namespace zarizo
