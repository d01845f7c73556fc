// Sweeping out new appointments and the inbox shadow on a timeline day,
// left to right and mirrored: the times the pointer names, and the bar the
// overlay draws under it.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/view/interaction_overlays.h"

namespace zarizo::test {
namespace {

class TimelineCreateTest : public PointerFixture {
public:
  // A timeline day of one pixel a minute, 09:00 at the start edge (the
  // left, or the right when mirrored).
  void startTimeline(bool rtl, CalendarView view = CalendarView::timelineDay) {
    start(view, mar(10), QSize(1200, 600));
    if (rtl) {
      calendar_->setLayoutDirection(Qt::RightToLeft);
      settle();
    }
    calendar_->bindInteractionHooks(controller_);
    controller_.updateCreateColor(0xFF43A047);
    clock_->advance(0);
    if (view == CalendarView::timelineDay)
      page().horizontalBar()->setValue(static_cast<int>(9 * frame().slotHeight * calendarZoom()));
    ASSERT_EQ(frame().isRtl, rtl);
  }
  // How far from the start edge a time of the day lies on the page.
  double along(int hour, int minute) {
    const PageFrame f = frame();
    return (hour * 60 + minute) / 60.0 * f.slotHeight - f.scrollOffset;
  }
  double pageX(double fromStart) {
    const PageFrame f = frame();
    return f.isRtl ? f.width - fromStart : fromStart;
  }
  QPointF slotAt(int hour, int minute) {
    const PageFrame f = frame();
    return QPointF(pageX(along(hour, minute)), f.headerHeight + f.timelineRulerHeight + 20);
  }
  QPointF headerAt(int hour, int minute) { return QPointF(pageX(along(hour, minute)), 10); }
  std::vector<QRectF> createBoxes() {
    return CreateShadowPainter::boxes(interaction().create().details(),
                                      interaction().createOverlay()->props());
  }
  std::vector<QRectF> inboxBoxes() {
    return InboxShadowPainter::boxes(interaction().create().inboxDetails(),
                                     interaction().inboxOverlay()->props());
  }
  CalendarController controller_;
};

struct TimelineSweep {
  const char *name;
  bool header;
  int fromH, fromM, toH, toM;
  WallTime start, end;
  bool allDay;
};

TEST_F(TimelineCreateTest, TheReleaseReportsTheSweptTimesAndTheBarCoversThem) {
  const TimelineSweep cases[] = {
      {"later", false, 9, 10, 11, 40, mar(10, 9), mar(10, 11, 30), false},
      {"back", false, 11, 40, 9, 10, mar(10, 9), mar(10, 11, 30), false},
      {"a click lasts a quarter hour", false, 10, 5, 10, 5, mar(10, 10), mar(10, 10, 15), false},
      {"the day header sweeps the day", true, 9, 30, 12, 0, mar(10), mar(11), true},
  };
  for (bool rtl : {false, true}) {
    for (const TimelineSweep &c : cases) {
      creates_.clear();
      startTimeline(rtl);
      const QPointF from = c.header ? headerAt(c.fromH, c.fromM) : slotAt(c.fromH, c.fromM);
      const QPointF to = c.header ? headerAt(c.toH, c.toM) : slotAt(c.toH, c.toM);
      press(from);
      move(from + QPointF(0, 14));
      move(to);
      release(to);
      ASSERT_EQ(creates_.size(), 1u) << c.name << rtl;
      EXPECT_EQ(creates_[0].start, c.start) << c.name << rtl;
      EXPECT_EQ(creates_[0].end, c.end) << c.name << rtl;
      EXPECT_EQ(creates_[0].isAllDay, c.allDay) << c.name << rtl;
      const auto boxes = createBoxes();
      ASSERT_EQ(boxes.size(), 1u) << c.name << rtl;
      const PageFrame f = frame();
      EXPECT_DOUBLE_EQ(boxes[0].top(), f.headerHeight + f.timelineRulerHeight + 1) << c.name << rtl;
      if (c.allDay)
        continue;
      // The bar runs from the earlier to the later swept time, a quarter
      // hour at least, mirrored right to left.
      const WallTime s = creates_[0].start;
      const WallTime e = std::max(c.end, s.plusSeconds(15 * 60));
      const double a = pageX(along(s.hour(), s.minute())), b = pageX(along(e.hour(), e.minute()));
      EXPECT_NEAR(boxes[0].left(), std::min(a, b) + 1, 0.01) << c.name << rtl;
      EXPECT_NEAR(boxes[0].right(), std::max(a, b) - 1, 0.01) << c.name << rtl;
    }
  }
}

// An all-day bar covers its whole days: the part of the day in view.
TEST_F(TimelineCreateTest, AWholeDayBarReachesFromMidnightToMidnight) {
  for (bool rtl : {false, true}) {
    startTimeline(rtl);
    controller_.showCreateShadow(mar(10), mar(10), true, headerAt(12, 0), {});
    const auto boxes = createBoxes();
    ASSERT_EQ(boxes.size(), 1u) << rtl;
    const double a = pageX(along(0, 0)), b = pageX(along(24, 0));
    EXPECT_NEAR(boxes[0].left(), std::min(a, b) + 1, 0.01) << rtl;
    EXPECT_NEAR(boxes[0].right(), std::max(a, b) - 1, 0.01) << rtl;
  }
}

// The timeline month's slots are days: a sweep there is all-day.
TEST_F(TimelineCreateTest, TheTimelineMonthSweepsDays) {
  startTimeline(false, CalendarView::timelineMonth);
  const PageFrame f = frame();
  const double day = f.slotHeight;
  const QPointF from(3 * day + 5, f.headerHeight + f.timelineRulerHeight + 10);
  const QPointF to(5 * day + 5, from.y());
  press(from);
  move(from + QPointF(0, 14));
  move(to);
  release(to);
  ASSERT_EQ(creates_.size(), 1u);
  EXPECT_TRUE(creates_[0].isAllDay);
  EXPECT_EQ(creates_[0].start, f.dates[3]);
  EXPECT_EQ(creates_[0].end, addDays(f.dates[5], 1));
}

TEST_F(TimelineCreateTest, TheInboxShadowLandsOnTheQuarterHourUnderThePointer) {
  for (bool rtl : {false, true}) {
    startTimeline(rtl);
    controller_.showInboxDragShadow(slotAt(9, 37), 60, 0xFFE53935, {});
    const InboxDragPaintDetails &d = interaction().create().inboxDetails();
    EXPECT_EQ(d.startDate, mar(10, 9, 30)) << rtl;
    EXPECT_EQ(d.endDate, mar(10, 10, 30)) << rtl;
    EXPECT_EQ(controller_.getInboxDragTime(), mar(10, 9, 30)) << rtl;
    EXPECT_FALSE(controller_.getInboxDragIsAllDay()) << rtl;
    auto boxes = inboxBoxes();
    ASSERT_EQ(boxes.size(), 1u) << rtl;
    const double a = pageX(along(9, 30)), b = pageX(along(10, 30));
    EXPECT_NEAR(boxes[0].left(), std::min(a, b) + 1, 0.01) << rtl;
    EXPECT_NEAR(boxes[0].width(), 60 - 2, 0.01) << rtl;
    // Over the day header the whole day, whatever the length.
    controller_.showInboxDragShadow(headerAt(9, 37), 60, 0xFFE53935, {});
    EXPECT_EQ(d.startDate, mar(10)) << rtl;
    EXPECT_TRUE(controller_.getInboxDragIsAllDay()) << rtl;
    controller_.endInboxDragShadow();
    clock_->advance(0);
    EXPECT_EQ(controller_.getInboxDragTime(), std::nullopt) << rtl;
    EXPECT_TRUE(inboxBoxes().empty()) << rtl;
  }
}

} // namespace
} // namespace zarizo::test
