#include "features/calendar/infrastructure/calendar_push_registry.h"

#include "features/common/api/grant_health.h"
#include "platform/async/clock.h"

#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QPromise>
#include <QRandomGenerator>
#include <QSet>

#include <array>

namespace zarizo {

namespace {

// Compares without stopping at the first difference, so the time taken
// does not tell how much of a guessed secret was right.
bool sameSecret(const QString &a, const QString &b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  if (x.size() != y.size() || x.isEmpty())
    return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < x.size(); ++i)
    diff |= static_cast<unsigned char>(x[i] ^ y[i]);
  return diff == 0;
}

Q_LOGGING_CATEGORY(lcPushRegistry, "zarizo.calendar.push.registry")

void logPushRegistry(const char *what, const char *why) {
  qCWarning(lcPushRegistry) << what << why;
}

std::function<CalendarPushRegistry::Store()> &pushStoreFactory() {
  static std::function<CalendarPushRegistry::Store()> make;
  return make;
}

QString providerName(CalendarPushProvider provider) {
  return provider == CalendarPushProvider::google ? QStringLiteral("google") : QStringLiteral("microsoft");
}

} // namespace

void setCalendarPushStore(std::function<CalendarPushRegistry::Store()> make) {
  pushStoreFactory() = std::move(make);
}

CalendarPushRegistry::CalendarPushRegistry(Store store) : store_(std::move(store)), loaded_(false) {}

Json CalendarPushRegistry::toJson(const CalendarPushChannel &channel) {
  Json out = Json::object();
  out["provider"] = providerName(channel.provider);
  out["id"] = channel.id;
  out["resourceId"] = channel.resourceId;
  out["secret"] = channel.secret;
  out["calendar"] = channel.resource.isEmpty() ? channel.calendar.toJson() : Json();
  out["accountEmail"] = channel.accountEmail;
  out["expiration"] = channel.expiration.isValid() ? Json(channel.expiration.toMSecsSinceEpoch()) : Json();
  out["resource"] = channel.resource;
  return out;
}

std::optional<CalendarPushChannel> CalendarPushRegistry::fromJson(const Json &json) {
  if (!json.is_object())
    return std::nullopt;
  auto textOf = [&](const char *key) {
    auto found = json.find(key);
    return found != json.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                     : QString();
  };
  CalendarPushChannel channel;
  const QString provider = textOf("provider");
  if (provider == providerName(CalendarPushProvider::google))
    channel.provider = CalendarPushProvider::google;
  else if (provider == providerName(CalendarPushProvider::microsoft))
    channel.provider = CalendarPushProvider::microsoft;
  else
    return std::nullopt;
  channel.id = textOf("id");
  channel.resourceId = textOf("resourceId");
  channel.secret = textOf("secret");
  channel.accountEmail = textOf("accountEmail");
  channel.resource = textOf("resource");
  if (channel.id.isEmpty() || channel.secret.isEmpty())
    return std::nullopt;
  if (auto at = json.find("expiration"); at != json.end() && at->is_number_integer())
    channel.expiration = QDateTime::fromMSecsSinceEpoch(at->get<qint64>(), QTimeZone::utc());
  if (auto calendar = json.find("calendar"); calendar != json.end() && calendar->is_object()) {
    try {
      channel.calendar = CalendarEntity::fromJson(*calendar);
    } catch (const std::exception &) {
      return std::nullopt;
    }
  } else if (channel.resource.isEmpty()) {
    return std::nullopt;
  }
  return channel;
}

QCoro::Task<void> CalendarPushRegistry::load() {
  if (loaded_)
    co_return;
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  whenLoaded([promise] { promise->finish(); });
  co_await done;
}

void CalendarPushRegistry::whenLoaded(std::function<void()> then) {
  if (loaded_) {
    if (then)
      then();
    return;
  }
  waiting_.push_back(std::move(then));
  if (loading_)
    return;
  loading_ = true;
  auto reading = readStore();
  (void)reading;
}

QCoro::Task<void> CalendarPushRegistry::readStore() {
  // The registry stays while the store answers.
  const std::shared_ptr<CalendarPushRegistry> self = shared_from_this();
  std::optional<QByteArray> kept;
  try {
    auto reading = store_->read();
    kept = co_await std::move(reading);
  } catch (const std::exception &e) {
    logPushRegistry("the kept push channels could not be read:", e.what());
  }
  const QDateTime now = Clock::instance().now();
  if (kept)
    if (const std::optional<Json> list = json::tryParse(*kept); list && list->is_array())
      for (const Json &item : *list) {
        std::optional<CalendarPushChannel> channel = fromJson(item);
        // One put meanwhile is newer than the kept one of the same id.
        if (channel && (!channel->expiration.isValid() || channel->expiration > now) &&
            !find(channel->provider, channel->id))
          channels_.push_back(std::move(*channel));
      }
  loaded_ = true;
  loading_ = false;
  for (std::function<void()> &then : std::exchange(waiting_, {}))
    if (then)
      then();
}

void CalendarPushRegistry::changed() {
  if (!store_)
    return;
  dirty_ = true;
  if (writing_)
    return;
  auto writing = writeStore();
  (void)writing;
}

