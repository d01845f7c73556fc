#pragma once

#include "features/common/task_domain/task_entity.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zarizo {

// Raised by a data source asked for something it does not serve.
class TaskDatasourceUnimplemented : public std::logic_error {
public:
  TaskDatasourceUnimplemented() : std::logic_error("unimplemented") {}
};

// One place tasks live (the backend table, the local cache). Operations
// throw on failure; only the repository calls them.
class TaskDatasource {
public:
  virtual ~TaskDatasource() = default;

  virtual QCoro::Task<std::vector<TaskEntity>> fetchTasks() = 0;
  virtual QCoro::Task<std::vector<TaskEntity>> fetchTasksBetweenDates(QDateTime start, QDateTime end,
                                                                      QString userId) = 0;
  virtual QCoro::Task<std::vector<TaskEntity>> fetchNonRecurringTasks(std::optional<QDateTime> start,
                                                                      QDateTime end, QString userId) = 0;
  virtual QCoro::Task<std::vector<TaskEntity>> fetchUnscheduledTasks(QString userId) = 0;
  virtual QCoro::Task<std::vector<TaskEntity>> fetchRecurringTasks(QString userId) = 0;
  virtual QCoro::Task<void> saveTask(TaskEntity task) = 0;
  virtual QCoro::Task<void> deleteTask(TaskEntity task) = 0;
  virtual QCoro::Task<void> cacheTasks(std::vector<TaskEntity> tasks) = 0;
  virtual QCoro::Task<void> cacheTasksBetweenDates(std::vector<TaskEntity> tasks) = 0;
  virtual QCoro::Task<std::map<QString, std::vector<TaskEntity>>>
  fetchLinkedTasksForInboxes(QString userId, QStringList mailKeys, QStringList messageKeys) = 0;
};

} // namespace zarizo
