#include "api_test_support.h"
#include "fake_sign_in_providers.h"
#include "features/common/api/page_walk.h"
#include "features/common/api/request_proxy.h"
#include "features/preference/api/account_connector.h"
#include "features/preference/api/contacts_import.h"
#include "features/preference/api/o_auth_account_service.h"
#include "features/preference/api/slack_web_sign_in_state.h"
#include "platform/backend/pkce.h"
#include "support/fake_providers/fake_browser_sign_in.h"
#include "support/fake_providers/fake_provider_server.h"
#include "support/virtual_clock.h"

#include <QNetworkAccessManager>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeBrowserSignIn;
using test::FakeProviderServer;
using test::FakeRequest;
using test::FakeResponse;

QString flowFormValue(const FakeRequest &request, const char *key) {
  return QUrlQuery(QString::fromUtf8(request.body))
      .queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}
QString flowSentValue(const QUrl &url, const char *key) {
  return QUrlQuery(url).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

class AccountFlowsTest : public test::FakeSignInProviders {
protected:
  AccountFlowsTest() {
    config_.googleClientId = QStringLiteral("123-abc.apps.googleusercontent.com");
    config_.googleAudience = QStringLiteral("web-client");
    config_.slackClientId = QStringLiteral("slack-client");
    config_.slackRedirect = fake_.url(QStringLiteral("/functions/v1/slack_auth"));
  }

  AccountConnector connector() { return AccountConnector(&network_, config_, browser_); }

  Result<OAuthEntity> connect(OAuthType type) {
    AccountConnector c = connector();
    switch (type) {
    case OAuthType::google:
      return test::runTask(
          c.connectGoogle({QStringLiteral("scope.a"), QStringLiteral("scope.b")}, QStringLiteral("mail")));
    case OAuthType::microsoft:
      return test::runTask(
          c.connectMicrosoft({QStringLiteral("offline_access"), QStringLiteral("Mail.Read")}));
    default:
      return test::runTask(c.connectSlackApp());
    }
  }

  std::shared_ptr<FakeBrowserSignIn> browser_ = std::make_shared<FakeBrowserSignIn>();
};

TEST_F(AccountFlowsTest, EveryFlowRefusesAnAnswerForAnotherSignIn) {
  browser_->extra = {{QStringLiteral("email"), QStringLiteral("cat@slack.test")},
                     {QStringLiteral("token"), QStringLiteral("xoxp-1")}};
  for (const OAuthType type : {OAuthType::google, OAuthType::microsoft, OAuthType::slack}) {
    for (const auto mode : {FakeBrowserSignIn::Mode::wrongState, FakeBrowserSignIn::Mode::noState,
                            FakeBrowserSignIn::Mode::cancel}) {
      SCOPED_TRACE(OAuthTypeX::name(type).toStdString() + " mode " + std::to_string(int(mode)));
      fake_.clearRequests();
      browser_->mode = mode;
      const Result<OAuthEntity> result = connect(type);
      EXPECT_TRUE(result.isLeft());
      // Nothing was exchanged or asked with what came back.
      EXPECT_TRUE(fake_.requests().empty());
    }
  }
}

TEST_F(AccountFlowsTest, GoogleDesktopSignInUsesPkceAndState) {
  const Result<OAuthEntity> account = connect(OAuthType::google);
  ASSERT_TRUE(account.isRight()) << account.failure().messageText().toStdString();
  const QUrl sent = browser_->lastAuthorization;
  EXPECT_EQ(browser_->lastScheme, QStringLiteral("com.googleusercontent.apps.123-abc"));
  EXPECT_EQ(flowSentValue(sent, "code_challenge_method"), QStringLiteral("S256"));
  EXPECT_EQ(flowSentValue(sent, "scope"), QStringLiteral("scope.a scope.b"));

  const auto exchanges = fake_.requestsTo(QString::fromLatin1(FakeProviderServer::googleTokenPath));
  ASSERT_EQ(exchanges.size(), 1u);
  const FakeRequest &exchange = exchanges.front();
  EXPECT_EQ(pkce::challengeS256(flowFormValue(exchange, "code_verifier")),
            flowSentValue(sent, "code_challenge"));
  EXPECT_EQ(flowFormValue(exchange, "redirect_uri"), QStringLiteral("com.googleusercontent.apps.123-abc:/"));
  EXPECT_EQ(flowFormValue(exchange, "grant_type"), QStringLiteral("authorization_code"));
  EXPECT_EQ(flowFormValue(exchange, "code"), QStringLiteral("code-1"));

  const auto people = fake_.requestsTo(QString::fromLatin1(FakeProviderServer::googlePeoplePath));
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people.front().header("Authorization"), QByteArray("Bearer access-1"));
  EXPECT_EQ(account.value().email, QStringLiteral("ann@gmail.test"));
  EXPECT_EQ(account.value().name, QStringLiteral("Ann"));
  EXPECT_EQ(account.value().refreshToken, QStringLiteral("refresh-next"));
  EXPECT_EQ(ProviderToken::fromJson(account.value().accessToken)->data, QStringLiteral("access-1"));
  EXPECT_FALSE(account.value().needReAuth);
}

