/*
 * Drives the realtime client against the fake backend through joins, row changes, broadcasts,
 * malformed frames, lost connections, token refreshes and leaving. Two clients are signed in as
 * the same user: here_ listens, while other_ makes the changes or joins as a second member.
 * Callbacks append to the fixture's lists, and the tests poll these while the event loop turns.
 * Back-off and heartbeats follow the virtual clock and move when a test advances it, whereas
 * socket traffic needs real waiting time. The last test works out back-off delays without any
 * connection.
 */
#include "backend_test_support.h"

#include "platform/backend/realtime_client.h"

#include <QThreadPool>

namespace zarizo::test {
namespace {

// One row change as a callback recorded it. The defaulted equality lets a test compare a whole
// list, which checks content and order at once.
struct Seen {
  QString kind; // INSERT, UPDATE, DELETE
  QString id;
  QString title;
  bool operator==(const Seen &) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to show readable values when a
// comparison fails.
void PrintTo(const Seen &s, std::ostream *os) {
  *os << s.kind.toStdString() << ' ' << s.id.toStdString() << ' ' << s.title.toStdString();
}

class RealtimeTest : public BackendTest {
protected:
  void SetUp() override {
    FakeTableOptions tasks;
    tasks.ownerColumn = QStringLiteral("owner_id");
    fake_->defineTable(QStringLiteral("tasks"), tasks);
    here_ = makeClient();
    // It gets a storage of its own: without one, makeClient would hand it the fixture's storage,
    // and both clients would work on the same stored session.
    other_ = makeClient(std::make_shared<MemorySessionStorage>());
    // The first sign-in creates the user and the second finds it, so both clients act for the same
    // user id.
    ann_ = signIn(*here_, QStringLiteral("ann@example.com")).user.id();
    signIn(*other_, QStringLiteral("ann@example.com"));
    // No jitter: the waits are the bare exponential steps.
    here_->realtime().setRandomSource([] { return 0.0; });
  }

  // The channel of the user's tasks, as the account layer registers it.
  RealtimeChannel *subscribeTasks() {
    RealtimeChannel *channel = here_->channel(ann_);
    // A deleted row is described by its old record, the other changes by the new one. A column
    // that is absent there is recorded as an empty text.
    auto record = [this](const PostgresChangePayload &c) {
      const BackendJson &row = c.eventType == PostgresChangeEvent::remove ? c.oldRecord : c.newRecord;
      seen_.push_back({postgresChangeEventName(c.eventType), qs(row, "id"), qs(row, "title")});
    };
    channel->onPostgresChanges(PostgresChangeEvent::insert, QStringLiteral("public"), QStringLiteral("tasks"),
                               Filter::eq(QStringLiteral("owner_id"), ann_), record);
    channel->onPostgresChanges(PostgresChangeEvent::update, QStringLiteral("public"), QStringLiteral("tasks"),
                               Filter::eq(QStringLiteral("owner_id"), ann_), record);
    // No owner filter here: by default Postgres gives only the primary key in the old record of a
    // delete, so there may be no owner to match.
    channel->onPostgresChanges(PostgresChangeEvent::remove, QStringLiteral("public"), QStringLiteral("tasks"),
                               std::nullopt, record);
    channel->onBroadcast(QStringLiteral("ping"),
                         [this](const BackendJson &m) { pings_.push_back(qs(m["payload"], "n")); });
    // Subscribing comes last because the join frame already lists the change filters; a listener
    // added afterwards would not be in it.
    channel->subscribe([this](RealtimeSubscribeStatus s, const QString &) { statuses_.push_back(s); });
    // EXPECT and not ASSERT, since ASSERT returns without a value and this method must answer the
    // channel.
    EXPECT_TRUE(waitStatus(RealtimeSubscribeStatus::subscribed));
    return channel;
  }

  // Counts all matching entries since the list was last cleared, not just the newest status. A
  // rejoin is therefore awaited with a count of 2, as the first subscribed entry is still there.
  bool waitStatus(RealtimeSubscribeStatus status, std::size_t count = 1) {
    return QTest::qWaitFor(
        [&] { return std::count(statuses_.begin(), statuses_.end(), status) >= long(count); }, 5000);
  }
  bool waitSeen(std::size_t n) {
    return QTest::qWaitFor([&] { return seen_.size() >= n; }, 5000);
  }

