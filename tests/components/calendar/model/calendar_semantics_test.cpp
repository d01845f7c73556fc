// Accessibility entries of the page layers.
#include "calendar_test_support.h"
#include "components/calendar/model/calendar_semantics.h"

#include <gtest/gtest.h>

using namespace zarizo;
using zarizo::test::at;

namespace {

TEST(CalendarSemanticsTest, TimeGridSlots) {
  const auto week = getVisibleDates(at(2025, 3, 3), {}, 1, 7);
  const auto entries = CalendarSemantics::timeGrid(week, false, 24, 40, 60, 700);
  // Seven days of 24 slots make 168 entries, each 700 / 7 = 100 wide and 40 high.
  ASSERT_EQ(entries.size(), 168u);
  for (const auto &e : entries)
    EXPECT_EQ(e.rect.size(), QSizeF(100, 40));
  // Entries run day by day, so this is day 2 at 10 o'clock: left 2 * 100, top 10 * 40.
  const SemanticsEntry &third = entries[2 * 24 + 10];
  EXPECT_EQ(third.rect.topLeft(), QPointF(200, 400));
  EXPECT_EQ(third.label, QStringLiteral("10 AM, 05 March 2025"));
  // Right to left, the first day takes the last column, 700 - 100 = 600, and the next one lies to
  // its left. The order of the entries stays the same.
  const auto rtl = CalendarSemantics::timeGrid(week, true, 24, 40, 60, 700);
  EXPECT_EQ(rtl.front().rect.left(), 600);
  EXPECT_EQ(rtl[24].rect.left(), 500);
}

TEST(CalendarSemanticsTest, TimelineSlotsAndDays) {
  const auto month = CalendarDateOps::getCurrentMonthDates(getVisibleDates(at(2025, 3, 1), {}, 7, 42));
  // With one slot of 1440 minutes per day, the label names the weekday and the date instead of a
  // time.
  const auto days = CalendarSemantics::timeline(month, false, 1, 60, 1440, 31 * 60, 200);
  ASSERT_EQ(days.size(), 31u);
  EXPECT_EQ(days[4].label, QStringLiteral("Wednesday, 05 March 2025"));
  const auto week = getVisibleDates(at(2025, 3, 3), {}, 1, 7);
  // Hourly slots follow each other across the days, so index 1 is 1 AM on the first day.
  const auto slots = CalendarSemantics::timeline(week, false, 24, 60, 60, 7 * 24 * 60, 200);
  EXPECT_EQ(slots.size(), 168u);
  EXPECT_EQ(slots[1].label, QStringLiteral("1 AM, 03 March 2025"));
}

TEST(CalendarSemanticsTest, MonthCells) {
  // 1 March 2025 is a Saturday, so a grid with Sunday weeks starts on 23 February. Its 7 by 6
  // cells are 100 by 100 in an area of 700 by 600.
  const auto dates = getVisibleDates(at(2025, 3, 1), {}, 7, 42);
  const auto entries =
      CalendarSemantics::monthGrid(dates, true, at(2025, 2, 25), calendarMaxDate(), {3}, false, 700, 600);
  ASSERT_EQ(entries.size(), 42u);
  EXPECT_EQ(entries[0].rect, QRectF(600, 0, 100, 100));
  EXPECT_EQ(entries[7].rect, QRectF(600, 100, 100, 100));
  // 23 February lies before the minimum of the 25th and is disabled. The 26th is past it and
  // carries only the blackout note.
  EXPECT_EQ(entries[0].label, QStringLiteral("Sun, 23 February 2025, Disabled date"));
  EXPECT_EQ(entries[3].label, QStringLiteral("Wed, 26 February 2025, Blackout date"));
  EXPECT_EQ(entries[8].label, QStringLiteral("Mon, 03 March 2025"));
  // The flag ahead of the sizes, now true, leaves the layer without entries.
  EXPECT_TRUE(
      CalendarSemantics::monthGrid(dates, false, calendarMinDate(), calendarMaxDate(), {}, true, 700, 600)
          .empty());
}

TEST(CalendarSemanticsTest, AppointmentsAndMoreRegions) {
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = getVisibleDates(at(2025, 3, 1), {}, 7, 42);
  g.width = 700;
  g.height = 600;
  // Four items share 17 March but only three places are there, so two are shown and the third
  // place becomes the "More" entry.
  g.monthDisplayCount = 3;
  std::vector<CalendarItem> items;
  // The last argument is the id, which the helper also uses as the subject, so the labels start
  // with "x".
  for (int i = 0; i < 4; ++i)
    items.push_back(test::item(at(2025, 3, 17, 9 + i), at(2025, 3, 17, 10 + i), "x"));
  TimedItemLayout layout;
  layout.update(g, {}, items);
  const auto entries =
      CalendarSemantics::appointments(layout, CalendarView::month, MonthItemDisplay::appointment, false);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.back().label, QStringLiteral("More"));
  EXPECT_TRUE(entries[0].label.startsWith(QStringLiteral("x 09 00 AM - ")));
  EXPECT_TRUE(
      CalendarSemantics::appointments(layout, CalendarView::month, MonthItemDisplay::appointment, true)
          .empty());
}

} // namespace

namespace {

TEST(CalendarSemanticsTest, ViewHeaderColumns) {
  const auto week = getVisibleDates(at(2025, 3, 3), {}, 1, 7);
  // The maximum is the 8th, so the column of the 9th is marked as disabled.
  const auto entries = CalendarSemantics::viewHeader(CalendarView::week, week, false, calendarMinDate(),
                                                     at(2025, 3, 8), 700, 60);
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[2].label, QStringLiteral("W 05 March 2025"));
  EXPECT_EQ(entries[2].rect, QRectF(200, 0, 100, 60));
  EXPECT_EQ(entries[6].label, QStringLiteral("S 09 March 2025, Disabled date"));
  const auto month =
      CalendarSemantics::viewHeader(CalendarView::month, getVisibleDates(at(2025, 3, 1), {}, 7, 42), true,
                                    calendarMinDate(), calendarMaxDate(), 700, 30);
  // The 42 dates give just seven entries, one per column, with only the weekday letter since a
  // column stands for no single date.
  ASSERT_EQ(month.size(), 7u);
  EXPECT_EQ(month[0].label, QStringLiteral("S"));
  EXPECT_EQ(month[0].rect.left(), 600);
  // The timeline week gets no entries from the view header.
  EXPECT_TRUE(CalendarSemantics::viewHeader(CalendarView::timelineWeek, week, false, calendarMinDate(),
                                            calendarMaxDate(), 700, 60)
                  .empty());
}

} // namespace
