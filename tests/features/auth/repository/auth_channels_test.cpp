#include "features/auth/auth_test_support.h"
#include "features/preference/domain/local_pref_entity.h"

using namespace zarizo;
using namespace zarizo::test;

namespace {

// A reader as the owners write them: a row without its required text is refused.
QString readTitled(const Json &row) {
  if (!row.contains("title") || !row["title"].is_string())
    throw JsonFormatError("no title");
  return QString::fromStdString(row["id"].get<std::string>()) + QLatin1Char('=') +
         QString::fromStdString(row["title"].get<std::string>());
}
QString readId(const Json &row) {
  return QString::fromStdString(row.at("id").get<std::string>());
}

class AuthChannelsTest : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    FakeTableOptions owned;
    fake_->defineTable(QStringLiteral("inbox_config"), owned);
    fake_->defineTable(QStringLiteral("message_unread"), owned);
    ann_ = signIn(QStringLiteral("ann@example.com")).user.id();
    saved_ = services();
    services().connectedAccounts = [this] { return accounts_; };
    services().showNotification = [this](LocalNotificationRequest r) { shown_.push_back(std::move(r)); };
    // The same user on another device.
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    other_ = std::make_unique<BackendClient>(options);
    awaitTask(other_->waitUntilReady());
    ASSERT_TRUE(
        awaitTask(other_->auth().signInWithPassword(QStringLiteral("ann@example.com"), kPassword)).ok());
  }
  void TearDown() override {
    services().connectedAccounts = saved_.connectedAccounts;
    services().showNotification = saved_.showNotification;
    other_.reset();
    AuthWorld::TearDown();
  }
  static AuthRepositoryServices &services() { return authRepositoryServices(); }

  UserChannelCallbacks recorder() {
    UserChannelCallbacks c;
    c.onInboxConfigDeleted = [this](const QString &id) { calls_ << QStringLiteral("1:") + id; };
    c.onTaskDeleted = [this](const QString &id) { calls_ << QStringLiteral("2:") + id; };
    c.onGcalChanged = [this](const QString &id) { calls_ << QStringLiteral("3:") + id; };
    c.onGmailChanged = [this](const QString &h, const QString &e) {
      calls_ << QStringLiteral("4:%1,%2").arg(h, e);
    };
    c.onOutlookCalChanged = [this](const QString &id) { calls_ << QStringLiteral("5:") + id; };
    c.onOutlookMailChanged = [this](const QString &m, const QString &e, const QString &t) {
      calls_ << QStringLiteral("6:%1,%2,%3").arg(m, e, t);
    };
    c.onSlackChanged = [this](const Json &event) {
      calls_ << QStringLiteral("7:") + QString::fromUtf8(json::dump(event));
    };
    c.onUserChanged = [this](const UserEntity &u) {
      calls_ << QStringLiteral("user:") + u.name.value_or(QString());
    };
    c.onInboxConfigChanged =
        recordCallback<QString>(readId, [this](const QString &id) { calls_ << QStringLiteral("8:") + id; });
    c.onMessageUnreadChanged =
        recordCallback<QString>(readId, [this](const QString &id) { calls_ << QStringLiteral("9:") + id; });
    c.onTaskChanged = recordCallback<QString>(
        readTitled, [this](const QString &t) { calls_ << QStringLiteral("10:") + t; });
    c.onRejoined = [this] { calls_ << QStringLiteral("rejoined"); };
    return c;
  }

  QString topic() const { return QStringLiteral("realtime:") + ann_; }

  void attach() {
    awaitTask(repo_.attachUserChannelListener(recorder()));
    ASSERT_TRUE(fake_->realtime().waitForSubscribers(topic(), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo_.isUserListenerConnected(); }, 5000));
  }

  void otherWrites(const QString &table, QueryBuilder query) {
    auto answer = awaitTask(query.execute());
    ASSERT_TRUE(answer.ok()) << table.toStdString() << ": " << answer.error().toString().toStdString();
  }
  QueryBuilder on(const QString &table) { return other_->from(table); }
  BackendJson row(std::initializer_list<std::pair<const char *, std::string>> fields) {
    BackendJson r = BackendJson::object();
    for (const auto &[k, v] : fields)
      r[k] = v;
    return r;
  }

  bool waitCalls(int n) {
    return QTest::qWaitFor([&] { return calls_.size() >= n; }, 5000);
  }

  AuthRepositoryServices saved_;
  AuthRepository repo_;
  QString ann_;
  std::unique_ptr<BackendClient> other_;
  std::optional<ConnectedAccounts> accounts_;
  QStringList calls_;
  std::vector<LocalNotificationRequest> shown_;
};

