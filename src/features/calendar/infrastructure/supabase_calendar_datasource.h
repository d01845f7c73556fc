#pragma once

#include "features/calendar/domain/calendar_datasource.h"

namespace zarizo {

// The backend's side of the calendar sources. The backend keeps no
// calendars or events, so every read answers empty; its one job is the
// reminder rows of the table "calendar_reminder", written through the
// reminder writer the task side shares.
class SupabaseCalendarDatasource final : public CalendarDatasource {
public:
  QCoro::Task<Result<CalendarListMap>> fetchCalendarLists(LocalPrefEntity pref) override;
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars,
                                                                 QDateTime startDateTime,
                                                                 QDateTime endDateTime,
                                                                 LocalPrefEntity pref) override;
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsByIds(CalendarEntity calendar, QStringList eventIds,
                                                           LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(CalendarEntity calendar, LocalPrefEntity pref,
                                                              QString recurringEventId,
                                                              QDateTime occurrenceStart) override;
  // The backend holds no events: these are never routed here and fail.
  QCoro::Task<Result<EventEntity>> insertCalendar(EventEntity event, LocalPrefEntity pref) override;
  QCoro::Task<Result<EventEntity>> updateCalendar(EventEntity event, std::optional<EventEntity> previous,
                                                  LocalPrefEntity pref) override;
  QCoro::Task<Result<EventEntity>> deleteCalendar(EventEntity event, LocalPrefEntity pref) override;
  QCoro::Task<Result<EventEntity>> responseInvitation(EventEntity event, EventAttendeeEntity attendee,
                                                      CalendarEntity calendar, LocalPrefEntity pref) override;

  // Returns at once; the write runs under the shared one-second throttle
  // "save_reminders". Nothing when the device links no Google calendar.
  QCoro::Task<Result<Unit>> saveReminders(bool isCalendar, NotificationEntity notification,
                                          std::vector<CalendarReminderEntity> reminders,
                                          QString userId) override;
};

} // namespace zarizo
