// Where the hours of a shown calendar stand when it opens and after a move
// to a date: the display date's time of day at the top.
#include "components/calendar/interaction/pointer_fixture.h"

#include "components/calendar/model/calendar_controller.h"

#include <QWheelEvent>

namespace zarizo::test {
namespace {

class ScrollToTimeTest : public PointerFixture {
protected:
  double offset() { return frame().scrollOffset; }
  double hourAt(double hours) { return hours * frame().hourHeight(); }
  // A wheel notch over the time slots of the shown calendar (down when
  // steps is positive).
  void wheel(int steps) {
    const QPoint at = pt(slot(2, 12));
    QWheelEvent event(QPointF(at), calendar_->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(calendar_.get(), &event);
  }
};

TEST_F(ScrollToTimeTest, OpensWithTheDisplayTimeAtTheTop) {
  const struct {
    WallTime display;
    std::optional<double> hours; // none: the end of the content
  } cases[] = {
      {mar(12, 6, 30), 6.5}, {mar(10, 9, 15), 9.25}, {mar(16, 0), 0.0}, {mar(13, 23, 45), std::nullopt}};
  for (const auto &c : cases) {
    start(CalendarView::week, c.display);
    if (c.hours)
      EXPECT_DOUBLE_EQ(offset(), hourAt(*c.hours)) << c.display.hour();
    else
      EXPECT_DOUBLE_EQ(offset(), frame().maxScroll);
  }
}

TEST_F(ScrollToTimeTest, AMoveToADateBringsItsTimeIntoViewAndPagingKeepsTheHours) {
  CalendarController controller;
  start(CalendarView::week, mar(12, 6, 30));
  ZarizoCalendar::Defaults defaults;
  defaults.displayDate = mar(12, 6, 30);
  calendar_->setController(&controller, defaults);
  EXPECT_DOUBLE_EQ(offset(), hourAt(6.5));
  // The user's wheel moves the hours and nothing pulls them back, not even
  // a new size.
  wheel(2);
  const double wheeled = offset();
  EXPECT_GT(wheeled, hourAt(6.5));
  calendar_->resize(760, 640);
  EXPECT_DOUBLE_EQ(offset(), wheeled);
  // A move to a date of another week, at 08:00.
  CalendarPropertyChanges move;
  move.displayDate = mar(19, 8);
  controller.setProperties(move);
  EXPECT_EQ(calendar_->visibleDates().front(), mar(17));
  EXPECT_DOUBLE_EQ(offset(), hourAt(8));
  // Paging keeps the hours where they are.
  wheel(1);
  const double paged = offset();
  calendar_->forward();
  EXPECT_EQ(calendar_->visibleDates().front(), mar(24));
  EXPECT_DOUBLE_EQ(offset(), paged);
  // The same display date again (a new selection) leaves them alone too.
  CalendarPropertyChanges select;
  select.selectedDate = mar(25, 10);
  controller.setProperties(select);
  EXPECT_DOUBLE_EQ(offset(), paged);
  calendar_->setController(nullptr);
}

} // namespace
} // namespace zarizo::test