TEST_F(AccountFlowsTest, MicrosoftKeepsItsRegisteredCallbackAndSendsNoSecret) {
  const Result<OAuthEntity> account = connect(OAuthType::microsoft);
  ASSERT_TRUE(account.isRight()) << account.failure().messageText().toStdString();
  EXPECT_EQ(browser_->lastScheme, QStringLiteral("com.zazevavi.kestrin"));
  EXPECT_EQ(flowSentValue(browser_->lastAuthorization, "redirect_uri"),
            QStringLiteral("com.zazevavi.kestrin://auth"));
  const auto exchanges = fake_.requestsTo(QString::fromLatin1(FakeProviderServer::microsoftTokenPath));
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(flowFormValue(exchanges.front(), "redirect_uri"), QStringLiteral("com.zazevavi.kestrin://auth"));
  EXPECT_FALSE(
      QUrlQuery(QString::fromUtf8(exchanges.front().body)).hasQueryItem(QStringLiteral("client_secret")));
  EXPECT_EQ(pkce::challengeS256(flowFormValue(exchanges.front(), "code_verifier")),
            flowSentValue(browser_->lastAuthorization, "code_challenge"));

  EXPECT_EQ(account.value().email, QStringLiteral("bob@outlook.test"));
  EXPECT_EQ(account.value().imageUrl,
            QStringLiteral("https://backend.example/storage/v1/object/public/logo/microsoft_default.png"));
  const Json serverCode = json::parse(account.value().serverCode->toUtf8());
  EXPECT_EQ(serverCode["refreshToken"], "refresh-next");
  EXPECT_EQ(serverCode["accessToken"], account.value().accessToken);
}

TEST_F(AccountFlowsTest, SlackAppFlowNeedsItsStateBackFromTheBackend) {
  browser_->extra = {{QStringLiteral("email"), QStringLiteral("cat@slack.test")},
                     {QStringLiteral("token"), QStringLiteral("xoxp-1")}};
  const Result<OAuthEntity> account = connect(OAuthType::slack);
  ASSERT_TRUE(account.isRight()) << account.failure().messageText().toStdString();
  EXPECT_EQ(browser_->lastScheme, QStringLiteral("com.zazevavi.kestrin.slack"));
  EXPECT_EQ(flowSentValue(browser_->lastAuthorization, "redirect_uri"), config_.slackRedirect.toString());
  EXPECT_FALSE(flowSentValue(browser_->lastAuthorization, "state").isEmpty());
  const auto team = fake_.requestsTo(FakeProviderServer::slackPath(QStringLiteral("team.info")));
  ASSERT_EQ(team.size(), 1u);
  EXPECT_EQ(team.front().header("Authorization"), QByteArray("Bearer xoxp-1"));
  EXPECT_EQ(account.value().teamId(), QStringLiteral("T1"));
  EXPECT_TRUE(account.value().isAppAuth());
  EXPECT_EQ(account.value().refreshToken, QString());
}

TEST_F(AccountFlowsTest, SlackWebSessionKeepsItsCookieInTheAccountOnly) {
  SlackWebSession session{QStringLiteral("T1"),
                          QStringLiteral("U1"),
                          QStringLiteral("xoxc-1"),
                          {QNetworkCookie("b", "other"), QNetworkCookie("d", "session%2Fvalue")}};
  AccountConnector c = connector();
  const Result<OAuthEntity> account = test::runTask(c.handleSlackTokenWithCookie(session));
  ASSERT_TRUE(account.isRight()) << account.failure().messageText().toStdString();
  EXPECT_EQ(account.value().email, QStringLiteral("cat@slack.test"));
  EXPECT_FALSE(account.value().isAppAuth());
  EXPECT_EQ(account.value().accessToken["cookie"], "session%2Fvalue");
  for (const FakeRequest &request : fake_.requests()) {
    EXPECT_EQ(request.header("Cookie"), QByteArray("d=session%2Fvalue")) << request.path.toStdString();
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer xoxc-1"));
  }
  EXPECT_EQ(fake_.requestsTo(FakeProviderServer::slackPath(QStringLiteral("users.info")))
                .front()
                .query.queryItemValue(QStringLiteral("user")),
            QStringLiteral("U1"));
  EXPECT_FALSE(account.value().toString().contains(QStringLiteral("session%2Fvalue")));

  session.cookies = {QNetworkCookie("b", "other")};
  EXPECT_TRUE(test::runTask(c.handleSlackTokenWithCookie(session)).isLeft());
}

