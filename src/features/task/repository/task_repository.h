#pragma once

#include "features/common/domain/datasource_type.h"
#include "features/task/domain/task_datasource.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <functional>
#include <map>
#include <memory>

namespace zarizo {

// The one gateway between the task controllers and the task data sources:
// fans calls out to the sources that own the data, turns every error into a
// Failure, and tells the home-screen widgets after each backend write.
class TaskRepository {
public:
  using Sources = std::map<DatasourceType, std::shared_ptr<TaskDatasource>>;
  using ChangeNotice = std::function<void(const QString &action, const TaskEntity &task)>;

  // notice: the widget change notice; sendTaskChangeNotice when not given.
  explicit TaskRepository(Sources sources, ChangeNotice notice = {});

  QCoro::Task<Result<std::vector<TaskEntity>>> fetchTasks(std::optional<QDateTime> start, QDateTime end,
                                                          QString userId, bool fetchLocal = false);
  QCoro::Task<Result<std::vector<TaskEntity>>>
  fetchTasksBetweenDates(QDateTime start, QDateTime end, QString userId, bool fetchLocal = false);
  QCoro::Task<Result<TaskEntity>> saveTask(TaskEntity task);
  QCoro::Task<Result<bool>> deleteTask(TaskEntity task);
  QCoro::Task<Result<std::map<QString, std::vector<TaskEntity>>>>
  fetchLinkedTasksForInboxes(QStringList mailKeys, QStringList messageKeys, QString userId);
  // Not caught: an error reaches the caller.
  QCoro::Task<void> cacheTaskList(std::vector<TaskEntity> tasks);
  QCoro::Task<void> cacheTasksBetweenDates(std::vector<TaskEntity> tasks);
  void sendTaskOrEventChangeFcm(const QString &action, const TaskEntity &task);

private:
  std::vector<std::shared_ptr<TaskDatasource>> remotes() const;
  TaskDatasource &local() const;
  Sources sources_;
  ChangeNotice notice_;
};

extern const Provider<TaskDatasource> dbTaskDatasourceProvider;
extern const Provider<TaskDatasource> supabaseTaskDatasourceProvider;
extern const Provider<TaskRepository> taskRepositoryProvider;

} // namespace zarizo
