// Stretching appointments at their edges, on an offscreen calendar with a
// virtual clock.
#include "components/calendar/interaction/pointer_fixture.h"

#include <QImage>
#include <QPainter>

namespace zarizo::test {
namespace {

// Stretches appointments with real pointer steps in the week of 10 March 2025: helpers find a
// point just inside a drawn edge, resize() plays the gesture, and the tests compare the recorded
// start and end events with what the source then holds.
class ResizeTest : public PointerFixture {
protected:
  // The order matters: the refusal test reads Offsite back as the second entry of the source.
  void SetUp() override {
    addTimed(mar(11, 10), mar(11, 11), "Meeting");
    addAllDay(mar(12), mar(13), "Offsite");
  }
  void startWeek() {
    start();
    // At 40 pixels an hour this puts 05:00 at the top, which leaves the meeting's edges in view
    // with room to drag up to 07:00.
    pager().scrollGroup().jumpTo(200);
  }
  // Returns the first placement with this subject, or null if the page has none. For a series that
  // is just one of its occurrences, so a test that needs a certain day must search by date itself.
  ItemPlacement *timedView(const char *title) {
    for (ItemPlacement *v : page().itemLayout().views())
      if (v->appointment->subject == QLatin1String(title))
        return v;
    return nullptr;
  }
  // A point on a drawn appointment's edge, in the calendar's coordinates.
  QPointF edge(const char *title, bool bottom) {
    ItemPlacement *v = timedView(title);
    if (!v)
      return {};
    const PageFrame f = frame();
    // Month bars stretch sideways, so this picks the right end whatever the bottom argument says.
    if (f.isMonth())
      return QPointF(v->rect->right() - 3, f.headerHeight + v->rect->center().y());
    const double y = bottom ? v->rect->bottom() - 2 : v->rect->top() + 2;
    // Placement rectangles are measured from midnight in the unscrolled day. With the page
    // scrolled by 200, a 10:00 edge at 400 lies 200 below slotsTop().
    return QPointF(f.rulerWidth + v->rect->center().x(), f.slotsTop() + y - f.scrollOffset);
  }
  // The all-day band does not move with the hours, so unlike edge() no scroll offset is taken off.
  // The 3 pixels keep the point inside the bar.
  QPointF barEdge(const char *title, bool right) {
    const PageFrame f = frame();
    for (ItemPlacement *v : page().allDayLayout().views())
      if (v->appointment->subject == QLatin1String(title))
        return QPointF(f.rulerWidth + (right ? v->rect->right() - 3 : v->rect->left() + 3),
                       f.headerHeight + v->rect->center().y());
    return {};
  }
  // Hovers before pressing, so that the edge under the pointer is known when the button goes down.
  // The first move is 12 pixels towards the target. A level drag, such as one along the all-day
  // band, takes the upward branch, and the second move brings it back to its row.
  void resize(QPointF from, QPointF to) {
    hover(from);
    press(from);
    move(from + (from.y() < to.y() ? QPointF(0, 12) : QPointF(0, -12)));
    move(to);
    release(to);
  }
};

struct VerticalCase {
  const char *name;
  bool bottom;
  // Where the pointer lets go, which need not be where the edge ends up: the edge stops short of
  // the opposite one.
  int hour, minute;
  WallTime start, end;
};

class VerticalTable : public ResizeTest, public ::testing::WithParamInterface<VerticalCase> {};

TEST_P(VerticalTable, TheDraggedEdgeTakesThePointersTime) {
  const VerticalCase &c = GetParam();
  startWeek();
  const QPointF from = edge("Meeting", c.bottom);
  // Keeps x, so the drag stays in the meeting's column; only the height of the target time in
  // column 1, the 11th, is used.
  const QPointF to(from.x(), slot(1, c.hour, c.minute).y());
  resize(from, to);
  ASSERT_EQ(resizeStarts_.size(), 1u) << c.name;
  // The start event still carries the untouched times, while the end event and the source below
  // must agree on the new ones.
  EXPECT_EQ(asAppointment(resizeStarts_[0].appointment).startTime, mar(11, 10)) << c.name;
  ASSERT_EQ(resizeEnds_.size(), 1u) << c.name;
  EXPECT_EQ(resizeEnds_[0].startTime, c.start) << c.name;
  EXPECT_EQ(resizeEnds_[0].endTime, c.end) << c.name;
  const Appointment *a = appointment("Meeting");
  EXPECT_EQ(a->startTime, c.start) << c.name;
  EXPECT_EQ(a->endTime, c.end) << c.name;
  // A press on an edge must begin a resize and not also a move of the whole appointment.
  EXPECT_TRUE(dragStarts_.empty()) << c.name;
}

// The second row drops the bottom at 07:00, above the top at 10:00, and gets 10:30; the fourth
// mirrors it for the top. Tests are named by index because GoogleTest allows no spaces or colons
// in names, so the readable text goes into the failure messages.
INSTANTIATE_TEST_SUITE_P(
    Edges, VerticalTable,
    ::testing::Values(VerticalCase{"bottom 11:00 to 12:30", true, 12, 30, mar(11, 10), mar(11, 12, 30)},
                      VerticalCase{"bottom above the top stops 30 minutes below it", true, 7, 0, mar(11, 10),
                                   mar(11, 10, 30)},
                      VerticalCase{"top 10:00 to 09:15", false, 9, 15, mar(11, 9, 15), mar(11, 11)},
                      VerticalCase{"top below the bottom stops 30 minutes above it", false, 13, 0,
                                   mar(11, 10, 30), mar(11, 11)}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(ResizeLimitTest, TheEdgeKeepsItsDistanceFromTheOtherOne) {
  // The last row shows that the quarter of a slot counts only when slots are tall: a quarter of 40
  // would be 10, yet the first row expects 20.
  const struct {
    double height, slot;
    bool endEdge;
    double expected;
  } cases[] = {
      {40, 40, true, 400 + 20}, // g = 20: half an hour at 40 px an hour
      {40, 40, false, 440 - 20},
      {16, 40, true, 400 + 8},    // a short appointment: half its height
      {200, 120, true, 400 + 30}, // a tall slot: a quarter of it
  };
  for (const auto &c : cases) {
    const QRectF rect(0, 400, 100, c.height);
    // For the start-edge row the correction cancels out: 420 - 400 + 400 + (40 - 40) = 420, the
    // same line the end edge stops at, as 20 is half of the height of 40.
    EXPECT_DOUBLE_EQ(AppointmentResize::verticalLimit(c.endEdge, rect, 0, 0, 0, c.slot),
                     c.endEdge ? c.expected : c.expected - 400 + rect.top() + (c.height - 40))
        << c.height;
  }
}

TEST(ResizeShadowTest, TheBottomSnapsToTheNearestQuarterHourLine) {
  ResizingPaintDetails d;
  CalendarItem item;
  item.startTime = item.actualStartTime = mar(10, 9);
  item.endTime = item.actualEndTime = mar(10, 10);
  item.color = 0xFF1E88E5;
  ItemPlacement drawn;
  drawn.appointment = &item;
  // 360 is 9 hours at 40 pixels, so the rectangle matches the item's 09:00 to 10:00.
  drawn.rect = QRectF(0, 360, 90, 40);
  d.resizingView.emplace();
  d.resizingView->take(drawn);
  d.resizingTime = mar(10, 11, 7);
  d.visibleStartDate = mar(10);
  d.pointerPosition.setValue(QPointF(0, 500));
  ResizeOverlay::Props p;
  p.view = CalendarView::day;
  p.viewHeaderHeight = 60;
  p.timeIntervalHeight = 40;
  p.columnCount = 1;
  p.cursor = CursorKind::resizeDown;
  // The height of 1020 is the 60 pixel header plus 24 hours of 40 pixels, so its bottom is
  // midnight.
  const auto boxes = ResizeOverlay::boxes(d, p, QSizeF(100, 1020));
  ASSERT_EQ(boxes.size(), 1u);
  // 667 / 15 = 44.47: the 44th quarter hour, 11:00.
  EXPECT_DOUBLE_EQ(boxes[0].bottom(), 60 + 10 * 44 - 2);
  EXPECT_DOUBLE_EQ(boxes[0].top(), 60 + 360 + 1);
  // The piece of an appointment that began the day before, its end
  // dragged on: the part in the day before shows as a spill box one column
  // to the left.
  d.resizingView->item.startTime = mar(9, 22);
  // With 700 pixels over 7 columns, x = 100 is the second column. As the visible dates now begin
  // on the 9th, that column is the 10th and the spill belongs in the first.
  d.resizingView->view.rect = QRectF(100, 0, 90, 40);
  d.visibleStartDate = mar(9);
  d.resizingTime = mar(10, 1);
  p.view = CalendarView::week;
  p.columnCount = 7;
  d.pointerPosition.setValue(QPointF(100, 100));
  const auto spill = ResizeOverlay::boxes(d, p, QSizeF(700, 1020));
  ASSERT_EQ(spill.size(), 2u);
  EXPECT_DOUBLE_EQ(spill[1].left(), 100 - 100 + 2);
  // 22:00 is the 88th quarter hour, so the spill box starts at 60 + 880 + 1 = 941 and runs to the
  // end of the day.
  EXPECT_DOUBLE_EQ(spill[1].top(), 60 + 10 * 88 + 1);
  EXPECT_DOUBLE_EQ(spill[1].bottom(), 1020 - 2);
}

TEST(ResizeShadowTest, TheRulerShowsTheEdgesTimeOnlyWithAFormat) {
  ResizingPaintDetails d;
  CalendarItem item;
  item.startTime = item.actualStartTime = mar(10, 9);
  item.endTime = item.actualEndTime = mar(10, 10);
  item.color = 0xFF1E88E5;
  ItemPlacement drawn;
  drawn.appointment = &item;
  drawn.rect = QRectF(0, 360, 90, 40);
  d.resizingView.emplace();
  d.resizingView->take(drawn);
  d.resizingTime = mar(10, 11, 30);
  d.pointerPosition.setValue(QPointF(0, 520));
  ResizeOverlay::Props p;
  p.view = CalendarView::day;
  p.viewHeaderHeight = 60;
  p.timeLabelWidth = 60;
  p.columnCount = 1;
  p.cursor = CursorKind::resizeDown;
  // Counts the painted pixels in the 60 pixel wide ruler, in a strip of rows around the pointer's
  // y of 520. Only the format differs between calls, so the zero for an empty one also shows that
  // the shadow box adds nothing to the count.
  const auto inkInRuler = [&](const QString &format) {
    p.indicatorFormat = format;
    QImage image(160, 1020, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill the count would mean nothing.
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixels are read.
      QPainter painter(&image);
      ResizeOverlay::paintShadow(painter, d, p, QSizeF(image.size()));
    }
    int ink = 0;
    for (int y = 500; y < 560; ++y)
      for (int x = 0; x < 60; ++x)
        ink += image.pixelColor(x, y).alpha() > 0;
    return ink;
  };
  EXPECT_GT(inkInRuler(QStringLiteral("h:mm")), 0);
  // The screens hand in an empty format: no label.
  EXPECT_EQ(inkInRuler(QString()), 0);
}

TEST_F(ResizeTest, AnAllDayBarStretchesOverWholeDays) {
  startWeek();
  // The grip lies in the column of the 13th, so two columns on is the 15th. An all-day end names
  // its last day, not the midnight after it.
  resize(barEdge("Offsite", true), barEdge("Offsite", true) + QPointF(2 * frame().columnWidth(), 0));
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_EQ(resizeEnds_[0].startTime, mar(12));
  EXPECT_EQ(resizeEnds_[0].endTime, mar(15));
  EXPECT_EQ(appointment("Offsite")->endTime, mar(15));
}

TEST_F(ResizeTest, PastTheMaximumDateTheResizeIsRefused) {
  settings_.maxDate = mar(14);
  startWeek();
  // A copy, so that the comparison below does not look at the list the drag could change.
  const std::vector<Appointment> before = source_.appointments;
  resize(barEdge("Offsite", true), barEdge("Offsite", true) + QPointF(3 * frame().columnWidth(), 0));
  // A refused resize still reports its end. Three columns on would be the 16th, past the 14th, so
  // the event carries the old dates and the source stays as it was.
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_EQ(resizeEnds_[0].startTime, mar(12));
  EXPECT_EQ(resizeEnds_[0].endTime, mar(13));
  EXPECT_EQ(asAppointment(resizeEnds_[0].appointment), before[1]);
  EXPECT_EQ(source_.appointments, before);
}

TEST_F(ResizeTest, AnOccurrenceLosesItsRuleAndTheSeriesStays) {
  addTimed(mar(10, 8), mar(10, 9), "Daily", "FREQ=DAILY;COUNT=5");
  startWeek();
  ItemPlacement *wednesday = nullptr;
  // The series runs from the 10th to the 14th under one subject, so the occurrence is picked by
  // its date.
  for (ItemPlacement *v : page().itemLayout().views())
    if (v->appointment->subject == QLatin1String("Daily") &&
        isSameDate(v->appointment->actualStartTime, mar(12)))
      wednesday = v;
  ASSERT_NE(wednesday, nullptr);
  const PageFrame f = frame();
  const QPointF from(f.rulerWidth + wednesday->rect->center().x(),
                     f.slotsTop() + wednesday->rect->bottom() - 2 - f.scrollOffset);
  resize(from, QPointF(from.x(), slot(2, 9, 30).y()));
  ASSERT_EQ(resizeEnds_.size(), 1u);
  const Appointment &changed = asAppointment(resizeEnds_[0].appointment);
  EXPECT_TRUE(changed.recurrenceRule.isEmpty());
  EXPECT_EQ(changed.startTime, mar(12, 8));
  EXPECT_EQ(changed.endTime, mar(12, 9, 30));
  // The series must survive with its rule and count intact; only the changed occurrence has become
  // an appointment without a rule.
  ASSERT_NE(appointment("Daily"), nullptr);
  EXPECT_EQ(appointment("Daily")->recurrenceRule, QStringLiteral("FREQ=DAILY;COUNT=5"));
}

TEST_F(ResizeTest, AMonthEndEdgeTwoWeeksDownKeepsItsTimeOfDay) {
  source_.appointments.clear();
  addTimed(mar(11, 14, 30), mar(11, 15, 30), "Call");
  start(CalendarView::month, mar(12));
  const QPointF from = edge("Call", true);
  hover(from);
  // Stops here if the point missed the end edge, as the drag below would then test something else.
  ASSERT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeRight);
  press(from);
  const double row = frame().monthRowHeight();
  move(from + QPointF(0, 12));
  move(from + QPointF(0, row));
  EXPECT_EQ(pageInteraction().resize().details().monthRowDelta, 1);
  move(from + QPointF(0, 2 * row));
  EXPECT_EQ(pageInteraction().resize().details().monthRowDelta, 2);
  // Two rows down is 14 days, from the 11th to the 25th. The live time is only a date; the release
  // puts the original 15:30 back on it.
  EXPECT_EQ(pageInteraction().resize().details().resizingTime, mar(25));
  release(from + QPointF(0, 2 * row));
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_EQ(resizeEnds_[0].startTime, mar(11, 14, 30));
  EXPECT_EQ(resizeEnds_[0].endTime, mar(25, 15, 30));
}

TEST_F(ResizeTest, BelowTheBottomTheHoursScrollOneSlotPerStepAfterAPause) {
  startWeek();
  const QPointF from = edge("Meeting", true);
  hover(from);
  press(from);
  move(from + QPointF(0, 12));
  const int top = frame().scrollOffset;
  move(QPointF(from.x(), frame().height + 5));
  const ResizingPaintDetails &d = pageInteraction().resize().details();
  // Copied out, because d follows the drag and changes as the page scrolls.
  const WallTime first = *d.resizingTime;
  // Nothing moves during the first 200 ms. The first step has been made at 300 ms, and each
  // further 100 ms adds one slot of 40 pixels, an hour.
  clock_->advance(199);
  EXPECT_EQ(frame().scrollOffset, top);
  clock_->advance(101);
  EXPECT_EQ(frame().scrollOffset, top + 40);
  EXPECT_EQ(getDifference(first, *d.resizingTime), 3600);
  clock_->advance(100);
  EXPECT_EQ(frame().scrollOffset, top + 80);
  // Back inside the page: the chain ends after the step under way.
  move(QPointF(from.x(), frame().height - 100));
  // Time enough for three steps, yet only one more is made, from 80 to 120.
  clock_->advance(300);
  EXPECT_EQ(frame().scrollOffset, top + 120);
  EXPECT_FALSE(pageInteraction().resize().autoScrollPending());
  release(QPointF(from.x(), frame().height - 100));
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_GT(resizeEnds_[0].endTime, mar(11, 11));
}

TEST_F(ResizeTest, TheShadowGoesOneFrameAfterTheRelease) {
  startWeek();
  const QPointF from = edge("Meeting", true);
  resize(from, QPointF(from.x(), slot(1, 12).y()));
  const ResizingPaintDetails &d = pageInteraction().resize().details();
  // The release drops the resized view at once but leaves the pointer position until the next
  // frame, which advance(0) runs.
  EXPECT_FALSE(d.resizingView.has_value());
  EXPECT_TRUE(d.pointerPosition.value().has_value());
  clock_->advance(0);
  EXPECT_FALSE(d.pointerPosition.value().has_value());
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// A timeline day scrolled to 09:00, one minute a pixel: the 10:00-11:00
// meeting's edges move sideways to the minute under the pointer, and stop
// 20 minutes (a third of a slot at most, at least 20 pixels) short of the
// other edge.
TEST_F(ResizeTest, TimelineEdgesStretchSidewaysToTheMinute) {
  const struct {
    const char *name;
    bool endEdge;
    double dx; // from 3 pixels inside the edge
    WallTime start, end;
  } cases[] = {
      // Boxes end a pixel short of their time: 3 inside is 10:56.
      {"end later", true, 45, mar(11, 10), mar(11, 11, 41)},
      {"start earlier", false, -30, mar(11, 9, 33), mar(11, 11)},
      {"end past the start", true, -120, mar(11, 10), mar(11, 10, 20)},
  };
  for (const auto &c : cases) {
    // Each case starts from a fresh meeting and an empty event list, otherwise the count of one
    // below would fail from the second case on.
    source_.appointments.clear();
    addTimed(mar(11, 10), mar(11, 11), "Meeting");
    resizeEnds_.clear();
    start(CalendarView::timelineDay, mar(11), QSize(1200, 600));
    // The bar counts zoomed pixels while the frame's slot height is unzoomed, hence the factor.
    page().horizontalBar()->setValue(static_cast<int>(9 * frame().slotHeight * calendarZoom()));
    ItemPlacement *v = timedView("Meeting");
    ASSERT_NE(v, nullptr) << c.name;
    ASSERT_TRUE(v->rect) << c.name;
    const PageFrame f = frame();
    // The expected minutes hold only at one pixel a minute: 10:56 plus 45 is 11:41, and 10:03 less
    // 30 is 09:33. The last case would reach 08:56 and is held at 10:20.
    ASSERT_DOUBLE_EQ(f.slotHeight, 60) << c.name;
    const double y = f.headerHeight + f.timelineRulerHeight + v->rect->center().y();
    const double edgeX = c.endEdge ? v->rect->right() - 3 : v->rect->left() + 3;
    const QPointF from(f.rulerWidth + edgeX - f.scrollOffset, y);
    hover(from);
    ASSERT_EQ(pageInteraction().hover().cursor(),
              c.endEdge ? CursorKind::resizeRight : CursorKind::resizeLeft)
        << c.name;
    press(from);
    move(from + QPointF(c.dx / 2, 0));
    move(from + QPointF(c.dx, 0));
    release(from + QPointF(c.dx, 0));
    ASSERT_EQ(resizeEnds_.size(), 1u) << c.name;
    EXPECT_EQ(resizeEnds_[0].startTime, c.start) << c.name;
    EXPECT_EQ(resizeEnds_[0].endTime, c.end) << c.name;
    const Appointment *changed = appointment("Meeting");
    ASSERT_NE(changed, nullptr) << c.name;
    EXPECT_EQ(changed->startTime, c.start) << c.name;
    EXPECT_EQ(changed->endTime, c.end) << c.name;
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// An end edge held at the page's right end: after 200 ms the hours pass
// one slot per 100 ms step and the edge's time follows; let go, it stops.
TEST_F(ResizeTest, ATimelineEdgeHeldAtTheEndScrollsOneSlotPerStep) {
  source_.appointments.clear();
  addTimed(mar(11, 10), mar(11, 11), "Meeting");
  start(CalendarView::timelineDay, mar(11), QSize(800, 600));
  const int slot = static_cast<int>(std::lround(frame().slotHeight * calendarZoom()));
  page().horizontalBar()->setValue(8 * slot);
  const int first = page().horizontalBar()->value();
  // A scroll bar clamps its value to its range, so this and the next check make sure that 08:00
  // was reached and two more slots fit.
  ASSERT_EQ(first, 8 * slot);
  ASSERT_GE(page().horizontalBar()->maximum(), first + 2 * slot);
  ItemPlacement *v = timedView("Meeting");
  ASSERT_NE(v, nullptr);
  const PageFrame f = frame();
  const double y = f.headerHeight + f.timelineRulerHeight + v->rect->center().y();
  const QPointF from(f.rulerWidth + v->rect->right() - 3 - f.scrollOffset, y);
  hover(from);
  ASSERT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeRight);
  const QPointF atEnd(f.rulerWidth + f.width - 2, y);
  press(from);
  move(from + QPointF(10, 0));
  move(atEnd);
  // Checked before the optional is read on the next line.
  ASSERT_TRUE(pageInteraction().resize().details().resizingTime);
  const WallTime before = *pageInteraction().resize().details().resizingTime;
  clock_->advance(199);
  EXPECT_EQ(page().horizontalBar()->value(), first);
  clock_->advance(101);
  EXPECT_EQ(page().horizontalBar()->value(), first + slot);
  EXPECT_EQ(pageInteraction().resize().details().resizingTime, before.plusSeconds(3600));
  clock_->advance(100);
  EXPECT_EQ(page().horizontalBar()->value(), first + 2 * slot);
  release(atEnd);
  ASSERT_EQ(resizeEnds_.size(), 1u);
  // The release reports the time after both scroll steps, two hours on, although the pointer has
  // not moved since.
  EXPECT_EQ(resizeEnds_[0].endTime, before.plusSeconds(2 * 3600));
  const int stopped = page().horizontalBar()->value();
  // Long enough for ten more steps if the release had left the scrolling running.
  clock_->advance(1000);
  EXPECT_EQ(page().horizontalBar()->value(), stopped);
}

} // namespace
} // namespace zarizo::test
