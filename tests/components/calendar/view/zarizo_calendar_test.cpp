// The component's paging, wheel steps and minute tick on a virtual clock.
#include "components/calendar/view/zarizo_calendar.h"

#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/time_ruler.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/controls/zoom/zoom_factor.h"
#include "support/event_wait.h"
#include "support/virtual_clock.h"

#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

WallTime wall(int y, int m, int d, int h = 0) {
  return WallTime::fromFields(y, m, d, h);
}

struct WheelCase {
  double delta;
  int dayCount;
  int days;
};

class ShiftWheelTest : public ::testing::TestWithParam<WheelCase> {};

TEST_P(ShiftWheelTest, DaysPerDelta) {
  EXPECT_EQ(shiftWheelDays(GetParam().delta, GetParam().dayCount), GetParam().days);
}

INSTANTIATE_TEST_SUITE_P(Deltas, ShiftWheelTest,
                         ::testing::Values(WheelCase{39, 7, 0}, WheelCase{80, 7, 2}, WheelCase{-400, 7, -7},
                                           WheelCase{0, 7, 0}, WheelCase{-40, 1, -1}, WheelCase{400, 3, 3}));

TEST(ZoneLabelTest, ShortNames) {
  const std::pair<const char *, const char *> cases[] = {
      {"America/New_York", "New York"}, {"UTC", "UTC"}, {"America/Argentina/Buenos_Aires", "Buenos Aires"}};
  for (const auto &[zone, shown] : cases)
    EXPECT_EQ(shortZoneName(QString::fromLatin1(zone)), QString::fromLatin1(shown));
}

TEST(MinuteTickTest, FiresAtEveryMinuteBoundary) {
  const struct {
    qint64 now, wait;
  } cases[] = {{0, 60000}, {59999, 1}, {60000, 60000}, {1'765'000'012'345, 7655}};
  for (const auto &c : cases)
    EXPECT_EQ(msToNextMinute(c.now), c.wait) << c.now;
}

TEST(ZarizoCalendarTest, PagesRotateAndStepByCalendarDays) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar; // no callbacks: moves must not need them
  calendar.resize(760, 600);
  // The week of the spring change in Central Europe and the one after.
  calendar.setDisplayDate(wall(2025, 3, 26));
  ASSERT_EQ(calendar.visibleDates().size(), 7u);
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 24));
  const int slot = calendar.pager().currentSlot();
  CalendarPage *next = calendar.pager().page(1);
  calendar.forward();
  EXPECT_EQ(calendar.pager().page(0), next); // the next page became current, not rebuilt
  EXPECT_EQ(calendar.pager().currentSlot(), (slot + 1) % 3);
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 31));
  EXPECT_EQ(calendar.pager().page(1)->dates().front(), wall(2025, 4, 7));
  EXPECT_EQ(calendar.pager().page(-1)->dates().front(), wall(2025, 3, 24));
  calendar.backward();
  calendar.backward();
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 17));
  for (int role = -1; role <= 1; ++role)
    for (const WallTime &d : calendar.pager().page(role)->dates())
      EXPECT_EQ(d, d.midnight());
}

TEST(ZarizoCalendarTest, AWeekPageStartsOnItsDisplayDateWhenTheScreenAsks) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  CalendarParameters parameters = calendar.parameters();
  parameters.weekStartDay = 7;
  calendar.setParameters(parameters);
  calendar.setDisplayDate(wall(2025, 3, 26));                    // a Wednesday
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 23)); // the Sunday before
  parameters.weekFromDisplayDate = true;
  calendar.setParameters(parameters);
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 26));
  calendar.forward();
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 4, 2)); // a week on, still a Wednesday
  // Month pages still follow the week's first day.
  calendar.setView(CalendarView::month);
  EXPECT_EQ(calendar.visibleDates().front().weekday(), 7);
}

