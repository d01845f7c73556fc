// Taps on the pages of an offscreen calendar: what they select and what
// onTap reports.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/selection_layer.h"

#include <functional>

namespace zarizo::test {
namespace {

// The base fixture for every test below. It only queues two items and leaves start() to each test,
// so a test can still add items, change settings_ or choose another view before the calendar is
// laid out. Days are read by column from Monday 10 March: column 0 holds the timed item, column 3
// the all-day one.
class TapTest : public PointerFixture {
protected:
  void SetUp() override {
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    addAllDay(mar(13), mar(13), "Holiday");
  }
};

struct TapCase {
  const char *name;
  // A function, not a point: the table is built before any calendar exists, and the position
  // depends on the frame measured after start().
  std::function<QPointF(TapTest &)> point;
  std::optional<CalendarHitTarget> target; // none: no onTap
  std::optional<WallTime> date;
  // Tells an absent list from an empty one: -1 expects the optional to be unset, 0 would expect a
  // list of size zero.
  int appointments = -1; // -1: none given
};

class TapTable : public TapTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTable, ReportsWhatLiesUnderTheTap) {
  start();
  const TapCase &c = GetParam();
  // Must follow start(), because the case computes its point from the live frame.
  const QPointF p = c.point(*this);
  press(p);
  release(p);
  if (!c.target) {
    EXPECT_TRUE(taps_.empty()) << c.name;
    return;
  }
  // ASSERT rather than EXPECT: the lines after it index taps_[0], which needs at least one entry.
  ASSERT_EQ(taps_.size(), 1u) << c.name;
  EXPECT_EQ(taps_[0].targetElement, *c.target) << c.name;
  EXPECT_EQ(taps_[0].date, c.date) << c.name;
  if (c.appointments < 0)
    EXPECT_FALSE(taps_[0].appointments.has_value()) << c.name;
  else
    EXPECT_EQ(taps_[0].appointments->size(), std::size_t(c.appointments)) << c.name;
}

// Slot times come back rounded down to the quarter hour: 11:20 is reported as 11:15. A tap on an
// appointment reports the time under the pointer, 09:30, not the item's start at 09:00.
INSTANTIATE_TEST_SUITE_P(
    Taps, TapTable,
    ::testing::Values(TapCase{"slot", [](TapTest &t) { return t.slot(1, 11, 20); },
                              CalendarHitTarget::calendarCell, mar(11, 11, 15)},
                      TapCase{"appointment", [](TapTest &t) { return t.slot(0, 9, 30); },
                              CalendarHitTarget::appointment, mar(10, 9, 30), 1},
                      TapCase{"header",
                              [](TapTest &t) {
                                // The x skips the ruler, then two whole columns, then 30 pixels
                                // into the third, which is Wednesday the 12th.
                                return QPointF(t.frame().rulerWidth + 2 * t.frame().columnWidth() + 30, 10);
                              },
                              CalendarHitTarget::viewHeader, mar(12)},
                      TapCase{"empty all-day cell",
                              [](TapTest &t) {
                                // Column 4 is Friday the 14th. The band is open because of
                                // Thursday's item, but this cell holds none, so the panel itself
                                // is hit.
                                const PageFrame f = t.frame();
                                return QPointF(f.rulerWidth + 4 * f.columnWidth() + 30, f.headerHeight + 5);
                              },
                              CalendarHitTarget::allDayPanel, mar(14)},
                      TapCase{"all-day appointment",
                              [](TapTest &t) {
                                // Column 3 is Thursday the 13th, and 8 pixels below the header
                                // lies inside the band's first row, where the all-day item sits.
                                const PageFrame f = t.frame();
                                return QPointF(f.rulerWidth + 3 * f.columnWidth() + 30, f.headerHeight + 8);
                              },
                              CalendarHitTarget::appointment, mar(13), 1}),
    [](const auto &info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "all-day
      // appointment" becomes all_day_appointment. The names must stay distinct after this
      // replacement.
      std::string n = info.param.name;
      for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return n;
    });

TEST_F(TapTest, SelectionIsTakenThreePixelsBelowTheTap) {
  start();
  // 2 pixels above the line where the quarter hour turns from 10:00 to 10:15.
  const QPointF p = slot(0, 10, 15) - QPointF(0, 2);
  press(p);
  release(p);
  ASSERT_EQ(taps_.size(), 1u);
  // The tap and the selection use different heights: the tap at 2 pixels above the line still
  // reads 10:00, while the selection, taken 3 pixels lower, is 1 pixel past it and reads 10:15.
  EXPECT_EQ(taps_[0].date, mar(10, 10));
  EXPECT_EQ(pageInteraction().taps().selectedDate(), mar(10, 10, 15));
}

TEST_F(TapTest, TheAllDayPanelShowsItsSelection) {
  start();
  const PageFrame f = frame();
  const QPointF bar(f.rulerWidth + 3 * f.columnWidth() + 30, f.headerHeight + 8);
  press(bar);
  release(bar);
  const auto &selection = pageInteraction().taps().allDaySelection().value();
  ASSERT_TRUE(selection.has_value());
  ASSERT_NE(selection->view, nullptr);
  EXPECT_EQ(selection->view->appointment->subject, QStringLiteral("Holiday"));
  // The layer that paints the selection must outline exactly the box the layout gave the item.
  EXPECT_EQ(pageInteraction().allDaySelection()->selection(), *selection->view->rect);
  // A slot selection ends the all-day one, and the other way round.
  press(slot(0, 11));
  release(slot(0, 11));
  // Both the stored choice and the painted rectangle must be gone; checking one alone would miss a
  // layer left showing an old selection.
  EXPECT_FALSE(pageInteraction().taps().allDaySelection().value().has_value());
  EXPECT_FALSE(pageInteraction().allDaySelection()->selection().has_value());
  const QPointF empty(f.rulerWidth + 5 * f.columnWidth() + 30, f.headerHeight + 8);
  press(empty);
  release(empty);
  EXPECT_EQ(pageInteraction().taps().allDaySelection().value()->date, mar(15));
  // No ruler width here, unlike in the press point: the layer's x starts at the first day column.
  EXPECT_EQ(pageInteraction().allDaySelection()->selection()->left(), 5 * f.columnWidth());
  EXPECT_FALSE(pageInteraction().taps().selectedDate().has_value());
}

TEST_F(TapTest, TheBandSelectionFollowsTheBandThroughItsAnimations) {
  // With five rows of 21 the content is 105 high, over the collapsed 84, so expanding really
  // changes the height.
  for (int i = 0; i < 5; ++i)
    addAllDay(mar(11), mar(11), "Tuesday row");
  start();
  const QWidget *band = page().allDayLayer();
  const QWidget *selection = pageInteraction().allDaySelection();
  // The band grew from nothing on the clock alone; its selection grew with it.
  ASSERT_GT(band->height(), 0);
  // A widget's geometry is relative to its parent, so equality with the band's own rect means
  // origin 0,0 and the same size.
  EXPECT_EQ(selection->geometry(), band->rect());
  const QPointF empty(frame().rulerWidth + 5 * frame().columnWidth() + 30, frame().headerHeight + 8);
  press(empty);
  release(empty);
  calendar_->setAllDayExpanded(true);
  // Stops the virtual clock halfway, so the checks see a height between collapsed and expanded.
  clock_->advance(CalendarPage::kBandExpandMs / 2);
  EXPECT_EQ(selection->geometry(), band->rect()) << "mid-expansion";
  EXPECT_EQ(frame().allDayHeight, band->height()) << "hit tests read the band on screen";
  settle();
  EXPECT_GT(band->height(), static_cast<int>(CalendarPage::kCollapsedAllDay));
  EXPECT_EQ(selection->geometry(), band->rect());
  // An empty cell's selection spans the whole band, so it has to be stretched to the new height as
  // well.
  EXPECT_EQ(pageInteraction().allDaySelection()->selection()->height(), band->height());
}

TEST_F(TapTest, AnAppointmentTapCarriesItsRectangleInPageCoordinates) {
  start();
  pager().scrollGroup().jumpTo(120);
  // Read after the jump, so the frame and the slot point below both belong to the scrolled page.
  const PageFrame f = frame();
  const QPointF p = slot(0, 9, 30);
  press(p);
  release(p);
  ASSERT_EQ(taps_.size(), 1u);
  ASSERT_TRUE(taps_[0].rect.has_value());
  // The item starts at 09:00, nine hours below the top of the slots, and the 120 pixels of scroll
  // move it up on the page.
  EXPECT_DOUBLE_EQ(taps_[0].rect->top(), f.slotsTop() + 9 * f.hourHeight() - 120);
  // Monday is the first column, and page coordinates begin right of the ruler, so its left edge is
  // 0.
  EXPECT_DOUBLE_EQ(taps_[0].rect->left(), 0);
  EXPECT_EQ(asAppointment(taps_[0].appointments->front()).subject, QStringLiteral("Standup"));
  // A slot tap carries none.
  press(slot(2, 11));
  release(slot(2, 11));
  ASSERT_EQ(taps_.size(), 2u);
  EXPECT_FALSE(taps_[1].rect.has_value());
}

TEST_F(TapTest, OutsideTheDateRangeNothingIsReportedOrSelected) {
  // Set before start(). The week still shows Monday the 10th in column 0, two days before the
  // minimum.
  settings_.minDate = mar(12);
  start();
  const QPointF p = slot(0, 11);
  press(p);
  release(p);
  EXPECT_TRUE(taps_.empty());
  EXPECT_FALSE(pageInteraction().taps().selectedDate().has_value());
}

TEST_F(TapTest, TheRulerStripOfTheAllDayBandTogglesTheBand) {
  start();
  const PageFrame f = frame();
  ASSERT_GT(f.allDayHeight, 0);
  const bool before = calendar_->isAllDayExpanded();
  // The middle of the ruler's width and of the band's height: beside the band, left of the first
  // day.
  const QPointF p(f.rulerWidth / 2, f.headerHeight + f.allDayHeight / 2);
  press(p);
  release(p);
  EXPECT_NE(calendar_->isAllDayExpanded(), before);
  EXPECT_TRUE(taps_.empty());
}

TEST_F(TapTest, APressSelectsButRaisesNoTap) {
  start();
  const PageFrame f = frame();
  const QPointF p = slot(0, 9, 30);
  // Calls the handler directly, without a release. It takes page coordinates, hence the ruler
  // width subtracted from the calendar point, and returns the placement it hit.
  ItemPlacement *found =
      pageInteraction().taps().handleTouch(p - QPointF(f.rulerWidth, 0), calendar_->mapToGlobal(p), true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->appointment->subject, QStringLiteral("Standup"));
  EXPECT_TRUE(taps_.empty());
}

TEST_F(TapTest, TheBottomRowOfACollapsedBandExpandsItWhereRowsAreHidden) {
  // The collapsed band shows four rows of 21 (its cap of 84).
  for (int i = 0; i < 5; ++i)
    addAllDay(mar(11), mar(11), "Tuesday row");
  start();
  const PageFrame f = frame();
  ASSERT_GT(f.allDayExtent, f.allDayHeight);
  ASSERT_FALSE(calendar_->isAllDayExpanded());
  // These calls bypass the pointer, so the points are in page coordinates without the ruler. Five
  // pixels above the band's bottom falls in the fourth row, 63 to 84.
  auto &taps = pageInteraction().taps();
  // Wednesday's column has no hidden rows: a plain all-day tap.
  taps.handleTouchOnDayView(QPointF(2 * f.columnWidth() + 30, f.headerHeight + f.allDayHeight - 5), {},
                            false);
  EXPECT_FALSE(calendar_->isAllDayExpanded());
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].targetElement, CalendarHitTarget::allDayPanel);
  // Tuesday's holds five rows where four show.
  taps.handleTouchOnDayView(QPointF(1 * f.columnWidth() + 30, f.headerHeight + f.allDayHeight - 5), {},
                            false);
  EXPECT_TRUE(calendar_->isAllDayExpanded());
  // Still the one tap from Wednesday: the press that expands the band is not reported.
  EXPECT_EQ(taps_.size(), 1u);
}

