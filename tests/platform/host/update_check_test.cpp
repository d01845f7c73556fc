#include "config/core/update_check.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

QByteArray feedWith(const QByteArray &element) {
  return "<?xml version=\"1.0\"?><rss><channel><item><title>1.4</title>" + element +
         "<sparkle:version>1</sparkle:version></item></channel></rss>";
}

TEST(UpdateCheck, TheFirstVersionElementIsComparedWithTheRunningBuild) {
  const struct {
    const char *name;
    QByteArray feed;
    QString running;
    std::optional<bool> beta; // nullopt: the flag is not touched
  } cases[] = {
      {"equal", feedWith("<sparkle:version>120</sparkle:version>"), "120", false},
      {"feed older", feedWith("<sparkle:version>119</sparkle:version>"), "120", true},
      {"feed newer", feedWith("<sparkle:version>121</sparkle:version>"), "120", false},
      {"capitals and blanks", feedWith("<SPARKLE:Version>\n  119\t</Sparkle:VERSION>"), " 120 ", true},
      {"no element", "<rss></rss>", "120", std::nullopt},
      {"build not a number", feedWith("<sparkle:version>119</sparkle:version>"), "1.2.0", std::nullopt},
      // The first element holding a number counts (here the trailing "1").
      {"version not digits", feedWith("<sparkle:version>1.4b</sparkle:version>"), "120", true},
  };
  for (const auto &c : cases) {
    std::optional<bool> got;
    const auto version = appcastVersionText(c.feed);
    if (version)
      got = isNewerThanFeed(*version, c.running);
    EXPECT_EQ(got, c.beta) << c.name;
  }
}

TEST(UpdateCheck, TheCheckReadsTheFeedAndLeavesTheFlagAloneOnFailure) {
  test::FakeHttpServer feed;
  feed.route("GET", QStringLiteral("/appcast.xml"),
             test::FakeResponse::text(feedWith("<sparkle:version>100</sparkle:version>")));
  feed.route("GET", QStringLiteral("/missing/appcast.xml"), test::FakeResponse::text("gone", 404));
  const struct {
    const char *path;
    std::vector<bool> expected;
  } cases[] = {{"/appcast.xml", {true}}, {"/missing/appcast.xml", {}}};
  for (const auto &c : cases) {
    std::vector<bool> set;
    awaitTask(runVersionCheck(feed.url(QString::fromLatin1(c.path)), QStringLiteral("101"),
                              [&](bool beta) { set.push_back(beta); }));
    EXPECT_EQ(set, c.expected) << c.path;
  }
}

TEST(UpdateEntity, ReadsWritesAndAnnouncesOnlyAnHttpsLink) {
  EXPECT_EQ(UpdateEntity::fromJson(Json::object()), UpdateEntity{});
  EXPECT_EQ(UpdateEntity{}.toJson(), Json::object());
  const UpdateEntity read = UpdateEntity::fromJson(json::parse(
      R"({"macos_link":"https://zarizo.example/get","macos_minimum_build":120.0,"ios_link":null})"));
  EXPECT_EQ(read.macosMinimumBuild, 120);
  EXPECT_FALSE(read.iosLink.has_value());
  EXPECT_EQ(read.toJson(),
            json::parse(R"({"macos_link":"https://zarizo.example/get","macos_minimum_build":120})"));
  EXPECT_EQ(qHash(read), qHash(UpdateEntity::fromJson(read.toJson())));
  for (const char *bad : {R"({"macos_link":5})", R"({"windows_minimum_build":"7"})"})
    EXPECT_THROW(UpdateEntity::fromJson(json::parse(bad)), JsonFormatError) << bad;

  EXPECT_EQ(requiredUpdateLink(read, 119), QUrl(QStringLiteral("https://zarizo.example/get")));
  EXPECT_EQ(requiredUpdateLink(read, 120), std::nullopt);
  UpdateEntity::Changes plain;
  plain.macosLink = std::optional<QString>(QStringLiteral("http://zarizo.example/get.sh"));
  EXPECT_EQ(requiredUpdateLink(read.copyWith(plain), 1), std::nullopt);
}

} // namespace
} // namespace zarizo
