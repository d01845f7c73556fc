/*
 * Checks the conversion between Microsoft Graph recurrences and iCalendar rules in both
 * directions. GraphRuleCase entries go from Graph JSON to a RecurrenceRule, are expanded to dates,
 * and are then converted back for a field by field comparison. RuleGraphCase entries start from
 * rule text, including rules that Graph cannot express exactly. The last two tests cover rejected
 * names and the conversion of an end date.
 */
#include "components/recurrence/recurrence_instances.h"
#include "features/calendar/domain/patterned_recurrence_x.h"

#include <QDate>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct GraphRuleCase {
  const char *name;
  // Fields that a pattern type does not use may still be filled, as in real Graph data: month 0,
  // dayOfMonth 0 or index "first" on a daily pattern. The conversion has to ignore them.
  const char *pattern; // Graph "pattern" object
  const char *range;   // Graph "range" object
  // Null skips the rule comparison. The endDate case needs that because its UNTIL is derived from
  // local midnight, so the UTC value depends on the time zone of the machine. A monthly pattern
  // with one weekday puts the index into BYDAY (-1FR); several weekdays, or a yearly pattern, use
  // BYSETPOS instead.
  const char *rrule;   // the rule it must mean
  const char *start;   // first occurrence, local
  // For a rule with COUNT or UNTIL this is the complete list of dates; for an endless rule it is
  // the beginning of the series.
  std::vector<const char *> dates;
};

// Each Graph pattern is checked twice: the rule it turns into, and the dates
// the recurrence library expands that rule to (what the calendar shows).
const GraphRuleCase graphRuleCases[] = {
    {"DailyEveryOtherDay",
     R"({"type": "daily", "interval": 2, "month": 0, "dayOfMonth": 0, "firstDayOfWeek": "sunday", "index": "first"})",
     R"({"type": "noEnd", "startDate": "2025-09-01"})",
     "RRULE:FREQ=DAILY;INTERVAL=2",
     "2025-09-01T10:00:00",
     {"2025-09-01", "2025-09-03", "2025-09-05", "2025-09-07"}},
    {"WeeklyTwoDaysIgnoresIndex",
     R"({"type": "weekly", "interval": 1, "month": 0, "dayOfMonth": 0, "daysOfWeek": ["monday", "wednesday"],
         "firstDayOfWeek": "sunday", "index": "first"})",
     R"({"type": "noEnd", "startDate": "2025-09-01"})",
     "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,WE",
     "2025-09-01T10:00:00",
     {"2025-09-01", "2025-09-03", "2025-09-08", "2025-09-10"}},
    {"AbsoluteMonthlyNumbered",
     R"({"type": "absoluteMonthly", "interval": 1, "month": 0, "dayOfMonth": 15, "firstDayOfWeek": "sunday", "index": "first"})",
     R"({"type": "numbered", "numberOfOccurrences": 3, "startDate": "2025-09-15"})",
     "RRULE:FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=15;COUNT=3",
     "2025-09-15T10:00:00",
     {"2025-09-15", "2025-10-15", "2025-11-15"}},
    {"RelativeMonthlySecondTuesday",
     R"({"type": "relativeMonthly", "interval": 1, "month": 0, "dayOfMonth": 0, "daysOfWeek": ["tuesday"], "index": "second"})",
     R"({"type": "noEnd", "startDate": "2025-09-09"})",
     "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=2TU",
     "2025-09-09T10:00:00",
     {"2025-09-09", "2025-10-14", "2025-11-11", "2025-12-09"}},
    {"RelativeMonthlyLastFriday",
     R"({"type": "relativeMonthly", "interval": 1, "daysOfWeek": ["friday"], "index": "last"})",
     R"({"type": "noEnd", "startDate": "2025-09-26"})",
     "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR",
     "2025-09-26T10:00:00",
     {"2025-09-26", "2025-10-31", "2025-11-28", "2025-12-26"}},
    {"RelativeMonthlyLastWeekday",
     R"({"type": "relativeMonthly", "interval": 1,
         "daysOfWeek": ["monday", "tuesday", "wednesday", "thursday", "friday"], "index": "last"})",
     R"({"type": "noEnd", "startDate": "2025-09-30"})",
     "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
     "2025-09-30T10:00:00",
     {"2025-09-30", "2025-10-31", "2025-11-28", "2025-12-31"}},
    {"AbsoluteYearlyAcrossALeapYear",
     R"({"type": "absoluteYearly", "interval": 1, "month": 3, "dayOfMonth": 15, "index": "first"})",
     R"({"type": "noEnd", "startDate": "2025-03-15"})",
     "RRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=3;BYMONTHDAY=15",
     "2025-03-15T10:00:00",
     {"2025-03-15", "2026-03-15", "2027-03-15", "2028-03-15"}},
    {"RelativeYearlySecondMondayOfSeptember",
     R"({"type": "relativeYearly", "interval": 1, "month": 9, "dayOfMonth": 0, "daysOfWeek": ["monday"], "index": "second"})",
     R"({"type": "noEnd", "startDate": "2025-09-08"})",
     "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=MO;BYMONTH=9;BYSETPOS=2",
     "2025-09-08T10:00:00",
     {"2025-09-08", "2026-09-14", "2027-09-13", "2028-09-11"}},
    {"WeeklyUntilEndDateInclusive",
     R"({"type": "weekly", "interval": 1, "daysOfWeek": ["monday"], "firstDayOfWeek": "monday"})",
     R"({"type": "endDate", "startDate": "2025-09-01", "endDate": "2025-09-22"})",
     nullptr,
     "2025-09-01T10:00:00",
     {"2025-09-01", "2025-09-08", "2025-09-15", "2025-09-22"}},
};

