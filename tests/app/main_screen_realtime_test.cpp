// The user channel end to end: the fake backend's realtime side delivers
// another device's task changes to the loaded home calendar; a channel that
// dropped is attached again by the next connectivity or foreground event,
// which then refreshes the tabs, so what changed in the gap shows too, and
// nothing shows twice.
#include "app/main_screen_sync.h"
#include "config/core/global_notifiers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_list_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_load_listeners.h"

using namespace zarizo;
using namespace zarizo::test;

namespace {

class MainScreenRealtimeTest : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    FakeTableOptions owned;
    fake_->defineTable(QStringLiteral("inbox_config"), owned);
    fake_->defineTable(QStringLiteral("message_unread"), owned);
    fake_->defineTable(QStringLiteral("calendar_reminder"), owned);
    fake_->defineTable(QStringLiteral("notifications"), owned);
    ann_ = signIn(QStringLiteral("ann@example.com")).user.id();
    // The account controller reads this row when the session starts.
    fake_->seedRows(QStringLiteral("users"), {{"id", ann_.toStdString()}, {"email", "ann@example.com"}});
    authStateListenable().setValue(true);
    container_ = std::make_unique<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    UserEntity user;
    user.id = ann_;
    user.email = QStringLiteral("ann@example.com");
    container_->read(authControllerProvider)->updateState(user);
    keepPrefs_ = container_->listen(localPrefControllerProvider, [](const AsyncValue<LocalPrefEntity> &,
                                                                    const AsyncValue<LocalPrefEntity> &) {});
    container_->read(localPrefControllerProvider)->updateState(LocalPrefEntity());
    keepTasks_ = container_->listen(calendarTaskListControllerProvider,
                                    [](const TaskListState &, const TaskListState &) {});
    loud_ = homeCalendarTaskLoadingListener().listen(
        [this](const std::optional<bool> &, const std::optional<bool> &now) {
          if (now == true)
            ++loudLoads_;
        });
    // The home calendar shows this month, as its screen asks.
    auto loading = container_->read(calendarTaskListControllerProvider)->load(false, Clock::instance().now());
    ASSERT_TRUE(settle([&] { return loading.isReady(); }));
    MainScreenSync::Services s;
    s.container = [this] { return container_.get(); };
    sync_ = std::make_unique<MainScreenSync>(std::move(s));
    tabNotifier().setValue(TabType::task);
  }
  void TearDown() override {
    sync_.reset();
    loud_.cancel();
    keepTasks_.cancel();
    keepPrefs_.cancel();
    keepAuth_.cancel();
    drainEvents();
    container_.reset();
    tabNotifier().setValue(TabType::home);
    AuthWorld::TearDown();
  }

  QString topic() const { return QStringLiteral("realtime:") + ann_; }
  bool attached() { return container_->read(authControllerProvider)->isUserListenerConnected(); }
  // Attached here, and the server has taken the join: changes reach us.
  bool joined() { return attached() && fake_->realtime().subscriberCount(topic()) == 1; }
  std::size_t taskReads() const { return requestCount("GET", QStringLiteral("/rest/v1/tasks")); }
  void enter(bool isInitial) {
    auto task = sync_->refreshDataIfListenerDetached(isInitial);
    (void)task;
  }
  // Lets the sockets answer and the clock move in 100 ms steps until done.
  bool settle(const std::function<bool()> &done, int steps = 100) {
    for (int i = 0; i < steps; ++i) {
      if (done())
        return true;
      QTest::qWait(5);
      drainEvents();
      clock_->advance(100);
    }
    return done();
  }
  // Runs the clock on for ms without waiting for anything.
  void runFor(qint64 ms) {
    for (qint64 t = 0; t < ms; t += 100) {
      QTest::qWait(2);
      drainEvents();
      clock_->advance(100);
    }
  }

  BackendJson taskRow(const QString &id, const QString &title) const {
    TaskEntity t;
    t.id = id;
    t.ownerId = ann_;
    t.storedTitle = title;
    const QDateTime start = Clock::instance().now().addSecs(3600);
    t.storedStartAt = start;
    t.storedEndAt = start.addSecs(1800);
    t.recurrenceEndAt = t.storedEndAt;
    t.createdAt = Clock::instance().now();
    return t.toJson(false);
  }
  // Another device saves a task: the table changes, and the channel tells
  // whoever is subscribed then.
  void otherDeviceSaves(const QString &id, const QString &title, bool told = true) {
    const BackendJson row = taskRow(id, title);
    const std::vector<BackendJson> rows = rowsOf(QStringLiteral("tasks"));
    const bool known = std::any_of(rows.begin(), rows.end(), [&](const BackendJson &r) {
      return r.value("id", std::string()) == id.toStdString();
    });
    if (!known)
      fake_->seedRows(QStringLiteral("tasks"), BackendJson::array({row}));
    if (told)
      fake_->publishChange(QStringLiteral("tasks"),
                           known ? FakeRealtime::Change::update : FakeRealtime::Change::insert,
                           BackendJson::object(), row);
  }
  // The titles of this test's tasks the home calendar holds, one entry per
  // task held (the local cache may hold others from earlier runs).
  QStringList titles() {
    static const QStringList ours{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QStringList out;
    for (const TaskEntity &t : container_->read(calendarTaskListControllerProvider)->tasks())
      if (t.id && ours.contains(*t.id))
        out << t.storedTitle.value_or(QString());
    out.sort();
    return out;
  }
  bool shows(const QStringList &expected) {
    return settle([&] { return titles() == expected; }, 50);
  }

  QString ann_;
  std::unique_ptr<ProviderContainer> container_;
  Subscription keepAuth_, keepPrefs_, keepTasks_, loud_;
  std::unique_ptr<MainScreenSync> sync_;
  int loudLoads_ = 0;
};

