#include "platform/async/throttle.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

using namespace zarizo;

TEST(Throttle, FirstCallRunsAtOnceAndTrailingRunWritesTheLatest) {
  test::ScopedVirtualClock clock;
  Throttle throttle;
  std::vector<int> written;
  throttle.run(QStringLiteral("update_user"), 1000, [&] { written.push_back(1); });
  EXPECT_EQ(written, std::vector<int>{1});
  clock->advance(100);
  throttle.run(QStringLiteral("update_user"), 1000, [&] { written.push_back(2); });
  throttle.run(QStringLiteral("update_user"), 1000, [&] { written.push_back(3); });
  EXPECT_EQ(written, std::vector<int>{1});
  clock->advance(899);
  EXPECT_EQ(written, std::vector<int>{1});
  clock->advance(1);
  EXPECT_EQ(written, (std::vector<int>{1, 3}));
  EXPECT_FALSE(throttle.isOpen(QStringLiteral("update_user")));
  // The key is free again: the next call runs at once.
  throttle.run(QStringLiteral("update_user"), 1000, [&] { written.push_back(4); });
  EXPECT_EQ(written, (std::vector<int>{1, 3, 4}));
}

TEST(Throttle, WindowWithoutFurtherCallsHasNoTrailingRunAndKeysAreIndependent) {
  test::ScopedVirtualClock clock;
  Throttle throttle;
  int a = 0, b = 0;
  throttle.run(QStringLiteral("a"), 1000, [&] { ++a; });
  throttle.run(QStringLiteral("b"), 1000, [&] { ++b; });
  clock->advance(2000);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

TEST(Debounce, OnlyTheLatestRunsAfterQuiet) {
  test::ScopedVirtualClock clock;
  Debounce debounce;
  std::vector<int> fired;
  for (int i = 0; i < 3; ++i) {
    debounce.run(QStringLiteral("window_size"), 500, [&, i] { fired.push_back(i); });
    clock->advance(400);
  }
  EXPECT_TRUE(fired.empty());
  clock->advance(100);
  EXPECT_EQ(fired, std::vector<int>{2});
}

TEST(PeriodicTimer, TicksEveryIntervalAndStartTwiceIsANoOp) {
  test::ScopedVirtualClock clock;
  PeriodicTimer timer;
  int ticks = 0;
  timer.start(1000, nullptr, [&] { ++ticks; });
  timer.start(10, nullptr, [&] { ticks += 100; });
  clock->advance(3500);
  EXPECT_EQ(ticks, 3);
  timer.stop();
  clock->advance(3000);
  EXPECT_EQ(ticks, 3);
}
