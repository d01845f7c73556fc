/*
 * Pins the JSON form of a recurrence rule from both sides. Hand-built rules are checked against
 * the exact text they dump to, a shared table of rules goes through toJson and fromJson and must
 * come back equal, and malformed values must be refused with RuleFormatError. Whole dumps are
 * compared, so the order of members counts as much as their values.
 */
#include "components/recurrence/recurrence.h"
#include "components/recurrence/rule_json_codec.h"
#include "support/recurrence_rule_table.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A field that was not set leaves no member behind, yet an interval set to 1 is written, so absent
// and 1 stay distinct. Week start 7 becomes SU, year 987 is padded to 0987, and bymonth keeps the
// given order 6,1.
TEST(RuleJsonWriter, WritesMembersInOrder) {
  struct Case {
    RecurrenceRule rule;
    const char *json;
  };
  const Case cases[] = {
      {{.frequency = Frequency::weekly, .count = 3, .byWeekDays = {WeekdayRuleEntry(1)}},
       R"({"freq":"WEEKLY","count":3,"byday":["MO"]})"},
      {{.frequency = Frequency::daily,
        .until = QDateTime(QDate(987, 3, 4), QTime(5, 6, 7), QTimeZone::utc())},
       R"({"freq":"DAILY","until":"0987-03-04T05:06:07"})"},
      {{.frequency = Frequency::daily, .interval = 1}, R"({"freq":"DAILY","interval":1})"},
      {{.frequency = Frequency::daily}, R"({"freq":"DAILY"})"},
      {{.frequency = Frequency::daily, .weekStart = 7}, R"({"freq":"DAILY","wkst":"SU"})"},
      {{.frequency = Frequency::yearly,
        .bySeconds = {1},
        .byMinutes = {2},
        .byHours = {3},
        .byWeekDays = {WeekdayRuleEntry(2, 2), WeekdayRuleEntry(5, -1)},
        .byMonthDays = {-1},
        .byYearDays = {100},
        .byWeeks = {20},
        .byMonths = {6, 1},
        .bySetPositions = {2}},
       R"({"freq":"YEARLY","bysecond":[1],"byminute":[2],"byhour":[3],"byday":["2TU","-1FR"],)"
       R"("bymonthday":[-1],"byyearday":[100],"byweekno":[20],"bymonth":[6,1],"bysetpos":[2]})"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.rule.toJson().dump(), c.json);
}

TEST(RuleJsonReader, RuleJsonRuleRoundTrips) {
  for (const auto &row : test::kRecurrenceTable) {
    const RecurrenceRule rule = RecurrenceRule::fromString(row.rule);
    const RecurrenceRule again = RecurrenceRule::fromJson(rule.toJson());
    EXPECT_EQ(again, rule) << row.rule;
    // Rule equality leaves weekStart out, so a lost wkst would pass the check above.
    EXPECT_EQ(again.weekStart, rule.weekStart) << row.rule;
  }
  // The leap second the text form allows comes back too.
  const RecurrenceRule leap = RecurrenceRule::fromString("RRULE:FREQ=MINUTELY;BYSECOND=60");
  EXPECT_EQ(leap.toJson().dump(), R"({"freq":"MINUTELY","bysecond":[60]})");
  EXPECT_EQ(RecurrenceRule::fromJson(leap.toJson()), leap);
}

TEST(RuleJsonReader, RefusesBadObjects) {
  const char *bad[] = {
      R"([])",
      R"({"count":2})",
      R"({"freq":"daily"})",
      R"({"freq":"DAILY","count":0})",
      R"({"freq":"DAILY","interval":"2"})",
      R"({"freq":"DAILY","until":"2024-02-30T00:00:00"})",
      R"({"freq":"DAILY","until":"2024-01-01T00:00:00","count":1})",
      R"({"freq":"DAILY","byhour":[24]})",
      R"({"freq":"DAILY","bysecond":[61]})",
      R"({"freq":"DAILY","byday":["XX"]})",
      R"({"freq":"DAILY","wkst":"su"})",
  };
  // The texts are all well-formed JSON, so the exception has to come from fromJson; a parse
  // failure would throw nlohmann's own type and fail the expectation.
  for (const char *text : bad)
    EXPECT_THROW(RecurrenceRule::fromJson(nlohmann::ordered_json::parse(text)), RuleFormatError) << text;
  // jCal's single values stand for one-element lists.
  EXPECT_EQ(RecurrenceRule::fromJson(nlohmann::ordered_json::parse(R"({"freq":"MONTHLY","bymonthday":15})")),
            (RecurrenceRule{.frequency = Frequency::monthly, .byMonthDays = {15}}));
}

} // namespace
