#include "support/fake_backend/fake_realtime.h"

#include <QHostAddress>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace zarizo::test {

namespace {

QString realtimeText(const BackendJson &object, const char *key) {
  return backend_json::string(object, key).value_or(QString());
}

const char *changeName(FakeRealtime::Change change) {
  switch (change) {
  case FakeRealtime::Change::insert:
    return "INSERT";
  case FakeRealtime::Change::update:
    return "UPDATE";
  case FakeRealtime::Change::remove:
    return "DELETE";
  }
  return "";
}

QString cellText(const BackendJson &row, const QString &column) {
  auto it = row.find(column.toStdString());
  if (it == row.end() || it->is_null())
    return QString();
  if (it->is_string())
    return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

} // namespace

FakeRealtime::FakeRealtime(Access access, QObject *parent)
    : QObject(parent), access_(std::move(access)),
      server_(new QWebSocketServer(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode, this)) {
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QWebSocketServer::newConnection, this, &FakeRealtime::onNewConnection);
}

FakeRealtime::~FakeRealtime() {
  for (auto &[socket, connection] : connections_) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
}

QUrl FakeRealtime::url() const {
  return QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket").arg(server_->serverPort()));
}

void FakeRealtime::onNewConnection() {
  while (QWebSocket *socket = server_->nextPendingConnection()) {
    const QUrlQuery query(socket->requestUrl());
    if (query.queryItemValue(QStringLiteral("apikey")) != access_.anonKey) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid api key"));
      socket->deleteLater();
      continue;
    }
    connections_[socket].socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { onText(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      connections_.erase(socket);
      socket->deleteLater();
    });
  }
}

FakeRealtime::Connection *FakeRealtime::find(QWebSocket *socket) {
  auto it = connections_.find(socket);
  return it == connections_.end() ? nullptr : &it->second;
}

void FakeRealtime::send(QWebSocket *socket, const BackendJson &frame) {
  socket->sendTextMessage(QString::fromUtf8(backend_json::dump(frame)));
}

void FakeRealtime::reply(QWebSocket *socket, const QString &topic, const QString &ref,
                         const std::optional<QString> &joinRef, const QString &status,
                         const BackendJson &response) {
  BackendJson frame = BackendJson::object();
  frame["topic"] = topic.toStdString();
  frame["event"] = "phx_reply";
  frame["payload"] = {{"status", status.toStdString()}, {"response", response}};
  frame["ref"] = ref.toStdString();
  if (joinRef)
    frame["join_ref"] = joinRef->toStdString();
  send(socket, frame);
}

void FakeRealtime::onText(QWebSocket *socket, const QString &text) {
  Connection *connection = find(socket);
  if (!connection)
    return;
  const std::optional<BackendJson> frame = backend_json::parse(text.toUtf8());
  if (!frame || !frame->is_object()) {
    frames_.push_back(BackendJson(text.toStdString()));
    return;
  }
  frames_.push_back(*frame);
  const QString topic = realtimeText(*frame, "topic");
  const QString event = realtimeText(*frame, "event");
  const QString ref = realtimeText(*frame, "ref");
  const std::optional<QString> joinRef = backend_json::string(*frame, "join_ref");
  const BackendJson payload = frame->value("payload", BackendJson::object());

  if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
    if (answerHeartbeats_)
      reply(socket, topic, ref, std::nullopt, QStringLiteral("ok"), BackendJson::object());
    return;
  }
  if (event == QLatin1String("phx_join")) {
    handleJoin(*connection, topic, payload, ref, joinRef);
    return;
  }
  auto joined = connection->joins.find(topic);
  if (joined == connection->joins.end())
    return; // the service ignores messages of topics it was never asked to join
  if (event == QLatin1String("phx_leave")) {
    connection->joins.erase(joined);
    reply(socket, topic, ref, joinRef, QStringLiteral("ok"), BackendJson::object());
    BackendJson close = {
        {"topic", topic.toStdString()}, {"event", "phx_close"}, {"payload", BackendJson::object()}};
    close["ref"] = ref.toStdString();
    if (joinRef)
      close["join_ref"] = joinRef->toStdString();
    send(socket, close);
    return;
  }
  if (event == QLatin1String("access_token")) {
    const QString token = realtimeText(payload, "access_token");
    if (token == access_.anonKey)
      joined->second.userId.reset();
    else if (const auto user = access_.userIdOfToken(token))
      joined->second.userId = user;
    return;
  }
  if (event == QLatin1String("broadcast")) {
    for (auto &[other, peer] : connections_) {
      auto it = peer.joins.find(topic);
      if (it == peer.joins.end() || (other == socket && !it->second.self))
        continue;
      BackendJson out = {{"topic", topic.toStdString()}, {"event", "broadcast"}, {"payload", payload}};
      out["ref"] = nullptr;
      send(other, out);
    }
  }
}