QCoro::Task<void> CalendarPushRegistry::writeStore() {
  const std::shared_ptr<CalendarPushRegistry> self = weak_from_this().lock();
  if (!self)
    co_return;
  writing_ = true;
  // What was kept before is read first: writing over it unread would lose it.
  auto loading = load();
  co_await std::move(loading);
  while (dirty_) {
    dirty_ = false;
    Json list = Json::array();
    for (const CalendarPushChannel &c : channels_)
      list.push_back(toJson(c));
    try {
      auto writing = store_->write(json::dump(list));
      co_await std::move(writing);
    } catch (const std::exception &e) {
      logPushRegistry("the push channels could not be kept:", e.what());
    }
  }
  writing_ = false;
}

void CalendarPushRegistry::clear() {
  channels_.clear();
  changed();
}

QString CalendarPushRegistry::newSecret() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char *>(words.data()), int(sizeof(words)));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void CalendarPushRegistry::put(CalendarPushChannel channel) {
  std::erase_if(channels_, [&](const CalendarPushChannel &c) {
    return c.provider == channel.provider && c.id == channel.id;
  });
  channels_.push_back(std::move(channel));
  changed();
}

void CalendarPushRegistry::remove(CalendarPushProvider provider, const QString &id) {
  if (std::erase_if(channels_,
                    [&](const CalendarPushChannel &c) { return c.provider == provider && c.id == id; }) > 0)
    changed();
}

std::optional<CalendarPushChannel> CalendarPushRegistry::find(CalendarPushProvider provider,
                                                              const QString &id) const {
  for (const CalendarPushChannel &c : channels_)
    if (c.provider == provider && c.id == id)
      return c;
  return std::nullopt;
}

std::vector<CalendarPushChannel> CalendarPushRegistry::channels(CalendarPushProvider provider) const {
  std::vector<CalendarPushChannel> out;
  for (const CalendarPushChannel &c : channels_)
    if (c.provider == provider)
      out.push_back(c);
  return out;
}

std::optional<CalendarPushChannel> CalendarPushRegistry::verify(CalendarPushProvider provider,
                                                                const QString &secret,
                                                                const std::optional<QString> &id) const {
  const QDateTime now = Clock::instance().now();
  std::optional<CalendarPushChannel> match;
  for (const CalendarPushChannel &c : channels_) {
    // Every entry is compared, so the answer takes as long for a miss.
    const bool same = sameSecret(c.secret, secret);
    if (same && c.provider == provider && (!id || *id == c.id) &&
        (!c.expiration.isValid() || c.expiration > now))
      match = c;
  }
  return match;
}

const Provider<CalendarPushRegistry> calendarPushRegistryProvider("calendarPushRegistryProvider", [](Ref &) {
  if (const auto &make = pushStoreFactory()) {
    auto registry = std::make_shared<CalendarPushRegistry>(make());
    // Read at once: a notice for a channel of the last run may come first.
    registry->whenLoaded({});
    return registry;
  }
  return std::make_shared<CalendarPushRegistry>();
});

} // namespace zarizo

namespace zarizo::calendar_push_http {

QCoro::Task<Result<HttpAnswer>> send(const CredentialedHttp &http, ApiProvider provider,
                                     std::function<void(const OAuthEntity &, bool)> grantChecked,
                                     OAuthEntity account, QString accessToken, QByteArray method, QUrl url,
                                     std::optional<Json> body) {
  QNetworkRequest request(url);
  QByteArray payload;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    payload = json::dump(*body);
  }
  auto sending = http.send(method, request, payload, Credentials::bearer(accessToken));
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (answer && grantChecked)
    if (const std::optional<bool> broken =
            GrantHealth::verdictOf(provider, answer.value().status, answer.value().body))
      grantChecked(account, *broken);
  co_return answer;
}

} // namespace zarizo::calendar_push_http

namespace zarizo {

QCoro::Task<void> CalendarPushRegistration::submit(Request request, Step step) {
  pending_ = std::move(request);
  if (running_)
    co_return;
  running_ = true;
  while (pending_) {
    Request next = *std::exchange(pending_, std::nullopt);
    auto running = step(std::move(next));
    co_await std::move(running);
  }
  running_ = false;
}

QCoro::Task<QMap<QString, QString>>
CalendarPushRegistration::tokensOf(std::function<QCoro::Task<Result<QString>>(OAuthEntity)> accessToken,
                                   QList<OAuthEntity> accounts, std::function<void(const QString &)> log) {
  QMap<QString, QString> tokens;
  for (const OAuthEntity &account : accounts) {
    if (tokens.contains(account.email))
      continue;
    auto asking = accessToken(account);
    Result<QString> token = co_await std::move(asking);
    if (token)
      tokens.insert(account.email, token.value());
    else
      log(QStringLiteral("no token for %1: %2").arg(account.email, token.failure().messageText()));
  }
  co_return tokens;
}

std::vector<CalendarPushRegistration::Target> CalendarPushRegistration::targets(
    const QList<CalendarEntity> &calendars, const std::function<bool(const CalendarEntity &)> &own,
    const std::function<std::optional<OAuthEntity>(const CalendarEntity &)> &accountOf,
    const QMap<QString, QString> &tokens) {
  std::vector<Target> out;
  QSet<QString> seen;
  for (const CalendarEntity &calendar : calendars) {
    const QString key = CalendarEntityX::uniqueId(calendar);
    if (!own(calendar) || seen.contains(key))
      continue;
    seen.insert(key);
    const std::optional<OAuthEntity> account = accountOf(calendar);
    if (!account || !tokens.contains(account->email))
      continue;
    out.push_back(Target{calendar, *account, tokens.value(account->email)});
  }
  return out;
}

} // namespace zarizo
