#include "features/common/api/grant_health.h"
#include "features/common/api/oauth_flow.h"
#include "features/common/api/query_encoding.h"
#include "platform/backend/pkce.h"

#include <QSet>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(OAuthFlowTest, Rfc7636AppendixBVector) {
  EXPECT_EQ(pkce::challengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(OAuthFlowTest, StatesAreLongRandomAndAlphanumeric) {
  QSet<QString> seen;
  for (int i = 0; i < 50; ++i) {
    const QString state = OAuthFlow::generateState();
    ASSERT_EQ(state.size(), 32);
    for (QChar c : state)
      ASSERT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
    seen.insert(state);
  }
  EXPECT_EQ(seen.size(), 50);
}

QString queryValue(const QUrl &url, const char *key) {
  return QUrlQuery(url).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

TEST(OAuthFlowTest, MicrosoftAuthorizationKeepsTheRegisteredCallback) {
  ProviderEndpoints endpoints;
  const auto request =
      OAuthFlow::microsoftAuthorization(endpoints, QStringLiteral("client-1"),
                                        {QStringLiteral("offline_access"), QStringLiteral("Mail.ReadWrite")});
  EXPECT_EQ(request.url.host(), QStringLiteral("login.microsoftonline.com"));
  EXPECT_EQ(request.url.path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
  EXPECT_EQ(queryValue(request.url, "redirect_uri"), QStringLiteral("com.zazevavi.kestrin://auth"));
  EXPECT_EQ(queryValue(request.url, "scope"), QStringLiteral("offline_access Mail.ReadWrite"));
  EXPECT_EQ(queryValue(request.url, "state"), request.state);
  EXPECT_EQ(queryValue(request.url, "code_challenge_method"), QStringLiteral("S256"));
  EXPECT_EQ(queryValue(request.url, "code_challenge"), pkce::challengeS256(request.codeVerifier));
  EXPECT_GE(request.codeVerifier.size(), 43);
  // Encoded as one value, not as extra parameters.
  EXPECT_TRUE(request.url.toString(QUrl::FullyEncoded)
                  .contains(QStringLiteral("scope=offline_access%20Mail.ReadWrite")));
}

// The Google sign-in redirects to the scheme the program claims, whatever the
// client id looks like; with no usable id nothing is claimed.
TEST(OAuthFlowTest, TheGoogleRedirectSchemeIsOneOfTheClaimedSchemes) {
  const QStringList fixed{QStringLiteral("com.zazevavi.kestrin"),
                          QStringLiteral("com.zazevavi.kestrin.slack")};
  const struct {
    const char *clientId;
    const char *scheme;
  } cases[] = {
      {"123-abc.apps.googleusercontent.com", "com.googleusercontent.apps.123-abc"},
      {"placeholder-google-app-client-id", "placeholder-google-app-client-id"},
      {" 9.apps.googleusercontent.com\n", "com.googleusercontent.apps.9"},
      {"", ""},
      {"1-starts-with-a-digit", ""},
      {"has space.apps.googleusercontent.com", ""},
      {"x:/evil.example", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.clientId);
    const QString clientId = QString::fromLatin1(c.clientId);
    const QString scheme = QString::fromLatin1(c.scheme);
    EXPECT_EQ(OAuthFlow::googleCallbackScheme(clientId), scheme);
    EXPECT_EQ(OAuthFlow::callbackSchemes(clientId), scheme.isEmpty() ? fixed : fixed + QStringList{scheme});
    if (scheme.isEmpty())
      continue;
    const auto google = OAuthFlow::googleAuthorization(ProviderEndpoints(), clientId,
                                                       QStringLiteral("web-id"), {QStringLiteral("a")});
    EXPECT_EQ(google.redirectUri, scheme + QStringLiteral(":/"));
    EXPECT_EQ(QUrl(queryValue(google.url, "redirect_uri")).scheme(), scheme);
    EXPECT_TRUE(OAuthFlow::callbackSchemes(clientId).contains(QUrl(google.redirectUri).scheme()));
  }
}

TEST(OAuthFlowTest, GoogleAndSlackAuthorizationsCarryState) {
  ProviderEndpoints endpoints;
  const auto google =
      OAuthFlow::googleAuthorization(endpoints, QStringLiteral("123-abc.apps.googleusercontent.com"),
                                     QStringLiteral("web-id"), {QStringLiteral("a"), QStringLiteral("b")});
  EXPECT_EQ(google.redirectUri, QStringLiteral("com.googleusercontent.apps.123-abc:/"));
  EXPECT_EQ(queryValue(google.url, "state"), google.state);
  EXPECT_EQ(queryValue(google.url, "code_challenge"), pkce::challengeS256(google.codeVerifier));
  EXPECT_EQ(queryValue(google.url, "access_type"), QStringLiteral("offline"));

  const auto slack = OAuthFlow::slackAuthorization(
      endpoints, QStringLiteral("slack-id"), {QStringLiteral("chat:write"), QStringLiteral("users:read")},
      QUrl(QStringLiteral("https://backend.example/functions/v1/slack_auth")));
  EXPECT_EQ(queryValue(slack.url, "user_scope"), QStringLiteral("chat:write,users:read"));
  EXPECT_EQ(queryValue(slack.url, "state"), slack.state);
  EXPECT_EQ(queryValue(slack.url, "redirect_uri"),
            QStringLiteral("https://backend.example/functions/v1/slack_auth"));
}

TEST(OAuthFlowTest, CallbackStateIsCheckedStrictly) {
  const QString sent = QStringLiteral("AbC123");
  struct Case {
    const char *callback;
    bool accepted;
    const char *code;
  } cases[] = {
      {"com.zazevavi.kestrin://auth?code=c%2B1&state=AbC123", true, "c+1"},
      {"com.zazevavi.kestrin://auth?code=c1&state=abc123", false, ""},
      {"com.zazevavi.kestrin://auth?code=c1&state=AbC1234", false, ""},
      {"com.zazevavi.kestrin://auth?code=c1", false, ""},
      {"com.zazevavi.kestrin://auth?code=c1&state=", false, ""},
      {"com.zazevavi.kestrin://auth?state=AbC123", false, ""},
      {"com.zazevavi.kestrin://auth?error=access_denied&state=AbC123", false, ""},
  };
  for (const Case &c : cases) {
    const Result<QString> code =
        OAuthFlow::readAuthorizationCode(QUrl(QString::fromLatin1(c.callback)), sent);
    EXPECT_EQ(code.isRight(), c.accepted) << c.callback;
    if (code.isRight()) {
      EXPECT_EQ(code.value(), QString::fromLatin1(c.code));
    }
  }
  EXPECT_EQ(OAuthFlow::readAuthorizationCode(QUrl(QStringLiteral("x://a?state=AbC123")), sent)
                .failure()
                .messageText(),
            QStringLiteral("Code is null"));
  EXPECT_TRUE(
      OAuthFlow::readAuthorizationCode(QUrl(QStringLiteral("x://a?code=1&state=")), QString()).isLeft());
}

TEST(OAuthFlowTest, SlackCallbackNeedsStateEmailAndToken) {
  const QString sent = QStringLiteral("s1");
  const auto ok = OAuthFlow::readSlackCallback(
      QUrl(QStringLiteral("com.zazevavi.kestrin.slack://?email=a%40b.c&token=xoxp-1&state=s1")), sent);
  ASSERT_TRUE(ok.isRight());
  EXPECT_EQ(ok.value().email, QStringLiteral("a@b.c"));
  EXPECT_TRUE(
      OAuthFlow::readSlackCallback(QUrl(QStringLiteral("x://?email=a&token=t&state=s2")), sent).isLeft());
  EXPECT_TRUE(OAuthFlow::readSlackCallback(QUrl(QStringLiteral("x://?email=a&state=s1")), sent).isLeft());
}

TEST(QueryEncodingTest, ReservedCharactersStayInsideTheirValue) {
  const QUrl url = withQuery(QUrl(QStringLiteral("https://slack.com/api/users.info")),
                             {{QStringLiteral("user"), QStringLiteral("a&b=c+d#e%20f ü")}});
  EXPECT_EQ(url.toString(QUrl::FullyEncoded),
            QStringLiteral("https://slack.com/api/users.info?user=a%26b%3Dc%2Bd%23e%2520f%20%C3%BC"));
  EXPECT_EQ(encodePathSegment(QStringLiteral("id/../x?y")), QStringLiteral("id%2F..%2Fx%3Fy"));
}

// A refused access token says nothing of the grant (it is renewed); only the
// token endpoint refusing the refresh token, or Slack's own codes, do.
TEST(GrantHealthTest, BrokenGrantTable) {
  constexpr std::optional<bool> renewed = std::nullopt;
  struct Case {
    ApiProvider provider;
    int status;
    const char *body;
    std::optional<bool> verdict;
  } cases[] = {
      {ApiProvider::google, 400,
       R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", true},
      {ApiProvider::google, 401,
       R"({"error":{"code":401,"status":"UNAUTHENTICATED","errors":[{"reason":"authError"}]}})", renewed},
      {ApiProvider::google, 401, "", renewed},
      {ApiProvider::google, 400, R"({"error":"invalid_token"})", renewed},
      // Texts that merely mention auth or tokens are not broken grants.
      {ApiProvider::google, 403,
       R"({"error":{"code":403,"message":"Insufficient authentication scopes.","status":"PERMISSION_DENIED"}})",
       false},
      {ApiProvider::google, 400, R"({"error":{"code":400,"message":"Invalid pageToken"}})", false},
      {ApiProvider::google, 500, "oauth backend unavailable", false},
      {ApiProvider::google, 400, R"({"error":"invalid_client"})", false},
      {ApiProvider::microsoft, 400, R"({"error":"invalid_grant","error_description":"AADSTS70008"})", true},
      {ApiProvider::microsoft, 401,
       R"({"error":{"code":"InvalidAuthenticationToken","message":"Access token has expired"}})", renewed},
      {ApiProvider::microsoft, 400, R"({"error":{"code":"InvalidAuthenticationToken"}})", renewed},
      {ApiProvider::microsoft, 404, R"({"error":{"code":"ErrorItemNotFound","message":"token not found"}})",
       false},
      {ApiProvider::microsoft, 429, R"({"error":{"code":"TooManyRequests"}})", false},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"invalid_auth"})", true},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"not_allowed_token_type"})", true},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"not_authed"})", true},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"token_expired"})", true},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"token_revoked"})", true},
      {ApiProvider::slack, 200, R"({"ok":true,"error":"token_revoked"})", false},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"missing_scope","needed":"auth:read"})", false},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"invalid_auth_token"})", false},
      {ApiProvider::slack, 200, R"({"ok":false,"error":"cant_update_message"})", false},
      {ApiProvider::slack, 200, R"({"error":"invalid_auth"})", true},
      {ApiProvider::slack, 200, "not json", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GrantHealth::verdictOf(c.provider, c.status, c.body), c.verdict)
        << static_cast<int>(c.provider) << " " << c.status << " " << c.body;
}

} // namespace
} // namespace zarizo
