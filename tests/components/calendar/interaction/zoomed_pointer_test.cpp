// The pointer on a zoomed calendar: the pages lay out in logical units and
// the window shows them larger, so a press must land on what is drawn under
// it at every zoom.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/controls/zoom/zoom_factor.h"

namespace zarizo::test {
namespace {

// The initializer reads the zoom in force before the constructor body replaces it, so the
// destructor can put that one back and no case leaves its zoom to the next.
struct ScopedZoom {
  explicit ScopedZoom(double z) : before(appZoomFactor()) { setAppZoomFactor(z); }
  ~ScopedZoom() { setAppZoomFactor(before); }
  double before;
};

class ZoomedPointerTest : public PointerFixture, public ::testing::WithParamInterface<double> {
protected:
  void SetUp() override {
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    addAllDay(mar(13), mar(13), "Holiday");
    // The zoom has to be set before the window is made, since the sizes below go through toWindow
    // and depend on it.
    zoom_.emplace(GetParam());
    // The same logical page at every zoom: the window grows with it.
    start(CalendarView::week, mar(10), QSize(toWindow(760), toWindow(600)));
    calendar_->bindInteractionHooks(controller_);
    controller_.updateCreateColor(0xFF43A047);
    clock_->advance(0);
    // Hours 5 to 18 on screen; the bar counts window pixels.
    pager().scrollGroup().jumpTo(toWindow(200));
  }
  // The calendar goes first, while the zoom it was laid out at still holds; only then does
  // resetting zoom_ restore the earlier factor.
  void TearDown() override {
    calendar_.reset();
    zoom_.reset();
  }
  // Optional, so that SetUp can fill it with the parameter and TearDown can end it at a chosen
  // moment.
  std::optional<ScopedZoom> zoom_;
  CalendarController controller_;
};

TEST_P(ZoomedPointerTest, TheFrameIsInLogicalUnits) {
  const PageFrame f = frame();
  EXPECT_NEAR(f.scrollOffset, 200, 1);
  // The ruler is what remains of the pager's window width once the page, a logical width times the
  // zoom, is taken off. The tolerance of 1 leaves room for rounding to whole pixels.
  EXPECT_NEAR(f.rulerWidth * calendarZoom(), pager().width() - pager().pageWidth() * calendarZoom(), 1);
  EXPECT_NEAR(f.width * calendarZoom(), page().width(), 1);
  EXPECT_NEAR(f.allDayHeight * calendarZoom(), page().allDayLayer()->height(), 1);
}

TEST_P(ZoomedPointerTest, TapsReportWhatIsDrawnUnderThem) {
  // Column 1 is 11 March, as the page starts on the 10th. The tap at 11:20 is reported as 11:15.
  const QPointF cell = slot(1, 11, 20);
  press(cell);
  release(cell);
  const QPointF standup = slot(0, 9, 30);
  press(standup);
  release(standup);
  const PageFrame f = frame();
  // Column 3 is 13 March; the point lies 30 units into it and 8 below the header, which is inside
  // the all-day band.
  const QPointF holiday(f.rulerWidth + 3 * f.columnWidth() + 30, f.headerHeight + 8);
  press(holiday);
  release(holiday);
  // Stops the test here if a tap is missing, because the checks below index the list.
  ASSERT_EQ(taps_.size(), 3u);
  EXPECT_EQ(taps_[0].targetElement, CalendarHitTarget::calendarCell);
  EXPECT_EQ(taps_[0].date, mar(11, 11, 15));
  EXPECT_EQ(taps_[1].targetElement, CalendarHitTarget::appointment);
  EXPECT_EQ(taps_[1].date, mar(10, 9, 30));
  EXPECT_EQ(taps_[2].targetElement, CalendarHitTarget::appointment);
  EXPECT_EQ(taps_[2].date, mar(13));
}

TEST_P(ZoomedPointerTest, TheEdgeCursorAndTheResizeFollowTheDrawnEdge) {
  const ItemPlacement *v = nullptr;
  for (ItemPlacement *p : page().itemLayout().views())
    if (p->appointment->subject == QLatin1String("Standup"))
      v = p;
  ASSERT_NE(v, nullptr);
  const PageFrame f = frame();
  // The item's rectangle is in scrolled content, so the ruler and the top of the slots are added
  // and the scroll offset is taken off. Two units above the bottom edge is still on the item.
  const QPointF bottom(f.rulerWidth + v->rect->center().x(),
                       f.slotsTop() + v->rect->bottom() - 2 - f.scrollOffset);
  hover(bottom);
  EXPECT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeDown);
  press(bottom);
  move(bottom + QPointF(0, 12));
  move(slot(0, 11, 5));
  release(slot(0, 11, 5));
  ASSERT_EQ(resizeEnds_.size(), 1u);
  // To the minute under the pointer, as far as one window pixel reaches.
  const std::int64_t off = getDifference(mar(10, 11, 5), appointment("Standup")->endTime);
  EXPECT_LE(std::abs(off), 90) << off;
}

TEST_P(ZoomedPointerTest, ADropLandsWhereThePointerIs) {
  // The item is grabbed ten minutes after its 9:00 start and keeps that distance: a pointer at
  // 14:40 gives a start of 14:30, two columns on.
  dragTo(slot(0, 9, 10), slot(2, 14, 40));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(12, 14, 30));
  EXPECT_EQ(appointment("Standup")->startTime, mar(12, 14, 30));
}

TEST_P(ZoomedPointerTest, ASweepCoversTheSweptSlots) {
  // The sweep runs from 10:05 to 12:50 and is reported as 10:00 to 12:45.
  dragTo(slot(3, 10, 5), slot(3, 12, 50));
  ASSERT_EQ(creates_.size(), 1u);
  EXPECT_EQ(creates_[0].start, mar(13, 10));
  EXPECT_EQ(creates_[0].end, mar(13, 12, 45));
}

// Names come out as x10, x15 and x20. The factor is multiplied by ten because a dot isn't allowed
// in a GoogleTest name.
INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedPointerTest, ::testing::Values(1.0, 1.5, 2.0), [](const auto &info) {
  return "x" + std::to_string(static_cast<int>(info.param * 10));
});

} // namespace
} // namespace zarizo::test