  void insertTask(BackendClient &client, const QString &id, const QString &owner, const QString &title) {
    BackendJson row = {
        {"id", id.toStdString()}, {"owner_id", owner.toStdString()}, {"title", title.toStdString()}};
    auto answer = run(client.from(QStringLiteral("tasks")).insert(row).execute());
    // A failed ASSERT leaves this helper only; the calling test goes on and fails later at its own
    // wait.
    ASSERT_TRUE(answer.ok()) << answer.error().toString().toStdString();
  }

  // Answers copies, so a test can keep a frame while further ones arrive.
  std::vector<BackendJson> framesNamed(const char *event) const {
    std::vector<BackendJson> out;
    for (const BackendJson &f : fake_->realtime().framesReceived())
      if (f.is_object() && qs(f, "event") == QLatin1String(event))
        out.push_back(f);
    return out;
  }

  // Before the clients: a client going away still reports to them.
  std::vector<Seen> seen_;
  std::vector<QString> pings_;
  std::vector<RealtimeSubscribeStatus> statuses_;
  // Filled by the refused-join test's own callback; subscribeTasks ignores the error text.
  QString lastError_;
  std::unique_ptr<BackendClient> here_;
  std::unique_ptr<BackendClient> other_;
  QString ann_;
};

TEST_F(RealtimeTest, AnotherDevicesChangesArriveInOrderAndOthersRowsStayOut) {
  subscribeTasks();
  const BackendJson join = framesNamed("phx_join").front();
  EXPECT_EQ(qs(join["payload"], "access_token"), here_->accessToken());
  // Index 0 is the insert listener, registered first. Its filter travels as the column, an equals
  // sign and the operand.
  EXPECT_EQ(join["payload"]["config"]["postgres_changes"][0]["filter"], "owner_id=eq." + ann_.toStdString());

  auto bob = makeClient(std::make_shared<MemorySessionStorage>());
  const QString bobId = signIn(*bob, QStringLiteral("bob@example.com")).user.id();
  // Bob's row goes in first, so if it leaked it would stand ahead of t1 in the list.
  insertTask(*bob, QStringLiteral("b1"), bobId, QStringLiteral("bob's"));
  insertTask(*other_, QStringLiteral("t1"), ann_, QStringLiteral("first"));
  run(other_->from(QStringLiteral("tasks"))
          .update({{"title", "renamed"}})
          .eq(QStringLiteral("id"), "t1")
          .execute());
  run(other_->from(QStringLiteral("tasks")).remove().eq(QStringLiteral("id"), "t1").execute());
  ASSERT_TRUE(waitSeen(3));
  // waitSeen stops at the third change; the extra time lets a surplus one show up before the exact
  // comparison.
  QTest::qWait(50);
  const std::vector<Seen> expected{
      {QStringLiteral("INSERT"), QStringLiteral("t1"), QStringLiteral("first")},
      {QStringLiteral("UPDATE"), QStringLiteral("t1"), QStringLiteral("renamed")},
      {QStringLiteral("DELETE"), QStringLiteral("t1"), QString()}};
  EXPECT_EQ(seen_, expected);
}

// The socket's TLS set-up running on a worker while the first channel's
// socket is made on this thread: the channel joins and its changes arrive
// as without it; a second call starts nothing more.
TEST_F(RealtimeTest, TheTransportPreparedOnAWorkerLeavesTheFirstChannelWorking) {
  RealtimeClient::prepareTransport();
  RealtimeClient::prepareTransport();
  subscribeTasks();
  insertTask(*other_, QStringLiteral("t1"), ann_, QStringLiteral("first"));
  ASSERT_TRUE(waitSeen(1));
  EXPECT_EQ(seen_.front(), (Seen{QStringLiteral("INSERT"), QStringLiteral("t1"), QStringLiteral("first")}));
  // The change can arrive while the worker is still busy; waiting keeps its work from running on
  // into the next test.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
}

TEST_F(RealtimeTest, BroadcastsTravelBothWays) {
  RealtimeChannel *channel = subscribeTasks();
  fake_->realtime().sendBroadcast(channel->topic(), QStringLiteral("ping"), {{"n", "1"}});
  // No listener is registered for this event, so its x must not turn up in pings_.
  fake_->realtime().sendBroadcast(channel->topic(), QStringLiteral("other"), {{"n", "x"}});
  // A second member of the topic hears what this one sends, the sender does not.
  RealtimeChannel *peer = other_->channel(ann_);
  std::vector<QString> heard;
  peer->onBroadcast(QStringLiteral("*"), [&](const BackendJson &m) { heard.push_back(qs(m, "event")); });
  peer->subscribe();
  // Both members must have joined before the send, or the peer could miss the broadcast.
  ASSERT_TRUE(fake_->realtime().waitForSubscribers(channel->topic(), 2));
  EXPECT_TRUE(channel->sendBroadcast(QStringLiteral("hello"), {{"n", "2"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.empty() && pings_.size() == 1; }, 5000));
  // A message too many needs a moment to arrive; without this the exact comparisons could pass too
  // early.
  QTest::qWait(50);
  EXPECT_EQ(pings_, std::vector<QString>{QStringLiteral("1")});
  EXPECT_EQ(heard, std::vector<QString>{QStringLiteral("hello")});
}

TEST_F(RealtimeTest, MalformedFramesAreSkippedAndTheConnectionStays) {
  RealtimeChannel *channel = subscribeTasks();
  const std::string topic = channel->topic().toStdString();
  // Broken in different ways: no JSON, no object, no topic, a payload that is a list, a change
  // with nothing but its table, a broadcast without an event name, and an empty frame.
  const std::vector<QByteArray> frames{
      "not json at all",
      "[1,2,3]",
      R"({"event":"broadcast","payload":{}})",
      R"({"topic":")" + QByteArray::fromStdString(topic) + R"(","event":"broadcast","payload":[1]})",
      R"({"topic":")" + QByteArray::fromStdString(topic) +
          R"(","event":"postgres_changes","payload":{"data":{"table":"tasks"}}})",
      R"({"topic":")" + QByteArray::fromStdString(topic) +
          R"(","event":"broadcast","payload":{"type":"broadcast"}})",
      "",
  };
  for (const QByteArray &frame : frames)
    fake_->realtime().sendRaw(frame);
  // All seven must be counted before the good row is inserted, so its arrival proves that the
  // client still reads after them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return here_->realtime().malformedFrames() >= frames.size(); }, 5000));
  insertTask(*other_, QStringLiteral("t2"), ann_, QStringLiteral("after"));
  ASSERT_TRUE(waitSeen(1));
  EXPECT_EQ(seen_.front().id, QStringLiteral("t2"));
  // A single join shows that the client did not get through by reconnecting.
  EXPECT_EQ(fake_->realtime().joinCount(channel->topic()), 1u);
  EXPECT_TRUE(here_->realtime().isConnected());
}

