#include "platform/async/clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zarizo;

namespace {
// Made before the clock is first used, so destroyed after the clock's own
// statics at exit.
struct HeldUntilExit {
  PeriodicTimer timer;
};
} // namespace

TEST(Clock, ATimerStoppedByAStaticAtExitStillFindsTheClock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static HeldUntilExit held;
        held.timer.start(60000, QCoreApplication::instance(), [] {});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
