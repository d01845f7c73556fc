#include "features/preference/api/o_auth_token_adapter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

OAuthEntity account(const char *email, OAuthType type, const char *team = nullptr) {
  OAuthEntity out;
  out.email = QString::fromLatin1(email);
  out.type = type;
  out.refreshToken = QStringLiteral("rt-old");
  out.accessToken = Json{{"type", "Bearer"}, {"data", "at-old"}, {"expiry", "2026-01-01T00:00:00.000Z"}};
  if (team)
    out.team =
        MessageTeamEntity::fromJson(Json{{"type", "slack"}, {"_slackTeam", {{"id", team}, {"name", "T"}}}});
  return out;
}

TEST(OAuthTokenAdapterTest, KeysSeparateListsAndProviders) {
  const OAuthEntity gmail = account("a@b.c", OAuthType::google);
  EXPECT_EQ(OAuthTokens::accountKey(gmail, OAuthTokens::AccountList::mail),
            QStringLiteral("mail_a@b.c_OAuthType.google"));
  EXPECT_NE(OAuthTokens::accountKey(gmail, OAuthTokens::AccountList::mail),
            OAuthTokens::accountKey(gmail, OAuthTokens::AccountList::calendar));
  const auto token = OAuthTokens::tokenAccount(gmail, OAuthTokens::AccountList::mail, {QStringLiteral("s")});
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->accessToken.data, QStringLiteral("at-old"));
  EXPECT_EQ(token->refreshToken, QStringLiteral("rt-old"));
}

TEST(OAuthTokenAdapterTest, GrantAndMarkTouchOnlyTheirAccount) {
  OAuthEntity marked = account("a@b.c", OAuthType::microsoft);
  marked.needReAuth = true;
  const QList<OAuthEntity> list{marked, account("a@b.c", OAuthType::google),
                                account("x@b.c", OAuthType::microsoft)};
  const TokenGrant grant{{QStringLiteral("Bearer"), QStringLiteral("at-new"),
                          QDateTime(QDate(2026, 2, 1), QTime(0, 0), QTimeZone::utc())},
                         QStringLiteral("rt-new")};
  const auto updated = OAuthTokens::withGrant(list, marked, grant);
  EXPECT_EQ(ProviderToken::fromJson(updated[0].accessToken)->data, QStringLiteral("at-new"));
  EXPECT_EQ(updated[0].refreshToken, QStringLiteral("rt-new"));
  EXPECT_EQ(updated[0].needReAuth, std::optional<bool>(false));
  EXPECT_EQ(updated[1], list[1]);
  EXPECT_EQ(updated[2], list[2]);

  const QList<OAuthEntity> slack{account("s@b.c", OAuthType::slack, "T1"),
                                 account("s@b.c", OAuthType::slack, "T2")};
  const auto flagged = OAuthTokens::withNeedReAuth(slack, slack[1], true);
  EXPECT_FALSE(flagged[0].needReAuth.has_value());
  EXPECT_EQ(flagged[1].needReAuth, std::optional<bool>(true));
}

TEST(OAuthTokenAdapterTest, CredentialsFollowTheAccountKind) {
  const Credentials google = OAuthTokens::credentialsOf(account("a@b.c", OAuthType::google));
  ASSERT_EQ(google.headers.size(), 1);
  EXPECT_EQ(google.headers[0].second, QByteArray("Bearer at-old"));

  OAuthEntity web = account("s@b.c", OAuthType::slack, "T1");
  web.accessToken = Json{{"access_token", "xoxc-1"}, {"cookie", "dval"}};
  const Credentials slack = OAuthTokens::credentialsOf(web);
  ASSERT_EQ(slack.headers.size(), 2);
  EXPECT_EQ(slack.headers[1].second, QByteArray("d=dval"));

  web.accessToken = Json{{"access_token", "xoxp-1"}};
  EXPECT_EQ(OAuthTokens::credentialsOf(web).headers.size(), 1);
  web.accessToken = Json::object();
  EXPECT_TRUE(OAuthTokens::credentialsOf(web).isEmpty());
}

} // namespace
} // namespace zarizo
