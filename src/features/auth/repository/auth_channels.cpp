// The per-user realtime channels of AuthRepository.
#include "features/auth/infrastructure/local_notification_sender.h"
#include "features/auth/repository/auth_repository.h"
#include "platform/backend/backend_client.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

namespace zarizo {

struct AuthRepository::ChannelSlots {
  QPointer<RealtimeChannel> user;
  QPointer<RealtimeChannel> noti;
  int userRetries = 0;
  int notiRetries = 0;
};

namespace {

Q_LOGGING_CATEGORY(lcChannels, "zarizo.auth.channels")

void logChannelDebug(const QString &text) {
  qCDebug(lcChannels).noquote() << text;
}

const QString kPublic = QStringLiteral("public");

bool containsText(const QStringList &list, const QString &value) {
  return list.contains(value, Qt::CaseInsensitive);
}

std::optional<ConnectedAccounts> connectedNow() {
  const auto &source = authRepositoryServices().connectedAccounts;
  return source ? source() : std::nullopt;
}

// Whether a broadcast names an account connected on this device.
bool accountConnected(const QString &event, const QString &key) {
  const std::optional<ConnectedAccounts> accounts = connectedNow();
  bool ok = false;
  if (accounts) {
    if (event == QLatin1String("gcal_changed"))
      ok = accounts->hasGoogleCalendar &&
           (!accounts->googleCalendarIds || accounts->googleCalendarIds->contains(key));
    else if (event == QLatin1String("gmail_changed"))
      ok = containsText(accounts->gmailAddresses, key);
    else if (event == QLatin1String("outlook_cal_changed"))
      ok = accounts->hasOutlookCalendar;
    else if (event == QLatin1String("outlook_mail_changed"))
      ok = containsText(accounts->outlookMailAddresses, key);
    else if (event == QLatin1String("slack_changed"))
      ok = accounts->slackTeamIds.contains(key);
  }
  if (!ok)
    logChannelDebug(
        QStringLiteral("a %1 broadcast for an account not connected here was dropped").arg(event));
  return ok;
}

// The broadcast's fields, which must be texts (a missing or wrongly typed
// one throws, and the channel logs it: the handler is not called).
QString field(const Json &message, const char *key) {
  auto payload = message.find("payload");
  if (payload == message.end() || !payload->is_object())
    throw JsonFormatError("the broadcast has no payload");
  return json::reqString(*payload, key);
}

void callSafely(const std::function<void()> &fn) {
  try {
    fn();
  } catch (...) {
    // A handler's error never reaches the channel.
  }
}

RealtimeChannel::ChangeCallback rowHandler(RecordCallback callback) {
  return [callback](const PostgresChangePayload &change) {
    if (callback)
      callSafely([&] { callback(change.newRecord); });
  };
}

RealtimeChannel::ChangeCallback deletionHandler(std::function<void(const QString &)> callback) {
  return [callback](const PostgresChangePayload &change) {
    auto id = change.oldRecord.find("id");
    if (id == change.oldRecord.end() || !id->is_string() || !callback)
      return;
    const QString text = QString::fromStdString(id->get<std::string>());
    callSafely([&] { callback(text); });
  };
}

// Keeps what identifies a chat message or reaction and nothing of its
// content: the handler refetches the message from the chat service.
Json chatEventHint(const Json &event) {
  static const char *const kept[] = {"type",      "subtype",    "channel", "channel_type", "ts",
                                     "thread_ts", "event_ts",   "user",    "team",         "reaction",
                                     "item_user", "deleted_ts", "hidden",  "client_msg_id"};
  static const char *const keptInner[] = {"type", "subtype", "ts", "thread_ts", "user", "team"};
  Json out = Json::object();
  for (const char *key : kept)
    if (event.contains(key))
      out[key] = event[key];
  if (event.contains("item") && event["item"].is_object()) {
    Json item = Json::object();
    for (const char *key : {"type", "channel", "ts"})
      if (event["item"].contains(key))
        item[key] = event["item"][key];
    out["item"] = std::move(item);
  }
  for (const char *inner : {"message", "previous_message"}) {
    if (!event.contains(inner) || !event[inner].is_object())
      continue;
    Json part = Json::object();
    for (const char *key : keptInner)
      if (event[inner].contains(key))
        part[key] = event[inner][key];
    out[inner] = std::move(part);
  }
  return out;
}

int retryDelayMs(BackendClient &client, int attempt) {
  return realtimeBackoffMs(attempt, client.realtime().options(),
                           QRandomGenerator::global()->generateDouble());
}

QCoro::Task<void> attachUser(std::shared_ptr<AuthRepository::ChannelSlots> slots,
                             UserChannelCallbacks callbacks);
QCoro::Task<void> attachNoti(std::shared_ptr<AuthRepository::ChannelSlots> slots, QString name);

// After an error or a time-out the channel is let go (so that it cannot
// rejoin next to its replacement) and attached afresh after a back-off.
template <class Reattach>
void onChannelFailed(BackendClient &client, QPointer<RealtimeChannel> &slot, RealtimeChannel *channel,
                     int &retries, Reattach reattach) {
  if (slot != channel)
    return;
  slot.clear();
  client.realtime().removeChannel(channel);
  const int wait = retryDelayMs(client, retries++);
  Clock::instance().startTimer(wait, &client.realtime(), std::move(reattach));
}

QCoro::Task<void> attachUser(std::shared_ptr<AuthRepository::ChannelSlots> slots,
                             UserChannelCallbacks callbacks) {
  QPointer<BackendClient> client = BackendClient::instance();
  if (!client)
    co_return;
  const auto session = client->auth().currentSession();
  if (!session)
    co_return;
  if (QPointer<RealtimeChannel> old = std::exchange(slots->user, nullptr)) {
    auto leaving = old->unsubscribe();
    const QString answer = co_await leaving;
    Q_UNUSED(answer);
    if (!client || !client->auth().currentSession())
      co_return;
  }
  const QString userId = client->auth().currentSession()->user.id();
  RealtimeChannel *channel = client->channel(userId);
  const auto tasks = QStringLiteral("tasks");
  const auto inbox = QStringLiteral("inbox_config");
  const auto unread = QStringLiteral("message_unread");

  auto userRow = [callbacks](const PostgresChangePayload &change) {
    std::optional<UserEntity> user;
    try {
      user.emplace(UserEntity::fromJson(change.newRecord));
    } catch (...) {
      return;
    }
    if (callbacks.onUserChanged)
      callSafely([&] { callbacks.onUserChanged(*user); });
  };
  channel->onPostgresChanges(PostgresChangeEvent::update, kPublic, QStringLiteral("users"),
                             Filter::eq(QStringLiteral("id"), userId), userRow);
  channel->onPostgresChanges(PostgresChangeEvent::insert, kPublic, tasks,
                             Filter::eq(QStringLiteral("owner_id"), userId),
                             rowHandler(callbacks.onTaskChanged));
  channel->onPostgresChanges(PostgresChangeEvent::update, kPublic, tasks,
                             Filter::eq(QStringLiteral("owner_id"), userId),
                             rowHandler(callbacks.onTaskChanged));
  channel->onPostgresChanges(PostgresChangeEvent::remove, kPublic, tasks, std::nullopt,
                             deletionHandler(callbacks.onTaskDeleted));
  channel->onPostgresChanges(PostgresChangeEvent::insert, kPublic, inbox,
                             Filter::eq(QStringLiteral("user_id"), userId),
                             rowHandler(callbacks.onInboxConfigChanged));
  channel->onPostgresChanges(PostgresChangeEvent::update, kPublic, inbox,
                             Filter::eq(QStringLiteral("user_id"), userId),
                             rowHandler(callbacks.onInboxConfigChanged));
  channel->onPostgresChanges(PostgresChangeEvent::remove, kPublic, inbox, std::nullopt,
                             deletionHandler(callbacks.onInboxConfigDeleted));
  channel->onPostgresChanges(PostgresChangeEvent::insert, kPublic, unread,
                             Filter::eq(QStringLiteral("user_id"), userId),
                             rowHandler(callbacks.onMessageUnreadChanged));
  channel->onPostgresChanges(PostgresChangeEvent::update, kPublic, unread,
                             Filter::eq(QStringLiteral("user_id"), userId),
                             rowHandler(callbacks.onMessageUnreadChanged));

  channel->onBroadcast(QStringLiteral("gcal_changed"), [callbacks](const Json &m) {
    const QString calendarId = field(m, "calendarId");
    if (accountConnected(QStringLiteral("gcal_changed"), calendarId) && callbacks.onGcalChanged)
      callSafely([&] { callbacks.onGcalChanged(calendarId); });
  });
  channel->onBroadcast(QStringLiteral("gmail_changed"), [callbacks](const Json &m) {
    const QString historyId = field(m, "historyId");
    const QString email = field(m, "email");
    if (accountConnected(QStringLiteral("gmail_changed"), email) && callbacks.onGmailChanged)
      callSafely([&] { callbacks.onGmailChanged(historyId, email); });
  });
  channel->onBroadcast(QStringLiteral("outlook_cal_changed"), [callbacks](const Json &m) {
    const QString eventId = field(m, "eventId");
    if (accountConnected(QStringLiteral("outlook_cal_changed"), eventId) && callbacks.onOutlookCalChanged)
      callSafely([&] { callbacks.onOutlookCalChanged(eventId); });
  });
  channel->onBroadcast(QStringLiteral("outlook_mail_changed"), [callbacks](const Json &m) {
    const QString messageId = field(m, "messageId");
    const QString email = field(m, "email");
    const QString changeType = field(m, "changeType");
    if (accountConnected(QStringLiteral("outlook_mail_changed"), email) && callbacks.onOutlookMailChanged)
      callSafely([&] { callbacks.onOutlookMailChanged(messageId, email, changeType); });
  });
  channel->onBroadcast(QStringLiteral("slack_changed"), [callbacks](const Json &m) {
    const Json &payload = m.at("payload");
    const Json &body = payload.at("body");
    const QString teamId = field(m, "teamId");
    if (!body.is_object() || !body.contains("event") || !body["event"].is_object())
      throw JsonFormatError("slack_changed without an event");
    Json event = body["event"];
    event["team"] = teamId.toStdString();
    const QString type = json::optString(event, "type").value_or(QString());
    if (type != QLatin1String("message") && type != QLatin1String("reaction_added") &&
        type != QLatin1String("reaction_removed"))
      return;
    if (!accountConnected(QStringLiteral("slack_changed"), teamId) || !callbacks.onSlackChanged)
      return;
    const Json record = {{"messageEventType", "slack"}, {"_messageEvent", chatEventHint(event)}};
    callSafely([&] { callbacks.onSlackChanged(record); });
  });

  if (callbacks.beforeSubscribe)
    callSafely([&] { callbacks.beforeSubscribe(*channel); });

  std::weak_ptr<AuthRepository::ChannelSlots> weak = slots;
  QPointer<RealtimeChannel> self = channel;
  channel->subscribe([weak, self, callbacks, client](RealtimeSubscribeStatus status, const QString &) {
    auto slots = weak.lock();
    if (!slots || !client)
      return;
    switch (status) {
    case RealtimeSubscribeStatus::subscribed:
      if (slots->user == self) {
        const bool afterLoss = slots->userRetries > 0;
        slots->userRetries = 0;
        if (afterLoss && callbacks.onRejoined)
          callSafely([&] { callbacks.onRejoined(); });
      }
      break;
    case RealtimeSubscribeStatus::closed:
      if (slots->user == self)
        slots->user.clear();
      break;
    case RealtimeSubscribeStatus::channelError:
    case RealtimeSubscribeStatus::timedOut:
      onChannelFailed(*client, slots->user, self, slots->userRetries, [weak, callbacks] {
        if (auto again = weak.lock())
          attachUser(again, callbacks);
      });
      break;
    }
  });
  slots->user = channel;
}

QCoro::Task<void> attachNoti(std::shared_ptr<AuthRepository::ChannelSlots> slots, QString name) {
  QPointer<BackendClient> client = BackendClient::instance();
  if (!client || name.isEmpty())
    co_return;
  if (QPointer<RealtimeChannel> old = std::exchange(slots->noti, nullptr)) {
    auto leaving = old->unsubscribe();
    const QString answer = co_await leaving;
    Q_UNUSED(answer);
    if (!client)
      co_return;
  }
  RealtimeChannel *channel = client->channel(name);
  channel->onBroadcast(QStringLiteral("notification_sent"), [](const Json &message) {
    // Throws for a payload without its required fields: nothing is shown.
    LocalNotificationRequest request =
        LocalNotificationRequest::fromBroadcast(message, int(QRandomGenerator::global()->bounded(10000)));
    const auto &show = authRepositoryServices().showNotification;
    if (show)
      show(std::move(request));
    else
      sendLocalNotificationCore(std::move(request));
  });
  std::weak_ptr<AuthRepository::ChannelSlots> weak = slots;
  QPointer<RealtimeChannel> self = channel;
  channel->subscribe([weak, self, name, client](RealtimeSubscribeStatus status, const QString &) {
    auto slots = weak.lock();
    if (!slots || !client)
      return;
    switch (status) {
    case RealtimeSubscribeStatus::subscribed:
      if (slots->noti == self)
        slots->notiRetries = 0;
      break;
    case RealtimeSubscribeStatus::closed:
      if (slots->noti == self)
        slots->noti.clear();
      break;
    case RealtimeSubscribeStatus::channelError:
    case RealtimeSubscribeStatus::timedOut:
      onChannelFailed(*client, slots->noti, self, slots->notiRetries, [weak, name] {
        if (auto again = weak.lock())
          attachNoti(again, name);
      });
      break;
    }
  });
  slots->noti = channel;
}

} // namespace

std::shared_ptr<AuthRepository::ChannelSlots> AuthRepository::makeChannelSlots() {
  return std::make_shared<ChannelSlots>();
}

QCoro::Task<void> AuthRepository::attachUserChannelListener(UserChannelCallbacks callbacks) {
  std::shared_ptr<ChannelSlots> slots = channels_;
  // Attached afresh by its owner (who refreshes what it shows itself): the
  // join that follows is no rejoin after a loss.
  slots->userRetries = 0;
  auto attach = attachUser(slots, std::move(callbacks));
  co_await attach;
}

QCoro::Task<void> AuthRepository::attachNotiChannelListener(QString name) {
  std::shared_ptr<ChannelSlots> slots = channels_;
  auto attach = attachNoti(slots, std::move(name));
  co_await attach;
}

bool AuthRepository::isUserListenerConnected() const {
  BackendClient *client = BackendClient::instance();
  return client && client->hasRealtime() && client->realtime().isConnected() && !channels_->user.isNull();
}

bool AuthRepository::isNotiListenerConnected() const {
  BackendClient *client = BackendClient::instance();
  return client && client->hasRealtime() && client->realtime().isConnected() && !channels_->noti.isNull();
}

} // namespace zarizo
