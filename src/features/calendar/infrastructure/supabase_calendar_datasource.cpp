#include "features/calendar/infrastructure/supabase_calendar_datasource.h"

#include "features/calendar/infrastructure/reminder_upload_writer.h"

namespace zarizo {

namespace {
Failure backendHoldsNoEvents() {
  return Failure::badRequest(StackTrace::current(), QStringLiteral("The backend holds no calendar events"));
}
} // namespace

QCoro::Task<Result<CalendarListMap>> SupabaseCalendarDatasource::fetchCalendarLists(LocalPrefEntity) {
  co_return CalendarListMap();
}

QCoro::Task<Result<CalendarEventResultEntity>>
SupabaseCalendarDatasource::fetchEventLists(QList<CalendarEntity>, QDateTime, QDateTime, LocalPrefEntity) {
  co_return CalendarEventResultEntity();
}

QCoro::Task<Result<QList<EventEntity>>>
SupabaseCalendarDatasource::fetchEventsByIds(CalendarEntity, QStringList, LocalPrefEntity) {
  co_return QList<EventEntity>();
}

QCoro::Task<Result<std::optional<EventEntity>>>
SupabaseCalendarDatasource::getInstnace(CalendarEntity, LocalPrefEntity, QString, QDateTime) {
  co_return Result<std::optional<EventEntity>>(std::nullopt);
}

QCoro::Task<Result<EventEntity>> SupabaseCalendarDatasource::insertCalendar(EventEntity, LocalPrefEntity) {
  co_return backendHoldsNoEvents();
}

QCoro::Task<Result<EventEntity>>
SupabaseCalendarDatasource::updateCalendar(EventEntity, std::optional<EventEntity>, LocalPrefEntity) {
  co_return backendHoldsNoEvents();
}

QCoro::Task<Result<EventEntity>> SupabaseCalendarDatasource::deleteCalendar(EventEntity, LocalPrefEntity) {
  co_return backendHoldsNoEvents();
}

QCoro::Task<Result<EventEntity>> SupabaseCalendarDatasource::responseInvitation(EventEntity,
                                                                                EventAttendeeEntity,
                                                                                CalendarEntity,
                                                                                LocalPrefEntity) {
  co_return backendHoldsNoEvents();
}

QCoro::Task<Result<Unit>>
SupabaseCalendarDatasource::saveReminders(bool isCalendar, NotificationEntity notification,
                                          std::vector<CalendarReminderEntity> reminders, QString userId) {
  TaskNotificationLinks links;
  links.id = notification.id;
  links.linkedGoogleCalendars = notification.linkedGoogleCalendars.value_or(QStringList());
  links.linkedOutlookMails = notification.linkedOutlookMails.value_or(QStringList());
  std::vector<Json> rows;
  rows.reserve(reminders.size());
  for (const CalendarReminderEntity &row : reminders)
    rows.push_back(row.toJson());
  ReminderUploadWriter::instance().saveReminders(isCalendar, links, std::move(rows), userId);
  co_return Unit{};
}

} // namespace zarizo