TEST_F(AccountFlowsTest, EveryFlowAsksForItsNotificationPicture) {
  fake_.route("POST", FakeProviderServer::slackPath(QStringLiteral("team.info")),
              FakeResponse::json(R"({"ok":true,"team":{"id":"T1","name":"Team One",
                                   "icon":{"image_132":"https://icons.example/t1-132.png"}}})"));
  browser_->extra = {{QStringLiteral("email"), QStringLiteral("cat@slack.test")},
                     {QStringLiteral("token"), QStringLiteral("xoxp-1")}};
  QStringList asked;
  AccountConnector::Hooks hooks;
  hooks.notificationImage = [&asked](QString kind, QString name,
                                     std::optional<QString> image) -> QCoro::Task<std::optional<QString>> {
    asked << kind + u' ' + name + u' ' + image.value_or(QStringLiteral("-"));
    co_return QStringLiteral("https://backend.example/storage/v1/object/public/notification_profile/") + kind;
  };
  AccountConnector c(&network_, config_, browser_, hooks);
  const struct {
    const char *name;
    std::function<Result<OAuthEntity>()> connect;
    QString asked;
  } cases[] = {
      {"Gmail", [&] { return test::runTask(c.connectGoogle({QStringLiteral("s")}, QStringLiteral("mail"))); },
       QStringLiteral("gmail ann@gmail.test https://photos.example/ann.png")},
      {"Google Calendar",
       [&] { return test::runTask(c.connectGoogle({QStringLiteral("s")}, QStringLiteral("calendar"))); },
       QStringLiteral("gcal ann@gmail.test https://photos.example/ann.png")},
      {"Microsoft", [&] { return test::runTask(c.connectMicrosoft({QStringLiteral("User.Read")})); },
       QStringLiteral("outlook bob@outlook.test "
                      "https://backend.example/storage/v1/object/public/logo/microsoft_default.png")},
      {"Slack app", [&] { return test::runTask(c.connectSlackApp()); },
       QStringLiteral("slack T1 https://icons.example/t1-132.png")},
      {"Slack web",
       [&] {
         return test::runTask(c.handleSlackTokenWithCookie({QStringLiteral("T1"),
                                                            QStringLiteral("U1"),
                                                            QStringLiteral("xoxc-1"),
                                                            {QNetworkCookie("d", "v")}}));
       },
       QStringLiteral("slack T1 https://icons.example/t1-132.png")},
  };
  for (const auto &flow : cases) {
    asked.clear();
    const Result<OAuthEntity> account = flow.connect();
    ASSERT_TRUE(account.isRight()) << flow.name;
    EXPECT_EQ(asked, QStringList{flow.asked}) << flow.name;
    EXPECT_EQ(account.value().notificationUrl,
              QStringLiteral("https://backend.example/storage/v1/object/public/notification_profile/") +
                  flow.asked.section(u' ', 0, 0))
        << flow.name;
  }
}

TEST_F(AccountFlowsTest, CredentialsNeverReachAHostOutsideTheProvider) {
  test::FakeHttpServer foreign;
  foreign.route("GET", QStringLiteral("/v1/people/me"),
                FakeResponse::json(R"({"emailAddresses":[{"value":"ann@gmail.test"}]})"));
  FakeResponse hop;
  hop.status = 302;
  hop.headers.append({QByteArray("Location"), foreign.url(QStringLiteral("/v1/people/me")).toEncoded()});
  fake_.route("GET", QString::fromLatin1(FakeProviderServer::googlePeoplePath), hop);
  ASSERT_TRUE(connect(OAuthType::google).isRight());
  ASSERT_EQ(foreign.requests().size(), 1u);
  EXPECT_TRUE(foreign.requests().front().header("Authorization").isEmpty());

  // A Slack session pointed at a host that is not Slack's sends nothing there.
  config_.slackHosts = CredentialHosts::forProvider(ApiProvider::slack);
  fake_.clearRequests();
  AccountConnector c = connector();
  SlackWebSession session{
      QStringLiteral("T1"), QStringLiteral("U1"), QStringLiteral("xoxc-1"), {QNetworkCookie("d", "secret")}};
  EXPECT_TRUE(test::runTask(c.handleSlackTokenWithCookie(session)).isLeft());
  EXPECT_TRUE(fake_.requestsWithHeader("cookie").empty());
  EXPECT_TRUE(fake_.requestsWithHeader("authorization").empty());
}

// ---- tokens and broken grants of stored accounts ---------------------------

class MemoryAccountStore : public OAuthAccountStore {
public:
  QMap<ConnectedList, QList<OAuthEntity>> lists;
  int writes = 0;
  std::optional<QList<OAuthEntity>> accounts(ConnectedList list) const override { return lists.value(list); }
  void storeAccounts(ConnectedList list, QList<OAuthEntity> accounts) override {
    ++writes;
    lists[list] = std::move(accounts);
  }
};

OAuthEntity flowStoredAccount(OAuthType type, const QString &email, const QDateTime &expiry) {
  OAuthEntity a;
  a.email = email;
  a.type = type;
  a.refreshToken = QStringLiteral("refresh-old");
  a.accessToken = ProviderToken{QStringLiteral("Bearer"), QStringLiteral("access-old"), expiry}.toJson();
  return a;
}

