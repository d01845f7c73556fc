/*
 * Runs the batch client, the authorization code exchange and the request proxy against fake HTTP
 * servers, then checks both what was sent and what the caller got back. A test registers its
 * answers, builds a request, runs the coroutine to its end with test::runTask and then reads the
 * requests the fake recorded. The fixtures own the network manager and the fakes, and they name a
 * fake's address as a credential host, because the proxy refuses to send a token to a host outside
 * that set. Failures arrive as the left side of a result, so value() is mostly read after an
 * isRight check.
 */
#include "api_test_support.h"
#include "features/common/api/provider_batch_client.h"
#include "features/common/api/request_proxy.h"
#include "features/common/api/token_refresher.h"
#include "support/fake_http_server.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;

// The fake answers a Google batch part per request id it finds; ids listed in
// failing get a 500 part.
FakeResponse googleBatchAnswer(const FakeRequest &request, const QStringList &failing) {
  // Scans the request body line by line, so the parts come back in the order the ids were sent. A
  // body without ids gives just the closing boundary.
  QByteArray body;
  for (const QByteArray &line : request.body.split('\n')) {
    if (!line.startsWith("Content-ID: <request-"))
      continue;
    // Splitting on \n can leave a \r at the end, so the line is trimmed before the closing > is
    // cut off. The prefix is 21 characters long: "Content-ID: <request-m150>" gives "m150>" and
    // then "m150".
    const QByteArray id = line.trimmed().mid(21).chopped(1);
    const bool fails = failing.contains(QString::fromUtf8(id));
    body +=
        "--batch_resp\r\nContent-Type: application/http\r\nContent-ID: <response-request-" + id + ">\r\n\r\n";
    // Each part holds a complete HTTP answer with its own status line, which lets one part fail
    // while the batch around it succeeds.
    body += fails ? "HTTP/1.1 500 Internal Server "
                    "Error\r\n\r\n{\"error\":{\"code\":500,\"message\":\"Backend Error\"}}\r\n"
                  : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"" + id + "\"}\r\n";
  }
  body += "--batch_resp--\r\n";
  FakeResponse response;
  response.body = body;
  // The boundary has to match the --batch_resp lines written above. It differs from the request's
  // batch_boundary, so the client must take it from this header or from the body.
  response.headers.append({QByteArray("Content-Type"), QByteArray("multipart/mixed; boundary=batch_resp")});
  return response;
}

// Points both providers at one fake server, so a test tells them apart by route alone.
class ProviderCallsTest : public ::testing::Test {
protected:
  ProviderCallsTest() {
    endpoints_.googleApi = fake_.url();
    endpoints_.microsoftGraph = fake_.url();
  }
  // Both host sets hold the fake's address, so bearer tokens may go there. The client keeps using
  // network_, which the fixture owns and which outlives any client made in a test body.
  ProviderBatchClient batchClient() {
    return ProviderBatchClient(&network_, endpoints_, CredentialHosts({fake_.url()}),
                               CredentialHosts({fake_.url()}));
  }

  QNetworkAccessManager network_;
  FakeHttpServer fake_;
  ProviderEndpoints endpoints_;
};

// 250 requests must travel as batches of 100, 100 and 50. The failing m150 sits in the middle
// batch, so the test also shows that a failed part neither stops the batches nor shifts the
// results after it.
TEST_F(ProviderCallsTest, GoogleBatchesOfAHundredWithAFailedPartKept) {
  fake_.route("POST", QStringLiteral("/batch/gmail/v1"),
              [](const FakeRequest &r) { return googleBatchAnswer(r, {QStringLiteral("m150")}); });
  std::vector<BatchRequest> requests;
  for (int i = 0; i < 250; ++i) {
    BatchRequest request;
    request.id = QStringLiteral("m%1").arg(i);
    request.url = QStringLiteral("/gmail/v1/users/me/messages/%1?format=metadata").arg(i);
    requests.push_back(request);
  }
  const auto client = batchClient();
  const auto parts =
      test::runTask(client.googleBatch(QStringLiteral("gmail/v1"), requests, QStringLiteral("ya29.a")));
  // Asserted rather than expected, because the lines below index up to the third request.
  ASSERT_EQ(fake_.requests().size(), 3u);
  EXPECT_EQ(fake_.requests()[0].header("authorization"), QByteArray("Bearer ya29.a"));
  EXPECT_EQ(fake_.requests()[0].header("content-type"),
            QByteArray("multipart/mixed; boundary=batch_boundary"));
  // The last batch carries the remainder, 250 - 2 * 100 = 50 parts.
  EXPECT_EQ(fake_.requests()[2].body.count("Content-ID:"), 50);
  ASSERT_EQ(parts.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    EXPECT_EQ(parts[i].requestId, QStringLiteral("m%1").arg(i));
    // Just index 150 may be a failure; a part matched to the wrong request would show up here or
    // in the id check above.
    EXPECT_EQ(parts[i].body.isLeft(), i == 150) << i;
  }
  // The text comes from the JSON error inside the part, not from its status line, which says
  // "Internal Server Error".
  EXPECT_TRUE(parts[150].body.failure().messageText().contains(QStringLiteral("Backend Error")));
}

