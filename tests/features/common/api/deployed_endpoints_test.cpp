#include "config/core/asset_bundle.h"
#include "config/core/environment.h"
#include "config/core/service_address.h"
#include "features/common/api/deployed_endpoints.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

QStringList *warnings = nullptr;

// Collects what the configuration reader logs while alive.
class LogCapture {
public:
  LogCapture() {
    warnings = &lines_;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
      if (type == QtWarningMsg && warnings)
        warnings->append(text);
    });
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    warnings = nullptr;
  }
  const QStringList &lines() const { return lines_; }

private:
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

Json shippedConfig() {
  return json::parse(AssetBundle::instance().loadBytes(QString::fromLatin1(Environment::assetPath)));
}

TEST(DeployedEndpoints, TheShippedConfigurationKeepsEveryRealHost) {
  LogCapture log;
  const DeployedEndpoints deployed = DeployedEndpoints::load();
  EXPECT_EQ(deployed.endpoints.googleAuthorize, ProviderEndpoints().googleAuthorize);
  EXPECT_EQ(deployed.endpoints.googleToken, ProviderEndpoints().googleToken);
  EXPECT_EQ(deployed.endpoints.googleApi, QUrl(QStringLiteral("https://www.googleapis.com")));
  EXPECT_EQ(deployed.gmailApi, QUrl(QStringLiteral("https://www.googleapis.com")));
  EXPECT_EQ(deployed.googlePeople, QUrl(QStringLiteral("https://people.googleapis.com")));
  EXPECT_EQ(deployed.endpoints.microsoftLogin, QUrl(QStringLiteral("https://login.microsoftonline.com")));
  EXPECT_EQ(deployed.endpoints.microsoftGraph, QUrl(QStringLiteral("https://graph.microsoft.com")));
  EXPECT_EQ(deployed.endpoints.slackAuthorize, ProviderEndpoints().slackAuthorize);
  EXPECT_EQ(deployed.endpoints.slackApi, QUrl(QStringLiteral("https://slack.com/api")));
  EXPECT_EQ(deployed.slackFiles, QUrl(QStringLiteral("https://files.slack.com")));
  EXPECT_TRUE(deployed.slackRelay.isEmpty());
  for (ApiProvider provider : {ApiProvider::google, ApiProvider::microsoft, ApiProvider::slack})
    EXPECT_EQ(deployed.hosts(provider).origins(), CredentialHosts::forProvider(provider).origins());
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// Each key, given a value: taken, or refused with a line naming the key and
// the real address kept.
TEST(DeployedEndpoints, AnAddressOtherThanTheRealHostIsTakenOnlyOn127001) {
  struct Case {
    const char *value;
    bool taken;
  } cases[] = {
      {"http://127.0.0.1:8123", true},
      {"https://127.0.0.1:8123/base", true},
      {"http://127.0.0.1", true},
      {"https://graph.microsoft.com", true}, // the real origin itself
      {"https://evil.example", false},
      {"http://localhost:8123", false},
      {"http://127.0.0.2:8123", false},
      {"http://user:pw@127.0.0.1:8123", false},
      {"ftp://127.0.0.1:8123", false},
      {"http://127.0.0.1:8123/?next=https://evil.example", false},
      {"http://graph.microsoft.com", false}, // the real host, but not its origin
      {"", false},
  };
  const QUrl real(QStringLiteral("https://graph.microsoft.com"));
  for (const Case &c : cases) {
    LogCapture log;
    const QUrl got = serviceAddress("microsoftGraphUrl", QString::fromUtf8(c.value), real);
    if (c.taken) {
      EXPECT_EQ(got, QUrl(QString::fromUtf8(c.value))) << c.value;
      EXPECT_TRUE(log.lines().isEmpty()) << c.value;
    } else {
      EXPECT_EQ(got, real) << c.value;
      ASSERT_EQ(log.lines().size(), 1) << c.value;
      EXPECT_TRUE(log.lines().front().contains(QStringLiteral("\"microsoftGraphUrl\""))) << c.value;
      EXPECT_TRUE(log.lines().front().contains(QStringLiteral("keeping https://graph.microsoft.com")))
          << log.lines().front().toStdString();
    }
  }
}

TEST(DeployedEndpoints, EveryNewKeyIsReadAndCheckedOnItsOwn) {
  ServiceAddressKeys env;
  env.googleAuthorizeUrl = QStringLiteral("http://127.0.0.1:9001/o/oauth2/v2/auth");
  env.googleTokenUrl = QStringLiteral("http://127.0.0.1:9001/token");
  env.gmailApiUrl = QStringLiteral("http://127.0.0.1:9002");
  env.googleCalendarApiUrl = QStringLiteral("http://127.0.0.1:9003");
  env.googlePeopleApiUrl = QStringLiteral("http://127.0.0.1:9004");
  env.microsoftLoginUrl = QStringLiteral("http://127.0.0.1:9005");
  env.microsoftGraphUrl = QStringLiteral("https://graph.example.com"); // refused
  env.slackAuthorizeUrl = QStringLiteral("http://127.0.0.1:9007/oauth/v2/authorize");
  env.slackApiUrl = QStringLiteral("http://127.0.0.1:9007/api");
  env.slackFilesUrl = QStringLiteral("http://127.0.0.1:9008");
  env.slackRelayUrl = QStringLiteral("https://relay.example.com"); // refused: no real host to fall back on
  LogCapture log;
  const DeployedEndpoints d = DeployedEndpoints::fromKeys(env);
  EXPECT_EQ(d.endpoints.googleAuthorize.toString(), QStringLiteral("http://127.0.0.1:9001/o/oauth2/v2/auth"));
  EXPECT_EQ(d.endpoints.googleToken.toString(), QStringLiteral("http://127.0.0.1:9001/token"));
  EXPECT_EQ(d.mail().googleApi.toString(), QStringLiteral("http://127.0.0.1:9002"));
  EXPECT_EQ(d.calendar().googleApi.toString(), QStringLiteral("http://127.0.0.1:9003"));
  EXPECT_EQ(d.googlePeople.toString(), QStringLiteral("http://127.0.0.1:9004"));
  EXPECT_EQ(d.endpoints.microsoftToken().toString(),
            QStringLiteral("http://127.0.0.1:9005/common/oauth2/v2.0/token"));
  EXPECT_EQ(d.endpoints.microsoftGraph.toString(), QStringLiteral("https://graph.microsoft.com"));
  EXPECT_EQ(d.endpoints.slackApi.toString(), QStringLiteral("http://127.0.0.1:9007/api"));
  EXPECT_TRUE(d.slackRelay.isEmpty());
  ASSERT_EQ(log.lines().size(), 2) << log.lines().join(u'\n').toStdString();
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("\"microsoftGraphUrl\"")));
  EXPECT_TRUE(log.lines()[1].contains(QStringLiteral("\"slackRelayUrl\"")));

  // Credentials go to each provider's own configured hosts, and to no other
  // provider's, though all of them are on 127.0.0.1.
  const auto at = [](int port, const char *path = "/") {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)));
  };
  const CredentialHosts google = d.hosts(ApiProvider::google);
  const CredentialHosts microsoft = d.hosts(ApiProvider::microsoft);
  const CredentialHosts slack = d.hosts(ApiProvider::slack);
  for (int port : {9001, 9002, 9003, 9004})
    EXPECT_TRUE(google.allows(at(port, "/gmail/v1/users/me/messages"))) << port;
  EXPECT_TRUE(google.allows(QUrl(QStringLiteral("https://www.googleapis.com/calendar/v3"))));
  EXPECT_FALSE(google.allows(at(9005)));
  EXPECT_FALSE(google.allows(at(9007)));
  EXPECT_TRUE(microsoft.allows(at(9005, "/common/oauth2/v2.0/token")));
  EXPECT_TRUE(microsoft.allows(QUrl(QStringLiteral("https://graph.microsoft.com/v1.0/me"))));
  EXPECT_FALSE(microsoft.allows(QUrl(QStringLiteral("https://graph.example.com/v1.0/me"))));
  for (int port : {9001, 9002, 9003, 9004, 9007, 9008})
    EXPECT_FALSE(microsoft.allows(at(port))) << port;
  EXPECT_TRUE(slack.allows(at(9007, "/api/chat.postMessage")));
  EXPECT_TRUE(slack.allows(at(9008, "/files-pri/T1-F1/a.png"))); // file bytes, as on files.slack.com
  EXPECT_FALSE(slack.allows(at(9002)));
  EXPECT_TRUE(d.uploadHosts().allows(at(9008, "/upload")));
  EXPECT_TRUE(d.uploadHosts().allows(QUrl(QStringLiteral("https://files.slack.com/upload/v1/x"))));
}