TEST_F(TapTest, TheMoreRegionOfAMonthCellReportsEveryAppointmentOfTheDay) {
  for (int i = 0; i < 6; ++i)
    addTimed(mar(12, 8 + i), mar(12, 9 + i), "Busy");
  start(CalendarView::month, mar(12));
  const auto &regions = page().itemLayout().moreRegions();
  ASSERT_FALSE(regions.empty());
  // The region's rectangle is measured from below the view header, so the header's height is added
  // to reach calendar coordinates.
  const QPointF p = regions.front().second.center() + QPointF(0, frame().headerHeight);
  press(p);
  release(p);
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].targetElement, CalendarHitTarget::moreAppointmentRegion);
  EXPECT_EQ(taps_[0].date, mar(12));
  // All six are reported, including those the cell already draws, not just the hidden ones.
  EXPECT_EQ(taps_[0].appointments->size(), 6u);
}

TEST_F(TapTest, AMonthCellTapSelectsTheDay) {
  start(CalendarView::month, mar(12));
  // 1 March 2025 is a Saturday, so the grid starts on Monday 24 February.
  const QPointF p = cell(2, 3);
  press(p);
  release(p);
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].targetElement, CalendarHitTarget::calendarCell);
  EXPECT_EQ(taps_[0].date, mar(13));
  EXPECT_EQ(pageInteraction().taps().selectedDate(), mar(13));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// A timeline day: the day header, the hour labels, then the slots that run
