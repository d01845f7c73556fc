#include "features/calendar/infrastructure/microsoft_calendar_datasource.h"

#include "features/common/api/grant_health.h"
#include "features/common/api/query_encoding.h"
#include "features/common/errors/error_reporting.h"

#include <QNetworkRequest>
#include <QSet>
#include <QTimeZone>

#include <cstring>

namespace zarizo {

using calendar_http::query;
using calendar_json::utcIso;

namespace microsoft_calendar_accounts {

QList<OAuthEntity> of(const LocalPrefEntity &pref) {
  QList<OAuthEntity> out;
  for (const OAuthEntity &account : pref.calendarOAuths.value_or(QList<OAuthEntity>()))
    if (account.type == OAuthType::microsoft)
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

} // namespace microsoft_calendar_accounts

namespace {

const char *const calendarSelect = "canEdit,canShare,canViewPrivateItems,changeKey,color,hexColor,id,"
                                   "isDefaultCalendar,isRemovable,isTallyingResponses,name,owner";
const char *const masterSelect =
    "allowNewTimeProposals,attendees,body,bodyPreview,cancelledOccurrences,categories,changeKey,"
    "createdDateTime,"
    "end,hasAttachments,hideAttendees,iCalUId,id,importance,isAllDay,isCancelled,isDraft,isOnlineMeeting,"
    "isOrganizer,isReminderOn,lastModifiedDateTime,location,locations,onlineMeeting,onlineMeetingProvider,"
    "onlineMeetingUrl,organizer,originalEndTimeZone,originalStart,originalStartTimeZone,recurrence,"
    "reminderMinutesBeforeStart,responseRequested,responseStatus,sensitivity,seriesMasterId,showAs,start,"
    "subject,transactionId,type,webLink,occurrenceId,exceptionOccurrences";

const char *const createKeys[] = {"allowNewTimeProposals",
                                  "attendees",
                                  "body",
                                  "bodyPreview",
                                  "cancelledOccurrences",
                                  "categories",
                                  "changeKey",
                                  "createdDateTime",
                                  "end",
                                  "hasAttachments",
                                  "hideAttendees",
                                  "importance",
                                  "isAllDay",
                                  "isCancelled",
                                  "isDraft",
                                  "isOnlineMeeting",
                                  "isOrganizer",
                                  "isReminderOn",
                                  "lastModifiedDateTime",
                                  "location",
                                  "locations",
                                  "onlineMeetingProvider",
                                  "organizer",
                                  "originalEndTimeZone",
                                  "originalStart",
                                  "originalStartTimeZone",
                                  "recurrence",
                                  "reminderMinutesBeforeStart",
                                  "responseRequested",
                                  "responseStatus",
                                  "sensitivity",
                                  "seriesMasterId",
                                  "showAs",
                                  "start",
                                  "subject",
                                  "attachments"};
const char *const updateKeys[] = {"attendees",
                                  "body",
                                  "categories",
                                  "end",
                                  "hideAttendees",
                                  "importance",
                                  "isAllDay",
                                  "isCancelled",
                                  "isOnlineMeeting",
                                  "isReminderOn",
                                  "location",
                                  "locations",
                                  "onlineMeetingProvider",
                                  "recurrence",
                                  "reminderMinutesBeforeStart",
                                  "responseRequested",
                                  "sensitivity",
                                  "showAs",
                                  "start",
                                  "subject",
                                  "attachments"};

Failure graphFailure(const QString &message) {
  return Failure::badRequest(StackTrace::current(), message);
}

QString graphSegment(const QString &segment) {
  return encodePathSegment(segment);
}

template <std::size_t N> Json bodyWith(const OutlookEventEntity &event, const char *const (&keys)[N]) {
  const Json all = event.toJson();
  const bool allDay = event.isAllDay.value_or(false);
  Json out = Json::object();
  for (const char *key : keys) {
    auto it = all.find(key);
    if (it == all.end())
      continue;
    const bool time = std::strcmp(key, "start") == 0 || std::strcmp(key, "end") == 0;
    if (time && allDay)
      out[key] = MicrosoftCalendarDatasource::toAlldayJson(DateTimeTimeZone::fromJson(*it));
    else if (time && it->is_object())
      out[key] = MicrosoftCalendarDatasource::toTimedJson(DateTimeTimeZone::fromJson(*it));
    else
      out[key] = *it;
  }
  if (allDay && (!event.start || !event.end))
    throw JsonFormatError("an all-day event needs a start and an end");
  return out;
}

QString windowFilter(const QDateTime &start, const QDateTime &end) {
  return QStringLiteral("start/dateTime ge '") + utcIso(start) + QStringLiteral("' and end/dateTime le '") +
         utcIso(end) + u'\'';
}

void logGraphFetchFailure(const OAuthEntity &account, const Failure &failure) {
  Utils::reportAutoFeedback(QStringLiteral("fetchEventsInCalendar ") + account.email +
                            QStringLiteral(": / ") + failure.messageText());
}

Result<QList<EventEntity>> failedRead(const OAuthEntity &account, const Failure &failure) {
  logGraphFetchFailure(account, failure);
  return Result<QList<EventEntity>>(failure);
}

std::optional<CalendarEntity> calendarOf(const QList<CalendarEntity> &calendars, const QString &id) {
  for (const CalendarEntity &calendar : calendars)
    if (calendar.id == id)
      return calendar;
  return std::nullopt;
}

std::optional<EventEntity> eventOf(const Json &body, const CalendarEntity &calendar) {
  try {
    return EventEntity(std::nullopt, OutlookEventEntity::fromJson(body), calendar,
                       CalendarEntityType::microsoft);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

Json preferHeaders() {
  Json headers = Json::object();
  headers["Prefer"] = MicrosoftCalendarDatasource::preferHeader().toStdString();
  return headers;
}

std::optional<CalendarEntity> calendarFromGraph(const Json &entry, const QString &email,
                                                int reminderMinutes) {
  for (const char *key : {"id", "name", "color", "changeKey", "hexColor"})
    if (!entry.contains(key) || !entry[key].is_string())
      return std::nullopt;
  for (const char *key : {"isDefaultCalendar", "canShare", "canViewPrivateItems", "canEdit",
                          "isTallyingResponses", "isRemovable"})
    if (!entry.contains(key) || !entry[key].is_boolean())
      return std::nullopt;
  if (!entry.contains("owner") || !entry["owner"].is_object())
    return std::nullopt;
  CalendarEntity calendar;
  calendar.id = *calendar_json::textAt(entry, "id");
  calendar.name = *calendar_json::textAt(entry, "name");
  calendar.email = email;
  calendar.backgroundColor = *calendar_json::textAt(entry, "hexColor");
  calendar.owned = calendar_json::textAt(entry["owner"], "address") == email;
  calendar.modifiable = entry["canEdit"].get<bool>();
  calendar.shareable = entry["canShare"].get<bool>();
  calendar.removable = entry["isRemovable"].get<bool>();
  calendar.type = CalendarEntityType::microsoft;
  calendar.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("app"), reminderMinutes}};
  return calendar;
}

} // namespace

const QStringList &MicrosoftCalendarDatasource::scopes() {
  static const QStringList list{QStringLiteral("openid"),
                                QStringLiteral("profile"),
                                QStringLiteral("offline_access"),
                                QStringLiteral("User.Read"),
                                QStringLiteral("Calendars.ReadWrite"),
                                QStringLiteral("Contacts.Read")};
  return list;
}

QByteArray MicrosoftCalendarDatasource::preferHeader() {
  return QByteArrayLiteral("outlook.body-content-type=\"text\", outlook.timezone=\"UTC\"");
}

MicrosoftCalendarDatasource::MicrosoftCalendarDatasource(CalendarApiAccess access)
    : access_(std::move(access)), http_(access_.network, access_.microsoftHosts),
      batch_(access_.network, access_.endpoints, access_.googleHosts, access_.microsoftHosts) {
  if (!access_.accessToken)
    access_.accessToken = &missingAccessToken;
}

QCoro::Task<Result<std::optional<OAuthEntity>>> MicrosoftCalendarDatasource::integrate() {
  return connectCalendarAccount(access_, OAuthType::microsoft, scopes());
}

QUrl MicrosoftCalendarDatasource::graphUrl(const QString &path) const {
  QByteArray root = access_.endpoints.microsoftGraph.toEncoded();
  if (root.endsWith('/'))
    root.chop(1);
  return QUrl::fromEncoded(root + "/v1.0" + path.toUtf8(), QUrl::StrictMode);
}

std::optional<QString> MicrosoftCalendarDatasource::relativeLink(const QString &nextLink) const {
  return relativeLinkUnder(graphUrl(QString()), nextLink);
}

std::optional<QString> MicrosoftCalendarDatasource::relativeLinkUnder(const QUrl &root,
                                                                      const QString &nextLink) {
  const QUrl link(nextLink);
  if (link.scheme() != root.scheme() || link.host().compare(root.host(), Qt::CaseInsensitive) != 0 ||
      link.port(-1) != root.port(-1) || !link.userInfo().isEmpty())
    return std::nullopt;
  const QString rootText = QString::fromUtf8(root.toEncoded());
  const QString linkText = QString::fromUtf8(link.toEncoded());
  if (!linkText.startsWith(rootText + u'/'))
    return std::nullopt;
  return linkText.mid(rootText.size());
}

void MicrosoftCalendarDatasource::grantChecked(const OAuthEntity &account, bool broken) const {
  if (access_.grantChecked)
    access_.grantChecked(account, broken);
}

Json MicrosoftCalendarDatasource::toAlldayJson(const DateTimeTimeZone &value) {
  const std::optional<QDate> date = graph_time::allDayDate(value);
  if (!date)
    throw JsonFormatError("an all-day start or end needs its date-time");
  Json out = Json::object();
  out["dateTime"] =
      (date->toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000")).toStdString();
  out["timeZone"] = value.timeZone ? Json(value.timeZone->toStdString()) : Json(nullptr);
  return out;
}

Json MicrosoftCalendarDatasource::toTimedJson(const DateTimeTimeZone &value) {
  Json out = Json::object();
  out["timeZone"] = value.timeZone ? Json(value.timeZone->toStdString()) : Json(nullptr);
  if (!value.dateTime) {
    out["dateTime"] = nullptr;
    return out;
  }
  const QDateTime at = graph_time::instant(*value.dateTime, value.timeZone);
  const QTimeZone zone = graph_time::zoneNamed(value.timeZone);
  // The record keeps its times in UTC; a zone neither database knows is
  // written in UTC and named so, rather than sent as another zone's time.
  if (!zone.isValid())
    out["timeZone"] = "UTC";
  const QDateTime wall = zone.isValid() ? at.toTimeZone(zone) : at.toUTC();
  out["dateTime"] = wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  return out;
}

Json MicrosoftCalendarDatasource::toCreateJson(const OutlookEventEntity &event) {
  return bodyWith(event, createKeys);
}

Json MicrosoftCalendarDatasource::toUpdateJson(const OutlookEventEntity &event) {
  return bodyWith(event, updateKeys);
}

QCoro::Task<Result<HttpAnswer>> MicrosoftCalendarDatasource::call(OAuthEntity account, QString accessToken,
                                                                  QByteArray method, QString path,
                                                                  std::optional<Json> body, bool prefer) {
  QNetworkRequest request(graphUrl(path));
  QByteArray payload;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    payload = json::dump(*body);
  }
  if (prefer)
    request.setRawHeader("Prefer", preferHeader());
  auto sending = http_.send(method, request, payload, Credentials::bearer(accessToken));
  Result<HttpAnswer> answer = co_await sending;
  if (!answer)
    co_return Result<HttpAnswer>(answer.failure());
  if (const std::optional<bool> broken =
          GrantHealth::verdictOf(ApiProvider::microsoft, answer.value().status, answer.value().body))
    grantChecked(account, *broken);
  co_return Result<HttpAnswer>(answer.value());
}

QCoro::Task<Result<std::vector<GraphBatchAnswer>>>
MicrosoftCalendarDatasource::batch(OAuthEntity account, QString accessToken,
                                   std::vector<GraphBatchRequest> requests) {
  auto sending = batch_.graphBatch(requests, accessToken);
  Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(sending);
  if (!answers)
    co_return Result<std::vector<GraphBatchAnswer>>(answers.failure());
  for (const GraphBatchAnswer &answer : answers.value())
    if (answer.body.isLeft()) {
      const Failure failure = answer.body.failure();
      co_return Result<std::vector<GraphBatchAnswer>>(
          failure.copyWith(QStringLiteral("Request %1 failed (HTTP %2): %3")
                               .arg(answer.id)
                               .arg(answer.status)
                               .arg(failure.messageText())));
    }
  co_return Result<std::vector<GraphBatchAnswer>>(answers.value());
}

QCoro::Task<Result<QMap<QString, QList<CalendarEntity>>>>
MicrosoftCalendarDatasource::fetchCalendarLists(LocalPrefEntity pref) {
  using Answer = Result<QMap<QString, QList<CalendarEntity>>>;
  QMap<QString, QList<CalendarEntity>> out;
  for (const OAuthEntity &account : microsoft_calendar_accounts::of(pref)) {
    auto tokenTask = access_.accessToken(account);
    Result<QString> token = co_await std::move(tokenTask);
    if (!token)
      co_return Answer(token.failure());

    int reminderMinutes = 15;
    {
      auto probing =
          call(account, token.value(), "GET",
               QStringLiteral("/me/events?") +
                   query({{QStringLiteral("$top"), QStringLiteral("1")},
                          {QStringLiteral("$orderby"), QStringLiteral("start/dateTime asc")},
                          {QStringLiteral("$select"), QStringLiteral("reminderMinutesBeforeStart")}}),
               std::nullopt, false);
      Result<HttpAnswer> probe = co_await std::move(probing);
      if (probe && calendar_http::isSuccess(probe.value())) {
        const std::optional<Json> page = json::tryParse(probe.value().body);
        if (page && page->is_object() && page->contains("value") && (*page)["value"].is_array() &&
            !(*page)["value"].empty() && (*page)["value"][0].contains("reminderMinutesBeforeStart") &&
            (*page)["value"][0]["reminderMinutesBeforeStart"].is_number_integer())
          reminderMinutes = (*page)["value"][0]["reminderMinutesBeforeStart"].get<int>();
      }
    }

    QList<CalendarEntity> calendars;
    std::optional<QString> path = QStringLiteral("/me/calendars?") +
                                  query({{QStringLiteral("$select"), QString::fromLatin1(calendarSelect)}});
    for (int page = 0; path; ++page) {
      if (page >= maxPages)
        co_return Answer(graphFailure(QStringLiteral("The calendar list does not end")));
      auto listing = call(account, token.value(), "GET", *path, std::nullopt, false);
      Result<HttpAnswer> answer = co_await std::move(listing);
      if (!answer)
        co_return Answer(answer.failure());
      if (!calendar_http::isSuccess(answer.value()))
        co_return Answer(calendar_http::statusFailure(QStringLiteral("GET /me/calendars"), answer.value()));
      const std::optional<Json> body = json::tryParse(answer.value().body);
      if (!body || !body->is_object() || !body->contains("value") || !(*body)["value"].is_array())
        co_return Answer(graphFailure(QStringLiteral("The calendar list has no value list")));
      for (const Json &entry : (*body)["value"]) {
        const std::optional<CalendarEntity> calendar =
            calendarFromGraph(entry, account.email, reminderMinutes);
        if (!calendar)
          co_return Answer(
              graphFailure(QStringLiteral("A calendar of %1 lacks a property").arg(account.email)));
        calendars << *calendar;
      }
      path.reset();
      if (const std::optional<QString> next = GraphBatchCodec::nextLink(*body)) {
        path = relativeLink(*next);
        if (!path)
          co_return Answer(graphFailure(QStringLiteral("A next link points away from Graph")));
      }
    }
    out.insert(account.email, calendars);
  }
  co_return Answer(out);
}

QCoro::Task<Result<QList<EventEntity>>>
MicrosoftCalendarDatasource::fetchEventsInOAuths(OAuthEntity account, QList<CalendarEntity> calendars,
                                                 QString accessToken, QDateTime startDateTime,
                                                 QDateTime endDateTime) {
  using Answer = Result<QList<EventEntity>>;
  QList<CalendarEntity> selected;
  for (const CalendarEntity &calendar : calendars)
    if (calendar.type == CalendarEntityType::microsoft && calendar.email == account.email &&
        !calendarOf(selected, calendar.id))
      selected << calendar;
  QList<EventEntity> all;
  if (selected.isEmpty() || accessToken.isEmpty())
    co_return Answer(all);

  const QString filter = windowFilter(startDateTime, endDateTime);

  QMap<QString, QString> eventLinks; // calendar id -> next page of its event list
  QSet<QString> listed;              // ids in `all`, over every page
  bool firstPage = true;
  for (int page = 0; firstPage || !eventLinks.isEmpty(); ++page) {
    if (page >= maxPages)
      co_return failedRead(account, graphFailure(QStringLiteral("The event list does not end")));
    QList<CalendarEntity> passCalendars;
    for (const CalendarEntity &calendar : selected)
      if (firstPage || eventLinks.contains(calendar.id))
        passCalendars << calendar;
    firstPage = false;

    QList<EventEntity> records;
    QStringList masters;
    QMap<QString, CalendarEntity> masterCalendars;

    // Event-list pass.
    std::vector<GraphBatchRequest> listRequests;
    for (const CalendarEntity &calendar : passCalendars) {
      GraphBatchRequest request;
      request.id = calendar.id;
      request.url = eventLinks.contains(calendar.id)
                        ? eventLinks.value(calendar.id)
                        : QStringLiteral("/me/calendars/") + graphSegment(calendar.id) +
                              QStringLiteral("/events?") +
                              query({{QStringLiteral("$filter"), filter},
                                     {QStringLiteral("$expand"), QStringLiteral("calendar")}});
      request.headers = preferHeaders();
      listRequests.push_back(request);
    }
    auto listing = batch(account, accessToken, listRequests);
    Result<std::vector<GraphBatchAnswer>> listAnswers = co_await std::move(listing);
    if (!listAnswers)
      co_return failedRead(account, listAnswers.failure());
    QMap<QString, QString> nextEventLinks;
    for (const GraphBatchAnswer &answer : listAnswers.value()) {
      const std::optional<CalendarEntity> calendar = calendarOf(selected, answer.id);
      if (!calendar)
        continue;
      const Json &body = answer.body.value();
      if (body.contains("value") && body["value"].is_array())
        for (const Json &entry : body["value"]) {
          if (calendar_json::textAt(entry, "type") == QStringLiteral("seriesMaster")) {
            if (const std::optional<QString> id = calendar_json::textAt(entry, "id"))
              masters << *id;
          }
          if (std::optional<EventEntity> event = eventOf(entry, *calendar))
            records << *event;
        }
      if (const std::optional<QString> next = GraphBatchCodec::nextLink(body)) {
        const std::optional<QString> relative = relativeLink(*next);
        if (!relative)
          co_return failedRead(account, graphFailure(QStringLiteral("A next link points away from Graph")));
        nextEventLinks.insert(answer.id, *relative);
      }
    }

    // Calendar-view pass: series whose own start lies before the window are
    // found through their occurrences. The view does not follow the event
    // list's pages: it is read whole once, with the first of them.
    QMap<QString, QString> viewLinks;
    bool firstView = page == 0;
    for (int viewPage = 0; firstView || !viewLinks.isEmpty(); ++viewPage) {
      if (viewPage >= maxPages)
        co_return failedRead(account, graphFailure(QStringLiteral("The calendar view does not end")));
      std::vector<GraphBatchRequest> viewRequests;
      for (const CalendarEntity &calendar : passCalendars) {
        if (!firstView && !viewLinks.contains(calendar.id))
          continue;
        GraphBatchRequest request;
        request.id = calendar.id;
        request.url = firstView
                          ? QStringLiteral("/me/calendars/") + graphSegment(calendar.id) +
                                QStringLiteral("/calendarView?") +
                                query({{QStringLiteral("startDateTime"), utcIso(startDateTime)},
                                       {QStringLiteral("endDateTime"), utcIso(endDateTime)},
                                       {QStringLiteral("$select"), QStringLiteral("id,seriesMasterId,type")}})
                          : viewLinks.value(calendar.id);
        request.headers = preferHeaders();
        viewRequests.push_back(request);
      }
      firstView = false;
      auto viewing = batch(account, accessToken, viewRequests);
      Result<std::vector<GraphBatchAnswer>> viewAnswers = co_await std::move(viewing);
      if (!viewAnswers)
        co_return failedRead(account, viewAnswers.failure());
      viewLinks.clear();
      for (const GraphBatchAnswer &answer : viewAnswers.value()) {
        const std::optional<CalendarEntity> calendar = calendarOf(selected, answer.id);
        if (!calendar)
          continue;
        const Json &body = answer.body.value();
        if (body.contains("value") && body["value"].is_array())
          for (const Json &entry : body["value"]) {
            const std::optional<QString> master = calendar_json::textAt(entry, "seriesMasterId");
            if (!master || master->isEmpty())
              continue;
            if (!masters.contains(*master))
              masters << *master;
            masterCalendars.insert(*master, *calendar);
          }
        if (const std::optional<QString> next = GraphBatchCodec::nextLink(body)) {
          const std::optional<QString> relative = relativeLink(*next);
          if (!relative)
            co_return failedRead(account, graphFailure(QStringLiteral("A next link points away from Graph")));
          viewLinks.insert(answer.id, *relative);
        }
      }
    }

    // Series-master pass.
    QMap<QString, OutlookEventEntity> fetchedMasters;
    if (!masters.isEmpty()) {
      std::vector<GraphBatchRequest> masterRequests;
      for (const QString &id : masters) {
        GraphBatchRequest request;
        request.id = id;
        request.url = QStringLiteral("/me/events/") + graphSegment(id) + u'?' +
                      query({{QStringLiteral("$select"), QString::fromLatin1(masterSelect)},
                             {QStringLiteral("$expand"), QStringLiteral("exceptionOccurrences")},
                             {QStringLiteral("$filter"), filter}});
        request.headers = preferHeaders();
        masterRequests.push_back(request);
      }
      auto fetching = batch(account, accessToken, masterRequests);
      Result<std::vector<GraphBatchAnswer>> masterAnswers = co_await std::move(fetching);
      if (!masterAnswers)
        co_return failedRead(account, masterAnswers.failure());
      for (const GraphBatchAnswer &answer : masterAnswers.value()) {
        OutlookEventEntity master;
        try {
          master = OutlookEventEntity::fromJson(answer.body.value());
        } catch (const std::exception &) {
          continue;
        }
        if (!fetchedMasters.contains(answer.id))
          fetchedMasters.insert(answer.id, master);
        const bool known = std::any_of(records.begin(), records.end(),
                                       [&](const EventEntity &e) { return e.eventId() == answer.id; });
        if (known || !masterCalendars.contains(answer.id))
          continue;
        records << EventEntity(std::nullopt, master, masterCalendars.value(answer.id),
                               CalendarEntityType::microsoft);
      }
    }

    // Each series master arrives as the fetched master followed by its
    // changed occurrences, once however many pages name it.
    QSet<QString> merged;
    for (const EventEntity &record : records) {
      const std::optional<QString> id = record.eventId();
      if (id && listed.contains(*id))
        continue;
      if (id && fetchedMasters.contains(*id) && !merged.contains(*id)) {
        merged.insert(*id);
        const OutlookEventEntity &master = fetchedMasters[*id];
        all << EventEntity(std::nullopt, master, record.calendar(), CalendarEntityType::microsoft);
        for (const OutlookEventEntity &exception :
             master.exceptionOccurrences.value_or(QList<OutlookEventEntity>()))
          all << EventEntity(std::nullopt, OutlookEventEntity::fromJson(exception.toJson()),
                             record.calendar(), CalendarEntityType::microsoft);
        continue;
      }
      if (id && merged.contains(*id))
        continue;
      all << record;
    }
    for (const EventEntity &record : records)
      if (const std::optional<QString> id = record.eventId())
        listed.insert(*id);
    eventLinks = nextEventLinks;
  }
  grantChecked(account, false);
  co_return Answer(all);
}

QCoro::Task<Result<CalendarEventResultEntity>>
MicrosoftCalendarDatasource::fetchEventLists(QList<CalendarEntity> calendars, QDateTime startDateTime,
                                             QDateTime endDateTime, LocalPrefEntity pref) {
  CalendarEventResultEntity result;
  for (const OAuthEntity &account : microsoft_calendar_accounts::of(pref)) {
    auto tokenTask = access_.accessToken(account);
    Result<QString> token = co_await std::move(tokenTask);
    if (!token)
      co_return Result<CalendarEventResultEntity>(token.failure());
    auto reading = fetchEventsInOAuths(account, calendars, token.value(), startDateTime, endDateTime);
    Result<QList<EventEntity>> events = co_await std::move(reading);
    if (!events)
      co_return Result<CalendarEventResultEntity>(events.failure());
    for (const EventEntity &event : events.value())
      result.eventLists[event.calendar().id].append(event);
  }
  co_return Result<CalendarEventResultEntity>(result);
}

QCoro::Task<Result<QList<EventEntity>>> MicrosoftCalendarDatasource::fetchEventsByIds(CalendarEntity calendar,
                                                                                      QStringList eventIds,
                                                                                      LocalPrefEntity pref) {
  QList<EventEntity> out;
  if (eventIds.isEmpty())
    co_return Result<QList<EventEntity>>(out);
  const std::optional<OAuthEntity> account = microsoft_calendar_accounts::forCalendar(calendar, pref);
  if (!account)
    co_return Result<QList<EventEntity>>(
        graphFailure(QStringLiteral("No connected account for this calendar")));
  auto tokenTask = access_.accessToken(*account);
  Result<QString> token = co_await std::move(tokenTask);
  if (!token)
    co_return Result<QList<EventEntity>>(token.failure());
  std::vector<GraphBatchRequest> requests;
  eventIds.removeDuplicates();
  for (const QString &id : eventIds) {
    GraphBatchRequest request;
    request.id = id;
    request.url = QStringLiteral("/me/calendars/") + graphSegment(calendar.id) + QStringLiteral("/events/") +
                  graphSegment(id);
    request.headers = preferHeaders();
    requests.push_back(request);
  }
  auto sending = batch_.graphBatch(requests, token.value());
  Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(sending);
  if (!answers)
    co_return Result<QList<EventEntity>>(answers.failure());
  for (const GraphBatchAnswer &answer : answers.value())
    if (answer.status == 200 && answer.body)
      if (std::optional<EventEntity> event = eventOf(answer.body.value(), calendar))
        out << *event;
  co_return Result<QList<EventEntity>>(out);
}

QCoro::Task<Result<std::optional<EventEntity>>>
MicrosoftCalendarDatasource::getInstnace(CalendarEntity calendar, LocalPrefEntity pref,
                                         QString recurringEventId, QDateTime occurrenceStart) {
  using Answer = Result<std::optional<EventEntity>>;
  const std::optional<OAuthEntity> account = microsoft_calendar_accounts::forCalendar(calendar, pref);
  if (!account)
    co_return Answer(graphFailure(QStringLiteral("No connected account for this calendar")));
  auto tokenTask = access_.accessToken(*account);
  Result<QString> token = co_await std::move(tokenTask);
  if (!token)
    co_return Answer(token.failure());
  auto reading =
      call(*account, token.value(), "GET",
           QStringLiteral("/me/calendars/") + graphSegment(calendar.id) + QStringLiteral("/events/") +
               graphSegment(recurringEventId) + QStringLiteral("/instances?") +
               query({{QStringLiteral("startDateTime"), utcIso(occurrenceStart)},
                      {QStringLiteral("endDateTime"), utcIso(occurrenceStart.addSecs(60))}}),
           std::nullopt, true);
  Result<HttpAnswer> answer = co_await std::move(reading);
  if (!answer)
    co_return Answer(answer.failure());
  if (!calendar_http::isSuccess(answer.value()))
    co_return Answer(calendar_http::statusFailure(QStringLiteral("GET instances"), answer.value()));
  const std::optional<Json> page = json::tryParse(answer.value().body);
  if (!page || !page->is_object() || !page->contains("value") || !(*page)["value"].is_array())
    co_return Answer(graphFailure(QStringLiteral("The occurrence list has no value list")));
  if ((*page)["value"].empty())
    co_return Answer(std::optional<EventEntity>());
  try {
    co_return Answer(std::optional<EventEntity>(EventEntity(std::nullopt,
                                                            OutlookEventEntity::fromJson((*page)["value"][0]),
                                                            calendar, CalendarEntityType::microsoft)));
  } catch (const std::exception &error) {
    co_return Answer(graphFailure(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<Result<EventEntity>> MicrosoftCalendarDatasource::write(EventEntity event, LocalPrefEntity pref,
                                                                    QByteArray method, QString path,
                                                                    std::optional<Json> body, bool readAnswer,
                                                                    int requiredStatus) {
  const std::optional<OAuthEntity> account = microsoft_calendar_accounts::forCalendar(event.calendar(), pref);
  if (!account)
    co_return Result<EventEntity>(graphFailure(QStringLiteral("No connected account for this calendar")));
  auto tokenTask = access_.accessToken(*account);
  Result<QString> token = co_await std::move(tokenTask);
  if (!token)
    co_return Result<EventEntity>(token.failure());
  auto sending = call(*account, token.value(), method, path, body, false);
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (!answer)
    co_return Result<EventEntity>(answer.failure());
  // A refused write is a failure: the caller puts its previous list back
  // instead of showing a change the calendar never took.
  if (requiredStatus ? answer.value().status != requiredStatus : !calendar_http::isSuccess(answer.value())) {
    if (requiredStatus)
      co_return Result<EventEntity>(graphFailure(QStringLiteral("Failed to response invitation")));
    co_return Result<EventEntity>(calendar_http::statusFailure(
        QString::fromLatin1(method) + u' ' + path.section(u'?', 0, 0), answer.value()));
  }
  if (!readAnswer)
    co_return Result<EventEntity>(event);
  const std::optional<Json> parsed = json::tryParse(answer.value().body);
  if (!parsed || !parsed->is_object())
    co_return Result<EventEntity>(graphFailure(QStringLiteral("The answer is not a Graph event")));
  try {
    co_return Result<EventEntity>(EventEntity(std::nullopt, OutlookEventEntity::fromJson(*parsed),
                                              event.calendar(), CalendarEntityType::microsoft));
  } catch (const std::exception &error) {
    co_return Result<EventEntity>(graphFailure(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<Result<EventEntity>> MicrosoftCalendarDatasource::insertCalendar(EventEntity event,
                                                                             LocalPrefEntity pref) {
  if (!event.msEvent())
    co_return Result<EventEntity>(graphFailure(QStringLiteral("The event has no Graph event")));
  Json body;
  try {
    body = toCreateJson(*event.msEvent());
  } catch (const std::exception &error) {
    co_return Result<EventEntity>(graphFailure(QString::fromUtf8(error.what())));
  }
  auto writing =
      write(event, pref, "POST",
            QStringLiteral("/me/calendars/") + graphSegment(event.calendar().id) + QStringLiteral("/events"),
            body, true, 0);
  co_return co_await std::move(writing);
}

QCoro::Task<Result<EventEntity>> MicrosoftCalendarDatasource::updateCalendar(EventEntity event,
                                                                             std::optional<EventEntity>,
                                                                             LocalPrefEntity pref) {
  const QString path = QStringLiteral("/me/calendars/") + graphSegment(event.calendar().id) +
                       QStringLiteral("/events/") + graphSegment(event.eventId().value_or(QString()));
  if (event.isCancelled()) {
    auto cancelling = write(event, pref, "POST", path + QStringLiteral("/cancel"), Json::object(), false, 0);
    co_return co_await std::move(cancelling);
  }
  if (!event.msEvent())
    co_return Result<EventEntity>(graphFailure(QStringLiteral("The event has no Graph event")));
  Json body;
  try {
    body = toUpdateJson(*event.msEvent());
  } catch (const std::exception &error) {
    co_return Result<EventEntity>(graphFailure(QString::fromUtf8(error.what())));
  }
  auto writing = write(event, pref, "PATCH", path, body, true, 0);
  co_return co_await std::move(writing);
}

QCoro::Task<Result<EventEntity>> MicrosoftCalendarDatasource::deleteCalendar(EventEntity event,
                                                                             LocalPrefEntity pref) {
  auto writing = write(event, pref, "DELETE",
                       QStringLiteral("/me/calendars/") + graphSegment(event.calendar().id) +
                           QStringLiteral("/events/") + graphSegment(event.eventId().value_or(QString())),
                       std::nullopt, false, 0);
  co_return co_await std::move(writing);
}

QCoro::Task<Result<EventEntity>> MicrosoftCalendarDatasource::responseInvitation(EventEntity event,
                                                                                 EventAttendeeEntity attendee,
                                                                                 CalendarEntity,
                                                                                 LocalPrefEntity pref) {
  if (!attendee.responseStatus)
    co_return Result<EventEntity>(graphFailure(QStringLiteral("The answer has no status")));
  QString action;
  switch (*attendee.responseStatus) {
  case EventAttendeeResponseStatus::accepted:
    action = QStringLiteral("accept");
    break;
  case EventAttendeeResponseStatus::tentative:
    action = QStringLiteral("tentativelyAccept");
    break;
  case EventAttendeeResponseStatus::declined:
    action = QStringLiteral("decline");
    break;
  case EventAttendeeResponseStatus::needsAction:
    action = QStringLiteral("none");
    break;
  }
  Json body = Json::object();
  body["sendResponse"] = true;
  auto writing = write(event, pref, "POST",
                       QStringLiteral("/me/calendars/") + graphSegment(event.calendar().id) +
                           QStringLiteral("/events/") + graphSegment(event.eventId().value_or(QString())) +
                           u'/' + action,
                       body, false, 202);
  co_return co_await std::move(writing);
}

} // namespace zarizo