// A provider refusing an account's token before its stated expiry (as after
// a revocation or on a clock ahead of ours), with the body the service
// sends: the calls refused together share one refresh and are each repeated
// once with the new token; only a refused refresh marks the account. A
// Slack grant holds no refresh token, so its refusal marks the workspace and
// nothing is repeated.
TEST_F(AccountFlowsTest, ACallRefusedForItsTokenIsRepeatedOnceWithARenewedToken) {
  test::ScopedVirtualClock clock;
  auto store = std::make_shared<MemoryAccountStore>();
  OAuthAccountServiceConfig config{fake_.endpoints(), QStringLiteral("g"), QStringLiteral("m"),
                                   CredentialHosts({fake_.url()}), CredentialHosts({fake_.url()})};
  OAuthAccountService service(&network_, config, store);
  const CredentialedHttp http(&network_, CredentialHosts({fake_.url()}));
  struct Case {
    const char *name;
    OAuthType type;
    QString path;
    int refusedStatus;
    QByteArray refusedBody;
    const char *tokenPath;
  } cases[] = {
      {"Gmail", OAuthType::google, QStringLiteral("/gmail/v1/users/me/labels"), 401,
       R"({"error":{"code":401,"message":"Request had invalid authentication credentials.",)"
       R"("errors":[{"message":"Invalid Credentials","domain":"global","reason":"authError"}],)"
       R"("status":"UNAUTHENTICATED"}})",
       FakeProviderServer::googleTokenPath},
      {"Graph", OAuthType::microsoft, QStringLiteral("/v1.0/me/messages"), 401,
       R"({"error":{"code":"InvalidAuthenticationToken","message":"Lifetime validation failed, the token is expired."}})",
       FakeProviderServer::microsoftTokenPath},
      {"Slack", OAuthType::slack, FakeProviderServer::slackPath(QStringLiteral("conversations.history")), 200,
       R"({"ok":false,"error":"token_expired"})", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto asked = [&] {
      std::size_t n = 0;
      for (const FakeRequest &r : fake_.requests())
        n += r.path == c.path;
      return n;
    };
    const auto refreshes = [&] {
      std::size_t n = 0;
      for (const FakeRequest &r : fake_.requests())
        n += c.tokenPath && r.path == QString::fromLatin1(c.tokenPath);
      return n;
    };
    if (c.type == OAuthType::slack) {
      OAuthEntity slack;
      slack.email = QStringLiteral("s@x.test");
      slack.type = OAuthType::slack;
      slack.team = MessageTeamEntity{Json{{"id", "T1"}}};
      slack.accessToken = Json{{"access_token", "xoxp-1"}};
      store->lists[ConnectedList::messenger] = {slack};
      fake_.route("GET", c.path, FakeResponse::json(c.refusedBody, c.refusedStatus));
      RequestProxy proxy(&network_, service.slackGrantObserver(), {},
                         [this](ApiProvider) { return CredentialHosts({fake_.url()}); });
      ProxyRequest request;
      request.url = fake_.url(c.path);
      request.headers = {{"Authorization", "Bearer xoxp-1"}};
      request.slackAccountKey = slack.uniqueId();
      const auto answer = test::runTask(proxy.call(request));
      ASSERT_TRUE(answer.isRight());
      EXPECT_TRUE(answer.value().grantBroken);
      EXPECT_EQ(asked(), 1u);
      EXPECT_EQ(store->lists[ConnectedList::messenger].front().needReAuth, true);
      continue;
    }
    store->lists[ConnectedList::mail] = {
        flowStoredAccount(c.type, QStringLiteral("a@x.test"), clock->nowUtc().addSecs(3600))};
    fake_.answerTokens(QString::fromLatin1(c.tokenPath));
    // The old token is refused; any other is taken.
    fake_.route("GET", c.path, [&](const FakeRequest &r) {
      return r.header("authorization") == "Bearer access-old"
                 ? FakeResponse::json(c.refusedBody, c.refusedStatus)
                 : FakeResponse::json(R"({"value":[]})");
    });
    const auto token =
        test::runTask(service.validToken(store->lists[ConnectedList::mail].front(), ConnectedList::mail, {}));
    ASSERT_TRUE(token.isRight());
    ASSERT_EQ(token.value().data, QStringLiteral("access-old"));
    EXPECT_EQ(refreshes(), 0u);

    QNetworkRequest request(fake_.url(c.path));
    auto first = http.send("GET", request, {}, Credentials::bearer(token.value().data));
    auto second = http.send("GET", request, {}, Credentials::bearer(token.value().data));
    const auto answers = {test::runTask(std::move(first)), test::runTask(std::move(second))};
    for (const auto &answer : answers) {
      ASSERT_TRUE(answer.isRight());
      EXPECT_EQ(answer.value().status, 200);
    }
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(asked(), 4u); // each refused once, repeated once
    const OAuthEntity renewed = store->lists[ConnectedList::mail].front();
    EXPECT_NE(ProviderToken::fromJson(renewed.accessToken)->data, QStringLiteral("access-old"));
    EXPECT_FALSE(renewed.needReAuth.value_or(false));
    // A call still holding the old token takes the renewed one, unrefreshed.
    const auto late =
        test::runTask(http.send("GET", request, {}, Credentials::bearer(QStringLiteral("access-old"))));
    ASSERT_TRUE(late.isRight());
    EXPECT_EQ(late.value().status, 200);
    EXPECT_EQ(refreshes(), 1u);

    // The provider refuses the renewed token too, and then the refresh: the
    // call is not repeated, and the account is marked for reconnection.
    const QString current = ProviderToken::fromJson(renewed.accessToken)->data;
    fake_.route("GET", c.path, FakeResponse::json(c.refusedBody, c.refusedStatus));
    fake_.refuseTokens(QString::fromLatin1(c.tokenPath));
    const std::size_t askedBefore = asked();
    const auto refused = test::runTask(http.send("GET", request, {}, Credentials::bearer(current)));
    ASSERT_TRUE(refused.isRight());
    EXPECT_EQ(refused.value().status, c.refusedStatus);
    EXPECT_EQ(asked(), askedBefore + 1);
    EXPECT_EQ(refreshes(), 2u);
    EXPECT_EQ(store->lists[ConnectedList::mail].front().needReAuth, true);
  }
}

// A sign-out or an account switch ends the service while the renewal it
// runs for two refused calls waits for the provider: both calls get their
// refusal back, and nothing of the gone service is used or remembered (not
// the renewed token, not a write into the accounts).
TEST_F(AccountFlowsTest, ARenewalOutlivingItsServiceLeavesTheCallsTheirRefusal) {
  test::ScopedVirtualClock clock;
  auto store = std::make_shared<MemoryAccountStore>();
  OAuthAccountServiceConfig config{fake_.endpoints(), QStringLiteral("g"), QStringLiteral("m"),
                                   CredentialHosts({fake_.url()}), CredentialHosts({fake_.url()})};
  // The service's own network object goes with it, as in a container.
  auto serviceNetwork = std::make_unique<QNetworkAccessManager>();
  auto service = std::make_unique<OAuthAccountService>(serviceNetwork.get(), config, store);
  const CredentialedHttp http(&network_, CredentialHosts({fake_.url()}));
  const QString path = QStringLiteral("/gmail/v1/users/me/labels");
  store->lists[ConnectedList::mail] = {
      flowStoredAccount(OAuthType::google, QStringLiteral("a@x.test"), clock->nowUtc().addSecs(3600))};
  fake_.route("GET", path, FakeResponse::json(R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})", 401));
  fake_.route("POST", QString::fromLatin1(FakeProviderServer::googleTokenPath), [&](const FakeRequest &) {
    service.reset();
    serviceNetwork.reset();
    FakeResponse renewed = FakeResponse::json(
        R"({"token_type":"Bearer","access_token":"access-new","expires_in":3600,"refresh_token":"refresh-new"})");
    renewed.delayMs = 50;
    return renewed;
  });
  const auto token =
      test::runTask(service->validToken(store->lists[ConnectedList::mail].front(), ConnectedList::mail, {}));
  ASSERT_TRUE(token.isRight());
  const int writes = store->writes;

  QNetworkRequest request(fake_.url(path));
  auto first = http.send("GET", request, {}, Credentials::bearer(token.value().data));
  auto second = http.send("GET", request, {}, Credentials::bearer(token.value().data));
  const auto answers = {test::runTask(std::move(first)), test::runTask(std::move(second))};
  ASSERT_EQ(service, nullptr) << "the renewal was asked for";
  for (const auto &answer : answers) {
    ASSERT_TRUE(answer.isRight());
    EXPECT_EQ(answer.value().status, 401);
  }
  EXPECT_FALSE(BearerRenewals::instance().knows(QStringLiteral("access-new")));
  EXPECT_FALSE(BearerRenewals::instance().knows(token.value().data));
  EXPECT_EQ(store->writes, writes);
}

TEST_F(AccountFlowsTest, ABrokenGrantIsDecidedByCodesAndStatusNotByWords) {
  test::ScopedVirtualClock clock;
  auto store = std::make_shared<MemoryAccountStore>();
  OAuthAccountServiceConfig config{fake_.endpoints(), QStringLiteral("g"), QStringLiteral("m"),
                                   CredentialHosts({fake_.url()}), CredentialHosts({fake_.url()})};
  OAuthAccountService service(&network_, config, store);
  struct Case {
    OAuthType type;
    int status;
    QByteArray body;
    bool broken;
  };
  const std::vector<Case> cases = {
      // A refused access token is renewed; it marks nothing here.
      {OAuthType::google, 401, R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})", false},
      {OAuthType::google, 400, R"({"error":"invalid_grant"})", true},
      {OAuthType::google, 403,
       R"({"error":{"code":403,"message":"Request had insufficient authentication scopes"}})", false},
      {OAuthType::google, 0, "Connection refused while refreshing the OAuth token", false},
      {OAuthType::microsoft, 401, R"({"error":{"code":"InvalidAuthenticationToken"}})", false},
      {OAuthType::microsoft, 400, R"({"error":"invalid_grant"})", true},
      {OAuthType::microsoft, 429, R"({"error":{"code":"TooManyRequests","message":"auth token throttled"}})",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    const OAuthEntity account =
        flowStoredAccount(c.type, QStringLiteral("a@x.test"), clock->nowUtc().addSecs(3600));
    store->lists[ConnectedList::mail] = {account};
    EXPECT_EQ(service.checkAuthNotWork(account, ConnectedList::mail, c.status, c.body), c.broken);
    EXPECT_EQ(store->lists[ConnectedList::mail].front().needReAuth.value_or(false), c.broken);
    // An error of another kind clears an earlier mark; a refused access
    // token leaves it to the renewal.
    if (c.broken) {
      const OAuthEntity marked = store->lists[ConnectedList::mail].front();
      EXPECT_FALSE(service.checkAuthNotWork(marked, ConnectedList::mail, 401, "{}"));
      EXPECT_EQ(store->lists[ConnectedList::mail].front().needReAuth, true);
      EXPECT_FALSE(service.checkAuthNotWork(marked, ConnectedList::mail, 500, "{}"));
      EXPECT_EQ(store->lists[ConnectedList::mail].front().needReAuth, false);
    }
  }
  OAuthEntity slack;
  slack.email = QStringLiteral("s@x.test");
  slack.type = OAuthType::slack;
  slack.team = MessageTeamEntity{Json{{"id", "T1"}}};
  store->lists[ConnectedList::messenger] = {slack};
  auto observe = service.slackGrantObserver();
  observe(slack.uniqueId(), true);
  EXPECT_EQ(store->lists[ConnectedList::messenger].front().needReAuth, true);
  observe(slack.uniqueId(), false);
  EXPECT_EQ(store->lists[ConnectedList::messenger].front().needReAuth, false);
  EXPECT_TRUE(service.checkSlackAuthNotWork(slack, false, QStringLiteral("token_revoked")));
  EXPECT_FALSE(service.checkSlackAuthNotWork(slack, false, QStringLiteral("channel_not_found")));
}

TEST_F(AccountFlowsTest, ARefusedRefreshMarksTheAccount) {
  test::ScopedVirtualClock clock;
  auto store = std::make_shared<MemoryAccountStore>();
  fake_.refuseTokens(QString::fromLatin1(FakeProviderServer::microsoftTokenPath));
  OAuthAccountServiceConfig config{fake_.endpoints(), QStringLiteral("g"), QStringLiteral("m"),
                                   CredentialHosts({fake_.url()}), CredentialHosts({fake_.url()})};
  OAuthAccountService service(&network_, config, store);
  const OAuthEntity account =
      flowStoredAccount(OAuthType::microsoft, QStringLiteral("b@x.test"), clock->nowUtc().addSecs(-10));
  store->lists[ConnectedList::calendar] = {account};
  const Result<ProviderToken> token =
      test::runTask(service.validToken(account, ConnectedList::calendar, {QStringLiteral("Calendars.Read")}));
  ASSERT_TRUE(token.isLeft());
  EXPECT_TRUE(token.failure().isUnauthorized());
  EXPECT_EQ(store->lists[ConnectedList::calendar].front().needReAuth, true);
}

TEST_F(AccountFlowsTest, ContactsImportEveryPageOncePerAccount) {
  test::ScopedVirtualClock clock;
  auto store = std::make_shared<MemoryAccountStore>();
  const QDateTime valid = clock->nowUtc().addSecs(3600);
  store->lists[ConnectedList::mail] = {
      flowStoredAccount(OAuthType::google, QStringLiteral("a@x.test"), valid),
      flowStoredAccount(OAuthType::microsoft, QStringLiteral("m@x.test"), valid)};
  store->lists[ConnectedList::calendar] = {
      flowStoredAccount(OAuthType::google, QStringLiteral("a@x.test"), valid),
      flowStoredAccount(OAuthType::google, QStringLiteral("c@x.test"), valid)};
  OAuthAccountServiceConfig serviceConfig{fake_.endpoints(), QStringLiteral("g"), QStringLiteral("m"),
                                          CredentialHosts({fake_.url()}), CredentialHosts({fake_.url()})};
  auto service = std::make_shared<OAuthAccountService>(&network_, serviceConfig, store);

  fake_.route("GET", QStringLiteral("/v1/otherContacts"), [](const FakeRequest &r) {
    if (!r.query.hasQueryItem(QStringLiteral("pageToken")))
      return FakeResponse::json(
          R"({"otherContacts":[{"emailAddresses":[{"value":"ann@x.test","displayName":"Ann"}]},
                                   {"names":[{"displayName":"No Address"}]}],
                                   "nextPageToken":"p2","nextSyncToken":"sync-1"})");
    return FakeResponse::json(R"({"otherContacts":[{"emailAddresses":[{"value":"bo@x.test"}],
                                   "names":[{"displayName":"Bo"}]}],"nextSyncToken":"sync-2"})");
  });
  fake_.route("GET", QStringLiteral("/v1.0/me/contacts"), [this](const FakeRequest &r) {
    if (!r.query.hasQueryItem(QStringLiteral("$skip")))
      return FakeResponse::json(R"({"value":[{"displayName":"Cy","emailAddresses":[{"address":"cy@x.test"}]}],
                                   "@odata.nextLink":")" +
                                fake_.url(QStringLiteral("/v1.0/me/contacts")).toEncoded() + "?$skip=1\"}");
    return FakeResponse::json(
        R"({"value":[{"displayName":"Di","emailAddresses":[{"address":"di@x.test"}]}]})");
  });

  QMap<QString, QList<ConnectionEntity>> stored;
  QMap<QString, std::optional<QString>> syncTokens;
  ContactsImport::Config config{fake_.endpoints(), fake_.url(), CredentialHosts({fake_.url()}),
                                CredentialHosts({fake_.url()})};
  ContactsImport contacts(&network_, config, service, store,
                          {[&] { return syncTokens; }, [&](auto tokens) { syncTokens = tokens; },
                           [&](QString id, QList<ConnectionEntity> list) { stored[id] += list; }});
  ASSERT_TRUE(test::runTask(contacts.importGoogle()).isRight());
  ASSERT_TRUE(test::runTask(contacts.importMicrosoft()).isRight());

  // a@x.test is a mail and a calendar account: imported once, as mail.
  EXPECT_EQ(fake_.requestsTo(QStringLiteral("/v1/otherContacts")).size(), 4u);
  EXPECT_EQ(stored.keys(),
            (QStringList{"google_a@x.test_null", "google_c@x.test_null", "microsoft_m@x.test_null"}));
  const QList<ConnectionEntity> google = stored.value(QStringLiteral("google_a@x.test_null"));
  ASSERT_EQ(google.size(), 2);
  EXPECT_EQ(google[0].name, QStringLiteral("Ann"));
  EXPECT_EQ(google[1].name, QStringLiteral("Bo"));
  EXPECT_EQ(syncTokens.value(QStringLiteral("a@x.test")), QStringLiteral("sync-1"));
  EXPECT_EQ(stored.value(QStringLiteral("microsoft_m@x.test_null")).size(), 2);
  for (const FakeRequest &r : fake_.requestsTo(QStringLiteral("/v1/otherContacts")))
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("pageSize")), QStringLiteral("1000"));
}

