/*
 * Runs the notification controller against a fake backend and checks the row it keeps there for
 * one user on one device. The controller reads the linked accounts from a preferences record that
 * the fixture owns, builds the row from it and stores it. The tests change that record, call an
 * update, then read the table back or count requests. The delay that gathers a burst of changes
 * passes when a test advances the clock. The last two tests call the row builder and the JSON
 * conversion directly.
 */
#include "features/auth/auth_test_support.h"
#include "features/notification/application/notification_controller.h"
#include "platform/crypto/salted_aes.h"
#include "platform/host/recording_desktop_notifications.h"

using namespace zarizo;
using namespace zarizo::test;

namespace {

// A missing argument leaves its field unset, so an account without a code, picture or team differs
// from one with an empty value. The webSignIn flag adds a token that carries a cookie too.
OAuthEntity account(OAuthType type, const QString &email, std::optional<QString> serverCode = std::nullopt,
                    std::optional<QString> picture = std::nullopt, std::optional<QString> team = std::nullopt,
                    bool webSignIn = false) {
  OAuthEntity a;
  a.type = type;
  a.email = email;
  a.serverCode = std::move(serverCode);
  a.notificationUrl = std::move(picture);
  if (team) {
    MessageTeamEntity t;
    t.slackTeam = Json{{"id", team->toStdString()}};
    a.team = t;
  }
  if (webSignIn)
    a.accessToken = Json{{"access_token", "x"}, {"cookie", "y"}};
  return a;
}

Json jsonOf(const NotificationMap &map) {
  Json out = Json::object();
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    out[it.key().toStdString()] = it.value();
  return out;
}

class NotificationControllerTest : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    fake_->defineTable(QStringLiteral("notifications"));
    ann_ = signIn(QStringLiteral("ann@example.com")).user.id();
    prefs_.mailOAuths =
        QList<OAuthEntity>{account(OAuthType::google, "ann@gmail.example", "code-1", "https://p/1")};
  }

  std::unique_ptr<NotificationController> makeController() {
    NotificationSources sources;
    // Copies prefs_ at the time of the call, so the next update sees what a test has changed
    // since. The callback holds this, so the controller must not outlive the fixture.
    sources.preferences = [this] { return std::optional<LocalPrefEntity>(prefs_); };
    return std::make_unique<NotificationController>(std::make_shared<AuthRepository>(), true, ann_, device_,
                                                    sources);
  }
  // Looks for the id made of user id, dash and device id. An empty result means the row isn't
  // there yet, and the tests wait on that.
  std::optional<BackendJson> storedRow() const {
    for (const BackendJson &row : fake_->rows(QStringLiteral("notifications")))
      if (row.value("id", std::string()) == (ann_ + QLatin1Char('-') + device_).toStdString())
        return std::optional<BackendJson>(row);
    return std::nullopt;
  }
  std::size_t upserts() const { return requestCount("POST", QStringLiteral("/rest/v1/notifications")); }

  RecordingDesktopNotifications desktop_;
  QString ann_;
  QString device_ = QStringLiteral("device-1");
  LocalPrefEntity prefs_;
};