class GraphPatternRuleTest : public ::testing::TestWithParam<GraphRuleCase> {};

TEST_P(GraphPatternRuleTest, MeansTheSameDates) {
  // Every table entry supplies both a pattern and a range, and the dereferences further down rely
  // on that.
  const GraphRuleCase &c = GetParam();
  Json graph = Json::object();
  graph["pattern"] = Json::parse(c.pattern);
  graph["range"] = Json::parse(c.range);
  const PatternedRecurrence recurrence = PatternedRecurrence::fromJson(graph);
  const RecurrenceRule rule = PatternedRecurrenceX::recurrenceRule(recurrence);
  if (c.rrule) {
    EXPECT_EQ(rule, RecurrenceRule::fromString(c.rrule)) << rule.toStdString();
  }

  const QDateTime start = QDateTime::fromString(QString::fromLatin1(c.start), Qt::ISODate);
  RecurrenceInstanceQuery query;
  query.start = start;
  RecurrenceInstances instances = rule.getInstances(query);
  QStringList dates;
  // Asks for one date more than expected, so that a finite rule that runs too long is caught. With
  // COUNT=3 the fourth call must return nothing; a fourth date would make the lists differ.
  for (std::size_t i = 0; i < c.dates.size() + 1; ++i) {
    const std::optional<QDateTime> next = instances.next();
    if (!next)
      break;
    dates << next->date().toString(Qt::ISODate);
  }
  QStringList expected;
  for (const char *d : c.dates)
    expected << QString::fromLatin1(d);
  // A finite rule must match exactly, while an endless rule always delivers the extra date, which
  // is cut off before comparing. The endDate case also proves that the end day counts: its last
  // date, 2025-09-22, equals the endDate.
  if (rule.count || rule.until) {
    EXPECT_EQ(dates, expected);
  } else {
    EXPECT_EQ(dates.mid(0, expected.size()), expected);
  }

  // And back: the rule becomes the same Graph pattern again.
  const PatternedRecurrence back = PatternedRecurrenceX::fromRecurrenceRule(
      recurrence.range->recurrenceTimeZone, rule, recurrence.range->startDate);
  // The start date had to be handed to the back conversion separately, because a rule does not
  // contain one. The comparisons below skip fields that the rule cannot carry, since those cannot
  // come back.
  const RecurrencePattern &p = *recurrence.pattern;
  EXPECT_EQ(back.pattern->type, p.type);
  EXPECT_EQ(back.pattern->interval, p.interval);
  EXPECT_EQ(back.pattern->daysOfWeek, p.daysOfWeek);
  // Other types may carry an index that means nothing: the daily case has "first", but its rule is
  // plain FREQ=DAILY;INTERVAL=2, so the value is lost on the way.
  if (p.type->startsWith(QLatin1String("relative"))) {
    EXPECT_EQ(back.pattern->index, p.index);
  }
  // Zero marks an unused day or month in Graph data and has no counterpart in the rule. Just real
  // values, such as dayOfMonth 15, have to return.
  if (p.dayOfMonth.value_or(0) != 0) {
    EXPECT_EQ(back.pattern->dayOfMonth, p.dayOfMonth);
  }
  if (p.month.value_or(0) != 0) {
    EXPECT_EQ(back.pattern->month, p.month);
  }
  EXPECT_EQ(back.range->type, recurrence.range->type);
  EXPECT_EQ(back.range->startDate, recurrence.range->startDate);
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphPatternRuleTest, ::testing::ValuesIn(graphRuleCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RuleGraphCase {
  // May leave out INTERVAL; the resulting pattern then states an interval of 1.
  const char *rrule;
  const char *pattern;
  const char *rangeType;
};

class RuleToGraphTest : public ::testing::TestWithParam<RuleGraphCase> {};

// The pattern is compared as a whole, so a field that the rule does not determine must be absent
// from the JSON. Zone and start date are fixed inputs that must arrive unchanged in the range.
TEST_P(RuleToGraphTest, Pattern) {
  const PatternedRecurrence graph = PatternedRecurrenceX::fromRecurrenceRule(
      QStringLiteral("Europe/Berlin"), RecurrenceRule::fromString(GetParam().rrule),
      QStringLiteral("2025-09-01"));
  EXPECT_EQ(graph.pattern->toJson().dump(), Json::parse(GetParam().pattern).dump());
  EXPECT_EQ(*graph.range->type, QString::fromLatin1(GetParam().rangeType));
  EXPECT_EQ(*graph.range->recurrenceTimeZone, QStringLiteral("Europe/Berlin"));
  EXPECT_EQ(*graph.range->startDate, QStringLiteral("2025-09-01"));
}

// Several rules are mapped to the nearest Graph form. A monthly BYDAY=TU without a number becomes
// index "first", 5FR loses its index because Graph has no "fifth", and HOURLY becomes daily.
// BYYEARDAY=60 turns into March 1, since January and February have 31 + 28 = 59 days outside leap
// years, and -1 counts from the end of the year to December 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleToGraphTest,
    ::testing::Values(
        RuleGraphCase{"RRULE:FREQ=WEEKLY;BYDAY=MO,WE",
                      R"({"type": "weekly", "interval": 1, "daysOfWeek": ["monday", "wednesday"]})", "noEnd"},
        RuleGraphCase{"RRULE:FREQ=MONTHLY;BYMONTHDAY=15;COUNT=10",
                      R"({"type": "absoluteMonthly", "interval": 1, "dayOfMonth": 15})", "numbered"},
        RuleGraphCase{
            "RRULE:FREQ=MONTHLY;BYDAY=2TU",
            R"({"type": "relativeMonthly", "interval": 1, "daysOfWeek": ["tuesday"], "index": "second"})",
            "noEnd"},
        RuleGraphCase{
            "RRULE:FREQ=MONTHLY;BYDAY=TU",
            R"({"type": "relativeMonthly", "interval": 1, "daysOfWeek": ["tuesday"], "index": "first"})",
            "noEnd"},
        RuleGraphCase{"RRULE:FREQ=MONTHLY;BYDAY=5FR",
                      R"({"type": "relativeMonthly", "interval": 1, "daysOfWeek": ["friday"]})", "noEnd"},
        RuleGraphCase{"RRULE:FREQ=YEARLY;BYYEARDAY=60",
                      R"({"type": "absoluteYearly", "interval": 1, "month": 3, "dayOfMonth": 1})", "noEnd"},
        RuleGraphCase{"RRULE:FREQ=YEARLY;BYYEARDAY=-1",
                      R"({"type": "absoluteYearly", "interval": 1, "month": 12, "dayOfMonth": 31})", "noEnd"},
        RuleGraphCase{
            "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH",
            R"({"type": "relativeYearly", "interval": 1, "month": 11, "daysOfWeek": ["thursday"], "index": "fourth"})",
            "noEnd"},
        RuleGraphCase{"RRULE:FREQ=DAILY;BYSETPOS=-1", R"({"type": "daily", "interval": 1, "index": "last"})",
                      "noEnd"},
        RuleGraphCase{"RRULE:FREQ=HOURLY", R"({"type": "daily", "interval": 1})", "noEnd"},
        RuleGraphCase{"RRULE:FREQ=WEEKLY;WKST=SU",
                      R"({"type": "weekly", "interval": 1, "firstDayOfWeek": "sunday"})", "noEnd"},
        RuleGraphCase{"RRULE:FREQ=DAILY;UNTIL=20251231T120000Z", R"({"type": "daily", "interval": 1})",
                      "endDate"}));

// Names are matched exactly, including case, so "Monday" fails where "monday" would pass. The
// error is GraphRecurrenceError, not the JsonFormatError used for malformed JSON. Both the read
// and the conversion run inside the check, so either may throw.
TEST(PatternedRecurrenceTest, UnknownNamesFail) {
  for (const char *pattern : {R"({"type": "weekly", "daysOfWeek": ["funday"]})",
                              R"({"type": "weekly", "firstDayOfWeek": "Monday"})",
                              R"({"type": "relativeMonthly", "daysOfWeek": ["monday"], "index": "fifth"})"}) {
    Json graph = Json::object();
    graph["pattern"] = Json::parse(pattern);
    EXPECT_THROW(PatternedRecurrenceX::recurrenceRule(PatternedRecurrence::fromJson(graph)),
                 GraphRecurrenceError)
        << pattern;
  }
}

TEST(PatternedRecurrenceTest, EndDateBecomesTheEndOfThatLocalDay) {
  // There is no pattern here, which is why the rule must fall back to a daily frequency.
  Json graph = Json::parse(R"({"range": {"type": "endDate", "endDate": "2025-12-31"}})");
  const RecurrenceRule rule = PatternedRecurrenceX::recurrenceRule(PatternedRecurrence::fromJson(graph));
  EXPECT_EQ(rule.frequency, Frequency::daily);
  // The limit is local midnight of the end date plus 24 hours, given in UTC. At UTC+1, December 31
  // 00:00 is December 30 23:00Z, and adding 86400 seconds gives December 31 23:00Z. Events at any
  // time on the last day therefore still fall within the rule.
  EXPECT_EQ(*rule.until, QDateTime(QDate(2025, 12, 31), QTime(0, 0)).toUTC().addSecs(86400));
}

} // namespace
} // namespace zarizo
