/*
 * Checks when an access token is refreshed, what is sent, and which failures mark the account,
 * using a fake token server and a virtual clock. An account goes into validToken, which returns
 * the stored token while it has enough time left and otherwise posts the refresh token to the
 * endpoint. A successful grant reaches the fixture through one callback and a refused one through
 * another, and the tests count both. Times are taken from the virtual clock, so expiry is exact to
 * the millisecond.
 */
#include "api_test_support.h"
#include "features/common/api/token_refresher.h"
#include "support/fake_http_server.h"
#include "support/virtual_clock.h"

#include <QNetworkAccessManager>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;

// Decodes fully, so a refresh token with characters such as + / = & can be compared with its
// original text.
QString formValue(const FakeRequest &request, const char *key) {
  return QUrlQuery(QString::fromUtf8(request.body))
      .queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// The clock is declared first, so it is in place before the other members are built and is removed
// after them.
class TokenRefresherTest : public ::testing::Test {
protected:
  TokenRefresherTest() {
    endpoint_.provider = ApiProvider::microsoft;
    endpoint_.url = fake_.url(QStringLiteral("/common/oauth2/v2.0/token"));
    endpoint_.clientId = QStringLiteral("client-1");
    endpoint_.hosts = CredentialHosts({fake_.url()});
  }

  // Uses endpoint_ as it is at the time of the call, so a test that changes the endpoint must do
  // so first.
  std::unique_ptr<TokenRefresher> makeRefresher() {
    return std::make_unique<TokenRefresher>(
        &network_, endpoint_,
        [this](const QString &key, const TokenGrant &grant) {
          written_.push_back({key, grant});
        },
        [this](const QString &key) { marked_.push_back(key); });
  }

  // The lifetime counts from the virtual now: -1000 gives a token that ran out a second ago. The
  // key and refresh token are the same on each call, so repeated calls stand for one account.
  TokenAccount account(qint64 expiresInMs) {
    TokenAccount out;
    out.key = QStringLiteral("mail_a@b.c_microsoft");
    out.accessToken = {QStringLiteral("Bearer"), QStringLiteral("old-access"),
                       QDateTime::fromMSecsSinceEpoch(clock_->nowMs() + expiresInMs, QTimeZone::utc())};
    out.refreshToken = QStringLiteral("refresh+1/=&");
    out.scopes = {QStringLiteral("offline_access"), QStringLiteral("Mail.Read")};
    return out;
  }

  // The grant also brings a new refresh token, "refresh-2", which later requests have to use. A
  // delay keeps the request open long enough for other callers to join it.
  void answerWithNewToken(int delayMs = 0) {
    FakeResponse response = FakeResponse::json(
        R"({"token_type":"Bearer","access_token":"new-access","expires_in":3600,"refresh_token":"refresh-2"})");
    response.delayMs = delayMs;
    fake_.route("POST", QStringLiteral("/common/oauth2/v2.0/token"), response);
  }

  test::ScopedVirtualClock clock_;
  QNetworkAccessManager network_;
  FakeHttpServer fake_;
  TokenEndpoint endpoint_;
  std::vector<std::pair<QString, TokenGrant>> written_;
  std::vector<QString> marked_;
};

// Covers one token's whole life: a shared refresh, a late caller served from memory, and a second
// refresh with the rotated token.
TEST_F(TokenRefresherTest, ThreeConcurrentCallersShareOneRefresh) {
  answerWithNewToken(150);
  auto refresher = makeRefresher();
  // All three calls are made before the first result is awaited, and the answer takes 150 ms, so
  // the later two find a refresh under way.
  auto first = refresher->validToken(account(-1000));
  auto second = refresher->validToken(account(-1000));
  auto third = refresher->validToken(account(-1000));
  const auto results = {test::runTask(std::move(first)), test::runTask(std::move(second)),
                        test::runTask(std::move(third))};
  for (const auto &result : results) {
    ASSERT_TRUE(result.isRight());
    EXPECT_EQ(result.value().data, QStringLiteral("new-access"));
    EXPECT_EQ(result.value().expiry.toMSecsSinceEpoch(), clock_->nowMs() + 3600 * 1000);
  }
  ASSERT_EQ(fake_.requests().size(), 1u);
  const FakeRequest &sent = fake_.requests()[0];
  EXPECT_EQ(formValue(sent, "grant_type"), QStringLiteral("refresh_token"));
  EXPECT_EQ(formValue(sent, "refresh_token"), QStringLiteral("refresh+1/=&"));
  EXPECT_EQ(formValue(sent, "scope"), QStringLiteral("offline_access Mail.Read"));
  EXPECT_EQ(formValue(sent, "client_id"), QStringLiteral("client-1"));
  EXPECT_TRUE(sent.header("authorization").isEmpty());

  // The grant is written once, not once per caller.
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0].first, QStringLiteral("mail_a@b.c_microsoft"));
  EXPECT_EQ(written_[0].second.accessToken.data, QStringLiteral("new-access"));
  EXPECT_EQ(written_[0].second.refreshToken, QStringLiteral("refresh-2"));
  EXPECT_TRUE(marked_.empty());

  // A caller still holding the stale copy gets the fetched token, no request.
  const auto late = test::runTask(refresher->validToken(account(-1000)));
  ASSERT_TRUE(late.isRight());
  EXPECT_EQ(late.value().data, QStringLiteral("new-access"));
  EXPECT_EQ(fake_.requests().size(), 1u);

  // Once that one runs out too, the rotated refresh token is the one sent.
  clock_->advance(3600 * 1000);
  // The account passed in still holds the first refresh token, so sending "refresh-2" shows that
  // the refresher prefers the one it received itself.
  ASSERT_TRUE(test::runTask(refresher->validToken(account(-1000))).isRight());
  ASSERT_EQ(fake_.requests().size(), 2u);
  EXPECT_EQ(formValue(fake_.requests()[1], "refresh_token"), QStringLiteral("refresh-2"));
}

