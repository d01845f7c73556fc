#include "features/task/infrastructure/supabase_task_datasource.h"

#include "features/common/api/widget_change_notice.h"
#include "features/common/domain/record_json.h"
#include "platform/backend/backend_client.h"

namespace zarizo {

namespace {

std::vector<TaskEntity> readRows(const BackendJson &rows) {
  std::vector<TaskEntity> tasks;
  if (!rows.is_array())
    throw JsonFormatError("the task rows are not a list");
  tasks.reserve(rows.size());
  for (const BackendJson &row : rows)
    tasks.push_back(TaskEntity::fromJson(row, false));
  return tasks;
}

QString utcBound(const QDateTime &value) {
  return record_json::isoUtc(value);
}

template <class T> T valueOrThrow(BackendResult<T> result) {
  if (!result)
    throw TaskBackendError(result.error());
  return std::move(result).value();
}

QStringList textList(const BackendJson &row, const char *key) {
  QStringList out;
  const auto it = row.find(key);
  if (it == row.end() || !it->is_array())
    return out;
  for (const BackendJson &e : *it)
    if (e.is_string())
      out << QString::fromStdString(e.get<std::string>());
  return out;
}
} // namespace

TaskBackendError::TaskBackendError(const BackendError &error)
    : std::runtime_error(error.toString().toStdString()) {}

SupabaseTaskDatasource::SupabaseTaskDatasource(std::function<BackendClient *()> client)
    : client_(std::move(client)) {}

BackendClient &SupabaseTaskDatasource::client() const {
  BackendClient *c = client_ ? client_() : BackendClient::instance();
  if (!c)
    throw std::runtime_error("the backend client is not started");
  return *c;
}

QCoro::Task<std::vector<TaskEntity>> SupabaseTaskDatasource::fetchTasks() {
  throw TaskDatasourceUnimplemented();
  co_return {};
}

QCoro::Task<std::vector<TaskEntity>>
SupabaseTaskDatasource::fetchTasksBetweenDates(QDateTime start, QDateTime end, QString userId) {
  // Only the rows that overlap the window: starting by its end and still
  // occurring at its start. Bounds travel in UTC with their "Z".
  auto query = client().from(QStringLiteral("tasks"));
  query.select()
      .eq(QStringLiteral("owner_id"), userId)
      .lte(QStringLiteral("start_at"), utcBound(end))
      .gte(QStringLiteral("recurrence_end_at"), utcBound(start));
  auto pending = query.execute();
  auto answer = co_await std::move(pending);
  BackendJson rows = valueOrThrow(std::move(answer));
  co_return readRows(rows);
}

QCoro::Task<std::vector<TaskEntity>>
SupabaseTaskDatasource::fetchNonRecurringTasks(std::optional<QDateTime> start, QDateTime end,
                                               QString userId) {
  auto query = client().from(QStringLiteral("tasks"));
  query.select().eq(QStringLiteral("owner_id"), userId).is(QStringLiteral("linked_event"), std::nullopt);
  if (start)
    query.gte(QStringLiteral("start_at"), utcBound(*start));
  query.lte(QStringLiteral("start_at"), utcBound(end))
      .is(QStringLiteral("rrule"), std::nullopt)
      .filter(Filter::is(QStringLiteral("recurrence_end_at"), std::nullopt).negated());
  auto pending = query.execute();
  auto answer = co_await std::move(pending);
  BackendJson rows = valueOrThrow(std::move(answer));
  co_return readRows(rows);
}

QCoro::Task<std::vector<TaskEntity>> SupabaseTaskDatasource::fetchUnscheduledTasks(QString userId) {
  auto query = client().from(QStringLiteral("tasks"));
  query.select()
      .eq(QStringLiteral("owner_id"), userId)
      .is(QStringLiteral("linked_event"), std::nullopt)
      .is(QStringLiteral("start_at"), std::nullopt)
      .is(QStringLiteral("end_at"), std::nullopt);
  auto pending = query.execute();
  auto answer = co_await std::move(pending);
  BackendJson rows = valueOrThrow(std::move(answer));
  co_return readRows(rows);
}

QCoro::Task<std::vector<TaskEntity>> SupabaseTaskDatasource::fetchRecurringTasks(QString userId) {
  auto query = client().from(QStringLiteral("tasks"));
  query.select()
      .eq(QStringLiteral("owner_id"), userId)
      .is(QStringLiteral("linked_event"), std::nullopt)
      .filter(Filter::is(QStringLiteral("rrule"), std::nullopt).negated());
  auto pending = query.execute();
  auto answer = co_await std::move(pending);
  BackendJson rows = valueOrThrow(std::move(answer));
  co_return readRows(rows);
}

QCoro::Task<void> SupabaseTaskDatasource::saveTask(TaskEntity task) {
  BackendJson row = task.toJson(false);
  auto query = client().from(QStringLiteral("tasks"));
  query.upsert(std::move(row));
  auto pending = query.execute();
  auto answer = co_await std::move(pending);
  valueOrThrow(std::move(answer));
}

QCoro::Task<void> SupabaseTaskDatasource::deleteTask(TaskEntity task) {
  if (!task.id)
    co_return;
  auto query = client().from(QStringLiteral("tasks"));
  query.remove().eq(QStringLiteral("id"), *task.id);
  auto pending = query.execute();
  auto answer = co_await std::move(pending);
  valueOrThrow(std::move(answer));
}

QCoro::Task<void> SupabaseTaskDatasource::cacheTasks(std::vector<TaskEntity>) {
  throw TaskDatasourceUnimplemented();
  co_return;
}

QCoro::Task<void> SupabaseTaskDatasource::cacheTasksBetweenDates(std::vector<TaskEntity>) {
  throw TaskDatasourceUnimplemented();
  co_return;
}

QCoro::Task<std::map<QString, std::vector<TaskEntity>>>
SupabaseTaskDatasource::fetchLinkedTasksForInboxes(QString userId, QStringList mailKeys,
                                                   QStringList messageKeys) {
  std::map<QString, std::vector<TaskEntity>> out;
  if (mailKeys.isEmpty() && messageKeys.isEmpty())
    co_return out;
  // The procedure answers for the user of the session; a user id of the
  // caller's choosing would let anyone read anyone's tasks.
  (void)userId;
  BackendJson params = BackendJson::object();
  params["mail_keys"] = BackendJson::array();
  for (const QString &k : mailKeys)
    params["mail_keys"].push_back(k.toStdString());
  params["message_keys"] = BackendJson::array();
  for (const QString &k : messageKeys)
    params["message_keys"].push_back(k.toStdString());
  auto pending = client().rpc(QStringLiteral("get_tasks_for_inboxes"), std::move(params));
  auto answer = co_await std::move(pending);
  BackendJson rows = valueOrThrow(std::move(answer));
  if (!rows.is_array())
    throw JsonFormatError("the inbox task answer is not a list");
  for (const BackendJson &row : rows) {
    const QString inboxId = json::reqString(row, "inbox_id");
    const auto task = row.find("task");
    if (task == row.end() || !task->is_object())
      throw JsonFormatError("\"task\" is required");
    out[inboxId].push_back(TaskEntity::fromJson(*task, false));
  }
  co_return out;
}

Json taskChangeNoticeBody(const std::optional<QString> &userId, const QString &action,
                          const TaskEntity &task) {
  return widgetChangeNoticeBody(userId, action, "task", task.toJson(false));
}

void sendTaskChangeNotice(const QString &action, const TaskEntity &task) {
  sendWidgetChangeNotice(action, "task", [&] { return task.toJson(false); });
}

QCoro::Task<std::optional<TaskNotificationLinks>> fetchTaskNotificationLinks(QString deviceId,
                                                                             QString userId) {
  BackendClient *client = BackendClient::instance();
  if (!client)
    throw std::runtime_error("the backend client is not started");
  const QString id = userId + QLatin1Char('-') + deviceId;
  auto query = client->from(QStringLiteral("notifications"));
  query.select(QStringLiteral("id, linked_google_calendars, linked_outlook_mails"))
      .eq(QStringLiteral("id"), id);
  auto pending = query.maybeSingle();
  auto answer = co_await std::move(pending);
  auto row = valueOrThrow(std::move(answer));
  if (!row)
    co_return std::nullopt;
  TaskNotificationLinks links;
  links.id = id;
  links.linkedGoogleCalendars = textList(*row, "linked_google_calendars");
  links.linkedOutlookMails = textList(*row, "linked_outlook_mails");
  co_return links;
}

} // namespace zarizo
