#include "components/recurrence/recurrence.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <QElapsedTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarizo;

namespace {

CivilDateTime civilAt(const std::string &text) {
  const auto field = [&](int at, int width) { return std::stoi(text.substr(at, width)); };
  return CivilDateTime{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2), 0};
}

std::vector<std::string> expand(const RecurrenceRule &rule, const std::string &start, int limit = 50,
                                const ExpansionBounds &bounds = {}) {
  RecurrenceExpansion expansion(rule, civilAt(start), bounds, UntilWallClock::utc);
  std::vector<std::string> out;
  CivilDateTime value;
  while (static_cast<int>(out.size()) < limit && expansion.next(value))
    out.push_back(value.toString().substr(0, 16));
  return out;
}

std::vector<std::string> expand(const char *rule, const std::string &start, int limit = 50,
                                const ExpansionBounds &bounds = {}) {
  return expand(RecurrenceRule::fromString(rule), start, limit, bounds);
}

using Dates = std::vector<std::string>;

struct ExpansionCase {
  const char *name;
  const char *rule;
  const char *start;
  int limit;
  Dates expected;
};

class Expansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(Expansion, Occurrences) {
  const ExpansionCase &c = GetParam();
  EXPECT_EQ(expand(c.rule, c.start, c.limit), c.expected) << c.rule;
}

