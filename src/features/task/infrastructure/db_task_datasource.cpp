#include "features/task/infrastructure/db_task_datasource.h"

#include "config/core/asset_bundle.h"
#include "config/database/local_db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace zarizo {

DbTaskDatasource::DbTaskDatasource(std::function<LocalDb &()> db) : db_(std::move(db)) {}

QString DbTaskDatasource::encodeTasks(const std::vector<TaskEntity> &tasks) {
  Json list = Json::array();
  for (const TaskEntity &t : tasks)
    list.push_back(t.toJson(true));
  return QString::fromUtf8(json::dump(list));
}

namespace {

// Qt's reader is several times quicker than ours on large texts; the rows
// it gives are read here with the same rules as TaskEntity::fromJson
// (local form). Rarely filled parts (a linked event, linked mails and
// messages) go through the record readers themselves.
Json toRecordJson(const QJsonValue &value) {
  QJsonArray wrapper{value};
  const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
  return Json::parse(text.constData(), text.constData() + text.size()).at(0);
}

[[noreturn]] void wrongKind(const QString &key, const char *what) {
  throw JsonFormatError("\"" + key.toStdString() + "\" must be " + what);
}

QString cachedText(const QJsonValue &v, const QString &key) {
  if (!v.isString())
    wrongKind(key, "a text");
  return v.toString();
}

QDateTime cachedDate(const QJsonValue &v, const QString &key) {
  return taskDateFromText(cachedText(v, key).toStdString());
}

QJsonArray cachedList(const QJsonValue &v, const QString &key) {
  if (!v.isArray())
    wrongKind(key, "a list");
  return v.toArray();
}

TaskEntity taskFromCachedRow(const QJsonValue &value) {
  if (!value.isObject())
    throw JsonFormatError("a task must be a JSON object");
  const QJsonObject row = value.toObject();
  TaskEntity t;
  std::vector<LinkedMailEntity> mails;
  std::vector<LinkedMessageEntity> messages;
  std::vector<QDateTime> excluded;
  std::vector<QString> edited;
  std::vector<TaskEventReminder> reminders;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const QString key = it.key();
    const QJsonValue v = it.value();
    if (v.isNull())
      continue;
    if (key == QLatin1String("id"))
      t.id = cachedText(v, key);
    else if (key == QLatin1String("owner_id"))
      t.ownerId = cachedText(v, key);
    else if (key == QLatin1String("title"))
      t.storedTitle = cachedText(v, key);
    else if (key == QLatin1String("description"))
      t.description = cachedText(v, key);
    else if (key == QLatin1String("created_at"))
      t.createdAt = cachedDate(v, key);
    else if (key == QLatin1String("updated_at"))
      t.updatedAt = cachedDate(v, key);
    else if (key == QLatin1String("start_at"))
      t.storedStartAt = cachedDate(v, key);
    else if (key == QLatin1String("end_at"))
      t.storedEndAt = cachedDate(v, key);
    else if (key == QLatin1String("recurrence_end_at"))
      t.recurrenceEndAt = cachedDate(v, key);
    else if (key == QLatin1String("is_all_day")) {
      if (!v.isBool())
        wrongKind(key, "a boolean");
      t.storedIsAllDay = v.toBool();
    } else if (key == QLatin1String("rrule"))
      t.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(cachedText(v, key)));
    else if (key == QLatin1String("recurring_task_id"))
      t.recurringTaskId = cachedText(v, key);
    else if (key == QLatin1String("linked_event"))
      t.linkedEvent = readTaskLinkedEvent(toRecordJson(v));
    else if (key == QLatin1String("linked_mails"))
      for (const QJsonValue &e : cachedList(v, key))
        mails.push_back(LinkedMailEntity::fromJson(toRecordJson(e), true));
    else if (key == QLatin1String("linked_messages"))
      for (const QJsonValue &e : cachedList(v, key))
        messages.push_back(LinkedMessageEntity::fromJson(toRecordJson(e), true));
    else if (key == QLatin1String("status"))
      t.status = v.isString() ? TaskStatusX::fromName(v.toString()) : TaskStatus::none;
    else if (key == QLatin1String("excluded_recurrence_date"))
      for (const QJsonValue &e : cachedList(v, key))
        excluded.push_back(cachedDate(e, key));
    else if (key == QLatin1String("edited_recurrence_task_ids"))
      for (const QJsonValue &e : cachedList(v, key))
        edited.push_back(e.isString() ? e.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{e}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    else if (key == QLatin1String("reminders"))
      for (const QJsonValue &e : cachedList(v, key)) {
        if (!e.isObject())
          throw JsonFormatError("a reminder must be a JSON object");
        const QJsonObject r = e.toObject();
        TaskEventReminder reminder;
        if (const QJsonValue m = r.value(QLatin1String("method")); m.isString())
          reminder.method = m.toString();
        else if (!m.isNull() && !m.isUndefined())
          wrongKind(QStringLiteral("method"), "a text");
        if (const QJsonValue m = r.value(QLatin1String("minutes")); m.isDouble())
          reminder.minutes = static_cast<int>(m.toDouble());
        else if (!m.isNull() && !m.isUndefined())
          wrongKind(QStringLiteral("minutes"), "a number");
        reminders.push_back(std::move(reminder));
      }
    else if (key == QLatin1String("background_color"))
      t.storedBackgroundColor = taskColorFromHex(cachedText(v, key));
  }
  t.linkedMails = makeSharedList(std::move(mails));
  t.linkedMessages = makeSharedList(std::move(messages));
  t.excludedRecurrenceDate = makeSharedList(std::move(excluded));
  t.editedRecurrenceTaskIds = makeSharedList(std::move(edited));
  t.reminders = makeSharedList(std::move(reminders));
  return t;
}

