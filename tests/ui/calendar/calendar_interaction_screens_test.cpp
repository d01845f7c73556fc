// The calendar component in a real window driven by synthesised mouse
// presses, moves and releases: drags, sweeps, resizes and the inbox
// shadow, pictured mid-gesture and after it. PNGs under
// ui-screens/calendar-interaction for review.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/model/calendar_controller.h"
#include "support/test_env.h"

#include <QDir>
#include <QPainter>

namespace zarizo::test {
namespace {

// Drives a live calendar widget with synthesised mouse gestures and checks both the events it
// reports and the pictures it draws. A test opens a view with startLooking, derives pointer
// positions from the page geometry, presses and drags with begin and move, saves a picture in
// mid-gesture, then releases and compares the recorded drag, resize or create. The recorded lists
// grow during a test, so a later gesture is checked at the next index. The controller is bound to
// the widget and puts up and removes the create and inbox shadows. The mirrored tests reuse the
// same fixture with the layout direction flipped.
class CalendarInteractionScreens : public PointerFixture {
protected:
  // QImage::save does not create folders, so the target must exist before the first picture is
  // written.
  static void SetUpTestSuite() { QDir().mkpath(screenDir(QStringLiteral("calendar-interaction"))); }

  void SetUp() override {
    // One timed event a day from the 10th to the 13th. With the 10th in column 0 of the week, they
    // lie in columns 0 to 3 without overlapping, so a gesture can aim at a column and a time.
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    addTimed(mar(11, 10), mar(11, 11), "Design review");
    addTimed(mar(12, 13), mar(12, 14, 30), "Planning");
    addTimed(mar(13, 8), mar(13, 9), "Breakfast");
    addAllDay(mar(12), mar(12), "Offsite");
    addAllDay(mar(14), mar(14), "Release day");
  }

  void startLooking(CalendarView view, WallTime display) {
    start(view, display, QSize(1040, 720));
    ViewHeaderLook look;
    look.dayStyle.color = QColor(0x49, 0x45, 0x4F);
    look.dateStyle.color = QColor(0x1C, 0x1B, 0x1F);
    look.primary = look.todayHighlightColor = QColor(0x67, 0x50, 0xA4);
    calendar_->setLook(look, QColor(0xE0, 0xE0, 0xE0));
    calendar_->bindInteractionHooks(controller_);
    controller_.updateCreateColor(0xFF43A047);
    clock_->advance(0);
    // The month has no hours to scroll. Other views move 7 * 40 = 280 pixels along before a test
    // works out its pointer positions.
    if (view != CalendarView::month)
      pager().scrollGroup().jumpTo(7 * 40);
    QCoreApplication::processEvents();
  }

  void save(const char *what) {
    // Handles repaints and layout changes still queued by the last mouse event, so the picture
    // shows the state after it.
    QCoreApplication::processEvents();
    QImage image(calendar_->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and rendering with DrawChildren alone leaves out the
    // widget's own background.
    image.fill(Qt::white);
    QPainter painter(&image);
    calendar_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    const QString name = QStringLiteral("%1/%2.png")
                             .arg(screenDir(QStringLiteral("calendar-interaction")), QLatin1String(what));
    EXPECT_TRUE(image.save(name)) << name.toStdString();
  }

  // Leaves the button down, so the caller must release. The first step is only 12 pixels, which
  // gets the gesture going near its origin before the test jumps to the target.
  void begin(QPointF from) {
    hover(from);
    press(from);
    move(from + QPointF(0, 12));
  }

  CalendarController controller_;
};

TEST_F(CalendarInteractionScreens, DragInTheWeek) {
  startLooking(CalendarView::week, mar(10));
  begin(slot(0, 9, 20));
  move(slot(2, 14, 50));
  save("drag-week-mid");
  release(slot(2, 14, 50));
  ASSERT_EQ(dragEnds_.size(), 1u);
  // The grip offset is kept: Standup starts at 9:00 and is held at 9:20, so a release at 14:50
  // puts its start at 14:30. Two columns to the right turn the 10th into the 12th.
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(12, 14, 30));
  save("drag-week-dropped");

