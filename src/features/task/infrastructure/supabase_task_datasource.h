#pragma once

#include "features/calendar/infrastructure/reminder_upload_writer.h"
#include "features/common/task_domain/task_reminder_row.h"
#include "features/task/domain/task_datasource.h"

#include <functional>
#include <stdexcept>

namespace zarizo {

class BackendClient;
struct BackendError;

// A refused or failed backend call, raised by the task data sources.
class TaskBackendError : public std::runtime_error {
public:
  explicit TaskBackendError(const BackendError &error);
};

// The backend table "tasks" and the procedure "get_tasks_for_inboxes".
// Every request goes through the process-wide backend client, so each one
// carries the signed-in session's token.
class SupabaseTaskDatasource final : public TaskDatasource {
public:
  // client: the backend client to use; BackendClient::instance() when null.
  explicit SupabaseTaskDatasource(std::function<BackendClient *()> client = {});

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

private:
  BackendClient &client() const;
  std::function<BackendClient *()> client_;
};

// Posts the home-screen widget notice ("sendtaskoreventchangenotificationforwidgets")
// through the backend client, so it carries the session token like every
// other backend call. Never waited for; a failure is only logged.
void sendTaskChangeNotice(const QString &action, const TaskEntity &task);
// The body of that notice: {"userId", "data", "type": "task", "action"}.
Json taskChangeNoticeBody(const std::optional<QString> &userId, const QString &action,
                          const TaskEntity &task);

// This device's notification row (id = user id + "-" + device id), or
// nullopt when there is none. Throws TaskBackendError.
QCoro::Task<std::optional<TaskNotificationLinks>> fetchTaskNotificationLinks(QString deviceId,
                                                                             QString userId);

} // namespace zarizo
