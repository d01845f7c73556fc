#pragma once

#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/infrastructure/calendar_api_access.h"
#include "features/common/api/provider_batch_client.h"

#include <QStringList>

namespace zarizo {

// The Microsoft Graph v1.0 side of the calendar sources.
class MicrosoftCalendarDatasource : public CalendarDatasource {
public:
  explicit MicrosoftCalendarDatasource(CalendarApiAccess access);

  static const QStringList &scopes();
  // Reads ask for plain-text bodies and for every time in UTC, so a stored
  // date-time text always means the same instant.
  static QByteArray preferHeader();
  // A series of pages that never ends is a broken answer, not a calendar.
  static constexpr int maxPages = 500;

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

  // Every page of one account's selected calendars: the events in the
  // window, and every series with an occurrence in it as its master
  // followed by its changed occurrences. A batch or a part that fails fails
  // the account's read.
  QCoro::Task<Result<QList<EventEntity>>> fetchEventsInOAuths(OAuthEntity account,
                                                              QList<CalendarEntity> calendars,
                                                              QString accessToken, QDateTime startDateTime,
                                                              QDateTime endDateTime);

  // The request bodies of a create and of a change (throws JsonFormatError
  // for an all-day event without a start or end text).
  static Json toCreateJson(const OutlookEventEntity &event);
  static Json toUpdateJson(const OutlookEventEntity &event);
  // The midnight of an all-day date, without zone designator.
  static Json toAlldayJson(const DateTimeTimeZone &value);
  // A timed start or end as Graph reads one: the wall-clock time in the zone
  // named beside it, without zone designator (Graph takes the text as that
  // zone's time whatever suffix it carries).
  static Json toTimedJson(const DateTimeTimeZone &value);

  // A next link as a path under the Graph version root; nothing for a link
  // to any other host (it would carry the account's token elsewhere).
  std::optional<QString> relativeLink(const QString &nextLink) const;
  // The same under any version root ("https://graph.microsoft.com/v1.0").
  static std::optional<QString> relativeLinkUnder(const QUrl &versionRoot, const QString &nextLink);

private:
  QCoro::Task<Result<HttpAnswer>> call(OAuthEntity account, QString accessToken, QByteArray method,
                                       QString path, std::optional<Json> body, bool prefer);
  QCoro::Task<Result<std::vector<GraphBatchAnswer>>> batch(OAuthEntity account, QString accessToken,
                                                           std::vector<GraphBatchRequest> requests);
  QCoro::Task<Result<EventEntity>> write(EventEntity event, LocalPrefEntity pref, QByteArray method,
                                         QString path, std::optional<Json> body, bool readAnswer,
                                         int requiredStatus);
  QUrl graphUrl(const QString &path) const;
  void grantChecked(const OAuthEntity &account, bool broken) const;

  CalendarApiAccess access_;
  CredentialedHttp http_;
  ProviderBatchClient batch_;
};

namespace microsoft_calendar_accounts {
QList<OAuthEntity> of(const LocalPrefEntity &pref);
std::optional<OAuthEntity> forCalendar(const CalendarEntity &calendar, const LocalPrefEntity &pref);
} // namespace microsoft_calendar_accounts

} // namespace zarizo
