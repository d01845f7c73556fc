/*
 * Covers a single connected account: its JSON form, its identity and request headers, its equality
 * and its printed text, along with the names of the account types. JSON tests go through
 * readAccount, while the identity and text tests build entities with account(), which skips the
 * reader's checks. Access tokens and Slack teams are kept as raw JSON, so much of the behaviour
 * depends on which keys they contain.
 */
#include "features/preference/domain/o_auth_entity.h"
#include "print_pref.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

Json parseAccountJson(const char *text) {
  return json::parse(QByteArray(text));
}
OAuthEntity readAccount(const char *text) {
  return OAuthEntity::fromJson(parseAccountJson(text));
}

// Fills in just what the identity and text tests need. Without a teamId the team stays unset,
// which is not the same as a team with an empty id.
OAuthEntity account(OAuthType type, const char *tokenJson,
                    std::optional<const char *> teamId = std::nullopt) {
  OAuthEntity a;
  a.email = QStringLiteral("robin@sample.example");
  a.type = type;
  a.accessToken = parseAccountJson(tokenJson);
  if (teamId) {
    MessageTeamEntity team;
    team.slackTeam = Json{{"id", *teamId}, {"name", "Team"}};
    a.team = team;
  }
  return a;
}

} // namespace

TEST(OAuthEntityJson, FullAndSparseRoundTripInOrder) {
  const char *full =
      R"({"email": "robin@sample.example", "name": "Robin", "image_url": "https://i.example/r.png",
      "notification_url": "https://n.example/gmail/robin@sample.example.png", "server_code": "{\"code\":1}",
      "access_token": {"type": "Bearer", "data": "tok", "expiry": "2030-01-01T00:00:00.000Z"},
      "refresh_token": "ref", "type": "google",
      "team": {"type": "slack", "_slackTeam": {"id": "T1", "icon": {"image_44": "x"}}}, "need_re_auth": false})";
  // The server_code value is itself JSON text inside a string. It has to come back as the same
  // escaped string, not as a parsed object.
  const Json input = parseAccountJson(full);
  const OAuthEntity a = OAuthEntity::fromJson(input);
  EXPECT_EQ(a.toJson().dump(), input.dump());
  EXPECT_EQ(OAuthEntity::fromJson(a.toJson()), a);

  // These four keys are the required minimum. The optional ones must stay out of the output
  // instead of appearing as null.
  const char *sparse = R"({"email": "e", "access_token": {}, "refresh_token": "", "type": "apple"})";
  EXPECT_EQ(readAccount(sparse).toJson().dump(), parseAccountJson(sparse).dump());
}

// The flag has three states: absent, false and true. Writing false for an absent flag, or dropping
// a false one, would lose the difference.
TEST(OAuthEntityJson, NeedReAuthAbsentStaysAbsentFalseIsWritten) {
  const OAuthEntity absent =
      readAccount(R"({"email": "e", "access_token": {}, "refresh_token": "", "type": "google"})");
  EXPECT_EQ(absent.needReAuth, std::nullopt);
  EXPECT_FALSE(absent.toJson().contains("need_re_auth"));

  OAuthEntity::Changes changes;
  changes.needReAuth = false;
  EXPECT_EQ(absent.copyWith(changes).toJson()["need_re_auth"], false);
  // Each copy starts from the absent record, so the false set above does not carry over. Assigning
  // nullopt has to leave the key out, not write a null.
  changes.needReAuth = std::nullopt;
  EXPECT_FALSE(absent.copyWith(changes).toJson().contains("need_re_auth"));
}

// A required field may be empty but not missing: an empty refresh token and an empty access token
// object are accepted in the sparse record above, yet leaving either out throws. In the last three
// rows the required fields are present, and the fault lies in a type name, the team's kind or the
// flag's type.
TEST(OAuthEntityJson, RequiredFieldsAndTypesAreEnforced) {
  struct Case {
    const char *what;
    const char *json;
  };
  const Case cases[] = {
      {"no email", R"({"access_token": {}, "refresh_token": "", "type": "google"})"},
      {"no access token", R"({"email": "e", "refresh_token": "", "type": "google"})"},
      {"access token as text",
       R"({"email": "e", "access_token": "tok", "refresh_token": "", "type": "google"})"},
      {"no refresh token", R"({"email": "e", "access_token": {}, "type": "google"})"},
      {"no type", R"({"email": "e", "access_token": {}, "refresh_token": ""})"},
      {"unknown type", R"({"email": "e", "access_token": {}, "refresh_token": "", "type": "yahoo"})"},
      {"team of another kind", R"({"email": "e", "access_token": {}, "refresh_token": "", "type": "slack",
                                   "team": {"type": "discord", "_slackTeam": {}}})"},
      {"flag as text", R"({"email": "e", "access_token": {}, "refresh_token": "", "type": "slack",
                           "need_re_auth": "yes"})"},
  };
  for (const Case &c : cases)
    EXPECT_THROW(readAccount(c.json), JsonFormatError) << c.what;
}