TEST_F(MainScreenRealtimeTest, AChangeElsewhereShowsOnceBeforeAndAfterTheChannelDropsAndRejoins) {
  // Start: the foreground step attaches the channel and refreshes nothing.
  const std::size_t readsAtStart = taskReads();
  enter(true);
  ASSERT_TRUE(settle([&] { return joined(); }));
  runFor(1000);
  EXPECT_EQ(taskReads(), readsAtStart);
  EXPECT_EQ(fake_->realtime().joinCount(topic()), 1u);

  otherDeviceSaves(QStringLiteral("a"), QStringLiteral("Call the bank"));
  EXPECT_TRUE(shows({QStringLiteral("Call the bank")}));

  // Connectivity while still attached: nothing.
  enter(false);
  runFor(1000);
  EXPECT_EQ(taskReads(), readsAtStart);

  fake_->realtime().dropConnections();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !attached(); }, 5000));
  // Saved while nobody listened: only a refresh can bring it.
  otherDeviceSaves(QStringLiteral("b"), QStringLiteral("Book flights"), false);

  // The network returns and the window comes to the front together.
  enter(false);
  enter(false);
  ASSERT_TRUE(settle([&] { return joined(); }));
  EXPECT_TRUE(shows({QStringLiteral("Book flights"), QStringLiteral("Call the bank")}));
  // It settles to one live subscription on one connection (the channel
  // given up may still be leaving).
  EXPECT_TRUE(settle([&] {
    return fake_->realtime().subscriberCount(topic()) == 1 && fake_->realtime().connectionCount() == 1;
  }));
  runFor(2000);
  EXPECT_EQ(taskReads(), readsAtStart + 1);

  // After the rejoin the channel carries changes again, each applied once.
  otherDeviceSaves(QStringLiteral("a"), QStringLiteral("Call the bank at nine"));
  otherDeviceSaves(QStringLiteral("c"), QStringLiteral("Water plants"));
  EXPECT_TRUE(shows({QStringLiteral("Book flights"), QStringLiteral("Call the bank at nine"),
                     QStringLiteral("Water plants")}));
  fake_->publishChange(QStringLiteral("tasks"), FakeRealtime::Change::remove, BackendJson{{"id", "c"}},
                       BackendJson::object());
  EXPECT_TRUE(shows({QStringLiteral("Book flights"), QStringLiteral("Call the bank at nine")}));
}

