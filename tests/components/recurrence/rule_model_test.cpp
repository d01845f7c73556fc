#include "components/recurrence/recurrence.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace zarizo;

namespace {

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
  EXPECT_LT(IsoWeek(2020, 53).compareTo(IsoWeek(2021, 1)), 0);
  EXPECT_GT(IsoWeek(2021, 2).compareTo(IsoWeek(2021, 1)), 0);
}

TEST(DateWeekOrdinalX, DayCountsAndWeekOfMonth) {
  EXPECT_EQ(DateWeekOrdinalX::dayOfYear(QDate(2024, 3, 1)), 61);
  EXPECT_EQ(DateWeekOrdinalX::dayOfYear(QDate(2023, 3, 1)), 60);
  EXPECT_EQ(DateWeekOrdinalX::dayOfYear(QDate(2024, 12, 31)), 366);
  EXPECT_EQ(DateWeekOrdinalX::daysInYear(QDate(2024, 6, 1)), 366);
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
  EXPECT_EQ(frequencyFromRruleName("weekly"), std::nullopt);
}

TEST(RecurrenceRule, CopyWith) {
  const QDateTime utcUntil(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
  const RecurrenceRule rule{.frequency = Frequency::weekly,
                            .until = utcUntil,
                            .interval = 2,
                            .byWeekDays = {WeekdayRuleEntry(1)},
                            .weekStart = 7};

  const RecurrenceRule cleared = rule.copyWith({.until = utcUntil.addDays(1), .clearUntil = true});
  EXPECT_FALSE(cleared.until.has_value());
  EXPECT_EQ(cleared.weekStart, 7);

  const QDateTime offsetUntil(QDate(2024, 5, 1), QTime(14, 0), QTimeZone(2 * 3600));
  const RecurrenceRule moved = rule.copyWith({.until = offsetUntil});
  ASSERT_TRUE(moved.until.has_value());
  EXPECT_EQ(*moved.until, utcUntil);
  EXPECT_EQ(moved.until->timeSpec(), Qt::UTC);

  const RecurrenceRule counted = rule.copyWith(
      {.clearUntil = true, .count = 4, .clearInterval = true, .byMonthDays = std::vector<int>{1}});
  EXPECT_EQ(counted.count, 4);
  EXPECT_FALSE(counted.interval.has_value());
  EXPECT_EQ(counted.byMonthDays, std::vector<int>{1});
  EXPECT_EQ(counted.byWeekDays, rule.byWeekDays);
  EXPECT_EQ(counted.frequency, Frequency::weekly);
}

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
