#include "features/calendar/domain/calendar_datasource.h"

#include <QHashFunctions>

namespace zarizo {

std::size_t qHash(const CalendarReminderEntity &value, std::size_t seed) {
  // Times by instant, as equality compares them (not by their text).
  const auto instant = [](const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : qint64(-1); };
  seed = qHashMulti(seed, QByteArrayLiteral("CalendarReminderEntity"), value.id, value.title, value.minutes,
                    value.userId, value.email.value_or(QString()), value.email.has_value(), value.eventId);
  return qHashMulti(seed, value.deviceId, value.calendarId, value.calendarName, value.provider,
                    instant(value.targetDateTime), instant(value.startDate), instant(value.endDate),
                    value.locale, value.isAllDay);
}

QCoro::Task<Result<std::optional<OAuthEntity>>> CalendarDatasource::integrate() {
  co_return Result<std::optional<OAuthEntity>>(std::nullopt);
}

QCoro::Task<Result<Unit>> CalendarDatasource::cacheCalendarLists(CalendarListMap) {
  co_return Unit{};
}

QCoro::Task<Result<Unit>> CalendarDatasource::cacheEventLists(QList<EventEntity>) {
  co_return Unit{};
}

QCoro::Task<Result<Unit>> CalendarDatasource::saveReminders(bool, NotificationEntity,
                                                            std::vector<CalendarReminderEntity>, QString) {
  co_return Unit{};
}

QCoro::Task<void> CalendarDatasource::attachCalendarChangeListener(QList<CalendarEntity> calendars,
                                                                   LocalPrefEntity pref, UserEntity user) {
  // Keep the listener alive for the whole registration.
  const std::shared_ptr<CalendarChangeListener> listener = changeListener_;
  if (!listener)
    co_return;
  auto attaching = listener->attach(std::move(calendars), std::move(pref), std::move(user));
  co_await attaching;
}

QCoro::Task<void> CalendarDatasource::detachCalendarChangeListener(QList<CalendarEntity> calendars,
                                                                   LocalPrefEntity pref) {
  const std::shared_ptr<CalendarChangeListener> listener = changeListener_;
  if (!listener)
    co_return;
  auto detaching = listener->detach(std::move(calendars), std::move(pref));
  co_await detaching;
}

} // namespace zarizo
