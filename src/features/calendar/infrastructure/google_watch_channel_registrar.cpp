#include "features/calendar/infrastructure/google_watch_channel_registrar.h"

#include "features/calendar/infrastructure/google_calendar_datasource.h"
#include "features/common/api/query_encoding.h"
#include "platform/async/clock.h"

#include <QLoggingCategory>
#include <QSet>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcGoogleWatch, "zarizo.calendar.push.google")

void logGoogleWatch(const QString &text) {
  qCWarning(lcGoogleWatch).noquote() << text;
}

bool isGoogleCalendar(const CalendarEntity &calendar) {
  return calendar.type == CalendarEntityType::google && calendar.email;
}

} // namespace

GoogleWatchChannelRegistrar::GoogleWatchChannelRegistrar(CalendarApiAccess access,
                                                         std::shared_ptr<CalendarPushRegistry> registry,
                                                         std::function<QString()> webhookAddress)
    : access_(std::move(access)), http_(access_.network, access_.googleHosts), registry_(std::move(registry)),
      webhookAddress_(std::move(webhookAddress)) {
  if (!access_.accessToken)
    access_.accessToken = &missingAccessToken;
  if (!registry_)
    registry_ = std::make_shared<CalendarPushRegistry>();
}

QString GoogleWatchChannelRegistrar::channelId(const QString &userId, const QString &calendarId) {
  QString kept;
  for (const QChar c : calendarId) {
    const char16_t u = c.unicode();
    const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    if (ascii || u == '-' || u == '_' || u == '+' || u == '/' || u == '=')
      kept += c;
  }
  QString user = userId;
  user.replace(u'-', u'_');
  return user + u'_' + kept;
}

Json GoogleWatchChannelRegistrar::channelBody(const QString &id, const QString &address, const QString &token,
                                              const QDateTime &expiration) {
  Json body = Json::object();
  body["id"] = id;
  body["type"] = "web_hook";
  body["address"] = address;
  body["token"] = token;
  body["expiration"] = QString::number(expiration.toMSecsSinceEpoch());
  return body;
}

QUrl GoogleWatchChannelRegistrar::apiUrl(const QString &path) const {
  QByteArray encoded = ProviderEndpoints::joined(access_.endpoints.googleApi, QString()).toEncoded();
  if (encoded.endsWith('/'))
    encoded.chop(1);
  return QUrl::fromEncoded(encoded + "/calendar/v3/" + path.toUtf8(), QUrl::StrictMode);
}

QCoro::Task<void> GoogleWatchChannelRegistrar::attach(QList<CalendarEntity> calendars, LocalPrefEntity pref,
                                                      UserEntity user) {
  auto self = shared_from_this();
  auto running = registration_.submit({std::move(calendars), std::move(pref), user.id},
                                      [this](Request request) { return registerOnce(std::move(request)); });
  co_await std::move(running);
}

QCoro::Task<void> GoogleWatchChannelRegistrar::detach(QList<CalendarEntity> calendars, LocalPrefEntity pref) {
  auto self = shared_from_this();
  QSet<QString> ids;
  for (const CalendarEntity &calendar : calendars)
    ids.insert(CalendarEntityX::uniqueId(calendar));
  auto reading = tokensOf(pref);
  QMap<QString, QString> tokens = co_await std::move(reading);
  auto stopping = unwatchEvents(
      [ids](const CalendarPushChannel &c) { return ids.contains(CalendarEntityX::uniqueId(c.calendar)); },
      std::move(tokens), std::move(pref));
  co_await std::move(stopping);
}

QCoro::Task<QMap<QString, QString>> GoogleWatchChannelRegistrar::tokensOf(LocalPrefEntity pref) {
  return CalendarPushRegistration::tokensOf(access_.accessToken, google_calendar_accounts::of(pref),
                                            &logGoogleWatch);
}