TEST_F(AccountFlowsTest, AContactsListThatNeverEndsIsCutOffAndFails) {
  test::ScopedVirtualClock clock;
  auto store = std::make_shared<MemoryAccountStore>();
  const QDateTime valid = clock->nowUtc().addSecs(3600);
  store->lists[ConnectedList::mail] = {
      flowStoredAccount(OAuthType::google, QStringLiteral("a@x.test"), valid),
      flowStoredAccount(OAuthType::microsoft, QStringLiteral("m@x.test"), valid)};
  OAuthAccountServiceConfig serviceConfig{fake_.endpoints(), QStringLiteral("g"), QStringLiteral("m"),
                                          CredentialHosts({fake_.url()}), CredentialHosts({fake_.url()})};
  auto service = std::make_shared<OAuthAccountService>(&network_, serviceConfig, store);
  bool repeat = false;
  int page = 0;
  fake_.route("GET", QStringLiteral("/v1/otherContacts"), [&](const FakeRequest &) {
    const QByteArray token = repeat ? QByteArray("same") : QByteArray::number(++page);
    return FakeResponse::json(
        R"({"otherContacts":[{"emailAddresses":[{"value":"ann@x.test"}]}],"nextPageToken":")" + token +
        "\"}");
  });
  fake_.route("GET", QStringLiteral("/v1.0/me/contacts"), [&](const FakeRequest &) {
    const QByteArray skip = repeat ? QByteArray("1") : QByteArray::number(++page);
    return FakeResponse::json(
        R"({"value":[{"emailAddresses":[{"address":"cy@x.test"}]}],"@odata.nextLink":")" +
        fake_.url(QStringLiteral("/v1.0/me/contacts")).toEncoded() + "?$skip=" + skip + "\"}");
  });
  int stores = 0;
  ContactsImport::Config config{fake_.endpoints(), fake_.url(), CredentialHosts({fake_.url()}),
                                CredentialHosts({fake_.url()})};
  ContactsImport contacts(&network_, config, service, store,
                          {[] { return QMap<QString, std::optional<QString>>(); }, [](auto) {},
                           [&](QString, QList<ConnectionEntity>) { ++stores; }});
  struct Case {
    const char *name;
    bool google;
    bool repeat;
    const char *path;
    std::size_t requests;
  } cases[] = {
      {"Google, a new token every page", true, false, "/v1/otherContacts", std::size_t(PageWalk::maxPages)},
      {"Google, the same token again", true, true, "/v1/otherContacts", 2},
      {"Microsoft, a new link every page", false, false, "/v1.0/me/contacts",
       std::size_t(PageWalk::maxPages)},
      {"Microsoft, the same link again", false, true, "/v1.0/me/contacts", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake_.clearRequests();
    repeat = c.repeat;
    const auto done = test::runTask(c.google ? contacts.importGoogle() : contacts.importMicrosoft());
    ASSERT_TRUE(done.isLeft());
    EXPECT_TRUE(done.failure().messageText().contains(QStringLiteral("does not end")));
    EXPECT_EQ(fake_.requestsTo(QString::fromLatin1(c.path)).size(), c.requests);
  }
  EXPECT_EQ(stores, 0);
}