// A chat file on the configured files host goes with the Slack token; one
// anywhere else, or on a files host the configuration may not name, without.
TEST(DeployedEndpoints, OnlyTheConfiguredSlackFilesHostGetsTheToken) {
  struct Case {
    const char *configured;
    const char *file;
    bool token;
  } cases[] = {
      {"http://127.0.0.1:9008", "http://127.0.0.1:9008/files-pri/T1-F1/a.png", true},
      {"http://127.0.0.1:9008/", "http://127.0.0.1:9008/files-pri/T1-F1/v.mp4", true},
      {"http://127.0.0.1:9008", "http://127.0.0.1:9009/files-pri/T1-F1/a.png", false},
      {"http://127.0.0.1:9008", "https://127.0.0.1:9008/files-pri/T1-F1/a.png", false},
      {"http://127.0.0.1:9008", "http://localhost:9008/files-pri/T1-F1/a.png", false},
      {"http://127.0.0.1:9008", "https://files.example.com/files-pri/T1-F1/a.png", false},
      {"https://files.example.com", "https://files.example.com/files-pri/T1-F1/a.png", false},
      {"", "http://127.0.0.1:9008/files-pri/T1-F1/a.png", false},
      {"", "https://files.slack.com/files-pri/T1-F1/a.png", true},
  };
  for (const Case &c : cases) {
    ServiceAddressKeys env;
    if (*c.configured)
      env.slackFilesUrl = QString::fromLatin1(c.configured);
    LogCapture log;
    const DeployedEndpoints d = DeployedEndpoints::fromKeys(env);
    EXPECT_EQ(d.hosts(ApiProvider::slack).allows(QUrl(QString::fromLatin1(c.file))), c.token)
        << c.configured << " " << c.file;
    // The files host is Slack's alone.
    EXPECT_FALSE(d.hosts(ApiProvider::google).allows(QUrl(QString::fromLatin1(c.file)))) << c.file;
  }
}