TEST_F(NotificationControllerTest, ABurstOfChangesEndsWithTheLatestRowStoredAndCodesNeverInTheClear) {
  auto controller = makeController();
  awaitTask(controller->initialize());
  ASSERT_TRUE(QTest::qWaitFor([&] { return upserts() == 1; }, 5000));
  EXPECT_EQ(desktop_.badges, std::vector<int>{0});
  // Five updates, for i from 2 to 6, with one more Gmail account at each step. With Ann's own
  // account the last row lists 1 + 5 = 6 addresses.
  for (int i = 2; i <= 6; ++i) {
    prefs_.mailOAuths->append(account(OAuthType::google, QStringLiteral("extra%1@gmail.example").arg(i),
                                      QStringLiteral("code-%1").arg(i)));
    awaitTask(controller->updateNotification(device_));
  }
  QTest::qWait(100);
  EXPECT_EQ(upserts(), 1u) << "inside the window nothing more is written";
  // One second on the test's clock ends the window, and the five updates go out as a single
  // request: the count moves from 1 to 2.
  clock_->advance(1'000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return upserts() == 2; }, 5000));
  const auto stored = storedRow();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["linked_gmails"].size(), 6u);
  EXPECT_EQ((*stored)["fcm_token"], device_.toStdString());
  EXPECT_EQ((*stored)["device_id"], device_.toStdString());
  // The stored codes are sealed; read back they are the accounts' codes.
  const std::string sealed = (*stored)["gmail_server_code"]["ann@gmail.example"].get<std::string>();
  EXPECT_NE(sealed, "code-1");
  EXPECT_EQ(Utils::decryptSaltedAes(QString::fromStdString(sealed), QStringLiteral("test-passphrase")),
            QStringLiteral("code-1"));
  const auto read = awaitTask(AuthRepository().getNotification(device_, ann_));
  ASSERT_TRUE(read.isRight());
  EXPECT_EQ(read.value().gmailServerCode->value(QStringLiteral("ann@gmail.example")), Json("code-1"));
  EXPECT_EQ(controller->state()->linkedGmails, read.value().linkedGmails);
  // Unchanged inputs write nothing more.
  clock_->advance(1'000);
  // The clock is advanced before this update so that it falls outside the window of the last
  // write, and after it so that a delayed write would be due before the count is checked.
  awaitTask(controller->updateNotification(device_));
  clock_->advance(1'000);
  QTest::qWait(100);
  EXPECT_EQ(upserts(), 2u) << "a rebuild equal to the stored row writes nothing";
}

TEST_F(NotificationControllerTest, OnlyTheUsersOwnStaleRowsForThisDeviceAreRemoved) {
  // The fake backend no longer ties rows to an owner here, so a delete that named just the device
  // would take Bob's row too. The controller's own request has to be limited to Ann.
  FakeTableOptions open;
  open.ownerColumn = std::nullopt; // as if the service let everyone delete
  fake_->defineTable(QStringLiteral("notifications"), open);
  const std::string token = device_.toStdString();
  // Both rows carry this device's token. Bob's must stay because it has another user; old-id is
  // Ann's, but it isn't the id the controller builds now, so it goes.
  fake_->seedRows(
      QStringLiteral("notifications"),
      Json::array(
          {{{"id", "bob-" + token}, {"device_id", token}, {"user_id", "bob"}, {"fcm_token", token}},
           {{"id", "old-id"}, {"device_id", token}, {"user_id", ann_.toStdString()}, {"fcm_token", token}}}));
  auto controller = makeController();
  awaitTask(controller->initialize());
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedRow().has_value(); }, 5000));
  QStringList ids;
  for (const BackendJson &row : fake_->rows(QStringLiteral("notifications")))
    ids << QString::fromStdString(row["id"].get<std::string>());
  QStringList expected{"bob-" + device_, ann_ + "-" + device_};
  ids.sort();
  expected.sort();
  EXPECT_EQ(ids, expected);
}

TEST_F(NotificationControllerTest, TheTaskSwitchIsWrittenOffAndOnAgain) {
  auto controller = makeController();
  awaitTask(controller->initialize());
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedRow().has_value(); }, 5000));
  // The switch starts on. The first false is a change and sends a PATCH, the second matches the
  // stored value and sends none, and true sends another: two requests for three calls. The row is
  // read straight after the call without advancing the clock, so this change must not wait for the
  // window.
  for (bool show : {false, false, true}) {
    awaitTask(controller->updateShowTaskNotification(show));
    EXPECT_EQ((*storedRow())["show_task_notification"], show);
  }
  EXPECT_EQ(requestCount("PATCH", QStringLiteral("/rest/v1/notifications")), 2u);
}

