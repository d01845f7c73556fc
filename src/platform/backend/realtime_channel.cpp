#include "platform/backend/realtime_channel.h"

#include "platform/backend/backend_http.h"
#include "platform/backend/realtime_client.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <exception>

namespace zarizo {

namespace {

// A handler that throws must not take the channel (or the other handlers)
// down with it.
template <class Fn> void guarded(const QString &topic, const char *what, Fn &&fn) {
  try {
    fn();
  } catch (const std::exception &e) {
    backendLogWarning(QStringLiteral("realtime %1: a %2 handler failed: %3")
                          .arg(topic, QLatin1String(what), QString::fromUtf8(e.what())));
  } catch (...) {
    backendLogWarning(QStringLiteral("realtime %1: a %2 handler failed").arg(topic, QLatin1String(what)));
  }
}

QString textOf(const BackendJson &object, const char *key) {
  return backend_json::string(object, key).value_or(QString());
}

BackendJson objectOf(const BackendJson &object, const char *key) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object())
      return *it;
  }
  return BackendJson::object();
}

} // namespace

QString realtimeSubscribeStatusName(RealtimeSubscribeStatus status) {
  switch (status) {
  case RealtimeSubscribeStatus::subscribed:
    return QStringLiteral("SUBSCRIBED");
  case RealtimeSubscribeStatus::timedOut:
    return QStringLiteral("TIMED_OUT");
  case RealtimeSubscribeStatus::closed:
    return QStringLiteral("CLOSED");
  case RealtimeSubscribeStatus::channelError:
    return QStringLiteral("CHANNEL_ERROR");
  }
  return QString();
}

QString postgresChangeEventName(PostgresChangeEvent event) {
  switch (event) {
  case PostgresChangeEvent::all:
    return QStringLiteral("*");
  case PostgresChangeEvent::insert:
    return QStringLiteral("INSERT");
  case PostgresChangeEvent::update:
    return QStringLiteral("UPDATE");
  case PostgresChangeEvent::remove:
    return QStringLiteral("DELETE");
  }
  return QString();
}

std::optional<PostgresChangeEvent> postgresChangeEventFromName(const QString &name) {
  for (PostgresChangeEvent e : {PostgresChangeEvent::all, PostgresChangeEvent::insert,
                                PostgresChangeEvent::update, PostgresChangeEvent::remove})
    if (postgresChangeEventName(e) == name)
      return e;
  return std::nullopt;
}

QString RealtimeChannel::filterText(const Filter &filter) {
  return filter.column() + QLatin1Char('=') + filter.operand(false);
}

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString topic, RealtimeChannelOptions options)
    : QObject(client), client_(client), topic_(std::move(topic)), options_(std::move(options)) {}

