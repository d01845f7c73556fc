// Timeline auto-scroll and auto-paging while a shadow rests at an edge, on
// a virtual clock.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/view/appointment_drag.h"
#include "support/virtual_clock.h"

#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>

namespace zarizo::test {
namespace {

struct Timeline {
  QScrollBar bar{Qt::Horizontal};
  bool dragging = true;
  bool navigation = true;
  QPointF shadow{600, 40}; // its right edge on the pager's
  int updates = 0;
  std::vector<bool> pages;
  QObject context;
  std::unique_ptr<TimelineAutoScroll> scroll;

  Timeline() {
    bar.setRange(0, 400);
    TimelineAutoScroll::Hooks h;
    h.dragRunning = [this] { return dragging; };
    h.shadowPosition = [this] { return std::optional<QPointF>(shadow); };
    h.shadowWidth = [] { return 100.0; };
    h.pagerWidth = [] { return 700.0; };
    h.slotWidth = [] { return 100.0; };
    h.scrollBar = [this] { return &bar; };
    h.allowNavigation = [this] { return navigation; };
    h.runDragUpdate = [this] { ++updates; };
    h.movePage = [this](bool forward) {
      pages.push_back(forward);
      bar.setValue(forward ? 0 : bar.maximum());
    };
    scroll = std::make_unique<TimelineAutoScroll>(&context, std::move(h));
  }
};

TEST(TimelineAutoScrollTest, OneSlotPerStepAfterAPauseThenOnePagePerSecond) {
  ScopedVirtualClock clock;
  Timeline t;
  t.scroll->check();
  clock->advance(199);
  EXPECT_EQ(t.bar.value(), 0);
  clock->advance(101); // 300 ms: the first step has landed
  EXPECT_EQ(t.bar.value(), 100);
  const struct { int ms, value; } steps[] = {{100, 200}, {100, 300}, {100, 400}};
  for (const auto &s : steps) {
    clock->advance(s.ms);
    EXPECT_EQ(t.bar.value(), s.value);
  }
  EXPECT_EQ(t.updates, 4);
  EXPECT_TRUE(t.pages.empty());
  // At the end of the range: the next period after one second.
  clock->advance(999);
  EXPECT_TRUE(t.pages.empty());
  clock->advance(1);
  ASSERT_EQ(t.pages.size(), 1u);
  EXPECT_TRUE(t.pages[0]);
  // The new page opens at its start, where a step is possible again; the
  // paging timer stays the only one.
  EXPECT_TRUE(t.scroll->isPaging());
}

TEST(TimelineAutoScrollTest, WithNavigationOffItScrollsButNeverPages) {
  ScopedVirtualClock clock;
  Timeline t;
  t.navigation = false;
  t.scroll->check();
  clock->advance(5000);
  EXPECT_EQ(t.bar.value(), 400);
  EXPECT_TRUE(t.pages.empty());
  EXPECT_FALSE(t.scroll->timerRunning());
}

TEST(TimelineAutoScrollTest, AtTheStartTheLeftEdgePagesBackOncePerSecond) {
  ScopedVirtualClock clock;
  Timeline t;
  t.shadow = QPointF(0.5, 40);
  t.scroll->check();
  clock->advance(1000);
  ASSERT_EQ(t.pages.size(), 1u);
  EXPECT_FALSE(t.pages[0]);
  // The previous period opens scrolled to its end; the shadow still rests
  // at the left edge, so scrolling back would start with the next check.
  EXPECT_EQ(t.bar.value(), 400);
}

TEST(TimelineAutoScrollTest, TheChainStopsWhenTheShadowLeavesOrTheDropComes) {
  ScopedVirtualClock clock;
  Timeline t;
  t.scroll->check();
  clock->advance(300);
  EXPECT_EQ(t.bar.value(), 100);
  t.shadow = QPointF(300, 40);
  clock->advance(500);
  EXPECT_EQ(t.bar.value(), 200); // the step under way lands, no more
  EXPECT_FALSE(t.scroll->timerRunning());

  t.shadow = QPointF(600, 40);
  t.scroll->check();
  clock->advance(250);
  t.dragging = false; // dropped while a step animates
  clock->advance(1000);
  EXPECT_EQ(t.bar.value(), 300);
  EXPECT_FALSE(t.scroll->timerRunning());
}

TEST(TimelineAutoScrollTest, InTheMiddleOfTheRangeNothingStarts) {
  ScopedVirtualClock clock;
  Timeline t;
  t.shadow = QPointF(300, 40);
  t.scroll->check();
  clock->advance(3000);
  EXPECT_EQ(t.bar.value(), 0);
  EXPECT_FALSE(t.scroll->timerRunning());
}

TEST(TimelineViewSwitchTest, NeighboursJumpToTheEndsTheyShowFirst) {
  std::array<QScrollBar, 3> bars{QScrollBar(Qt::Horizontal), QScrollBar(Qt::Horizontal),
                                 QScrollBar(Qt::Horizontal)};
  for (QScrollBar &b : bars) {
    b.setRange(0, 500);
    b.setValue(250);
  }
  const std::array<QScrollBar *, 3> pages{&bars[0], &bars[1], &bars[2]};
  positionTimelineView(pages, 1);
  EXPECT_EQ(bars[0].value(), 500);
  EXPECT_EQ(bars[2].value(), 0);
  EXPECT_EQ(bars[1].value(), 250);
  positionTimelineView(pages, 1, false);
  EXPECT_EQ(bars[0].value(), 0);
  // Around the first slot: the page before it in the cycle is the last.
  bars[2].setValue(250);
  positionTimelineView(pages, 0);
  EXPECT_EQ(bars[2].value(), 500);
  EXPECT_EQ(bars[1].value(), 0);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

class TimelineMoveTest : public PointerFixture {};

// Moving on, a timeline opens at its start; a drag paging back goes on from
// the end of the earlier day.
TEST_F(TimelineMoveTest, ThePageComingInOpensAtTheEndItShowsFirst) {
  const struct {
    const char *name;
    bool next, toEnd;
    WallTime first;
    bool atEnd; // the new current page's scroll
  } cases[] = {
      {"forward", true, false, mar(11), false},
      {"back", false, false, mar(9), false},
      {"back from a drag", false, true, mar(9), true},
  };
  for (const auto &c : cases) {
    start(CalendarView::timelineDay, mar(10), QSize(1200, 600));
    for (int role = -1; role <= 1; ++role)
      pager().page(role)->horizontalBar()->setValue(100);
    if (c.next)
      pager().moveForward();
    else
      pager().moveBackward(c.toEnd);
    QScrollBar *bar = page().horizontalBar();
    ASSERT_GT(bar->maximum(), 0) << c.name;
    EXPECT_EQ(page().dates().front(), c.first) << c.name;
    EXPECT_EQ(bar->value(), c.atEnd ? bar->maximum() : 0) << c.name;
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

class TimelineSwipeTest : public PointerFixture {
protected:
  void pan(Qt::ScrollPhase phase, int dx) {
    QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(dx, 0), QPoint(dx, 0), Qt::NoButton,
                      Qt::NoModifier, phase, false, Qt::MouseEventNotSynthesized,
                      QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(calendar_.get(), &event);
  }
  void scrollAllTo(int value) {
    for (int role = -1; role <= 1; ++role)
      pager().page(role)->horizontalBar()->setValue(value);
  }
};

// Before the neighbours come into view they jump to the ends that meet the
// current day: a swipe shows the earlier day's end and the later day's
// start; a slide to the next period brings it in from its start.
TEST_F(TimelineSwipeTest, TheNeighboursMeetTheCurrentDayAsTheyComeIn) {
  start(CalendarView::timelineDay, mar(10), QSize(1200, 600));
  scrollAllTo(100);
  pan(Qt::ScrollBegin, 0);
  pan(Qt::ScrollUpdate, 120);
  EXPECT_GT(pager().swipeOffset(), 0);
  QScrollBar *earlier = pager().page(-1)->horizontalBar();
  EXPECT_EQ(earlier->value(), earlier->maximum());
  EXPECT_EQ(pager().page(1)->horizontalBar()->value(), 0);
  EXPECT_EQ(page().horizontalBar()->value(), 100);
  pan(Qt::ScrollUpdate, -120);
  pan(Qt::ScrollEnd, 0);
  clock_->advance(300);

  calendar_->setMobilePlatform(true);
  scrollAllTo(100);
  calendar_->forward();
  clock_->advance(100); // on the way
  EXPECT_NE(pager().swipeOffset(), 0);
  EXPECT_EQ(pager().page(1)->horizontalBar()->value(), 0);
  clock_->advance(300);
  EXPECT_EQ(page().dates().front(), mar(11));
  EXPECT_EQ(page().horizontalBar()->value(), 0);
}

} // namespace
} // namespace zarizo::test