TEST(DeployedEndpoints, TheBackendRealtimeSocketTakesOnlyWebSocketsOn127001) {
  const QStringList ws{QStringLiteral("ws"), QStringLiteral("wss")};
  LogCapture log;
  EXPECT_EQ(serviceAddress("supabaseRealtimeUrl", QStringLiteral("ws://127.0.0.1:7000/socket"), QUrl(), ws),
            QUrl(QStringLiteral("ws://127.0.0.1:7000/socket")));
  EXPECT_TRUE(
      serviceAddress("supabaseRealtimeUrl", QStringLiteral("http://127.0.0.1:7000"), QUrl(), ws).isEmpty());
  EXPECT_TRUE(
      serviceAddress("supabaseRealtimeUrl", QStringLiteral("wss://realtime.example"), QUrl(), ws).isEmpty());
  EXPECT_TRUE(serviceAddress("supabaseRealtimeUrl", std::nullopt, QUrl(), ws).isEmpty());
  EXPECT_EQ(log.lines().size(), 2);
}

TEST(DeployedEndpoints, TheNewKeysAreReadBesideTheEnvironmentsOwn) {
  Json j = shippedConfig();
  EXPECT_FALSE(ServiceAddressKeys::fromJson(j).gmailApiUrl.has_value());
  j["gmailApiUrl"] = "http://127.0.0.1:9002";
  j["supabaseRealtimeUrl"] = "ws://127.0.0.1:9009/realtime/v1/websocket";
  const ServiceAddressKeys keys = ServiceAddressKeys::fromJson(j);
  EXPECT_EQ(keys.gmailApiUrl, QStringLiteral("http://127.0.0.1:9002"));
  EXPECT_EQ(keys.supabaseRealtimeUrl, QStringLiteral("ws://127.0.0.1:9009/realtime/v1/websocket"));
  // The environment itself still reads the file with the new keys in it.
  EXPECT_NO_THROW(Environment::fromJson(j));
  j["gmailApiUrl"] = 5;
  try {
    ServiceAddressKeys::fromJson(j);
    ADD_FAILURE() << "took a number for an address";
  } catch (const EnvironmentError &e) {
    EXPECT_NE(std::string(e.what()).find("gmailApiUrl"), std::string::npos) << e.what();
  }
}

} // namespace
} // namespace zarizo