TEST(ZarizoCalendarTest, MonthPagesStepByMonths) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.setView(CalendarView::month);
  calendar.setDisplayDate(wall(2025, 1, 20));
  ASSERT_EQ(calendar.visibleDates().size(), 42u);
  EXPECT_EQ(calendar.visibleDates().front(), wall(2024, 12, 30)); // the Monday before 1 January
  calendar.forward();
  EXPECT_EQ(calendar.visibleDates()[15].month(), 2);
  EXPECT_EQ(calendar.pager().page(1)->dates()[15].month(), 3);
  EXPECT_EQ(calendar.pager().page(-1)->dates()[15].month(), 1);
  // Shift+wheel turns whole months: any step down is the next one.
  QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, -30), Qt::NoButton,
                    Qt::ShiftModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&calendar, &wheel);
  clock->advance(300); // after the slide
  EXPECT_EQ(calendar.visibleDates()[15].month(), 3);
}

// After a month move the date on show is the first of the month on show,
// not the grid's first date (a day of the month before); every month cell is
// built with the dates of its own grid, also those of the pages either side
// that are built ahead.
TEST(ZarizoCalendarTest, AMonthMoveShowsTheFirstOfTheMonthAndCellsKnowTheirGrid) {
  test::ScopedVirtualClock clock;
  CalendarController controller; // outlives the calendar that listens to it
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  int misplaced = 0, built = 0;
  CalendarParameters parameters = calendar.parameters();
  parameters.monthCellBuilder = [&](WallTime date,
                                    const std::vector<WallTime> &visible) -> std::unique_ptr<MonthCellTile> {
    ++built;
    if (visible.size() != 42 || date < visible.front() || date > visible.back())
      ++misplaced;
    return nullptr;
  };
  calendar.setParameters(parameters);
  controller.view = CalendarView::month;
  controller.displayDate = wall(2026, 11, 20);
  calendar.setController(&controller);
  ASSERT_EQ(calendar.visibleDates().size(), 42u);
  const struct {
    bool forward;
    WallTime shown;
  } steps[] = {{true, wall(2026, 12, 1)},
               {true, wall(2027, 1, 1)},
               {false, wall(2026, 12, 1)},
               {false, wall(2026, 11, 1)}};
  for (const auto &step : steps) {
    step.forward ? calendar.forward() : calendar.backward();
    ASSERT_TRUE(controller.displayDate.has_value());
    EXPECT_EQ(*controller.displayDate, step.shown) << step.shown.year() << "-" << step.shown.month();
    EXPECT_EQ(calendar.visibleDates()[15].month(), step.shown.month());
  }
  EXPECT_GT(built, 0);
  EXPECT_EQ(misplaced, 0);
}

TEST(ZarizoCalendarTest, ShiftWheelMovesByDaysAndControlWheelGoesToTheScreen) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.setView(CalendarView::threeDays);
  calendar.setDisplayDate(wall(2025, 3, 10));
  std::vector<int> controlDeltas;
  int viewChanges = 0;
  calendar.setCallbacks(
      {[&](const auto &) { ++viewChanges; }, {}, [&](int d) { controlDeltas.push_back(d); }});
  const auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&calendar, &event);
  };
  wheel(-240, Qt::ShiftModifier); // two notches down: 80 logical pixels, two days later
  clock->advance(300);            // the pages slide there first
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 12));
  EXPECT_EQ(viewChanges, 1);
  wheel(-240, Qt::ControlModifier);
  EXPECT_EQ(controlDeltas, std::vector<int>{80});
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 12));
  // At zoom 2 the same two notches cover 40 logical pixels: one day.
  setAppZoomFactor(2);
  wheel(-240, Qt::ShiftModifier);
  setAppZoomFactor(1);
  clock->advance(300);
  EXPECT_EQ(calendar.visibleDates().front(), wall(2025, 3, 13));
}

TEST(ZarizoCalendarTest, PlainWheelScrollsRulerAndPagesTogether) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.show();
  QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, -360), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&calendar, &event);
  const int offset = calendar.pager().rulerBar()->value();
  EXPECT_GT(offset, 0);
  for (int role = -1; role <= 1; ++role)
    EXPECT_EQ(calendar.pager().page(role)->verticalBar()->value(), offset) << role;
}