const ExpansionCase kExpansionCases[] = {
    {"MonthEndsAreSkipped",
     "RRULE:FREQ=MONTHLY",
     "2024-01-31T10:00:00",
     4,
     {"2024-01-31T10:00", "2024-03-31T10:00", "2024-05-31T10:00", "2024-07-31T10:00"}},
    {"LastDayOfEveryMonth",
     "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1",
     "2024-01-31T10:00:00",
     3,
     {"2024-01-31T10:00", "2024-02-29T10:00", "2024-03-31T10:00"}},
    {"LeapDayOnlyInLeapYears",
     "RRULE:FREQ=YEARLY",
     "2024-02-29T10:00:00",
     3,
     {"2024-02-29T10:00", "2028-02-29T10:00", "2032-02-29T10:00"}},
    {"LastWeekdayOfTheMonth",
     "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
     "2024-01-01T09:00:00",
     3,
     {"2024-01-31T09:00", "2024-02-29T09:00", "2024-03-29T09:00"}},
    {"EveryOtherWeekFromAWednesday",
     "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR",
     "2024-01-03T09:00:00",
     5,
     {"2024-01-05T09:00", "2024-01-15T09:00", "2024-01-19T09:00", "2024-01-29T09:00", "2024-02-02T09:00"}},
    {"NumberedWeekdayInAWeeklyRuleIsEveryWeekday",
     "RRULE:FREQ=WEEKLY;BYDAY=1MO",
     "2024-01-01T09:00:00",
     3,
     {"2024-01-01T09:00", "2024-01-08T09:00", "2024-01-15T09:00"}},
    {"LastFridayOfTheYear",
     "RRULE:FREQ=YEARLY;BYDAY=-1FR",
     "2024-01-01T09:00:00",
     2,
     {"2024-12-27T09:00", "2025-12-26T09:00"}},
    {"LastFridayOfNovember",
     "RRULE:FREQ=YEARLY;BYDAY=-1FR;BYMONTH=11",
     "2024-01-01T09:00:00",
     2,
     {"2024-11-29T09:00", "2025-11-28T09:00"}},
    {"MondayOfTheLastIsoWeek",
     "RRULE:FREQ=YEARLY;BYWEEKNO=-1;BYDAY=MO",
     "2020-01-01T09:00:00",
     2,
     {"2020-12-28T09:00", "2021-12-27T09:00"}},
    {"HourlyStartHourNotListed",
     "RRULE:FREQ=HOURLY;BYHOUR=10,14;COUNT=3",
     "2024-01-01T09:00:00",
     5,
     {"2024-01-01T10:00", "2024-01-01T14:00", "2024-01-02T10:00"}},
    // Mended: times come in chronological order whatever order the lists have.
    {"TimesInChronologicalOrder",
     "RRULE:FREQ=DAILY;BYHOUR=15,9;COUNT=4",
     "2024-01-01T08:00:00",
     5,
     {"2024-01-01T09:00", "2024-01-01T15:00", "2024-01-02T09:00", "2024-01-02T15:00"}},
    {"SetPositionsInChronologicalOrder",
     "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-1,1;COUNT=4",
     "2024-01-01T08:00:00",
     5,
     {"2024-01-01T08:00", "2024-01-29T08:00", "2024-02-05T08:00", "2024-02-26T08:00"}},
    {"DuplicatesProducedOnce",
     "RRULE:FREQ=DAILY;BYHOUR=9,9;BYSETPOS=1,1,-1;COUNT=3",
     "2024-01-01T08:00:00",
     5,
     {"2024-01-01T09:00", "2024-01-02T09:00", "2024-01-03T09:00"}},
    // Mended: a position beyond a period's set selects nothing there.
    {"SetPositionsNeverWrap",
     "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=5",
     "2024-01-01T09:00:00",
     3,
     {"2024-01-29T09:00", "2024-04-29T09:00", "2024-07-29T09:00"}},
    // Mended: WKST decides where the weeks of an interval begin.
    {"WeekStartSunday",
     "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
     "1997-08-05T09:00:00",
     5,
     {"1997-08-05T09:00", "1997-08-17T09:00", "1997-08-19T09:00", "1997-08-31T09:00"}},
    {"WeekStartMonday",
     "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
     "1997-08-05T09:00:00",
     5,
     {"1997-08-05T09:00", "1997-08-10T09:00", "1997-08-19T09:00", "1997-08-24T09:00"}},
    // A minutely interval keeps to its own grid, also when hours are limited.
    {"MinutelyGrid",
     "RRULE:FREQ=MINUTELY;INTERVAL=90;BYHOUR=10,11;COUNT=3",
     "2024-01-01T00:00:00",
     5,
     {"2024-01-01T10:30", "2024-01-02T10:30", "2024-01-03T10:30"}},
    {"NeverMatchingEndsEmpty", "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "2024-01-01T09:00:00", 5, {}},
    {"YearBoundEndsEndlessRule",
     "RRULE:FREQ=YEARLY;INTERVAL=1000",
     "2024-06-01T09:00:00",
     50,
     {"2024-06-01T09:00", "3024-06-01T09:00", "4024-06-01T09:00", "5024-06-01T09:00", "6024-06-01T09:00",
      "7024-06-01T09:00", "8024-06-01T09:00", "9024-06-01T09:00"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, Expansion, ::testing::ValuesIn(kExpansionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// BYSECOND=60, the leap second, is the last second of its minute: :59.
TEST(ExpansionLeapSecond, IsTheLastSecondOfItsMinute) {
  struct Case {
    const char *rule;
    const char *start;
    Dates expected; // to the second
  };
  const Case cases[] = {
      {"RRULE:FREQ=MINUTELY;BYSECOND=60;COUNT=3",
       "2024-01-01T09:00:00",
       {"2024-01-01T09:00:59", "2024-01-01T09:01:59", "2024-01-01T09:02:59"}},
      // 59 and 60 are the same second; it comes once.
      {"RRULE:FREQ=MINUTELY;BYSECOND=60,0,59;COUNT=3",
       "2024-01-01T09:00:30",
       {"2024-01-01T09:00:59", "2024-01-01T09:01:00", "2024-01-01T09:01:59"}},
      // The end of a day stays on that day, in its month and year.
      {"RRULE:FREQ=DAILY;BYHOUR=23;BYMINUTE=59;BYSECOND=60;BYMONTHDAY=-1;COUNT=2",
       "2024-12-01T00:00:00",
       {"2024-12-31T23:59:59", "2025-01-31T23:59:59"}},
      {"RRULE:FREQ=SECONDLY;BYSECOND=60;COUNT=2",
       "2024-01-01T09:00:30",
       {"2024-01-01T09:00:59", "2024-01-01T09:01:59"}},
  };
  for (const Case &c : cases) {
    RecurrenceExpansion expansion(RecurrenceRule::fromString(c.rule), civilAt(c.start), {},
                                  UntilWallClock::utc);
    Dates seen;
    CivilDateTime value;
    while (seen.size() < 10 && expansion.next(value))
      seen.push_back(value.toString());
    EXPECT_EQ(seen, c.expected) << c.rule;
  }
}

TEST(ExpansionBounds, AfterBeforeAndUntil) {
  const char *daily5 = "RRULE:FREQ=DAILY;COUNT=5";
  const std::string start = "2024-01-01T09:00:00";
  // Occurrences before `after` still count towards the count.
  EXPECT_EQ(expand(daily5, start, 50, {.after = civilAt("2024-01-03T09:00:00"), .includeAfter = true}),
            (Dates{"2024-01-03T09:00", "2024-01-04T09:00", "2024-01-05T09:00"}));
  EXPECT_EQ(expand(daily5, start, 50, {.after = civilAt("2024-01-03T09:00:00"), .includeAfter = false}),
            (Dates{"2024-01-04T09:00", "2024-01-05T09:00"}));
  EXPECT_EQ(expand(daily5, start, 50, {.before = civilAt("2024-01-03T09:00:00"), .includeBefore = true}),
            (Dates{"2024-01-01T09:00", "2024-01-02T09:00", "2024-01-03T09:00"}));
  EXPECT_EQ(expand(daily5, start, 50, {.before = civilAt("2024-01-03T09:00:00"), .includeBefore = false}),
            (Dates{"2024-01-01T09:00", "2024-01-02T09:00"}));
  // An occurrence exactly at until is produced.
  EXPECT_EQ(expand("RRULE:FREQ=DAILY;UNTIL=20240103T090000Z", start),
            (Dates{"2024-01-01T09:00", "2024-01-02T09:00", "2024-01-03T09:00"}));
  // An until between the times of a day ends after the earlier of them.
  EXPECT_EQ(expand("RRULE:FREQ=DAILY;BYHOUR=15,9;UNTIL=20240102T120000Z", "2024-01-01T08:00:00"),
            (Dates{"2024-01-01T09:00", "2024-01-01T15:00", "2024-01-02T09:00"}));
  // Without a count, far-away windows are reached without walking there.
  for (const char *rule : {"RRULE:FREQ=DAILY;INTERVAL=3", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU",
                           "RRULE:FREQ=MONTHLY;INTERVAL=5", "RRULE:FREQ=YEARLY;INTERVAL=7",
                           "RRULE:FREQ=HOURLY;INTERVAL=7;BYMINUTE=5,35", "RRULE:FREQ=MINUTELY;INTERVAL=13"}) {
    const ExpansionBounds window{.after = civilAt("2031-03-01T00:00:00"), .includeAfter = true};
    const Dates skipped = expand(rule, start, 5, window);
    Dates walked;
    RecurrenceExpansion walk(RecurrenceRule::fromString(rule), civilAt(start), {}, UntilWallClock::utc);
    CivilDateTime value;
    while (walked.size() < 5 && walk.next(value))
      if (value >= *window.after)
        walked.push_back(value.toString().substr(0, 16));
    EXPECT_EQ(skipped, walked) << rule;
  }
}

TEST(ExpansionSafety, RulesThatNeverMatchEndQuickly) {
  const char *rules[] = {
      "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30",   "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=6",
      "RRULE:FREQ=WEEKLY;BYMONTH=4;BYMONTHDAY=31",
      "RRULE:FREQ=DAILY;INTERVAL=7;BYDAY=TU",        // from a Monday: never on the grid
      "RRULE:FREQ=HOURLY;INTERVAL=24;BYHOUR=5",      // from 09:00: never at 05:00
      "RRULE:FREQ=MINUTELY;INTERVAL=60;BYMINUTE=30", // from :00: never at :30
      "RRULE:FREQ=SECONDLY;INTERVAL=2;BYSECOND=1",   // from :00: only even seconds
      "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "RRULE:FREQ=HOURLY;BYMINUTE=0,30;BYSETPOS=3",
  };
  for (const char *rule : rules) {
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(expand(rule, "2024-01-01T09:00:00", 5), Dates{}) << rule;
    EXPECT_EQ(expand(rule, "2023-01-02T09:00:00", 5), Dates{}) << rule;
    EXPECT_LT(timer.elapsed(), 1000) << rule;
  }
  // From 2023, every 400 years is never a leap year.
  EXPECT_EQ(expand("RRULE:FREQ=YEARLY;INTERVAL=400;BYMONTH=2;BYMONTHDAY=29", "2023-01-02T09:00:00", 5),
            Dates{});
  // Even from far in the past.
  QElapsedTimer timer;
  timer.start();
  RecurrenceExpansion ancient(RecurrenceRule::fromString("RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=31"),
                              CivilDateTime{-99999, 1, 1, 0, 0, 0, 0});
  EXPECT_FALSE(ancient.next().has_value());
  EXPECT_LT(timer.elapsed(), 1000);
}

TEST(ExpansionSafety, ConstructedRulesOutsideTheRangesProduceNothingOrSkipTheBadValues) {
  const CivilDateTime start = civilAt("2024-01-01T09:00:00");
  const RecurrenceRule stuck[] = {
      {.frequency = Frequency::daily, .interval = 0},
      {.frequency = Frequency::daily, .interval = -3},
      {.frequency = Frequency::daily, .count = 0},
      {.frequency = Frequency::hourly, .byHours = {24, 99}},
      {.frequency = Frequency::daily, .bySetPositions = {0, 999}},
      {.frequency = static_cast<Frequency>(42)},
  };
  for (const RecurrenceRule &rule : stuck)
    EXPECT_FALSE(RecurrenceExpansion(rule, start).next().has_value()) << rule.toStdString();
  const RecurrenceRule partly{.frequency = Frequency::monthly, .count = 2, .byMonthDays = {0, 40, 15}};
  EXPECT_EQ(expand(partly, "2024-01-01T09:00:00"), (Dates{"2024-01-15T09:00", "2024-02-15T09:00"}));
}

TEST(GetInstances, FloatingLocalTime) {
  test::ScopedTimeZone berlin("Europe/Berlin");
  const RecurrenceRule rule = RecurrenceRule::fromString("RRULE:FREQ=DAILY;COUNT=3");
  // Clocks go forward on 2024-03-31: the series stays at 09:00 local.
  const QDateTime start(QDate(2024, 3, 30), QTime(9, 0, 30), Qt::LocalTime);
  const QList<QDateTime> all = rule.getAllInstances(start);
  ASSERT_EQ(all.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i].timeSpec(), Qt::LocalTime);
    EXPECT_EQ(all[i].date(), QDate(2024, 3, 30).addDays(i));
    EXPECT_EQ(all[i].time(), QTime(9, 0)); // seconds are dropped on output
  }
  EXPECT_EQ(all[0].secsTo(all[1]), 23 * 3600);
  EXPECT_EQ(all[1].secsTo(all[2]), 24 * 3600);

  // Inputs in another zone are read as the local wall clock; until too.
  const RecurrenceRule until = RecurrenceRule::fromString("RRULE:FREQ=DAILY;UNTIL=20240401T070000Z");
  const QDateTime utcStart(QDate(2024, 3, 30), QTime(8, 0), QTimeZone::utc()); // 09:00 in Berlin
  RecurrenceInstanceQuery query{.start = utcStart};
  QStringList seen;
  for (const QDateTime &t : until.getInstances(query))
    seen.append(t.toString(Qt::ISODate));
  EXPECT_EQ(seen, (QStringList{"2024-03-30T09:00:00", "2024-03-31T09:00:00", "2024-04-01T09:00:00"}));

  query.before = QDateTime(QDate(2024, 3, 31), QTime(9, 0), Qt::LocalTime);
  EXPECT_EQ(until.getInstances(query).toList().size(), 1);
  query.includeBefore = true;
  EXPECT_EQ(until.getInstances(query).toList().size(), 2);
}

TEST(GetInstances, IsLazyForEndlessRules) {
  const RecurrenceRule rule = RecurrenceRule::fromString("RRULE:FREQ=SECONDLY");
  QElapsedTimer timer;
  timer.start();
  RecurrenceInstances instances = rule.getInstances({.start = QDateTime(QDate(2024, 1, 1), QTime(0, 0))});
  int taken = 0;
  for (auto it = instances.begin(); it != instances.end() && taken < 3; ++it)
    ++taken;
  EXPECT_EQ(taken, 3);
  EXPECT_LT(timer.elapsed(), 1000);
  // The sequence continues where it stopped.
  EXPECT_EQ(instances.next()->time(), QTime(0, 0));
}

} // namespace

namespace {

CivilDateTime shiftedSeconds(const CivilDateTime &t, std::int64_t seconds) {
  const std::int64_t at = civil::daysFromCivil(t.year, t.month, t.day) * civil::kSecondsPerDay +
                          t.hour * 3600 + t.minute * 60 + t.second + seconds;
  const std::int64_t day = civil::floorDiv(at, civil::kSecondsPerDay);
  const int sod = static_cast<int>(at - day * civil::kSecondsPerDay);
  const civil::Ymd d = civil::civilFromDays(day);
  return CivilDateTime{
      static_cast<int>(d.year), d.month, d.day, sod / 3600, sod / 60 % 60, sod % 60, t.microsecond};
}

struct SkipCase {
  const char *rule;
  const char *start;
};

// Rules whose windows lie years after their start, most of them with a
// count: what reaches the window by skipping must be what walking there from
// the start gives.
const SkipCase kSkipCases[] = {
    {"RRULE:FREQ=DAILY;COUNT=3000", "1990-05-17T09:30:00"},
    {"RRULE:FREQ=DAILY;INTERVAL=3;COUNT=1500", "1999-12-31T23:59:59"},
    {"RRULE:FREQ=DAILY;BYDAY=MO,WE,FR;COUNT=1500", "2001-02-28T07:00:00"},
    {"RRULE:FREQ=DAILY;INTERVAL=2;BYMONTHDAY=1,15,31;COUNT=300", "1996-01-31T12:00:00"},
    {"RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29;COUNT=12", "1970-01-01T00:00:00"},
    {"RRULE:FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0,30;BYSETPOS=-1,2;COUNT=1600", "2010-06-01T17:00:00"},
    {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;COUNT=700", "2004-03-04T10:00:00"},
    {"RRULE:FREQ=WEEKLY;WKST=SU;BYDAY=SU,SA;BYSETPOS=1;COUNT=400", "2015-08-01T08:00:00"},
    {"RRULE:FREQ=WEEKLY;INTERVAL=3;BYDAY=MO;BYHOUR=8,12;COUNT=500", "2003-01-01T12:00:00"},
    {"RRULE:FREQ=MONTHLY;COUNT=300", "1980-01-31T10:00:00"},
    {"RRULE:FREQ=MONTHLY;INTERVAL=5;BYDAY=-1FR;COUNT=120", "1992-11-27T18:00:00"},
    {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=250", "2000-01-15T09:00:00"},
    {"RRULE:FREQ=MONTHLY;INTERVAL=7;BYMONTHDAY=-1,15;BYHOUR=6,18;COUNT=400", "1985-03-20T06:00:00"},
    {"RRULE:FREQ=YEARLY;COUNT=60", "1960-02-29T08:00:00"},
    {"RRULE:FREQ=YEARLY;INTERVAL=2;BYMONTH=3,10;BYDAY=-1SU;COUNT=60", "1975-10-26T02:30:00"},
    {"RRULE:FREQ=YEARLY;BYWEEKNO=1,-1;BYDAY=MO;COUNT=100", "1990-01-01T09:00:00"},
    {"RRULE:FREQ=YEARLY;BYYEARDAY=1,-1;BYSETPOS=-1;COUNT=100", "1977-06-01T00:00:00"},
    {"RRULE:FREQ=HOURLY;INTERVAL=6;BYDAY=SA,SU;BYMINUTE=0,30;COUNT=5000", "2002-06-01T03:17:00"},
    {"RRULE:FREQ=HOURLY;INTERVAL=5;COUNT=20000", "2002-06-01T03:17:00"},
    {"RRULE:FREQ=MINUTELY;INTERVAL=15;BYHOUR=9,10,11;COUNT=15000", "2011-11-11T10:50:00"},
    {"RRULE:FREQ=MINUTELY;BYHOUR=8;BYMONTHDAY=1;BYSECOND=10,50;BYSETPOS=-1;COUNT=12000",
     "1999-01-01T08:30:30"},
    {"RRULE:FREQ=SECONDLY;INTERVAL=20;BYHOUR=12;BYMINUTE=0;COUNT=3000", "2020-02-28T12:00:40"},
    {"RRULE:FREQ=WEEKLY;BYDAY=FR;UNTIL=20400101T000000Z", "2000-01-07T16:00:00"},
    {"RRULE:FREQ=MONTHLY;INTERVAL=4;BYMONTHDAY=31;UNTIL=20300131T100000Z", "1990-01-31T10:00:00"},
};

void PrintTo(const SkipCase &c, std::ostream *os) {
  *os << c.rule << " from " << c.start;
}

class ExpansionSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(ExpansionSkip, ReachesAFarWindowWithTheOccurrencesOfTheWalk) {
  const SkipCase &c = GetParam();
  const RecurrenceRule rule = RecurrenceRule::fromString(c.rule);
  std::vector<CivilDateTime> series;
  RecurrenceExpansion walk(rule, civilAt(c.start), {}, UntilWallClock::utc);
  for (CivilDateTime value; series.size() < 20000 && walk.next(value);)
    series.push_back(value);
  ASSERT_GT(series.size(), 10u) << c.rule;

  // Windows opening on an occurrence, a second either side of one, past the
  // last one and across the first periods, with and without their edges.
  std::vector<CivilDateTime> opens;
  for (const std::size_t k : {std::size_t(1), std::size_t(2), series.size() / 3, series.size() / 2,
                              series.size() - 2, series.size() - 1})
    for (const int offset : {-1, 0, 1})
      opens.push_back(shiftedSeconds(series[k], offset));
  opens.push_back(shiftedSeconds(series.back(), 86400 * 40));
  for (const CivilDateTime &open : opens) {
    for (const bool include : {true, false}) {
      ExpansionBounds window{.after = open, .includeAfter = include};
      window.before = shiftedSeconds(open, 86400 * 400);
      window.includeBefore = true;
      std::vector<std::string> walked, skipped;
      for (const CivilDateTime &v : series)
        if ((include ? v >= open : v > open) && v <= *window.before && walked.size() < 8)
          walked.push_back(v.toString());
      RecurrenceExpansion far(rule, civilAt(c.start), window, UntilWallClock::utc);
      for (CivilDateTime value; skipped.size() < 8 && far.next(value);)
        skipped.push_back(value.toString());
      EXPECT_EQ(skipped, walked) << c.rule << " from " << c.start << ", window at " << open.toString()
                                 << (include ? " (included)" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, ExpansionSkip, ::testing::ValuesIn(kSkipCases));

TEST(GetInstances, AFarWindowAcrossClockChangesHasTheOccurrencesOfTheWalk) {
  test::ScopedTimeZone newYork("America/New_York");
  // Offsets change between the start and the windows, 01:30 comes twice on
  // the fall-back days, and until is read through local time.
  for (const char *text : {"RRULE:FREQ=DAILY;BYHOUR=0,1,3;BYMINUTE=30;COUNT=9000",
                           "RRULE:FREQ=WEEKLY;BYDAY=SU;BYHOUR=1;UNTIL=20300310T060000Z"}) {
    const RecurrenceRule rule = RecurrenceRule::fromString(text);
    const QDateTime start(QDate(2000, 3, 26), QTime(1, 30), Qt::LocalTime);
    const QList<QDateTime> all = rule.getAllInstances(start);
    for (const QDate day : {QDate(2006, 4, 2), QDate(2007, 11, 4), QDate(2008, 3, 9), QDate(2029, 3, 11)}) {
      const QDateTime after(day, QTime(0, 15), Qt::LocalTime);
      QStringList walked;
      for (const QDateTime &t : all)
        if (t >= after && walked.size() < 6)
          walked.append(t.toString(Qt::ISODate));
      RecurrenceInstances far = rule.getInstances({.start = start, .after = after, .includeAfter = true});
      QStringList skipped;
      while (skipped.size() < 6)
        if (const std::optional<QDateTime> t = far.next())
          skipped.append(t->toString(Qt::ISODate));
        else
          break;
      EXPECT_EQ(skipped, walked) << text << " after " << after.toString(Qt::ISODate).toStdString();
    }
  }
}

} // namespace

namespace {

// Years of seconds lie between the start and the window: far more than the
// expansion would pass over one by one.
TEST(ExpansionFarWindow, AHugeCountOfSecondsIsCountedOffUpToItsLastOccurrence) {
  const char *rule = "RRULE:FREQ=SECONDLY;COUNT=99999999";
  const std::string start = "2020-01-01T00:00:00";
  EXPECT_EQ(expand(rule, start, 2, {.after = civilAt("2022-01-01T00:00:00"), .includeAfter = true}),
            (Dates{"2022-01-01T00:00", "2022-01-01T00:00"}));
  // The 99,999,999th second after the start is the last.
  RecurrenceExpansion tail(RecurrenceRule::fromString(rule), civilAt(start),
                           {.after = civilAt("2023-03-03T09:46:37"), .includeAfter = false},
                           UntilWallClock::utc);
  std::vector<std::string> seen;
  for (CivilDateTime value; seen.size() < 5 && tail.next(value);)
    seen.push_back(value.toString());
  EXPECT_EQ(seen, (std::vector<std::string>{"2023-03-03T09:46:38"}));
}

} // namespace

namespace {

// 02:30 does not exist on the night the clocks spring forward.
TEST(GetInstances, AWallTimeTheClocksSkipFallsAfterTheJump) {
  test::ScopedTimeZone newYork("America/New_York");
  const RecurrenceRule rule = RecurrenceRule::fromString("RRULE:FREQ=DAILY;COUNT=3");
  const QDateTime start(QDate(2026, 3, 7), QTime(2, 30), Qt::LocalTime);
  QStringList seen;
  for (const QDateTime &t : rule.getInstances({.start = start}).toList()) {
    ASSERT_TRUE(t.isValid());
    seen.append(t.toString(Qt::ISODate) + QLatin1Char(' ') + t.toUTC().toString(Qt::ISODate));
  }
  EXPECT_EQ(seen, (QStringList{QStringLiteral("2026-03-07T02:30:00 2026-03-07T07:30:00Z"),
                               QStringLiteral("2026-03-08T03:30:00 2026-03-08T07:30:00Z"),
                               QStringLiteral("2026-03-09T02:30:00 2026-03-09T06:30:00Z")}));
}

} // namespace
