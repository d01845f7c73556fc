#pragma once

#include "platform/async/clock.h"
#include "platform/backend/backend_json.h"
#include "platform/backend/realtime_channel.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QWebSocket;

namespace zarizo {

struct RealtimeOptions {
  int heartbeatIntervalMs = 25'000;
  // A join or leave without an answer after this long has timed out.
  int timeoutMs = 10'000;
  // Waits before reconnecting (and rejoining a channel): base * 2^attempt,
  // capped at max, with up to `jitter` of it taken off at random so that
  // clients dropped together do not all return at the same instant.
  int backoffBaseMs = 1'000;
  int backoffMaxMs = 30'000;
  double jitter = 0.5;
};

// The wait before retry number `attempt` (0 for the first) for a random
// draw in [0, 1).
int realtimeBackoffMs(int attempt, const RealtimeOptions &options, double random01);

// Our client of the backend's realtime service: one WebSocket speaking the
// Phoenix channel protocol (JSON frames {topic, event, payload, ref,
// join_ref}), heartbeats on the process clock, channels joined with the
// access token, reconnection with back-off after a drop, and a fresh token
// pushed to every joined channel when the session is refreshed. A frame that
// cannot be read is logged (its size, never its text) and skipped; the
// connection stays up.
class RealtimeClient : public QObject {
  Q_OBJECT
public:
  // endpoint: ws(s)://host/realtime/v1/websocket?apikey=...&vsn=1.0.0
  RealtimeClient(QUrl endpoint, QString apiKey, RealtimeOptions options = {}, QObject *parent = nullptr);
  ~RealtimeClient() override;

  const RealtimeOptions &options() const { return options_; }

  // A new channel on the topic "realtime:" + name. Connects when needed.
  RealtimeChannel *channel(const QString &name, RealtimeChannelOptions options = {});
  // Leaves the channel (without waiting) and deletes it.
  void removeChannel(RealtimeChannel *channel);
  void removeAllChannels();
  const std::vector<RealtimeChannel *> &channels() const { return channels_; }

  void connect();
  // Starts, on a pool thread and once per process, the TLS set-up that the
  // first socket's construction does (the TLS plugin, its libraries, the
  // system's certificates): some ten milliseconds that otherwise fall on
  // the UI thread where connect() first runs. A socket made meanwhile waits for
  // it to end.
  static void prepareTransport();
  // Closes the connection and stops reconnecting; channels are told "closed".
  void disconnect();
  bool isConnected() const { return open_; }

  // The token channels join with (and push as "access_token"); empty means
  // the public key. Pushed at once to every joined channel.
  void setAuth(const QString &accessToken);
  QString joinToken() const { return token_.isEmpty() ? apiKey_ : token_; }

  // Frames skipped because they could not be read (diagnostics and tests).
  quint64 malformedFrames() const { return malformed_; }

  // Test seam: the random source of the back-off jitter.
  void setRandomSource(std::function<double()> random01) { random_ = std::move(random01); }

Q_SIGNALS:
  void opened();
  void closed();

private:
  friend class RealtimeChannel;
  QString nextRef();
  bool push(const QString &topic, const QString &event, const BackendJson &payload, const QString &ref,
            const std::optional<QString> &joinRef = std::nullopt);
  void forget(RealtimeChannel *channel);
  int backoffMs(int attempt) const;

  void onConnected();
  void onDisconnected();
  void onText(const QString &text);
  void heartbeat();
  void scheduleReconnect();
  void abortSocket();

  QUrl endpoint_;
  QString apiKey_;
  RealtimeOptions options_;
  QString token_;
  QWebSocket *socket_ = nullptr;
  bool open_ = false;
  bool wanted_ = false;
  std::vector<RealtimeChannel *> channels_;
  quint64 ref_ = 0;
  std::optional<QString> pendingHeartbeat_;
  PeriodicTimer heartbeat_;
  Clock::TimerId reconnectTimer_ = 0;
  int reconnectAttempts_ = 0;
  quint64 malformed_ = 0;
  std::function<double()> random_;
};

} // namespace zarizo