// A time late in the day cut short by the end of the hours stays the aim
// while the hours get more room to scroll (fewer shown, as when the all-day
// row grows), until a wheel scrolls them elsewhere.
TEST(ZarizoCalendarTest, ALateScrollTargetFollowsAGrowingRangeUntilTheHoursAreScrolled) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(760, 700);
  calendar.show();
  QScrollBar &bar = *calendar.pager().page(0)->verticalBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.maximum() > 0; }, 2000));
  calendar.setDisplayDate(wall(2025, 3, 26, 22));
  const int wanted = static_cast<int>(std::lround(22 * calendar.pager().slotHeight() * calendarZoom()));
  ASSERT_LT(bar.maximum(), wanted);
  EXPECT_EQ(bar.value(), bar.maximum());
  const int first = bar.maximum();
  calendar.resize(760, 500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.maximum() > first; }, 2000));
  EXPECT_EQ(bar.value(), std::min(wanted, bar.maximum()));
  // The wheel takes over: more room later leaves the hours where it put them.
  QWheelEvent up(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&calendar, &up);
  const int scrolled = bar.value();
  ASSERT_LT(scrolled, std::min(wanted, bar.maximum()));
  const int second = bar.maximum();
  calendar.resize(760, 400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.maximum() > second; }, 2000));
  EXPECT_EQ(bar.value(), scrolled);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(ZarizoCalendarTest, AnUnknownZoneIsReportedAndTimesStayInDeviceTime) {
  test::ScopedVirtualClock clock;
  const struct {
    const char *zone;
    bool reported;
    const char *used;
  } cases[] = {{"Europe/Berlin", false, "Europe/Berlin"}, {"Mars/Olympus", true, ""}, {"", false, ""}};
  for (const auto &c : cases) {
    ZarizoCalendar calendar;
    QString error;
    calendar.setCallbacks({{}, {}, {}, [&](const QString &message) { error = message; }});
    calendar.setZones(QString::fromLatin1(c.zone), QString());
    EXPECT_EQ(!error.isEmpty(), c.reported) << c.zone;
    EXPECT_EQ(calendar.timeZone(), QString::fromLatin1(c.used)) << c.zone;
  }
}

TEST(ZarizoCalendarTest, TheAllDayChoiceIsReportedOnlyWhenItChanges) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  std::vector<bool> stored;
  calendar.setCallbacks({{}, [&](bool expanded) { stored.push_back(expanded); }, {}, {}});
  calendar.setAllDayExpanded(true); // the stored preference at start
  calendar.setAllDayExpanded(true); // unchanged: nothing reported
  calendar.setAllDayExpanded(false);
  EXPECT_EQ(stored, (std::vector<bool>{true, false}));
  EXPECT_FALSE(calendar.isAllDayExpanded());
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// Plain appointments that count which items the engine reads.
class CountingSource final : public CalendarItemSource {
public:
  std::vector<Appointment> items;
  mutable std::vector<int> reads;
  // Items asked for by an index the list does not have (an item of an
  // earlier list).
  mutable std::vector<int> outside;

  int count() const override { return static_cast<int>(items.size()); }
  QDateTime getStartTime(int i) const override {
    reads.push_back(i);
    return DeviceZone::toDateTime(at(i).startTime);
  }
  QDateTime getEndTime(int i) const override { return DeviceZone::toDateTime(at(i).endTime); }
  QString getRecurrenceRule(int i) const override { return at(i).recurrenceRule; }
  std::vector<QDateTime> skippedOccurrenceDates(int) const override { return {}; }
  QString subject(int i) const override { return at(i).subject; }
  bool isAllDay(int i) const override { return at(i).isAllDay; }
  quint32 color(int i) const override { return at(i).color; }
  QString seriesId(int) const override { return {}; }
  QString itemId(int i) const override { return at(i).id; }
  std::any itemAt(int i) const override {
    if (i < 0 || i >= count()) {
      outside.push_back(i);
      return Appointment(WallTime(), WallTime(), false, QStringLiteral("outside the list"));
    }
    return at(i);
  }
  std::any itemFromAppointment(int, const Appointment &a) const override { return a; }
  bool removeItem(int i) override {
    if (i < 0 || i >= count())
      return false;
    items.erase(items.begin() + i);
    return true;
  }
  int appendItem(const std::any &object) override {
    items.push_back(std::any_cast<Appointment>(object));
    return count() - 1;
  }

private:
  const Appointment &at(int i) const { return items[static_cast<std::size_t>(i)]; }
};

Appointment plain(const char *id, WallTime start) {
  Appointment a(start, start.plusSeconds(3600), false, QString::fromLatin1(id));
  a.id = a.subject;
  return a;
}

Appointment allDay(const QString &id, WallTime day) {
  Appointment a(day, day.plusSeconds(3600), true, id);
  a.id = id;
  return a;
}

