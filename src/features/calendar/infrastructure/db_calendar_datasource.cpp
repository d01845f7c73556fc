#include "features/calendar/infrastructure/db_calendar_datasource.h"

#include "config/core/first_frame_holds.h"
#include "config/database/local_db.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace zarizo {

namespace {
Failure notCached(const char *what) {
  return Failure::badRequest(StackTrace::current(),
                             QStringLiteral("The local calendar cache does not ") + QLatin1String(what));
}
} // namespace

DbCalendarDatasource::DbCalendarDatasource(std::function<LocalDb &()> db) : db_(std::move(db)) {}

QString DbCalendarDatasource::encodeCalendars(const CalendarListMap &calendars) {
  Json map = Json::object();
  for (auto it = calendars.cbegin(); it != calendars.cend(); ++it) {
    Json list = Json::array();
    for (const CalendarEntity &calendar : it.value())
      list.push_back(calendar.toJson());
    map[it.key().toStdString()] = std::move(list);
  }
  return QString::fromUtf8(json::dump(map));
}

CalendarListMap DbCalendarDatasource::decodeCalendars(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  Json map;
  try {
    map = json::parse(bytes);
  } catch (const std::exception &e) {
    throw JsonFormatError(std::string("the cached calendars do not read: ") + e.what());
  }
  if (!map.is_object())
    throw JsonFormatError("the cached calendars are not a map");
  CalendarListMap out;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().is_array())
      throw JsonFormatError("the cached calendars of an account are not a list");
    QList<CalendarEntity> calendars;
    for (const Json &calendar : it.value())
      calendars.append(CalendarEntity::fromJson(calendar));
    out.insert(QString::fromStdString(it.key()), std::move(calendars));
  }
  return out;
}

QString DbCalendarDatasource::encodeEvents(const QList<EventEntity> &events) {
  Json list = Json::array();
  for (const EventEntity &event : events)
    list.push_back(event.toJson());
  return QString::fromUtf8(json::dump(list));
}

QMap<QString, QList<EventEntity>> DbCalendarDatasource::decodeEvents(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  Json list;
  try {
    list = json::parse(bytes);
  } catch (const std::exception &e) {
    throw JsonFormatError(std::string("the cached events do not read: ") + e.what());
  }
  if (!list.is_array())
    throw JsonFormatError("the cached events are not a list");
  QMap<QString, QList<EventEntity>> out;
  for (const Json &element : list) {
    EventEntity event = EventEntity::fromJson(element);
    out[event.calendar().id].append(std::move(event));
  }
  return out;
}

QCoro::Task<std::optional<QString>> DbCalendarDatasource::read(QString key) {
  auto reading = db_().computeFetchWithDatabaseWithArg(QStringList{key});
  std::vector<CacheReadResult> results = co_await std::move(reading);
  if (results.empty())
    co_return std::nullopt;
  co_return std::optional<QString>(results.front().value);
}

QCoro::Task<void> DbCalendarDatasource::write(QString key, QString text, quint64 ticket) {
  // Encodings may finish out of order; only the newest list of a key is
  // written.
  if (latestWrite_[key] != ticket)
    co_return;
  auto writing = db_().computeCacheWithDatabaseWithArg(cache::Entries{{key, std::move(text)}});
  co_await std::move(writing);
}

QCoro::Task<Result<CalendarListMap>> DbCalendarDatasource::fetchCalendarLists(LocalPrefEntity) {
  auto reading = read(QString::fromLatin1(calendarsKey));
  const std::optional<QString> text = co_await std::move(reading);
  if (!text)
    co_return CalendarListMap();
  co_return decodeCalendars(*text);
}

QCoro::Task<Result<Unit>> DbCalendarDatasource::cacheCalendarLists(CalendarListMap calendars) {
  const QString key = QString::fromLatin1(calendarsKey);
  const quint64 ticket = ++latestWrite_[key];
  auto writing = write(key, encodeCalendars(calendars), ticket);
  co_await std::move(writing);
  co_return Unit{};
}

void DbCalendarDatasource::startReadingEvents() {
  std::optional<QFuture<std::vector<CacheReadResult>>> reading =
      db_().cache().readAtOnce(QStringList{QString::fromLatin1(eventsKey)});
  if (!reading)
    return;
  // Straight from the database thread to a pool thread: the UI thread,
  // busy building the screens meanwhile, is not needed in between.
  startedEvents_ =
      reading->then(QThreadPool::globalInstance(), [](const std::vector<CacheReadResult> &results) {
        return results.empty() ? QMap<QString, QList<EventEntity>>() : decodeEvents(results.front().value);
      });
}

QCoro::Task<Result<CalendarEventResultEntity>>
DbCalendarDatasource::fetchEventLists(QList<CalendarEntity>, QDateTime, QDateTime, LocalPrefEntity) {
  // Only the start's own pages take the read started for them; later reads
  // read afresh.
  if (std::optional<QFuture<QMap<QString, QList<EventEntity>>>> started =
          std::exchange(startedEvents_, std::nullopt);
      started && !FirstFrameHolds::closed()) {
    CalendarEventResultEntity result;
    result.eventLists = co_await *std::move(started);
    co_return result;
  }
  auto reading = read(QString::fromLatin1(eventsKey));
  const std::optional<QString> text = co_await std::move(reading);
  CalendarEventResultEntity result;
  if (!text)
    co_return result;
  // A long list decodes off the UI thread.
  auto decoding = QtConcurrent::run([t = *text] { return decodeEvents(t); });
  result.eventLists = co_await std::move(decoding);
  co_return result;
}

QCoro::Task<Result<Unit>> DbCalendarDatasource::cacheEventLists(QList<EventEntity> events) {
  const QString key = QString::fromLatin1(eventsKey);
  // A read started before this write would miss it.
  startedEvents_.reset();
  const quint64 ticket = ++latestWrite_[key];
  auto encoding = QtConcurrent::run([list = std::move(events)] { return encodeEvents(list); });
  QString text = co_await std::move(encoding);
  auto writing = write(key, std::move(text), ticket);
  co_await std::move(writing);
  co_return Unit{};
}

QCoro::Task<Result<QList<EventEntity>>> DbCalendarDatasource::fetchEventsByIds(CalendarEntity, QStringList,
                                                                               LocalPrefEntity) {
  co_return QList<EventEntity>();
}

QCoro::Task<Result<std::optional<EventEntity>>>
DbCalendarDatasource::getInstnace(CalendarEntity, LocalPrefEntity, QString, QDateTime) {
  co_return Result<std::optional<EventEntity>>(std::nullopt);
}

QCoro::Task<Result<EventEntity>> DbCalendarDatasource::insertCalendar(EventEntity, LocalPrefEntity) {
  co_return notCached("write events");
}

QCoro::Task<Result<EventEntity>> DbCalendarDatasource::updateCalendar(EventEntity, std::optional<EventEntity>,
                                                                      LocalPrefEntity) {
  co_return notCached("write events");
}

QCoro::Task<Result<EventEntity>> DbCalendarDatasource::deleteCalendar(EventEntity, LocalPrefEntity) {
  co_return notCached("write events");
}

QCoro::Task<Result<EventEntity>> DbCalendarDatasource::responseInvitation(EventEntity, EventAttendeeEntity,
                                                                          CalendarEntity, LocalPrefEntity) {
  co_return notCached("answer invitations");
}

} // namespace zarizo