TEST(OAuthEntityIdentity, UniqueIdAndHeaders) {
  // The three accounts cover the cases that matter for headers: no Slack token, a Slack token
  // alone, and a Slack token with a cookie.
  const OAuthEntity google = account(OAuthType::google, R"({"type": "Bearer", "data": "g"})");
  const OAuthEntity slackApp = account(OAuthType::slack, R"({"access_token": "xoxp-app"})", "T1");
  const OAuthEntity slackWeb =
      account(OAuthType::slack, R"({"access_token": "xoxc-web", "cookie": "d-val"})", "T2");

  // The id joins type, email and team id with underscores. Without a team the last part is the
  // word null, so changing that text would change the ids of existing accounts.
  EXPECT_EQ(google.uniqueId(), QStringLiteral("google_robin@sample.example_null"));
  EXPECT_EQ(slackApp.uniqueId(), QStringLiteral("slack_robin@sample.example_T1"));
  EXPECT_EQ(google.teamId(), std::nullopt);
  EXPECT_EQ(slackWeb.teamName(), QStringLiteral("Team"));

  EXPECT_TRUE(google.isAppAuth());
  EXPECT_TRUE(slackApp.isAppAuth());
  EXPECT_FALSE(slackWeb.isAppAuth());
  // The Google account has a token and still yields no headers, which is different from an empty
  // map. For the Slack account with a cookie, the stored d-val is sent as d=d-val next to the
  // bearer token.
  EXPECT_EQ(google.authorizationHeaders(), std::nullopt);
  EXPECT_EQ(slackApp.authorizationHeaders(),
            (QMap<QString, QString>{{QStringLiteral("Authorization"), QStringLiteral("Bearer xoxp-app")}}));
  EXPECT_EQ(slackWeb.authorizationHeaders(),
            (QMap<QString, QString>{{QStringLiteral("Authorization"), QStringLiteral("Bearer xoxc-web")},
                                    {QStringLiteral("cookie"), QStringLiteral("d=d-val")}}));
}

TEST(OAuthEntityEquality, TeamsCompareByContent) {
  const char *text =
      R"({"email": "e", "access_token": {"access_token": "x"}, "refresh_token": "", "type": "slack",
                         "team": {"type": "slack", "_slackTeam": {"id": "T1"}}})";
  EXPECT_EQ(readAccount(text), readAccount(text));
  // This is a separately parsed entity, so editing the id deep in its team JSON shows that
  // equality looks at the content, not just at whether a team is present.
  OAuthEntity other = readAccount(text);
  other.team->slackTeam["id"] = "T2";
  EXPECT_NE(other, readAccount(text));
}

// Puts one distinct secret in each of the three credential fields. The one in serverCode is
// wrapped in JSON text, so the whole string has to be masked.
TEST(OAuthEntityText, CredentialsNeverAppear) {
  OAuthEntity a = account(OAuthType::microsoft, R"({"type": "Bearer", "data": "secret-access"})");
  a.refreshToken = QStringLiteral("secret-refresh");
  a.serverCode = QStringLiteral(R"({"accessToken": "secret-server"})");
  const QString text = a.toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("OAuthEntity(email: robin@sample.example")));
  for (const char *secret : {"secret-access", "secret-refresh", "secret-server"})
    EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

TEST(OAuthType, NamesAndTitles) {
  // Looping over the full list means a type added there is checked for a name that reads back to
  // the same type.
  for (OAuthType t : allOAuthTypes)
    EXPECT_EQ(OAuthTypeX::fromName(OAuthTypeX::name(t)), t);
  // The flag switches the title for one type: Microsoft is Outlook when true and Outlook Calendar
  // when false. Apple with false has no title, and the comparison with QString() accepts a null or
  // an empty string.
  EXPECT_EQ(OAuthTypeX::getOAuthProviderName(OAuthType::microsoft, true), QStringLiteral("Outlook"));
  EXPECT_EQ(OAuthTypeX::getOAuthProviderName(OAuthType::microsoft, false),
            QStringLiteral("Outlook Calendar"));
  EXPECT_EQ(OAuthTypeX::getOAuthProviderName(OAuthType::google, true), QStringLiteral("Gmail"));
  EXPECT_EQ(OAuthTypeX::getOAuthProviderName(OAuthType::discord, true), QStringLiteral("Discord"));
  EXPECT_EQ(OAuthTypeX::getOAuthProviderName(OAuthType::apple, false), QString());
}