// What the records say: each one's subject at the index it names.
std::vector<std::pair<QString, int>> recordIndices(const ZarizoCalendar &calendar) {
  std::vector<std::pair<QString, int>> out;
  for (const CalendarItem &r : calendar.records())
    out.emplace_back(r.subject, r.sourceIndex);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ZarizoCalendarTest, AddsAndRemovalsTouchOnlyTheirItems) {
  const struct {
    const char *name;
    ItemSourceChange change;
    std::vector<int> indices;       // removed before the notice, or appended
    std::vector<int> expectedReads; // items the engine read again
    std::vector<std::pair<QString, int>> after;
  } cases[] = {
      {"add one", ItemSourceChange::add, {3}, {3}, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}}},
      {"remove the middle", ItemSourceChange::remove, {1}, {}, {{"a", 0}, {"c", 1}}},
      {"remove two", ItemSourceChange::remove, {2, 0}, {}, {{"b", 0}}},
      {"add past the end", ItemSourceChange::add, {7}, {}, {{"a", 0}, {"b", 1}, {"c", 2}}},
      {"reset", ItemSourceChange::reset, {}, {0, 1, 2}, {{"a", 0}, {"b", 1}, {"c", 2}}},
  };
  for (const auto &c : cases) {
    test::ScopedVirtualClock clock;
    CountingSource source;
    for (const char *id : {"a", "b", "c"})
      source.items.push_back(plain(id, wall(2025, 3, 26, 9 + static_cast<int>(source.items.size()))));
    ZarizoCalendar calendar;
    calendar.resize(760, 600);
    calendar.setView(CalendarView::week);
    calendar.setDisplayDate(wall(2025, 3, 26));
    calendar.setSource(&source);
    ASSERT_EQ(calendar.records().size(), 3u) << c.name;
    if (c.change == ItemSourceChange::remove) {
      std::vector<int> order = c.indices;
      std::sort(order.rbegin(), order.rend());
      for (int i : order)
        source.removeItem(i);
    } else if (c.change == ItemSourceChange::add && c.indices.front() < 4) {
      source.appendItem(plain("d", wall(2025, 3, 27, 9)));
    }
    source.reads.clear();
    source.notifyListeners(c.change, c.indices);
    EXPECT_EQ(source.reads, c.expectedReads) << c.name;
    EXPECT_EQ(recordIndices(calendar), c.after) << c.name;
    // The page shows what the records now hold.
    EXPECT_EQ(calendar.pager().page(0)->placement().visibleAppointments.size(), c.after.size()) << c.name;
  }
}

