/*
 * Plays Google Calendar and Microsoft Graph on a single HTTP server for the tests. Requests reach
 * answer() as the server's fallback, which picks a provider by path and hands batches to
 * googleBatch or graphBatch; those build each inner reply from the same in-memory events. Tests
 * set the public fields beforehand to choose data, page sizes, failures and odd paging, and
 * afterwards read the recorded batches and URLs.
 */
#include "fake_calendar_servers.h"

#include <QUrl>

namespace zarizo::test {

namespace {

QByteArray jsonBytes(const Json &value) {
  return QByteArray::fromStdString(value.dump());
}

// Cuts at the next slash before decoding, so an encoded slash (%2F) stays part of the id. For
// example, /calendar/v3/calendars/a%40b/events yields a@b.
QString segmentAfter(const QString &path, const QString &prefix) {
  return QUrl::fromPercentEncoding(path.mid(prefix.size()).section(u'/', 0, 0).toUtf8());
}

} // namespace

FakeCalendarProviders::FakeCalendarProviders(FakeHttpServer &server) : server_(server) {
  // The handler captures this, so the object must stay at its address for as long as the server
  // may receive requests.
  server_.setFallback([this](const FakeRequest &request) { return answer(request); });
}

FakeResponse FakeCalendarProviders::answer(const FakeRequest &request) {
  const QString &path = request.path;
  if (request.method == "POST" && path == QLatin1String("/batch/calendar/v3"))
    return googleBatch(request);
  if (request.method == "POST" && path == QLatin1String("/v1.0/$batch"))
    return graphBatch(request);
  if (request.method == "GET" && path == QLatin1String("/calendar/v3/users/me/calendarList")) {
    // The list token is simply the offset of the next item. A missing or non-numeric token reads
    // as 0 and gives the first page.
    const int offset = request.query.queryItemValue(QStringLiteral("pageToken")).toInt();
    Json body = Json::object();
    body["kind"] = "calendar#calendarList";
    Json items = Json::array();
    for (int i = offset; i < googleCalendarList.size() && i < offset + googleCalendarPageSize; ++i)
      items.push_back(googleCalendarList[i]);
    body["items"] = items;
    if (offset + googleCalendarPageSize < googleCalendarList.size())
      body["nextPageToken"] = QString::number(offset + googleCalendarPageSize).toStdString();
    // Both modes override the normal end of the list. Endless hands out a new token every time,
    // even past the last item, while repeating returns the same one, so a client needs its own
    // stop condition for each.
    if (googlePaging == Paging::endless)
      body["nextPageToken"] = QString::number(offset + 1).toStdString();
    else if (googlePaging == Paging::repeating)
      body["nextPageToken"] = "again";
    return FakeResponse::json(jsonBytes(body));
  }
  // Must come before the general calendars branch, which would otherwise take these paths. The
  // event id in the path is ignored: the reply holds every stored event of the calendar that has a
  // recurringEventId.
  if (path.startsWith(QLatin1String("/calendar/v3/calendars/")) &&
      path.endsWith(QLatin1String("/instances"))) {
    const QString calendarId = segmentAfter(path, QStringLiteral("/calendar/v3/calendars/"));
    Json body = Json::object();
    body["kind"] = "calendar#events";
    Json items = Json::array();
    for (const Json &event : googleEvents.value(calendarId))
      if (event.contains("recurringEventId"))
        items.push_back(event);
    body["items"] = items;
    return FakeResponse::json(jsonBytes(body));
  }
  if (path.startsWith(QLatin1String("/calendar/v3/calendars/")) ||
      path.startsWith(QLatin1String("/v1.0/me/"))) {
    if (request.method == "GET" && path.startsWith(QLatin1String("/v1.0/me/"))) {
      // Dropping the five characters of "/v1.0" gives direct reads the same form as the URLs
      // inside a batch, so graphUrls can be compared either way. Writes are logged below with
      // their full target, for Google paths too.
      graphUrls << QString::fromUtf8(request.rawTarget).mid(5);
      const auto [status, body] = graphGet(QString::fromUtf8(request.rawTarget).mid(5));
      return FakeResponse::json(jsonBytes(body), status);
    }
    if (request.method != "GET")
      graphUrls << QString::fromUtf8(request.rawTarget);
    // Writes to either provider get the answer prepared by the test, as do direct Google reads
    // that reach this point. For 202 and 204 the body is emptied, so clients must cope with a
    // success that has no JSON.
    FakeResponse response = FakeResponse::json(jsonBytes(writeAnswer), writeStatus);
    if (writeStatus == 204 || writeStatus == 202)
      response.body.clear();
    return response;
  }
  return FakeResponse::json(R"({"error": {"code": 404, "message": "Not Found"}})", 404);
}

Json FakeCalendarProviders::googleEventPage(const QString &calendarId, const QUrlQuery &query) const {
  const int size = query.queryItemValue(QStringLiteral("maxResults")).toInt();
  // Tokens look like "p&+2", and the offset is the part after the plus. If a client sends one
  // unencoded, the ampersand ends the parameter, "p" is left, and the offset falls back to 0, so
  // the first page comes again.
  const int offset =
      query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded).section(u'+', 1).toInt();
  const QList<Json> all = googleEvents.value(calendarId);
  Json body = Json::object();
  body["kind"] = "calendar#events";
  body["summary"] = calendarId.toStdString();
  Json items = Json::array();
  for (int i = offset; i < all.size() && i < offset + size; ++i)
    items.push_back(all[i]);
  body["items"] = items;
  // Page tokens are opaque; ours holds characters that must travel encoded.
  if (offset + size < all.size())
    body["nextPageToken"] = ("p&+" + QString::number(offset + size)).toStdString();
  // Offsets grow by one in endless mode, so tokens never repeat; "p&+0" always leads back to the
  // first page.
  if (googlePaging == Paging::endless)
    body["nextPageToken"] = ("p&+" + QString::number(offset + 1)).toStdString();
  else if (googlePaging == Paging::repeating)
    body["nextPageToken"] = "p&+0";
  return body;
}

