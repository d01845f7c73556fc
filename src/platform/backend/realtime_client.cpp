/*
 * Keeps one WebSocket to the realtime service and shares it among the channels it owns. Socket
 * signals drive the work: opening starts the heartbeat and tells the channels, text frames are
 * parsed and handed to the channels on their topic, and a loss leads through a timed wait back to
 * connect(). The wanted_ flag says whether a connection should exist, while open_ says whether
 * frames can be sent now. Loops that call into channels walk a copy of channels_, because those
 * calls can change the list.
 */
#include "platform/backend/realtime_client.h"

#include "platform/backend/backend_http.h"

#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QWebSocket>

#include <algorithm>
#include <mutex>

namespace zarizo {

// Doubles the wait per attempt up to the cap, then takes off a random share. With the default
// options, attempt 3 gives 1000 << 3 = 8000 ms, and a draw of 0.5 cuts 8000 * 0.5 * 0.5 = 2000,
// leaving 6000. Attempt 5 would be 32000 and is capped at 30000 before the cut.
int realtimeBackoffMs(int attempt, const RealtimeOptions &options, double random01) {
  // A negative attempt counts as the first. The limit of 20 keeps the 64-bit shift from
  // overflowing, however long the retries go on.
  const int shift = std::clamp(attempt, 0, 20);
  const qint64 full = std::min<qint64>(options.backoffMaxMs, qint64(options.backoffBaseMs) << shift);
  const double r = std::clamp(random01, 0.0, 1.0);
  const qint64 cut = qint64(double(full) * std::clamp(options.jitter, 0.0, 1.0) * r);
  return int(std::max<qint64>(0, full - cut));
}

RealtimeClient::RealtimeClient(QUrl endpoint, QString apiKey, RealtimeOptions options, QObject *parent)
    : QObject(parent), endpoint_(std::move(endpoint)), apiKey_(std::move(apiKey)), options_(options),
      random_([] { return QRandomGenerator::global()->generateDouble(); }) {}

RealtimeClient::~RealtimeClient() {
  wanted_ = false;
  heartbeat_.stop();
  if (reconnectTimer_)
    Clock::instance().cancelTimer(reconnectTimer_);
  // Channels go first: a leave still waiting answers "closed".
  const std::vector<RealtimeChannel *> channels = std::exchange(channels_, {});
  for (RealtimeChannel *channel : channels)
    delete channel;
  if (socket_) {
    // Signals are cut before the abort, which could otherwise call back into an object that is
    // being destroyed.
    socket_->disconnect(this);
    socket_->abort();
    delete socket_;
  }
}

int RealtimeClient::backoffMs(int attempt) const {
  return realtimeBackoffMs(attempt, options_, random_ ? random_() : 0.0);
}

// One counter serves the whole client and is not reset on reconnecting, so a late reply cannot
// match a newer request.
QString RealtimeClient::nextRef() {
  return QString::number(++ref_);
}

// Each call makes a new channel, even for a name already in use; onText() then hands a message to
// every channel on that topic.
RealtimeChannel *RealtimeClient::channel(const QString &name, RealtimeChannelOptions options) {
  auto *channel = new RealtimeChannel(this, QStringLiteral("realtime:") + name, std::move(options));
  channels_.push_back(channel);
  return channel;
}

void RealtimeClient::forget(RealtimeChannel *channel) {
  channels_.erase(std::remove(channels_.begin(), channels_.end(), channel), channels_.end());
}

// The pointer is looked up in the list before it is used, so null or a channel already forgotten
// is ignored.
void RealtimeClient::removeChannel(RealtimeChannel *channel) {
  if (!channel || std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
    return;
  // Not waited for: the channel deletes itself once the leave is answered.
  [[maybe_unused]] QFuture<QString> leaving = channel->leave();
}

void RealtimeClient::removeAllChannels() {
  const std::vector<RealtimeChannel *> channels = channels_;
  for (RealtimeChannel *channel : channels)
    removeChannel(channel);
}

void RealtimeClient::prepareTransport() {
  static std::once_flag started;
  // The call only queues the work, so the caller does not wait for it; the configuration is
  // fetched for its side effect and dropped.
  std::call_once(started, [] {
    QThreadPool::globalInstance()->start([] { (void)QSslConfiguration::defaultConfiguration(); });
  });
}

void RealtimeClient::connect() {
  wanted_ = true;
  if (socket_ || reconnectTimer_)
    return; // open, opening, or waiting for its next try
  socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  // Each handler compares its own socket with socket_, so a late signal from a replaced socket
  // changes nothing.
  QWebSocket *socket = socket_;
  QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
    if (socket == socket_)
      onConnected();
  });
  QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
    if (socket == socket_)
      onDisconnected();
  });
  // One close can raise both this signal and "disconnected". The first to arrive clears socket_
  // through onDisconnected(), so the second fails the check.
  QObject::connect(socket, &QWebSocket::stateChanged, this,
                   [this, socket](QAbstractSocket::SocketState state) {
                     // A connection that never opened ends here without "disconnected".
                     if (socket == socket_ && state == QAbstractSocket::UnconnectedState)
                       onDisconnected();
                   });
  QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
    if (socket == socket_)
      onText(text);
  });
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
    if (socket != socket_)
      return;
    malformed_++;
    backendLogWarning(QStringLiteral("realtime: a binary frame of %1 bytes was skipped").arg(bytes.size()));
  });
  socket->open(endpoint_);
}

