#include "features/preference/api/account_connector.h"

#include "features/common/api/credentialed_http.h"
#include "features/common/api/oauth_flow.h"
#include "features/common/api/query_encoding.h"
#include "features/common/api/slack_api_rules.h"
#include "features/common/api/token_refresher.h"
#include "platform/json/json.h"

#include <QNetworkRequest>

namespace zarizo {

namespace {

Failure noAccount(const QString &why) {
  return Failure::empty(StackTrace::current(), why);
}

// The first element's text member of a People API list ("emailAddresses": [{"value": ...}]).
std::optional<QString> firstText(const Json &person, const char *list, const char *member) {
  if (!person.contains(list) || !person[list].is_array() || person[list].empty())
    return std::nullopt;
  return json::optString(person[list][0], member);
}

std::optional<Json> jsonObject(const HttpAnswer &answer) {
  std::optional<Json> body = json::tryParse(answer.body);
  if (!body || !body->is_object())
    return std::nullopt;
  return body;
}

// A Slack Web API answer's object, or the failure naming Slack's error code.
Result<Json> slackObject(const Result<ProxyAnswer> &answer, const char *member) {
  if (!answer)
    return answer.failure();
  const std::optional<Json> &body = answer.value().json;
  if (!body || !body->is_object())
    return Failure::badRequest(StackTrace::current(), QStringLiteral("Slack answered without JSON"));
  if (!json::optBool(*body, "ok").value_or(false))
    return Failure::badRequest(StackTrace::current(),
                               QStringLiteral("Slack refused: ") +
                                   json::optString(*body, "error").value_or(QStringLiteral("unknown")));
  if (!body->contains(member) || !(*body)[member].is_object())
    return Failure::badRequest(StackTrace::current(),
                               QStringLiteral("Slack's answer lacks ") + QString::fromLatin1(member));
  return Json((*body)[member]);
}

QCoro::Task<Result<HttpAnswer>> getJson(const CredentialedHttp &http, QUrl url, Credentials credentials) {
  auto sending =
      http.send(QByteArrayLiteral("GET"), QNetworkRequest(url), QByteArray(), std::move(credentials));
  co_return co_await sending;
}

// A Slack Web API call through the request proxy; no account is named, so
// no grant check runs (the account does not exist yet).
ProxyRequest slackCall(QByteArray method, QUrl url, const QByteArray &contentType,
                       const Credentials &credentials, std::optional<Json> body = std::nullopt) {
  ProxyRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  request.provider = ApiProvider::slack;
  request.headers.append({QByteArray("Content-Type"), contentType});
  for (const auto &header : credentials.headers)
    request.headers.append(header);
  return request;
}

// The workspace icon's 132-pixel picture, when the workspace has one.
std::optional<QString> teamIcon(const Json &team) {
  if (!team.contains("icon") || !team["icon"].is_object())
    return std::nullopt;
  std::optional<QString> url = json::optString(team["icon"], "image_132");
  if (url && url->isEmpty())
    return std::nullopt;
  return url;
}

QUrl slackMethod(const ProviderEndpoints &endpoints, const QString &method) {
  return ProviderEndpoints::joined(endpoints.slackApi, QStringLiteral("/") + method);
}

} // namespace

AccountConnector::AccountConnector(QNetworkAccessManager *network, AccountConnectorConfig config,
                                   std::shared_ptr<BrowserSignIn> browser, Hooks hooks,
                                   std::shared_ptr<SlackWebSignIn> slackWeb,
                                   std::shared_ptr<const RequestProxy> proxy)
    : network_(network), config_(std::move(config)), browser_(std::move(browser)), hooks_(std::move(hooks)),
      slackWeb_(std::move(slackWeb)), proxy_(std::move(proxy)) {
  if (!proxy_) {
    const CredentialHosts hosts = config_.slackHosts;
    proxy_ = std::make_shared<RequestProxy>(network_, RequestProxy::SlackGrantObserver(),
                                            RequestProxy::ProxyUrl(), [hosts](ApiProvider) { return hosts; });
  }
}

QString AccountConnector::microsoftDefaultImage() const {
  return ProviderEndpoints::joined(config_.backendUrl,
                                   QStringLiteral("/storage/v1/object/public/logo/microsoft_default.png"))
      .toString();
}

QCoro::Task<std::optional<QString>> AccountConnector::notificationImage(QString kind, QString name,
                                                                        std::optional<QString> image) const {
  if (!hooks_.notificationImage)
    co_return std::nullopt;
  auto making = hooks_.notificationImage(std::move(kind), std::move(name), std::move(image));
  co_return co_await making;
}

QCoro::Task<Result<OAuthEntity>> AccountConnector::connectGoogle(QStringList scopes, QString kind) {
  // Without a scheme no answer could ever come back: say so now rather than
  // wait for the sign-in's time-out.
  const QString scheme = OAuthFlow::googleCallbackScheme(config_.googleClientId);
  if (scheme.isEmpty())
    co_return Failure::badRequest(StackTrace::current(),
                                  QStringLiteral("No Google client id is configured for signing in"));
  const AuthorizationRequest request = OAuthFlow::googleAuthorization(
      config_.endpoints, config_.googleClientId, config_.googleAudience, scopes);
  auto signingIn = browser_->authenticate(request.url, scheme);
  const Result<QUrl> callback = co_await signingIn;
  if (!callback)
    co_return callback.failure();
  const Result<QString> code = OAuthFlow::readAuthorizationCode(callback.value(), request.state);
  if (!code)
    co_return code.failure();

  TokenEndpoint endpoint{ApiProvider::google, config_.endpoints.googleToken, config_.googleClientId,
                         QString(), config_.googleHosts};
  auto exchanging = exchangeAuthorizationCode(network_, endpoint, code.value(), request.redirectUri,
                                              request.codeVerifier, {});
  const Result<TokenGrant> grant = co_await exchanging;
  if (!grant)
    co_return grant.failure();

  CredentialedHttp http(network_, config_.googleHosts);
  QUrl people = ProviderEndpoints::joined(config_.googlePeople, QStringLiteral("/v1/people/me"));
  people =
      withQuery(people, {{QStringLiteral("personFields"), QStringLiteral("emailAddresses,names,photos")}});
  auto asking = getJson(http, people, Credentials::bearer(grant.value().accessToken.data));
  const Result<HttpAnswer> answer = co_await asking;
  if (!answer)
    co_return answer.failure();
  const std::optional<Json> person = jsonObject(answer.value());
  if (answer.value().status != 200 || !person)
    co_return Failure::badRequest(
        StackTrace::current(),
        QStringLiteral("The Google profile could not be read (HTTP %1)").arg(answer.value().status));

  OAuthEntity account;
  const std::optional<QString> email = firstText(*person, "emailAddresses", "value");
  account.name = firstText(*person, "names", "displayName");
  account.imageUrl = firstText(*person, "photos", "url");
  auto picture =
      notificationImage(kind == QLatin1String("mail") ? QStringLiteral("gmail") : QStringLiteral("gcal"),
                        email.value_or(QStringLiteral("unknown")), account.imageUrl);
  account.notificationUrl = co_await picture;
  if (!email)
    co_return noAccount(QStringLiteral("The Google account has no e-mail address"));
  account.email = *email;
  account.accessToken = grant.value().accessToken.toJson();
  account.refreshToken = grant.value().refreshToken;
  account.type = OAuthType::google;
  co_return account;
}

QCoro::Task<Result<OAuthEntity>> AccountConnector::connectMicrosoft(QStringList scopes) {
  const AuthorizationRequest request =
      OAuthFlow::microsoftAuthorization(config_.endpoints, config_.microsoftClientId, scopes);
  auto signingIn = browser_->authenticate(request.url, QString::fromLatin1(microsoftCallbackScheme));
  const Result<QUrl> callback = co_await signingIn;
  if (!callback)
    co_return callback.failure();
  const Result<QString> code = OAuthFlow::readAuthorizationCode(callback.value(), request.state);
  if (!code)
    co_return code.failure();

  TokenEndpoint endpoint{ApiProvider::microsoft, config_.endpoints.microsoftToken(),
                         config_.microsoftClientId, std::nullopt, config_.microsoftHosts};
  auto exchanging = exchangeAuthorizationCode(network_, endpoint, code.value(), request.redirectUri,
                                              request.codeVerifier, scopes);
  const Result<TokenGrant> grant = co_await exchanging;
  if (!grant)
    co_return grant.failure();

  // A failed profile read is an empty user, which yields no account.
  CredentialedHttp http(network_, config_.microsoftHosts);
  auto asking =
      getJson(http, ProviderEndpoints::joined(config_.endpoints.microsoftGraph, QStringLiteral("/v1.0/me")),
              Credentials::bearer(grant.value().accessToken.data));
  const Result<HttpAnswer> answer = co_await asking;
  std::optional<Json> user;
  if (answer && answer.value().status == 200)
    user = jsonObject(answer.value());
  const std::optional<QString> email = user ? json::optString(*user, "mail") : std::nullopt;

  OAuthEntity account;
  account.imageUrl = microsoftDefaultImage();
  auto picture = notificationImage(QStringLiteral("outlook"), email.value_or(QStringLiteral("unknown")),
                                   account.imageUrl);
  account.notificationUrl = co_await picture;
  if (!email)
    co_return noAccount(QStringLiteral("The Microsoft account has no mail address"));
  account.email = *email;
  account.name = json::optString(*user, "displayName");
  account.accessToken = grant.value().accessToken.toJson();
  account.refreshToken = grant.value().refreshToken;
  account.serverCode = QString::fromUtf8(json::dump(
      Json{{"accessToken", account.accessToken}, {"refreshToken", account.refreshToken.toStdString()}}));
  account.type = OAuthType::microsoft;
  co_return account;
}

QCoro::Task<Result<OAuthEntity>> AccountConnector::connectSlack(bool forceAppAuth) {
  bool appAuth = forceAppAuth || !slackWeb_;
  if (!appAuth && hooks_.useSlackApp) {
    auto reading = hooks_.useSlackApp();
    const Result<bool> flag = co_await reading;
    if (!flag)
      co_return flag.failure();
    appAuth = flag.value();
  }
  if (!appAuth) {
    auto window = slackWeb_->signIn();
    SlackWebSignIn::Outcome outcome = co_await window;
    if (outcome.session) {
      auto building = handleSlackTokenWithCookie(std::move(*outcome.session));
      co_return co_await building;
    }
    if (!outcome.fallback)
      co_return noAccount(QStringLiteral("The Slack sign-in window was closed"));
  }
  auto app = connectSlackApp();
  co_return co_await app;
}

QCoro::Task<Result<OAuthEntity>> AccountConnector::connectSlackApp() {
  const AuthorizationRequest request = OAuthFlow::slackAuthorization(
      config_.endpoints, config_.slackClientId, SlackApiRules::scopes(), config_.slackRedirect);
  auto signingIn = browser_->authenticate(request.url, QString::fromLatin1(slackCallbackScheme));
  const Result<QUrl> callback = co_await signingIn;
  if (!callback)
    co_return callback.failure();
  // The backend function must hand back the state it was given; an answer
  // without it, or with another one, is not this sign-in's.
  const Result<OAuthFlow::SlackCallback> answer =
      OAuthFlow::readSlackCallback(callback.value(), request.state);
  if (!answer)
    co_return answer.failure();

  // No body map: the body is the JSON text null.
  auto asking = proxy_->call(slackCall("POST", slackMethod(config_.endpoints, QStringLiteral("team.info")),
                                       "application/json", Credentials::slack(answer.value().token)));
  const Result<ProxyAnswer> teamAnswer = co_await asking;
  const Result<Json> team = slackObject(teamAnswer, "team");
  if (!team)
    co_return team.failure();

  OAuthEntity account;
  account.email = answer.value().email;
  account.accessToken = Json{{"access_token", answer.value().token.toStdString()}};
  account.refreshToken = QString();
  account.type = OAuthType::slack;
  account.team = MessageTeamEntity{team.value()};
  auto picture = notificationImage(
      QStringLiteral("slack"), account.teamId().value_or(QStringLiteral("unknown")), teamIcon(team.value()));
  account.notificationUrl = co_await picture;
  co_return account;
}

QCoro::Task<Result<OAuthEntity>> AccountConnector::handleSlackTokenWithCookie(SlackWebSession session) {
  std::optional<QString> cookie;
  for (const QNetworkCookie &c : session.cookies)
    if (c.name() == "d") {
      cookie = QString::fromUtf8(c.value());
      break;
    }
  if (!cookie)
    co_return noAccount(QStringLiteral("The Slack sign-in left no session cookie"));

  const Credentials credentials = Credentials::slack(session.apiToken, cookie);
  // Both requests start before either is awaited.
  auto userAsking = proxy_->call(slackCall(
      "GET", slackMethod(config_.endpoints, QStringLiteral("users.info")),
      "application/x-www-form-urlencoded", credentials, Json{{"user", session.userId.toStdString()}}));
  auto teamAsking = proxy_->call(slackCall(
      "POST", slackMethod(config_.endpoints, QStringLiteral("team.info")), "application/json", credentials));
  const Result<ProxyAnswer> userAnswer = co_await userAsking;
  const Result<ProxyAnswer> teamAnswer = co_await teamAsking;
  const Result<Json> user = slackObject(userAnswer, "user");
  if (!user)
    co_return user.failure();
  const Result<Json> team = slackObject(teamAnswer, "team");
  if (!team)
    co_return team.failure();
  std::optional<QString> email;
  if (user.value().contains("profile") && user.value()["profile"].is_object())
    email = json::optString(user.value()["profile"], "email");
  if (!email)
    co_return noAccount(QStringLiteral("The Slack user has no profile e-mail"));

  OAuthEntity account;
  account.email = *email;
  account.accessToken =
      Json{{"access_token", session.apiToken.toStdString()}, {"cookie", cookie->toStdString()}};
  account.refreshToken = QString();
  account.type = OAuthType::slack;
  account.team = MessageTeamEntity{team.value()};
  auto picture = notificationImage(
      QStringLiteral("slack"), account.teamId().value_or(QStringLiteral("unknown")), teamIcon(team.value()));
  account.notificationUrl = co_await picture;
  co_return account;
}

} // namespace zarizo
