// Ten thousand row changes made on another device, through the fake
// backend's REST side, must each reach this device's task handler exactly
// once, with the memory of the process staying flat.
#include "features/auth/auth_test_support.h"

#include <QElapsedTimer>
#include <QFile>

#include <unistd.h>

using namespace zarizo;
using namespace zarizo::test;

namespace {

qint64 residentKb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

class RealtimeSoak : public AuthWorld {};

TEST_F(RealtimeSoak, TenThousandChangesArriveOnceEachWithFlatMemory) {
  constexpr int kChanges = 10'000;
  constexpr int kRows = 50;
  constexpr int kWarmUp = 1'000;
  const QString ann = signIn(QStringLiteral("ann@example.com")).user.id();

  std::vector<int> seen(kChanges, 0);
  int applied = 0;
  int unreadable = 0;
  int heartbeats = 0;
  AuthRepository repo;
  UserChannelCallbacks callbacks;
  callbacks.onTaskChanged = recordCallback<int>([](const Json &row) { return row.at("seq").get<int>(); },
                                                [&](int seq) {
                                                  if (seq < 0 || seq >= kChanges) {
                                                    ++unreadable;
                                                    return;
                                                  }
                                                  ++seen[std::size_t(seq)];
                                                  ++applied;
                                                });
  awaitTask(repo.attachUserChannelListener(callbacks));
  ASSERT_TRUE(fake_->realtime().waitForSubscribers(QStringLiteral("realtime:") + ann, 1));

  BackendOptions options;
  options.url = fake_->url();
  options.anonKey = fake_->anonKey();
  BackendClient other(options);
  awaitTask(other.waitUntilReady());
  ASSERT_TRUE(awaitTask(other.auth().signInWithPassword(QStringLiteral("ann@example.com"), kPassword)).ok());
  for (int r = 0; r < kRows; ++r)
    fake_->seedRows(
        QStringLiteral("tasks"),
        {{"id", QStringLiteral("t%1").arg(r).toStdString()}, {"owner_id", ann.toStdString()}, {"seq", -1}});

  // Spread over about a minute, with the process clock following the wall
  // clock so that heartbeats go out and are answered along the way.
  constexpr qint64 kPaceMs = 6;
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 followedMs = 0;
  qint64 rssAfterWarmUp = 0;
  for (int seq = 0; seq < kChanges; ++seq) {
    BackendJson change = {{"seq", seq}, {"title", "change " + std::to_string(seq)}};
    auto update = other.from(QStringLiteral("tasks"))
                      .update(change)
                      .eq(QStringLiteral("id"), QStringLiteral("t%1").arg(seq % kRows))
                      .execute();
    const auto answer = awaitTask(std::move(update));
    ASSERT_TRUE(answer.ok()) << seq << ": " << answer.error().toString().toStdString();
    if (seq % 100 == 99) {
      const qint64 due = (seq + 1) * kPaceMs;
      if (elapsed.elapsed() < due)
        QTest::qWait(int(due - elapsed.elapsed()));
      clock_->advance(elapsed.elapsed() - followedMs);
      followedMs = elapsed.elapsed();
    }
    if (seq % 500 == 499) {
      // The fake's own records are not the client's memory.
      fake_->server().clearRequests();
      for (const BackendJson &frame : fake_->realtime().framesReceived())
        heartbeats += frame.is_object() && frame.value("event", std::string()) == "heartbeat";
      fake_->realtime().clearFrames();
    }
    if (seq == kWarmUp - 1) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return applied >= kWarmUp; }, 10'000));
      rssAfterWarmUp = residentKb();
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return applied >= kChanges; }, 30'000));
  QTest::qWait(200);
  drainEvents();
  const qint64 rssAtEnd = residentKb();

  int lost = 0;
  int twice = 0;
  for (int count : seen) {
    lost += count == 0;
    twice += count > 1;
  }
  std::printf(
      "soak: %d changes in %.1f s; applied %d, lost %d, applied twice %d; RSS %lld kB after %d, %lld kB "
      "at the end (%+lld kB)\n",
      kChanges, double(elapsed.elapsed()) / 1000.0, applied, lost, twice, (long long)rssAfterWarmUp, kWarmUp,
      (long long)rssAtEnd, (long long)(rssAtEnd - rssAfterWarmUp));
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(applied, kChanges);
  EXPECT_EQ(unreadable, 0);
  EXPECT_EQ(fake_->realtime().joinCount(QStringLiteral("realtime:") + ann), 1u)
      << "the channel never dropped";
  EXPECT_GE(heartbeats, 2) << "heartbeats went out during the run";
  // Flat: what the first thousand changes settled at, give or take allocator slack.
  EXPECT_LT(rssAtEnd - rssAfterWarmUp, 8 * 1024) << "resident memory grew";
}

} // namespace