void FakeRealtime::handleJoin(Connection &connection, const QString &topic, const BackendJson &payload,
                              const QString &ref, const std::optional<QString> &joinRef) {
  QWebSocket *socket = connection.socket;
  if (refuseJoins_) {
    reply(socket, topic, ref, joinRef, QStringLiteral("error"), {{"reason", refuseJoins_->toStdString()}});
    return;
  }
  Join join;
  join.joinRef = joinRef.value_or(ref);
  const QString token = realtimeText(payload, "access_token");
  if (!token.isEmpty() && token != access_.anonKey) {
    join.userId = access_.userIdOfToken(token);
    if (!join.userId) {
      reply(socket, topic, ref, joinRef, QStringLiteral("error"), {{"reason", "Invalid JWT"}});
      return;
    }
  }
  const BackendJson config = payload.value("config", BackendJson::object());
  join.self = config.value("broadcast", BackendJson::object()).value("self", false);
  BackendJson answered = BackendJson::array();
  for (const BackendJson &entry : config.value("postgres_changes", BackendJson::array())) {
    Binding binding;
    binding.id = nextBindingId_++;
    binding.event = realtimeText(entry, "event");
    binding.schema = realtimeText(entry, "schema");
    binding.table = realtimeText(entry, "table");
    BackendJson out = {{"id", binding.id},
                       {"event", binding.event.toStdString()},
                       {"schema", binding.schema.toStdString()},
                       {"table", binding.table.toStdString()}};
    if (const auto filter = backend_json::string(entry, "filter")) {
      // column=op.value, with eq and neq as the service reads them.
      const int eq = filter->indexOf(QLatin1Char('='));
      const int dot = filter->indexOf(QLatin1Char('.'), eq + 1);
      const QString op = eq > 0 && dot > eq ? filter->mid(eq + 1, dot - eq - 1) : QString();
      if (op != QLatin1String("eq") && op != QLatin1String("neq")) {
        reply(socket, topic, ref, joinRef, QStringLiteral("error"), {{"reason", "Invalid filter"}});
        return;
      }
      binding.filterColumn = filter->left(eq);
      binding.filterOp = op;
      binding.filterValue = filter->mid(dot + 1);
      out["filter"] = filter->toStdString();
    }
    join.bindings.push_back(std::move(binding));
    answered.push_back(std::move(out));
  }
  connection.joins[topic] = std::move(join);
  joinCounts_[topic]++;
  reply(socket, topic, ref, joinRef, QStringLiteral("ok"), {{"postgres_changes", answered}});
  if (!answered.empty()) {
    BackendJson system = {{"topic", topic.toStdString()},
                          {"event", "system"},
                          {"payload",
                           {{"status", "ok"},
                            {"message", "Subscribed to PostgreSQL"},
                            {"extension", "postgres_changes"},
                            {"channel", topic.mid(9).toStdString()}}}};
    system["ref"] = nullptr;
    send(socket, system);
  }
}