TEST_F(MainScreenRealtimeTest,
       AfterARejoinTheCurrentTabIsRefreshedLoudAndAtOnceTheOthersQuietlyAfterTheGaps) {
  struct Case {
    TabType current;
    bool first;
  };
  const Case cases[] = {{TabType::task, true}, {TabType::mail, false}, {TabType::calendar, false}};
  enter(true);
  ASSERT_TRUE(settle([&] { return joined(); }));
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.current));
    tabNotifier().setValue(c.current);
    const std::size_t reads = taskReads();
    const int loud = loudLoads_;
    fake_->realtime().dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !attached(); }, 5000));
    enter(false);
    ASSERT_TRUE(settle([&] { return attached(); }));
    // The join wait ends; the session refresh and the current tab's step
    // follow without the clock moving on. The other tabs wait for the gaps.
    clock_->advance(100);
    QTest::qWait(300);
    drainEvents();
    EXPECT_EQ(taskReads(), reads + (c.first ? 1 : 0));
    runFor(1000);
    EXPECT_EQ(taskReads(), reads + 1);
    EXPECT_EQ(loudLoads_ - loud, c.first ? 1 : 0);
  }
}

// A sign-in builds the next container while the one it replaces is still
// joining the user channel. The entry for the new one finds that join under
// way; once it ends, the new container attaches a channel of its own, and
// another device's change reaches the new container's list.
TEST_F(MainScreenRealtimeTest, AContainerReplacedWhileItsChannelJoinsLeavesTheChannelToItsSuccessor) {
  enter(true);
  std::unique_ptr<ProviderContainer> replaced =
      std::exchange(container_, std::make_unique<ProviderContainer>());
  Subscription keepNext =
      container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  Subscription keepNextTasks = container_->listen(calendarTaskListControllerProvider,
                                                  [](const TaskListState &, const TaskListState &) {});
  UserEntity user;
  user.id = ann_;
  user.email = QStringLiteral("ann@example.com");
  container_->read(authControllerProvider)->updateState(user);
  auto loading = container_->read(calendarTaskListControllerProvider)->load(false, Clock::instance().now());
  enter(true);
  EXPECT_TRUE(settle([&] { return attached() && loading.isReady(); }));
  otherDeviceSaves(QStringLiteral("a"), QStringLiteral("a"));
  EXPECT_TRUE(shows({QStringLiteral("a")}));

  keepNextTasks.cancel();
  keepNext.cancel();
  drainEvents();
  std::swap(container_, replaced);
}

TEST_F(MainScreenRealtimeTest, RowChangesForListsNeverOpenedOpenNone) {
  enter(true);
  ASSERT_TRUE(settle([&] { return joined(); }));
  const std::string user = ann_.toStdString();
  fake_->publishChange(
      QStringLiteral("inbox_config"), FakeRealtime::Change::insert, BackendJson::object(),
      BackendJson{
          {"id", "cfg-1"}, {"user_id", user}, {"date_time", "2025-12-06T09:00:00.000Z"}, {"is_read", true}});
  fake_->publishChange(QStringLiteral("message_unread"), FakeRealtime::Change::insert, BackendJson::object(),
                       BackendJson{{"id", user + "-C1"},
                                   {"channel_id", "C1"},
                                   {"team_id", "T1"},
                                   {"user_id", user},
                                   {"last_message_user_read_at", "2025-12-06T09:00:00.000Z"}});
  // The task comes last on the same connection: once it shows, the rows
  // before it were handled.
  otherDeviceSaves(QStringLiteral("a"), QStringLiteral("Call the bank"));
  ASSERT_TRUE(shows({QStringLiteral("Call the bank")}));
  EXPECT_EQ(container_->readIfExists(inboxListControllerProvider), nullptr);
  EXPECT_EQ(container_->readIfExists(messageChannelListControllerProvider), nullptr);
  for (TabType tab : {TabType::messages, TabType::home, TabType::inbox})
    EXPECT_EQ(container_->readIfExists(messageListControllerProvider(tab)), nullptr);
  EXPECT_EQ(container_->readIfExists(mailLabelListControllerProvider), nullptr);
  EXPECT_EQ(container_->readIfExists(mailListControllerProvider), nullptr);
}

} // namespace
