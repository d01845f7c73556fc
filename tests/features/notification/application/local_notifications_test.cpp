/*
 * Sends notifications to a recording desktop and clicks them, checking both directions of the
 * payload's trip. On the way out, a request becomes a shown notification with its payload as text,
 * an optional downloaded picture and a badge. On the way back, a tap turns that text into a
 * payload, publishes it, stores it, raises the window and picks a tab. The tap services and the
 * pending payload are global, so the fixture replaces or resets them before each test.
 */
#include "features/auth/infrastructure/local_notification_sender.h"
#include "features/notification/application/notification_tap.h"
#include "platform/host/recording_desktop_notifications.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;
using namespace zarizo::test;

namespace {

class LocalNotificationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    pictures_.route("GET", QStringLiteral("/pics/ann.png"), FakeResponse::text("PNGDATA"));
    pictures_.route("GET", QStringLiteral("/pics/gone.png"),
                    FakeResponse::text("<html>not found</html>", 404));
    // The real services are copied before the two hooks are replaced. The other way round,
    // TearDown would restore the test's own hooks.
    services_ = NotificationTapServices::current();
    NotificationTapServices::current().showMainWindow = [this] { ++raised_; };
    NotificationTapServices::current().storeWithoutContainer =
        [this](std::optional<NotificationPayload> payload) -> QCoro::Task<void> {
      stored_.push_back(payload);
      co_return;
    };
    // A payload left pending by an earlier test must not pass for one published here.
    pendingNotificationPayload().setValue(std::nullopt);
  }
  // The hooks capture this fixture, so they have to be gone before it is destroyed.
  void TearDown() override { NotificationTapServices::current() = services_; }

  // Image and badge are absent unless given. The fixed payload lets a test compare what was shown
  // with what was asked.
  LocalNotificationRequest request(const QString &title, std::optional<QString> image = std::nullopt,
                                   std::optional<int> badge = std::nullopt) {
    LocalNotificationRequest r;
    r.title = title;
    r.body = QStringLiteral("body");
    r.image = std::move(image);
    r.badge = badge;
    r.id = 7;
    r.payload = {{QStringLiteral("type"), QStringLiteral("gmail")},
                 {QStringLiteral("threadId"), QStringLiteral("t1")},
                 {QStringLiteral("mailId"), QStringLiteral("m2")}};
    return r;
  }

  FakeHttpServer pictures_;
  // Never passed to the code under test: having the recorder alive is enough for notifications and
  // badges to reach it.
  RecordingDesktopNotifications desktop_;
  NotificationTapServices services_;
  int raised_ = 0;
  std::vector<std::optional<NotificationPayload>> stored_;
};

TEST_F(LocalNotificationsTest, ShowsWithOrWithoutItsPictureThenSetsTheBadge) {
  const QString ok = pictures_.url(QStringLiteral("/pics/ann.png")).toString();
  const QString gone = pictures_.url(QStringLiteral("/pics/gone.png")).toString();
  // A failed picture costs only the picture, whether it is a 404, a dead host or a file URL: the
  // notification is still shown. The badge is set even when the service refuses, and a missing
  // badge sets 0. An empty title stops everything, so its list of badges is empty rather than {0}.
  const struct {
    const char *name;
    LocalNotificationRequest request;
    bool refuse;
    bool shown;
    bool picture;
    std::vector<int> badges;
  } cases[] = {
      {"with picture and badge", request(QStringLiteral("Ann"), ok, 4), false, true, true, {4}},
      {"picture answers 404", request(QStringLiteral("Ann"), gone, 2), false, true, false, {2}},
      {"picture host down",
       request(QStringLiteral("Ann"), QStringLiteral("http://127.0.0.1:1/x.png")),
       false,
       true,
       false,
       {0}},
      {"picture not over http",
       request(QStringLiteral("Ann"), QStringLiteral("file:///etc/passwd")),
       false,
       true,
       false,
       {0}},
      {"no badge clears it", request(QStringLiteral("Ann")), false, true, false, {0}},
      {"service refuses", request(QStringLiteral("Ann"), std::nullopt, 5), true, false, false, {5}},
      {"empty title", request(QString(), ok, 3), false, false, false, {}},
  };
  for (const auto &c : cases) {
    // The recorder accumulates, and both checks below compare whole lists, so each case starts
    // from nothing.
    desktop_.shown.clear();
    desktop_.badges.clear();
    desktop_.refuse = c.refuse;
    awaitTask(sendLocalNotificationCore(c.request));
    ASSERT_EQ(desktop_.shown.size(), c.shown ? 1u : 0u) << c.name;
    EXPECT_EQ(desktop_.badges, c.badges) << c.name;
    // Nothing was recorded for these cases, and front() on an empty list is undefined.
    if (!c.shown)
      continue;
    const DesktopNotification &n = desktop_.shown.front();
    EXPECT_EQ(n.imagePath.has_value(), c.picture) << c.name;
    // The picture must still be on disk after the send has finished, since the desktop is given a
    // path and not the bytes.
    if (n.imagePath) {
      QFile file(*n.imagePath);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
      EXPECT_EQ(file.readAll(), QByteArray("PNGDATA"));
    }
    // The payload travels as text, so it is parsed back and must equal the map in the request.
    EXPECT_EQ(notificationPayloadFromText(n.payload), c.request.payload) << c.name;
  }
}

