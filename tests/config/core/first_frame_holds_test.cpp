/*
 * Checks the holds that keep a first frame waiting. Their state is static and shared, so each test
 * begins with reset(). pending() turns true with take() and false again once the last copy of the
 * last hold is released, close() is called or the time limit runs out.
 */
#include "config/core/first_frame_holds.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The listener keeps a pointer to this object, so it must not be copied or moved while subscribed.
// count is declared first and is therefore ready before listening starts.
struct Changes {
  int count = 0;
  Subscription subscription =
      FirstFrameHolds::changes().listen([this](const int &, const int &) { ++count; });
};

} // namespace

TEST(FirstFrameHolds, PendingUntilTheLastHoldGoesAndTellsOnceWhenItDoes) {
  FirstFrameHolds::reset();
  Changes changes;
  EXPECT_FALSE(FirstFrameHolds::pending()); // nothing asked to be waited for
  FirstFrameHolds::Hold inbox = FirstFrameHolds::take();
  FirstFrameHolds::Hold calendar = FirstFrameHolds::take();
  FirstFrameHolds::Hold copy = calendar;
  EXPECT_TRUE(FirstFrameHolds::pending());
  inbox.reset();
  calendar.reset();
  EXPECT_TRUE(FirstFrameHolds::pending()) << "a copy of a hold still holds";
  EXPECT_EQ(changes.count, 0);
  copy.reset();
  EXPECT_FALSE(FirstFrameHolds::pending());
  EXPECT_EQ(changes.count, 1);
}

TEST(FirstFrameHolds, OnceClosedHoldsOutNoLongerCountAndNewOnesAreNotTaken) {
  FirstFrameHolds::reset();
  FirstFrameHolds::Hold early = FirstFrameHolds::take();
  FirstFrameHolds::close();
  EXPECT_TRUE(FirstFrameHolds::closed());
  EXPECT_FALSE(FirstFrameHolds::pending());
  // A tab built after the first frame shows what it has.
  EXPECT_EQ(FirstFrameHolds::take(), nullptr);
  EXPECT_FALSE(FirstFrameHolds::pending());
  // Releasing a hold after close() must be harmless, as its owner cannot know that the wait is
  // over.
  early.reset();
  EXPECT_FALSE(FirstFrameHolds::pending());
}

TEST(FirstFrameHolds, TheLimitEndsTheWaitForAHoldThatIsNeverReleased) {
  FirstFrameHolds::reset();
  Changes changes;
  FirstFrameHolds::Hold stuck = FirstFrameHolds::take();
  FirstFrameHolds::limitWait(30);
  // A second limit does not move the first one.
  FirstFrameHolds::limitWait(60000);
  EXPECT_TRUE(FirstFrameHolds::pending());
  // qWaitFor runs the event loop, which lets the limit expire. Its 5000 ms lie far below the
  // second limit of 60000, so success shows that the first one, 30, still applies.
  EXPECT_TRUE(QTest::qWaitFor([] { return !FirstFrameHolds::pending(); }, 5000));
  EXPECT_EQ(changes.count, 1);
  EXPECT_FALSE(FirstFrameHolds::closed()) << "closing is the window's, once it shows";
}

TEST(FirstFrameHolds, AResetStartsAfreshAndHoldsOfTheRunBeforeCountNoMore) {
  FirstFrameHolds::reset();
  FirstFrameHolds::Hold before = FirstFrameHolds::take();
  FirstFrameHolds::close();
  FirstFrameHolds::reset();
  EXPECT_FALSE(FirstFrameHolds::closed());
  FirstFrameHolds::Hold now = FirstFrameHolds::take();
  ASSERT_NE(now, nullptr);
  before.reset(); // the last run's hold going changes nothing of this one
  EXPECT_TRUE(FirstFrameHolds::pending());
  now.reset();
  EXPECT_FALSE(FirstFrameHolds::pending());
}
