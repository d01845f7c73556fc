#pragma once

#include "platform/backend/backend_json.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace zarizo::test {

// The realtime side of the fake backend: a WebSocket server on 127.0.0.1
// speaking the Phoenix channel protocol as the hosted service does
// (phx_join with the access token and row-change registrations, heartbeats,
// access_token, phx_leave, broadcasts). Row changes made through the fake's
// REST side reach every joined registration that matches them and whose
// user may see the row; deletions carry the old row's primary key only and
// go to every matching deletion registration. Tests can also broadcast,
// send raw frames and drop every connection.
class FakeRealtime : public QObject {
  Q_OBJECT
public:
  enum class Change { insert, update, remove };

  struct Access {
    QString anonKey;
    // The user of a valid (signed, unexpired) access token.
    std::function<std::optional<QString>(const QString &token)> userIdOfToken;
    // Whether the user (nullopt: the public key) may read the row.
    std::function<bool(const QString &table, const BackendJson &row, const std::optional<QString> &user)>
        visible;
    std::function<std::vector<QString>(const QString &table)> primaryKey;
    std::function<QString()> nowIso;
  };

  explicit FakeRealtime(Access access, QObject *parent = nullptr);
  ~FakeRealtime() override;

  // ws://127.0.0.1:<port>/realtime/v1/websocket
  QUrl url() const;

  void publish(const QString &table, Change change, const BackendJson &oldRow, const BackendJson &newRow);
  // A broadcast from the server side to every member of the topic ("realtime:<name>").
  void sendBroadcast(const QString &topic, const QString &event, const BackendJson &payload);
  // Sends text as one frame to every connection, as it is.
  void sendRaw(const QByteArray &text);
  // Cuts every connection without a close handshake.
  void dropConnections();
  // Answers heartbeats (on by default); off, the client must notice a dead link.
  void setAnswerHeartbeats(bool answer) { answerHeartbeats_ = answer; }
  // Refuses every join with this reason while set.
  void setRefuseJoins(std::optional<QString> reason) { refuseJoins_ = std::move(reason); }

  std::size_t connectionCount() const { return connections_.size(); }
  // Members of the topic now.
  std::size_t subscriberCount(const QString &topic) const;
  // Joins of the topic accepted since the start.
  std::size_t joinCount(const QString &topic) const;
  bool waitForSubscribers(const QString &topic, std::size_t n, int timeoutMs = 5000) const;
  // Every frame the clients sent, parsed (unparseable ones as a string).
  const std::vector<BackendJson> &framesReceived() const { return frames_; }
  void clearFrames() { frames_.clear(); }
  // Row-change messages sent so far.
  std::size_t changesSent() const { return changesSent_; }

private:
  struct Binding {
    qint64 id = 0;
    QString event;
    QString schema;
    QString table;
    std::optional<QString> filterColumn;
    QString filterOp;
    QString filterValue;
  };
  struct Join {
    QString joinRef;
    std::optional<QString> userId;
    bool self = false;
    std::vector<Binding> bindings;
  };
  struct Connection {
    QWebSocket *socket = nullptr;
    std::map<QString, Join> joins; // by topic
  };

  void onNewConnection();
  void onText(QWebSocket *socket, const QString &text);
  void reply(QWebSocket *socket, const QString &topic, const QString &ref,
             const std::optional<QString> &joinRef, const QString &status, const BackendJson &response);
  void send(QWebSocket *socket, const BackendJson &frame);
  void handleJoin(Connection &connection, const QString &topic, const BackendJson &payload,
                  const QString &ref, const std::optional<QString> &joinRef);
  Connection *find(QWebSocket *socket);
  bool filterMatches(const Binding &binding, const BackendJson &row) const;

  Access access_;
  QWebSocketServer *server_;
  std::map<QWebSocket *, Connection> connections_;
  std::vector<BackendJson> frames_;
  std::map<QString, std::size_t> joinCounts_;
  qint64 nextBindingId_ = 1000;
  bool answerHeartbeats_ = true;
  std::optional<QString> refuseJoins_;
  std::size_t changesSent_ = 0;
};

} // namespace zarizo::test
