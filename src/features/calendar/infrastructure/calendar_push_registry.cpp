#include "features/calendar/infrastructure/calendar_push_registry.h"

#include "features/common/api/grant_health.h"
#include "platform/async/clock.h"

#include <QByteArray>
#include <QNetworkRequest>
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

} // namespace

QString CalendarPushRegistry::newSecret() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char *>(words.data()), int(sizeof(words)));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void CalendarPushRegistry::put(CalendarPushChannel channel) {
  remove(channel.provider, channel.id);
  channels_.push_back(std::move(channel));
}

void CalendarPushRegistry::remove(CalendarPushProvider provider, const QString &id) {
  std::erase_if(channels_,
                [&](const CalendarPushChannel &c) { return c.provider == provider && c.id == id; });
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