FakeResponse FakeCalendarProviders::googleBatch(const FakeRequest &request) {
  QByteArray out;
  QStringList calendars;
  const QList<QByteArray> parts = request.body.split('\n');
  QByteArray contentId;
  // Reads the multipart body line by line instead of parsing it. Within a part the Content-ID line
  // has to precede the GET line, because the remembered id is used when the reply part is written.
  for (const QByteArray &rawLine : parts) {
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith("Content-ID: <request-")) {
      // Skips the 21 characters up to the id and drops the closing bracket: <request-3> gives 3,
      // which is answered as <response-request-3>.
      contentId = line.mid(21).chopped(1);
      continue;
    }
    if (!line.startsWith("GET /calendar/v3/calendars/"))
      continue;
    const QByteArray target = line.mid(4).split(' ').value(0);
    // The host is a placeholder that lets QUrl split the relative target into path and query.
    const QUrl url = QUrl::fromEncoded("http://fake" + target);
    const QString calendarId = segmentAfter(QString::fromUtf8(url.path(QUrl::FullyEncoded).toUtf8()),
                                            QStringLiteral("/calendar/v3/calendars/"));
    calendars << calendarId;
    out += "--batch_resp\r\nContent-Type: application/http\r\nContent-ID: <response-request-" + contentId +
           ">\r\n\r\n";
    // Fails this one part with a rate limit error while the other parts are still answered, so a
    // client has to check the status of each part.
    if (googleFailingCalendars.contains(calendarId)) {
      out +=
          "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
          R"({"error": {"code": 403, "message": "Rate Limit Exceeded", "errors": [{"reason": "rateLimitExceeded"}]}})"
          "\r\n";
      continue;
    }
    Json body;
    // A path with something after "/events/" asks for a single event; otherwise it is a list
    // request and gets a page. An id without a match leaves body null, which becomes a 404 part.
    if (url.path().contains(QLatin1String("/events/"))) {
      const QString eventId =
          QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).section(u'/', -1).toUtf8());
      for (const Json &event : googleEvents.value(calendarId))
        if (event.value("id", "") == eventId.toStdString())
          body = event;
      if (body.is_null()) {
        out += "HTTP/1.1 404 Not Found\r\nContent-Type: "
               "application/json\r\n\r\n{\"error\":{\"code\":404,\"message\":\"Not Found\"}}\r\n";
        continue;
      }
    } else {
      body = googleEventPage(calendarId, QUrlQuery(url.query(QUrl::FullyEncoded)));
    }
    out +=
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + jsonBytes(body) + "\r\n";
  }
  out += "--batch_resp--\r\n";
  // Records the calendars of this batch in request order, including those whose part failed.
  googleBatches.push_back(calendars);
  FakeResponse response;
  response.body = out;
  // The boundary must be the same text as in the "--batch_resp" lines written above, or the client
  // cannot split the reply.
  response.headers.append({QByteArray("Content-Type"), QByteArray("multipart/mixed; boundary=batch_resp")});
  return response;
}