// The spans of the top-level elements of a JSON array text (empty when the
// text is not an array).
std::vector<std::pair<qsizetype, qsizetype>> elementSpans(const QByteArray &text) {
  std::vector<std::pair<qsizetype, qsizetype>> spans;
  int depth = 0;
  bool inString = false;
  qsizetype from = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth == 2)
        from = i;
    } else if (c == ']' || c == '}') {
      if (depth-- == 2)
        spans.emplace_back(from, i + 1);
    }
  }
  return spans;
}

bool hasNestedRecords(const char *begin, const char *end) {
  const std::string_view row(begin, end - begin);
  return row.find("\"linked_event\":{") != std::string_view::npos ||
         row.find("\"linked_mails\":[{") != std::string_view::npos ||
         row.find("\"linked_messages\":[{") != std::string_view::npos;
}

std::vector<TaskEntity> decodeSlice(const char *begin, const char *end) {
  QJsonParseError error;
  const QByteArray text = QByteArray::fromRawData(begin, end - begin);
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray())
    throw JsonFormatError("the cached tasks are not a list");
  const QJsonArray list = doc.array();
  // Rows that carry linked records are read by the record readers from
  // their own text, so those records keep their key order.
  const auto spans = elementSpans(text);
  const bool spansFit = spans.size() == static_cast<std::size_t>(list.size());
  std::vector<TaskEntity> tasks;
  tasks.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (!spansFit) {
      tasks.push_back(TaskEntity::fromJson(toRecordJson(list.at(i)), true));
      continue;
    }
    const char *rowBegin = begin + spans[i].first;
    const char *rowEnd = begin + spans[i].second;
    if (hasNestedRecords(rowBegin, rowEnd))
      tasks.push_back(TaskEntity::fromJson(Json::parse(rowBegin, rowEnd), true));
    else
      tasks.push_back(taskFromCachedRow(list.at(i)));
  }
  return tasks;
}

} // namespace