TEST_F(AuthChannelsTest, RowsChangedOnAnotherDeviceReachTheHandlersInDeliveryOrder) {
  attach();
  const std::string me = ann_.toStdString();
  otherWrites("tasks",
              std::move(on("tasks").insert(row({{"id", "t1"}, {"owner_id", me}, {"title", "plan"}}))));
  // A row the task reader refuses is dropped; the next one still arrives.
  otherWrites("tasks", std::move(on("tasks").insert(row({{"id", "t2"}, {"owner_id", me}}))));
  otherWrites("tasks", std::move(on("tasks").update(row({{"title", "replan"}})).eq("id", "t1")));
  otherWrites("inbox_config", std::move(on("inbox_config").insert(row({{"id", "i1"}, {"user_id", me}}))));
  otherWrites("message_unread", std::move(on("message_unread").insert(row({{"id", "m1"}, {"user_id", me}}))));
  fake_->seedRows(QStringLiteral("users"), {{"id", me}, {"email", "ann@example.com"}, {"name", "Ann"}});
  otherWrites("users", std::move(on("users").update(row({{"name", "Ann B"}})).eq("id", ann_)));
  otherWrites("tasks", std::move(on("tasks").remove().eq("id", "t1")));
  otherWrites("inbox_config", std::move(on("inbox_config").remove().eq("id", "i1")));
  waitCalls(7);
  QTest::qWait(50);
  EXPECT_EQ(calls_,
            (QStringList{"10:t1=plan", "10:t1=replan", "8:i1", "9:m1", "user:Ann B", "2:t1", "1:i1"}));
}

TEST_F(AuthChannelsTest, BroadcastsAreHintsForConnectedAccountsOnly) {
  ConnectedAccounts connected;
  connected.gmailAddresses = QStringList{"ann@gmail.example"};
  connected.outlookMailAddresses = QStringList{"ann@outlook.example"};
  connected.slackTeamIds = QStringList{"T1"};
  connected.hasGoogleCalendar = true;
  const Json slackEvent = {{"type", "message"}, {"channel", "C1"}, {"ts", "1.2"},
                           {"text", "secret"},  {"team", "T9"},    {"blocks", Json::array({1})}};
  const struct {
    const char *name;
    const char *event;
    Json payload;
    std::optional<ConnectedAccounts> accounts;
    QStringList expected;
  } cases[] = {
      {"calendar", "gcal_changed", {{"calendarId", "cal-1"}}, connected, {"3:cal-1"}},
      {"calendar, nothing connected", "gcal_changed", {{"calendarId", "cal-1"}}, std::nullopt, {}},
      {"gmail",
       "gmail_changed",
       {{"historyId", "9"}, {"email", "Ann@Gmail.example"}},
       connected,
       {"4:9,Ann@Gmail.example"}},
      {"gmail of someone else",
       "gmail_changed",
       {{"historyId", "9"}, {"email", "eve@gmail.example"}},
       connected,
       {}},
      {"gmail without its address", "gmail_changed", {{"historyId", "9"}}, connected, {}},
      {"gmail with a number",
       "gmail_changed",
       {{"historyId", 9}, {"email", "ann@gmail.example"}},
       connected,
       {}},
      {"outlook calendar not connected", "outlook_cal_changed", {{"eventId", "e1"}}, connected, {}},
      {"outlook mail",
       "outlook_mail_changed",
       {{"messageId", "m1"}, {"email", "ann@outlook.example"}, {"changeType", "created"}},
       connected,
       {"6:m1,ann@outlook.example,created"}},
      {"slack message, content left out",
       "slack_changed",
       {{"teamId", "T1"}, {"body", {{"event", slackEvent}}}},
       connected,
       {R"(7:{"messageEventType":"slack","_messageEvent":{"type":"message","channel":"C1","ts":"1.2","team":"T1"}})"}},
      {"slack of another workspace",
       "slack_changed",
       {{"teamId", "T2"}, {"body", {{"event", slackEvent}}}},
       connected,
       {}},
      {"slack of another kind",
       "slack_changed",
       {{"teamId", "T1"}, {"body", {{"event", {{"type", "channel_rename"}}}}}},
       connected,
       {}},
  };
  attach();
  for (const auto &c : cases) {
    calls_.clear();
    accounts_ = c.accounts;
    fake_->realtime().sendBroadcast(topic(), QString::fromLatin1(c.event), c.payload);
    // Frames are handled in order: once the unreadable marker after it has
    // been skipped, the case's broadcast has been handled.
    const quint64 skipped = client().realtime().malformedFrames();
    fake_->realtime().sendRaw("marker");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().realtime().malformedFrames() > skipped; }, 5000))
        << c.name;
    EXPECT_EQ(calls_, c.expected) << c.name;
  }
}