TEST_F(LocalNotificationsTest, PictureFilesStayInsideTheCacheFolder) {
  // An empty expected path means the exact name is left open, and only the rules on its shape
  // apply. %2F is an encoded slash, which could turn into a separator once decoded.
  const struct {
    const char *url;
    QString expected;
  } cases[] = {
      {"https://cdn.example/a/b/pic.png", QStringLiteral("/cache/pic.png")},
      {"https://cdn.example/a/..%2F..%2Fetc%2Fpasswd", QString()},
      {"https://cdn.example/a/..", QString()},
      {"https://cdn.example/", QString()},
  };
  for (const auto &c : cases) {
    const QString path = notificationPicturePath(QStringLiteral("/cache"), QUrl(QString::fromLatin1(c.url)));
    // "/cache/" is 7 characters, so mid(7) leaves the file name: "pic.png" for the first case. The
    // name may hold no slash and may not begin with a dot, which also rules out "..".
    EXPECT_TRUE(path.startsWith(QStringLiteral("/cache/"))) << c.url;
    EXPECT_FALSE(path.mid(7).contains(QLatin1Char('/'))) << c.url;
    EXPECT_FALSE(path.mid(7).startsWith(QLatin1Char('.'))) << c.url;
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(path, c.expected) << c.url;
    }
  }
}

TEST_F(LocalNotificationsTest, ATapPublishesThePayloadRaisesTheWindowAndRoutesToItsTab) {
  // The type alone doesn't decide the tab: gmail goes to mail, but with isHome "true" it goes to
  // home. Numbers in the JSON become strings. "{}" gives an empty payload, whereas missing text
  // gives none at all, and neither has a tab.
  const struct {
    const char *name;
    std::optional<QString> text;
    std::optional<NotificationPayload> payload;
    std::optional<TabType> tab;
  } cases[] = {
      {"mail", R"({"type":"gmail","threadId":"t1","mailId":"m2"})",
       NotificationPayload{{"type", "gmail"}, {"threadId", "t1"}, {"mailId", "m2"}}, TabType::mail},
      {"chat", R"({"type":"slack","channelId":"C1","messageId":"9","threadId":""})",
       NotificationPayload{{"type", "slack"}, {"channelId", "C1"}, {"messageId", "9"}, {"threadId", ""}},
       TabType::messages},
      {"reminder with a number", R"({"type":"gcal","eventId":"e","date":1765000000000})",
       NotificationPayload{{"type", "gcal"}, {"eventId", "e"}, {"date", "1765000000000"}}, TabType::home},
      {"linked item", R"({"type":"gmail","isHome":"true"})",
       NotificationPayload{{"type", "gmail"}, {"isHome", "true"}}, TabType::home},
      {"other kind", R"({})", NotificationPayload{}, std::nullopt},
      {"no payload text", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto &c : cases) {
    stored_.clear();
    raised_ = 0;
    desktop_.setTapHandler([](const QString &payload) { notificationTapBackground(payload); });
    DesktopNotification shown;
    shown.payload = c.text.value_or(QString());
    desktop_.click(shown);
    // The tap finishes asynchronously, so the test keeps the event loop running until the window
    // is raised. By then the payload must be both published and stored, as the next checks don't
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised_ == 1; }, 5000)) << c.name;
    EXPECT_EQ(pendingNotificationPayload().value(), c.payload) << c.name;
    ASSERT_EQ(stored_.size(), 1u) << c.name;
    EXPECT_EQ(stored_.front(), c.payload) << c.name;
    EXPECT_EQ(tabForNotificationPayload(pendingNotificationPayload().value()), c.tab) << c.name;
  }
}

// Unknown types and a missing payload both give an empty name, meaning there is no event to log.
TEST(NotificationTapEvents, OneUsageEventPerKnownType) {
  const struct {
    const char *type;
    const char *event;
  } cases[] = {{"slack", "notification_slack"},
               {"task", "notification_task"},
               {"gcal", "notification_google_calendar"},
               {"gmail", "notification_gmail"},
               {"other", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(notificationTapEventName(NotificationPayload{{"type", QString::fromLatin1(c.type)}}),
              QString::fromLatin1(c.event));
  EXPECT_TRUE(notificationTapEventName(std::nullopt).isEmpty());
}

// Only the first message counts: its badge is the number 3. The string "3" and a message without
// data leave the badge alone, rather than clearing it to 0 as a local notification without a badge
// does.
TEST(NotificationBackground, APushMessageSetsTheBadgeOnlyForAWholeNumber) {
  RecordingDesktopNotifications desktop;
  onNotificationBackground(json::parse(R"({"data":{"badge":3}})"));
  onNotificationBackground(json::parse(R"({"data":{"badge":"3"}})"));
  onNotificationBackground(json::parse(R"({"notification":{}})"));
  EXPECT_EQ(desktop.badges, std::vector<int>{3});
}

} // namespace
