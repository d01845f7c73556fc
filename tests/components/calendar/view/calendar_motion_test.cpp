// Swipes, wheel steps and their settles on the process clock; the
// controller's properties, hooks and the state the component reports.
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_motion.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

WallTime dateAt(int y, int m, int d, int h = 0) {
  return WallTime::fromFields(y, m, d, h);
}

struct CountingTile : AppointmentTile {
  void paint(QPainter &, const QRectF &) const override {}
};

TEST(SwipeSettleTest, DaysFromOffsetAndVelocity) {
  const struct {
    const char *name;
    double position, velocity;
    int days;
  } cases[] = {
      {"a tenth of a day to the right, slowly", 10, 100, 1},
      {"flung left at 1,200", -30, -1200, -2},
      {"flung very fast: at most a page", -30, -100000, -7},
      {"two and a half days left, slowly", -250, -50, -3},
      {"580 is not past the threshold", 0, 580, 0},
      {"velocity that agrees but counts fewer", 250, 600, 3},
      {"nothing moved", 0, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(swipeSettleDays(c.position, c.velocity, 100, 7), c.days) << c.name;
  EXPECT_EQ(swipeSettleDays(10, 100, 0, 7), 0); // no width yet
}

TEST(SwipeSettleTest, MonthTargets) {
  const struct {
    double position, velocity, target;
  } cases[] = {
      {-10, -960, 0}, {-10, -961, -800}, {10, 961, 800}, {-401, 0, -800}, {399, 0, 0}, {10, -961, 800},
  };
  for (const auto &c : cases)
    EXPECT_EQ(monthSwipeTarget(c.position, c.velocity, 800), c.target) << c.position << " " << c.velocity;
}

TEST(CalendarCurvesTest, BezierShapes) {
  // Ease-out starts fast, ease-in slow; the back curve overshoots.
  EXPECT_GT(CalendarCurves::easeOutCubic().valueForProgress(0.25), 0.5);
  EXPECT_LT(CalendarCurves::easeIn().valueForProgress(0.25), 0.15);
  double low = 1;
  double high = 0;
  for (int i = 0; i <= 100; ++i) {
    const double v = CalendarCurves::easeInOutBack().valueForProgress(i / 100.0);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_LT(low, 0);
  EXPECT_GT(high, 1);
  EXPECT_DOUBLE_EQ(CalendarCurves::easeOutCubic().valueForProgress(1), 1);
}

// A week view 760 wide: 700 of pages after the ruler, 100 per day.
struct MotionHost {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  int viewChanges = 0;
  MotionHost(CalendarView view = CalendarView::week) {
    calendar.resize(760, 600);
    calendar.show();
    calendar.setView(view);
    calendar.setDisplayDate(dateAt(2025, 3, 26));
    ZarizoCalendar::Callbacks callbacks;
    callbacks.onViewChanged = [this](const auto &) { ++viewChanges; };
    calendar.setCallbacks(callbacks);
  }
  void pan(Qt::ScrollPhase phase, int dx, const QPointingDevice *device = nullptr) {
    QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(dx, 0), QPoint(dx, 0), Qt::NoButton,
                      Qt::NoModifier, phase, false, Qt::MouseEventNotSynthesized,
                      device ? device : QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(&calendar, &event);
  }
  void shiftWheel(int angle) {
    QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&calendar, &event);
  }
};

// The controller's moves: at once on the desktop; on a touch platform a
// 250 ms slide of a whole page width, the dates reported at its start.
TEST(CalendarMoveTest, TouchPlatformsSlideAWholePage) {
  const struct {
    const char *name;
    bool mobile, next, rtl;
    WallTime first; // the first date after the move
    double sign;    // where the pages travel
  } cases[] = {
      {"desktop forward", false, true, false, dateAt(2025, 3, 31), 0},
      {"touch forward", true, true, false, dateAt(2025, 3, 31), -1},
      {"touch backward", true, false, false, dateAt(2025, 3, 17), 1},
      {"touch forward, mirrored", true, true, true, dateAt(2025, 3, 31), 1},
  };
  for (const auto &c : cases) {
    MotionHost host;
    host.calendar.setMobilePlatform(c.mobile);
    if (c.rtl)
      host.calendar.setLayoutDirection(Qt::RightToLeft);
    std::vector<std::vector<WallTime>> reported;
    ZarizoCalendar::Callbacks callbacks;
    callbacks.onViewChanged = [&](const std::vector<WallTime> &dates) { reported.push_back(dates); };
    host.calendar.setCallbacks(callbacks);
    ASSERT_EQ(host.calendar.visibleDates().front(), dateAt(2025, 3, 24)) << c.name;
    c.next ? host.calendar.forward() : host.calendar.backward();
    // The new dates are news at once, whichever way the pages get there.
    ASSERT_EQ(reported.size(), 1u) << c.name;
    EXPECT_EQ(reported[0].front(), c.first) << c.name;
    if (!c.mobile) {
      EXPECT_EQ(host.calendar.visibleDates().front(), c.first) << c.name;
      EXPECT_DOUBLE_EQ(host.calendar.pager().swipeOffset(), 0) << c.name;
      continue;
    }
    EXPECT_EQ(host.calendar.visibleDates().front(), dateAt(2025, 3, 24)) << c.name;
    const double width = host.calendar.pager().pageWidth();
    host.clock->advance(125);
    const double mid = host.calendar.pager().swipeOffset();
    EXPECT_GT(mid * c.sign, 0) << c.name;
    EXPECT_LT(mid * c.sign, width) << c.name;
    // A second move while one runs is dropped.
    host.calendar.forward();
    host.clock->advance(100);
    // Ease-in-out-back: near the end the pages overshoot the width.
    EXPECT_GT(host.calendar.pager().swipeOffset() * c.sign, width) << c.name;
    host.clock->advance(50);
    EXPECT_EQ(host.calendar.visibleDates().front(), c.first) << c.name;
    EXPECT_DOUBLE_EQ(host.calendar.pager().swipeOffset(), 0) << c.name;
    EXPECT_FALSE(host.calendar.isHorizontalScrolling()) << c.name;
    EXPECT_EQ(reported.size(), 1u) << c.name;
  }
}

TEST(CalendarSwipeTest, ATrackpadPanFollowsTheFingersAndSettlesByDays) {
  MotionHost host;
  ASSERT_EQ(host.calendar.visibleDates().front(), dateAt(2025, 3, 24));
  host.pan(Qt::ScrollBegin, 0);
  host.pan(Qt::ScrollUpdate, 10);
  EXPECT_DOUBLE_EQ(host.calendar.pager().swipeOffset(), 10);
  EXPECT_TRUE(host.calendar.isHorizontalScrolling());
  // Held still, then lifted: no velocity, a tenth of a day moves one day back.
  host.clock->advance(200);
  host.pan(Qt::ScrollUpdate, 0);
  host.pan(Qt::ScrollEnd, 0);
  host.clock->advance(120);
  const double midway = host.calendar.pager().swipeOffset();
  EXPECT_GT(midway, 10);
  EXPECT_LE(midway, 100);
  host.clock->advance(200);
  EXPECT_FALSE(host.calendar.isHorizontalScrolling());
  EXPECT_DOUBLE_EQ(host.calendar.pager().swipeOffset(), 0);
  // Across the spring change: one calendar day, still at midnight.
  EXPECT_EQ(host.calendar.visibleDates().front(), dateAt(2025, 3, 23));
}

TEST(CalendarSwipeTest, AFastFlingLeftMovesDaysForward) {
  MotionHost host;
  host.pan(Qt::ScrollBegin, 0);
  for (int i = 0; i < 5; ++i) {
    host.clock->advance(10);
    host.pan(Qt::ScrollUpdate, -12); // 1,200 logical pixels a second
  }
  host.pan(Qt::ScrollEnd, 0);
  host.clock->advance(400);
  EXPECT_EQ(host.calendar.visibleDates().front(), dateAt(2025, 3, 26));
}

TEST(CalendarSwipeTest, ATouchDragPagesToo) {
  MotionHost host;
  QPointingDevice *screen = QTest::createTouchDevice();
  QTest::touchEvent(&host.calendar, screen).press(0, QPoint(400, 300));
  QTest::touchEvent(&host.calendar, screen).move(0, QPoint(380, 302));
  QTest::touchEvent(&host.calendar, screen).move(0, QPoint(150, 305));
  EXPECT_LT(host.calendar.pager().swipeOffset(), -200);
  host.clock->advance(300); // held still before lifting
  QTest::touchEvent(&host.calendar, screen).move(0, QPoint(150, 305));
  QTest::touchEvent(&host.calendar, screen).release(0, QPoint(150, 305));
  host.clock->advance(300);
  // 250 to the left: three days later.
  EXPECT_EQ(host.calendar.visibleDates().front(), dateAt(2025, 3, 27));
}

TEST(CalendarSwipeTest, MonthSwipesTurnWholeMonths) {
  MotionHost host(CalendarView::month);
  const WallTime before = host.calendar.visibleDates()[21];
  host.pan(Qt::ScrollBegin, 0);
  host.pan(Qt::ScrollUpdate, -10);
  host.clock->advance(200);
  host.pan(Qt::ScrollUpdate, 0);
  host.pan(Qt::ScrollEnd, 0);
  host.clock->advance(300);
  EXPECT_EQ(host.calendar.visibleDates()[21].month(), before.month()); // snapped back
  host.pan(Qt::ScrollBegin, 0);
  host.pan(Qt::ScrollUpdate, -500);
  host.clock->advance(200);
  host.pan(Qt::ScrollUpdate, 0);
  host.pan(Qt::ScrollEnd, 0);
  host.clock->advance(300);
  EXPECT_EQ(host.calendar.visibleDates()[21].month(), before.month() % 12 + 1);
}

TEST(CalendarSwipeTest, AShiftWheelStepSlidesThenMoves) {
  MotionHost host;
  const struct {
    int angle; // wheel notches of 120
    double target;
    WallTime first;
  } cases[] = {
      {-117, 0, dateAt(2025, 3, 24)},    // delta 39: nothing
      {-240, -200, dateAt(2025, 3, 26)}, // delta 80: two days later
      {1200, 700, dateAt(2025, 3, 19)},  // delta -400: a whole page earlier
  };
  for (const auto &c : cases) {
    host.shiftWheel(c.angle);
    if (c.target != 0) {
      host.clock->advance(125);
      const double midway = host.calendar.pager().swipeOffset();
      EXPECT_GT(std::abs(midway), std::abs(c.target) / 2) << c.angle; // ease-out: past half at half time
      EXPECT_LE(std::abs(midway), std::abs(c.target)) << c.angle;
      EXPECT_EQ(std::signbit(midway), std::signbit(c.target)) << c.angle;
    }
    host.clock->advance(300);
    EXPECT_EQ(host.calendar.visibleDates().front(), c.first) << c.angle;
    EXPECT_DOUBLE_EQ(host.calendar.pager().swipeOffset(), 0) << c.angle;
  }
}

TEST(CalendarSwipeTest, ANewWheelStepTakesOverTheRunningOne) {
  MotionHost host;
  host.shiftWheel(-240);
  host.clock->advance(100);
  host.shiftWheel(-120); // one day: only this count is applied
  host.clock->advance(400);
  EXPECT_EQ(host.calendar.visibleDates().front(), dateAt(2025, 3, 25));
}

TEST(CalendarScrollRatioTest, ReadAndWrite) {
  MotionHost host;
  QScrollBar *bar = host.calendar.pager().page(0)->verticalBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  const auto ratio = host.calendar.scrollPositionRatio();
  ASSERT_TRUE(ratio);
  // The middle of the visible hours over the whole day's height.
  EXPECT_NEAR(*ratio, (bar->pageStep() / 2.0) / (bar->maximum() + bar->pageStep()), 1e-9);
  bar->setValue(200);
  host.calendar.setScrollPositionRatio(*ratio);
  EXPECT_EQ(bar->value(), 0);
  host.calendar.setScrollPositionRatio(std::nan(""));
  host.calendar.setScrollPositionRatio(INFINITY);
  EXPECT_EQ(bar->value(), 0);
  // Every hour fits: no extent, so no ratio, and a write changes nothing.
  host.calendar.resize(760, 1400);
  QCoreApplication::processEvents();
  ASSERT_EQ(bar->maximum(), 0);
  EXPECT_FALSE(host.calendar.scrollPositionRatio());
  host.calendar.setScrollPositionRatio(0.5);
  EXPECT_EQ(bar->value(), 0);
}

TEST(CalendarControllerTest, DefaultsAreWrittenBackBeforeListening) {
  test::ScopedVirtualClock clock;
  CalendarController controller;
  int notifications = 0;
  controller.addPropertyListener([&](const QString &) { ++notifications; });
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  ZarizoCalendar::Defaults defaults;
  defaults.view = CalendarView::threeDays;
  defaults.displayDate = dateAt(2025, 3, 10);
  defaults.selectedDate = dateAt(2025, 3, 11, 9);
  calendar.setController(&controller, defaults);
  EXPECT_EQ(controller.view, CalendarView::threeDays);
  EXPECT_EQ(controller.displayDate, dateAt(2025, 3, 10));
  EXPECT_EQ(controller.selectedDate, dateAt(2025, 3, 11, 9));
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(calendar.view(), CalendarView::threeDays);
  EXPECT_EQ(calendar.visibleDates().front(), dateAt(2025, 3, 10));
  calendar.setController(nullptr);
}

TEST(CalendarControllerTest, PropertyChangesReachTheComponent) {
  test::ScopedVirtualClock clock;
  CalendarController controller;
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.setController(&controller);
  const auto set = [&](CalendarPropertyChanges c) { controller.setProperties(c); };
  const struct {
    const char *name;
    CalendarPropertyChanges change;
    CalendarView view;
    WallTime first;
  } cases[] = {
      {"a later day of week view",
       {.displayDate = dateAt(2025, 4, 2)},
       CalendarView::week,
       dateAt(2025, 3, 31)},
      {"a view change", {.view = CalendarView::day}, CalendarView::day, dateAt(2025, 4, 2)},
      {"a move",
       {.displayDate = dateAt(2025, 5, 1, 10), .changeKey = QStringLiteral("move")},
       CalendarView::day,
       dateAt(2025, 5, 1)},
  };
  for (const auto &c : cases) {
    set(c.change);
    EXPECT_EQ(calendar.view(), c.view) << c.name;
    EXPECT_EQ(calendar.visibleDates().front(), c.first) << c.name;
  }
  // Before the first day: replaced on the controller by the earliest date.
  set({.displayDate = addDays(calendarMinDate(), -1)});
  EXPECT_EQ(controller.displayDate, calendarMinDate());
  // A switch to the schedule with nothing selected opens at the display
  // date.
  ASSERT_FALSE(controller.selectedDate);
  set({.view = CalendarView::schedule});
  EXPECT_EQ(calendar.scheduleList().displayDate(), calendarMinDate());
  set({.view = CalendarView::day});
  // The schedule opens at the selected date.
  set({.selectedDate = dateAt(2025, 6, 3, 9), .view = CalendarView::schedule});
  EXPECT_EQ(calendar.scheduleList().displayDate(), dateAt(2025, 6, 3));
  calendar.setController(nullptr);
}

TEST(CalendarControllerTest, HooksAndReportedState) {
  test::ScopedVirtualClock clock;
  CalendarController controller;
  std::vector<QString> keys;
  {
    ZarizoCalendar calendar;
    calendar.resize(760, 600);
    ZarizoCalendar::Defaults defaults;
    defaults.displayDate = dateAt(2025, 3, 12);
    calendar.setController(&controller, defaults);
    controller.addPropertyListener([&](const QString &key) { keys.push_back(key); });
    controller.forward();
    EXPECT_EQ(calendar.visibleDates().front(), dateAt(2025, 3, 17));
    // The move is reported to the controller as the new display date.
    EXPECT_EQ(controller.displayDate, dateAt(2025, 3, 17));
    EXPECT_EQ(keys, std::vector<QString>{QStringLiteral("update")});
    EXPECT_EQ(controller.getCurrentVisibleDates(), calendar.visibleDates());
    controller.backward();
    EXPECT_EQ(calendar.visibleDates().front(), dateAt(2025, 3, 10));
    const auto snapshot = calendar.stateSnapshot();
    EXPECT_EQ(snapshot.currentViewVisibleDates, calendar.visibleDates());
    ASSERT_TRUE(snapshot.allAppointments);
    EXPECT_EQ(controller.getCurrentTargetedDisplayDate()->midnight(), dateAt(2025, 3, 10));
  }
  // The component is gone: the hooks answer empty values.
  EXPECT_TRUE(controller.getCurrentVisibleDates().empty());
  EXPECT_FALSE(controller.getCurrentTargetedDisplayDate());
  controller.forward();
}

TEST(CalendarControllerTest, ALoadingFlagRebuildsThePages) {
  MotionHost host;
  AppointmentItemSource source;
  source.appointments.emplace_back(dateAt(2025, 3, 26, 9), dateAt(2025, 3, 26, 10), false,
                                   QStringLiteral("a"));
  host.calendar.setSource(&source);
  int built = 0;
  CalendarParameters parameters;
  parameters.appointmentBuilder = [&](const AppointmentBuildInfo &) {
    ++built;
    return std::make_unique<CountingTile>();
  };
  host.calendar.setParameters(parameters);
  ValueNotifier<bool> loading{false};
  host.calendar.addLoadingNotifier(loading);
  const int before = built;
  const int changes = host.viewChanges;
  loading.setValue(true);
  host.calendar.pager().page(0)->itemLayer()->tileCount(); // tiles are made when asked for
  EXPECT_GT(built, before);                                // laid out again
  // The same dates: nothing to report.
  EXPECT_EQ(host.viewChanges, changes);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// A week page with n all-day appointments on one day.
std::vector<CalendarItem> allDayItems(int n) {
  std::vector<CalendarItem> out;
  for (int i = 0; i < n; ++i) {
    CalendarItem item;
    item.startTime = item.actualStartTime = dateAt(2025, 3, 12);
    item.endTime = item.actualEndTime = dateAt(2025, 3, 12).endOfDay();
    item.isAllDay = true;
    item.id = item.subject = QStringLiteral("all-day %1").arg(i);
    out.push_back(item);
  }
  return out;
}

TEST(AllDayBandTest, CollapsedHeightFollowsTheExtentAndExpandsOverItsRest) {
  for (const int count : {0, 2, 7}) {
    test::ScopedVirtualClock clock;
    CalendarPage page([] { return dateAt(2025, 3, 12, 10); });
    page.resize(700, 600);
    const auto dates = getVisibleDates(dateAt(2025, 3, 10), {}, 1, 7);
    const std::vector<CalendarItem> items = allDayItems(count);
    // The stored choice is collapsed: the band starts at nothing ...
    page.setPage(CalendarView::week, dates, nullptr, false);
    EXPECT_DOUBLE_EQ(page.collapsedAllDayHeight(), 0) << count;
    // ... and the next parameters animate it to the capped extent.
    page.setPage(CalendarView::week, dates, &items, false);
    const double extent = page.allDayExtent();
    const double capped = std::min(extent, 84.0);
    clock->advance(120);
    if (capped > 0) {
      EXPECT_GT(page.collapsedAllDayHeight(), 0) << count;
      EXPECT_LT(page.collapsedAllDayHeight(), capped) << count;
    }
    clock->advance(200);
    EXPECT_DOUBLE_EQ(page.collapsedAllDayHeight(), capped) << count;
    EXPECT_EQ(page.allDayHeight(), static_cast<int>(capped)) << count;
    page.setAllDayExpanded(true);
    clock->advance(120);
    EXPECT_EQ(page.allDayHeight(), static_cast<int>(extent)) << count;
    page.setAllDayExpanded(false);
    clock->advance(120);
    EXPECT_EQ(page.allDayHeight(), static_cast<int>(capped)) << count;
  }
}

// The divider under the band, and when the band's counts may open it: only
// with rows beyond the collapsed height, once the height has settled, and
// not while it opens.
TEST(AllDayBandTest, TheDividerAndTheExpandableFlag) {
  const struct {
    int count;
    bool expandable; // once settled
  } cases[] = {
      {0, false}, // no rows: the line alone under the header
      {2, false}, // rows that fit: the line over the band's last pixels
      {7, true},  // more rows than the cap shows
  };
  for (const auto &c : cases) {
    test::ScopedVirtualClock clock;
    CalendarPage page([] { return dateAt(2025, 3, 12, 10); });
    page.resize(700, 600);
    const auto dates = getVisibleDates(dateAt(2025, 3, 10), {}, 1, 7);
    const std::vector<CalendarItem> items = allDayItems(c.count);
    page.setPage(CalendarView::week, dates, nullptr, false);
    EXPECT_FALSE(page.isAllDayExpandable()) << c.count;
    page.setPage(CalendarView::week, dates, &items, false);
    clock->advance(100);
    // Still settling on its height.
    EXPECT_FALSE(page.isAllDayExpandable()) << c.count;
    EXPECT_TRUE(page.allDayLayer()->moreButtons().empty()) << c.count;
    clock->advance(200);
    const double band = page.allDayHeight();
    // Under the view header, 60 high when the component is given none.
    const double header = page.headerHeight();
    EXPECT_EQ(header, 60);
    const double top = c.count == 0 ? header : header - 3 + band;
    EXPECT_EQ(page.allDayDivider()->geometry(), QRect(0, static_cast<int>(top), 700, 2)) << c.count;
    EXPECT_TRUE(page.allDayDivider()->isVisibleTo(&page)) << c.count;
    EXPECT_EQ(page.isAllDayExpandable(), c.expandable) << c.count;
    EXPECT_EQ(page.allDayLayer()->moreButtons().empty(), !c.expandable) << c.count;
    if (!c.expandable)
      continue;
    // Opening hides the counts until the band is open.
    page.setAllDayExpanded(true);
    clock->advance(50);
    EXPECT_TRUE(page.isAllDayExpanding());
    EXPECT_TRUE(page.allDayLayer()->moreButtons().empty());
    clock->advance(100);
    EXPECT_FALSE(page.isAllDayExpanding());
    EXPECT_EQ(page.allDayDivider()->geometry().top(), header - 3 + page.allDayHeight());
  }
  // A month page has no band and no line.
  CalendarPage month([] { return dateAt(2025, 3, 12, 10); });
  month.resize(700, 600);
  month.setPage(CalendarView::month, getVisibleDates(dateAt(2025, 3, 1), {}, 1, 42), nullptr, false);
  EXPECT_FALSE(month.allDayDivider()->isVisibleTo(&month));
}

// Appointments that come while the page is not yet on screen (the window
// still on its splash) give it its band at once, as the first frame shows
// it; once shown, new appointments move the band as before.
TEST(AllDayBandTest, APageNotYetShownShowsItsBandAtItsHeight) {
  test::ScopedVirtualClock clock;
  QWidget window;
  window.resize(700, 600);
  CalendarPage page([] { return dateAt(2025, 3, 12, 10); }, &window);
  page.resize(700, 600);
  const auto dates = getVisibleDates(dateAt(2025, 3, 10), {}, 1, 7);
  const std::vector<CalendarItem> two = allDayItems(2);
  page.setPage(CalendarView::week, dates, nullptr, false);
  page.setPage(CalendarView::week, dates, &two, false);
  const double capped = std::min(page.allDayExtent(), 84.0);
  ASSERT_GT(capped, 0);
  EXPECT_LT(page.collapsedAllDayHeight(), capped); // it would animate
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_DOUBLE_EQ(page.collapsedAllDayHeight(), capped);
  EXPECT_EQ(page.allDayHeight(), static_cast<int>(capped));
  // On screen, the next appointments animate the band from where it is.
  const std::vector<CalendarItem> five = allDayItems(5);
  page.setPage(CalendarView::week, dates, &five, false);
  const double next = std::min(page.allDayExtent(), 84.0);
  ASSERT_GT(next, capped);
  clock->advance(120);
  EXPECT_GT(page.collapsedAllDayHeight(), capped);
  EXPECT_LT(page.collapsedAllDayHeight(), next);
  // Hidden and shown again (another tab and back), it does not jump.
  window.hide();
  window.show();
  EXPECT_LT(page.collapsedAllDayHeight(), next);
  clock->advance(200);
  EXPECT_DOUBLE_EQ(page.collapsedAllDayHeight(), next);
}

TEST(AllDayBandTest, ABandTallerThanTheCapGrowsWhenExpanded) {
  test::ScopedVirtualClock clock;
  CalendarPage page([] { return dateAt(2025, 3, 12, 10); });
  page.resize(700, 600);
  const auto dates = getVisibleDates(dateAt(2025, 3, 10), {}, 1, 7);
  const std::vector<CalendarItem> items = allDayItems(7);
  page.setPage(CalendarView::week, dates, &items, false);
  page.setPage(CalendarView::week, dates, &items, false);
  clock->advance(300);
  ASSERT_GT(page.allDayExtent(), 84);
  const int slotsTop = page.body()->parentWidget()->geometry().top();
  page.setAllDayExpanded(true);
  clock->advance(50);
  EXPECT_GT(page.allDayHeight(), 84);
  EXPECT_LT(page.allDayHeight(), static_cast<int>(page.allDayExtent()));
  clock->advance(100);
  // The time slots moved down by what the band gained.
  EXPECT_EQ(page.body()->parentWidget()->geometry().top() - slotsTop,
            static_cast<int>(page.allDayExtent()) - 84);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(TimelineViewsTest, TimelinePagesRunSidewaysAndPageByPeriods) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(900, 600);
  calendar.show();
  calendar.setDisplayDate(dateAt(2025, 3, 12));
  const struct {
    CalendarView view;
    std::size_t count;
    WallTime first, next;
  } cases[] = {
      {CalendarView::timelineDay, 1, dateAt(2025, 3, 12), dateAt(2025, 3, 13)},
      {CalendarView::timelineWeek, 7, dateAt(2025, 3, 10), dateAt(2025, 3, 17)},
      {CalendarView::timelineWorkWeek, 5, dateAt(2025, 3, 17), dateAt(2025, 3, 24)},
      {CalendarView::timelineMonth, 31, dateAt(2025, 3, 1), dateAt(2025, 4, 1)},
  };
  for (const auto &c : cases) {
    calendar.setView(c.view);
    calendar.setDisplayDate(c.first);
    ASSERT_EQ(calendar.visibleDates().size(), c.count) << toString(c.view).toStdString();
    EXPECT_EQ(calendar.visibleDates().front(), c.first) << toString(c.view).toStdString();
    // No ruler column: the page takes the whole width.
    EXPECT_EQ(calendar.pager().page(0)->width(), 900) << toString(c.view).toStdString();
    QScrollBar *bar = calendar.pager().page(0)->horizontalBar();
    if (c.view != CalendarView::timelineMonth) {
      EXPECT_GT(bar->maximum(), 0) << toString(c.view).toStdString();
      QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(&calendar, &wheel);
      EXPECT_EQ(bar->value(), 40) << toString(c.view).toStdString();
    }
    calendar.forward();
    EXPECT_EQ(calendar.visibleDates().front(), c.next) << toString(c.view).toStdString();
  }
  // The timeline month of April holds April's 30 days only.
  EXPECT_EQ(calendar.visibleDates().size(), 30u);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(CalendarParametersTest, WeekStartBuildersAndSettingsReachThePages) {
  test::ScopedVirtualClock clock;
  AppointmentItemSource source;
  source.appointments.emplace_back(dateAt(2025, 3, 12, 9), dateAt(2025, 3, 12, 10), false,
                                   QStringLiteral("a"));
  ZarizoCalendar calendar;
  calendar.resize(900, 600);
  calendar.setSource(&source);
  int built = 0;
  CalendarParameters parameters;
  parameters.weekStartDay = 7;
  parameters.appointmentBuilder = [&](const AppointmentBuildInfo &) {
    ++built;
    return std::make_unique<CountingTile>();
  };
  parameters.scheduleListSettings.appointmentItemHeight = 60;
  parameters.layoutSize = QSizeF(900, 600);
  calendar.setParameters(parameters);
  calendar.setDisplayDate(dateAt(2025, 3, 12));
  EXPECT_EQ(calendar.visibleDates().front(), dateAt(2025, 3, 9)); // a Sunday
  calendar.pager().page(0)->itemLayer()->tileCount();             // tiles are made when asked for
  EXPECT_GT(built, 0);
  calendar.setView(CalendarView::month);
  EXPECT_EQ(calendar.visibleDates().front().weekday(), 7);
  EXPECT_EQ(calendar.scheduleList().weeks().metrics().itemHeight, 60);
  EXPECT_EQ(calendar.scheduleList().weeks().metrics().firstDayOfWeek, 7);
  EXPECT_EQ(calendar.parameters().weekStartDay, 7);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(CalendarParametersTest, TheApplicationThemeResolvesTheCalendarTheme) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  ColorScheme colors;
  colors.brightness = Brightness::dark;
  colors.onSurface = QColor(230, 225, 229);
  colors.primary = QColor(208, 188, 255);
  colors.onPrimary = QColor(56, 30, 114);
  calendar.setApplicationTheme(colors, TextTheme{}, ZarizoCalendarThemeData{});
  EXPECT_EQ(calendar.calendarTheme().todayHighlightColor, colors.primary);
  EXPECT_EQ(calendar.calendarTheme().todayTextStyle->color, colors.onPrimary);
  EXPECT_EQ(calendar.calendarTheme().viewHeaderDateTextStyle->fontSize, 15);
}

TEST(CalendarParametersTest, TheAllDayCountsTakeTheThemesFillAndText) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  for (const bool dark : {true, false}) {
    ColorScheme colors;
    colors.brightness = dark ? Brightness::dark : Brightness::light;
    colors.background = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
    colors.inverseSurface = dark ? QColor(0x8E, 0x8E, 0x93) : QColor(0x63, 0x63, 0x65);
    calendar.setApplicationTheme(colors, TextTheme{}, ZarizoCalendarThemeData{});
    const AllDayItemLayer *band = calendar.pager().page(0)->allDayLayer();
    EXPECT_EQ(band->countFill(), colors.background) << (dark ? "dark" : "light");
    EXPECT_EQ(band->countText(), colors.inverseSurface) << (dark ? "dark" : "light");
  }
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(CalendarDirectionTest, RightToLeftMirrorsThePagesAndTheSchedule) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.show();
  calendar.setDisplayDate(dateAt(2025, 3, 12));
  EXPECT_GT(calendar.pager().page(1)->x(), 0); // the next week waits on the right
  calendar.setLayoutDirection(Qt::RightToLeft);
  EXPECT_LT(calendar.pager().page(1)->x(), 0); // and on the left when mirrored
  // Forward still brings the later week, from the left.
  calendar.forward();
  EXPECT_EQ(calendar.visibleDates().front(), dateAt(2025, 3, 17));
  // A drag to the right shows the later days that wait there.
  const auto pan = [&](Qt::ScrollPhase phase, int dx) {
    QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(dx, 0), QPoint(dx, 0), Qt::NoButton,
                      Qt::NoModifier, phase, false);
    QCoreApplication::sendEvent(&calendar, &event);
  };
  pan(Qt::ScrollBegin, 0);
  pan(Qt::ScrollUpdate, 30);
  clock->advance(200);
  pan(Qt::ScrollUpdate, 0);
  pan(Qt::ScrollEnd, 0);
  clock->advance(300);
  EXPECT_EQ(calendar.visibleDates().front(), dateAt(2025, 3, 18));
}

} // namespace
} // namespace zarizo
