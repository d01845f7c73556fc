#pragma once

#include "features/calendar/domain/calendar_datasource.h"

#include <QFuture>

#include <functional>
#include <map>
#include <optional>

namespace zarizo {

class LocalDb;

// The local key-value cache of the calendar screens: "calendars" (account
// e-mail -> its calendars) and "calendar_events" (one list for all tabs, the
// last confirmed one written). Reads throw JsonFormatError on an entry that
// does not decode; a missing entry reads as empty.
class DbCalendarDatasource final : public CalendarDatasource {
public:
  static constexpr const char *calendarsKey = "calendars";
  static constexpr const char *eventsKey = "calendar_events";

  explicit DbCalendarDatasource(std::function<LocalDb &()> db);

  // Starts reading the cached events at once, decoded on a pool thread as
  // soon as the database has them; the next fetchEventLists takes them if
  // the window has not shown its first frame yet. Nothing starts when the
  // read would have to wait for a write first.
  void startReadingEvents();

  // Ignores the preferences.
  QCoro::Task<Result<CalendarListMap>> fetchCalendarLists(LocalPrefEntity pref) override;
  QCoro::Task<Result<Unit>> cacheCalendarLists(CalendarListMap calendars) override;
  // Ignores the calendars and the window: every cached event, by calendar id.
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars,
                                                                 QDateTime startDateTime,
                                                                 QDateTime endDateTime,
                                                                 LocalPrefEntity pref) override;
  QCoro::Task<Result<Unit>> cacheEventLists(QList<EventEntity> events) override;

  // The cache reads and writes nothing else.
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsByIds(CalendarEntity calendar, QStringList eventIds,
                                                           LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(CalendarEntity calendar, LocalPrefEntity pref,
                                                              QString recurringEventId,
                                                              QDateTime occurrenceStart) override;
  QCoro::Task<Result<EventEntity>> insertCalendar(EventEntity event, LocalPrefEntity pref) override;
  QCoro::Task<Result<EventEntity>> updateCalendar(EventEntity event, std::optional<EventEntity> previous,
                                                  LocalPrefEntity pref) override;
  QCoro::Task<Result<EventEntity>> deleteCalendar(EventEntity event, LocalPrefEntity pref) override;
  QCoro::Task<Result<EventEntity>> responseInvitation(EventEntity event, EventAttendeeEntity attendee,
                                                      CalendarEntity calendar, LocalPrefEntity pref) override;

  // The cache texts and their reading (throw JsonFormatError).
  static QString encodeCalendars(const CalendarListMap &calendars);
  static CalendarListMap decodeCalendars(const QString &text);
  static QString encodeEvents(const QList<EventEntity> &events);
  static QMap<QString, QList<EventEntity>> decodeEvents(const QString &text);

private:
  QCoro::Task<std::optional<QString>> read(QString key);
  QCoro::Task<void> write(QString key, QString text, quint64 ticket);
  std::function<LocalDb &()> db_;
  std::map<QString, quint64> latestWrite_;
  std::optional<QFuture<QMap<QString, QList<EventEntity>>>> startedEvents_;
};

} // namespace zarizo
