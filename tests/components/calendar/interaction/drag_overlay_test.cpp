// The dragged appointment's outline: its boxes, and what lands on an image.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/view/interaction_overlays.h"

#include <QImage>
#include <QPainter>

namespace zarizo::test {
namespace {

// Checks where the outline of a dragged appointment is placed and painted, first on drag details
// filled in by hand and then on a running calendar. DraggedShadow prepares the details and overlay
// properties for one view; a test then sets the shadow's position and passes both to
// DragShadowPainter. The expected numbers come from the fixed sizes chosen in the constructor. The
// last test sends pointer events through the fixture instead and counts the overlay's paints.
struct DraggedShadow {
  DragPaintDetails details;
  OverlayProps props;

  DraggedShadow(CalendarView view, WallTime start, WallTime end, bool allDay, WallTime dragging,
                QRectF rect) {
    // The placement borrows this local through a pointer, so it has to be handed to take() before
    // the constructor returns.
    CalendarItem item;
    item.startTime = item.actualStartTime = start;
    item.endTime = item.actualEndTime = end;
    item.isAllDay = allDay;
    item.color = 0xFF1E88E5;
    item.subject = QStringLiteral("Standup");
    ItemPlacement drawn;
    drawn.appointment = &item;
    drawn.rect = rect;
    details.appointmentView.emplace();
    details.appointmentView->take(drawn);
    // The month grid starts on Monday 24 February, which puts 5 March in the second row, third
    // column. Other views start on the item's own day, so its column is the first unless a test
    // changes this.
    details.visibleStartDate = view == CalendarView::month ? at(2, 24) : start.midnight();
    // One hour is 40 pixels high, so a quarter hour is 10; the expected tops below count in these
    // steps.
    details.timeIntervalHeight = 40;
    details.draggingTime = dragging;
    details.dragStartDate = dragging;
    details.draggingDuration = getDifference(start, end);
    details.appointmentDuration = details.draggingDuration;
    props.view = view;
    props.viewHeaderHeight = view == CalendarView::month ? 24 : 60;
    props.width = view == CalendarView::day ? 100 : 700;
    // 1020 is the 60 pixel header plus 24 hours of 40. In a month, 600 less the 24 pixel header
    // leaves 576, six rows of 96.
    props.height = view == CalendarView::month ? 600 : 1020;
  }
};

TEST(DragOverlayTest, TheBoxTopSnapsToTheNearestQuarterHour) {
  DraggedShadow s(CalendarView::day, mar(10, 9), mar(10, 10), false, mar(10, 9, 10), QRectF(0, 360, 90, 40));
  // The expected top of 431 follows from the dragging time of 09:10, not from this y.
  s.details.position.setValue(QPointF(10, 400));
  const auto boxes = DragShadowPainter::boxes(s.details, s.props);
  ASSERT_EQ(boxes.size(), 1u);
  // 550 / 15 = 36.7: the 37th quarter hour.
  EXPECT_DOUBLE_EQ(boxes[0].top(), 60 + 10 * 37 + 1);
  EXPECT_DOUBLE_EQ(boxes[0].height(), 40 - 2.8);
  EXPECT_DOUBLE_EQ(boxes[0].left(), 2);
}

TEST(DragOverlayTest, PastMidnightAContinuationBoxFollowsInTheNextColumn) {
  DraggedShadow s(CalendarView::week, mar(10, 9), mar(10, 10), false, mar(10, 23, 30),
                  QRectF(0, 360, 90, 40));
  s.details.position.setValue(QPointF(10, 900));
  const auto boxes = DragShadowPainter::boxes(s.details, s.props);
  ASSERT_EQ(boxes.size(), 2u);
  // 23:30 is 1410 minutes, or 94 quarter hours, so the top is at 1001. Of the one-hour item 30
  // minutes, 20 pixels, fit before midnight.
  EXPECT_DOUBLE_EQ(boxes[0].top(), 60 + 10 * 94 + 1);
  EXPECT_DOUBLE_EQ(boxes[0].bottom(), 60 + 10 * 94 + 1 + 20 - 2.8); // to midnight
  EXPECT_DOUBLE_EQ(boxes[1].left(), 100 + 2);
  EXPECT_DOUBLE_EQ(boxes[1].top(), 60 + 1);
  EXPECT_DOUBLE_EQ(boxes[1].height(), 20 - 2.8); // to 00:30
}

TEST(DragOverlayTest, AnAllDayBoxSitsUnderTheBand) {
  DraggedShadow s(CalendarView::week, mar(11), mar(12), true, mar(11), QRectF(100, 0, 200, 20));
  s.props.allDayPanelHeight = 42;
  s.details.position.setValue(QPointF(150, 60));
  // Replaces the constructor's start of 11 March, so the item lies in the second column, as its
  // rectangle at x 100 says.
  s.details.visibleStartDate = mar(10);
  const auto boxes = DragShadowPainter::boxes(s.details, s.props);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_DOUBLE_EQ(boxes[0].top(), 60 + 42 + 1);
  EXPECT_DOUBLE_EQ(boxes[0].height(), 19);
}

TEST(DragOverlayTest, MonthRowsBreakAtTheWeekEnd) {
  // Wednesday 5 March to Tuesday 11 March; weeks start on Monday.
  DraggedShadow s(CalendarView::month, mar(5, 10), mar(11, 11), false, mar(5, 10), QRectF(200, 40, 96, 18));
  s.details.position.setValue(QPointF(230, 24 + 96 + 40));
  const auto boxes = DragShadowPainter::boxes(s.details, s.props);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_DOUBLE_EQ(boxes[0].left(), 2 * 100 + 2);
  // From Wednesday to Sunday are five columns of 100, less 2 pixels at either side; Monday and
  // Tuesday go on in the next row.
  EXPECT_DOUBLE_EQ(boxes[0].width(), 5 * 100 - 4);
  EXPECT_DOUBLE_EQ(boxes[1].left(), 2);
  EXPECT_DOUBLE_EQ(boxes[1].width(), 2 * 100 - 4);
  EXPECT_DOUBLE_EQ(boxes[1].top() - boxes[0].top(), 96);
}

TEST(DragOverlayTest, TheOutlineIsPaintedInTheAppointmentsColour) {
  DraggedShadow s(CalendarView::day, mar(10, 9), mar(10, 10), false, mar(10, 9, 10), QRectF(0, 360, 90, 40));
  s.details.position.setValue(QPointF(10, 400));
  QImage image(100, 1020, QImage::Format_ARGB32_Premultiplied);
  // With a clear background, alpha at a pixel can come from the painter alone.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image's pixels are read.
    QPainter painter(&image);
    DragShadowPainter::paint(painter, s.details, s.props);
  }
  const QRectF box = DragShadowPainter::boxes(s.details, s.props).front();
  // Samples the left border at half height, away from the corners.
  const QColor edge = image.pixelColor(static_cast<int>(box.left()), static_cast<int>(box.center().y()));
  EXPECT_GT(edge.alpha(), 0);
  EXPECT_GT(edge.blue(), edge.red());
  // Four pixels above and below the box nothing may be painted.
  EXPECT_EQ(image.pixelColor(50, static_cast<int>(box.top()) - 4).alpha(), 0);
  EXPECT_EQ(image.pixelColor(50, static_cast<int>(box.bottom()) + 4).alpha(), 0);
}

TEST(DragOverlayTest, NothingIsDrawnWithoutADrag) {
  DragPaintDetails idle;
  OverlayProps props;
  props.width = 700;
  EXPECT_TRUE(DragShadowPainter::boxes(idle, props).empty());
}

class DragOverlayRepaint : public PointerFixture {};

TEST_F(DragOverlayRepaint, EveryMoveRepaintsTheOverlay) {
  addTimed(mar(10, 9), mar(10, 10), "Standup");
  start();
  DragOverlay *overlay = interaction().dragOverlay();
  const QPointF from = slot(0, 9, 10);
  press(from);
  move(from + QPointF(0, 12));
  // Delivers the pending paint, so that the count taken next doesn't include it later.
  QCoreApplication::processEvents();
  const int before = overlay->paintCount();
  for (int i = 1; i <= 3; ++i) {
    move(from + QPointF(0, 12 + 15 * i));
    // Qt merges update requests that are still waiting, so events are processed after every move;
    // otherwise three moves could end in one paint.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->paintCount(), before + i);
  }
  release(from + QPointF(0, 57));
}

} // namespace
} // namespace zarizo::test
