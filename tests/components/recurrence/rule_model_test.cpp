/*
 * Exercises the values beneath the recurrence code: week numbering, day counts, weekday entries,
 * frequencies, and the copying and equality of rules. Weekdays run from 1 for Monday to 7 for
 * Sunday, and the same numbers name the day a week starts on. The week tests build on one another:
 * ISO weeks come first, weeks with another start are checked against them, and reaimRule then
 * shows which numbering a rule's BYWEEKNO follows.
 */
#include "components/recurrence/recurrence.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace zarizo;

namespace {

// A week belongs to the year that holds its Thursday. Sunday 3 January 2016 lies in the week of
// Thursday 31 December 2015 and so counts as week 53 of 2015, while the week of Monday 30 December
// 2019 has its Thursday on 2 January 2020 and is week 1 of 2020.
TEST(IsoWeek, WeeksAtYearEnds) {
  struct Case {
    QDate date;
    IsoWeek week;
  };
  const Case cases[] = {
      {QDate(2021, 1, 1), {2020, 53}},  // a Friday: last week of 2020
      {QDate(2024, 12, 31), {2025, 1}}, // a Tuesday: first week of 2025
      {QDate(2024, 1, 1), {2024, 1}},   {QDate(2016, 1, 3), {2015, 53}},
      {QDate(2019, 12, 30), {2020, 1}}, {QDate(2020, 12, 31), {2020, 53}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsoWeek::forDate(c.date), c.week) << c.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(DateWeekOrdinalX::weekInfo(c.date), c.week);
  }
  EXPECT_EQ(IsoWeek::weeksInYear(2020), 53);
  EXPECT_EQ(IsoWeek::weeksInYear(2021), 52);
  EXPECT_EQ(IsoWeek(2020, 53).toString(), QStringLiteral("IsoWeek(weekBasedYear = 2020, weekOfYear = 53)"));
  // The year is compared before the week, so week 53 of 2020 sorts below week 1 of 2021.
  EXPECT_LT(IsoWeek(2020, 53).compareTo(IsoWeek(2021, 1)), 0);
  EXPECT_GT(IsoWeek(2021, 2).compareTo(IsoWeek(2021, 1)), 0);
}

// Weeks that begin on another day are numbered like ISO weeks: week 1 holds
// the year's January 4.
TEST(WeekNumbers, FollowTheWeekStart) {
  const auto day = [](int y, int m, int d) { return civil::daysFromCivil(y, m, d); };
  // Monday weeks are the ISO weeks, on every day of three decades.
  for (std::int64_t z = day(1999, 1, 1); z <= day(2031, 12, 31); ++z) {
    // The span covers a full 28-year cycle, so common and leap years starting on every weekday are
    // met. ASSERT ends the test at the first mismatch instead of reporting thousands of days.
    const civil::Ymd d = civil::civilFromDays(z);
    const civil::IsoWeekFields iso = civil::isoWeek(d.year, d.month, d.day);
    const civil::IsoWeekFields monday = civil::weekOfDay(z, 1);
    ASSERT_EQ(monday.weekBasedYear, iso.weekBasedYear) << z;
    ASSERT_EQ(monday.week, iso.week) << z;
  }
  struct Case {
    int weekStart;
    int y, m, d;
    std::int64_t weekBasedYear;
    int week;
  };
  // Row one by hand: 4 January 2026 is itself a Sunday, so week 1 starts there; 2 January 2027 is
  // 363 days later, which is 51 whole weeks and 6 days, hence week 52. The next day starts the
  // Sunday week that holds 4 January 2027, so it is in week 1.
  const Case cases[] = {
      {7, 2027, 1, 2, 2026, 52}, // Sunday weeks: 2026 has 52 of them
      {7, 2027, 1, 3, 2027, 1},
      {7, 2026, 1, 3, 2025, 53},
      {7, 2026, 1, 4, 2026, 1},
      {7, 1998, 5, 17, 1998, 20}, // RFC 5545's example year: Sunday week 20 runs 17-23 May
      {1, 1998, 5, 17, 1998, 20},
      {1, 1998, 5, 18, 1998, 21},
      {4, 2020, 12, 31, 2021, 1}, // Thursday weeks: week 1 of 2021 begins on 31 December
      {4, 2020, 12, 30, 2020, 52},
  };
  for (const Case &c : cases) {
    const civil::IsoWeekFields w = civil::weekOfDay(day(c.y, c.m, c.d), c.weekStart);
    EXPECT_EQ(w.weekBasedYear, c.weekBasedYear) << c.y << "-" << c.m << "-" << c.d << " from " << c.weekStart;
    EXPECT_EQ(w.week, c.week) << c.y << "-" << c.m << "-" << c.d << " from " << c.weekStart;
  }
  EXPECT_EQ(civil::weeksInYear(2026, 7), 52);
  EXPECT_EQ(civil::weeksInYear(2025, 7), 53);
  EXPECT_EQ(civil::weeksInYear(2020, 1), 53);
}

// reaimRule swaps the BYWEEKNO entry that matches the week of from for the week of to and leaves
// other entries alone: 20,1 moved from 18 to 25 May becomes 21,1. When no entry matches, as with
// ISO week 53 against 52 in the last row, the list stays as it was.
TEST(ReaimRule, WeekNumbersCountFromTheRulesWeekStart) {
  const auto at = [](int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(9, 0), QTimeZone::utc());
  };
  struct Case {
    const char *rule;
    QDateTime from, to;
    std::vector<int> weeks;
  };
  // Sunday 17 May 1998 begins Sunday week 20 and ends ISO week 20.
  const Case cases[] = {
      {"RRULE:FREQ=YEARLY;BYWEEKNO=20;BYDAY=SU;WKST=SU", at(1998, 5, 17), at(1998, 5, 18), {20}},
      {"RRULE:FREQ=YEARLY;BYWEEKNO=20;BYDAY=SU", at(1998, 5, 17), at(1998, 5, 18), {21}},
      {"RRULE:FREQ=YEARLY;BYWEEKNO=20,1;BYDAY=MO;WKST=SU", at(1998, 5, 18), at(1998, 5, 25), {21, 1}},
      // Saturday 2 January 2027 is in Sunday week 52 of 2026 (ISO week 53).
      {"RRULE:FREQ=YEARLY;BYWEEKNO=52;BYDAY=SA;WKST=SU", at(2027, 1, 2), at(2027, 1, 3), {1}},
      {"RRULE:FREQ=YEARLY;BYWEEKNO=52;BYDAY=SA", at(2027, 1, 2), at(2027, 1, 3), {52}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(reaimRule(RecurrenceRule::fromString(c.rule), c.from, c.to, WeekdayOrdinals::keep).byWeeks,
              c.weeks)
        << c.rule;
}

TEST(DateWeekOrdinalX, DayCountsAndWeekOfMonth) {
  EXPECT_EQ(DateWeekOrdinalX::dayOfYear(QDate(2024, 3, 1)), 61);
  EXPECT_EQ(DateWeekOrdinalX::dayOfYear(QDate(2023, 3, 1)), 60);
  EXPECT_EQ(DateWeekOrdinalX::dayOfYear(QDate(2024, 12, 31)), 366);
  EXPECT_EQ(DateWeekOrdinalX::daysInYear(QDate(2024, 6, 1)), 366);
  // 2100 divides by 100 but not by 400, so it is a common year.
  EXPECT_EQ(DateWeekOrdinalX::daysInYear(QDate(2100, 6, 1)), 365);
  const std::pair<int, int> weekOfMonth[] = {{1, 1},  {7, 1},  {8, 2},  {14, 2},
                                             {15, 3}, {28, 4}, {29, 5}, {31, 5}};
  for (const auto &[day, week] : weekOfMonth)
    EXPECT_EQ(DateWeekOrdinalX::weekOfMonth(QDate(2024, 1, day)), week) << day;
  // The date-time's own fields count, not those of another zone.
  const QDateTime lateUtc(QDate(2024, 12, 31), QTime(23, 30), QTimeZone::utc());
  EXPECT_EQ(DateWeekOrdinalX::dayOfYear(lateUtc), 366);
  EXPECT_EQ(RepeatDateTimeX::timeOfDay(lateUtc), std::chrono::minutes(23 * 60 + 30));
}

// Entries sort by occurrence first and by weekday second, with a missing occurrence placed between
// the negative and the positive ones. That is why the last Friday (-1) comes before every Monday,
// which in turn comes before the 1st Monday.
TEST(WeekdayRuleEntry, OrderEqualityAndText) {
  const WeekdayRuleEntry everyMonday(1), firstMonday(1, 1), firstTuesday(2, 1), lastFriday(5, -1);
  EXPECT_LT(everyMonday.compareTo(firstMonday), 0);
  EXPECT_LT(firstMonday.compareTo(firstTuesday), 0);
  EXPECT_LT(lastFriday.compareTo(everyMonday), 0);
  EXPECT_EQ(firstMonday.compareTo(WeekdayRuleEntry(1, 1)), 0);
  EXPECT_EQ(everyMonday, WeekdayRuleEntry(1));
  EXPECT_NE(everyMonday, firstMonday);
  EXPECT_EQ(std::hash<WeekdayRuleEntry>()(firstMonday),
            std::hash<WeekdayRuleEntry>()(WeekdayRuleEntry(1, 1)));
  EXPECT_TRUE(everyMonday.hasNoOccurrence());
  EXPECT_EQ(lastFriday.toString(), "-1FR");
  EXPECT_EQ(WeekdayRuleEntry(2, 2).toString(), "2TU");
  EXPECT_TRUE(anyHasOccurrence({everyMonday, lastFriday}));
  EXPECT_TRUE(noneHasOccurrence({everyMonday, WeekdayRuleEntry(3)}));
}

TEST(Frequency, OrderAndNames) {
  EXPECT_LT(Frequency::yearly, Frequency::secondly);
  EXPECT_LT(compareTo(Frequency::daily, Frequency::hourly), 0);
  EXPECT_TRUE(isFinerThanDaily(Frequency::hourly));
  EXPECT_FALSE(isFinerThanDaily(Frequency::daily));
  EXPECT_EQ(rruleName(Frequency::minutely), "MINUTELY");
  EXPECT_EQ(frequencyFromRruleName("WEEKLY"), Frequency::weekly);
  // The lookup takes upper case only and answers nullopt otherwise. Lower-case RRULE text is still
  // accepted by the text reader, while the JSON reader refuses "daily".
  EXPECT_EQ(frequencyFromRruleName("weekly"), std::nullopt);
}

TEST(RecurrenceRule, CopyWith) {
  const QDateTime utcUntil(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
  const RecurrenceRule rule{.frequency = Frequency::weekly,
                            .until = utcUntil,
                            .interval = 2,
                            .byWeekDays = {WeekdayRuleEntry(1)},
                            .weekStart = 7};

  // A clear flag beats a value given for the same field.
  const RecurrenceRule cleared = rule.copyWith({.until = utcUntil.addDays(1), .clearUntil = true});
  EXPECT_FALSE(cleared.until.has_value());
  EXPECT_EQ(cleared.weekStart, 7);

  // 14:00 at two hours ahead of UTC is 12:00 UTC. copyWith stores the converted time, and since
  // QDateTime equality compares instants, the time spec needs its own check.
  const QDateTime offsetUntil(QDate(2024, 5, 1), QTime(14, 0), QTimeZone(2 * 3600));
  const RecurrenceRule moved = rule.copyWith({.until = offsetUntil});
  ASSERT_TRUE(moved.until.has_value());
  EXPECT_EQ(*moved.until, utcUntil);
  EXPECT_EQ(moved.until->timeSpec(), Qt::UTC);

  // Fields not named here are taken from the source rule, and a cleared interval ends up unset
  // rather than 1.
  const RecurrenceRule counted = rule.copyWith(
      {.clearUntil = true, .count = 4, .clearInterval = true, .byMonthDays = std::vector<int>{1}});
  EXPECT_EQ(counted.count, 4);
  EXPECT_FALSE(counted.interval.has_value());
  EXPECT_EQ(counted.byMonthDays, std::vector<int>{1});
  EXPECT_EQ(counted.byWeekDays, rule.byWeekDays);
  EXPECT_EQ(counted.frequency, Frequency::weekly);
}

// Equality looks at what is stored, not at what it means: 9,15 differs from 15,9, and an unset
// interval differs from 1. weekStart is the exception, ignored by equality and by the hash alike.
// An until counts as its instant, so the hash must not depend on its zone either.
TEST(RecurrenceRule, Equality) {
  const RecurrenceRule base{.frequency = Frequency::daily, .byHours = {9, 15}};
  RecurrenceRule otherWeekStart = base;
  otherWeekStart.weekStart = 7;
  EXPECT_EQ(base, otherWeekStart);
  EXPECT_EQ(base.hashCode(), otherWeekStart.hashCode());

  RecurrenceRule reordered = base;
  reordered.byHours = {15, 9};
  EXPECT_NE(base, reordered);

  RecurrenceRule intervalOne = base;
  intervalOne.interval = 1;
  EXPECT_NE(base, intervalOne);

  // The same instant in another zone is the same until.
  RecurrenceRule a = base, b = base;
  a.until = QDateTime(QDate(2024, 1, 1), QTime(10, 0), QTimeZone::utc());
  b.until = QDateTime(QDate(2024, 1, 1), QTime(11, 0), QTimeZone(3600));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_TRUE(base.hasByHours());
  EXPECT_FALSE(base.hasByMonths());
}

} // namespace
