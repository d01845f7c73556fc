#include "features/task/repository/task_repository.h"

#include "config/core/providers.h"
#include "features/common/errors/error_reporting.h"
#include "features/task/infrastructure/db_task_datasource.h"
#include "features/task/infrastructure/supabase_task_datasource.h"

namespace zarizo {

TaskRepository::TaskRepository(Sources sources, ChangeNotice notice)
    : sources_(std::move(sources)), notice_(notice ? std::move(notice) : ChangeNotice(sendTaskChangeNotice)) {
}

std::vector<std::shared_ptr<TaskDatasource>> TaskRepository::remotes() const {
  std::vector<std::shared_ptr<TaskDatasource>> out;
  for (DatasourceType type : remoteDatasourceTypes) {
    const auto it = sources_.find(type);
    if (it != sources_.end() && it->second)
      out.push_back(it->second);
  }
  return out;
}

TaskDatasource &TaskRepository::local() const {
  const auto it = sources_.find(DatasourceType::localStore);
  if (it == sources_.end() || !it->second)
    throw std::logic_error("no local task data source");
  return *it->second;
}

namespace {
// Starts every read first (tasks run eagerly), then joins them in order.
QCoro::Task<std::vector<TaskEntity>> joinAll(std::vector<QCoro::Task<std::vector<TaskEntity>>> reads) {
  std::vector<TaskEntity> all;
  for (auto &read : reads) {
    std::vector<TaskEntity> part = co_await std::move(read);
    all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  co_return all;
}
} // namespace

QCoro::Task<Result<std::vector<TaskEntity>>>
TaskRepository::fetchTasks(std::optional<QDateTime> start, QDateTime end, QString userId, bool fetchLocal) {
  try {
    if (fetchLocal) {
      auto reading = local().fetchTasks();
      std::vector<TaskEntity> cached = co_await std::move(reading);
      co_return Result<std::vector<TaskEntity>>(std::move(cached));
    }
    std::vector<QCoro::Task<std::vector<TaskEntity>>> reads;
    const auto sources = remotes();
    if (!start) {
      for (const auto &s : sources)
        reads.push_back(s->fetchNonRecurringTasks(std::nullopt, end, userId));
      for (const auto &s : sources)
        reads.push_back(s->fetchRecurringTasks(userId));
      for (const auto &s : sources)
        reads.push_back(s->fetchUnscheduledTasks(userId));
    } else {
      for (const auto &s : sources)
        reads.push_back(s->fetchNonRecurringTasks(start, end, userId));
    }
    auto joining = joinAll(std::move(reads));
    std::vector<TaskEntity> all = co_await std::move(joining);
    co_return Result<std::vector<TaskEntity>>(std::move(all));
  } catch (...) {
    co_return Utils::debugLeft<std::vector<TaskEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<std::vector<TaskEntity>>>
TaskRepository::fetchTasksBetweenDates(QDateTime start, QDateTime end, QString userId, bool fetchLocal) {
  try {
    if (fetchLocal) {
      auto reading = local().fetchTasksBetweenDates(start, end, userId);
      std::vector<TaskEntity> cached = co_await std::move(reading);
      co_return Result<std::vector<TaskEntity>>(std::move(cached));
    }
    std::vector<QCoro::Task<std::vector<TaskEntity>>> reads;
    for (const auto &s : remotes())
      reads.push_back(s->fetchTasksBetweenDates(start, end, userId));
    auto joining = joinAll(std::move(reads));
    std::vector<TaskEntity> all = co_await std::move(joining);
    co_return Result<std::vector<TaskEntity>>(std::move(all));
  } catch (...) {
    co_return Utils::debugLeft<std::vector<TaskEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<TaskEntity>> TaskRepository::saveTask(TaskEntity task) {
  try {
    std::vector<QCoro::Task<void>> writes;
    for (const auto &s : remotes())
      writes.push_back(s->saveTask(task));
    for (auto &w : writes)
      co_await std::move(w);
  } catch (...) {
    co_return Utils::debugLeft<TaskEntity>(std::current_exception());
  }
  sendTaskOrEventChangeFcm(QStringLiteral("save"), task);
  co_return Result<TaskEntity>(std::move(task));
}

QCoro::Task<Result<bool>> TaskRepository::deleteTask(TaskEntity task) {
  try {
    std::vector<QCoro::Task<void>> writes;
    for (const auto &s : remotes())
      writes.push_back(s->deleteTask(task));
    for (auto &w : writes)
      co_await std::move(w);
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
  sendTaskOrEventChangeFcm(QStringLiteral("delete"), task);
  co_return Result<bool>(true);
}

QCoro::Task<Result<std::map<QString, std::vector<TaskEntity>>>>
TaskRepository::fetchLinkedTasksForInboxes(QStringList mailKeys, QStringList messageKeys, QString userId) {
  using Map = std::map<QString, std::vector<TaskEntity>>;
  try {
    const auto it = sources_.find(DatasourceType::supabase);
    if (it == sources_.end() || !it->second)
      throw std::logic_error("no backend task data source");
    auto reading = it->second->fetchLinkedTasksForInboxes(userId, mailKeys, messageKeys);
    Map map = co_await std::move(reading);
    co_return Result<Map>(std::move(map));
  } catch (...) {
    co_return Utils::debugLeft<Map>(std::current_exception());
  }
}

QCoro::Task<void> TaskRepository::cacheTaskList(std::vector<TaskEntity> tasks) {
  return local().cacheTasks(std::move(tasks));
}

QCoro::Task<void> TaskRepository::cacheTasksBetweenDates(std::vector<TaskEntity> tasks) {
  return local().cacheTasksBetweenDates(std::move(tasks));
}

void TaskRepository::sendTaskOrEventChangeFcm(const QString &action, const TaskEntity &task) {
  if (notice_)
    notice_(action, task);
}

const Provider<TaskDatasource> dbTaskDatasourceProvider(
    "dbTaskDatasourceProvider",
    [](Ref &) -> std::shared_ptr<TaskDatasource> {
      return std::make_shared<DbTaskDatasource>([]() -> LocalDb & { return appLocalDb(); });
    },
    true);

const Provider<TaskDatasource> supabaseTaskDatasourceProvider(
    "supabaseTaskDatasourceProvider",
    [](Ref &) -> std::shared_ptr<TaskDatasource> { return std::make_shared<SupabaseTaskDatasource>(); },
    true);

const Provider<TaskRepository> taskRepositoryProvider(
    "taskRepositoryProvider",
    [](Ref &ref) {
      TaskRepository::Sources sources;
      sources[DatasourceType::supabase] = ref.read(supabaseTaskDatasourceProvider);
      sources[DatasourceType::localStore] = ref.read(dbTaskDatasourceProvider);
      return std::make_shared<TaskRepository>(std::move(sources));
    },
    true);

} // namespace zarizo
