#pragma once

// A scripted calendar source: records every call into a shared log and
// answers what the test set, or the failure it set.

#include "features/calendar/domain/calendar_datasource.h"

#include <memory>
#include <optional>

namespace zarizo::test {

class ScriptedCalendarSource : public CalendarDatasource {
public:
  ScriptedCalendarSource(QString name, std::shared_ptr<QStringList> log)
      : name_(std::move(name)), log_(std::move(log)) {}

  CalendarListMap lists;
  CalendarEventResultEntity events;
  QList<CalendarEntity> calendarsAsked;
  std::optional<OAuthEntity> account;
  // Operations ("insert", "delete", "fetch", ...) that answer a failure.
  QStringList failing;
  // Operations that throw instead.
  QStringList throwing;
  // The last event handed to a write.
  std::optional<EventEntity> written;

  QCoro::Task<Result<std::optional<OAuthEntity>>> integrate() override {
    co_return answer("integrate", std::optional<OAuthEntity>(account));
  }
  QCoro::Task<Result<CalendarListMap>> fetchCalendarLists(LocalPrefEntity) override {
    co_return answer("lists", CalendarListMap(lists));
  }
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars, QDateTime,
                                                                 QDateTime, LocalPrefEntity) override {
    calendarsAsked = calendars;
    co_return answer("fetch", CalendarEventResultEntity(events));
  }
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsByIds(CalendarEntity, QStringList ids,
                                                           LocalPrefEntity) override {
    co_return answer("byIds:" + ids.join(QLatin1Char(',')), QList<EventEntity>());
  }
  QCoro::Task<Result<std::optional<EventEntity>>> getInstnace(CalendarEntity, LocalPrefEntity,
                                                              QString seriesId, QDateTime) override {
    co_return answer("instance:" + seriesId, std::optional<EventEntity>());
  }
  QCoro::Task<Result<EventEntity>> insertCalendar(EventEntity event, LocalPrefEntity) override {
    co_return write("insert", std::move(event));
  }
  QCoro::Task<Result<EventEntity>> updateCalendar(EventEntity event, std::optional<EventEntity>,
                                                  LocalPrefEntity) override {
    co_return write("update", std::move(event));
  }
  QCoro::Task<Result<EventEntity>> deleteCalendar(EventEntity event, LocalPrefEntity) override {
    co_return write("delete", std::move(event));
  }
  QCoro::Task<Result<EventEntity>> responseInvitation(EventEntity event, EventAttendeeEntity, CalendarEntity,
                                                      LocalPrefEntity) override {
    co_return write("answer", std::move(event));
  }
  QCoro::Task<Result<Unit>> saveReminders(bool, NotificationEntity, std::vector<CalendarReminderEntity> rows,
                                          QString) override {
    co_return answer("reminders:" + QString::number(rows.size()), Unit{});
  }

private:
  template <class T> Result<T> answer(const QString &operation, T value) {
    log_->append(name_ + QLatin1Char('.') + operation);
    const QString kind = operation.section(QLatin1Char(':'), 0, 0);
    if (throwing.contains(kind))
      throw std::runtime_error((name_ + QStringLiteral(" broke")).toStdString());
    if (failing.contains(kind))
      return Failure::badRequest(StackTrace::current(), name_ + QStringLiteral(" refused ") + kind);
    return value;
  }
  Result<EventEntity> write(const char *operation, EventEntity event) {
    written = event;
    return answer(QLatin1String(operation) + QLatin1Char(':') + event.eventId().value_or(QString()), event);
  }

  QString name_;
  std::shared_ptr<QStringList> log_;
};

} // namespace zarizo::test