// Tests the edge of the margin: a token with exactly refreshMarginMs left is kept, and one
// millisecond less triggers a refresh.
TEST_F(TokenRefresherTest, RefreshesOnlyNearExpiry) {
  answerWithNewToken();
  auto refresher = makeRefresher();
  struct Case {
    qint64 expiresInMs;
    bool refreshes;
  } cases[] = {{10 * 60 * 1000, false},
               {TokenRefresher::refreshMarginMs, false},
               {TokenRefresher::refreshMarginMs - 1, true}};
  for (const Case &c : cases) {
    // A refresher remembers the token it fetched, so each row gets its own and cannot be served
    // from an earlier row.
    auto fresh = makeRefresher();
    fake_.clearRequests();
    const auto token = test::runTask(fresh->validToken(account(c.expiresInMs)));
    ASSERT_TRUE(token.isRight());
    EXPECT_EQ(fake_.requests().size(), c.refreshes ? 1u : 0u) << c.expiresInMs;
    EXPECT_EQ(token.value().data, c.refreshes ? QStringLiteral("new-access") : QStringLiteral("old-access"));
  }
}

// The status alone does not decide: of the two 400 answers, invalid_grant marks the account and
// invalid_request does not, even with "auth token" in its description. A 503 leaves the account
// unmarked, as the grant may still be good.
TEST_F(TokenRefresherTest, ARefusedGrantMarksTheAccountOtherFailuresDoNot) {
  struct Case {
    int status;
    const char *body;
    bool marks;
  } cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"AADSTS700082: The refresh token has expired"})",
       true},
      {401, R"({"error":"invalid_client"})", true},
      {400, R"({"error":"invalid_request","error_description":"bad auth token format"})", false},
      {503, "temporarily unavailable", false},
  };
  for (const Case &c : cases) {
    marked_.clear();
    written_.clear();
    fake_.route("POST", QStringLiteral("/common/oauth2/v2.0/token"), FakeResponse::json(c.body, c.status));
    auto refresher = makeRefresher();
    const auto token = test::runTask(refresher->validToken(account(-1)));
    ASSERT_TRUE(token.isLeft()) << c.body;
    // The failure's kind and the mark must agree, so a caller sees unauthorized exactly when the
    // account was marked.
    EXPECT_EQ(token.failure().isUnauthorized(), c.marks) << c.body;
    EXPECT_EQ(marked_.size(), c.marks ? 1u : 0u) << c.body;
    EXPECT_TRUE(written_.empty());
  }
}

TEST_F(TokenRefresherTest, TheRefreshTokenGoesOnlyToTheProvidersTokenHost) {
  answerWithNewToken();
  // The URL still leads to the fake, which would answer with a good token; just the host set no
  // longer includes it. The empty request list shows the refresh token was never sent.
  endpoint_.hosts = CredentialHosts({QUrl(QStringLiteral("https://login.microsoftonline.com"))});
  auto refresher = makeRefresher();
  EXPECT_TRUE(test::runTask(refresher->validToken(account(-1))).isLeft());
  EXPECT_TRUE(fake_.requests().empty());
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// The expiry is stored as UTC text with milliseconds and a Z. Reading fails with an empty result,
// not an exception, when the token data is missing or the expiry cannot be parsed.
TEST(ProviderTokenTest, StoredMapRoundTripsInUtc) {
  const ProviderToken token{QStringLiteral("Bearer"), QStringLiteral("at"),
                            QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc())};
  const Json map = token.toJson();
  EXPECT_EQ(map, Json::parse(R"({"type":"Bearer","data":"at","expiry":"2026-03-01T10:00:00.000Z"})"));
  EXPECT_EQ(ProviderToken::fromJson(map), token);
  EXPECT_FALSE(ProviderToken::fromJson(Json{{"type", "Bearer"}}).has_value());
  EXPECT_FALSE(ProviderToken::fromJson(Json{{"data", "at"}, {"expiry", "not a date"}}).has_value());
}

} // namespace
} // namespace zarizo
