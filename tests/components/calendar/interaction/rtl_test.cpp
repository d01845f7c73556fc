// Right to left: the first day is the rightmost column (a timeline's start
// its right end), and taps, the drag outline, the create shadow and the
// resize land where the mirrored page shows the times.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/appointment_resize.h"
#include "components/calendar/view/interaction_overlays.h"

namespace zarizo::test {
namespace {

class RtlTest : public PointerFixture {
public:
  void SetUp() override {
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    addTimed(mar(11, 10), mar(11, 11), "Meeting");
    addAllDay(mar(13), mar(13), "Offsite");
  }
  void startRtl(CalendarView view = CalendarView::week, QSize size = QSize(760, 600)) {
    start(view, mar(10), size);
    // The calendar tab's ruler on a wide window.
    CalendarParameters parameters = calendar_->parameters();
    parameters.timeGridSettings.timeRulerSize = 60;
    calendar_->setParameters(parameters);
    calendar_->setLayoutDirection(Qt::RightToLeft);
    settle();
    calendar_->bindInteractionHooks(controller_);
    controller_.updateCreateColor(0xFF43A047);
    clock_->advance(0);
    if (view != CalendarView::month && !isTimelineView(view))
      pager().scrollGroup().jumpTo(200);
    ASSERT_TRUE(frame().isRtl);
  }
  // The pager point of a time in a day column, dx into the column from
  // its right edge (where a mirrored column begins).
  QPointF rslot(int column, int hour, int minute = 0, double dx = 30) {
    const PageFrame f = frame();
    const double y = f.slotsTop() + (hour * 60 + minute) / 60.0 * f.hourHeight() - f.scrollOffset;
    return QPointF(f.width - column * f.columnWidth() - dx, y);
  }
  // Left and right of a mirrored day column, in page (and overlay) x.
  std::pair<double, double> columnSpan(int column) {
    const PageFrame f = frame();
    return {f.width - (column + 1) * f.columnWidth(), f.width - column * f.columnWidth()};
  }
  ItemPlacement *drawn(const char *title) {
    for (ItemPlacement *v : page().itemLayout().views())
      if (v->appointment && v->appointment->subject == QLatin1String(title))
        return v;
    return nullptr;
  }
  CalendarController controller_;
};

TEST_F(RtlTest, TapsReportWhatTheMirroredPageShowsThere) {
  startRtl();
  const PageFrame f = frame();
  const struct {
    const char *name;
    QPointF point;
    CalendarHitTarget target;
    WallTime date;
  } cases[] = {
      {"slot", rslot(1, 11, 20), CalendarHitTarget::calendarCell, mar(11, 11, 15)},
      {"appointment", rslot(0, 9, 30), CalendarHitTarget::appointment, mar(10, 9, 30)},
      {"header", QPointF(f.width - 2 * f.columnWidth() - 30, 10), CalendarHitTarget::viewHeader, mar(12)},
      {"all-day cell", QPointF(f.width - 4 * f.columnWidth() - 30, f.headerHeight + 5),
       CalendarHitTarget::allDayPanel, mar(14)},
      {"all-day appointment", QPointF(f.width - 3 * f.columnWidth() - 30, f.headerHeight + 8),
       CalendarHitTarget::appointment, mar(13)},
  };
  for (const auto &c : cases) {
    taps_.clear();
    press(c.point);
    release(c.point);
    clock_->advance(500); // no double click with the next case
    ASSERT_EQ(taps_.size(), 1u) << c.name;
    EXPECT_EQ(taps_[0].targetElement, c.target) << c.name;
    EXPECT_EQ(taps_[0].date, c.date) << c.name;
  }
}

TEST_F(RtlTest, MonthCellsCountFromTheRight) {
  startRtl(CalendarView::month);
  const PageFrame f = frame();
  // March 2025 starts its grid on Monday 24 February: row 2 holds the 10th
  // to the 16th, the 12th in the third column from the right.
  const QPointF p(f.width - 2 * f.columnWidth() - 20, f.headerHeight + 2 * f.monthRowHeight() + 8);
  press(p);
  release(p);
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].date, mar(12));
}