QCoro::Task<void> GoogleWatchChannelRegistrar::registerOnce(Request request) {
  // The channels an earlier run opened are known before any is judged ours.
  auto loading = registry_->load();
  co_await std::move(loading);
  auto reading = tokensOf(request.pref);
  const QMap<QString, QString> tokens = co_await std::move(reading);

  // Every channel made before goes first, including those of calendars no
  // longer listed: forgetting a channel without stopping it would leave it
  // notifying for up to a month.
  auto stopping = unwatchEvents([](const CalendarPushChannel &) { return true; }, tokens, request.pref);
  co_await std::move(stopping);

  const QString address = webhookAddress_ ? webhookAddress_() : QString();
  if (address.isEmpty()) {
    logGoogleWatch(QStringLiteral("no webhook address configured; no channel made"));
    co_return;
  }
  const std::vector<CalendarPushRegistration::Target> targets = CalendarPushRegistration::targets(
      request.calendars, &isGoogleCalendar,
      [&](const CalendarEntity &calendar) {
        return google_calendar_accounts::forCalendar(calendar, request.pref);
      },
      tokens);
  for (const CalendarPushRegistration::Target &target : targets) {
    auto watching = watchCalendar(target.account, target.token, target.calendar, request.userId, address);
    std::optional<CalendarPushChannel> channel = co_await std::move(watching);
    if (channel)
      registry_->put(std::move(*channel));
  }
}

QCoro::Task<void>
GoogleWatchChannelRegistrar::unwatchEvents(std::function<bool(const CalendarPushChannel &)> matches,
                                           QMap<QString, QString> tokens, LocalPrefEntity pref) {
  const QList<OAuthEntity> accounts = google_calendar_accounts::of(pref);
  for (const CalendarPushChannel &channel : registry_->channels(CalendarPushProvider::google)) {
    if (!matches(channel))
      continue;
    std::optional<OAuthEntity> account;
    for (const OAuthEntity &a : accounts)
      if (a.email == channel.accountEmail)
        account = a;
    if (!account || !tokens.contains(account->email)) {
      // Without the account's grant the channel cannot be stopped; it
      // lapses at its expiration.
      registry_->remove(CalendarPushProvider::google, channel.id);
      continue;
    }
    auto stopping = unwatchCalendar(*account, tokens.value(account->email), channel);
    if (co_await std::move(stopping))
      registry_->remove(CalendarPushProvider::google, channel.id);
  }
}

QCoro::Task<bool> GoogleWatchChannelRegistrar::unwatchCalendar(OAuthEntity account, QString token,
                                                               CalendarPushChannel channel) {
  Json body = Json::object();
  body["id"] = channel.id;
  body["resourceId"] = channel.resourceId;
  auto sending = calendar_push_http::send(http_, ApiProvider::google, access_.grantChecked, account, token,
                                          "POST", apiUrl(QStringLiteral("channels/stop")), body);
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (!answer) {
    logGoogleWatch(QStringLiteral("stopping channel %1: %2").arg(channel.id, answer.failure().messageText()));
    co_return false;
  }
  // Google no longer knowing the channel means it is stopped already.
  const int status = answer.value().status;
  if (calendar_http::isSuccess(answer.value()) || status == 404)
    co_return true;
  logGoogleWatch(
      calendar_http::statusFailure(QStringLiteral("stopping channel ") + channel.id, answer.value())
          .messageText());
  co_return false;
}

QCoro::Task<std::optional<CalendarPushChannel>>
GoogleWatchChannelRegistrar::watchCalendar(OAuthEntity account, QString token, CalendarEntity calendar,
                                           QString userId, QString address) {
  const QString id = channelId(userId, calendar.id);
  const QString secret = CalendarPushRegistry::newSecret();
  const QDateTime expiration = Clock::instance().now().addMSecs(channelLifetimeMs);
  auto sending = calendar_push_http::send(
      http_, ApiProvider::google, access_.grantChecked, account, token, "POST",
      apiUrl(QStringLiteral("calendars/") + encodePathSegment(calendar.id) + QStringLiteral("/events/watch")),
      channelBody(id, address, secret, expiration));
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (!answer || !calendar_http::isSuccess(answer.value())) {
    logGoogleWatch(
        answer ? calendar_http::statusFailure(QStringLiteral("watching ") + calendar.id, answer.value())
                     .messageText()
               : answer.failure().messageText());
    co_return std::nullopt;
  }
  const std::optional<Json> resource = json::tryParse(answer.value().body);
  CalendarPushChannel channel;
  channel.provider = CalendarPushProvider::google;
  channel.id = id;
  channel.secret = secret;
  channel.calendar = calendar;
  channel.accountEmail = account.email;
  channel.expiration = expiration;
  if (resource && resource->is_object()) {
    channel.resourceId = calendar_json::textAt(*resource, "resourceId").value_or(QString());
    if (const auto given = calendar_json::textAt(*resource, "id"))
      channel.id = *given;
    bool ok = false;
    const qint64 ms = calendar_json::textAt(*resource, "expiration").value_or(QString()).toLongLong(&ok);
    if (ok)
      channel.expiration = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
  }
  co_return channel;
}

} // namespace zarizo
