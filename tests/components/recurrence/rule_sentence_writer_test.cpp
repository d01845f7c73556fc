/*
 * Checks the English sentences made from recurrence rules. Most rules go in as RRULE text, are
 * read by fromString and turned into a sentence by toText, which gets its words from a
 * RuleWordingEn object. The second test calls that wording object directly for ordinals, joined
 * lists and names, the pieces the sentences are put together from. Expected strings are compared
 * whole, so spacing, commas and the choice between "&" and "and" are all fixed here.
 */
#include "components/recurrence/recurrence.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zarizo;

namespace {

// Joins the two ends of a range. The spaces are not ordinary ones, so a plain " - " or an en dash
// between normal spaces would not match.
const QString kThin = QStringLiteral("\u2009\u2013\u2009"); // thin space, en dash, thin space

TEST(RuleSentenceWriter, DescribesRules) {
  const auto wording = RuleWordingEn::create();
  struct Case {
    const char *rule;
    QString text;
  };
  // Three or more neighbours shrink to a range, so 1,2,3,15,-1 reads "1st" to "3rd", then "15th &
  // last day", while June and July stay a pair. Sunday is not drawn into a range: TH,FR,SA,SU
  // stops at Saturday. An ordinal weekday in a yearly rule counts within the year (20MO) unless
  // BYMONTH is given, when it counts within the month. An interval of 1 reads like none, 2 becomes
  // "other", and the time of an UNTIL is dropped. BYMINUTE leaves no trace in the hourly row.
  const Case cases[] = {
      {"RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=5;BYDAY=MO,WE,FR",
       "Every other week on Monday, Wednesday & Friday, 5 times"},
      {"RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "Weekly on weekdays"},
      {"RRULE:FREQ=MONTHLY;BYDAY=2TU", "Monthly on the 2nd Tuesday"},
      {"RRULE:FREQ=MONTHLY;BYDAY=MO", "Monthly on every Monday"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1", "Monthly on the last day"},
      {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "Monthly on the last instance of weekdays"},
      {"RRULE:FREQ=MONTHLY;BYDAY=SU,MO,TU,WE,TH,FR,SA;BYSETPOS=-1", "Monthly on the last day"},
      {"RRULE:FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=1", "Annually on the 1st day of the month in January"},
      {"RRULE:FREQ=YEARLY;BYDAY=-1FR;BYMONTH=11", "Annually on the last Friday of the month in November"},
      {"RRULE:FREQ=DAILY", "Daily"},
      {"RRULE:FREQ=DAILY;INTERVAL=1", "Daily"},
      {"RRULE:FREQ=DAILY;COUNT=1", "Daily, once"},
      {"RRULE:FREQ=DAILY;COUNT=2", "Daily, twice"},
      {"RRULE:FREQ=DAILY;COUNT=3", "Daily, 3 times"},
      {"RRULE:FREQ=DAILY;UNTIL=20240131T120000Z", "Daily, until Wednesday, January 31, 2024"},
      {"RRULE:FREQ=HOURLY;INTERVAL=3;COUNT=10;BYMINUTE=5", "Every 3 hours, 10 times"},
      {"RRULE:FREQ=SECONDLY;INTERVAL=2", "Every other second"},
      {"RRULE:FREQ=WEEKLY;BYDAY=SA,SU", "Weekly on Saturday & Sunday"},
      {"RRULE:FREQ=WEEKLY;BYDAY=TH,FR,SA,SU", "Weekly on Thursday" + kThin + "Saturday & Sunday"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=1,2,3,15,-1", "Monthly on the 1st" + kThin + "3rd, 15th & last day"},
      {"RRULE:FREQ=MONTHLY;BYDAY=1MO,-1MO", "Monthly on the 1st & last Monday"},
      {"RRULE:FREQ=MONTHLY;BYDAY=2MO,2WE", "Monthly on the 2nd Monday & Wednesday"},
      {"RRULE:FREQ=MONTHLY;BYDAY=1MO,-1FR", "Monthly on the 1st Monday & the last Friday"},
      {"RRULE:FREQ=MONTHLY;BYDAY=MO,WE,1FR,2FR",
       "Monthly on every Monday & Wednesday, the 1st Friday, and the 2nd Friday"},
      {"RRULE:FREQ=MONTHLY;BYDAY=MO,WE,1FR", "Monthly on every Monday & Wednesday and the 1st Friday"},
      {"RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", "Monthly on every Friday that are also the 13th"},
      {"RRULE:FREQ=WEEKLY;BYMONTH=1,2,3,6", "Weekly in January" + kThin + "March & June"},
      {"RRULE:FREQ=DAILY;BYMONTH=12;BYDAY=SA,SU", "Daily in December on Saturday & Sunday"},
      {"RRULE:FREQ=YEARLY;BYYEARDAY=1,-1", "Annually on the 1st & last day of the year"},
      {"RRULE:FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", "Annually on Monday in the 20th week of the year"},
      {"RRULE:FREQ=YEARLY;BYWEEKNO=1,2", "Annually in the 1st & 2nd week of the year"},
      {"RRULE:FREQ=YEARLY;BYMONTH=6,7", "Annually in June & July"},
      {"RRULE:FREQ=YEARLY;BYMONTHDAY=1;BYMONTH=1;BYWEEKNO=1",
       "Annually on the 1st day of the month that are also in the 1st week of the year and that are also in "
       "January"},
      {"RRULE:FREQ=YEARLY;BYDAY=20MO", "Annually on the 20th Monday of the year"},
      {"RRULE:FREQ=YEARLY;BYDAY=MO;BYMONTH=3", "Annually on every Monday in March"},
      {"RRULE:FREQ=DAILY;BYDAY=MO,1MO", "Daily on Monday & the 1st Monday of the year"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RecurrenceRule::fromString(c.rule).toText(*wording), c.text) << c.rule;

  // An interval the reader would refuse still reads as a sentence.
  EXPECT_EQ((RecurrenceRule{.frequency = Frequency::daily, .interval = 0}.toText(*wording)),
            QStringLiteral("Every 0 days"));
  // A negative interval is printed with its sign and takes the plural; only 2 itself turns into
  // "other".
  EXPECT_EQ((RecurrenceRule{.frequency = Frequency::monthly, .interval = -2}.toText(*wording)),
            QStringLiteral("Every -2 months"));
  // With both an until and a count, only the until is told.
  RecurrenceRule both = RecurrenceRule::fromString("RRULE:FREQ=DAILY;UNTIL=20240131");
  // The count is set on the struct because the text reader refuses a rule that has both UNTIL and
  // COUNT.
  both.count = 4;
  EXPECT_EQ(both.toText(*wording), QStringLiteral("Daily, until Wednesday, January 31, 2024"));
}

TEST(RuleWordingEn, OrdinalsAndLists) {
  const auto wording = RuleWordingEn::create();
  // The suffix follows the last digit, except that numbers ending in 11, 12 or 13 take "th": 101
  // gives 101st but 111 gives 111th. Negative numbers count from the end, so -1 is plain "last"
  // and -2 is "2nd-to-last".
  const std::pair<int, const char *> ordinals[] = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},   {4, "4th"},          {11, "11th"},
      {12, "12th"},   {13, "13th"},   {21, "21st"}, {22, "22nd"},        {23, "23rd"},
      {101, "101st"}, {111, "111th"}, {-1, "last"}, {-2, "2nd-to-last"}, {-11, "11th-to-last"}};
  for (const auto &[n, text] : ordinals)
    EXPECT_EQ(wording->ordinal(n), QString::fromLatin1(text)) << n;

  const QStringList two{"a", "b"}, three{"a", "b", "c"};
  // The short form puts no comma before "&". The long and the "or" forms add one before the last
  // word from three items on, but not between two.
  EXPECT_EQ(wording->list(two, ListJoinKind::conjunctiveShort), QStringLiteral("a & b"));
  EXPECT_EQ(wording->list(three, ListJoinKind::conjunctiveShort), QStringLiteral("a, b & c"));
  EXPECT_EQ(wording->list(two, ListJoinKind::conjunctiveLong), QStringLiteral("a and b"));
  EXPECT_EQ(wording->list(three, ListJoinKind::conjunctiveLong), QStringLiteral("a, b, and c"));
  EXPECT_EQ(wording->list(two, ListJoinKind::disjunctive), QStringLiteral("a or b"));
  EXPECT_EQ(wording->list(three, ListJoinKind::disjunctive), QStringLiteral("a, b, or c"));
  // An empty list has no sentence form, so a caller must check for entries before joining them.
  EXPECT_THROW(RuleWording::defaultList({}, QStringLiteral(" & "), QStringLiteral(" & ")),
               std::invalid_argument);
  EXPECT_EQ(wording->month(9), QStringLiteral("September"));
  EXPECT_EQ(wording->dayOfWeek(7), QStringLiteral("Sunday"));
}

} // namespace