// Monday 09:10 to Wednesday 14:40: the outline sits in Wednesday's column,
// counted from the right, with its top on the 14:30 line, and the drop lands
// there.
TEST_F(RtlTest, TheDragOutlineAndTheDropFollowTheMirroredColumns) {
  startRtl();
  const QPointF from = rslot(0, 9, 10), to = rslot(2, 14, 40);
  press(from);
  move(from + QPointF(0, 12));
  move(to);
  ASSERT_TRUE(interaction().drag().isDragging());
  EXPECT_EQ(interaction().drag().details().draggingTime, mar(12, 14, 30));
  const auto boxes =
      DragShadowPainter::boxes(interaction().drag().details(), interaction().dragOverlay()->props());
  ASSERT_EQ(boxes.size(), 1u);
  const auto [left, right] = columnSpan(2);
  const PageFrame f = frame();
  EXPECT_GE(boxes[0].left(), left - 0.5);
  EXPECT_LE(boxes[0].right(), right + 0.5);
  EXPECT_NEAR(boxes[0].top(), f.slotsTop() + 14.5 * f.hourHeight() - f.scrollOffset + 1, 0.5);
  release(to);
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(12, 14, 30));
  EXPECT_EQ(appointment("Standup")->startTime, mar(12, 14, 30));
}

// A sweep on Saturday from 10:00 to 12:00: the shadow lies in Saturday's
// column counted from the right, and its rectangle, taken from the pointer,
// is where it was drawn.
TEST_F(RtlTest, TheCreateShadowLiesInTheMirroredColumn) {
  startRtl();
  const QPointF from = rslot(5, 10, 5), to = rslot(5, 12, 5);
  press(from);
  move(from + QPointF(0, 14));
  move(to);
  release(to);
  ASSERT_EQ(creates_.size(), 1u);
  EXPECT_EQ(creates_[0].start, mar(15, 10));
  EXPECT_EQ(creates_[0].end, mar(15, 12));
  const CreatePaintDetails &d = interaction().create().details();
  const auto boxes = CreateShadowPainter::boxes(d, interaction().createOverlay()->props());
  ASSERT_EQ(boxes.size(), 1u);
  const auto [left, right] = columnSpan(5);
  const PageFrame f = frame();
  EXPECT_NEAR(boxes[0].left(), left + 2, 0.5);
  EXPECT_LE(boxes[0].right(), right);
  EXPECT_NEAR(boxes[0].top(), f.slotsTop() + 10 * f.hourHeight() - f.scrollOffset + 1, 0.5);
  // Painted once, the rectangle the screens get is the box, from the pointer
  // (the overlay starts at the pager's left edge right to left).
  QImage image(interaction().createOverlay()->size(), QImage::Format_ARGB32_Premultiplied);
  interaction().createOverlay()->render(&image);
  ASSERT_TRUE(creates_[0].rect || d.shadowRect);
  const QRectF rect = *d.shadowRect;
  EXPECT_NEAR(rect.left() + to.x(), boxes[0].left(), 0.5);
  // An all-day sweep over Tuesday to Thursday covers those three columns.
  controller_.showCreateShadow(mar(11), mar(13), true, QPointF(columnSpan(2).first + 10, f.headerHeight + 4),
                               {});
  const auto band = CreateShadowPainter::boxes(d, interaction().createOverlay()->props());
  ASSERT_EQ(band.size(), 1u);
  EXPECT_NEAR(band[0].left(), columnSpan(3).first + 2, 0.5);
  EXPECT_LE(band[0].right(), columnSpan(1).second);
}

// The Tuesday meeting's bottom edge, drawn in the second column from the
// right, pulled from 11:00 to 12:30.
TEST_F(RtlTest, AResizeStartsAtTheMirroredEdgeAndItsOutlineStaysInTheColumn) {
  startRtl();
  ItemPlacement *v = drawn("Meeting");
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->rect);
  const PageFrame f = frame();
  const auto [left, right] = columnSpan(1);
  EXPECT_GE(v->rect->left(), left - 1.5);
  EXPECT_LE(v->rect->right(), right + 1.5);
  const QPointF edge(v->rect->center().x(), f.slotsTop() + v->rect->bottom() - 2 - f.scrollOffset);
  hover(edge);
  ASSERT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeDown);
  press(edge);
  const QPointF to(edge.x(), f.slotsTop() + 12.5 * f.hourHeight() - f.scrollOffset);
  move(edge + QPointF(0, 10));
  move(to);
  ResizeOverlay *overlay = pageInteraction().resizeOverlay();
  const auto boxes =
      ResizeOverlay::boxes(pageInteraction().resize().details(), overlay->props(), logicalSize(overlay));
  ASSERT_FALSE(boxes.empty());
  EXPECT_GE(boxes[0].left(), left - 1.5);
  EXPECT_LE(boxes[0].right(), right + 1.5);
  release(to);
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_EQ(resizeEnds_[0].startTime, mar(11, 10));
  EXPECT_EQ(resizeEnds_[0].endTime, mar(11, 12, 30));
}

