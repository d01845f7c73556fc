/*
 * Runs CredentialedHttp against two local HTTP servers and judges it by the requests that arrive
 * there, not only by the result it returns. One server is on the list of hosts that may receive
 * credentials, the other is not. The tests follow credentials and request bodies across redirects,
 * then cover answers cut short and redirects without end. Each call goes through runTask, which
 * turns the event loop until the task is done, so the servers can answer in the same thread of
 * control. The last test needs no server and checks the fixed host lists of the providers.
 */
#include "api_test_support.h"
#include "features/common/api/credentialed_http.h"
#include "support/fake_http_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;

// Sends the target as an absolute address, so a redirect can lead from one server to the other.
FakeResponse redirectTo(const QUrl &target, int status = 302) {
  FakeResponse response;
  response.status = status;
  response.headers.append({QByteArray("Location"), target.toEncoded()});
  return response;
}

// Two fakes on 127.0.0.1: the provider's (allowed) and a foreign host that
// only differs by port, which must never see the credentials.
class CredentialedHttpTest : public ::testing::Test {
protected:
  // Only provider_ goes on the list. The fallback lets foreign_ answer any path without a route,
  // so a request that wrongly gets there is answered and shows up in its list.
  CredentialedHttpTest() : http_(&network_, CredentialHosts({provider_.url()})) {
    foreign_.setFallback([](const test::FakeRequest &) { return FakeResponse::json(R"({"ok":true})"); });
  }

  // Sends whichever method is passed, GET by default; only POST gets a body. Tests that need their
  // own headers or body call send directly.
  Result<HttpAnswer> get(const QUrl &url, const Credentials &credentials, const QByteArray &method = "GET") {
    QNetworkRequest request(url);
    return test::runTask(
        http_.send(method, request, method == "POST" ? QByteArray("{}") : QByteArray(), credentials));
  }

  // Members are built in the order they are declared. http_ uses network_ and the address of
  // provider_ in its constructor, so it must stay below both; it is also destroyed before them.
  QNetworkAccessManager network_;
  FakeHttpServer provider_;
  FakeHttpServer foreign_;
  CredentialedHttp http_;
};

TEST_F(CredentialedHttpTest, CredentialsReachTheProvider) {
  provider_.route("GET", QStringLiteral("/api/team.info"), FakeResponse::json(R"({"ok":true})"));
  const auto answer = get(provider_.url(QStringLiteral("/api/team.info")),
                          Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("cookie-d")));
  ASSERT_TRUE(answer.isRight());
  EXPECT_EQ(answer.value().status, 200);
  ASSERT_EQ(provider_.requests().size(), 1u);
  // The two Slack values travel in separate headers: the token as a Bearer authorization, the
  // other as a cookie named d.
  EXPECT_EQ(provider_.requests()[0].header("authorization"), QByteArray("Bearer xoxc-1"));
  EXPECT_EQ(provider_.requests()[0].header("cookie"), QByteArray("d=cookie-d"));
}

TEST_F(CredentialedHttpTest, RedirectsToAnotherHostDropTheCredentials) {
  struct Case {
    const char *name;
    int status;
    QByteArray method;
  } cases[] = {{"302 GET", 302, "GET"}, {"307 GET", 307, "GET"}, {"301 GET", 301, "GET"}};
  for (const Case &c : cases) {
    // The servers live for the whole test, so the lists are emptied for each row; otherwise the
    // counts of 1 below would fail from the second row on.
    provider_.clearRequests();
    foreign_.clearRequests();
    const QUrl target = foreign_.url(QStringLiteral("/landing"));
    provider_.route(c.method, QStringLiteral("/files/f1"), redirectTo(target, c.status));
    // A later hop back to the provider does not bring them back either.
    foreign_.route(c.method, QStringLiteral("/landing"),
                   redirectTo(provider_.url(QStringLiteral("/done")), c.status));
    provider_.route(c.method, QStringLiteral("/done"), FakeResponse::json(R"({"ok":true})"));
    const auto answer =
        get(provider_.url(QStringLiteral("/files/f1")),
            Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("cookie-d")), c.method);
    ASSERT_TRUE(answer.isRight()) << c.name;
    EXPECT_EQ(answer.value().status, 200) << c.name;
    ASSERT_EQ(foreign_.requests().size(), 1u) << c.name;
    EXPECT_TRUE(foreign_.requests()[0].header("authorization").isEmpty()) << c.name;
    EXPECT_TRUE(foreign_.requests()[0].header("cookie").isEmpty()) << c.name;
    // The chain is /files/f1, then /landing on the foreign server, then /done. It still ends with
    // 200, but credentials dropped at the first foreign hop stay dropped, even though /done is on
    // an allowed host.
    ASSERT_EQ(provider_.requestsTo(QStringLiteral("/done")).size(), 1u) << c.name;
    EXPECT_TRUE(provider_.requestsTo(QStringLiteral("/done"))[0].header("authorization").isEmpty()) << c.name;
  }
}