// The first join is no rejoin; the one after the drop is told, before the
// next change, so that the owner can fetch what it missed.
TEST_F(AuthChannelsTest, ADroppedSocketRejoinsAndTheNextChangeArrivesOnce) {
  attach();
  QTest::qWait(50);
  EXPECT_TRUE(calls_.isEmpty()) << calls_.join(u',').toStdString();
  fake_->realtime().dropConnections();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !repo_.isUserListenerConnected(); }, 5000));
  clock_->advance(1'000);
  ASSERT_TRUE(fake_->realtime().waitForSubscribers(topic(), 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return repo_.isUserListenerConnected(); }, 5000));
  otherWrites("tasks", std::move(on("tasks").insert(
                           row({{"id", "t9"}, {"owner_id", ann_.toStdString()}, {"title", "back"}}))));
  ASSERT_TRUE(waitCalls(2));
  QTest::qWait(100);
  EXPECT_EQ(calls_, (QStringList{"rejoined", "10:t9=back"}));
  EXPECT_EQ(fake_->realtime().subscriberCount(topic()), 1u);
}

TEST_F(AuthChannelsTest, AttachingAgainReplacesTheChannelAndSignedOutNothingIsJoined) {
  attach();
  awaitTask(repo_.attachUserChannelListener(recorder()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake_->realtime().joinCount(topic()) == 2; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(fake_->realtime().subscriberCount(topic()), 1u);
  otherWrites("tasks", std::move(on("tasks").insert(
                           row({{"id", "t5"}, {"owner_id", ann_.toStdString()}, {"title", "x"}}))));
  ASSERT_TRUE(waitCalls(1));
  QTest::qWait(50);
  EXPECT_EQ(calls_.size(), 1);

  awaitTask(client().auth().signOut());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !repo_.isUserListenerConnected(); }, 5000));
  awaitTask(repo_.attachUserChannelListener(recorder()));
  EXPECT_EQ(fake_->realtime().joinCount(topic()), 2u);
}