  const PageFrame f = frame();
  begin(slot(1, 10, 20));
  // Six pixels below the header is inside the all-day band. The drag passes through it and comes
  // back to the slots, and the 20 minute grip on the review must survive that: 12:20 less 20
  // minutes gives 12:00.
  move(QPointF(slot(3, 10).x(), f.headerHeight + 6));
  save("drag-into-band-mid");
  move(slot(3, 12, 20));
  save("drag-back-to-slots-mid");
  release(slot(3, 12, 20));
  ASSERT_EQ(dragEnds_.size(), 2u);
  EXPECT_EQ(dragEnds_[1].droppingTime, mar(13, 12));
  save("drag-back-to-slots-dropped");
}

TEST_F(CalendarInteractionScreens, DragInTheMonth) {
  startLooking(CalendarView::month, mar(12));
  ItemPlacement *planning = nullptr;
  for (ItemPlacement *v : page().itemLayout().views())
    if (v->appointment->subject == QLatin1String("Planning"))
      planning = v;
  ASSERT_NE(planning, nullptr);
  // The item's rectangle is measured from below the header, so the header height is added to get a
  // widget position.
  const QPointF from(planning->rect->left() + 20, planning->rect->center().y() + frame().headerHeight);
  begin(from);
  // Two columns are two days and one row is seven, so the 12th becomes the 21st. The event keeps
  // its 13:00 start.
  const QPointF to = from + QPointF(2 * frame().columnWidth(), frame().monthRowHeight());
  move(to);
  save("drag-month-mid");
  release(to);
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(21, 13));
  save("drag-month-dropped");
}

TEST_F(CalendarInteractionScreens, SweepResizeAndInboxShadow) {
  startLooking(CalendarView::week, mar(10));
  // The sweep starts in the empty time after the review. Its raw ends near 12:05 and 14:05 are
  // reported as 12:00 and 14:00.
  begin(slot(1, 12, 5) + QPointF(0, -1));
  move(slot(1, 14, 5));
  save("sweep-mid");
  release(slot(1, 14, 5));
  ASSERT_EQ(creates_.size(), 1u);
  EXPECT_EQ(creates_[0].start, mar(11, 12));
  EXPECT_EQ(creates_[0].end, mar(11, 14));
  save("sweep-released");
  // The shadow stays up after the release, which the picture above relies on. It has to go before
  // the next gesture or it would show in the later pictures.
  controller_.hideCreateShadow();
  clock_->advance(0);

  // The review's bottom edge from 11:00 to 12:30.
  ItemPlacement *review = nullptr;
  for (ItemPlacement *v : page().itemLayout().views())
    if (v->appointment->subject == QLatin1String("Design review"))
      review = v;
  ASSERT_NE(review, nullptr);
  const PageFrame f = frame();
  // Layout coordinates become widget coordinates by adding the ruler and the slots' top and taking
  // off the scroll offset. Two pixels above the bottom edge stays on the item while being close
  // enough to grab the edge.
  const QPointF edge(f.rulerWidth + review->rect->center().x(),
                     f.slotsTop() + review->rect->bottom() - 2 - f.scrollOffset);
  begin(edge);
  // Only y comes from the 12:30 slot. Keeping x makes the move purely vertical, so the day cannot
  // change.
  move(QPointF(edge.x(), slot(1, 12, 30).y()));
  save("resize-bottom-mid");
  release(QPointF(edge.x(), slot(1, 12, 30).y()));
  ASSERT_EQ(resizeEnds_.size(), 1u);
  EXPECT_EQ(resizeEnds_[0].endTime, mar(11, 12, 30));
  clock_->advance(0);
  save("resize-bottom-released");

  // The offsite bar stretched over three days.
  ItemPlacement *bar = nullptr;
  for (ItemPlacement *v : page().allDayLayout().views())
    if (v->appointment->subject == QLatin1String("Offsite"))
      bar = v;
  ASSERT_NE(bar, nullptr);
  const QPointF right(f.rulerWidth + bar->rect->right() - 3, f.headerHeight + bar->rect->center().y());
  hover(right);
  press(right);
  // The first step goes sideways, because this edge is pulled horizontally. That is why begin,
  // which steps downwards, is not used here.
  move(right + QPointF(20, 0));
  move(right + QPointF(2 * f.columnWidth(), 0));
  save("resize-all-day-mid");
  release(right + QPointF(2 * f.columnWidth(), 0));
  ASSERT_EQ(resizeEnds_.size(), 2u);
  // The end is the last day covered: a one-day bar on the 12th pulled two columns wider covers the
  // 12th, 13th and 14th.
  EXPECT_EQ(resizeEnds_[1].endTime, mar(14));
  clock_->advance(0);
  save("resize-all-day-released");

  controller_.showInboxDragShadow(slot(3, 15, 7), 45, 0xFFE53935, {});
  save("inbox-shadow-timed");
  // Four pixels below the header lies in the all-day band, so the same call now yields an all-day
  // shadow, as the check below confirms.
  controller_.showInboxDragShadow(QPointF(slot(4, 9).x(), frame().headerHeight + 4), 45, 0xFFE53935, {});
  save("inbox-shadow-all-day");
  EXPECT_TRUE(controller_.getInboxDragIsAllDay());
  controller_.endInboxDragShadow();
  clock_->advance(0);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

class CalendarMirroredScreens : public CalendarInteractionScreens {};

// Timeline sweeps and the inbox shadow, left to right and mirrored.
TEST_F(CalendarMirroredScreens, TimelineSweepAndInboxShadow) {
  // Both directions run on one fixture, so each pass has to remove its shadows and recorded
  // creates before the next begins.
  for (bool rtl : {false, true}) {
    startLooking(CalendarView::timelineDay, mar(11));
    if (rtl) {
      calendar_->setLayoutDirection(Qt::RightToLeft);
      settle();
    }
    page().horizontalBar()->setValue(static_cast<int>(8 * frame().slotHeight * calendarZoom()));
    // Read after the flip and the scroll, because the lambda below takes the width and scroll
    // offset from this copy.
    const PageFrame f = frame();
    // Time runs along x here: 12:05 is 725 / 60 = 12.08 slots from the day's start, less the
    // scroll offset. Mirrored, the same distance is measured back from the right edge.
    const auto at = [&](int hour, int minute) {
      const double along = (hour * 60 + minute) / 60.0 * f.slotHeight - f.scrollOffset;
      return QPointF(rtl ? f.width - along : along, f.headerHeight + f.timelineRulerHeight + 100);
    };
    const char *side = rtl ? "rtl" : "ltr";
    begin(at(12, 5));
    move(at(14, 5));
    save(QStringLiteral("timeline-sweep-mid-%1").arg(QLatin1String(side)).toLatin1().constData());
    release(at(14, 5));
    ASSERT_EQ(creates_.size(), 1u) << side;
    EXPECT_EQ(creates_[0].start, mar(11, 12)) << side;
    EXPECT_EQ(creates_[0].end, mar(11, 14)) << side;
    controller_.hideCreateShadow();
    clock_->advance(0);
    controller_.showInboxDragShadow(at(15, 7), 45, 0xFFE53935, {});
    save(QStringLiteral("timeline-inbox-shadow-%1").arg(QLatin1String(side)).toLatin1().constData());
    controller_.endInboxDragShadow();
    clock_->advance(0);
    // Otherwise the second pass would find two creates and fail its size check.
    creates_.clear();
  }
}

// A mirrored week: a sweep on Tuesday and a drag from Monday to Wednesday.
TEST_F(CalendarMirroredScreens, WeekSweepAndDrag) {
  startLooking(CalendarView::week, mar(10));
  calendar_->setLayoutDirection(Qt::RightToLeft);
  settle();
  // Scrolled after the direction change and before frame is read, so that the offset used for y
  // matches what is on screen.
  pager().scrollGroup().jumpTo(7 * 40);
  const PageFrame f = frame();
  // Columns count from the right edge when mirrored, and the point lies 30 pixels inside its
  // column. Column 1 is therefore one column width plus 30 pixels from the right.
  const auto at = [&](int column, int hour, int minute) {
    const double y = f.slotsTop() + (hour * 60 + minute) / 60.0 * f.hourHeight() - f.scrollOffset;
    return QPointF(f.width - column * f.columnWidth() - 30, y);
  };
  begin(at(1, 12, 5));
  move(at(1, 14, 5));
  save("rtl-sweep-mid");
  release(at(1, 14, 5));
  ASSERT_EQ(creates_.size(), 1u);
  EXPECT_EQ(creates_[0].start, mar(11, 12));
  controller_.hideCreateShadow();
  clock_->advance(0);
  begin(at(0, 9, 20));
  move(at(2, 14, 50));
  save("rtl-drag-week-mid");
  release(at(2, 14, 50));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(12, 14, 30));
  save("rtl-drag-week-dropped");
}

} // namespace
} // namespace zarizo::test
