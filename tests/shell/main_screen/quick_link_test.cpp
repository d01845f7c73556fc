#include "shell/main_screen/quick_link.h"

#include "support/fake_http_server.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

TEST(QuickLinkCheck, CompletesAndAcceptsOnlyWebAddresses) {
  const struct {
    const char *typed;
    std::optional<QString> expected;
  } cases[] = {
      {"example.com", QStringLiteral("https://example.com")},
      {"http://example.com/a?b=1", QStringLiteral("http://example.com/a?b=1")},
      {"https://www.example.com/www.page", QStringLiteral("https://example.com/www.page")},
      {"www.example.com/Path", QStringLiteral("https://example.com/Path")},
      {"  docs.example.org  ", QStringLiteral("https://docs.example.org")},
      {"not a link at all", std::nullopt},
      {"", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(checkQuickLink(QString::fromUtf8(c.typed)), c.expected) << c.typed;
}

TEST(QuickLinkCheck, OnlyHttpAndHttpsOpen) {
  const struct {
    const char *link;
    bool opens;
  } cases[] = {{"https://example.com", true},
               {"http://example.com/x", true},
               {"file:///etc/passwd", false},
               {"javascript:alert(1)", false},
               {"zarizo://open", false},
               {"mailto:a@b.c", false},
               {"https://", false}};
  for (const auto &c : cases)
    EXPECT_EQ(isOpenableQuickLink(QString::fromUtf8(c.link)), c.opens) << c.link;
}

TEST(QuickLinkSlotsTest, LastSlotIsMoreWhenLinksAreLeftOver) {
  const struct {
    int height;
    bool collapsed;
    int links;
    QuickLinkSlots expected;
  } cases[] = {
      {40, false, 0, {0, false}},  {40, false, 1, {0, true}},  {79, false, 1, {0, true}},
      {160, false, 3, {3, false}}, {160, false, 4, {3, true}}, {160, false, 2, {2, false}},
      {176, true, 3, {3, false}},  {175, true, 3, {2, true}},  {0, true, 5, {0, true}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(quickLinkSlots(c.height, c.collapsed, c.links), c.expected) << c.height << " " << c.links;
}

TEST(QuickLinkPage, TitleAndBestIcon) {
  const QUrl page(QStringLiteral("https://example.com/docs/"));
  EXPECT_EQ(pageTitle(QStringLiteral("<title>  Example\n Docs </title>")), QStringLiteral("Example Docs"));
  EXPECT_EQ(pageTitle(QStringLiteral("<meta property=og:title content='From OG'>")),
            QStringLiteral("From OG"));
  EXPECT_EQ(pageTitle(QStringLiteral("<title> </title><p>x")), std::nullopt);
  EXPECT_EQ(
      pageIcon(QStringLiteral("<link rel=icon href=a.png><link rel=icon sizes=64x64 href=/b.png>"), page),
      QUrl(QStringLiteral("https://example.com/b.png")));
  EXPECT_EQ(
      pageIcon(QStringLiteral("<link rel='shortcut icon' href=a.ico><link rel=apple-touch-icon href=t.png>"),
               page),
      QUrl(QStringLiteral("https://example.com/docs/t.png")));
  EXPECT_EQ(pageIcon(QStringLiteral("<link rel=icon href='javascript:x'>"), page), std::nullopt);
  EXPECT_EQ(pageIcon(QStringLiteral("<link rel=stylesheet href=s.css>"), page), std::nullopt);
}

class QuickLinkDraftTest : public ::testing::Test {
protected:
  // A typed address for a page of the fake site (the site answers on
  // 127.0.0.1, which the check accepts as written with its scheme).
  QString pageLink(const QString &path) const { return site_.url(path).toString(); }
  bool settle(QuickLinkDraft &draft) {
    return QTest::qWaitFor([&] { return !draft.isLoading(); }, 5000);
  }
  FakeHttpServer site_;
  QNetworkAccessManager network_;
};

TEST_F(QuickLinkDraftTest, FetchesTitleAndIconAndSavesAtTheEnd) {
  site_.route("GET", QStringLiteral("/docs"),
              FakeResponse::text("<html><head><title>Docs</title><link rel=icon href=/i.png></head></html>"));
  QuickLinkDraft draft(&network_);
  draft.setLinkText(pageLink(QStringLiteral("/docs")));
  EXPECT_TRUE(draft.isLoading());
  EXPECT_FALSE(draft.canSave());
  ASSERT_TRUE(settle(draft));
  ASSERT_TRUE(QTest::qWaitFor([&] { return draft.title().has_value(); }, 2000));
  EXPECT_EQ(draft.title(), QStringLiteral("Docs"));
  EXPECT_EQ(draft.favicon(), site_.url(QStringLiteral("/i.png")).toString());
  const QList<QuickLink> current{
      {{QStringLiteral("link"), QStringLiteral("https://a.example")}},
      {{QStringLiteral("link"), QStringLiteral("https://b.example")}},
      {{QStringLiteral("link"), QStringLiteral("https://c.example")}},
  };
  const std::optional<QList<QuickLink>> saved = draft.saved(current, 1);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 3);
  EXPECT_EQ(saved->at(1).value(QStringLiteral("link")), QStringLiteral("https://c.example"));
  EXPECT_EQ(saved->at(2).value(QStringLiteral("link")), pageLink(QStringLiteral("/docs")));
}

TEST_F(QuickLinkDraftTest, AnswersForAnEarlierTextAreDropped) {
  FakeResponse slow = FakeResponse::text("<title>Old page</title><link rel=icon href=/old.png>");
  slow.delayMs = 400;
  site_.route("GET", QStringLiteral("/old"), slow);
  site_.route("GET", QStringLiteral("/new"),
              FakeResponse::text("<title>New page</title><link rel=icon href=/new.png>"));
  QuickLinkDraft draft(&network_);
  draft.setLinkText(pageLink(QStringLiteral("/old")));
  ASSERT_TRUE(site_.waitForRequests(2));
  draft.setLinkText(pageLink(QStringLiteral("/new")));
  ASSERT_TRUE(settle(draft));
  QTest::qWait(600);
  EXPECT_EQ(draft.title(), QStringLiteral("New page"));
  EXPECT_EQ(draft.favicon(), site_.url(QStringLiteral("/new.png")).toString());
  EXPECT_EQ(draft.link(), pageLink(QStringLiteral("/new")));
}

TEST_F(QuickLinkDraftTest, NoIconFallsBackToTheSiteIconOrNone) {
  site_.route("GET", QStringLiteral("/plain"), FakeResponse::text("<title>Plain</title>"));
  QuickLinkDraft draft(&network_);
  draft.setLinkText(pageLink(QStringLiteral("/plain")));
  ASSERT_TRUE(settle(draft));
  EXPECT_EQ(draft.favicon(), std::nullopt);

  FakeResponse icon = FakeResponse::text("");
  icon.headers = {{"Content-Type", "image/x-icon"}};
  site_.route("HEAD", QStringLiteral("/favicon.ico"), icon);
  draft.setLinkText(pageLink(QStringLiteral("/plain")));
  ASSERT_TRUE(settle(draft));
  EXPECT_EQ(draft.favicon(), site_.url(QStringLiteral("/favicon.ico")).toString());
}

TEST_F(QuickLinkDraftTest, SavingNeedsACheckedLink) {
  QuickLinkDraft draft(&network_);
  draft.setTitle(QStringLiteral("typed"));
  EXPECT_FALSE(draft.saved({}, std::nullopt));
  draft.setLinkText(QStringLiteral("not a link"));
  EXPECT_FALSE(draft.canSave());
  EXPECT_EQ(draft.title(), std::nullopt);
  // A failing page still leaves the checked link savable, title as typed.
  site_.route("GET", QStringLiteral("/gone"), FakeResponse::text("gone", 404));
  draft.setLinkText(pageLink(QStringLiteral("/gone")));
  draft.setTitle(QStringLiteral("Mine"));
  ASSERT_TRUE(settle(draft));
  const auto saved = draft.saved({}, std::nullopt);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at(0).value(QStringLiteral("title")), QStringLiteral("Mine"));
  EXPECT_EQ(saved->at(0).value(QStringLiteral("favicon")), std::nullopt);
}

} // namespace
} // namespace zarizo::test