TEST_F(RealtimeTest, ADroppedConnectionRejoinsAfterItsBackoffAndTheNextChangeArrives) {
  RealtimeChannel *channel = subscribeTasks();
  fake_->realtime().dropConnections();
  ASSERT_TRUE(waitStatus(RealtimeSubscribeStatus::channelError));
  EXPECT_FALSE(here_->realtime().isConnected());
  // With the random source at 0 the first delay is the full 1000 ms: nothing may happen at 999,
  // and one more millisecond sets off the reconnect.
  clock_->advance(999);
  // Real time, so that a connection started too early would reach the fake and be counted.
  QTest::qWait(100);
  EXPECT_EQ(fake_->realtime().connectionCount(), 0u) << "reconnected before the back-off";
  clock_->advance(1);
  ASSERT_TRUE(waitStatus(RealtimeSubscribeStatus::subscribed, 2));
  EXPECT_EQ(fake_->realtime().joinCount(channel->topic()), 2u);
  insertTask(*other_, QStringLiteral("t3"), ann_, QStringLiteral("after the drop"));
  ASSERT_TRUE(waitSeen(1));
  EXPECT_EQ(seen_.front().id, QStringLiteral("t3"));
}

TEST_F(RealtimeTest, AnUnansweredHeartbeatCountsAsADropAndReconnects) {
  RealtimeChannel *channel = subscribeTasks();
  fake_->realtime().setAnswerHeartbeats(false);
  // The first 25 s send a heartbeat that stays unanswered. When the next one falls due, the client
  // takes the connection for dropped, and 1 s more covers the first back-off step.
  clock_->advance(25'000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return framesNamed("heartbeat").size() == 1; }, 5000));
  clock_->advance(25'000);
  ASSERT_TRUE(waitStatus(RealtimeSubscribeStatus::channelError));
  clock_->advance(1'000);
  ASSERT_TRUE(waitStatus(RealtimeSubscribeStatus::subscribed, 2));
  EXPECT_EQ(fake_->realtime().joinCount(channel->topic()), 2u);
}

TEST_F(RealtimeTest, ARefusedJoinIsReportedAndRetriedLater) {
  fake_->realtime().setRefuseJoins(QStringLiteral("not now"));
  RealtimeChannel *channel = here_->channel(ann_);
  channel->subscribe([this](RealtimeSubscribeStatus s, const QString &e) {
    statuses_.push_back(s);
    lastError_ = e;
  });
  ASSERT_TRUE(waitStatus(RealtimeSubscribeStatus::channelError));
  EXPECT_EQ(lastError_, QStringLiteral("not now"));
  // Lifted before the clock moves, since the advance sets off the retry.
  fake_->realtime().setRefuseJoins(std::nullopt);
  clock_->advance(1'000);
  ASSERT_TRUE(waitStatus(RealtimeSubscribeStatus::subscribed));
}

TEST_F(RealtimeTest, ARefreshedTokenIsPushedToTheJoinedChannel) {
  subscribeTasks();
  auto refreshed = run(here_->auth().refreshSession());
  ASSERT_TRUE(refreshed.ok());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !framesNamed("access_token").empty(); }, 5000));
  // The newest push is compared, and it must carry the token that the refresh returned.
  EXPECT_EQ(qs(framesNamed("access_token").back()["payload"], "access_token"), refreshed->accessToken);
}

TEST_F(RealtimeTest, UnsubscribingLeavesTheTopicAndSigningOutClosesEverything) {
  RealtimeChannel *channel = subscribeTasks();
  const QString topic = channel->topic();
  EXPECT_EQ(run(channel->unsubscribe()), QStringLiteral("ok"));
  EXPECT_EQ(fake_->realtime().subscriberCount(topic), 0u);
  // There is no wait here: closed must have been reported by the time unsubscribe finishes.
  EXPECT_EQ(statuses_.back(), RealtimeSubscribeStatus::closed);

  // Without this the earlier subscribed and closed entries would satisfy the waits below at once.
  statuses_.clear();
  subscribeTasks();
  run(here_->auth().signOut());
  ASSERT_TRUE(waitStatus(RealtimeSubscribeStatus::closed));
  EXPECT_FALSE(here_->realtime().isConnected());
}

// The delay is the base doubled per attempt, capped, then reduced by up to half. Attempt 3 gives
// 8000, and attempt 5 would give 32000 but is capped at 30000. Attempt 2 with random 1.0 is 4000
// less 2000. Attempt 10 with 0.5 is 30000 less 7500, which shows that jitter comes off after the
// cap. Attempt 40 checks that a large exponent still ends at the cap.
TEST(RealtimeBackoff, GrowsExponentiallyUpToItsCapWithJitterTakenOff) {
  const RealtimeOptions options; // 1 s base, 30 s cap, half of it jitter
  const struct {
    int attempt;
    double random;
    int expected;
  } cases[] = {{0, 0.0, 1000},   {1, 0.0, 2000}, {3, 0.0, 8000}, {5, 0.0, 30000},
               {40, 0.0, 30000}, {0, 0.5, 750},  {2, 1.0, 2000}, {10, 0.5, 22500}};
  for (const auto &c : cases)
    EXPECT_EQ(realtimeBackoffMs(c.attempt, options, c.random), c.expected) << c.attempt << " " << c.random;
}

} // namespace
} // namespace zarizo::test
