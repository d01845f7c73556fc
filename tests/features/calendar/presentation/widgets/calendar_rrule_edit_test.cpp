/*
 * Checks the state behind a recurrence editor and the widget that shows it. The state starts from
 * an event start and an optional rule, takes choices one at a time through its setters, and can
 * give the resulting rule at any moment. Choices that depend on the day, such as the weekday, the
 * month day or the ordinal, are derived from the start. The widget works on such a state and hands
 * its rule to the callback on confirm, while close discards it.
 */
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"

#include "components/recurrence/scoped_time_zone.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include "editor_test_dates.h"

using namespace zarizo;
using zarizo::test::at;

namespace {

TEST(RruleEditState, AFreshEditorIsADailyRuleThatConfirmsUnchanged) {
  CalendarRruleEditState s(at(2025, 3, 18), std::nullopt);
  EXPECT_EQ(s.intervalLabel(), QStringLiteral("1"));
  EXPECT_EQ(s.frequencyLabel(), QStringLiteral("Day"));
  EXPECT_EQ(s.endType(), CalendarEndType::never);
  EXPECT_FALSE(s.showsEndValue());
  EXPECT_EQ(s.rrule().toString(), QStringLiteral("RRULE:FREQ=DAILY"));
}

TEST(RruleEditState, ChoicesBuildTheRuleStepByStep) {
  // Tuesday 18 March 2025.
  CalendarRruleEditState s(at(2025, 3, 18), std::nullopt);
  // Weekly begins with the start's own weekday selected. Days are numbered from Monday as 1, so
  // Tuesday is 2.
  s.setFrequency(Frequency::weekly);
  EXPECT_TRUE(s.isDaySelected(2));
  EXPECT_FALSE(s.isDaySelected(3));
  // An interval above 1 turns the frequency label into the plural, and the menu titles of the
  // other frequencies follow.
  s.setInterval(2);
  EXPECT_EQ(s.frequencyLabel(), QStringLiteral("Weeks"));
  EXPECT_EQ(s.frequencyItemTitle(Frequency::monthly), QStringLiteral("Months"));
  s.toggleDay(3);
  // Ending after a number of times begins with a count of 1 until setCount() changes it.
  s.setEndType(CalendarEndType::after);
  EXPECT_EQ(s.endValueLabel(), QStringLiteral("1 times"));
  s.setCount(5);
  EXPECT_EQ(s.rrule().toString(), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5;INTERVAL=2;BYDAY=TU,WE"));

  // A new frequency starts over: interval and end are gone.
  s.setFrequency(Frequency::monthly);
  EXPECT_EQ(s.intervalLabel(), QStringLiteral("1"));
  EXPECT_EQ(s.endType(), CalendarEndType::never);
  EXPECT_EQ(s.rrule().toString(), QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=18"));

  // Every day removed still leaves a weekly rule.
  s.setFrequency(Frequency::weekly);
  // Going back to weekly selected Tuesday again, so this toggle removes the only day.
  s.toggleDay(2);
  EXPECT_TRUE(s.rrule().byWeekDays.empty());
  EXPECT_EQ(s.rrule().frequency, Frequency::weekly);
}

// The ordinal suffix follows the last digit except for 11 to 13, which take "th", also above a
// hundred: 111 gives "111th" while 21 gives "21st".
TEST(RruleEditState, OrdinalsAndOnLabelsDescribeTheStart) {
  const std::pair<int, const char *> ordinals[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                   {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                   {22, "22nd"}, {23, "23rd"}, {31, "31st"}, {111, "111th"}};
  for (const auto &[n, text] : ordinals)
    EXPECT_EQ(CalendarRruleEditState::numberString(n), QString::fromLatin1(text)) << n;

  // 30 September 2025 is the fifth Tuesday of its month.
  CalendarRruleEditState s(at(2025, 9, 30), std::nullopt);
  s.setFrequency(Frequency::monthly);
  EXPECT_EQ(s.onLabel(), QStringLiteral("30th"));
  EXPECT_EQ(s.onItemTitle(CalendarOnType::weekday), QStringLiteral("5th Tue"));
  s.setOnType(CalendarOnType::weekday);
  EXPECT_EQ(s.rrule().toString(), QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=5TU"));
  // A change of frequency also resets the choice between month day and weekday, so the label is
  // back at "30th" and the weekday has to be chosen again.
  s.setFrequency(Frequency::yearly);
  EXPECT_EQ(s.onLabel(), QStringLiteral("Sep 30th"));
  s.setOnType(CalendarOnType::weekday);
  EXPECT_EQ(s.onLabel(), QStringLiteral("Sep 5th Tue"));
  EXPECT_EQ(s.rrule().toString(), QStringLiteral("RRULE:FREQ=YEARLY;BYDAY=5TU;BYMONTH=9"));
}

// The rule keeps its until in UTC, but the label must show the local day. 08:00 on 20 March in
// Tokyo is 23:00 UTC on the 19th, and 20:00 in Los Angeles is 03:00 UTC on the 21st; both have to
// read as the 20th.
TEST(RruleEditState, TheUntilDateIsShownAndPickedAsTheLocalDay) {
  struct Case {
    const char *zone;
    QDateTime start;
  };
  // An early start east of UTC and a late one west of it fall on another
  // day in UTC.
  const Case cases[] = {{"Asia/Tokyo", at(2025, 3, 20, 8)}, {"America/Los_Angeles", at(2025, 3, 20, 20)}};
  for (const Case &c : cases) {
    test::ScopedTimeZone zone(c.zone);
    SCOPED_TRACE(c.zone);
    // The case values were made before the zone was switched. Building the start again from its
    // date and time makes it that wall time in the zone under test.
    const QDateTime start(c.start.date(), c.start.time());
    CalendarRruleEditState s(start, std::nullopt);
    s.setEndType(CalendarEndType::date);
    ASSERT_TRUE(s.rrule().until);
    EXPECT_EQ(s.rrule().until->timeSpec(), Qt::UTC);
    EXPECT_EQ(s.endValueLabel(), QStringLiteral("2025/03/20"));
    EXPECT_EQ(s.untilShown().date(), QDate(2025, 3, 20));
    s.setUntil(QDateTime(QDate(2025, 4, 2), start.time()));
    EXPECT_EQ(s.endValueLabel(), QStringLiteral("2025/04/02"));
    EXPECT_EQ(*s.rrule().until, QDateTime(QDate(2025, 4, 2), start.time()).toUTC());
  }
}

TEST(RruleEditState, AnUntilAndACountTogetherShowTheDateWithTheCountList) {
  RecurrenceRule rule;
  rule.frequency = Frequency::daily;
  // Noon UTC is still 1 June locally at offsets from -12:00 up to just below +12:00, so the label
  // does not hang on the zone of the machine.
  rule.until = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
  rule.count = 4;
  CalendarRruleEditState s(at(2025, 3, 18), rule);
  // The until decides the end type and the label, while the count alone still makes the value
  // field offer the list of counts.
  EXPECT_EQ(s.endType(), CalendarEndType::date);
  EXPECT_TRUE(s.endValueIsCountList());
  EXPECT_EQ(s.endValueLabel(), QStringLiteral("2025/06/01"));
}

TEST(RruleEditState, FinerFrequenciesShowNoTitle) {
  // An hourly rule can be loaded although the editor has no name for it; the label is then empty.
  CalendarRruleEditState s(at(2025, 3, 18), RecurrenceRule::fromString("RRULE:FREQ=HOURLY"));
  EXPECT_EQ(s.frequencyLabel(), QString());
}

class RruleEditWidgetTest : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite builds a widget.
  static void SetUpTestSuite() { ThemeContext::install(); }
};

TEST_F(RruleEditWidgetTest, ConfirmReportsTheWorkingRuleAndCloseReportsNothing) {
  const RecurrenceRule given = RecurrenceRule::fromString("RRULE:FREQ=WEEKLY;BYDAY=TU");
  std::vector<RecurrenceRule> reported;
  {
    CalendarRruleEditWidget editor(at(2025, 3, 18), given,
                                   [&](const RecurrenceRule &r) { reported.push_back(r); });
    ASSERT_NE(editor.dayButton(4), nullptr);
    // The tap handler is called directly, without a mouse event. Draining the events lets work
    // queued by the tap finish before the state is read.
    editor.dayButton(4)->onTap();
    test::drainEvents();
    EXPECT_TRUE(editor.state().isDaySelected(4));
    editor.close();
  }
  EXPECT_TRUE(reported.empty());
  CalendarRruleEditWidget editor(at(2025, 3, 18), given,
                                 [&](const RecurrenceRule &r) { reported.push_back(r); });
  // Changing the state from outside does not go through the widget's own handlers, so rebuild()
  // has to follow before the fields are looked up and read.
  editor.mutableState().setFrequency(Frequency::yearly);
  editor.rebuild();
  EXPECT_EQ(editor.frequencyField()->label(), QStringLiteral("Year"));
  ASSERT_NE(editor.onField(), nullptr);
  EXPECT_EQ(editor.onField()->label(), QStringLiteral("Mar 18th"));
  // The yearly rule has no end, so there is no field for an end value.
  EXPECT_EQ(editor.endValueField(), nullptr);
  editor.confirm();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].toString(), QStringLiteral("RRULE:FREQ=YEARLY;BYMONTHDAY=18;BYMONTH=3"));
}

} // namespace