// With a 401 for the whole batch there are no parts to match, so the client has to make one
// failure per request. Each keeps the unauthorized kind, so a caller looking at a single part can
// still tell that the token was refused.
TEST_F(ProviderCallsTest, AGoogleBatchRefusedAsAWholeFailsEachOfItsRequests) {
  fake_.route("POST", QStringLiteral("/batch/calendar/v3"),
              FakeResponse::json(R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})", 401));
  std::vector<BatchRequest> requests(2);
  requests[0].id = QStringLiteral("c1");
  requests[0].url = QStringLiteral("/calendar/v3/calendars/c1/events");
  requests[1].id = QStringLiteral("c2");
  requests[1].url = QStringLiteral("/calendar/v3/calendars/c2/events");
  const auto client = batchClient();
  const auto parts =
      test::runTask(client.googleBatch(QStringLiteral("calendar/v3"), requests, QStringLiteral("t")));
  ASSERT_EQ(parts.size(), 2u);
  for (const auto &part : parts) {
    ASSERT_TRUE(part.body.isLeft());
    EXPECT_TRUE(part.body.failure().isUnauthorized());
  }
  // An empty list gives an empty result. The route still answers 401 here, so an error made up for
  // the batch would show as an extra part.
  EXPECT_TRUE(
      test::runTask(client.googleBatch(QStringLiteral("calendar/v3"), {}, QStringLiteral("t"))).empty());
}

// 45 requests are sent as 20, 20 and 5. The fake reverses each batch, so answers paired by
// position would be wrong: in the first batch id 19 comes back first, yet it must end up at index
// 19.
TEST_F(ProviderCallsTest, GraphBatchesOfTwentyMatchedById) {
  fake_.route("POST", QStringLiteral("/v1.0/$batch"), [](const FakeRequest &r) {
    const Json sent = json::parse(r.body);
    Json responses = Json::array();
    // Answer in reverse order; id "7" fails.
    for (auto it = sent["requests"].rbegin(); it != sent["requests"].rend(); ++it) {
      // Ids travel as JSON strings, so get<std::string> would throw if the client sent numbers.
      const std::string id = (*it)["id"].get<std::string>();
      if (id == "7")
        responses.push_back(
            {{"id", id}, {"status", 404}, {"body", {{"error", {{"code", "ErrorItemNotFound"}}}}}});
      else
        responses.push_back({{"id", id}, {"status", 200}, {"body", {{"n", id}}}});
    }
    return FakeResponse::json(json::dump(Json{{"responses", responses}}));
  });
  std::vector<GraphBatchRequest> requests;
  for (int i = 0; i < 45; ++i)
    requests.push_back(
        {QString::number(i), QStringLiteral("GET"), QStringLiteral("/me/messages/%1").arg(i), {}, {}});
  const auto client = batchClient();
  const auto answers = test::runTask(client.graphBatch(requests, QStringLiteral("eyJ0")));
  // The 404 for id 7 belongs to one answer; the call as a whole still succeeds.
  ASSERT_TRUE(answers.isRight());
  ASSERT_EQ(fake_.requests().size(), 3u);
  EXPECT_EQ(json::parse(fake_.requests()[0].body)["requests"].size(), 20u);
  EXPECT_EQ(json::parse(fake_.requests()[2].body)["requests"].size(), 5u);
  EXPECT_EQ(fake_.requests()[1].header("authorization"), QByteArray("Bearer eyJ0"));
  ASSERT_EQ(answers.value().size(), 45u);
  for (int i = 0; i < 45; ++i) {
    EXPECT_EQ(answers.value()[i].id, QString::number(i));
    EXPECT_EQ(answers.value()[i].body.isLeft(), i == 7) << i;
  }
}