// A choice made in the settings (a calendar's switch, a mail account's
// label filter) reaches this device's row when it is made, through the
// update the settings run after it, not only at the next start.
TEST_F(NotificationControllerTest, NotificationChoicesReachTheRowWhenMade) {
  prefs_.mailOAuths->append(account(OAuthType::microsoft, "ann@outlook.example", "code-m"));
  prefs_.calendarOAuths = QList<OAuthEntity>{account(OAuthType::google, "ann@gmail.example", "code-c")};
  const NotificationCalendarLists calendars{{"ann@gmail.example", {{"cal-1", "ann@gmail.example", "u1"}}}};
  auto controller = makeController();
  awaitTask(controller->initialize());
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedRow().has_value(); }, 5000));
  // A case holds the choice, the update run after it, the column to read and the JSON expected
  // there. Nothing resets prefs_ between cases, so earlier choices stay in place unless a later
  // case replaces the same map.
  const struct {
    const char *name;
    std::function<void(LocalPrefEntity &)> choose;
    std::function<QCoro::Task<void>(NotificationController &)> update;
    const char *column;
    const char *expected;
  } cases[] = {
      {"a calendar switched off",
       [](LocalPrefEntity &p) {
         p.showCalendarNotifications = QMap<QString, bool>{{"ann@gmail.example", false}};
       },
       [&](NotificationController &c) { return c.updateLinkedCalendar(calendars); },
       "show_calendar_notification", R"({"cal-1":false})"},
      {"no Gmail notifications",
       [](LocalPrefEntity &p) {
         // The filter none is written as an empty list, so the account stays in the map.
         p.mailNotificationFilterTypes = QMap<QString, MailNotificationFilterType>{
             {"ann@gmail.example", MailNotificationFilterType::none}};
       },
       [](NotificationController &c) { return c.updateLinkedGmail(); }, "show_gmail_notification",
       R"({"ann@gmail.example":[]})"},
      {"Outlook notifications for some labels",
       [](LocalPrefEntity &p) {
         p.mailNotificationFilterTypes = QMap<QString, MailNotificationFilterType>{
             {"ann@outlook.example", MailNotificationFilterType::withSpecificLables}};
         p.mailNotificationFilterLabelIds = QMap<QString, QStringList>{{"ann@outlook.example", {"Work"}}};
       },
       [](NotificationController &c) { return c.updateLinkedMsMail(); }, "show_outlook_mail_notification",
       R"({"ann@outlook.example":["Work"]})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.choose(prefs_);
    awaitTask(c.update(*controller));
    const auto stored = storedRow();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value(c.column, BackendJson()), json::parse(c.expected));
  }
}