// The counterpart to the test above: a redirect that stays on the allowed host must carry the
// token along, or moved addresses would stop working.
TEST_F(CredentialedHttpTest, RedirectWithinTheProviderKeepsThem) {
  provider_.route("GET", QStringLiteral("/old"), redirectTo(provider_.url(QStringLiteral("/new"))));
  provider_.route("GET", QStringLiteral("/new"), FakeResponse::json("{}"));
  const auto answer =
      get(provider_.url(QStringLiteral("/old")), Credentials::bearer(QStringLiteral("ya29.x")));
  ASSERT_TRUE(answer.isRight());
  ASSERT_EQ(provider_.requestsTo(QStringLiteral("/new")).size(), 1u);
  EXPECT_EQ(provider_.requestsTo(QStringLiteral("/new"))[0].header("authorization"),
            QByteArray("Bearer ya29.x"));
}

TEST_F(CredentialedHttpTest, ANonProviderTargetIsRefusedBeforeAnythingIsSent) {
  const auto answer =
      get(foreign_.url(QStringLiteral("/api")), Credentials::bearer(QStringLiteral("ya29.x")));
  EXPECT_TRUE(answer.isLeft());
  // foreign_ would have answered and recorded any request, so the empty list shows that the
  // refusal came before sending.
  EXPECT_TRUE(foreign_.requests().empty());
  // Without credentials any host may be called.
  EXPECT_TRUE(get(foreign_.url(QStringLiteral("/api")), Credentials()).isRight());
}

// The header is set on the request itself, past the Credentials argument. send must strip it
// although no credentials were given to replace it, while other headers such as X-Keep pass
// through.
TEST_F(CredentialedHttpTest, ACallersOwnAuthorizationHeaderNeverLeaks) {
  QNetworkRequest request(foreign_.url(QStringLiteral("/api")));
  request.setRawHeader("Authorization", "Bearer smuggled");
  request.setRawHeader("X-Keep", "1");
  const auto answer = test::runTask(http_.send("GET", request, QByteArray(), Credentials()));
  ASSERT_TRUE(answer.isRight());
  ASSERT_EQ(foreign_.requests().size(), 1u);
  EXPECT_TRUE(foreign_.requests()[0].header("authorization").isEmpty());
  EXPECT_EQ(foreign_.requests()[0].header("x-keep"), QByteArray("1"));
}

