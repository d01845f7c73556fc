// Where a dragged mail or message would land, through the controller's
// hooks alone.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/model/calendar_controller.h"

namespace zarizo::test {
namespace {

// The tests start a calendar, call the controller's show, get and end methods, and compare its
// answers with the paint details the calendar holds, which checks both ends of the hooks. They
// send no mouse events themselves.
class InboxShadowTest : public PointerFixture {
protected:
  void SetUp() override { addAllDay(mar(16), mar(16), "Sunday"); }
  void startWith(CalendarView view = CalendarView::week, WallTime display = mar(10)) {
    start(view, display);
    // Must come before a test's first call on controller_: the shadow calls reach this calendar
    // through these hooks.
    calendar_->bindInteractionHooks(controller_);
    if (view != CalendarView::month)
      pager().scrollGroup().jumpTo(200);
  }
  CalendarController controller_;
};

TEST_F(InboxShadowTest, ATimedShadowStartsOnTheQuarterHourUnderThePointer) {
  startWith();
  // Column 2 of the week from 10 March is the 12th. 09:07 falls back to 09:00, and 60 minutes put
  // the end at 10:00.
  controller_.showInboxDragShadow(slot(2, 9, 7), 60, 0xFFE53935, {});
  const InboxDragPaintDetails &d = interaction().create().inboxDetails();
  EXPECT_EQ(d.startDate, mar(12, 9));
  EXPECT_EQ(d.endDate, mar(12, 10));
  EXPECT_EQ(controller_.getInboxDragTime(), mar(12, 9));
  EXPECT_FALSE(controller_.getInboxDragIsAllDay());
}

TEST_F(InboxShadowTest, OverTheAllDayBandTheShadowCoversTheDay) {
  startWith();
  const PageFrame f = frame();
  // Ten pixels into column 3, the 13th. The 45 minutes play no part here: start and end are both
  // midnight of that day.
  controller_.showInboxDragShadow(QPointF(f.rulerWidth + 3 * f.columnWidth() + 10, f.headerHeight + 3), 45,
                                  0xFFE53935, {});
  const InboxDragPaintDetails &d = interaction().create().inboxDetails();
  EXPECT_EQ(d.startDate, mar(13));
  EXPECT_EQ(d.endDate, mar(13));
  EXPECT_EQ(controller_.getInboxDragTime(), mar(13));
  EXPECT_TRUE(controller_.getInboxDragIsAllDay());
}

TEST_F(InboxShadowTest, InTheMonthTheShadowCoversTheDayInTheGivenColour) {
  startWith(CalendarView::month, mar(12));
  // Rows and columns count from zero: row 2 is the week of 10 to 16 March, so column 4 is the
  // 14th.
  controller_.showInboxDragShadow(cell(2, 4), 60, 0xFF00897B, {});
  const InboxDragPaintDetails &d = interaction().create().inboxDetails();
  EXPECT_EQ(d.startDate, mar(14));
  EXPECT_EQ(d.color, QColor::fromRgba(0xFF00897B));
  EXPECT_TRUE(controller_.getInboxDragIsAllDay());
  // The header: the shadow stays where it was.
  controller_.showInboxDragShadow(QPointF(50, 5), 60, 0xFF00897B, {});
  // d refers to the live details, so this reads the state after the second call.
  EXPECT_EQ(d.startDate, mar(14));
}

TEST_F(InboxShadowTest, OutsideTheVisibleDatesAndAfterTheEndTheTimeIsNone) {
  startWith();
  controller_.showInboxDragShadow(slot(2, 9, 7), 60, 0xFFE53935, {});
  calendar_->forward();
  // Moving to another week only hides the time. The shadow itself is kept, so going back yields
  // 09:00 on the 12th again.
  EXPECT_EQ(controller_.getInboxDragTime(), std::nullopt);
  calendar_->backward();
  EXPECT_EQ(controller_.getInboxDragTime(), mar(12, 9));
  controller_.endInboxDragShadow();
  EXPECT_EQ(controller_.getInboxDragTime(), std::nullopt);
  // The flag is kept for a caller that reads it after hiding.
  EXPECT_FALSE(controller_.getInboxDragIsAllDay());
  EXPECT_EQ(interaction().create().inboxDetails().isAllDay, false);
}

TEST_F(InboxShadowTest, TheRectangleReachesTheCallerAfterTheNextFrame) {
  startWith();
  bool called = false;
  controller_.showInboxDragShadow(slot(2, 9, 7), 60, 0xFFE53935, [&](QRectF) { called = true; });
  EXPECT_FALSE(called);
  // Advancing by zero runs the work due for the next frame without moving the virtual time.
  clock_->advance(0);
  EXPECT_TRUE(called);
}

} // namespace
} // namespace zarizo::test