// The Thursday offsite's end edge is its left edge right to left: pulled
// two columns further left it ends on Saturday, and the outline covers
// Thursday to Saturday.
TEST_F(RtlTest, AnAllDayBarStretchesLeftwardsOverWholeDays) {
  startRtl();
  const PageFrame f = frame();
  ItemPlacement *bar = nullptr;
  for (ItemPlacement *v : page().allDayLayout().views())
    if (v->appointment && v->appointment->subject == QLatin1String("Offsite"))
      bar = v;
  ASSERT_NE(bar, nullptr);
  const QPointF edge(bar->rect->left() + 3, f.headerHeight + bar->rect->center().y());
  hover(edge);
  ASSERT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeLeft);
  press(edge);
  move(edge + QPointF(-12, 0));
  const QPointF to = edge - QPointF(2 * f.columnWidth(), 0);
  move(to);
  ResizeOverlay *overlay = pageInteraction().resizeOverlay();
  const auto boxes =
      ResizeOverlay::boxes(pageInteraction().resize().details(), overlay->props(), logicalSize(overlay));
  ASSERT_FALSE(boxes.empty());
  EXPECT_NEAR(boxes[0].left(), columnSpan(5).first, 3);
  EXPECT_NEAR(boxes[0].right(), columnSpan(3).second, 12);
  release(to);
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_EQ(resizeEnds_[0].startTime, mar(13));
  EXPECT_EQ(resizeEnds_[0].endTime, mar(15));
}

// In the month the create shadow's week rows run from the right.
TEST_F(RtlTest, AMonthShadowRunsFromTheRight) {
  startRtl(CalendarView::month);
  const PageFrame f = frame();
  // Wednesday 12th to Friday 14th, row 2 of the grid.
  const QPointF at(f.width - 2 * f.columnWidth() - 20, f.headerHeight + 2 * f.monthRowHeight() + 40);
  controller_.showCreateShadow(mar(12), mar(14), true, at, {});
  const auto boxes =
      CreateShadowPainter::boxes(interaction().create().details(), interaction().createOverlay()->props());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].left(), f.width - 5 * f.columnWidth() + 2, 0.5);
  EXPECT_NEAR(boxes[0].right(), f.width - 2 * f.columnWidth() - 2, 0.5);
}

// A mirrored timeline day, one pixel a minute, with 09:00 at the right
// edge: the bar drawn for 10:00-11:00 is where the times say, a tap on it
// finds it, and a tap beside it names its minute.
TEST_F(RtlTest, ATimelineReadsItsTimesFromTheRight) {
  startRtl(CalendarView::timelineDay, QSize(1200, 600));
  page().horizontalBar()->setValue(static_cast<int>(9 * frame().slotHeight * calendarZoom()));
  const PageFrame f = frame();
  const auto pageX = [&](int hour, int minute) {
    return f.width - ((hour * 60 + minute) / 60.0 * f.slotHeight - f.scrollOffset);
  };
  ItemPlacement *v = nullptr;
  for (ItemPlacement *w : page().itemLayout().views())
    if (w->appointment && w->appointment->subject == QLatin1String("Standup"))
      v = w;
  ASSERT_NE(v, nullptr);
  // Where the widgets really put the bar on the page.
  TimedItemLayer *layer = page().itemLayer();
  const QPointF topLeft =
      toLogical(QPointF(layer->mapTo(&page(), (v->rect->topLeft() * calendarZoom()).toPoint())));
  EXPECT_NEAR(topLeft.x() + v->rect->width(), pageX(9, 0), 1.5);
  const double y = f.headerHeight + f.timelineRulerHeight + v->rect->center().y();
  const QPointF onBar(topLeft.x() + v->rect->width() / 2, y);
  press(onBar);
  release(onBar);
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].targetElement, CalendarHitTarget::appointment);
  clock_->advance(500);
  const QPointF beside(pageX(11, 20), y);
  press(beside);
  release(beside);
  ASSERT_EQ(taps_.size(), 2u);
  EXPECT_EQ(taps_[1].targetElement, CalendarHitTarget::calendarCell);
  EXPECT_EQ(taps_[1].date, mar(10, 11, 15));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// A mirrored timeline day shows its start at the right edge. A shadow held