void RealtimeClient::disconnect() {
  wanted_ = false;
  if (reconnectTimer_) {
    Clock::instance().cancelTimer(reconnectTimer_);
    reconnectTimer_ = 0;
  }
  heartbeat_.stop();
  pendingHeartbeat_.reset();
  const bool wasOpen = open_;
  // Cleared before the channels are told, so a push() from one of their callbacks returns false.
  open_ = false;
  abortSocket();
  // The session that owned the channels is over: they are closed, not failed.
  const std::vector<RealtimeChannel *> channels = channels_;
  for (RealtimeChannel *channel : channels) {
    // No reply can arrive on the aborted socket, so a leave still waiting is completed here.
    if (channel->state_ == RealtimeChannel::State::leaving) {
      channel->finishLeave(QStringLiteral("ok"));
      continue;
    }
    // Read before the fields are reset; a channel that was never subscribed gets no "closed"
    // report.
    const bool wasActive = channel->wanted_ || channel->state_ != RealtimeChannel::State::closed;
    channel->wanted_ = false;
    channel->cancelTimers();
    channel->state_ = RealtimeChannel::State::closed;
    if (wasActive)
      channel->report(RealtimeSubscribeStatus::closed);
  }
  if (wasOpen)
    Q_EMIT closed();
}

void RealtimeClient::abortSocket() {
  if (!socket_)
    return;
  // The member is cleared first so that connect() can make a new socket. Deletion is deferred
  // because this may be running inside one of the socket's own signals.
  QWebSocket *socket = std::exchange(socket_, nullptr);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void RealtimeClient::setAuth(const QString &accessToken) {
  if (token_ == accessToken)
    return;
  token_ = accessToken;
  const std::vector<RealtimeChannel *> channels = channels_;
  // Sends joinToken() rather than the argument, so that clearing the token falls back to the
  // public key.
  for (RealtimeChannel *channel : channels)
    channel->pushToken(joinToken());
}

// Nothing is queued: without an open connection the frame is dropped and the result is false. True
// means only that the frame was handed to the socket, not that it arrived.
bool RealtimeClient::push(const QString &topic, const QString &event, const BackendJson &payload,
                          const QString &ref, const std::optional<QString> &joinRef) {
  if (!open_ || !socket_)
    return false;
  BackendJson frame = BackendJson::object();
  frame["topic"] = backend_json::text(topic);
  frame["event"] = backend_json::text(event);
  frame["payload"] = payload;
  frame["ref"] = backend_json::text(ref);
  if (joinRef)
    frame["join_ref"] = backend_json::text(*joinRef);
  socket_->sendTextMessage(QString::fromUtf8(backend_json::dump(frame)));
  return true;
}

void RealtimeClient::onConnected() {
  // Must be set before the channels are told, since push() refuses to send until then.
  open_ = true;
  reconnectAttempts_ = 0;
  pendingHeartbeat_.reset();
  heartbeat_.start(options_.heartbeatIntervalMs, this, [this] { heartbeat(); });
  backendLogInfo(QStringLiteral("realtime: connected"));
  Q_EMIT opened();
  const std::vector<RealtimeChannel *> channels = channels_;
  for (RealtimeChannel *channel : channels)
    channel->socketOpened();
}

void RealtimeClient::onDisconnected() {
  const bool wasOpen = open_;
  open_ = false;
  heartbeat_.stop();
  pendingHeartbeat_.reset();
  // Has to precede scheduleReconnect(), which does nothing while socket_ is set.
  abortSocket();
  // An attempt that never opened skips this block: the channels saw no connection, so only the
  // retry follows.
  if (wasOpen) {
    backendLogInfo(QStringLiteral("realtime: the connection was closed"));
    const std::vector<RealtimeChannel *> channels = channels_;
    for (RealtimeChannel *channel : channels)
      channel->socketClosed();
    Q_EMIT closed();
  }
  if (wanted_)
    scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
  if (reconnectTimer_ || socket_)
    return;
  // The first retry uses attempt 0; the count grows with each failure until onConnected() resets
  // it.
  const int wait = backoffMs(reconnectAttempts_++);
  reconnectTimer_ = Clock::instance().startTimer(wait, this, [this] {
    // Cleared before connect(), which returns early while a timer id is set.
    reconnectTimer_ = 0;
    if (wanted_)
      connect();
  });
}

// Each tick first checks that the previous heartbeat was answered, so a dead connection is noticed
// one interval after the unanswered send, 25 seconds by default.
void RealtimeClient::heartbeat() {
  if (!open_)
    return;
  if (pendingHeartbeat_) {
    // The last heartbeat was never answered: the connection is dead even
    // if the socket has not noticed yet.
    backendLogWarning(QStringLiteral("realtime: heartbeat timed out, reconnecting"));
    onDisconnected();
    return;
  }
  pendingHeartbeat_ = nextRef();
  push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), BackendJson::object(), *pendingHeartbeat_);
}

