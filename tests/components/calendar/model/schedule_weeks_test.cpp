// The schedule list's weeks: lists, growth, item geometry, first offset,
// scroll tracking and tap bands.
#include "components/calendar/model/schedule_weeks.h"

#include "calendar_test_support.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::at;
using test::item;

ScheduleMetrics metrics(double itemHeight = 46, int firstDay = 7) {
  ScheduleMetrics m;
  m.width = 1000;
  m.itemHeight = itemHeight;
  m.firstDayOfWeek = firstDay;
  return m;
}

struct Fixture {
  std::vector<CalendarItem> records;
  ScheduleWeeks weeks;
  explicit Fixture(ScheduleMetrics m = metrics()) {
    weeks.setRecords(&records);
    weeks.setMetrics(m);
  }
};

TEST(ScheduleWeekOpsTest, WeekStartsFollowTheFirstDayOfTheWeek) {
  const struct {
    WallTime date;
    int firstDay;
    WallTime start;
  } cases[] = {
      {at(2025, 3, 5), 7, at(2025, 3, 2)},  {at(2025, 3, 2), 7, at(2025, 3, 2)},
      {at(2025, 3, 8), 7, at(2025, 3, 2)},  {at(2025, 3, 5), 1, at(2025, 3, 3)},
      {at(2025, 3, 2), 1, at(2025, 2, 24)}, {at(2025, 3, 3), 1, at(2025, 3, 3)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ScheduleWeekOps::weekStart(c.date, c.firstDay), c.start)
        << test::text(c.date) << " " << c.firstDay;
}

TEST(ScheduleWeeksTest, TheFirstFillHoldsAHundredWeeksEachWay) {
  Fixture f;
  f.weeks.reset(at(2025, 3, 5));
  f.weeks.fill(std::nullopt, at(2025, 3, 5, 10), 600);
  ASSERT_EQ(f.weeks.nextDates().size(), 100u);
  ASSERT_EQ(f.weeks.previousDates().size(), 100u);
  EXPECT_EQ(f.weeks.nextDates().front(), at(2025, 3, 2));
  EXPECT_EQ(f.weeks.previousDates().front(), at(2025, 2, 23));
  EXPECT_EQ(f.weeks.previousDates().back(), addDays(at(2025, 3, 2), -700));
  // A week step across the spring change stays on midnight.
  for (const WallTime &d : f.weeks.nextDates())
    EXPECT_EQ(d, d.midnight());
  EXPECT_EQ(f.weeks.forwardRecords().count(0), 1u); // item 0 was built
}

TEST(ScheduleWeeksTest, TheListsGrowOnlyWithinTwentyWeeksOfTheirEnd) {
  const struct {
    int index;
    std::size_t next, previous;
  } cases[] = {{79, 100, 100}, {81, 200, 100}, {-79, 100, 100}, {-81, 100, 200}};
  for (const auto &c : cases) {
    Fixture f;
    f.weeks.reset(at(2025, 3, 5));
    f.weeks.fill(std::nullopt, at(2025, 3, 5, 10), 600);
    ASSERT_TRUE(f.weeks.item(c.index, at(2025, 3, 5, 10))) << c.index;
    EXPECT_EQ(f.weeks.nextDates().size(), c.next) << c.index;
    EXPECT_EQ(f.weeks.previousDates().size(), c.previous) << c.index;
  }
}

TEST(ScheduleWeeksTest, TheListStopsAtTheWeeksOfTheFixedBounds) {
  Fixture f;
  f.weeks.reset(at(9999, 12, 20));
  f.weeks.fill(std::nullopt, at(9999, 12, 20, 10), 600);
  // Forward it ends with the week that holds 9999-12-31 ...
  EXPECT_FALSE(f.weeks.item(static_cast<int>(f.weeks.nextDates().size()), at(9999, 12, 20)));
  EXPECT_LE(f.weeks.nextDates().back(), at(9999, 12, 31));
  EXPECT_GT(addDays(f.weeks.nextDates().back(), 7), at(9999, 12, 31));
  // ... and backward at the Sunday on or before 0001-01-01.
  Fixture g;
  g.weeks.reset(at(1, 1, 20));
  g.weeks.fill(std::nullopt, at(1, 1, 20, 10), 600);
  EXPECT_EQ(g.weeks.previousDates().back(), ScheduleWeekOps::sundayOnOrBefore(at(1, 1, 1)));
}

TEST(ScheduleWeeksTest, AStartNearTheLastDatePullsEarlierWeeksIn) {
  Fixture f;
  f.weeks.reset(at(9999, 12, 22));
  f.weeks.fill(std::nullopt, at(9999, 12, 22, 10), 800);
  // Two weeks would be 52 + 58 tall; earlier ones move over until the
  // estimate (20 or 26 per empty week) reaches 800.
  EXPECT_GT(f.weeks.nextDates().size(), 20u);
  EXPECT_EQ(f.weeks.nextDates().back(), ScheduleWeekOps::weekStart(at(9999, 12, 31), 7));
  EXPECT_EQ(f.weeks.displayDate(), f.weeks.nextDates().front());
}

struct HeightCase {
  const char *name;
  double itemHeight;
  std::vector<CalendarItem> records;
  double height;
};

TEST(ScheduleWeeksTest, ItemHeights) {
  const WallTime monday = at(2025, 3, 10);
  const HeightCase cases[] = {
      {"empty week", 46, {}, 26},
      {"one timed", 46, {item(monday.plusSeconds(9 * 3600), monday.plusSeconds(10 * 3600))}, 26 + 58},
      {"two timed",
       46,
       {item(monday.plusSeconds(9 * 3600), monday.plusSeconds(10 * 3600), "a"),
        item(monday.plusSeconds(11 * 3600), monday.plusSeconds(12 * 3600), "b")},
       26 + 110},
      // -1: h 50, h2 25; an all-day day counts 50 + 12.
      {"all-day at -1", -1, {item(monday, monday.endOfDay(), "a", true)}, 26 + 62},
  };
  for (const auto &c : cases) {
    Fixture f(metrics(c.itemHeight));
    f.records = c.records;
    f.weeks.reset(at(2025, 3, 5));
    f.weeks.setLists({at(2025, 3, 9)}, {at(2025, 3, 2)});
    const auto week = f.weeks.item(0, at(2025, 3, 5, 10));
    ASSERT_TRUE(week) << c.name;
    EXPECT_DOUBLE_EQ(week->height, c.height) << c.name;
  }
}

TEST(ScheduleWeeksTest, AnAllDayOnlyDayIsDrawnAsTallAsANoEventsRow) {
  Fixture f(metrics(-1));
  const WallTime monday = at(2025, 3, 10);
  f.records = {item(monday, monday.endOfDay(), "a", true)};
  f.weeks.reset(at(2025, 3, 5));
  f.weeks.setLists({at(2025, 3, 9)}, {at(2025, 3, 2)});
  const auto week = f.weeks.item(0, at(2025, 3, 5, 10));
  ASSERT_TRUE(week);
  const ScheduleRow &row = week->rows.back();
  ASSERT_EQ(row.kind, ScheduleRow::Kind::day);
  EXPECT_DOUBLE_EQ(row.listHeight, 37);
  EXPECT_DOUBLE_EQ(row.height, 60);
  EXPECT_DOUBLE_EQ(row.padding, 11.5);
}

TEST(ScheduleWeeksTest, ReferenceDatesGetNoEventsRows) {
  const struct {
    const char *name;
    WallTime display, now;
    double height;
    int noEventRows;
  } cases[] = {
      {"same day", at(2025, 3, 5), at(2025, 3, 5, 10), 26 + 58, 1},
      {"two days", at(2025, 3, 4), at(2025, 3, 6, 10), 26 + 58 + 58, 2},
      {"neither in the week", at(2025, 4, 4), at(2025, 4, 6, 10), 26, 0},
  };
  for (const auto &c : cases) {
    Fixture f;
    f.weeks.reset(c.display);
    f.weeks.setLists({at(2025, 3, 2)}, {at(2025, 2, 23)});
    const auto week = f.weeks.item(0, c.now);
    ASSERT_TRUE(week) << c.name;
    EXPECT_DOUBLE_EQ(week->height, c.height) << c.name;
    const auto rows = std::count_if(week->rows.begin(), week->rows.end(), [](const ScheduleRow &r) {
      return r.kind == ScheduleRow::Kind::noEvents;
    });
    EXPECT_EQ(rows, c.noEventRows) << c.name;
    if (c.noEventRows == 2) { // both after the week header, R apart
      EXPECT_DOUBLE_EQ(week->rows[2].top - week->rows[1].top, 58) << c.name;
    }
  }
}

TEST(ScheduleWeeksTest, MonthHeadersInsideAWeek) {
  const WallTime jan30 = at(2025, 1, 30, 9);
  const WallTime feb2 = at(2025, 2, 2, 9);
  const struct {
    const char *name;
    std::vector<CalendarItem> records;
    bool headerAtEnd;
  } cases[] = {
      {"January only", {item(jan30, jan30.plusSeconds(3600))}, true},
      {"a day in February",
       {item(jan30, jan30.plusSeconds(3600), "a"), item(feb2, feb2.plusSeconds(3600), "b")},
       false},
  };
  for (const auto &c : cases) {
    Fixture f;
    f.records = c.records;
    f.weeks.reset(at(2025, 6, 1));
    // 29 January to 4 February, followed by a week starting in February.
    f.weeks.setLists({at(2025, 1, 29), at(2025, 2, 5)}, {at(2025, 1, 22)});
    const auto week = f.weeks.item(0, at(2025, 6, 1, 10));
    ASSERT_TRUE(week) << c.name;
    const ScheduleItemRecord &record = f.weeks.forwardRecords().at(0);
    EXPECT_NE(record.intersectPoint, -1) << c.name;
    // The header sits where the record says, naming February.
    const auto header = std::find_if(week->rows.begin() + 1, week->rows.end(), [](const ScheduleRow &r) {
      return r.kind == ScheduleRow::Kind::monthHeader;
    });
    ASSERT_NE(header, week->rows.end()) << c.name;
    EXPECT_EQ(header->date, at(2025, 2, 1)) << c.name;
    EXPECT_DOUBLE_EQ(header->top, record.intersectPoint) << c.name;
    EXPECT_EQ(header == week->rows.end() - 1, c.headerAtEnd) << c.name;
    if (!c.headerAtEnd) { // just before the 2 February row
      EXPECT_EQ((header + 1)->date, at(2025, 2, 2)) << c.name;
    }
  }
}

TEST(ScheduleWeeksTest, BackwardItemsLieAboveTheAnchor) {
  Fixture f;
  const WallTime tuesday = at(2025, 2, 25, 9);
  f.records = {item(tuesday, tuesday.plusSeconds(3600))};
  f.weeks.reset(at(2025, 3, 5));
  f.weeks.fill(std::nullopt, at(2025, 3, 5, 10), 600);
  const auto week = f.weeks.item(-1, at(2025, 3, 5, 10));
  ASSERT_TRUE(week);
  EXPECT_EQ(week->start, at(2025, 2, 23));
  const ScheduleItemRecord &record = f.weeks.backwardRecords().at(0);
  EXPECT_DOUBLE_EQ(record.height, 26 + 58);
  ASSERT_EQ(record.rowPositions.size(), 1u);
  // The row's top is 20 below the item's top, which is 84 above the anchor.
  EXPECT_DOUBLE_EQ(record.rowPositions[0], -84 + 20);
  EXPECT_DOUBLE_EQ(week->top, -84);
}

TEST(ScheduleWeeksTest, AFarItemBuildsTheNearerOnesFirst) {
  Fixture f;
  f.weeks.reset(at(2025, 3, 5));
  f.weeks.fill(std::nullopt, at(2025, 3, 5, 10), 600);
  // A scroll-bar jump asks for week 60 before anything between was built.
  const auto far = f.weeks.item(60, at(2025, 3, 5, 10));
  ASSERT_TRUE(far);
  EXPECT_EQ(f.weeks.forwardRecords().size(), 61u);
  EXPECT_DOUBLE_EQ(far->top, f.weeks.forwardRecords().at(59).height);
  const auto back = f.weeks.item(-30, at(2025, 3, 5, 10));
  ASSERT_TRUE(back);
  EXPECT_EQ(f.weeks.backwardRecords().size(), 30u);
}

TEST(ScheduleWeeksTest, FirstOffset) {
  Fixture f;
  const WallTime wednesday = at(2025, 3, 5, 9);
  const WallTime thursday = at(2025, 3, 6, 9);
  f.records = {item(wednesday, wednesday.plusSeconds(3600), "a"),
               item(thursday, thursday.plusSeconds(3600), "b")};
  f.weeks.reset(at(2025, 3, 5));
  f.weeks.fill(std::nullopt, at(2025, 3, 5, 10), 600);
  const auto &record = f.weeks.forwardRecords().at(0);
  ASSERT_EQ(record.rowDates.size(), 2u);
  const struct {
    WallTime target;
    double offset;
  } cases[] = {
      {at(2025, 3, 2), 0},                      // the anchor week's own start
      {at(2025, 3, 4), 0},                      // before every row
      {at(2025, 3, 5), record.rowPositions[0]}, // on a row
      {at(2025, 3, 6), record.rowPositions[1]},
      {at(2025, 3, 8), record.rowPositions[1]}, // after every row: the last one
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(f.weeks.initialScrollPosition(at(2025, 3, 2), c.target), c.offset)
        << test::text(c.target);
}

TEST(ScheduleWeeksTest, ScrollTrackingReportsTheRowAtTheTopEdge) {
  Fixture f;
  const WallTime wednesday = at(2025, 3, 5, 9);
  f.records = {item(wednesday, wednesday.plusSeconds(3600))};
  f.weeks.reset(at(2025, 4, 20));
  f.weeks.fill(std::nullopt, at(2025, 4, 20, 10), 600);
  // Anchor week 20-26 April; the week of 2 March lies 7 weeks back.
  for (int k = -1; k >= -7; --k)
    ASSERT_TRUE(f.weeks.item(k, at(2025, 4, 20, 10)));
  const ScheduleItemRecord &march = f.weeks.backwardRecords().at(6);
  ASSERT_EQ(march.rowPositions.size(), 1u);
  const double row = march.rowPositions[0];
  const struct {
    const char *name;
    double offset;
    std::optional<WallTime> current;
    std::optional<WallTime> scrolled;
  } cases[] = {
      {"offset 0 is the anchor week", 0, at(2025, 4, 20), at(2025, 4, 20)},
      {"offset -1 is the week before", -1, at(2025, 4, 13), at(2025, 4, 13)},
      {"in the week header", row - 10, at(2025, 3, 2), std::nullopt},
      {"in the day row", row + 1, at(2025, 3, 2), at(2025, 3, 5)},
  };
  for (const auto &c : cases) {
    const auto report = f.weeks.track(c.offset);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->currentDate, *c.current) << c.name;
    EXPECT_EQ(report->scrolledDate, c.scrolled) << c.name;
  }
  EXPECT_FALSE(f.weeks.track(f.weeks.builtBottom() + 1));
}

TEST(ScheduleWeekOpsTest, TapBandsAndListRectangles) {
  const ScheduleMetrics m = metrics();
  const WallTime monday = at(2025, 3, 10, 9);
  std::vector<CalendarItem> items = {item(monday, monday.plusSeconds(3600), "a"),
                                     item(monday.plusSeconds(7200), monday.plusSeconds(9000), "b")};
  const struct {
    double y;
    std::optional<std::size_t> hit;
  } taps[] = {{5, std::nullopt}, {6, 0}, {57.9, 0}, {58, 1}, {109.9, 1}, {110, std::nullopt}};
  for (const auto &t : taps)
    EXPECT_EQ(ScheduleWeekOps::tapIndex(items, t.y, m), t.hit) << t.y;

  const auto rects = ScheduleWeekOps::dayList(items, m, true);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, QRectF(0, 5, m.listWidth() - 8, 46));
  EXPECT_DOUBLE_EQ(rects[0].cornerRadius, 4.6);
  EXPECT_DOUBLE_EQ(rects[1].rect.top(), 57);
  ScheduleMetrics tall = m;
  tall.itemHeight = 60;
  EXPECT_DOUBLE_EQ(ScheduleWeekOps::dayList(items, tall, true)[0].cornerRadius, 5);
  // The mobile layout gives an all-day appointment the all-day height.
  ScheduleMetrics narrow = metrics(-1);
  std::vector<CalendarItem> allDay = {item(monday.midnight(), monday.endOfDay(), "c", true)};
  EXPECT_DOUBLE_EQ(ScheduleWeekOps::dayList(allDay, narrow, false)[0].rect.height(), 25);
  EXPECT_DOUBLE_EQ(ScheduleWeekOps::dayList(allDay, narrow, true)[0].rect.height(), 50);
}

TEST(ScheduleWeekOpsTest, AMeetingAcrossMidnightIsListedOnBothDays) {
  std::vector<CalendarItem> records = {item(at(2025, 3, 4, 23), at(2025, 3, 5, 1))};
  const auto grouped = ScheduleWeekOps::groupByDay(records, at(2025, 3, 2), at(2025, 3, 8));
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped.begin()->first, at(2025, 3, 4));
  EXPECT_TRUE(ScheduleWeekOps::isLong(records[0]));
}

} // namespace
} // namespace zarizo