// at the left edge carries the time on to the day's end and then to the
// next day, shown from its start; held at the right edge at the start, it
// pages back to the earlier day, shown at its end.
TEST_F(RtlTest, AMirroredTimelineScrollsAndPagesTowardsTheTimeAtItsEdge) {
  const struct {
    const char *name;
    bool leftEdge;
    bool scrolledToStart;
    WallTime day;
    bool atEnd; // the new day's scroll
  } cases[] = {
      {"on to later", true, false, mar(11), false},
      {"back to earlier", false, true, mar(9), true},
  };
  for (const auto &c : cases) {
    source_.appointments.clear();
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    startRtl(CalendarView::timelineDay, QSize(1200, 600));
    QScrollBar *bar = page().horizontalBar();
    // 09:00 in view: at the right edge, or the day scrolled to its start.
    bar->setValue(c.scrolledToStart ? 0 : static_cast<int>(2 * frame().slotHeight * calendarZoom()));
    const PageFrame f = frame();
    const double y = f.headerHeight + f.timelineRulerHeight + 12;
    const double along = 9 * f.slotHeight + 10 - f.scrollOffset;
    const QPointF from(f.width - along, y);
    const QPointF edge(c.leftEdge ? 45 : logicalWidth(&pager()) - 5, y);
    press(from);
    move(from + QPointF(0, 12));
    move(edge);
    ASSERT_TRUE(interaction().drag().isDragging()) << c.name;
    const WallTime before = interaction().drag().details().draggingTime;
    clock_->advance(300);
    if (c.leftEdge) {
      EXPECT_GT(interaction().drag().details().draggingTime, before) << c.name;
      clock_->advance(3000); // on to the day's end, then a second there
    } else {
      clock_->advance(1100);
    }
    EXPECT_EQ(calendar_->visibleDates().front(), c.day) << c.name;
    QScrollBar *now = page().horizontalBar();
    EXPECT_EQ(now->value(), c.atEnd ? now->maximum() : 0) << c.name;
    release(edge);
    clock_->advance(3000);
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// The mirrored timeline's 09:00-10:00 bar, one pixel a minute: its end is
// its left edge, pulled 45 pixels further left (bars end a pixel short of
// their time, so 3 inside is 09:56, and 45 on 10:41); the outline runs from
// the pointer to the bar's unmoved start edge.
TEST_F(RtlTest, AMirroredTimelineBarStretchesItsEndLeftwards) {
  startRtl(CalendarView::timelineDay, QSize(1200, 600));
  page().horizontalBar()->setValue(static_cast<int>(2 * frame().slotHeight * calendarZoom()));
  const PageFrame f = frame();
  ItemPlacement *v = drawn("Standup");
  ASSERT_NE(v, nullptr);
  const double origin = f.timelineContentOrigin();
  const double y = f.headerHeight + f.timelineRulerHeight + v->rect->center().y();
  const QPointF edge(v->rect->left() - origin + 3, y);
  hover(edge);
  ASSERT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeLeft);
  press(edge);
  move(edge + QPointF(-20, 0));
  const QPointF to = edge + QPointF(-45, 0);
  move(to);
  ResizeOverlay *overlay = pageInteraction().resizeOverlay();
  const auto boxes =
      ResizeOverlay::boxes(pageInteraction().resize().details(), overlay->props(), logicalSize(overlay));
  ASSERT_FALSE(boxes.empty());
  EXPECT_NEAR(boxes[0].left(), to.x() + 2, 1.5);
  EXPECT_NEAR(boxes[0].right(), v->rect->right() - origin - 3, 1.5);
  release(to);
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_EQ(resizeEnds_[0].startTime, mar(10, 9));
  EXPECT_EQ(resizeEnds_[0].endTime, mar(10, 10, 41));
}

} // namespace
} // namespace zarizo::test