// Checks the form sent for the code exchange, then that a grant without a refresh token is turned
// down even though its access token is usable.
TEST_F(ProviderCallsTest, CodeExchangeSendsTheVerifierAndNeedsARefreshToken) {
  TokenEndpoint endpoint{ApiProvider::microsoft, fake_.url(QStringLiteral("/common/oauth2/v2.0/token")),
                         QStringLiteral("client-1"), std::nullopt, CredentialHosts({fake_.url()})};
  fake_.route("POST", QStringLiteral("/common/oauth2/v2.0/token"),
              FakeResponse::json(
                  R"({"token_type":"Bearer","access_token":"at","expires_in":3599,"refresh_token":"rt"})"));
  const auto grant = test::runTask(exchangeAuthorizationCode(
      &network_, endpoint, QStringLiteral("c+o&de"), QStringLiteral("com.zazevavi.kestrin://auth"),
      QStringLiteral("verifier-1"), {QStringLiteral("Mail.Read")}));
  ASSERT_TRUE(grant.isRight());
  EXPECT_EQ(grant.value().refreshToken, QStringLiteral("rt"));
  // The body is parsed back as a form. An & left unescaped in the code would end the value early:
  // "code=c+o&de" would read as "c+o".
  const QUrlQuery form(QString::fromUtf8(fake_.requests()[0].body));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("c+o&de"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("code_verifier")), QStringLiteral("verifier-1"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
            QStringLiteral("com.zazevavi.kestrin://auth"));

  // Registers the same path again, now without refresh_token, so the second exchange gets this
  // answer and must end as a failure.
  fake_.route("POST", QStringLiteral("/common/oauth2/v2.0/token"),
              FakeResponse::json(R"({"token_type":"Bearer","access_token":"at","expires_in":3599})"));
  EXPECT_TRUE(test::runTask(exchangeAuthorizationCode(&network_, endpoint, QStringLiteral("c"), QString(),
                                                      QStringLiteral("v"), {}))
                  .isLeft());
}

// Has two servers: slack_ is a credential host and foreign_ is not. The callbacks capture the
// fixture rather than the proxy, so they stay valid when the proxy is returned.
class RequestProxyTest : public ::testing::Test {
protected:
  // Makes a new proxy for each call. In runTask(proxy().call(request)) the temporary lives until
  // the full expression ends, so it outlasts the coroutine that runs on it.
  RequestProxy proxy() {
    RequestProxy out(
        &network_,
        [this](const QString &key, bool broken) {
          grants_.push_back({key, broken});
        },
        {}, [this](ApiProvider) { return CredentialHosts({slack_.url()}); });
    out.setPermissionNotice([this] { ++notices_; });
    return out;
  }
  QNetworkAccessManager network_;
  FakeHttpServer slack_;
  FakeHttpServer foreign_;
  std::vector<std::pair<QString, bool>> grants_;
  int notices_ = 0;
};

// On a GET the JSON body becomes the query string, and numbers are written as text, so 5 arrives
// as "5".
TEST_F(RequestProxyTest, QueryValuesArriveIntact) {
  slack_.route("GET", QStringLiteral("/api/users.info"), FakeResponse::json(R"({"ok":true,"user":{}})"));
  ProxyRequest request;
  request.url = slack_.url(QStringLiteral("/api/users.info"));
  // Holds the characters that would break a query if left unescaped: & would end the value at "U1"
  // and # would start the fragment. The literal %20 must not turn into a space.
  request.body = Json{{"user", "U1&x=2+3#4 %20"}, {"limit", 5}};
  request.headers = {{"Authorization", "Bearer xoxc"}, {"cookie", "d=abc"}};
  const auto answer = test::runTask(proxy().call(request));
  ASSERT_TRUE(answer.isRight());
  const FakeRequest &sent = slack_.requests()[0];
  EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded),
            QStringLiteral("U1&x=2+3#4 %20"));
  EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("5"));
  EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer xoxc"));
  EXPECT_EQ(sent.header("cookie"), QByteArray("d=abc"));
  EXPECT_TRUE(grants_.empty()); // no account given, no grant check
}

// Each row gives an answer and whether it reports on the grant, breaks it, or is a permission
// error. An answer without "ok" reports nothing, an error beside "ok":true is ignored, and a code
// that merely contains "auth" does not break the grant.
TEST_F(RequestProxyTest, SlackGrantCheckFollowsTheErrorCode) {
  struct Case {
    const char *answer;
    bool observed;
    bool broken;
    bool permission;
  } cases[] = {
      {R"({"ok":false,"error":"token_revoked"})", true, true, false},
      {R"({"ok":true})", true, false, false},
      {R"({"ok":false,"error":"cant_update_message"})", true, false, true},
      {R"({"ok":false,"error":"cant_delete_message"})", true, false, true},
      {R"({"ok":true,"error":"cant_delete_message"})", true, false, false},
      {R"({"ok":false,"error":"ratelimited_auth_check"})", true, false, false},
      {R"({"channels":[]})", false, false, false},
  };
  for (const Case &c : cases) {
    // The records belong to the fixture and are shared by the rows, so they are emptied before
    // each call.
    grants_.clear();
    notices_ = 0;
    slack_.route("POST", QStringLiteral("/api/chat.update"), FakeResponse::json(c.answer));
    ProxyRequest request;
    request.method = "POST";
    request.url = slack_.url(QStringLiteral("/api/chat.update"));
    request.body = Json{{"channel", "C1"}};
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer xoxp"}};
    // The account key is what turns the grant check on; the query test above leaves it out and
    // sees no report.
    request.slackAccountKey = QStringLiteral("T1_a@b.c");
    const auto answer = test::runTask(proxy().call(request));
    // An "ok":false answer is still a right result; the flags carry the verdict.
    ASSERT_TRUE(answer.isRight()) << c.answer;
    EXPECT_EQ(answer.value().grantBroken, c.broken) << c.answer;
    EXPECT_EQ(answer.value().permissionError, c.permission) << c.answer;
    // The permission toast comes with the answer, once.
    EXPECT_EQ(notices_, c.permission ? 1 : 0) << c.answer;
    ASSERT_EQ(grants_.size(), c.observed ? 1u : 0u) << c.answer;
    if (c.observed) {
      EXPECT_EQ(grants_[0].second, c.broken) << c.answer;
    }
  }
  EXPECT_EQ(json::parse(slack_.requests().back().body), Json({{"channel", "C1"}}));
}

