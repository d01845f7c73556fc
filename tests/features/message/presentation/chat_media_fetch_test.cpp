#include "features/message/presentation/chat_media_fetch.h"

#include "config/core/service_address.h"
#include "features/common/api/deployed_endpoints.h"

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(ChatMediaCredentials, OnlySlackFilesOnTheFileHostsCarryThem) {
  const CredentialHosts slack = CredentialHosts::forProvider(ApiProvider::slack);
  struct Case {
    ChatMediaKind kind;
    const char *url;
    bool sends;
  } cases[] = {
      {ChatMediaKind::file, "https://files.slack.com/files-pri/T1-F1/a.png", true},
      {ChatMediaKind::file, "http://files.slack.com/files-pri/T1-F1/a.png", false},
      {ChatMediaKind::file, "https://files.slack.com.evil.io/a.png", false},
      {ChatMediaKind::file, "https://user@files.slack.com/a.png", false},
      {ChatMediaKind::file, "https://example.com/a.png", false},
      {ChatMediaKind::avatar, "https://files.slack.com/avatar.png", false},
      {ChatMediaKind::inlineImage, "https://files.slack.com/inline.png", false},
      {ChatMediaKind::customEmoji, "https://emoji.slack-edge.com/T1/party.gif", false},
      {ChatMediaKind::serviceIcon, "https://files.slack.com/icon.png", false},
  };
  const Credentials creds = Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie"));
  for (const Case &c : cases) {
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(sendsChatCredentials(c.kind, url, slack), c.sends) << c.url;
    const QNetworkRequest request = chatMediaRequest(url, c.kind, creds, slack);
    EXPECT_EQ(request.hasRawHeader("Authorization"), c.sends) << c.url;
    EXPECT_EQ(request.hasRawHeader("Cookie"), c.sends && true) << c.url;
  }
}

// A deployment whose Slack files host is a stand-in on 127.0.0.1: its file
// bytes go with the token, as files.slack.com's do; nothing else gains it.
TEST(ChatMediaCredentials, AConfiguredFilesHostOn127001CarriesThem) {
  ServiceAddressKeys keys;
  keys.slackFilesUrl = QStringLiteral("http://127.0.0.1:9008");
  const CredentialHosts slack = DeployedEndpoints::fromKeys(keys).hosts(ApiProvider::slack);
  struct Case {
    ChatMediaKind kind;
    const char *url;
    bool sends;
  } cases[] = {
      {ChatMediaKind::file, "http://127.0.0.1:9008/files-pri/T1-F1/a.png", true},
      {ChatMediaKind::file, "https://files.slack.com/files-pri/T1-F1/v.mp4", true},
      {ChatMediaKind::file, "http://127.0.0.1:9009/files-pri/T1-F1/a.png", false},
      {ChatMediaKind::file, "http://localhost:9008/files-pri/T1-F1/a.png", false},
      {ChatMediaKind::file, "https://example.com/files-pri/T1-F1/a.png", false},
      {ChatMediaKind::avatar, "http://127.0.0.1:9008/avatar.png", false},
  };
  const Credentials creds = Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie"));
  for (const Case &c : cases) {
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(chatMediaRequest(url, c.kind, creds, slack).hasRawHeader("Authorization"), c.sends) << c.url;
    const auto headers = chatMediaHeaders(url, c.kind, creds, slack);
    const bool authorized = std::any_of(headers.begin(), headers.end(),
                                        [](const auto &h) { return h.first.toLower() == "authorization"; });
    EXPECT_EQ(authorized, c.sends) << c.url;
  }
}

TEST(ChatMediaFetcher, CredentialsReachOnlyTheAllowedOriginEvenAcrossARedirect) {
  test::FakeHttpServer files;
  test::FakeHttpServer elsewhere;
  elsewhere.route("GET", QStringLiteral("/moved.png"), test::FakeResponse::text("PNGDATA-2"));
  files.route("GET", QStringLiteral("/f.png"), test::FakeResponse::text("PNGDATA"));
  test::FakeResponse redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", elsewhere.url(QStringLiteral("/moved.png")).toEncoded()}};
  files.route("GET", QStringLiteral("/redirect.png"), redirect);

  QUrl origin = files.url();
  origin.setPath(QString());
  QNetworkAccessManager network;
  ChatMediaFetcher fetcher(&network, Credentials::slack(QStringLiteral("xoxc-1"), QStringLiteral("d-cookie")),
                           CredentialHosts({origin}));

  EXPECT_EQ(awaitTask(fetcher.fetch(files.url(QStringLiteral("/f.png")), ChatMediaKind::file)),
            QByteArray("PNGDATA"));
  ASSERT_EQ(files.requests().size(), 1);
  EXPECT_FALSE(files.requests().back().header("authorization").isEmpty());
  EXPECT_TRUE(files.requests().back().header("cookie").contains("d="));

  // An avatar on the same host goes without them.
  awaitTask(fetcher.fetch(files.url(QStringLiteral("/f.png")), ChatMediaKind::avatar));
  EXPECT_TRUE(files.requests().back().header("authorization").isEmpty());
  EXPECT_TRUE(files.requests().back().header("cookie").isEmpty());

  // The file host sends the reader elsewhere: that host gets nothing.
  EXPECT_EQ(awaitTask(fetcher.fetch(files.url(QStringLiteral("/redirect.png")), ChatMediaKind::file)),
            QByteArray("PNGDATA-2"));
  EXPECT_FALSE(files.requests().back().header("authorization").isEmpty());
  ASSERT_EQ(elsewhere.requests().size(), 1);
  EXPECT_TRUE(elsewhere.requests().back().header("authorization").isEmpty());
  EXPECT_TRUE(elsewhere.requests().back().header("cookie").isEmpty());
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(ChatDownloadName, KeepsTheBaseNameAndNoLeadingDot) {
  const struct {
    const char *sent, *saved;
  } cases[] = {{"report.pdf", "report.pdf"}, {"../../etc/passwd", "passwd"},
               {"a\\b\\c.txt", "c.txt"},     {".bashrc", "bashrc"},
               {"...", "download"},          {"", "download"},
               {"dir/", "download"},         {"two words.png", "two words.png"}};
  for (const auto &c : cases)
    EXPECT_EQ(chatDownloadName(QString::fromLatin1(c.sent)), QString::fromLatin1(c.saved)) << c.sent;
}

} // namespace
} // namespace zarizo
