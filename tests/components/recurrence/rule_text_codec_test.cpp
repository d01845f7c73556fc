/*
 * Covers the RRULE text form at two levels: the content line with its name, parameters and value,
 * and the rule parts inside that value. Accepted texts are compared with hand-built rules, refused
 * ones with the complete error message, so a reworded message fails here. Further tests fix the
 * order in which parts are written and send the shared rule table from text to rule and back. Rule
 * equality ignores weekStart, so tests that care about WKST compare that field separately.
 */
#include "components/recurrence/recurrence.h"
#include "support/recurrence_rule_table.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The two signs are spelled as UTF-8 bytes and kept apart from the text around them. A hex escape
// takes in every hex digit that follows, so a "1" or "23" written straight after it in the same
// literal would become part of the escape.
const std::string kPm = "\xC2\xB1";       // ±
const std::string kDash = "\xE2\x80\x93"; // –

// Returns the message of a refused text. A text that is accepted by mistake yields "(no error)",
// which matches no expected message and so shows up as a plain mismatch. An exception of an
// unrelated type passes through and fails the calling test.
std::string readError(const std::string &text) {
  try {
    RecurrenceRule::fromString(text);
  } catch (const RuleFormatError &e) {
    return e.what();
  }
  return "(no error)";
}

TEST(RuleTextReader, ReadsRules) {
  // An UNTIL that is a bare date means midnight UTC, and a time without Z is read as UTC too, so
  // three spellings below give this one value.
  const QDateTime jan1(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
  struct Case {
    const char *text;
    RecurrenceRule rule;
  };
  // Part names may be in any case, an X- part is skipped, and a trailing semicolon does no harm.
  // The semicolon inside the quoted "a;b" does not end the parameter. Numbers keep their written
  // order, as in 15,9, and may carry a plus sign. In the last row a line break followed by blanks
  // is a fold: the break and both spaces vanish, so YEA and RLY join to YEARLY. The rows with -31,
  // 366 and -53 sit right on the allowed limits.
  const Case cases[] = {
      {"RRULE:FREQ=DAILY;COUNT=3", {.frequency = Frequency::daily, .count = 3}},
      {"rrule:freq=DAILY", {.frequency = Frequency::daily}},
      {"RRULE:FREQ=DAILY;UNTIL=20240101", {.frequency = Frequency::daily, .until = jan1}},
      {"RRULE:FREQ=DAILY;UNTIL=20240101T000000", {.frequency = Frequency::daily, .until = jan1}},
      {"RRULE:FREQ=DAILY;UNTIL=20240101T000000Z", {.frequency = Frequency::daily, .until = jan1}},
      {"RRULE:X-NAME=1;FREQ=HOURLY;", {.frequency = Frequency::hourly}},
      {"RRULE;X-PARAM=\"a;b\":FREQ=WEEKLY;BYDAY=MO,-1FR,+2TU",
       {.frequency = Frequency::weekly,
        .byWeekDays = {WeekdayRuleEntry(1), WeekdayRuleEntry(5, -1), WeekdayRuleEntry(2, 2)}}},
      {"RRULE:FREQ=DAILY;BYHOUR=15,9", {.frequency = Frequency::daily, .byHours = {15, 9}}},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-31,31;BYSETPOS=-366,366;BYWEEKNO=-53;BYYEARDAY=366",
       {.frequency = Frequency::monthly,
        .byMonthDays = {-31, 31},
        .byYearDays = {366},
        .byWeeks = {-53},
        .bySetPositions = {-366, 366}}},
      {"RRULE:FREQ=SECONDLY;BYSECOND=0,59;BYMINUTE=+5;BYMONTH=12;INTERVAL=1",
       {.frequency = Frequency::secondly,
        .interval = 1,
        .bySeconds = {0, 59},
        .byMinutes = {5},
        .byMonths = {12}}},
      {"RRULE:FREQ=YEA\r\n  RLY;BYMONTH=1\r\n\t,2", {.frequency = Frequency::yearly, .byMonths = {1, 2}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RecurrenceRule::fromString(c.text), c.rule) << c.text;
  EXPECT_EQ(RecurrenceRule::fromString("RRULE:FREQ=DAILY;WKST=SU").weekStart, 7);
  EXPECT_EQ(RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY;COUNT=2")).count, 2);
}

// Parts that hold a list report "Invalid entry in", parts with a single value "Invalid value for".
// Both quote the whole value of the part and not just the item at fault, so BYMONTHDAY=1,0 is
// quoted as "1,0"; the text in brackets then says what was wrong.
TEST(RuleTextReader, ErrorMessages) {
  struct Case {
    const char *text;
    std::string message;
  };
  // Of UNTIL and COUNT, the one that comes second is blamed, whichever it is. Digits too large for
  // an integer count as out of range and not as a bad integer, as BYYEARDAY and COUNT=3000000000
  // show. For BYDAY, -54MO is understood and then fails the range check, while the three digits of
  // 123MO do not fit the pattern at all. Spellings are quoted as they were written, so "mx" stays
  // in lower case.
  const Case cases[] = {
      {"RRULE:FREQ=dayly",
       "Invalid value for RRULE part FREQ: \"dayly\" (Exception: Invalid frequency: \"dayly\".)"},
      {"RRULE:FREQ=WEEKLY;BYDAY=MO;BYDAY=TU", "Duplicate part while parsing RRULE: BYDAY"},
      {"RRULE:FREQ=DAILY;UNTIL=20240101;COUNT=2",
       "Duplicate part while parsing RRULE: COUNT (Only one of `UNTIL` and `COUNT` may be set.)"},
      {"RRULE:COUNT=2;FREQ=DAILY;UNTIL=20240101",
       "Duplicate part while parsing RRULE: UNTIL (Only one of `UNTIL` and `COUNT` may be set.)"},
      {"RRULE:COUNT=2", "Frequency was not provided in RRULE"},
      {"EXDATE:20240101", "Content line is not an RRULE but a EXDATE!"},
      {"RRULE:FREQ=DAILY;BYMONTHDAY=1,0",
       "Invalid entry in RRULE part BYMONTHDAY: \"1,0\" (Exception: Value must be in range " + kPm + "1" +
           kDash + "31)"},
      {"RRULE:FREQ=DAILY;BYSECOND=-1",
       "Invalid entry in RRULE part BYSECOND: \"-1\" (Exception: Value must be in range 0" + kDash + "60)"},
      {"RRULE:FREQ=DAILY;BYHOUR=24",
       "Invalid entry in RRULE part BYHOUR: \"24\" (Exception: Value must be in range 0" + kDash + "23)"},
      {"RRULE:FREQ=DAILY;BYMONTH=13",
       "Invalid entry in RRULE part BYMONTH: \"13\" (Exception: Value must be in range 1" + kDash + "12)"},
      {"RRULE:FREQ=DAILY;BYSETPOS=367",
       "Invalid entry in RRULE part BYSETPOS: \"367\" (Exception: Value must be in range " + kPm + "1" +
           kDash + "366)"},
      {"RRULE:FREQ=DAILY;BYYEARDAY=99999999999999999999",
       "Invalid entry in RRULE part BYYEARDAY: \"99999999999999999999\" (Exception: Value must be in range " +
           kPm + "1" + kDash + "366)"},
      {"RRULE:FREQ=DAILY;BYWEEKNO=1,x",
       "Invalid entry in RRULE part BYWEEKNO: \"1,x\" (Exception: Invalid integer: \"x\".)"},
      {"RRULE:FREQ=DAILY;BYDAY=-54MO",
       "Invalid entry in RRULE part BYDAY: \"-54MO\" (Exception: Value must be in range " + kPm + "1" +
           kDash + "53)"},
      {"RRULE:FREQ=DAILY;BYDAY=MO,mx", "Invalid entry in RRULE part BYDAY: \"MO,mx\" (Exception: Invalid day "
                                       "of week: \"mx\". Allowed values are "
                                       "MO,TU,WE,TH,FR,SA,SU.)"},
      {"RRULE:FREQ=DAILY;BYDAY=123MO",
       "Invalid entry in RRULE part BYDAY: \"123MO\" (Exception: Cannot parse 123MO)"},
      {"RRULE:FREQ=DAILY;WKST=XX", "Invalid value for RRULE part WKST: \"XX\" (Exception: Invalid day of "
                                   "week: \"XX\". Allowed values are "
                                   "MO,TU,WE,TH,FR,SA,SU.)"},
      {"RRULE:FREQ=DAILY;UNTIL=2024010", "Invalid value for RRULE part UNTIL: \"2024010\" (Exception: Cannot "
                                         "parse date or date-time: \"2024010\".)"},
      {"RRULE:FREQ=DAILY;UNTIL=20240230Z",
       "Invalid value for RRULE part UNTIL: \"20240230Z\" (Exception: Cannot parse date or date-time: "
       "\"20240230Z\".)"},
      // Refused where they enter: they would end a series before it starts or never advance it.
      {"RRULE:FREQ=DAILY;INTERVAL=0",
       "Invalid value for RRULE part INTERVAL: \"0\" (Exception: Value must be in range 1" + kDash +
           "2147483647)"},
      {"RRULE:FREQ=DAILY;INTERVAL=-2",
       "Invalid value for RRULE part INTERVAL: \"-2\" (Exception: Value must be in range 1" + kDash +
           "2147483647)"},
      {"RRULE:FREQ=DAILY;COUNT=0",
       "Invalid value for RRULE part COUNT: \"0\" (Exception: Value must be in range 1" + kDash +
           "2147483647)"},
      {"RRULE:FREQ=DAILY;COUNT=3000000000",
       "Invalid value for RRULE part COUNT: \"3000000000\" (Exception: Value must be in range 1" + kDash +
           "2147483647)"},
      {"RRULE:FREQ=DAILY;COUNT=two",
       "Invalid value for RRULE part COUNT: \"two\" (Exception: Invalid integer: \"two\".)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(readError(c.text), c.message) << c.text;
}

// Rules as other calendars write them: enumerated values in any case, the
// leap second, and the calendar-scale parts of RFC 7529. An accepted text
// reads as the rule its upper-case form names and is written back in upper
// case; a refused one says why.
TEST(RuleTextReader, ReadsPeerSpellingsOrRefusesThem) {
  struct Case {
    const char *text;
    const char *written; // nullptr: refused
    // The default lets accepted rows end after the written form.
    std::string message = {};
  };
  // RSCALE and SKIP are checked and then forgotten, so neither is written back. SKIP may stand
  // before RSCALE, because its need for RSCALE is judged over the whole text. That check also
  // comes before the one on its value: SKIP=FORWARD without any RSCALE is told that RSCALE is
  // needed, and only with one that FORWARD is unsupported. A second RSCALE is a duplicate before
  // its own value is looked at.
  const Case cases[] = {
      {"RRULE:freq=daily;byday=tu,-1fr,+2Su;wkst=su", "RRULE:FREQ=DAILY;BYDAY=TU,-1FR,2SU;WKST=SU"},
      {"RRULE:FREQ=Weekly;BYDAY=Mo;WKST=tH", "RRULE:FREQ=WEEKLY;BYDAY=MO;WKST=TH"},
      {"RRULE:FREQ=secondly;COUNT=2", "RRULE:FREQ=SECONDLY;COUNT=2"},
      // The leap second is kept as written; the expansion reads it as :59.
      {"RRULE:FREQ=MINUTELY;BYSECOND=0,60", "RRULE:FREQ=MINUTELY;BYSECOND=0,60"},
      {"RRULE:FREQ=MINUTELY;BYSECOND=61", nullptr,
       "Invalid entry in RRULE part BYSECOND: \"61\" (Exception: Value must be in range 0" + kDash + "60)"},
      // Gregorian is the only scale; naming it changes nothing.
      {"RRULE:RSCALE=GREGORIAN;FREQ=YEARLY;BYMONTH=2", "RRULE:FREQ=YEARLY;BYMONTH=2"},
      {"RRULE:FREQ=YEARLY;rscale=Gregorian", "RRULE:FREQ=YEARLY"},
      {"RRULE:RSCALE=GREGORIAN;FREQ=MONTHLY;BYMONTHDAY=31;SKIP=omit", "RRULE:FREQ=MONTHLY;BYMONTHDAY=31"},
      {"RRULE:RSCALE=HEBREW;FREQ=YEARLY", nullptr,
       "Invalid value for RRULE part RSCALE: \"HEBREW\" (Exception: Unsupported calendar scale: \"HEBREW\". "
       "Only GREGORIAN is supported.)"},
      {"RRULE:FREQ=YEARLY;BYMONTHDAY=1;RSCALE=chinese", nullptr,
       "Invalid value for RRULE part RSCALE: \"chinese\" (Exception: Unsupported calendar scale: "
       "\"chinese\". Only GREGORIAN is supported.)"},
      {"RRULE:RSCALE=GREGORIAN;RSCALE=HEBREW;FREQ=YEARLY", nullptr,
       "Duplicate part while parsing RRULE: RSCALE"},
      {"RRULE:FREQ=YEARLY;SKIP=OMIT", nullptr, "RRULE part SKIP is only allowed together with RSCALE"},
      {"RRULE:SKIP=FORWARD;FREQ=MONTHLY;BYMONTHDAY=31", nullptr,
       "RRULE part SKIP is only allowed together with RSCALE"},
      {"RRULE:SKIP=FORWARD;FREQ=MONTHLY;BYMONTHDAY=31;RSCALE=GREGORIAN", nullptr,
       "Invalid value for RRULE part SKIP: \"FORWARD\" (Exception: Unsupported skip: \"FORWARD\". Only OMIT "
       "is supported.)"},
      {"RRULE:RSCALE=GREGORIAN;FREQ=YEARLY;SKIP=backward", nullptr,
       "Invalid value for RRULE part SKIP: \"backward\" (Exception: Unsupported skip: \"backward\". Only "
       "OMIT is supported.)"},
  };
  for (const Case &c : cases) {
    if (!c.written) {
      EXPECT_EQ(readError(c.text), c.message) << c.text;
      continue;
    }
    const RecurrenceRule rule = RecurrenceRule::fromString(c.text);
    EXPECT_EQ(rule.toStdString(), c.written) << c.text;
    // Reading the upper-case form again shows that both spellings name the same rule, not merely
    // that the writer produced the expected text.
    const RecurrenceRule canonical = RecurrenceRule::fromString(c.written);
    EXPECT_EQ(rule, canonical) << c.text;
    EXPECT_EQ(rule.weekStart, canonical.weekStart) << c.text;
  }
}

TEST(RuleTextReader, ErrorKinds) {
  // A part with no "=" raises RuleRangeError, a different type from the one a broken content line
  // raises below.
  EXPECT_THROW(RecurrenceRule::fromString("RRULE:FREQ=DAILY;COUNT"), RuleRangeError);
  // A try block is used because the offset and the source text are checked along with the type.
  try {
    RecurrenceRule::fromString("RRULE:FREQ=DAILY\nX");
    FAIL();
  } catch (const ContentLineFormatError &e) {
    EXPECT_STREQ(e.what(), "Unexpected line break detected");
    // The offset counts from zero: "RRULE:FREQ=DAILY" takes up positions 0 to 15, so the line
    // break is at 16. With no blank after it, the break is not a fold.
    EXPECT_EQ(e.offset(), 16u);
    EXPECT_EQ(e.source(), "RRULE:FREQ=DAILY\nX");
  }
  EXPECT_THROW(RecurrenceRule::fromString("RRULE=FREQ=DAILY"), ContentLineFormatError);
  EXPECT_THROW(RecurrenceRule::fromString(""), ContentLineFormatError);
  RecurrenceRule rule;
  RuleReadError error;
  // tryRead reports failure through its return value and the error argument, with the same message
  // that fromString would throw.
  EXPECT_FALSE(RuleTextReader().tryRead("RRULE:COUNT=1", rule, error));
  EXPECT_EQ(error.message, "Frequency was not provided in RRULE");
}

// Parameter values with a comma, colon or semicolon are put in quotes, as those characters would
// otherwise end the value; an empty value is written as nothing after "=" and is read back as one
// empty string. When a name is repeated, the new value takes the place of the old one, so
// A=1;B=2;A=3 gives A with 3 and then B.
TEST(ContentLineCodec, ReadsAndWritesLines) {
  const ContentLine line{"RRULE", {{"X-A", {"plain", "with,comma", "x:y;z"}}, {"X-B", {""}}}, "FREQ=DAILY"};
  const std::string text = ContentLineCodec::encode(line);
  EXPECT_EQ(text, "RRULE;X-A=plain,\"with,comma\",\"x:y;z\";X-B=:FREQ=DAILY");
  EXPECT_EQ(ContentLineCodec::decode(text), line);
  EXPECT_EQ(line.toString(), text);

  // A later parameter of the same name replaces the earlier one.
  EXPECT_EQ(ContentLineCodec::decode("X;A=1;B=2;A=3:v").parameters,
            (decltype(line.parameters){{"A", {"3"}}, {"B", {"2"}}}));
  // Well-formed UTF-8 is allowed in parameter values.
  EXPECT_EQ(ContentLineCodec::decode("X;CN=J\xC3\xBCrgen:v").parameters.front().second.front(),
            "J\xC3\xBCrgen");

  struct Bad {
    const char *text;
    const char *message;
    std::size_t offset;
  };
  // The offset marks the start of the piece that failed, not the exact character. In X;A=a"b:v the
  // stray quote is at 5, but the value begins at 4 and 4 is reported. X;A=1 fails in the same way
  // because no colon follows the value. In the CN row a UTF-8 lead byte is followed by "(", which
  // cannot continue it.
  const Bad bad[] = {
      {"X;:v", "Expected parameter after \";\" character", 2},
      {"X;A:v", "Expected parameter after \";\" character", 2},
      {"X;A=\"open:v", "Invalid parameter value", 4},
      {"X;A=a\"b:v", "Invalid parameter value", 4},
      {"X;CN=\xC3(:v", "Invalid parameter value", 5},
      {"X;A=1", "Invalid parameter value", 4},
      {"X\r\nY:v", "Unexpected line break detected", 1},
  };
  for (const Bad &b : bad) {
    try {
      ContentLineCodec::decode(b.text);
      // ADD_FAILURE records the problem and lets the loop go on to the remaining rows, where FAIL
      // would leave the test.
      ADD_FAILURE() << b.text;
    } catch (const ContentLineFormatError &e) {
      EXPECT_STREQ(e.what(), b.message) << b.text;
      EXPECT_EQ(e.offset(), b.offset) << b.text;
    }
  }
}

// FREQ comes first, then UNTIL or COUNT, INTERVAL, the BY parts from second to set position, and
// WKST last. This order is fixed by the writer and does not depend on how the rule was built.
TEST(RuleTextWriter, WritesRules) {
  struct Case {
    RecurrenceRule rule;
    // untilIsUtc only decides whether a Z is added: the same until gives 09870304T050607 with and
    // without it. It is off by default.
    RuleTextWriteOptions options;
    const char *text;
  };
  const QDateTime until(QDate(987, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
  // An interval of 1 is written when it was set, and BYHOUR keeps the order 15,9. WKST shows up
  // just in the row whose week start is 7.
  const Case cases[] = {
      {{.frequency = Frequency::weekly, .count = 5, .byWeekDays = {WeekdayRuleEntry(1), WeekdayRuleEntry(3)}},
       {},
       "RRULE:FREQ=WEEKLY;COUNT=5;BYDAY=MO,WE"},
      {{.frequency = Frequency::daily, .until = until},
       {.untilIsUtc = true},
       "RRULE:FREQ=DAILY;UNTIL=09870304T050607Z"},
      {{.frequency = Frequency::daily, .until = until}, {}, "RRULE:FREQ=DAILY;UNTIL=09870304T050607"},
      {{.frequency = Frequency::daily, .interval = 1, .byHours = {15, 9}},
       {},
       "RRULE:FREQ=DAILY;INTERVAL=1;BYHOUR=15,9"},
      {{.frequency = Frequency::yearly,
        .bySeconds = {1},
        .byMinutes = {2},
        .byHours = {3},
        .byWeekDays = {WeekdayRuleEntry(5, -1)},
        .byMonthDays = {-1},
        .byYearDays = {100},
        .byWeeks = {20},
        .byMonths = {6},
        .bySetPositions = {2},
        .weekStart = 7},
       {},
       "RRULE:FREQ=YEARLY;BYSECOND=1;BYMINUTE=2;BYHOUR=3;BYDAY=-1FR;BYMONTHDAY=-1;BYYEARDAY=100;BYWEEKNO=20;"
       "BYMONTH=6;BYSETPOS=2;WKST=SU"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.rule.toStdString(c.options), c.text);
  EXPECT_EQ(cases[0].rule.toString(), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5;BYDAY=MO,WE"));
}

// The first writing is compared with the second and not with the source text, so a table row may
// use any spelling or part order the reader accepts.
TEST(RuleTextCodec, TextRuleTextRoundTrips) {
  std::vector<std::string> texts;
  for (const auto &row : test::kRecurrenceTable)
    texts.push_back(row.rule);
  // Adds a rule that has a UTC until, an interval, plain and numbered weekdays and a Sunday week
  // start all at once.
  texts.push_back("RRULE:FREQ=WEEKLY;UNTIL=20240101T120000Z;INTERVAL=2;BYDAY=SU,1MO,-2FR;WKST=SU");
  for (const std::string &text : texts) {
    const RecurrenceRule rule = RecurrenceRule::fromString(text);
    const std::string written = rule.toStdString({.untilIsUtc = true});
    const RecurrenceRule again = RecurrenceRule::fromString(written);
    EXPECT_EQ(again, rule) << text;
    EXPECT_EQ(again.weekStart, rule.weekStart) << text;
    // Comparing the two texts also catches a difference that rule equality would let pass.
    EXPECT_EQ(again.toStdString({.untilIsUtc = true}), written) << text;
  }
}

} // namespace