std::vector<TaskEntity> DbTaskDatasource::decodeTasks(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  return decodeSlice(bytes.constData(), bytes.constData() + bytes.size());
}

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::read(QString key) {
  auto reading = db_().computeFetchWithDatabaseWithArg(QStringList{key});
  std::vector<CacheReadResult> results = co_await std::move(reading);
  if (results.empty())
    co_return std::vector<TaskEntity>{};
  const QString text = results.front().value;
  auto decoding = QtConcurrent::run([text] { return decodeTasks(text); });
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

QCoro::Task<std::vector<TaskEntity>> DbTaskDatasource::fetchNonRecurringTasks(std::optional<QDateTime>, QDateTime,
                                                                              QString) {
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

QCoro::Task<std::map<QString, std::vector<TaskEntity>>> DbTaskDatasource::fetchLinkedTasksForInboxes(QString,
                                                                                                     QStringList,
                                                                                                     QStringList) {
  throw TaskDatasourceUnimplemented();
  co_return {};
}

namespace {
const char *const kSampleTasks = R"([
 {"id":"sample-task-01","owner_id":null,"title":"Review the quarterly roadmap","description":"Go through the open items before the planning meeting.","created_at":"2025-09-10T08:00:00.000Z","updated_at":"2025-09-10T08:00:00.000Z","start_at":"2025-09-13T07:00:00.000Z","end_at":"2025-09-13T08:00:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-13T08:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[{"method":"popup","minutes":10}],"background_color":"#f44336"},
 {"id":"sample-task-02","owner_id":null,"title":"Morning stand-up notes","description":null,"created_at":"2025-09-01T08:00:00.000Z","updated_at":"2025-09-01T08:00:00.000Z","start_at":"2025-09-08T07:30:00.000Z","end_at":"2025-09-08T07:45:00.000Z","is_all_day":false,"rrule":"RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR","recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"3000-01-01T00:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#03a9f4"},
 {"id":"sample-task-03","owner_id":null,"title":"Book flights for the offsite","description":null,"created_at":"2025-09-11T09:00:00.000Z","updated_at":"2025-09-11T09:00:00.000Z","start_at":null,"end_at":null,"is_all_day":null,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"3000-01-01T00:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#4caf50"},
 {"id":"sample-task-04","owner_id":null,"title":"Send the invoice to the design studio","description":"Attach the signed statement of work.","created_at":"2025-09-12T10:00:00.000Z","updated_at":"2025-09-12T10:00:00.000Z","start_at":"2025-09-14T00:00:00.000Z","end_at":"2025-09-15T00:00:00.000Z","is_all_day":true,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-15T00:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#ff9800"},
 {"id":"sample-task-05","owner_id":null,"title":"Water the office plants","description":null,"created_at":"2025-09-09T10:00:00.000Z","updated_at":"2025-09-12T10:00:00.000Z","start_at":"2025-09-12T15:00:00.000Z","end_at":"2025-09-12T15:15:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":null,"linked_mails":[],"linked_messages":[],"status":"done","recurrence_end_at":"2025-09-12T15:15:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#009688"},
 {"id":"sample-task-06","owner_id":null,"title":"Design review","description":null,"created_at":"2025-09-10T10:00:00.000Z","updated_at":"2025-09-10T10:00:00.000Z","start_at":"2025-09-13T12:00:00.000Z","end_at":"2025-09-13T13:00:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":{"calendarType":"google","googleEvent":{"id":"82ec12262eeb4566b0dab11a","summary":"Design review","start":{"dateTime":"2025-09-13T12:00:00Z"},"end":{"dateTime":"2025-09-13T13:00:00Z"}},"calendar":{"id":"sam@zarizo.example","name":"Sam","email":"sam@zarizo.example","backgroundColor":"#3f51b5"}},"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-13T13:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":null},
 {"id":"sample-task-07","owner_id":null,"title":"Prepare the client demo","description":null,"created_at":"2025-09-10T10:00:00.000Z","updated_at":"2025-09-10T10:00:00.000Z","start_at":"2025-09-15T09:00:00.000Z","end_at":"2025-09-15T10:00:00.000Z","is_all_day":false,"rrule":null,"recurring_task_id":null,"linked_event":{"calendarType":"google","googleEvent":{"id":"5d1f0a6c2b7e4e0f9a3c1d2e","summary":"Client demo","start":{"dateTime":"2025-09-15T09:00:00Z"},"end":{"dateTime":"2025-09-15T10:00:00Z"}},"calendar":{"id":"sam@zarizo.example","name":"Sam","email":"sam@zarizo.example","backgroundColor":"#3f51b5"}},"linked_mails":[],"linked_messages":[],"status":"none","recurrence_end_at":"2025-09-15T10:00:00.000Z","excluded_recurrence_date":[],"edited_recurrence_task_ids":[],"reminders":[],"background_color":"#9c27b0"}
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