void RealtimeClient::onText(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  const std::optional<BackendJson> frame = backend_json::parse(bytes);
  const std::optional<QString> topic = frame ? backend_json::string(*frame, "topic") : std::nullopt;
  const std::optional<QString> event = frame ? backend_json::string(*frame, "event") : std::nullopt;
  if (!frame || !frame->is_object() || !topic || !event) {
    malformed_++;
    // The size only: a frame may carry row contents or tokens.
    backendLogWarning(
        QStringLiteral("realtime: a frame of %1 bytes that is not a channel message was skipped")
            .arg(bytes.size()));
    return;
  }
  const std::optional<QString> ref = backend_json::string(*frame, "ref");
  const std::optional<QString> joinRef = backend_json::string(*frame, "join_ref");
  if (*topic == QLatin1String("phoenix")) {
    // Only the reply carrying the pending ref counts as an answer; anything else on this topic is
    // ignored.
    if (*event == QLatin1String("phx_reply") && ref && pendingHeartbeat_ == ref)
      pendingHeartbeat_.reset();
    return;
  }
  const auto payloadIt = frame->find("payload");
  // A missing payload is read as an empty object, while one of another type is rejected below.
  const BackendJson payload = payloadIt != frame->end() ? *payloadIt : BackendJson::object();
  if (!payload.is_object()) {
    malformed_++;
    backendLogWarning(QStringLiteral("realtime: a message whose payload is not an object was skipped"));
    return;
  }
  const std::vector<RealtimeChannel *> channels = channels_;
  for (RealtimeChannel *channel : channels) {
    // A handler may have removed a later channel of the list.
    if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
      continue;
    if (channel->topic() == *topic)
      channel->handleMessage(*event, payload, ref, joinRef);
  }
}

} // namespace zarizo

#include "moc_realtime_client.cpp"