RealtimeChannel::~RealtimeChannel() {
  cancelTimers();
  if (leaving_) {
    leaving_->addResult(QStringLiteral("closed"));
    leaving_->finish();
    leaving_.reset();
  }
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(PostgresChangeEvent event, QString schema, QString table,
                                                    std::optional<Filter> filter, ChangeCallback callback) {
  ChangeBinding binding{event,        std::move(schema),   std::move(table),
                        std::nullopt, std::move(callback), std::nullopt};
  if (filter)
    binding.filter = filterText(*filter);
  changes_.push_back(std::move(binding));
  return *this;
}

RealtimeChannel &RealtimeChannel::onBroadcast(QString event, BroadcastCallback callback) {
  broadcasts_.push_back({std::move(event), std::move(callback)});
  return *this;
}

void RealtimeChannel::subscribe(StatusCallback callback) {
  status_ = std::move(callback);
  wanted_ = true;
  rejoinAttempts_ = 0;
  state_ = State::joining;
  if (client_->isConnected())
    sendJoin();
  else
    client_->connect();
}

void RealtimeChannel::sendJoin() {
  if (!wanted_)
    return;
  cancelTimers();
  BackendJson changes = BackendJson::array();
  for (ChangeBinding &binding : changes_) {
    binding.serverId.reset();
    BackendJson c = BackendJson::object();
    c["event"] = backend_json::text(postgresChangeEventName(binding.event));
    c["schema"] = backend_json::text(binding.schema);
    c["table"] = backend_json::text(binding.table);
    if (binding.filter)
      c["filter"] = backend_json::text(*binding.filter);
    changes.push_back(std::move(c));
  }
  BackendJson config = BackendJson::object();
  config["broadcast"] = {{"ack", options_.broadcastAck}, {"self", options_.broadcastSelf}};
  config["presence"] = {{"key", options_.presenceKey.toStdString()}};
  config["postgres_changes"] = std::move(changes);
  config["private"] = options_.isPrivate;
  BackendJson payload = BackendJson::object();
  payload["config"] = std::move(config);
  payload["access_token"] = backend_json::text(client_->joinToken());

  state_ = State::joining;
  joinRef_ = client_->nextRef();
  if (!client_->push(topic_, QStringLiteral("phx_join"), payload, joinRef_, joinRef_)) {
    // The connection went while we were about to join; its return rejoins.
    client_->connect();
    return;
  }
  joinTimer_ = Clock::instance().startTimer(client_->options().timeoutMs, this, [this] {
    joinTimer_ = 0;
    if (state_ == State::joining)
      fail(RealtimeSubscribeStatus::timedOut, QString());
  });
}

void RealtimeChannel::handleMessage(const QString &event, const BackendJson &payload,
                                    const std::optional<QString> &ref,
                                    const std::optional<QString> &joinRef) {
  // Lifecycle answers of an earlier join belong to a channel that is gone.
  const bool current = !joinRef || *joinRef == joinRef_;
  if (event == QLatin1String("phx_reply")) {
    if (ref && !leaveRef_.isEmpty() && *ref == leaveRef_ && state_ == State::leaving) {
      finishLeave(QStringLiteral("ok"));
      return;
    }
    if (ref && *ref == joinRef_ && state_ == State::joining)
      handleJoinReply(payload);
    return;
  }
  if (event == QLatin1String("postgres_changes")) {
    if (state_ == State::joined)
      handleChange(payload);
    return;
  }
  if (event == QLatin1String("broadcast")) {
    if (state_ == State::joined)
      handleBroadcast(payload);
    return;
  }
  if (!current)
    return;
  if (event == QLatin1String("phx_error")) {
    if (state_ == State::leaving) {
      finishLeave(QStringLiteral("error"));
      return;
    }
    if (wanted_)
      fail(RealtimeSubscribeStatus::channelError, QStringLiteral("the service reported a channel error"));
    return;
  }
  if (event == QLatin1String("phx_close")) {
    if (state_ == State::leaving) {
      finishLeave(QStringLiteral("ok"));
      return;
    }
    wanted_ = false;
    cancelTimers();
    state_ = State::closed;
    report(RealtimeSubscribeStatus::closed);
    return;
  }
  if (event == QLatin1String("system")) {
    if (textOf(payload, "status") == QLatin1String("error") && wanted_)
      fail(RealtimeSubscribeStatus::channelError, textOf(payload, "message"));
    return;
  }
  // presence_state, presence_diff and anything newer: not used here.
}

void RealtimeChannel::handleJoinReply(const BackendJson &payload) {
  if (joinTimer_) {
    Clock::instance().cancelTimer(joinTimer_);
    joinTimer_ = 0;
  }
  const QString status = textOf(payload, "status");
  const BackendJson response = objectOf(payload, "response");
  if (status != QLatin1String("ok")) {
    QString reason = textOf(response, "reason");
    if (reason.isEmpty())
      reason = textOf(response, "message");
    fail(RealtimeSubscribeStatus::channelError, reason.isEmpty() ? QStringLiteral("join refused") : reason);
    return;
  }
  // The service answers each row-change registration, in order, with the id
  // that its messages will carry.
  const auto server = response.find("postgres_changes");
  const bool hasList = server != response.end() && server->is_array();
  if (!changes_.empty() || hasList) {
    const std::size_t count = hasList ? server->size() : 0;
    bool same = count == changes_.size();
    for (std::size_t i = 0; same && i < count; ++i) {
      const BackendJson &entry = (*server)[i];
      ChangeBinding &binding = changes_[i];
      const std::optional<qint64> id = backend_json::integer(entry, "id");
      const bool match =
          entry.is_object() && textOf(entry, "event") == postgresChangeEventName(binding.event) &&
          textOf(entry, "schema") == binding.schema && textOf(entry, "table") == binding.table &&
          backend_json::string(entry, "filter") == binding.filter && id.has_value();
      if (!match)
        same = false;
      else
        binding.serverId = id;
    }
    if (!same) {
      fail(RealtimeSubscribeStatus::channelError,
           QStringLiteral("mismatch between server and client bindings for postgres changes"));
      return;
    }
  }
  state_ = State::joined;
  rejoinAttempts_ = 0;
  report(RealtimeSubscribeStatus::subscribed);
}

void RealtimeChannel::handleChange(const BackendJson &payload) {
  const BackendJson data = objectOf(payload, "data");
  const auto type = postgresChangeEventFromName(textOf(data, "type"));
  if (!type || *type == PostgresChangeEvent::all || textOf(data, "table").isEmpty()) {
    client_->malformed_++;
    backendLogWarning(
        QStringLiteral("realtime %1: a row change without type or table was skipped").arg(topic_));
    return;
  }
  PostgresChangePayload change;
  change.schema = textOf(data, "schema");
  change.table = textOf(data, "table");
  change.commitTimestamp = textOf(data, "commit_timestamp");
  change.eventType = *type;
  change.newRecord = objectOf(data, "record");
  change.oldRecord = objectOf(data, "old_record");
  if (data.contains("errors"))
    change.errors = data["errors"];

  std::vector<qint64> ids;
  const auto idList = payload.find("ids");
  const bool hasIds = idList != payload.end() && idList->is_array();
  if (hasIds)
    for (const BackendJson &id : *idList)
      if (id.is_number_integer())
        ids.push_back(id.get<qint64>());
  // Copies: a handler may add registrations or leave the channel.
  std::vector<ChangeCallback> targets;
  for (const ChangeBinding &binding : changes_) {
    bool match;
    if (hasIds)
      match = binding.serverId && std::find(ids.begin(), ids.end(), *binding.serverId) != ids.end();
    else
      match = binding.table == change.table && binding.schema == change.schema &&
              (binding.event == PostgresChangeEvent::all || binding.event == change.eventType);
    if (match && binding.callback)
      targets.push_back(binding.callback);
  }
  for (const ChangeCallback &callback : targets)
    guarded(topic_, "row change", [&] { callback(change); });
}

void RealtimeChannel::handleBroadcast(const BackendJson &payload) {
  const std::optional<QString> event = backend_json::string(payload, "event");
  if (!event) {
    client_->malformed_++;
    backendLogWarning(
        QStringLiteral("realtime %1: a broadcast without an event name was skipped").arg(topic_));
    return;
  }
  std::vector<BroadcastCallback> targets;
  for (const BroadcastBinding &binding : broadcasts_)
    if ((binding.event == *event || binding.event == QLatin1String("*")) && binding.callback)
      targets.push_back(binding.callback);
  for (const BroadcastCallback &callback : targets)
    guarded(topic_, "broadcast", [&] { callback(payload); });
}

bool RealtimeChannel::sendBroadcast(const QString &event, const BackendJson &payload) {
  if (state_ != State::joined)
    return false;
  BackendJson message = BackendJson::object();
  message["type"] = "broadcast";
  message["event"] = backend_json::text(event);
  message["payload"] = payload;
  return client_->push(topic_, QStringLiteral("broadcast"), message, client_->nextRef(), joinRef_);
}

void RealtimeChannel::pushToken(const QString &token) {
  if (state_ != State::joined)
    return;
  BackendJson payload = BackendJson::object();
  payload["access_token"] = backend_json::text(token);
  client_->push(topic_, QStringLiteral("access_token"), payload, client_->nextRef(), joinRef_);
}

void RealtimeChannel::socketOpened() {
  if (!wanted_ || state_ == State::joined || state_ == State::leaving)
    return;
  // The connection's own back-off already spaced this attempt.
  if (rejoinTimer_) {
    Clock::instance().cancelTimer(rejoinTimer_);
    rejoinTimer_ = 0;
  }
  sendJoin();
}

void RealtimeChannel::socketClosed() {
  if (state_ == State::leaving) {
    finishLeave(QStringLiteral("ok"));
    return;
  }
  if (!wanted_ || state_ == State::closed)
    return;
  cancelTimers();
  state_ = State::errored;
  // Rejoined when the connection is back.
  report(RealtimeSubscribeStatus::channelError, QStringLiteral("the connection was closed"));
}

void RealtimeChannel::fail(RealtimeSubscribeStatus status, const QString &error) {
  cancelTimers();
  state_ = State::errored;
  report(status, error);
  scheduleRejoin();
}

void RealtimeChannel::scheduleRejoin() {
  if (!wanted_ || rejoinTimer_)
    return;
  const int wait = client_->backoffMs(rejoinAttempts_++);
  rejoinTimer_ = Clock::instance().startTimer(wait, this, [this] {
    rejoinTimer_ = 0;
    if (!wanted_ || state_ == State::joined)
      return;
    if (client_->isConnected()) {
      sendJoin();
    } else {
      state_ = State::joining;
      client_->connect();
    }
  });
}

void RealtimeChannel::cancelTimers() {
  for (Clock::TimerId *timer : {&joinTimer_, &rejoinTimer_, &leaveTimer_})
    if (*timer) {
      Clock::instance().cancelTimer(*timer);
      *timer = 0;
    }
}

void RealtimeChannel::report(RealtimeSubscribeStatus status, const QString &error) {
  if (!status_)
    return;
  StatusCallback callback = status_;
  guarded(topic_, "status", [&] { callback(status, error); });
}

QCoro::Task<QString> RealtimeChannel::unsubscribe() {
  QFuture<QString> done = leave();
  const QString answer = co_await done;
  co_return QString(answer);
}

QFuture<QString> RealtimeChannel::leave() {
  if (leaving_)
    return leaving_->future();
  wanted_ = false;
  cancelTimers();
  leaving_ = std::make_shared<QPromise<QString>>();
  leaving_->start();
  QFuture<QString> future = leaving_->future();
  const bool canTell = client_->isConnected() && (state_ == State::joined || state_ == State::joining);
  if (!canTell) {
    finishLeave(QStringLiteral("ok"));
    return future;
  }
  state_ = State::leaving;
  leaveRef_ = client_->nextRef();
  client_->push(topic_, QStringLiteral("phx_leave"), BackendJson::object(), leaveRef_, joinRef_);
  leaveTimer_ = Clock::instance().startTimer(client_->options().timeoutMs, this, [this] {
    leaveTimer_ = 0;
    finishLeave(QStringLiteral("timed out"));
  });
  return future;
}

void RealtimeChannel::finishLeave(const QString &answer) {
  cancelTimers();
  state_ = State::closed;
  wanted_ = false;
  std::shared_ptr<QPromise<QString>> promise = std::exchange(leaving_, nullptr);
  client_->forget(this);
  report(RealtimeSubscribeStatus::closed);
  if (promise) {
    promise->addResult(answer);
    promise->finish();
  }
  deleteLater();
}

} // namespace zarizo

#include "moc_realtime_channel.cpp"
