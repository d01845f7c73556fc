#include "fake_push_endpoints.h"

namespace zarizo::test {

namespace {

QByteArray bytesOf(const Json &value) {
  return QByteArray::fromStdString(value.dump());
}

Json bodyOf(const FakeRequest &request) {
  return json::tryParse(request.body).value_or(Json::object());
}

QString textOf(const Json &object, const char *key) {
  return object.contains(key) && object[key].is_string()
             ? QString::fromStdString(object[key].get<std::string>())
             : QString();
}

} // namespace

FakePushEndpoints::FakePushEndpoints(FakeHttpServer &server) : server_(server) {
  server_.route("POST", QStringLiteral("/calendar/v3/channels/stop"), [this](const FakeRequest &request) {
    const Json body = bodyOf(request);
    stopBodies.push_back(body);
    calls << QStringLiteral("POST stop ") + textOf(body, "id");
    if (stopStatus >= 200 && stopStatus < 300)
      openChannels.removeAll(textOf(body, "id"));
    return FakeResponse::json(QByteArray(), stopStatus);
  });
  server_.route("GET", QStringLiteral("/v1.0/subscriptions"), [this](const FakeRequest &request) {
    const QString skipText = request.query.queryItemValue(QStringLiteral("$skiptoken"));
    const qsizetype skip = skipText.toLongLong();
    calls << (skipText.isEmpty() ? QStringLiteral("GET subscriptions")
                                 : QStringLiteral("GET subscriptions ") + skipText);
    Json body = Json::object();
    body["value"] = Json::array();
    const qsizetype end =
        pageSize > 0 ? std::min(subscriptions.size(), skip + pageSize) : subscriptions.size();
    for (qsizetype i = skip; i < end; ++i)
      body["value"].push_back(subscriptions[i]);
    if (!nextLinkOverride.isEmpty())
      body["@odata.nextLink"] = nextLinkOverride.toStdString();
    else if (end < subscriptions.size())
      body["@odata.nextLink"] = server_.url(QStringLiteral("/v1.0/subscriptions")).toString().toStdString() +
                                "?$skiptoken=" + std::to_string(end);
    return FakeResponse::json(bytesOf(body));
  });
  server_.route("POST", QStringLiteral("/v1.0/subscriptions"), [this](const FakeRequest &request) {
    Json body = bodyOf(request);
    subscriptionBodies.push_back(body);
    calls << QStringLiteral("POST subscriptions");
    const QString id = QStringLiteral("sub-%1").arg(++subscriptionIds_);
    body["id"] = id;
    subscriptions << body;
    subscriptionRoutes(id);
    return FakeResponse::json(bytesOf(body), 201);
  });
}

void FakePushEndpoints::watchable(const QString &calendarId) {
  server_.route(
      "POST", QStringLiteral("/calendar/v3/calendars/") + calendarId + QStringLiteral("/events/watch"),
      [this, calendarId](const FakeRequest &request) {
        const Json body = bodyOf(request);
        watchBodies.push_back(body);
        calls << QStringLiteral("POST watch ") + calendarId;
        if (watchStatus != 200)
          return FakeResponse::json(R"({"error": {"code": 403, "message": "Forbidden"}})", watchStatus);
        // Google refuses a second open channel with the same id.
        if (openChannels.contains(textOf(body, "id")))
          return FakeResponse::json(R"({"error": {"code": 400, "message": "channelIdNotUnique"}})", 400);
        openChannels << textOf(body, "id");
        Json channel = Json::object();
        channel["kind"] = "api#channel";
        channel["id"] = body.value("id", Json());
        channel["resourceId"] = QStringLiteral("res-%1").arg(++resources_);
        channel["resourceUri"] =
            "https://www.googleapis.example/calendar/v3/calendars/" + calendarId.toStdString() + "/events";
        channel["token"] = body.value("token", Json());
        channel["expiration"] = body.value("expiration", Json());
        return FakeResponse::json(bytesOf(channel));
      });
}

void FakePushEndpoints::seedSubscription(const QString &id, const QString &resource,
                                         const std::optional<Json> &queryOptions,
                                         const QString &clientState) {
  Json s = Json::object();
  s["id"] = id;
  s["resource"] = resource;
  s["changeType"] = "created,updated,deleted";
  s["clientState"] = clientState;
  if (queryOptions)
    s["notificationQueryOptions"] = queryOptions->dump();
  subscriptions << s;
  subscriptionRoutes(id);
}

void FakePushEndpoints::subscriptionRoutes(const QString &id) {
  const QString path = QStringLiteral("/v1.0/subscriptions/") + id;
  server_.route("PATCH", path, [this, id](const FakeRequest &request) {
    const Json body = bodyOf(request);
    renewalBodies.push_back(body);
    calls << QStringLiteral("PATCH ") + id;
    for (Json &s : subscriptions)
      if (textOf(s, "id") == id) {
        s["expirationDateTime"] = body.value("expirationDateTime", Json());
        return FakeResponse::json(bytesOf(s));
      }
    return FakeResponse::json(R"({"error": {"code": "ResourceNotFound"}})", 404);
  });
  server_.route("DELETE", path, [this, id](const FakeRequest &) {
    calls << QStringLiteral("DELETE ") + id;
    const qsizetype before = subscriptions.size();
    subscriptions.removeIf([&](const Json &s) { return textOf(s, "id") == id; });
    return FakeResponse::json(QByteArray(), subscriptions.size() < before ? 204 : 404);
  });
}

} // namespace zarizo::test
