#include "support/fake_slack/fake_slack.h"

#include <algorithm>

namespace zarizo::test {

namespace {

std::string s(const QString &text) {
  return text.toStdString();
}

QByteArray dumped(const Json &json) {
  return QByteArray::fromStdString(json.dump());
}

FakeResponse ok(Json body) {
  body["ok"] = true;
  Json out = Json::object();
  out["ok"] = true;
  for (auto it = body.begin(); it != body.end(); ++it)
    out[it.key()] = it.value();
  return FakeResponse::json(dumped(out));
}

FakeResponse refused(const char *error) {
  return FakeResponse::json(dumped(Json{{"ok", false}, {"error", error}}));
}

qint64 micros(const QString &ts) {
  const QStringList parts = ts.split(QLatin1Char('.'));
  qint64 out = parts.value(0).toLongLong() * 1'000'000;
  if (parts.size() > 1)
    out += parts[1].leftJustified(6, QLatin1Char('0')).left(6).toLongLong();
  return out;
}

QString tsOf(const Json &message) {
  return message.contains("ts") ? QString::fromStdString(message["ts"].get<std::string>()) : QString();
}

std::optional<QString> threadOf(const Json &message) {
  if (message.contains("thread_ts") && message["thread_ts"].is_string())
    return QString::fromStdString(message["thread_ts"].get<std::string>());
  return std::nullopt;
}

QString cursorFor(int offset) {
  return QString::fromLatin1(QByteArray("next:" + QByteArray::number(offset)).toBase64());
}

int offsetOf(const std::optional<QString> &cursor) {
  if (!cursor || cursor->isEmpty())
    return 0;
  const QByteArray raw = QByteArray::fromBase64(cursor->toLatin1());
  return raw.startsWith("next:") ? raw.mid(5).toInt() : 0;
}

// One page of a list with Slack's cursor paging.
Json page(const std::vector<Json> &all, int offset, int limit, bool &hasMore, QString &next) {
  Json out = Json::array();
  for (int i = offset; i < int(all.size()) && i < offset + limit; ++i)
    out.push_back(all[std::size_t(i)]);
  hasMore = offset + limit < int(all.size());
  next = hasMore ? cursorFor(offset + limit) : QString();
  return out;
}

} // namespace

Json fakeSlackMessage(const QString &ts, const QString &text, const QString &user,
                      std::optional<QString> threadTs) {
  Json m = Json::object();
  m["type"] = "message";
  m["user"] = s(user);
  m["text"] = s(text);
  m["ts"] = s(ts);
  if (threadTs)
    m["thread_ts"] = s(*threadTs);
  return m;
}

FakeSlack::FakeSlack() {
  server_.setFallback([this](const FakeRequest &request) { return handle(request); });
}

FakeSlackWorkspace &FakeSlack::addWorkspace(const QString &teamId, const QString &token) {
  FakeSlackWorkspace &ws = workspaces_[teamId];
  ws.teamId = teamId;
  ws.token = token;
  ws.team =
      Json{{"id", s(teamId)}, {"name", s(QStringLiteral("Team ") + teamId)}, {"domain", s(teamId.toLower())}};
  ws.profile = Json{{"display_name", "Me"}, {"real_name", "Me Myself"}};
  return ws;
}

FakeSlackWorkspace &FakeSlack::workspace(const QString &teamId) {
  return workspaces_.at(teamId);
}

void FakeSlack::rateLimit(const QString &method, int count, std::optional<int> retryAfterSeconds) {
  for (int i = 0; i < count; ++i) {
    FakeResponse r = FakeResponse::json(R"({"ok":false,"error":"ratelimited"})", 429);
    if (retryAfterSeconds)
      r.headers.append({QByteArray("Retry-After"), QByteArray::number(*retryAfterSeconds)});
    scripted_[method].push_back(r);
  }
}

void FakeSlack::scriptOnce(const QString &method, FakeResponse response) {
  scripted_[method].push_back(std::move(response));
}

std::vector<FakeRequest> FakeSlack::calls(const QString &method) const {
  return server_.requestsTo(QStringLiteral("/api/") + method);
}

std::optional<QString> FakeSlack::param(const FakeRequest &request, const QString &key) {
  if (request.method == "GET")
    return request.query.hasQueryItem(key)
               ? std::optional(request.query.queryItemValue(key, QUrl::FullyDecoded))
               : std::nullopt;
  const std::optional<Json> body = json::tryParse(request.body);
  if (!body || !body->is_object() || !body->contains(s(key)))
    return std::nullopt;
  const Json &v = (*body)[s(key)];
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

QString FakeSlack::nextTs() {
  if (!clock_) {
    ++tsCounter_;
    return QStringLiteral("%1.000100").arg(tsCounter_);
  }
  // Each ts is unique and later than the last: within one second the part
  // after the dot counts on.
  const qint64 now = clock_();
  if (now > tsCounter_) {
    tsCounter_ = now;
    tsWithinSecond_ = 0;
  }
  return QStringLiteral("%1.%2").arg(tsCounter_).arg(++tsWithinSecond_ * 100, 6, 10, QLatin1Char('0'));
}

FakeResponse FakeSlack::handle(const FakeRequest &request) {
  if (request.path.startsWith(QStringLiteral("/upload"))) {
    if (uploadStatus_ != 200)
      return FakeResponse::text("upload refused", uploadStatus_);
    return FakeResponse::text("OK - " + QByteArray::number(request.body.size()));
  }
  if (!request.path.startsWith(QStringLiteral("/api/")))
    return FakeResponse::text("not found", 404);
  const QString method = request.path.mid(5);
  auto scripted = scripted_.find(method);
  if (scripted != scripted_.end() && !scripted->second.empty()) {
    FakeResponse r = scripted->second.front();
    scripted->second.pop_front();
    return r;
  }
  const QByteArray auth = request.header("authorization");
  for (auto &[id, ws] : workspaces_)
    if (auth == "Bearer " + ws.token.toUtf8())
      return answer(method, request, ws);
  return refused("invalid_auth");
}

FakeResponse FakeSlack::answer(const QString &method, const FakeRequest &request, FakeSlackWorkspace &ws) {
  auto p = [&request](const char *key) { return param(request, QString::fromLatin1(key)); };
  if (method == QLatin1String("team.info"))
    return ok(Json{{"team", ws.team}});
  if (method == QLatin1String("auth.test"))
    return ok(Json{{"url", "https://example.slack.com/"},
                   {"team", ws.team.value("name", "")},
                   {"user", s(ws.userName)},
                   {"team_id", s(ws.teamId)},
                   {"user_id", s(ws.userId)}});
  if (method == QLatin1String("users.profile.get"))
    return ok(Json{{"profile", ws.profile}});
  if (method == QLatin1String("users.list")) {
    const int limit = p("limit").value_or(QStringLiteral("0")).toInt();
    bool more = false;
    QString next;
    Json members = page(ws.members, offsetOf(p("cursor")), limit > 0 ? limit : 1000, more, next);
    return ok(Json{
        {"members", members}, {"cache_ts", 1765000000}, {"response_metadata", {{"next_cursor", s(next)}}}});
  }
  if (method == QLatin1String("usergroups.list"))
    return ok(Json{{"usergroups", ws.groups}});
  if (method == QLatin1String("emoji.list"))
    return ok(Json{{"emoji", ws.emoji}, {"cache_ts", "1765000000.000000"}});
  if (method == QLatin1String("users.conversations")) {
    const int limit = p("limit").value_or(QStringLiteral("100")).toInt();
    bool more = false;
    QString next;
    Json channels = page(ws.conversations, offsetOf(p("cursor")), limit, more, next);
    return ok(Json{{"channels", channels}, {"response_metadata", {{"next_cursor", s(next)}}}});
  }
  if (method == QLatin1String("conversations.members")) {
    const auto it = ws.conversationMembers.find(p("channel").value_or(QString()));
    if (it == ws.conversationMembers.end())
      return refused("channel_not_found");
    Json ids = Json::array();
    const int limit = p("limit").value_or(QStringLiteral("100")).toInt();
    for (int i = 0; i < int(it->second.size()) && i < limit; ++i)
      ids.push_back(s(it->second[std::size_t(i)]));
    return ok(Json{{"members", ids}, {"response_metadata", {{"next_cursor", ""}}}});
  }
  if (method == QLatin1String("users.info")) {
    const QString id = p("user").value_or(QString());
    for (const Json &m : ws.members)
      if (m.value("id", "") == s(id))
        return ok(Json{{"user", m}});
    return refused("user_not_found");
  }
  if (method == QLatin1String("conversations.history")) {
    const QString channel = p("channel").value_or(QString());
    if (!ws.history.count(channel))
      return refused("channel_not_found");
    const bool inclusive = p("inclusive") == QStringLiteral("true") || p("inclusive") == QStringLiteral("1");
    const std::optional<QString> oldest = p("oldest");
    const std::optional<QString> latest = p("latest");
    std::vector<Json> inRange;
    for (const Json &m : ws.history[channel]) {
      const std::optional<QString> thread = threadOf(m);
      if (thread && *thread != tsOf(m))
        continue; // replies live in their thread
      const qint64 t = micros(tsOf(m));
      if (oldest && (inclusive ? t < micros(*oldest) : t <= micros(*oldest)))
        continue;
      if (latest && (inclusive ? t > micros(*latest) : t >= micros(*latest)))
        continue;
      inRange.push_back(m);
    }
    std::sort(inRange.begin(), inRange.end(),
              [](const Json &a, const Json &b) { return micros(tsOf(a)) > micros(tsOf(b)); });
    const int limit = p("limit").value_or(QStringLiteral("100")).toInt();
    bool more = false;
    QString next;
    Json messages = page(inRange, offsetOf(p("cursor")), limit, more, next);
    Json body{{"messages", messages}, {"has_more", more}, {"pin_count", 0}};
    if (more)
      body["response_metadata"] = Json{{"next_cursor", s(next)}};
    return ok(body);
  }
  if (method == QLatin1String("conversations.replies")) {
    const QString channel = p("channel").value_or(QString());
    const QString ts = p("ts").value_or(QString());
    std::vector<Json> thread;
    bool parent = false;
    const bool inclusive = p("inclusive") == QStringLiteral("true") || p("inclusive") == QStringLiteral("1");
    const std::optional<QString> oldest = p("oldest");
    const std::optional<QString> latest = p("latest");
    for (const Json &m : ws.history[channel]) {
      if (tsOf(m) != ts && threadOf(m) != ts)
        continue;
      parent = parent || tsOf(m) == ts;
      const qint64 t = micros(tsOf(m));
      if (oldest && (inclusive ? t < micros(*oldest) : t <= micros(*oldest)))
        continue;
      if (latest && (inclusive ? t > micros(*latest) : t >= micros(*latest)))
        continue;
      thread.push_back(m);
    }
    if (!parent)
      return refused("thread_not_found");
    std::sort(thread.begin(), thread.end(),
              [](const Json &a, const Json &b) { return micros(tsOf(a)) < micros(tsOf(b)); });
    const int limit = p("limit").value_or(QStringLiteral("100")).toInt();
    bool more = false;
    QString next;
    Json messages = page(thread, offsetOf(p("cursor")), limit, more, next);
    Json body{{"messages", messages}, {"has_more", more}};
    if (more)
      body["response_metadata"] = Json{{"next_cursor", s(next)}};
    return ok(body);
  }
  if (method == QLatin1String("search.messages")) {
    const int count = p("count").value_or(QStringLiteral("20")).toInt();
    const int pageNo = std::max(1, p("page").value_or(QStringLiteral("1")).toInt());
    const int total = int(ws.searchMatches.size());
    const int pages = std::max(1, (total + count - 1) / count);
    Json matches = Json::array();
    for (int i = (pageNo - 1) * count; i < total && i < pageNo * count; ++i)
      matches.push_back(ws.searchMatches[std::size_t(i)]);
    Json pagination{{"total_count", total},
                    {"page", pageNo},
                    {"per_page", count},
                    {"page_count", pages},
                    {"first", (pageNo - 1) * count + 1},
                    {"last", std::min(total, pageNo * count)}};
    return ok(Json{{"query", s(p("query").value_or(QString()))},
                   {"messages",
                    {{"total", total},
                     {"pagination", pagination},
                     {"paging", {{"count", count}, {"total", total}, {"page", pageNo}, {"pages", pages}}},
                     {"matches", matches}}}});
  }
  if (method == QLatin1String("chat.postMessage")) {
    const QString channel = p("channel").value_or(QString());
    if (!ws.history.count(channel))
      return refused("channel_not_found");
    Json m = fakeSlackMessage(nextTs(), p("text").value_or(QString()), ws.userId, p("thread_ts"));
    m["team"] = s(ws.teamId);
    if (const auto blocks = p("blocks"))
      m["blocks"] = json::parse(blocks->toUtf8());
    ws.history[channel].push_back(m);
    return ok(Json{{"channel", s(channel)}, {"ts", m["ts"]}, {"message", m}});
  }
  if (method == QLatin1String("chat.update")) {
    const QString channel = p("channel").value_or(QString());
    const QString ts = p("ts").value_or(QString());
    for (Json &m : ws.history[channel]) {
      if (tsOf(m) != ts)
        continue;
      if (m.value("user", "") != s(ws.userId))
        return refused("cant_update_message");
      m["text"] = s(p("text").value_or(QString()));
      // The blocks sent replace the message's, as the text does.
      if (const std::optional<QString> blocks = p("blocks"))
        if (const std::optional<Json> parsed = json::tryParse(blocks->toUtf8()))
          m["blocks"] = *parsed;
      m["edited"] = Json{{"user", s(ws.userId)}, {"ts", s(nextTs())}};
      return ok(Json{{"channel", s(channel)}, {"ts", s(ts)}, {"text", m["text"]}, {"message", m}});
    }
    return refused("message_not_found");
  }
  if (method == QLatin1String("chat.delete")) {
    const QString channel = p("channel").value_or(QString());
    const QString ts = p("ts").value_or(QString());
    auto &list = ws.history[channel];
    const auto it = std::find_if(list.begin(), list.end(), [&](const Json &m) { return tsOf(m) == ts; });
    if (it == list.end())
      return refused("message_not_found");
    if (it->value("user", "") != s(ws.userId))
      return refused("cant_delete_message");
    list.erase(it);
    return ok(Json{{"channel", s(channel)}, {"ts", s(ts)}});
  }
  if (method == QLatin1String("reactions.add") || method == QLatin1String("reactions.remove")) {
    const bool adding = method == QLatin1String("reactions.add");
    const QString channel = p("channel").value_or(QString());
    const QString ts = p("timestamp").value_or(QString());
    const std::string name = s(p("name").value_or(QString()));
    for (Json &m : ws.history[channel]) {
      if (tsOf(m) != ts)
        continue;
      Json reactions = m.value("reactions", Json::array());
      auto r =
          std::find_if(reactions.begin(), reactions.end(), [&](const Json &x) { return x["name"] == name; });
      if (adding) {
        if (r == reactions.end())
          reactions.push_back(Json{{"name", name}, {"users", Json::array({s(ws.userId)})}, {"count", 1}});
        else {
          for (const Json &u : (*r)["users"])
            if (u == s(ws.userId))
              return refused("already_reacted");
          (*r)["users"].push_back(s(ws.userId));
          (*r)["count"] = (*r)["users"].size();
        }
      } else {
        if (r == reactions.end())
          return refused("no_reaction");
        Json users = Json::array();
        for (const Json &u : (*r)["users"])
          if (u != s(ws.userId))
            users.push_back(u);
        if (users.size() == (*r)["users"].size())
          return refused("no_reaction");
        if (users.empty())
          reactions.erase(r);
        else {
          (*r)["users"] = users;
          (*r)["count"] = users.size();
        }
      }
      m["reactions"] = reactions;
      return ok(Json::object());
    }
    return refused("message_not_found");
  }
  if (method == QLatin1String("conversations.mark")) {
    if (!ws.history.count(p("channel").value_or(QString())))
      return refused("channel_not_found");
    return ok(Json::object());
  }
  if (method == QLatin1String("files.getUploadURLExternal")) {
    if (!p("filename") || !p("length"))
      return refused("invalid_arguments");
    const QString fileId = QStringLiteral("F%1").arg(++fileCounter_, 4, 10, QLatin1Char('0'));
    const QString url = uploadUrlOverride_.value_or(server_.url(QStringLiteral("/upload")).toString()) +
                        QStringLiteral("?file=") + fileId;
    return ok(Json{{"upload_url", s(url)}, {"file_id", s(fileId)}});
  }
  if (method == QLatin1String("files.completeUploadExternal")) {
    const std::optional<QString> files = p("files");
    if (!files)
      return refused("invalid_arguments");
    const Json list = json::parse(files->toUtf8());
    Json out = Json::array();
    for (const Json &f : list)
      out.push_back(
          Json{{"id", f.value("id", "")}, {"title", f.value("title", "")}, {"name", f.value("title", "")}});
    return ok(Json{{"files", out}});
  }
  return refused("unknown_method");
}

FakeRelay::FakeRelay() {
  server_.route("POST", QStringLiteral("/connect"), [this](const FakeRequest &request) {
    if (check_)
      if (std::optional<FakeResponse> judged = check_(request))
        return *judged;
    int status = 200;
    if (!statuses_.empty()) {
      status = statuses_.front();
      statuses_.pop_front();
    }
    return FakeResponse::json(status == 200   ? R"({"status":"connecting"})"
                              : status == 409 ? R"({"status":"already_connected"})"
                                              : R"({"error":"internal"})",
                              status);
  });
}

} // namespace zarizo::test
