#include "features/calendar/infrastructure/google_calendar_datasource.h"

#include "features/common/api/grant_health.h"
#include "features/common/api/page_walk.h"
#include "features/common/api/query_encoding.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/utils/format_utils.h"

#include <QHash>
#include <QNetworkRequest>
#include <QTimeZone>

namespace zarizo {

using calendar_http::query;
using calendar_json::utcIso;

namespace google_calendar_accounts {

QList<OAuthEntity> of(const LocalPrefEntity &pref) {
  QList<OAuthEntity> out;
  for (const OAuthEntity &account : pref.calendarOAuths.value_or(QList<OAuthEntity>()))
    if (account.type == OAuthType::google)
      out << account;
  return out;
}

std::optional<OAuthEntity> forCalendar(const CalendarEntity &calendar, const LocalPrefEntity &pref) {
  if (!calendar.email)
    return std::nullopt;
  for (const OAuthEntity &account : of(pref))
    if (account.email == *calendar.email)
      return account;
  return std::nullopt;
}

} // namespace google_calendar_accounts

namespace {

Failure googleFailure(const QString &message) {
  return Failure::badRequest(StackTrace::current(), message);
}

QString enc(const QString &segment) {
  return encodePathSegment(segment);
}

bool ownsCalendar(const OAuthEntity &account, const CalendarEntity &calendar) {
  return calendar.type == CalendarEntityType::google && calendar.email == account.email;
}

std::optional<CalendarEntity> calendarFromListEntry(const Json &entry, const QString &email) {
  for (const char *key : {"id", "backgroundColor", "foregroundColor", "summary"})
    if (!calendar_json::textAt(entry, key))
      return std::nullopt;
  CalendarEntity calendar;
  calendar.id = *calendar_json::textAt(entry, "id");
  calendar.name = *calendar_json::textAt(entry, "summary");
  calendar.email = email;
  calendar.backgroundColor = *calendar_json::textAt(entry, "backgroundColor");
  calendar.foregroundColor = *calendar_json::textAt(entry, "foregroundColor");
  const QString role = calendar_json::textAt(entry, "accessRole").value_or(QString());
  const bool writes = role == QLatin1String("owner") || role == QLatin1String("writer");
  calendar.owned = role == QLatin1String("owner");
  calendar.modifiable = writes;
  calendar.shareable = writes;
  calendar.removable = writes;
  calendar.type = CalendarEntityType::google;
  if (entry.contains("defaultReminders") && entry["defaultReminders"].is_array()) {
    QList<EventReminderEntity> reminders;
    for (const Json &r : entry["defaultReminders"])
      reminders << EventReminderEntityX::fromGoogleEntity(r);
    calendar.defaultReminders = reminders;
  }
  return calendar;
}

void logFetchFailure(const OAuthEntity &account, const Failure &failure) {
  Utils::reportAutoFeedback(QStringLiteral("fetchEventsInCalendar ") + account.email +
                            QStringLiteral(": / ") + failure.messageText());
}

} // namespace

const QStringList &GoogleCalendarDatasource::scopes() {
  static const QStringList list{QStringLiteral("https://www.googleapis.com/auth/calendar"),
                                QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly"),
                                QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                                QStringLiteral("https://www.googleapis.com/auth/userinfo.email")};
  return list;
}

GoogleCalendarDatasource::GoogleCalendarDatasource(CalendarApiAccess access)
    : access_(std::move(access)), http_(access_.network, access_.googleHosts),
      batch_(access_.network, access_.endpoints, access_.googleHosts, access_.microsoftHosts) {
  if (!access_.accessToken)
    access_.accessToken = &missingAccessToken;
}

QCoro::Task<Result<std::optional<OAuthEntity>>> GoogleCalendarDatasource::integrate() {
  return connectCalendarAccount(access_, OAuthType::google, scopes());
}

QUrl GoogleCalendarDatasource::apiUrl(const QString &path, const QString &queryText) const {
  QByteArray encoded = ProviderEndpoints::joined(access_.endpoints.googleApi, QString()).toEncoded();
  if (encoded.endsWith('/'))
    encoded.chop(1);
  encoded += "/calendar/v3/" + path.toUtf8();
  if (!queryText.isEmpty())
    encoded += '?' + queryText.toUtf8();
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void GoogleCalendarDatasource::grantChecked(const OAuthEntity &account, bool broken) const {
  if (access_.grantChecked)
    access_.grantChecked(account, broken);
}

QCoro::Task<Result<HttpAnswer>> GoogleCalendarDatasource::call(OAuthEntity account, QString accessToken,
                                                               QByteArray method, QString path,
                                                               QString queryText, std::optional<Json> body) {
  QNetworkRequest request(apiUrl(path, queryText.isEmpty() ? QStringLiteral("alt=json")
                                                           : queryText + QStringLiteral("&alt=json")));
  QByteArray payload;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    payload = json::dump(*body);
  }
  auto sending = http_.send(method, request, payload, Credentials::bearer(accessToken));
  Result<HttpAnswer> answer = co_await sending;
  if (!answer)
    co_return Result<HttpAnswer>(answer.failure());
  if (const std::optional<bool> broken =
          GrantHealth::verdictOf(ApiProvider::google, answer.value().status, answer.value().body))
    grantChecked(account, *broken);
  if (!calendar_http::isSuccess(answer.value()))
    co_return Result<HttpAnswer>(
        calendar_http::statusFailure(QString::fromLatin1(method) + u' ' + path, answer.value()));
  co_return Result<HttpAnswer>(answer.value());
}

QCoro::Task<Result<QMap<QString, QList<CalendarEntity>>>>
GoogleCalendarDatasource::fetchCalendarLists(LocalPrefEntity pref) {
  QMap<QString, QList<CalendarEntity>> out;
  for (const OAuthEntity &account : google_calendar_accounts::of(pref)) {
    auto tokenTask = access_.accessToken(account);
    Result<QString> token = co_await std::move(tokenTask);
    if (!token)
      co_return Result<QMap<QString, QList<CalendarEntity>>>(token.failure());
    QList<CalendarEntity> calendars;
    std::optional<QString> pageToken;
    PageWalk walk;
    // Every page: an account with many shared calendars lists them over
    // several answers.
    do {
      const QString q = pageToken ? query({{QStringLiteral("pageToken"), *pageToken}}) : QString();
      auto listing =
          call(account, token.value(), "GET", QStringLiteral("users/me/calendarList"), q, std::nullopt);
      Result<HttpAnswer> answer = co_await std::move(listing);
      if (!answer)
        co_return Result<QMap<QString, QList<CalendarEntity>>>(answer.failure());
      const std::optional<Json> page = json::tryParse(answer.value().body);
      if (!page || !page->is_object())
        co_return Result<QMap<QString, QList<CalendarEntity>>>(
            googleFailure(QStringLiteral("The calendar list is not JSON")));
      if (page->contains("items") && (*page)["items"].is_array())
        for (const Json &entry : (*page)["items"])
          if (std::optional<CalendarEntity> calendar = calendarFromListEntry(entry, account.email))
            calendars << *calendar;
      pageToken = calendar_json::textAt(*page, "nextPageToken");
      if (pageToken && !walk.next(*pageToken))
        co_return Result<QMap<QString, QList<CalendarEntity>>>(
            googleFailure(QStringLiteral("The calendar list does not end")));
    } while (pageToken);
    out.insert(account.email, calendars);
  }
  co_return Result<QMap<QString, QList<CalendarEntity>>>(out);
}

std::optional<EventEntity> GoogleCalendarDatasource::eventFromItem(const Json &item,
                                                                   const CalendarEntity &calendar) {
  try {
    GcalEvent event = GcalEvent::fromJson(item);
    const QStringList lines = event.recurrence();
    if (google_recurrence::rruleLineIndex(lines) >= 0) {
      const std::optional<EventDateTime> start = event.start();
      const QDateTime localStart = start && start->dateTime ? start->dateTime->toLocalTime()
                                   : start && start->date   ? QDateTime(*start->date, QTime(0, 0))
                                                            : QDateTime::currentDateTime();
      event = event.with("recurrence", json::textListJson(google_recurrence::adapted(lines, localStart)));
    }
    return EventEntity(event, std::nullopt, calendar, CalendarEntityType::google);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QCoro::Task<Result<QList<EventEntity>>>
GoogleCalendarDatasource::fetchEventsInOAuth(OAuthEntity account, QString accessToken,
                                             QList<CalendarEntity> calendars, QDateTime startDateTime,
                                             QDateTime endDateTime) {
  QList<CalendarEntity> selected;
  for (const CalendarEntity &calendar : calendars)
    if (ownsCalendar(account, calendar))
      selected << calendar;
  QList<EventEntity> out;
  if (selected.isEmpty() || accessToken.isEmpty())
    co_return Result<QList<EventEntity>>(out);

  QMap<QString, QString> pageTokens;
  QHash<QString, PageWalk> walks; // by calendar id
  bool firstPage = true;
  while (firstPage || !pageTokens.isEmpty()) {
    std::vector<BatchRequest> requests;
    for (const CalendarEntity &calendar : selected) {
      if (!firstPage && !pageTokens.contains(calendar.id))
        continue;
      QList<QPair<QString, QString>> items{{QStringLiteral("timeMin"), utcIso(startDateTime)},
                                           {QStringLiteral("timeMax"), utcIso(endDateTime)},
                                           {QStringLiteral("showHiddenInvitations"), QStringLiteral("false")},
                                           {QStringLiteral("maxResults"), QString::number(maxResults)}};
      if (pageTokens.contains(calendar.id))
        items.append({QStringLiteral("pageToken"), pageTokens.value(calendar.id)});
      BatchRequest request;
      request.method = QStringLiteral("GET");
      request.url = QStringLiteral("/calendar/v3/calendars/") + enc(calendar.id) +
                    QStringLiteral("/events?") + query(items);
      request.id = calendar.id;
      request.contentTransferEncoding = QStringLiteral("binary");
      if (std::none_of(requests.begin(), requests.end(),
                       [&](const BatchRequest &r) { return r.id == request.id; }))
        requests.push_back(request);
    }
    firstPage = false;
    auto sending = batch_.googleBatch(QStringLiteral("calendar/v3"), requests, accessToken);
    const std::vector<GoogleBatchPart> parts = co_await std::move(sending);
    QMap<QString, QString> nextTokens;
    for (const GoogleBatchPart &part : parts) {
      if (part.body.isLeft()) {
        const Failure failure = part.body.failure();
        logFetchFailure(account, failure);
        co_return Result<QList<EventEntity>>(
            failure.copyWith(QStringLiteral("Calendar %1 of %2 could not be read: %3")
                                 .arg(part.requestId, account.email, failure.messageText())));
      }
      auto calendar = std::find_if(selected.begin(), selected.end(),
                                   [&](const CalendarEntity &c) { return c.id == part.requestId; });
      if (calendar == selected.end())
        continue;
      const Json &page = part.body.value();
      if (const std::optional<QString> next = calendar_json::textAt(page, "nextPageToken")) {
        if (!walks[calendar->id].next(*next)) {
          const Failure failure =
              googleFailure(QStringLiteral("The event list of calendar %1 of %2 does not end")
                                .arg(calendar->id, account.email));
          logFetchFailure(account, failure);
          co_return Result<QList<EventEntity>>(failure);
        }
        nextTokens.insert(calendar->id, *next);
      }
      if (page.contains("items") && page["items"].is_array())
        for (const Json &item : page["items"])
          if (std::optional<EventEntity> event = eventFromItem(item, *calendar))
            out << *event;
    }
    pageTokens = nextTokens;
  }
  grantChecked(account, false);
  co_return Result<QList<EventEntity>>(out);
}

QCoro::Task<Result<CalendarEventResultEntity>>
GoogleCalendarDatasource::fetchEventLists(QList<CalendarEntity> calendars, QDateTime startDateTime,
                                          QDateTime endDateTime, LocalPrefEntity pref) {
  CalendarEventResultEntity result;
  for (const OAuthEntity &account : google_calendar_accounts::of(pref)) {
    auto tokenTask = access_.accessToken(account);
    Result<QString> token = co_await std::move(tokenTask);
    if (!token)
      co_return Result<CalendarEventResultEntity>(token.failure());
    auto reading = fetchEventsInOAuth(account, token.value(), calendars, startDateTime, endDateTime);
    Result<QList<EventEntity>> events = co_await std::move(reading);
    if (!events)
      co_return Result<CalendarEventResultEntity>(events.failure());
    for (const EventEntity &event : events.value())
      result.eventLists[event.calendar().id].append(event);
  }
  co_return Result<CalendarEventResultEntity>(result);
}

QCoro::Task<Result<QList<EventEntity>>> GoogleCalendarDatasource::fetchEventsByIds(CalendarEntity calendar,
                                                                                   QStringList eventIds,
                                                                                   LocalPrefEntity pref) {
  QList<EventEntity> out;
  if (eventIds.isEmpty())
    co_return Result<QList<EventEntity>>(out);
  const std::optional<OAuthEntity> account = google_calendar_accounts::forCalendar(calendar, pref);
  if (!account)
    co_return Result<QList<EventEntity>>(
        googleFailure(QStringLiteral("No connected account for this calendar")));
  auto tokenTask = access_.accessToken(*account);
  Result<QString> token = co_await std::move(tokenTask);
  if (!token)
    co_return Result<QList<EventEntity>>(token.failure());
  std::vector<BatchRequest> requests;
  eventIds.removeDuplicates();
  for (const QString &id : eventIds) {
    BatchRequest request;
    request.url =
        QStringLiteral("/calendar/v3/calendars/") + enc(calendar.id) + QStringLiteral("/events/") + enc(id);
    request.id = id;
    requests.push_back(request);
  }
  auto sending = batch_.googleBatch(QStringLiteral("calendar/v3"), requests, token.value());
  const std::vector<GoogleBatchPart> parts = co_await std::move(sending);
  for (const GoogleBatchPart &part : parts) {
    // An event that is gone answers with an error part; it has nothing to show.
    if (part.body.isLeft())
      continue;
    try {
      out << EventEntity(GcalEvent::fromJson(part.body.value()), std::nullopt, calendar,
                         CalendarEntityType::google);
    } catch (const std::exception &) {
    }
  }
  co_return Result<QList<EventEntity>>(out);
}

QCoro::Task<Result<std::optional<EventEntity>>>
GoogleCalendarDatasource::getInstnace(CalendarEntity calendar, LocalPrefEntity pref, QString recurringEventId,
                                      QDateTime occurrenceStart) {
  const std::optional<OAuthEntity> account = google_calendar_accounts::forCalendar(calendar, pref);
  if (!account)
    co_return Result<std::optional<EventEntity>>(std::optional<EventEntity>());
  auto tokenTask = access_.accessToken(*account);
  Result<QString> token = co_await std::move(tokenTask);
  if (!token)
    co_return Result<std::optional<EventEntity>>(token.failure());
  const QString q = query({{QStringLiteral("timeMax"), utcIso(occurrenceStart.addSecs(60))},
                           {QStringLiteral("timeMin"), utcIso(occurrenceStart)}});
  auto reading = call(*account, token.value(), "GET",
                      QStringLiteral("calendars/") + enc(calendar.id) + QStringLiteral("/events/") +
                          enc(recurringEventId) + QStringLiteral("/instances"),
                      q, std::nullopt);
  Result<HttpAnswer> answer = co_await std::move(reading);
  if (!answer)
    co_return Result<std::optional<EventEntity>>(answer.failure());
  const std::optional<Json> page = json::tryParse(answer.value().body);
  if (!page || !page->is_object() || !page->contains("items") || !(*page)["items"].is_array() ||
      (*page)["items"].empty())
    co_return Result<std::optional<EventEntity>>(std::optional<EventEntity>());
  try {
    co_return Result<std::optional<EventEntity>>(std::optional<EventEntity>(EventEntity(
        GcalEvent::fromJson((*page)["items"][0]), std::nullopt, calendar, CalendarEntityType::google)));
  } catch (const std::exception &error) {
    co_return Result<std::optional<EventEntity>>(googleFailure(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<Result<EventEntity>> GoogleCalendarDatasource::write(EventEntity event, LocalPrefEntity pref,
                                                                 QByteArray method, QString path, QString q,
                                                                 Json body, GcalEvent sent) {
  const std::optional<OAuthEntity> account = google_calendar_accounts::forCalendar(event.calendar(), pref);
  if (!account)
    co_return Result<EventEntity>(googleFailure(QStringLiteral("No connected account for this calendar")));
  auto tokenTask = access_.accessToken(*account);
  Result<QString> token = co_await std::move(tokenTask);
  if (!token)
    co_return Result<EventEntity>(token.failure());
  auto sending = call(*account, token.value(), method, path, q,
                      method == "DELETE" ? std::nullopt : std::optional<Json>(body));
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (!answer)
    co_return Result<EventEntity>(answer.failure());
  if (method == "DELETE")
    co_return Result<EventEntity>(event);
  try {
    const std::optional<Json> parsed = json::tryParse(answer.value().body);
    if (!parsed)
      throw JsonFormatError("the answer is not JSON");
    GcalEvent answered = GcalEvent::fromJson(*parsed);
    for (const char *key : {"start", "end"})
      answered = answered.with(key, sent.value(key));
    co_return Result<EventEntity>(
        EventEntity(answered, std::nullopt, event.calendar(), CalendarEntityType::google));
  } catch (const std::exception &error) {
    co_return Result<EventEntity>(googleFailure(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<Result<EventEntity>> GoogleCalendarDatasource::insertCalendar(EventEntity event,
                                                                          LocalPrefEntity pref) {
  const std::optional<GcalEvent> google = event.googleEvent();
  if (!google)
    co_return Result<EventEntity>(googleFailure(QStringLiteral("The event has no Google event")));
  QList<QPair<QString, QString>> items;
  if (google->has("conferenceData"))
    items.append({QStringLiteral("conferenceDataVersion"), QStringLiteral("1")});
  items.append({QStringLiteral("sendUpdates"), QStringLiteral("all")});
  auto writing = write(event, pref, "POST",
                       QStringLiteral("calendars/") + enc(event.calendar().id) + QStringLiteral("/events"),
                       query(items), google->toMap(), *google);
  co_return co_await std::move(writing);
}

QCoro::Task<Result<EventEntity>> GoogleCalendarDatasource::updateCalendar(EventEntity event,
                                                                          std::optional<EventEntity> previous,
                                                                          LocalPrefEntity pref) {
  const std::optional<GcalEvent> google = event.googleEvent();
  if (!google)
    co_return Result<EventEntity>(googleFailure(QStringLiteral("The event has no Google event")));
  const QString calendarId = previous ? previous->calendar().id : event.calendar().id;
  const QString q = query({{QStringLiteral("alwaysIncludeEmail"), QStringLiteral("true")},
                           {QStringLiteral("conferenceDataVersion"), QStringLiteral("1")},
                           {QStringLiteral("sendUpdates"), QStringLiteral("all")}});
  auto writing = write(event, pref, "PUT",
                       QStringLiteral("calendars/") + enc(calendarId) + QStringLiteral("/events/") +
                           enc(google->id().value_or(QString())),
                       q, google->toMap(), *google);
  co_return co_await std::move(writing);
}

QCoro::Task<Result<EventEntity>> GoogleCalendarDatasource::deleteCalendar(EventEntity event,
                                                                          LocalPrefEntity pref) {
  const QString id =
      event.storedGoogleEvent() ? event.storedGoogleEvent()->id().value_or(QString()) : QString();
  const QString q = query({{QStringLiteral("sendNotifications"), QStringLiteral("true")},
                           {QStringLiteral("sendUpdates"), QStringLiteral("all")}});
  auto writing =
      write(event, pref, "DELETE",
            QStringLiteral("calendars/") + enc(event.calendar().id) + QStringLiteral("/events/") + enc(id), q,
            Json(), GcalEvent());
  co_return co_await std::move(writing);
}

QCoro::Task<Result<EventEntity>> GoogleCalendarDatasource::responseInvitation(EventEntity event,
                                                                              EventAttendeeEntity attendee,
                                                                              CalendarEntity calendar,
                                                                              LocalPrefEntity pref) {
  const std::optional<GcalEvent> stored = event.storedGoogleEvent();
  if (!stored)
    co_return Result<EventEntity>(googleFailure(QStringLiteral("The event has no Google event")));
  // Only our own entry is sent. attendeesOmitted tells the service that the
  // rest of the guest list is left out, not removed; the entry keeps the
  // properties we do not change (optional, additional guests, ...).
  Json previous;
  for (const Json &entry : stored->value("attendees"))
    if (attendee.hasEmail(calendar_json::textAt(entry, "email")))
      previous = entry;
  Json body = Json::object();
  body["attendees"] = Json::array({EventAttendeeEntityX::toGoogleCalendarEventAttendee(attendee, previous)});
  body["attendeesOmitted"] = true;
  QList<QPair<QString, QString>> items{{QStringLiteral("alwaysIncludeEmail"), QStringLiteral("true")}};
  if (stored->has("conferenceData"))
    items.append({QStringLiteral("conferenceDataVersion"), QStringLiteral("1")});
  items.append({QStringLiteral("sendUpdates"), QStringLiteral("all")});
  EventEntity target(event.storedGoogleEvent(), std::nullopt, event.calendar(), CalendarEntityType::google);
  auto writing = write(target, pref, "PATCH",
                       QStringLiteral("calendars/") + enc(calendar.id) + QStringLiteral("/events/") +
                           enc(stored->id().value_or(QString())),
                       query(items), body, *stored);
  co_return co_await std::move(writing);
}

} // namespace zarizo
