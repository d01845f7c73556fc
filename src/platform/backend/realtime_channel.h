#pragma once

#include "platform/async/clock.h"
#include "platform/backend/backend_json.h"
#include "platform/backend/query_builder.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

template <class T> class QPromise;

namespace zarizo {

class RealtimeClient;

// What a channel tells its subscriber about its join.
enum class RealtimeSubscribeStatus { subscribed, timedOut, closed, channelError };
// "SUBSCRIBED", "TIMED_OUT", "CLOSED", "CHANNEL_ERROR"
QString realtimeSubscribeStatusName(RealtimeSubscribeStatus status);

// The kind of row change a registration asks for; `all` is "*".
enum class PostgresChangeEvent { all, insert, update, remove };
// "*", "INSERT", "UPDATE", "DELETE"
QString postgresChangeEventName(PostgresChangeEvent event);
std::optional<PostgresChangeEvent> postgresChangeEventFromName(const QString &name);

// One row change as the realtime service delivers it.
struct PostgresChangePayload {
  QString schema;
  QString table;
  QString commitTimestamp;
  PostgresChangeEvent eventType = PostgresChangeEvent::insert;
  BackendJson newRecord = BackendJson::object(); // empty for deletions
  BackendJson oldRecord = BackendJson::object(); // the primary key (or more) for updates and deletions
  BackendJson errors;                            // null unless the service reports some
};

struct RealtimeChannelOptions {
  bool broadcastSelf = false;
  bool broadcastAck = false;
  QString presenceKey;
  // A private channel is authorised by the service's access rules on the
  // topic; a public one takes broadcasts from anyone holding the public key.
  bool isPrivate = false;
};

// One topic on the realtime connection: its registrations (row changes and
// broadcasts), its join and its rejoins. Made by RealtimeClient::channel;
// the client owns it. Callbacks run on the owning thread in the order the
// service delivered the messages; an exception from a callback is logged
// and swallowed, so one bad handler never stops the channel.
class RealtimeChannel : public QObject {
  Q_OBJECT
public:
  enum class State { closed, joining, joined, leaving, errored };
  using StatusCallback = std::function<void(RealtimeSubscribeStatus status, const QString &error)>;
  using ChangeCallback = std::function<void(const PostgresChangePayload &change)>;
  // The whole broadcast message: {"type": "broadcast", "event": ..., "payload": {...}}.
  using BroadcastCallback = std::function<void(const BackendJson &message)>;

  ~RealtimeChannel() override;

  const QString &topic() const { return topic_; }
  State state() const { return state_; }
  bool isJoined() const { return state_ == State::joined; }

  // Registrations are sent with the join; add them before subscribe().
  // filter: one comparison on a column, e.g. Filter::eq("user_id", id).
  RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, QString schema, QString table,
                                     std::optional<Filter> filter, ChangeCallback callback);
  // event "*" receives every broadcast.
  RealtimeChannel &onBroadcast(QString event, BroadcastCallback callback);

  // Joins now (or as soon as the connection is open) and keeps the channel
  // joined: after an error, a time-out or a dropped connection it rejoins
  // on its own with exponential back-off and jitter. Every outcome goes to
  // callback.
  void subscribe(StatusCallback callback = {});
  // Leaves the topic and stops rejoining; answers "ok", "timed out" or
  // "error". The client then forgets the channel.
  QCoro::Task<QString> unsubscribe();
  // Sends a broadcast to the topic's other members; false when not joined.
  bool sendBroadcast(const QString &event, const BackendJson &payload);

  // "column=op.value" as the realtime service reads a row filter.
  static QString filterText(const Filter &filter);

private:
  friend class RealtimeClient;
  RealtimeChannel(RealtimeClient *client, QString topic, RealtimeChannelOptions options);

  struct ChangeBinding {
    PostgresChangeEvent event;
    QString schema;
    QString table;
    std::optional<QString> filter;
    ChangeCallback callback;
    std::optional<qint64> serverId;
  };
  struct BroadcastBinding {
    QString event;
    BroadcastCallback callback;
  };

  // From the client.
  void handleMessage(const QString &event, const BackendJson &payload, const std::optional<QString> &ref,
                     const std::optional<QString> &joinRef);
  void socketOpened();
  void socketClosed();
  void pushToken(const QString &token);
  bool wantsJoin() const { return wanted_; }

  void sendJoin();
  void handleJoinReply(const BackendJson &payload);
  void handleChange(const BackendJson &payload);
  void handleBroadcast(const BackendJson &payload);
  void fail(RealtimeSubscribeStatus status, const QString &error);
  void scheduleRejoin();
  void cancelTimers();
  void report(RealtimeSubscribeStatus status, const QString &error = QString());
  QFuture<QString> leave();
  void finishLeave(const QString &answer);

  RealtimeClient *client_;
  QString topic_;
  RealtimeChannelOptions options_;
  State state_ = State::closed;
  bool wanted_ = false; // subscribed and not left
  std::vector<ChangeBinding> changes_;
  std::vector<BroadcastBinding> broadcasts_;
  StatusCallback status_;
  QString joinRef_;
  QString leaveRef_;
  Clock::TimerId joinTimer_ = 0;
  Clock::TimerId rejoinTimer_ = 0;
  Clock::TimerId leaveTimer_ = 0;
  int rejoinAttempts_ = 0;
  std::shared_ptr<QPromise<QString>> leaving_;
};

} // namespace zarizo
