#include "features/task/infrastructure/db_task_datasource.h"

#include "config/core/asset_bundle.h"
#include "config/database/local_db.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace zarizo {

DbTaskDatasource::DbTaskDatasource(std::function<LocalDb &()> db) : db_(std::move(db)) {}

QString DbTaskDatasource::encodeTasks(const std::vector<TaskEntity> &tasks) {
  Json list = Json::array();
  for (const TaskEntity &t : tasks)
    list.push_back(t.toJson(true));
  return QString::fromUtf8(json::dump(list));
}

std::vector<TaskEntity> DbTaskDatasource::decodeTasks(const QString &text) {
  return decodeTasks(text.toUtf8());
}

std::vector<TaskEntity> DbTaskDatasource::decodeTasks(const QByteArray &utf8) {
  // One reader per worker thread, kept: a fresh one sizes its buffers (a few
  // times the text) anew at every read, and the worker's memory for them
  // is handed back to the system and faulted in again each time, which
  // took longer than the decoding itself.
  thread_local JsonTextReader reader;
  const JsonView list = reader.parse(utf8);
  if (!list.isList())
    throw JsonFormatError("the cached tasks are not a list");
  std::vector<JsonView> rows;
  rows.reserve(list.size());
  list.forEach([&](const JsonView &row) { rows.push_back(row); });

  // Building the tasks is most of the work and each row stands alone: a long
  // list is built in slices side by side, this thread taking the first. The
  // parsed text is only read meanwhile. A bad row fails the whole list with
  // the error of the first bad row, as a reading in one pass would.
  constexpr std::size_t kRowsPerSlice = 400;
  constexpr std::size_t kMaxSlices = 8;
  const std::size_t slices = std::clamp<std::size_t>(rows.size() / kRowsPerSlice, 1, kMaxSlices);
  std::vector<std::vector<TaskEntity>> parts(slices);
  std::vector<std::exception_ptr> failures(slices);
  const auto build = [&](std::size_t slice) {
    const std::size_t from = rows.size() * slice / slices, to = rows.size() * (slice + 1) / slices;
    TaskDateMemo dates;
    try {
      parts[slice].reserve(to - from);
      for (std::size_t i = from; i < to; ++i)
        parts[slice].push_back(TaskEntity::fromJson(rows[i], true));
    } catch (...) {
      failures[slice] = std::current_exception();
    }
  };
  std::vector<QFuture<void>> others;
  for (std::size_t slice = 1; slice < slices; ++slice)
    others.push_back(QtConcurrent::run(build, slice));
  build(0);
  // A slice not started yet is run here rather than waited for.
  for (QFuture<void> &other : others)
    other.waitForFinished();
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
  std::vector<TaskEntity> tasks = std::move(parts.front());
  tasks.reserve(rows.size());
  for (std::size_t slice = 1; slice < slices; ++slice)
    tasks.insert(tasks.end(), std::make_move_iterator(parts[slice].begin()),
                 std::make_move_iterator(parts[slice].end()));
  return tasks;
}

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::read(QString key) {
  // The stored UTF-8 goes to the JSON reader as it is: a list of thousands
  // of tasks is megabytes, and a trip through UTF-16 and back cost about as
  // much as the reading.
  auto reading = db_().fetchCachedUtf8(QStringList{key});
  std::vector<CacheReadUtf8> results = co_await std::move(reading);
  if (results.empty())
    co_return std::vector<TaskEntity>{};
  auto decoding = QtConcurrent::run([utf8 = std::move(results.front().utf8)] { return decodeTasks(utf8); });
  std::vector<TaskEntity> tasks = co_await std::move(decoding);
  co_return tasks;
}

QCoro::Task<void> DbTaskDatasource::write(QString key, std::vector<TaskEntity> tasks) {
  // Encodings run side by side on the pool; only the newest list of a key
  // may reach the cache, whichever encoding finishes first.
  const quint64 mine = ++latestWrite_[key];
  auto encoding = QtConcurrent::run([list = std::move(tasks)] { return encodeTasks(list); });
  QString text = co_await std::move(encoding);
  if (latestWrite_[key] != mine)
    co_return;
  auto writing = db_().computeCacheWithDatabaseWithArg(cache::Entries{{key, std::move(text)}});
  co_await std::move(writing);
}

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::fetchTasks() {
  return read(QString::fromLatin1(tasksKey));
}

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::fetchTasksBetweenDates(QDateTime, QDateTime, QString) {
  return read(QString::fromLatin1(tasksBetweenDatesKey));
}

QCoro::Task<void> DbTaskDatasource::cacheTasks(std::vector<TaskEntity> tasks) {
  return write(QString::fromLatin1(tasksKey), std::move(tasks));
}

QCoro::Task<void> DbTaskDatasource::cacheTasksBetweenDates(std::vector<TaskEntity> tasks) {
  return write(QString::fromLatin1(tasksBetweenDatesKey), std::move(tasks));
}

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::fetchNonRecurringTasks(std::optional<QDateTime>,
                                                                              QDateTime, QString) {
  throw TaskDatasourceUnimplemented();
  co_return {};
}

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::fetchUnscheduledTasks(QString) {
  throw TaskDatasourceUnimplemented();
  co_return {};
}

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::fetchRecurringTasks(QString) {
  throw TaskDatasourceUnimplemented();
  co_return {};
}

QCoro::Task<void> DbTaskDatasource::saveTask(TaskEntity) {
  throw TaskDatasourceUnimplemented();
  co_return;
}

QCoro::Task<void> DbTaskDatasource::deleteTask(TaskEntity) {
  throw TaskDatasourceUnimplemented();
  co_return;
}