bool FakeRealtime::filterMatches(const Binding &binding, const BackendJson &row) const {
  if (!binding.filterColumn)
    return true;
  const bool equal = cellText(row, *binding.filterColumn) == binding.filterValue;
  return binding.filterOp == QLatin1String("eq") ? equal : !equal;
}

void FakeRealtime::publish(const QString &table, Change change, const BackendJson &oldRow,
                           const BackendJson &newRow) {
  BackendJson oldRecord = BackendJson::object();
  if (change == Change::remove) {
    // Without full replica identity a deletion carries its key alone.
    for (const QString &column : access_.primaryKey(table))
      if (oldRow.contains(column.toStdString()))
        oldRecord[column.toStdString()] = oldRow[column.toStdString()];
  } else if (change == Change::update) {
    for (const QString &column : access_.primaryKey(table))
      if (oldRow.contains(column.toStdString()))
        oldRecord[column.toStdString()] = oldRow[column.toStdString()];
  }
  const QString name = QString::fromLatin1(changeName(change));
  for (auto &[socket, connection] : connections_) {
    for (auto &[topic, join] : connection.joins) {
      const BackendJson &row = change == Change::remove ? oldRow : newRow;
      if (change != Change::remove && !access_.visible(table, row, join.userId))
        continue;
      if (change == Change::remove && !join.userId)
        continue;
      BackendJson ids = BackendJson::array();
      for (const Binding &binding : join.bindings) {
        if (binding.table != table || binding.schema != QLatin1String("public"))
          continue;
        if (binding.event != QLatin1String("*") && binding.event != name)
          continue;
        if (change != Change::remove && !filterMatches(binding, row))
          continue;
        if (change == Change::remove && binding.filterColumn)
          continue; // deletions cannot be filtered
        ids.push_back(binding.id);
      }
      if (ids.empty())
        continue;
      BackendJson data = {{"schema", "public"},
                          {"table", table.toStdString()},
                          {"commit_timestamp", access_.nowIso().toStdString()},
                          {"type", name.toStdString()},
                          {"record", change == Change::remove ? BackendJson::object() : newRow},
                          {"old_record", oldRecord},
                          {"columns", BackendJson::array()},
                          {"errors", nullptr}};
      BackendJson frame = {{"topic", topic.toStdString()},
                           {"event", "postgres_changes"},
                           {"payload", {{"ids", ids}, {"data", data}}}};
      frame["ref"] = nullptr;
      send(socket, frame);
      changesSent_++;
    }
  }
}

void FakeRealtime::sendBroadcast(const QString &topic, const QString &event, const BackendJson &payload) {
  for (auto &[socket, connection] : connections_) {
    if (!connection.joins.count(topic))
      continue;
    BackendJson frame = {
        {"topic", topic.toStdString()},
        {"event", "broadcast"},
        {"payload", {{"type", "broadcast"}, {"event", event.toStdString()}, {"payload", payload}}}};
    frame["ref"] = nullptr;
    send(socket, frame);
  }
}

void FakeRealtime::sendRaw(const QByteArray &text) {
  for (auto &[socket, connection] : connections_)
    socket->sendTextMessage(QString::fromUtf8(text));
}

void FakeRealtime::dropConnections() {
  const auto connections = std::exchange(connections_, {});
  for (const auto &[socket, connection] : connections) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
}

std::size_t FakeRealtime::subscriberCount(const QString &topic) const {
  std::size_t n = 0;
  for (const auto &[socket, connection] : connections_)
    n += connection.joins.count(topic);
  return n;
}

std::size_t FakeRealtime::joinCount(const QString &topic) const {
  auto it = joinCounts_.find(topic);
  return it == joinCounts_.end() ? 0 : it->second;
}

bool FakeRealtime::waitForSubscribers(const QString &topic, std::size_t n, int timeoutMs) const {
  return QTest::qWaitFor([&] { return subscriberCount(topic) >= n; }, timeoutMs);
}

} // namespace zarizo::test

#include "moc_fake_realtime.cpp"
