#include "features/calendar/infrastructure/graph_subscription_registrar.h"

#include "features/calendar/infrastructure/microsoft_calendar_datasource.h"
#include "features/common/api/graph_batch_codec.h"
#include "features/common/api/query_encoding.h"
#include "platform/async/clock.h"

#include <QLoggingCategory>
#include <QSet>

namespace zarizo {

// Named, not anonymous: it lives in a coroutine frame.
namespace graph_subscription_listing {
struct ListedSubscription {
  QString id;
  std::optional<QString> userId;
  std::optional<QString> calendarId;
};
} // namespace graph_subscription_listing
using graph_subscription_listing::ListedSubscription;

namespace {

Q_LOGGING_CATEGORY(lcGraphSubscriptions, "zarizo.calendar.push.graph")

void logGraphSubscription(const QString &text) {
  qCWarning(lcGraphSubscriptions).noquote() << text;
}

QString answerProblem(const QString &what, const Result<HttpAnswer> &answer) {
  return answer ? calendar_http::statusFailure(what, answer.value()).messageText()
                : answer.failure().messageText();
}

// The subscriptions on one resource of one page, with the owner their query
// options name.
void collectSubscriptionsOn(const Json &page, const QString &resource, std::vector<ListedSubscription> &out) {
  if (!page.is_object() || !page.contains("value") || !page["value"].is_array())
    return;
  for (const Json &item : page["value"]) {
    if (calendar_json::textAt(item, "resource") != resource)
      continue;
    ListedSubscription s;
    s.id = calendar_json::textAt(item, "id").value_or(QString());
    if (s.id.isEmpty())
      continue;
    if (const auto options = calendar_json::textAt(item, "notificationQueryOptions"))
      if (const std::optional<Json> parsed = json::tryParse(options->toUtf8());
          parsed && parsed->is_object()) {
        s.userId = calendar_json::textAt(*parsed, "userId");
        s.calendarId = calendar_json::textAt(*parsed, "calendarId");
      }
    out.push_back(std::move(s));
  }
}

} // namespace

GraphSubscriptionRegistrar::GraphSubscriptionRegistrar(CalendarApiAccess access,
                                                       std::shared_ptr<CalendarPushRegistry> registry,
                                                       std::function<QString()> notificationUrl)
    : access_(std::move(access)), http_(access_.network, access_.microsoftHosts),
      registry_(std::move(registry)), notificationUrl_(std::move(notificationUrl)) {
  if (!access_.accessToken)
    access_.accessToken = &missingAccessToken;
  if (!registry_)
    registry_ = std::make_shared<CalendarPushRegistry>();
}

QString GraphSubscriptionRegistrar::resourceOf(const QString &calendarId) {
  return QStringLiteral("me/calendars/") + calendarId + QStringLiteral("/events");
}

Json GraphSubscriptionRegistrar::subscriptionBody(const QString &calendarId, const QString &userId,
                                                  const QString &clientState, const QString &notificationUrl,
                                                  const QDateTime &expiration) {
  Json options = Json::object();
  options["userId"] = userId;
  options["calendarId"] = calendarId;
  Json body = Json::object();
  body["changeType"] = "created,updated,deleted";
  body["notificationUrl"] = notificationUrl;
  body["resource"] = resourceOf(calendarId);
  body["expirationDateTime"] = calendar_json::utcIso(expiration);
  body["notificationQueryOptions"] = options.dump();
  body["clientState"] = clientState;
  return body;
}

QUrl GraphSubscriptionRegistrar::graphUrl(const QString &path) const {
  return ProviderEndpoints::joined(access_.endpoints.microsoftGraph, QStringLiteral("/v1.0/") + path);
}

QCoro::Task<void> GraphSubscriptionRegistrar::attach(QList<CalendarEntity> calendars, LocalPrefEntity pref,
                                                     UserEntity user) {
  auto self = shared_from_this();
  auto running = registration_.submit({std::move(calendars), std::move(pref), user.id},
                                      [this](Request request) { return registerOnce(std::move(request)); });
  co_await std::move(running);
}

QCoro::Task<void> GraphSubscriptionRegistrar::detach(QList<CalendarEntity>, LocalPrefEntity) {
  co_return;
}

QCoro::Task<void> GraphSubscriptionRegistrar::registerOnce(Request request) {
  // The channels an earlier run opened are known before any is judged ours.
  auto loading = registry_->load();
  co_await std::move(loading);
  auto reading = CalendarPushRegistration::tokensOf(
      access_.accessToken, microsoft_calendar_accounts::of(request.pref), &logGraphSubscription);
  const QMap<QString, QString> tokens = co_await std::move(reading);
  const std::vector<CalendarPushRegistration::Target> targets = CalendarPushRegistration::targets(
      request.calendars, [](const CalendarEntity &c) { return c.type == CalendarEntityType::microsoft; },
      [&](const CalendarEntity &calendar) {
        return microsoft_calendar_accounts::forCalendar(calendar, request.pref);
      },
      tokens);
  for (const CalendarPushRegistration::Target &target : targets) {
    auto watching = watchCalendar(target.account, target.token, target.calendar, request.userId);
    co_await std::move(watching);
  }
}

QCoro::Task<std::optional<QString>> GraphSubscriptionRegistrar::watchCalendar(OAuthEntity account,
                                                                              QString token,
                                                                              CalendarEntity calendar,
                                                                              QString userId) {
  auto self = shared_from_this();
  const QString notificationUrl = notificationUrl_ ? notificationUrl_() : QString();
  if (notificationUrl.isEmpty()) {
    logGraphSubscription(QStringLiteral("no notification address configured; no subscription made"));
    co_return std::nullopt;
  }
  // Every page of the listing is read before anything is changed: a
  // subscription on a later page left unseen would be doubled by a new one.
  // A listing that cannot be read whole changes nothing.
  const QUrl versionRoot =
      ProviderEndpoints::joined(access_.endpoints.microsoftGraph, QStringLiteral("/v1.0"));
  std::vector<ListedSubscription> onCalendar;
  std::optional<QUrl> pageUrl = graphUrl(QStringLiteral("subscriptions"));
  for (int page = 0; pageUrl; ++page) {
    if (page >= MicrosoftCalendarDatasource::maxPages) {
      logGraphSubscription(QStringLiteral("the subscription listing does not end"));
      co_return std::nullopt;
    }
    auto listing = calendar_push_http::send(http_, ApiProvider::microsoft, access_.grantChecked, account,
                                            token, "GET", *pageUrl, std::nullopt);
    Result<HttpAnswer> listed = co_await std::move(listing);
    if (!listed || !calendar_http::isSuccess(listed.value())) {
      logGraphSubscription(answerProblem(QStringLiteral("listing subscriptions"), listed));
      co_return std::nullopt;
    }
    const Json body = json::tryParse(listed.value().body).value_or(Json());
    collectSubscriptionsOn(body, resourceOf(calendar.id), onCalendar);
    pageUrl.reset();
    if (const std::optional<QString> next = GraphBatchCodec::nextLink(body)) {
      // The link carries the account's token with it: only to Graph itself.
      const std::optional<QString> relative =
          MicrosoftCalendarDatasource::relativeLinkUnder(versionRoot, *next);
      if (!relative) {
        logGraphSubscription(QStringLiteral("a subscription page links away from Graph"));
        co_return std::nullopt;
      }
      pageUrl = QUrl::fromEncoded(versionRoot.toEncoded() + relative->toUtf8(), QUrl::StrictMode);
    }
  }

  // Ours only when we hold its client state (kept across runs): one made
  // elsewhere, or carrying the user id as its state, cannot be checked, so
  // it is replaced.
  std::optional<QString> current;
  for (const ListedSubscription &s : onCalendar)
    if (!current && s.userId == userId && s.calendarId == calendar.id &&
        registry_->find(CalendarPushProvider::microsoft, s.id))
      current = s.id;
  for (const ListedSubscription &s : onCalendar) {
    if (s.id == current)
      continue;
    registry_->remove(CalendarPushProvider::microsoft, s.id);
    auto deleting = calendar_push_http::send(
        http_, ApiProvider::microsoft, access_.grantChecked, account, token, "DELETE",
        graphUrl(QStringLiteral("subscriptions/") + encodePathSegment(s.id)), std::nullopt);
    Result<HttpAnswer> deleted = co_await std::move(deleting);
    if (!deleted || !calendar_http::isSuccess(deleted.value()))
      logGraphSubscription(answerProblem(QStringLiteral("deleting subscription ") + s.id, deleted));
  }

  if (current) {
    // The new expiration is counted from the renewal itself.
    const QDateTime expiration = Clock::instance().now().addMSecs(subscriptionLifetimeMs);
    Json body = Json::object();
    body["expirationDateTime"] = calendar_json::utcIso(expiration);
    auto renewing = calendar_push_http::send(
        http_, ApiProvider::microsoft, access_.grantChecked, account, token, "PATCH",
        graphUrl(QStringLiteral("subscriptions/") + encodePathSegment(*current)), body);
    Result<HttpAnswer> renewed = co_await std::move(renewing);
    if (renewed && calendar_http::isSuccess(renewed.value())) {
      if (std::optional<CalendarPushChannel> kept =
              registry_->find(CalendarPushProvider::microsoft, *current)) {
        kept->expiration = expiration;
        registry_->put(std::move(*kept));
      }
      co_return current;
    }
    logGraphSubscription(answerProblem(QStringLiteral("renewing subscription ") + *current, renewed));
    if (!renewed || renewed.value().status != 404)
      co_return std::nullopt;
    // Graph dropped it meanwhile: make a new one.
    registry_->remove(CalendarPushProvider::microsoft, *current);
  }
  auto creating = createSubscription(account, token, calendar, userId, notificationUrl);
  co_return co_await std::move(creating);
}

QCoro::Task<std::optional<QString>>
GraphSubscriptionRegistrar::createSubscription(OAuthEntity account, QString token, CalendarEntity calendar,
                                               QString userId, QString notificationUrl) {
  const QString secret = CalendarPushRegistry::newSecret();
  const QDateTime expiration = Clock::instance().now().addMSecs(subscriptionLifetimeMs);
  auto posting =
      calendar_push_http::send(http_, ApiProvider::microsoft, access_.grantChecked, account, token, "POST",
                               graphUrl(QStringLiteral("subscriptions")),
                               subscriptionBody(calendar.id, userId, secret, notificationUrl, expiration));
  Result<HttpAnswer> posted = co_await std::move(posting);
  if (!posted || !calendar_http::isSuccess(posted.value())) {
    logGraphSubscription(answerProblem(QStringLiteral("subscribing to ") + calendar.id, posted));
    co_return std::nullopt;
  }
  const std::optional<Json> answer = json::tryParse(posted.value().body);
  const std::optional<QString> id = answer ? calendar_json::textAt(*answer, "id") : std::nullopt;
  if (!id || id->isEmpty()) {
    logGraphSubscription(QStringLiteral("a subscription answer without id for ") + calendar.id);
    co_return std::nullopt;
  }
  CalendarPushChannel channel;
  channel.provider = CalendarPushProvider::microsoft;
  channel.id = *id;
  channel.secret = secret;
  channel.calendar = calendar;
  channel.accountEmail = account.email;
  channel.expiration = expiration;
  if (answer)
    if (const auto given = calendar_json::textAt(*answer, "expirationDateTime"))
      if (const QDateTime at = calendar_json::graphUtc(*given); at.isValid())
        channel.expiration = at;
  registry_->put(std::move(channel));
  co_return id;
}

} // namespace zarizo