TEST(SlackWebSignInStateTest, TheFirstOutcomeWinsAndAFallbackNeedsTheRedirectPage) {
  test::ScopedVirtualClock clock;
  const QUrl redirect(QStringLiteral("https://app.slack.com/ssb/redirect"));
  const QString boot = QStringLiteral(R"({"team_id":"T1","user_id":"U1","api_token":"xoxc-1"})");
  struct Case {
    const char *name;
    std::function<void(SlackWebSignInState &, test::VirtualClock &)> run;
    bool session;
    bool fallback;
  };
  const std::vector<Case> cases = {
      {"all data in time",
       [&](SlackWebSignInState &s, test::VirtualClock &) {
         s.onAddress(redirect);
         s.onBootData(redirect, boot);
         s.onCookies({QNetworkCookie("d", "v")});
       },
       true, false},
      {"no api token within 5 s",
       [&](SlackWebSignInState &s, test::VirtualClock &c) {
         s.onAddress(redirect);
         s.onBootData(redirect, QStringLiteral(R"({"team_id":"T1","user_id":"U1"})"));
         s.onCookies({QNetworkCookie("d", "v")});
         c.advance(SlackWebSignInState::fallbackMs);
       },
       false, true},
      {"closed before the redirect page",
       [&](SlackWebSignInState &s, test::VirtualClock &c) {
         s.onBootData(redirect, boot);
         s.onClosed();
         c.advance(10'000);
       },
       false, false},
      {"boot_data undefined keeps waiting, cookies before the redirect do not count",
       [&](SlackWebSignInState &s, test::VirtualClock &) {
         s.onBootData(redirect, QString());
         s.onCookies({QNetworkCookie("d", "v")});
         s.onBootData(redirect, boot);
         s.onClosed();
       },
       false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SlackWebSignIn::Outcome> outcomes;
    SlackWebSignInState state(QStringLiteral("app.slack.com"),
                              [&](SlackWebSignIn::Outcome o) { outcomes.push_back(std::move(o)); });
    c.run(state, *clock);
    state.onClosed();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front().session.has_value(), c.session);
    EXPECT_EQ(outcomes.front().fallback, c.fallback);
    if (c.session) {
      EXPECT_EQ(outcomes.front().session->apiToken, QStringLiteral("xoxc-1"));
    }
  }
  EXPECT_FALSE(SlackWebSignInState::allowNavigation(QUrl(QStringLiteral("slack://T1/magic-login/x"))));
  EXPECT_TRUE(SlackWebSignInState::allowNavigation(redirect));
}

TEST(SlackWebSignInStateTest, BootDataAndTheRedirectCountOnlyFromSlacksOwnHost) {
  test::ScopedVirtualClock clock;
  const QUrl slack(QStringLiteral("https://app.slack.com/ssb/redirect"));
  const QString boot = QStringLiteral(R"({"team_id":"T1","user_id":"U1","api_token":"xoxc-1"})");
  struct Case {
    const char *name;
    QUrl page;
    bool taken;
  } cases[] = {
      {"Slack's host", slack, true},
      {"Slack's host, other case", QUrl(QStringLiteral("https://APP.slack.com/ssb/redirect?x=1")), true},
      {"a look-alike host", QUrl(QStringLiteral("https://app.slack.com.evil.example/ssb/redirect")), false},
      {"another Slack host", QUrl(QStringLiteral("https://evil.slack.com/ssb/redirect")), false},
      {"a page quoting the address",
       QUrl(QStringLiteral("https://evil.example/?next=app.slack.com/ssb/redirect")), false},
      {"plain http", QUrl(QStringLiteral("http://app.slack.com/ssb/redirect")), false},
      {"another port", QUrl(QStringLiteral("https://app.slack.com:8443/ssb/redirect")), false},
      {"user info before the host", QUrl(QStringLiteral("https://app.slack.com@evil.example/ssb/redirect")),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SlackWebSignIn::Outcome> outcomes;
    SlackWebSignInState state(QStringLiteral("app.slack.com"),
                              [&](SlackWebSignIn::Outcome o) { outcomes.push_back(std::move(o)); });
    // The redirect page seen on Slack, boot_data read from the page under test.
    state.onAddress(slack);
    state.onBootData(c.page, boot);
    state.onCookies({QNetworkCookie("d", "v")});
    state.onClosed();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front().session.has_value(), c.taken);

    // The redirect page itself must be on Slack too.
    outcomes.clear();
    SlackWebSignInState other(QStringLiteral("app.slack.com"),
                              [&](SlackWebSignIn::Outcome o) { outcomes.push_back(std::move(o)); });
    other.onAddress(c.page);
    EXPECT_EQ(other.redirectUrl().has_value(), c.taken);
  }
}

class ScriptedSlackWindow : public SlackWebSignIn {
public:
  Outcome next;
  int opened = 0;
  QCoro::Task<Outcome> signIn() override {
    ++opened;
    co_return Outcome(next);
  }
};

TEST_F(AccountFlowsTest, SlackConnectsTheWayTheBackendSwitchSays) {
  browser_->extra = {{QStringLiteral("email"), QStringLiteral("app@slack.test")},
                     {QStringLiteral("token"), QStringLiteral("xoxp-1")}};
  auto window = std::make_shared<ScriptedSlackWindow>();
  struct Case {
    const char *name;
    bool useApp;
    SlackWebSignIn::Outcome outcome;
    std::optional<QString> email; // nothing: no account
    int windows;
  };
  SlackWebSignIn::Outcome web;
  web.session = SlackWebSession{
      QStringLiteral("T1"), QStringLiteral("U1"), QStringLiteral("xoxc-1"), {QNetworkCookie("d", "v")}};
  SlackWebSignIn::Outcome fallback;
  fallback.fallback = true;
  const std::vector<Case> cases = {
      {"switch on: app OAuth", true, web, QStringLiteral("app@slack.test"), 0},
      {"switch off: web sign-in", false, web, QStringLiteral("cat@slack.test"), 1},
      {"web sign-in falls back", false, fallback, QStringLiteral("app@slack.test"), 1},
      {"window closed", false, SlackWebSignIn::Outcome{}, std::nullopt, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    window->opened = 0;
    window->next = c.outcome;
    AccountConnector::Hooks hooks;
    const bool useApp = c.useApp;
    hooks.useSlackApp = [useApp]() -> QCoro::Task<Result<bool>> { co_return useApp; };
    AccountConnector slack(&network_, config_, browser_, hooks, window);
    const Result<OAuthEntity> account = test::runTask(slack.connectSlack());
    EXPECT_EQ(window->opened, c.windows);
    if (c.email) {
      ASSERT_TRUE(account.isRight());
      EXPECT_EQ(account.value().email, *c.email);
    } else {
      EXPECT_TRUE(account.isLeft());
    }
  }
}

} // namespace
} // namespace zarizo