QCoro::Task<std::map<QString, std::vector<TaskEntity>>>
DbTaskDatasource::fetchLinkedTasksForInboxes(QString, QStringList, QStringList) {
  throw TaskDatasourceUnimplemented();
  co_return {};
}

namespace {
// Written around 13 September 2025, 06:00, the moment the signed-out shift
// moves to today's midnight: an all-day task's days start at 06:00 here.
// The guided tour opens two of them from the home calendar: the task tied to
// a mail (0010e4d1-...) and the design review, an event tied to a chat
// message; both lie beside the moment the tour moves the calendar to.
const char *const kSampleTasks = R"([
 {"id":"sample-task-01","owner_id":null,"title":"Review the quarterly roadmap","description":"Go through the open items before the planning meeting.","created_at":"2025-09-10T08:00:00.000Z","updated_at":"2025-09-10T08:00:00.000Z","start_at":"2025-09-13T15:00:00.000Z","end_at":"2025-09-13T16:00:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-13T16:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[{"method":"popup","minutes":10}],"background_color":"#f44336"},
 {"id":"sample-task-02","owner_id":null,"title":"Morning stand-up notes","description":null,"created_at":"2025-09-01T08:00:00.000Z","updated_at":"2025-09-01T08:00:00.000Z","start_at":"2025-09-08T15:30:00.000Z","end_at":"2025-09-08T15:45:00.000Z","is_all_day":false,"rrule":"RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR","recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"3000-01-01T00:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#03a9f4"},
 {"id":"sample-task-03","owner_id":null,"title":"Book flights for the offsite","description":null,"created_at":"2025-09-11T09:00:00.000Z","updated_at":"2025-09-11T09:00:00.000Z","start_at":null,"end_at":null,"is_all_day":null,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"3000-01-01T00:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#4caf50"},
 {"id":"sample-task-04","owner_id":null,"title":"Send the invoice to the design studio","description":"Attach the signed statement of work.","created_at":"2025-09-12T10:00:00.000Z","updated_at":"2025-09-12T10:00:00.000Z","start_at":"2025-09-14T06:00:00.000Z","end_at":"2025-09-15T06:00:00.000Z","is_all_day":true,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-15T06:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#ff9800"},
 {"id":"sample-task-05","owner_id":null,"title":"Water the office plants","description":null,"created_at":"2025-09-09T10:00:00.000Z","updated_at":"2025-09-12T10:00:00.000Z","start_at":"2025-09-12T23:00:00.000Z","end_at":"2025-09-12T23:15:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"done","recurrence_end_at":"2025-09-12T23:15:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#009688"},
 {"id":"sample-task-06","owner_id":null,"title":"Design review","description":null,"created_at":"2025-09-10T10:00:00.000Z","updated_at":"2025-09-10T10:00:00.000Z","start_at":"2025-09-13T20:00:00.000Z","end_at":"2025-09-13T21:00:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":{"calendarType":"google","googleEvent":{"id":"82ec12262eeb4566b0dab11a","summary":"Design review","start":{"dateTime":"2025-09-13T20:00:00Z"},"end":{"dateTime":"2025-09-13T21:00:00Z"}},"calendar":{"id":"sam@zarizo.example","name":"Sam","email":"sam@zarizo.example","backgroundColor":"#3f51b5"}},"linked_mails":[],"linked_messages":[{"team_id":"zarizo","channel_id":"C0ZDESIGN","user_id":"U0ZLEO","message_id":"1757390000.000100","thread_id":"","user_name":"Leo Brandt","channel_name":"design","type":"slack","date":"2025-09-09T03:53:20.000Z","link":null,"page_token":null,"is_dm":false,"is_group_dm":false,"is_channel":true,"is_user_tagged":false,"is_me":false}],"status":"none","recurrence_end_at":"2025-09-13T21:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":null},
 {"id":"0010e4d1-d5f2-4205-992f-ea9a08295b1e","owner_id":null,"title":"Turn the launch checklist into tasks","description":"Alex asked for an owner for the press kit, the pricing page and the support macros.","created_at":"2025-09-09T13:30:00.000Z","updated_at":"2025-09-09T13:30:00.000Z","start_at":"2025-09-13T21:00:00.000Z","end_at":"2025-09-13T22:00:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[{"title":"Launch checklist for Thursday","host_mail":"sam@zarizo.example","from_name":"Alex Rivera","message_id":"m_0120_01","thread_id":"m_0120_01","type":"google","date":"2025-09-09T13:24:00.000Z","link":null,"page_token":null,"label_ids":["INBOX"],"timezone":null}],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-13T22:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#8bc34a"},
 {"id":"sample-task-07","owner_id":null,"title":"Prepare the client demo","description":null,"created_at":"2025-09-10T10:00:00.000Z","updated_at":"2025-09-10T10:00:00.000Z","start_at":"2025-09-15T17:00:00.000Z","end_at":"2025-09-15T18:00:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":{"calendarType":"google","googleEvent":{"id":"5d1f0a6c2b7e4e0f9a3c1d2e","summary":"Client demo","start":{"dateTime":"2025-09-15T09:00:00Z"},"end":{"dateTime":"2025-09-15T10:00:00Z"}},"calendar":{"id":"sam@zarizo.example","name":"Sam","email":"sam@zarizo.example","backgroundColor":"#3f51b5"}},"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-15T18:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#9c27b0"}
])";
} // namespace

Json sampleTaskRows() {
  const QString path = QStringLiteral("assets/mock/tasks.json");
  try {
    const Json rows = json::parse(AssetBundle::instance().loadBytes(path));
    if (rows.is_array())
      return rows;
  } catch (const std::exception &) {
    // No asset in this bundle: our own set below.
  }
  return json::parse(QByteArray(kSampleTasks));
}

} // namespace zarizo
