#pragma once

#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/infrastructure/calendar_api_access.h"
#include "features/common/api/provider_batch_client.h"

#include <QStringList>

namespace zarizo {

// The Google Calendar API v3 side of the calendar sources.
class GoogleCalendarDatasource : public CalendarDatasource {
public:
  explicit GoogleCalendarDatasource(CalendarApiAccess access);

  static const QStringList &scopes();
  static constexpr int maxResults = 250;

  QCoro::Task<Result<std::optional<OAuthEntity>>> integrate() override;
  QCoro::Task<Result<QMap<QString, QList<CalendarEntity>>>> fetchCalendarLists(LocalPrefEntity pref) override;
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars,
                                                                 QDateTime startDateTime,
                                                                 QDateTime endDateTime,
                                                                 LocalPrefEntity pref) override;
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

  // Every page of every selected calendar of one account. Any part the
  // service failed fails the account's read: a calendar's events must not
  // vanish from the lists because one answer went wrong.
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsInOAuth(OAuthEntity account, QString accessToken,
                                                             QList<CalendarEntity> calendars,
                                                             QDateTime startDateTime, QDateTime endDateTime);

  // One item of an event list: the RRULE line completed for our parser, the
  // exception and extra dates kept. Nothing when the item does not read.
  static std::optional<EventEntity> eventFromItem(const Json &item, const CalendarEntity &calendar);

private:
  QCoro::Task<Result<HttpAnswer>> call(OAuthEntity account, QString accessToken, QByteArray method,
                                       QString path, QString query, std::optional<Json> body);
  QCoro::Task<Result<EventEntity>> write(EventEntity event, LocalPrefEntity pref, QByteArray method,
                                         QString path, QString query, Json body, GcalEvent sent);
  QUrl apiUrl(const QString &path, const QString &query) const;
  void grantChecked(const OAuthEntity &account, bool broken) const;

  CalendarApiAccess access_;
  CredentialedHttp http_;
  ProviderBatchClient batch_;
};

namespace google_calendar_accounts {
QList<OAuthEntity> of(const LocalPrefEntity &pref);
std::optional<OAuthEntity> forCalendar(const CalendarEntity &calendar, const LocalPrefEntity &pref);
} // namespace google_calendar_accounts

} // namespace zarizo
