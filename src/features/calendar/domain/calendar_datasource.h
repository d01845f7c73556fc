#pragma once

// What every calendar source (Google, Graph, the backend, the local cache)
// answers to. Failures come back as values.

#include "features/calendar/domain/event_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zarizo {

// The answer of a window read: events and next-page tokens by calendar id.
struct CalendarEventResultEntity {
  QMap<QString, QList<EventEntity>> events;
  QMap<QString, std::optional<QString>> pageTokens;
};

class CalendarDatasource {
public:
  virtual ~CalendarDatasource() = default;

  // Account e-mail -> its calendars.
  virtual QCoro::Task<Result<QMap<QString, QList<CalendarEntity>>>>
  fetchCalendarLists(LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars,
                                                                         QDateTime startDateTime,
                                                                         QDateTime endDateTime,
                                                                         LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<QList<EventEntity>>>
  fetchEventsByIds(CalendarEntity calendar, QStringList eventIds, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(CalendarEntity calendar,
                                                                      LocalPrefEntity pref,
                                                                      QString recurringEventId,
                                                                      QDateTime occurrenceStart) = 0;
  virtual QCoro::Task<Result<EventEntity>> insertCalendar(EventEntity event, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<EventEntity>>
  updateCalendar(EventEntity event, std::optional<EventEntity> previous, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<EventEntity>> deleteCalendar(EventEntity event, LocalPrefEntity pref) = 0;
  virtual QCoro::Task<Result<EventEntity>> responseInvitation(EventEntity event, EventAttendeeEntity attendee,
                                                              CalendarEntity calendar,
                                                              LocalPrefEntity pref) = 0;
};

} // namespace zarizo