TEST_F(AuthChannelsTest, NotificationBroadcastsBecomeLocalNotificationsWithTheirPayload) {
  const QString device = QStringLiteral("device-42");
  awaitTask(repo_.attachNotiChannelListener(device));
  ASSERT_TRUE(fake_->realtime().waitForSubscribers(QStringLiteral("realtime:") + device, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return repo_.isNotiListenerConnected(); }, 5000));
  const Json reminder = {{"provider", "microsoft"}, {"event_id", "ev1"}, {"date", 1765000000000LL}};
  const struct {
    const char *name;
    Json payload;
    std::optional<NotificationPayload> expected; // nullopt: nothing shown
  } cases[] = {
      {"chat",
       {{"title", "Ann"},
        {"body", "hi"},
        {"data", {{"type", "slack_notification"}, {"channel_id", "c0ab"}, {"event_id", "1.5"}}}},
       NotificationPayload{{"type", "slack"}, {"channelId", "C0AB"}, {"messageId", "1.5"}, {"threadId", ""}}},
      {"reminder of another provider",
       {{"title", "Soon"},
        {"body", "b"},
        {"badge", 3},
        {"data", {{"type", "calendar_reminder"}, {"reminder", reminder.dump()}}}},
       NotificationPayload{{"type", "task"}, {"eventId", "ev1"}, {"date", "1765000000000"}}},
      {"mail",
       {{"title", "Mail"},
        {"body", "b"},
        {"data", {{"type", "gmail_notification"}, {"threadId", "th"}, {"messageId", "ms"}}}},
       NotificationPayload{{"type", "gmail"}, {"threadId", "th"}, {"mailId", "ms"}}},
      {"other kind", {{"title", "x"}, {"body", "y"}}, NotificationPayload{}},
      {"no body", {{"title", "x"}}, std::nullopt},
      {"chat without its channel",
       {{"title", "x"}, {"body", "y"}, {"data", {{"type", "slack_notification"}, {"event_id", "1"}}}},
       std::nullopt},
  };
  for (const auto &c : cases) {
    shown_.clear();
    fake_->realtime().sendBroadcast(QStringLiteral("realtime:") + device, QStringLiteral("notification_sent"),
                                    c.payload);
    fake_->realtime().sendBroadcast(QStringLiteral("realtime:") + device, QStringLiteral("notification_sent"),
                                    {{"title", "end"}, {"body", ""}});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !shown_.empty() && shown_.back().title == QLatin1String("end"); }, 5000))
        << c.name;
    shown_.pop_back();
    ASSERT_EQ(shown_.size(), c.expected ? 1u : 0u) << c.name;
    if (c.expected) {
      EXPECT_EQ(shown_.front().payload, *c.expected) << c.name;
      EXPECT_GE(shown_.front().id, 0);
      EXPECT_LT(shown_.front().id, 10000);
    }
  }
}

TEST(ConnectedAccountsTest, AreReadFromThePreferences) {
  auto account = [](OAuthType type, const char *email, std::optional<QString> team = std::nullopt) {
    OAuthEntity a;
    a.type = type;
    a.email = QString::fromLatin1(email);
    if (team) {
      MessageTeamEntity t;
      t.slackTeam = Json{{"id", team->toStdString()}};
      a.team = t;
    }
    return a;
  };
  LocalPrefEntity p;
  p.mailOAuths = QList<OAuthEntity>{account(OAuthType::google, "g@x"), account(OAuthType::microsoft, "m@x")};
  p.calendarOAuths = QList<OAuthEntity>{account(OAuthType::microsoft, "m@x")};
  p.messengerOAuths = QList<OAuthEntity>{account(OAuthType::slack, "s@x", QStringLiteral("T1")),
                                         account(OAuthType::slack, "n@x")};
  const ConnectedAccounts a = ConnectedAccounts::fromPreferences(p);
  EXPECT_EQ(a.gmailAddresses, QStringList{"g@x"});
  EXPECT_EQ(a.outlookMailAddresses, QStringList{"m@x"});
  EXPECT_EQ(a.slackTeamIds, QStringList{"T1"});
  EXPECT_FALSE(a.hasGoogleCalendar);
  EXPECT_TRUE(a.hasOutlookCalendar);
}

TEST_F(AuthChannelsTest, AnOwnerHandedTheChannelGetsCalendarNoticesWhole) {
  UserChannelCallbacks callbacks = recorder();
  QStringList whole;
  callbacks.beforeSubscribe = [&whole](RealtimeChannel &channel) {
    channel.onBroadcast(QStringLiteral("gcal_changed"), [&whole](const BackendJson &message) {
      whole << QString::fromStdString(message.dump());
    });
  };
  awaitTask(repo_.attachUserChannelListener(std::move(callbacks)));
  ASSERT_TRUE(fake_->realtime().waitForSubscribers(topic(), 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return repo_.isUserListenerConnected(); }, 5000));
  ConnectedAccounts connected;
  connected.hasGoogleCalendar = true;
  accounts_ = connected;
  fake_->realtime().sendBroadcast(topic(), QStringLiteral("gcal_changed"),
                                  {{"calendarId", "cal-1"}, {"token", "secret-1"}, {"channelId", "ch-1"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !whole.isEmpty() && !calls_.isEmpty(); }, 5000));
  // The id handler still gets its id; the owner sees the channel's secret.
  EXPECT_EQ(calls_, QStringList{QStringLiteral("3:cal-1")});
  ASSERT_EQ(whole.size(), 1);
  EXPECT_TRUE(whole.first().contains(QStringLiteral("secret-1"))) << whole.first().toStdString();
}

} // namespace
