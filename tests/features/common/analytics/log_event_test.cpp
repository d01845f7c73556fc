#include "config/core/asset_bundle.h"
#include "features/common/analytics/log_event.h"
#include "support/fake_http_server.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zarizo;

TEST(SnakeCase, EventNames) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"homeFabTask", "home_fab_task"},
               {"task_check_done", "task_check_done"},
               {"mail compose", "mail_compose"},
               {"sign-in--google", "sign_in_google"},
               {"HTTPServerDown", "http_server_down"},
               {"_leading", "_leading"},
               {"trailing-", "trailing_"},
               {"login_google_success", "login_google_success"},
               {"v2Launch", "v2_launch"},
               {"don't stop", "don't_stop"}};
  for (const auto &c : cases)
    EXPECT_EQ(toSnakeCase(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(AnalyticsBody, CallerPropertiesOverrideInPlaceAndAbsentIdsAreNull) {
  Json props = Json::object();
  props["platform"] = "web";
  props["count"] = 3;
  const Json body = analyticsEventBody("tok", "taskCreate", props, std::nullopt, QStringLiteral("DEV"));
  EXPECT_EQ(json::dump(body),
            QByteArray(R"({"event":"task_create","properties":{"token":"tok","platform":"web",)"
                       R"("distinct_id":null,"device_id":"DEV","count":3}})"));
  const Json profile = analyticsProfileBody("tok", "u1", std::nullopt, std::nullopt);
  EXPECT_EQ(json::dump(profile),
            QByteArray(R"({"$token":"tok","$distinct_id":"u1","$set":{"$email":null,"user_id":"u1"}})"));
  EXPECT_EQ(analyticsProfileBody("tok", "u1", QStringLiteral("a@b.c"), 12)["$set"]["Money Saved"], 12);
}

namespace {
void useConfigWithToken(const QString &token) {
  const QString dir = test::freshDir(QStringLiteral("assets"));
  QDir().mkpath(dir + "/config");
  Json config = json::parse(AssetBundle::instance().loadBytes(QStringLiteral("assets/config/config.json")));
  config["mixpanelToken"] = token.toStdString();
  QFile f(dir + "/config/config.json");
  f.open(QIODevice::WriteOnly);
  f.write(json::dump(config));
  f.close();
  AssetBundle::instance().setRoot(dir);
}
} // namespace

TEST(Analytics, SendsAFormEncodedBase64BodyToTheTrackPathWithoutWaiting) {
  test::FakeHttpServer server;
  server.setFallback([](const test::FakeRequest &) { return test::FakeResponse::text("1"); });
  Analytics::setEndpoint(server.url(QStringLiteral("/")));
  useConfigWithToken(QStringLiteral("project-token"));
  logAnalyticsEvent(QStringLiteral("mailCompose"), Json::object(), QStringLiteral("user-1"));
  setAnalyticsUserProfile(QStringLiteral("user-1"), QStringLiteral("a@example.com"));
  ASSERT_TRUE(server.waitForRequests(2));
  std::map<QString, test::FakeRequest> byPath;
  for (const auto &r : server.requests())
    byPath[r.path] = r;
  const test::FakeRequest track = byPath.at(QStringLiteral("/track"));
  EXPECT_EQ(track.query.queryItemValue(QStringLiteral("ip")), QStringLiteral("1"));
  EXPECT_EQ(track.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
  const QUrlQuery form(QString::fromLatin1(track.body));
  const Json body = json::parse(QByteArray::fromBase64(
      QUrl::fromPercentEncoding(form.queryItemValue(QStringLiteral("data"), QUrl::FullyEncoded).toLatin1())
          .toLatin1()));
  EXPECT_EQ(body["event"], "mail_compose");
  EXPECT_EQ(body["properties"]["distinct_id"], "user-1");
  EXPECT_EQ(body["properties"]["token"], "project-token");
  // The fragment of the profile path never travels.
  const test::FakeRequest engage = byPath.at(QStringLiteral("/engage"));
  EXPECT_FALSE(engage.rawTarget.contains('#'));
  AssetBundle::instance().setRoot(test::sourcePath(QStringLiteral("assets")));
}

TEST(Analytics, AnEmptyTokenOrABrokenConfigurationSendsNothingAndNeverThrows) {
  test::FakeHttpServer server;
  Analytics::setEndpoint(server.url(QStringLiteral("/")));
  useConfigWithToken(QString());
  EXPECT_NO_THROW(logAnalyticsEvent(QStringLiteral("x")));
  AssetBundle::instance().setRoot(test::freshDir(QStringLiteral("empty")));
  EXPECT_NO_THROW(logAnalyticsEvent(QStringLiteral("x")));
  EXPECT_NO_THROW(setAnalyticsUserProfile(QStringLiteral("u"), std::nullopt));
  EXPECT_FALSE(server.waitForRequests(1, 300));
  AssetBundle::instance().setRoot(test::sourcePath(QStringLiteral("assets")));
}