TEST_F(CredentialedHttpTest, ARequestBodyIsNeverSentOnToAnotherOrigin) {
  // A token request's body holds the client secret or a refresh token.
  const QByteArray secret = "client_secret=s3cret&refresh_token=1//r";
  // 307 and 308 repeat the method and body at the new address, so they are followed only within
  // the same origin. 302 and 303 turn the POST into a GET without a body, so they may go to
  // another origin.
  struct Case {
    const char *name;
    int status;
    bool toForeign;
    bool answered;
    // Empty for the rows in which nothing may arrive.
    QByteArray arrivingMethod;
    QByteArray arrivingBody; // at the redirect's target
  } cases[] = {
      {"307 to another origin", 307, true, false, "", ""},
      {"308 to another origin", 308, true, false, "", ""},
      {"307 on the same origin", 307, false, true, "POST", secret},
      {"308 on the same origin", 308, false, true, "POST", secret},
      {"302 to another origin turns into a GET without the body", 302, true, true, "GET", ""},
      {"303 to another origin turns into a GET without the body", 303, true, true, "GET", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    provider_.clearRequests();
    foreign_.clearRequests();
    FakeHttpServer &landing = c.toForeign ? foreign_ : provider_;
    provider_.route("POST", QStringLiteral("/token"),
                    redirectTo(landing.url(QStringLiteral("/moved")), c.status));
    // Refused rows get a POST route too. If the body were sent on after all, the call would
    // succeed and the checks below would fail.
    landing.route(c.arrivingMethod.isEmpty() ? QByteArray("POST") : c.arrivingMethod,
                  QStringLiteral("/moved"), FakeResponse::json(R"({"access_token":"t"})"));
    QNetworkRequest request(provider_.url(QStringLiteral("/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // No credentials are passed: the rule for bodies holds on its own, independent of the host
    // list.
    const auto answer = test::runTask(http_.send("POST", request, secret, Credentials()));
    EXPECT_EQ(answer.isRight(), c.answered);
    const auto arrived = landing.requestsTo(QStringLiteral("/moved"));
    // Nothing arrived in these rows, so there is no first request to look at.
    if (!c.answered) {
      EXPECT_TRUE(arrived.empty());
      continue;
    }
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].method, c.arrivingMethod);
    EXPECT_EQ(arrived[0].body, c.arrivingBody);
  }
}

TEST_F(CredentialedHttpTest, ABodyThatBreaksOffIsNoAnswer) {
  // 10 + 1000 + 3 = 1013 bytes, so the row cut in the middle stops after 506 of them.
  const QByteArray body = R"({"items":[)" + QByteArray("1,").repeated(500) + "1]}";
  struct Case {
    const char *name;
    int status;
    // Number of body bytes sent before the break; -1 sends the whole body.
    int cutAt;
    bool answered;
  } cases[] = {
      {"200 whole", 200, -1, true},
      {"200 cut in the middle", 200, int(body.size() / 2), false},
      {"200 cut before the body", 200, 0, false},
      {"404 whole is an answer", 404, -1, true},
      {"500 cut is no answer", 500, 10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeResponse response = FakeResponse::json(body, c.status);
    response.cutBodyAt = c.cutAt;
    provider_.route("GET", QStringLiteral("/page"), response);
    const auto answer = get(provider_.url(QStringLiteral("/page")), Credentials::bearer(QStringLiteral("t")));
    // Right means that a complete answer arrived, not that the status is good: a whole 404 is
    // Right and the caller must look at its status, while a cut 500 is Left.
    ASSERT_EQ(answer.isRight(), c.answered);
    if (c.answered) {
      EXPECT_EQ(answer.value().status, c.status);
      EXPECT_EQ(answer.value().body, body);
    }
  }
}

TEST_F(CredentialedHttpTest, RedirectLoopsEnd) {
  // The address redirects to itself. send has to give up after some number of hops, or runTask
  // would never return.
  provider_.route("GET", QStringLiteral("/loop"), redirectTo(provider_.url(QStringLiteral("/loop"))));
  EXPECT_TRUE(get(provider_.url(QStringLiteral("/loop")), Credentials()).isLeft());
}

// The host must match exactly, over https, without user info or a foreign port. An allowed name at
// the start of a longer host or inside the query does not count. Lists are separate for each
// provider: graph.microsoft.com passes for microsoft but not for google.
TEST(CredentialHostsTest, ProviderListsAreExactHttpsHosts) {
  struct Case {
    ApiProvider provider;
    const char *url;
    bool allowed;
  } cases[] = {
      {ApiProvider::google, "https://gmail.googleapis.com/gmail/v1/users/me", true},
      {ApiProvider::google, "https://www.googleapis.com/batch/gmail/v1", true},
      {ApiProvider::google, "http://www.googleapis.com/batch/gmail/v1", false},
      {ApiProvider::google, "https://www.googleapis.com.evil.example/", false},
      {ApiProvider::google, "https://evil.example/?h=www.googleapis.com", false},
      {ApiProvider::google, "https://user@www.googleapis.com/", false},
      {ApiProvider::google, "https://www.googleapis.com:8443/", false},
      {ApiProvider::google, "https://graph.microsoft.com/v1.0/me", false},
      {ApiProvider::microsoft, "https://graph.microsoft.com/v1.0/$batch", true},
      {ApiProvider::microsoft, "https://login.microsoftonline.com/common/oauth2/v2.0/token", true},
      {ApiProvider::slack, "https://slack.com/api/users.info", true},
      {ApiProvider::slack, "https://files.slack.com/files-pri/T1-F1/x.png", true},
      {ApiProvider::slack, "https://hooks.slack.com.evil.example/", false},
      {ApiProvider::slack, "http://slack.com/api/users.info", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CredentialHosts::forProvider(c.provider).allows(QUrl(QString::fromLatin1(c.url))), c.allowed)
        << c.url;
}

} // namespace
} // namespace zarizo