TEST_F(RequestProxyTest, FormPostsAndForeignHosts) {
  slack_.route("POST", QStringLiteral("/api/search.messages"), FakeResponse::json(R"({"ok":true})"));
  ProxyRequest form;
  form.method = "POST";
  form.url = slack_.url(QStringLiteral("/api/search.messages"));
  form.body = Json{{"query", "a&b"}};
  form.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  ASSERT_TRUE(test::runTask(proxy().call(form)).isRight());
  // The content type decides the encoding: the same kind of JSON body is sent here as a form, with
  // & written as %26.
  EXPECT_EQ(slack_.requests()[0].body, QByteArray("query=a%26b"));

  // A Slack token never goes to another host; plain calls there are fine.
  foreign_.setFallback([](const FakeRequest &) { return FakeResponse::json("[1,2]"); });
  ProxyRequest leak;
  leak.url = foreign_.url(QStringLiteral("/widget"));
  leak.headers = {{"Authorization", "Bearer xoxc"}};
  // The call fails before anything is sent, which the empty request list confirms.
  EXPECT_TRUE(test::runTask(proxy().call(leak)).isLeft());
  EXPECT_TRUE(foreign_.requests().empty());
  // Dropping the header is the sole change, so the token, not the host, was the reason for the
  // refusal.
  leak.headers.clear();
  const auto plain = test::runTask(proxy().call(leak));
  ASSERT_TRUE(plain.isRight());
  EXPECT_TRUE(plain.value().json->is_array());

  foreign_.setFallback([](const FakeRequest &) { return FakeResponse::text("<html>"); });
  EXPECT_TRUE(test::runTask(proxy().call(leak)).isLeft());
  // Without raw, a body that is not JSON is a failure; with raw, the bytes are handed over
  // unparsed.
  leak.raw = true;
  EXPECT_EQ(test::runTask(proxy().call(leak)).value().body, QByteArray("<html>"));
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// No method is set, yet the request goes out as POST because it has uploads. The plain text answer
// "OK - 12" is accepted although it is not JSON.
TEST(RequestProxyUploadTest, MultipartUploadCarriesFieldsAndFiles) {
  QNetworkAccessManager network;
  FakeHttpServer files;
  files.route("POST", QStringLiteral("/upload/v1/abc"), FakeResponse::text("OK - 12"));
  RequestProxy proxy(&network, {}, {}, [&files](ApiProvider) { return CredentialHosts({files.url()}); });
  ProxyRequest request;
  request.url = files.url(QStringLiteral("/upload/v1/abc"));
  request.body = Json{{"channel", "C1"}};
  request.headers = {{"Authorization", "Bearer xoxp"}};
  // The file name contains a quote and a line break, which unescaped would end the filename value
  // or start a new header line. They are expected as %22, %0D and %0A.
  request.uploads = {
      {QStringLiteral("file"), QStringLiteral("a\"b\r\n.png"), "image/png", QByteArray("\x89PNG", 4)}};
  const auto answer = test::runTask(proxy.call(request));
  ASSERT_TRUE(answer.isRight());
  EXPECT_EQ(answer.value().status, 200);
  ASSERT_EQ(files.requests().size(), 1u);
  const FakeRequest &sent = files.requests()[0];
  EXPECT_EQ(sent.method, QByteArray("POST"));
  EXPECT_TRUE(sent.header("content-type").startsWith("multipart/form-data; boundary=zarizo-"));
  EXPECT_TRUE(sent.body.contains("name=\"channel\"\r\n\r\nC1\r\n"));
  EXPECT_TRUE(sent.body.contains("filename=\"a%22b%0D%0A.png\"\r\nContent-Type: image/png\r\n\r\n\x89PNG"));
  EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer xoxp"));
}

} // namespace
} // namespace zarizo