Json FakeCalendarProviders::page(const QList<Json> &items, const QString &pathWithoutQuery,
                                 const QUrlQuery &query) const {
  const int skip = query.queryItemValue(QStringLiteral("$skip")).toInt();
  Json body = Json::object();
  body["@odata.context"] = "https://graph.microsoft.com/v1.0/$metadata#Collection(event)";
  Json value = Json::array();
  for (int i = skip; i < items.size() && i < skip + graphPageSize; ++i)
    value.push_back(items[i]);
  body["value"] = value;
  if (skip + graphPageSize < items.size()) {
    // Keeps the other query parameters and replaces the old $skip, so the link can be followed as
    // it is. With a page size of 2 and three items, the first page links to $skip=2 and the second
    // has no link.
    QUrlQuery next = query;
    next.removeAllQueryItems(QStringLiteral("$skip"));
    next.addQueryItem(QStringLiteral("$skip"), QString::number(skip + graphPageSize));
    // A test can make the next link point to another host to see how the client treats it.
    const QString host = graphForeignLinkHost.isEmpty() ? server_.url().toString() : graphForeignLinkHost;
    body["@odata.nextLink"] =
        (host + QStringLiteral("/v1.0") + pathWithoutQuery + u'?' + next.toString(QUrl::FullyEncoded))
            .toStdString();
  }
  return body;
}

// Expects a target without "/v1.0" and serves both direct reads and batch entries. The suffix
// checks under /me/calendars/ have to run first, since whatever remains is taken as an event id.
std::pair<int, Json> FakeCalendarProviders::graphGet(const QString &target) const {
  const QUrl url = QUrl::fromEncoded("http://fake" + target.toUtf8());
  const QString path = url.path(QUrl::FullyEncoded);
  const QUrlQuery query(url.query(QUrl::FullyEncoded));
  if (path == QLatin1String("/me/calendars"))
    return {200, page(graphCalendars, path, query)};
  // The answer is fixed and ignores the query: one event with a reminder of 30 minutes.
  if (path == QLatin1String("/me/events")) {
    Json body = Json::object();
    body["value"] = Json::parse(R"([{"reminderMinutesBeforeStart": 30}])");
    return {200, body};
  }
  if (path.startsWith(QLatin1String("/me/events/"))) {
    const QString id = QUrl::fromPercentEncoding(path.mid(11).toUtf8());
    if (!graphMasters.contains(id))
      return {404, Json::parse(R"({"error": {"code": "ErrorItemNotFound", "message": "Not found."}})")};
    return {200, graphMasters.value(id)};
  }
  if (path.startsWith(QLatin1String("/me/calendars/"))) {
    const QString calendarId = segmentAfter(path, QStringLiteral("/me/calendars/"));
    if (path.endsWith(QLatin1String("/events")))
      return {200, page(graphEvents.value(calendarId), path, query)};
    if (path.endsWith(QLatin1String("/calendarView")))
      return {200, page(graphOccurrences.value(calendarId), path, query)};
    // Returns the calendar's occurrences unpaged, whichever event the path names; calendarView
    // pages the same list without filtering by date.
    if (path.endsWith(QLatin1String("/instances"))) {
      Json body = Json::object();
      body["value"] = Json::array();
      for (const Json &e : graphOccurrences.value(calendarId))
        body["value"].push_back(e);
      return {200, body};
    }
    const QString eventId = QUrl::fromPercentEncoding(path.section(u'/', -1).toUtf8());
    for (const Json &event : graphEvents.value(calendarId))
      if (event.value("id", "") == eventId.toStdString())
        return {200, event};
  }
  return {404, Json::parse(R"({"error": {"code": "ErrorItemNotFound", "message": "Not found."}})")};
}

FakeResponse FakeCalendarProviders::graphBatch(const FakeRequest &request) {
  const Json batch = Json::parse(request.body.toStdString());
  graphBatchSizes.push_back(int(batch["requests"].size()));
  Json responses = Json::array();
  // Graph answers a batch in any order; so does the fake.
  for (auto it = batch["requests"].rbegin(); it != batch["requests"].rend(); ++it) {
    const Json &inner = *it;
    const QString id = QString::fromStdString(inner["id"].get<std::string>());
    const QString target = QString::fromStdString(inner["url"].get<std::string>());
    // Because entries are walked backwards, graphUrls receives the URLs of a batch in reverse
    // order.
    graphUrls << target;
    Json response = Json::object();
    // Replies come in a different order, so this id is what ties a reply to its request.
    response["id"] = inner["id"];
    // Failures are chosen by request id, not by calendar, and affect just that entry; the rest of
    // the batch is answered normally.
    if (graphFailingRequests.contains(id)) {
      response["status"] = 500;
      response["body"] =
          Json::parse(R"({"error": {"code": "InternalServerError", "message": "Backend failure"}})");
    } else {
      const auto [status, body] = graphGet(target);
      response["status"] = status;
      response["headers"] = Json::parse(R"({"Content-Type": "application/json"})");
      response["body"] = body;
    }
    responses.push_back(response);
  }
  Json out = Json::object();
  out["responses"] = responses;
  return FakeResponse::json(jsonBytes(out));
}

} // namespace zarizo::test