// sideways under the horizontal scroll.
TEST_F(TapTest, TimelineTapsReportTheSlotTheAppointmentOrTheDay) {
  start(CalendarView::timelineDay, mar(10), QSize(1200, 600));
  // Along a timeline slotHeight is the width of an hour: 11:20 lies 11.33 slot widths from
  // midnight, less the scroll. The frame is read on each call so that points made after the scroll
  // below take it into account.
  const auto at = [this](int hour, int minute, double below) {
    const PageFrame f = frame();
    return QPointF(f.rulerWidth + (hour * 60 + minute) / 60.0 * f.slotHeight - f.scrollOffset, below);
  };
  const PageFrame f = frame();
  ASSERT_TRUE(f.isTimeline());
  const double slotsTop = f.headerHeight + f.timelineRulerHeight;
  // Bring 09:00 to the left edge so every case lies in the viewport.
  page().horizontalBar()->setValue(static_cast<int>(9 * f.slotHeight * calendarZoom()));
  const struct {
    const char *name;
    QPointF point;
    std::optional<CalendarHitTarget> target;
    std::optional<WallTime> date;
    int appointments; // -1: none given
  } cases[] = {
      {"slot", at(11, 20, slotsTop + 300), CalendarHitTarget::calendarCell, mar(10, 11, 15), -1},
      {"appointment", at(9, 30, slotsTop + 12), CalendarHitTarget::appointment, mar(10, 9, 30), 1},
      {"header", at(14, 0, 10), CalendarHitTarget::viewHeader, mar(10), -1},
      {"hour labels", at(14, 0, f.headerHeight + 10), std::nullopt, std::nullopt, -1},
  };
  for (const auto &c : cases) {
    // Each case counts only its own taps.
    taps_.clear();
    press(c.point);
    release(c.point);
    if (!c.target) {
      EXPECT_TRUE(taps_.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(taps_.size(), 1u) << c.name;
    EXPECT_EQ(taps_[0].targetElement, *c.target) << c.name;
    EXPECT_EQ(taps_[0].date, c.date) << c.name;
    if (c.appointments < 0)
      EXPECT_FALSE(taps_[0].appointments.has_value()) << c.name;
    else
      ASSERT_EQ(taps_[0].appointments->size(), std::size_t(c.appointments)) << c.name;
    clock_->advance(500); // no double click between the cases
  }
  // The slot tap selected its quarter hour; the appointment tap took it back.
  EXPECT_EQ(pageInteraction().taps().selectedAppointment() != nullptr, true);
  // The header and hour-label cases ran after the appointment, and neither brought a selected date
  // back.
  EXPECT_FALSE(pageInteraction().taps().selectedDate().has_value());
}

} // namespace
} // namespace zarizo::test