// A new hour height through the parameters lays out the pages, the ruler
// and the time under the pointer again: 10:00 sits at ten hours down.
TEST(ZarizoCalendarTest, ANewSlotHeightRelaysTheHours) {
  test::ScopedVirtualClock clock;
  CountingSource source;
  source.items.push_back(plain("a", wall(2025, 3, 26, 10)));
  CalendarController controller; // outlives the calendar that listens to it
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.setView(CalendarView::week);
  calendar.setDisplayDate(wall(2025, 3, 26));
  calendar.setSource(&source);
  calendar.show();
  for (double height : {40.0, 80.0, 34.0, 300.0}) {
    CalendarParameters parameters = calendar.parameters();
    parameters.timeGridSettings.timeIntervalHeight = height;
    calendar.setParameters(parameters);
    for (int role = -1; role <= 1; ++role)
      EXPECT_DOUBLE_EQ(calendar.pager().page(role)->frame().slotHeight, height) << height << " " << role;
    const auto &views = calendar.pager().page(0)->itemLayout().views();
    ASSERT_EQ(views.size(), 1u) << height;
    ASSERT_TRUE(views.front()->rect) << height;
    EXPECT_NEAR(views.front()->rect->top(), 10 * height, 1) << height;
    EXPECT_NEAR(views.front()->rect->height(), height, 1) << height;
    // The ruler scrolls as far as the pages do.
    EXPECT_EQ(calendar.pager().rulerBar()->maximum(), calendar.pager().page(0)->verticalBar()->maximum())
        << height;
  }
  calendar.setController(&controller);
  calendar.pager().page(0)->verticalBar()->setValue(5 * 300);
  const std::optional<WallTime> aimed = controller.getCurrentTargetedDisplayDate();
  ASSERT_TRUE(aimed);
  EXPECT_EQ(aimed->hour(), 5);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// New builders rebuild the tiles of every layer, also of the day layer a
// month page hides: it must hold nothing of records replaced since.
TEST(ZarizoCalendarTest, NewBuildersAfterNewRecordsSeeOnlyCurrentItems) {
  test::ScopedVirtualClock clock;
  CountingSource source;
  for (int i = 0; i < 30; ++i)
    source.items.push_back(
        plain(QStringLiteral("old%1").arg(i).toLatin1().constData(), wall(2025, 3, 24 + i % 7, 8 + i % 8)));
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.setView(CalendarView::week);
  calendar.setDisplayDate(wall(2025, 3, 26));
  calendar.setSource(&source);
  calendar.show();
  calendar.setView(CalendarView::month);
  source.items.clear();
  source.items.push_back(plain("new", wall(2025, 3, 26, 9)));
  source.notifyListeners(ItemSourceChange::reset, {});
  std::vector<QString> seen;
  CalendarParameters parameters = calendar.parameters();
  parameters.appointmentBuilder =
      [&seen](const AppointmentBuildInfo &info) -> std::unique_ptr<AppointmentTile> {
    for (const std::any &a : info.appointments)
      if (const Appointment *item = std::any_cast<Appointment>(&a))
        seen.push_back(item->subject);
    return nullptr;
  };
  calendar.setParameters(parameters);
  for (const QString &subject : seen)
    EXPECT_EQ(subject, QStringLiteral("new"));
}

class PlainTile final : public AppointmentTile {
public:
  void paint(QPainter &, const QRectF &) const override {}
};

// The week of 26 March 2025 over 30 all-day items "old0".."old29" spread
// over three weeks around it.
void showWeekOfThirtyAllDayItems(CountingSource &source, ZarizoCalendar &calendar) {
  for (int i = 0; i < 30; ++i)
    source.items.push_back(allDay(QStringLiteral("old%1").arg(i), wall(2025, 3, 17).plusDays(i % 21)));
  calendar.resize(760, 600);
  calendar.setView(CalendarView::week);
  calendar.setDisplayDate(wall(2025, 3, 26));
  calendar.setSource(&source);
}

// The band's tiles are made again whenever a screen hands in a new builder,
// from the bars the band holds. A page that left the day-type views has no
// band and keeps none of its bars; a page waiting out of sight (behind the
// schedule) while its source changed holds the source's new items. Either
// way the builder is given only items the source has now, and never an
// item by an index of an earlier list.
TEST(ZarizoCalendarTest, ANewAllDayBuilderSeesOnlyTheBarsTheBandHoldsNow) {
  const struct {
    const char *name;
    CalendarView view;     // where the calendar goes from the week page
    bool replaceItems;     // the source then holds the one item "new"
    std::size_t bandTiles; // on the current page afterwards (none beside it)
    std::vector<std::string> seen;
  } cases[] = {
      {"to the month", CalendarView::month, false, 0, {}},
      {"to the timeline week", CalendarView::timelineWeek, false, 0, {}},
      {"to the month, then a new list", CalendarView::month, true, 0, {}},
      {"to the schedule, then a new list", CalendarView::schedule, true, 1, {"new"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedVirtualClock clock;
    CountingSource source;
    ZarizoCalendar calendar;
    showWeekOfThirtyAllDayItems(source, calendar);
    CalendarParameters parameters = calendar.parameters();
    parameters.allDayAppointmentBuilder = [](const AppointmentBuildInfo &) {
      return std::make_unique<PlainTile>();
    };
    calendar.setParameters(parameters);
    calendar.show();
    ASSERT_GT(calendar.pager().page(0)->allDayLayer()->tileCount(), 0u) << "the week shows its bars";
    calendar.setView(c.view);
    if (c.replaceItems) {
      source.items = {allDay(QStringLiteral("new"), wall(2025, 3, 26))};
      source.notifyListeners(ItemSourceChange::reset, {});
    }
    std::vector<std::string> seen;
    parameters.allDayAppointmentBuilder = [&seen](const AppointmentBuildInfo &info) {
      for (const std::any &a : info.appointments)
        if (const Appointment *item = std::any_cast<Appointment>(&a))
          seen.push_back(item->subject.toStdString());
      return std::make_unique<PlainTile>();
    };
    calendar.setParameters(parameters);
    EXPECT_EQ(seen, c.seen);
    EXPECT_TRUE(source.outside.empty()) << "an item was read by an index the list does not have";
    EXPECT_EQ(calendar.pager().page(0)->allDayLayer()->tileCount(), c.bandTiles);
    for (int role : {-1, 1})
      EXPECT_EQ(calendar.pager().page(role)->allDayLayer()->tileCount(), 0u) << role;
  }
}

// A switch to the month and back takes the component's records again only
// when the source changed in between: unchanged, the week page draws the
// same copy (and its expanded series); changed in any way, it draws
// exactly the records the component has now.
TEST(ZarizoCalendarTest, AViewSwitchKeepsItsCopyOfTheRecordsUntilTheSourceChanges) {
  enum class Change { none, add, remove, reset };
  const struct {
    const char *name;
    Change change;
    std::size_t records;
  } cases[] = {
      {"unchanged", Change::none, 30},
      {"an item added", Change::add, 31},
      {"an item removed", Change::remove, 29},
      {"a new list", Change::reset, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedVirtualClock clock;
    CountingSource source;
    ZarizoCalendar calendar;
    showWeekOfThirtyAllDayItems(source, calendar);
    calendar.show();
    const PageRecords::List before = calendar.pager().page(0)->recordList();
    calendar.setView(CalendarView::month);
    switch (c.change) {
    case Change::none:
      break;
    case Change::add:
      source.items.push_back(allDay(QStringLiteral("added"), wall(2025, 3, 25)));
      source.notifyListeners(ItemSourceChange::add, {30});
      break;
    case Change::remove:
      source.items.erase(source.items.begin() + 9);
      source.notifyListeners(ItemSourceChange::remove, {9});
      break;
    case Change::reset:
      source.items = {allDay(QStringLiteral("new"), wall(2025, 3, 26))};
      source.notifyListeners(ItemSourceChange::reset, {});
      break;
    }
    calendar.setView(CalendarView::week);
    CalendarPage *page = calendar.pager().page(0);
    EXPECT_EQ(page->recordList() == before, c.change == Change::none);
    ASSERT_EQ(calendar.records().size(), c.records);
    EXPECT_TRUE(page->holdsRecords(calendar.records()));
    for (int role : {-1, 1})
      EXPECT_TRUE(calendar.pager().page(role)->holdsRecords(calendar.records())) << role;
  }
}

// A source may end before the calendar that shows it. Its items go with
// it: nothing draws or builds a tile from them afterwards, and the calendar
// leaves it alone when it ends in its turn. A copy of the source is another
// source, and its end takes nothing.
TEST(ZarizoCalendarTest, ASourceThatEndsFirstTakesItsItemsAlong) {
  test::ScopedVirtualClock clock;
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.setView(CalendarView::week);
  calendar.setDisplayDate(wall(2025, 3, 26));
  calendar.show();
  {
    CountingSource source;
    source.items = {plain("timed", wall(2025, 3, 26, 9)),
                    allDay(QStringLiteral("all day"), wall(2025, 3, 26))};
    calendar.setSource(&source);
    { const CountingSource copy = source; }
    ASSERT_EQ(calendar.records().size(), 2u) << "a copy's end took the items";
  }
  EXPECT_TRUE(calendar.records().empty());
  std::vector<std::string> seen;
  const auto builder = [&seen](const AppointmentBuildInfo &info) -> std::unique_ptr<AppointmentTile> {
    for (const std::any &a : info.appointments)
      if (const Appointment *item = std::any_cast<Appointment>(&a))
        seen.push_back(item->subject.toStdString());
    return std::make_unique<PlainTile>();
  };
  CalendarParameters parameters = calendar.parameters();
  parameters.appointmentBuilder = builder;
  parameters.allDayAppointmentBuilder = builder;
  calendar.setParameters(parameters);
  for (int role : {-1, 0, 1}) {
    EXPECT_EQ(calendar.pager().page(role)->itemLayer()->tileCount(), 0u) << role; // made when asked for
    EXPECT_EQ(calendar.pager().page(role)->allDayLayer()->tileCount(), 0u) << role;
  }
  EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// Red pixels in the top-left corner of the month cell at (row, column) of
// a 700 x 600 grid under the 24-pixel day names.
int redInNumberCorner(const QImage &image, int row, int column) {
  int red = 0;
  for (int y = 24 + row * 100; y < 24 + row * 100 + 24; ++y)
    for (int x = column * 100; x < column * 100 + 30; ++x) {
      const QColor c = image.pixelColor(x, y);
      red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
    }
  return red;
}

// Without a screen's own cells the month page marks today's number in the
// highlight colour, and the mark follows the clock past midnight.
TEST(MonthPageTodayTest, TodaysNumberTakesTheHighlightColour) {
  test::ScopedVirtualClock clock;
  WallTime now = wall(2025, 3, 12, 9);
  CalendarPage page([&] { return now; });
  page.resize(700, 624);
  ViewHeaderLook look;
  look.dateStyle.color = QColor(Qt::black);
  look.dayStyle.color = QColor(Qt::black);
  look.todayHighlightColor = QColor(220, 0, 0);
  page.setLook(look, QColor(Qt::gray));
  const std::vector<CalendarItem> none;
  // The March page, Monday 24 February to Sunday 6 April: the 12th is row
  // 2, column 2.
  page.setPage(CalendarView::month, getVisibleDates(wall(2025, 3, 1), {}, 1, 42), &none, false);
  const auto paint = [&] {
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    page.render(&image);
    return image;
  };
  QImage image = paint();
  EXPECT_GT(redInNumberCorner(image, 2, 2), 0);
  EXPECT_EQ(redInNumberCorner(image, 2, 3), 0);
  EXPECT_EQ(redInNumberCorner(image, 2, 1), 0);
  now = WallTime::fromFields(2025, 3, 13, 0, 1);
  page.tickMinute();
  image = paint();
  EXPECT_EQ(redInNumberCorner(image, 2, 2), 0);
  EXPECT_GT(redInNumberCorner(image, 2, 3), 0);
}

// The now line is painted at the minute of each paint; the component's
// minute tick asks for that paint at every whole minute, so a page left open
// shows the line moving although nothing else happens.
TEST(MinuteTickTest, TheNowLineIsRepaintedAtEveryWholeMinute) {
  test::ScopedVirtualClock clock;
  // Half a minute past ten on the calendar's own clock.
  qint64 ms = QDateTime(QDate(2025, 3, 12), QTime(10, 0, 30), QTimeZone::utc()).toMSecsSinceEpoch();
  const WallTime shifted = DeviceZone::wallClockAt(ms);
  ms += (WallTime::fromFields(2025, 3, 12, 10, 0, 30).secs - shifted.secs) * 1000;
  clock->setNow(ms);
  ASSERT_EQ(DeviceZone::wallClockAt(ms), WallTime::fromFields(2025, 3, 12, 10, 0, 30));
  ZarizoCalendar calendar;
  calendar.resize(760, 600);
  calendar.setDisplayDate(wall(2025, 3, 12, 9));
  calendar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
  clock->advance(400); // past the band's animations
  QCoreApplication::processEvents();
  CurrentTimeIndicator *line = nullptr;
  for (CurrentTimeIndicator *c : calendar.pager().page(0)->findChildren<CurrentTimeIndicator *>())
    line = c;
  ASSERT_NE(line, nullptr);
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  line->installEventFilter(&counter);
  // The line's row in a fresh rendering: the minute it is drawn at.
  const auto lineRow = [&] {
    QImage image(line->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    line->render(&image);
    // Wednesday's column, the third of seven.
    const int x = static_cast<int>(image.width() * 2.5 / 7);
    for (int y = 0; y < image.height(); ++y)
      if (qRed(image.pixel(x, y)) > 150 && qGreen(image.pixel(x, y)) < 100)
        return y;
    return -1;
  };
  const double hour = calendar.pager().slotHeight();
  EXPECT_NEAR(lineRow(), 10 * hour, 2);
  for (int minute = 1; minute <= 3; ++minute) {
    const int before = counter.paints;
    clock->advance(minute == 1 ? 30'000 : 60'000);
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints > before; })) << minute;
    EXPECT_NEAR(lineRow(), (10 + minute / 60.0) * hour, 2) << minute;
  }
}

} // namespace
} // namespace zarizo