TEST(NotificationRow, IsBuiltFromThePreferences) {
  LocalPrefEntity empty;
  const NotificationEntity bare = NotificationController::buildRow("u", "d", "d", empty, {});
  EXPECT_EQ(bare.id, QStringLiteral("u-d"));
  EXPECT_EQ(bare.showTaskNotification, true);
  const Json written = bare.toJson();
  for (const char *key :
       {"linked_gmails", "linked_google_calendars", "linked_slack_teams", "token_slack_teams",
        "show_gmail_notification", "gmail_server_code", "slack_notification_image"})
    EXPECT_TRUE(written.contains(key)) << key;
  EXPECT_FALSE(written.contains("apns_token"));
  EXPECT_FALSE(written.contains("show_slack_notification"));

  LocalPrefEntity p;
  // b@g stands before a@g and has no server code. The row sorts the addresses and leaves b@g out
  // of the code map.
  p.mailOAuths =
      QList<OAuthEntity>{account(OAuthType::google, "b@g"), account(OAuthType::google, "a@g", "c-a"),
                         account(OAuthType::microsoft, "m@o", "c-m", "https://p/m")};
  p.mailNotificationFilterTypes = QMap<QString, MailNotificationFilterType>{
      {"a@g", MailNotificationFilterType::withSpecificLables}, {"m@o", MailNotificationFilterType::none}};
  p.calendarOAuths = QList<OAuthEntity>{account(OAuthType::google, "a@g", "cal-code", "https://p/a")};
  p.excludedCalendarIds = QStringList{"hidden-u"};
  p.showCalendarNotifications = QMap<QString, bool>{{"other@g", false}};
  p.messengerOAuths =
      QList<OAuthEntity>{account(OAuthType::slack, "s@x", std::nullopt, "https://p/s", "T2", true),
                         account(OAuthType::slack, "n@x", std::nullopt, "https://p/n")};
  p.messageDmNotificationFilterTypes =
      QMap<QString, MessagNotificationFilterType>{{"T2s@x", MessagNotificationFilterType::none}};
  // The third value of an entry is what excludedCalendarIds refers to, so hidden-u drops the
  // calendar named hidden. c9 belongs to an account that isn't in calendarOAuths and isn't linked
  // either.
  const NotificationCalendarLists calendars{
      {"a@g", {{"c1", "a@g", "u1"}, {"hidden", "a@g", "hidden-u"}}},
      {"other@g", {{"c9", "other@g", "u9"}}},
  };
  const NotificationEntity row = NotificationController::buildRow("u", "d", "d", p, calendars);
  EXPECT_EQ(row.linkedGmails, (QStringList{"a@g", "b@g"}));
  // a@g wants specific labels but has none chosen, which gives null, while b@g has no filter and
  // gets INBOX. The Outlook account below has the filter none and gets an empty list, so the three
  // cases stay distinct.
  EXPECT_EQ(jsonOf(*row.showGmailNotification), json::parse(R"({"a@g":null,"b@g":["INBOX"]})"));
  EXPECT_EQ(jsonOf(*row.gmailServerCode), json::parse(R"({"a@g":"c-a"})"));
  EXPECT_EQ(jsonOf(*row.showOutlookMailNotification), json::parse(R"({"m@o":[]})"));
  EXPECT_EQ(jsonOf(*row.outlookMailNotificationImage), json::parse(R"({"m@o":"https://p/m"})"));
  EXPECT_EQ(row.linkedGoogleCalendars, QStringList{"c1"});
  EXPECT_EQ(jsonOf(*row.gcalServerCode), json::parse(R"({"c1":"cal-code"})"));
  // Calendars that aren't linked appear here too. c9 is false through the switch of other@g; c1
  // and hidden have no switch and default to true.
  EXPECT_EQ(jsonOf(*row.showCalendarNotification), json::parse(R"({"c1":true,"c9":false,"hidden":true})"));
  EXPECT_EQ(row.linkedSlackTeams, QStringList{"T2"});
  EXPECT_EQ(row.tokenSlackTeams, QStringList{"T2"});
  EXPECT_EQ(jsonOf(*row.slackNotificationImage), json::parse(R"({"":"https://p/n","T2":"https://p/s"})"));

  // Two user ids are given for T2, but the keys use U7 alone. Direct messages follow the filter
  // stored under T2s@x, the team id joined to the email; channels have no filter and get mentions.
  const NotificationMap show = NotificationController::slackShow(p, {{"T2", {"U7", "U8"}}});
  EXPECT_EQ(jsonOf(show), json::parse(R"({"channel-T2-U7":"mentions","dm-T2-U7":"none"})"));
  EXPECT_TRUE(NotificationController::slackShow(p, {}).isEmpty());
}

TEST(NotificationRow, ReadsWritesAndMasksItsCodesInItsText) {
  NotificationEntity row = NotificationController::buildRow("u", "d", "d", LocalPrefEntity{}, {});
  row.gmailServerCode = NotificationMap{{"a@g", Json("secret-code")}};
  // The JSON form must carry the codes, or the round trip would lose them; the text form checked
  // below must not show them.
  EXPECT_EQ(NotificationEntity::fromJson(row.toJson()), row);
  EXPECT_EQ(qHash(NotificationEntity::fromJson(row.toJson())), qHash(row));
  EXPECT_TRUE(row.toString().startsWith(QStringLiteral("NotificationEntity(id: u-d, deviceId: d")));
  EXPECT_FALSE(row.toString().contains(QStringLiteral("secret-code")));
  // In turn: no user_id, a number in a list of addresses, and a list where a map is needed.
  // Reading must throw instead of falling back to defaults.
  for (const char *bad :
       {R"({"id":"x","device_id":"d"})", R"({"id":"x","device_id":"d","user_id":"u","linked_gmails":[1]})",
        R"({"id":"x","device_id":"d","user_id":"u","gcal_server_code":[]})"})
    EXPECT_THROW(NotificationEntity::fromJson(json::parse(bad)), JsonFormatError) << bad;
}

} // namespace
