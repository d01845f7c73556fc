/*
 * Checks the ready-made choices offered for repeating an event and for its reminders. A recurrence
 * choice is turned into a rule with the help of the start date, given a menu title, and recognised
 * again from a rule and a start. Reminder choices map to a method with minutes, and their titles
 * and menus depend on whether the event lasts all day. The last test also covers adding a reminder
 * to a list without repeating it.
 */
#include "features/calendar/presentation/widgets/editor_presets.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include "editor_test_dates.h"

using namespace zarizo;
using zarizo::test::at;

namespace {

struct PresetCase {
  const char *name;
  RecurrenceOptionType option;
  QDateTime start;
  const char *rrule; // RRULE text of the built rule
  // Null when the title is expected to be the text generated from the rule itself.
  const char *title; // menu title, when fixed
};

class PresetRules : public ::testing::TestWithParam<PresetCase> {};

// Goes full circle: the rule is built from choice and start, titled, and then matched against the
// same start, which has to lead back to the choice.
TEST_P(PresetRules, BuildTheRuleOfTheStartDayAndItsTitle) {
  const PresetCase &c = GetParam();
  const std::optional<RecurrenceRule> rule = RecurrenceOptionTypeX::getRecurrenceRule(c.option, c.start);
  // Has to stop the test here, since the optional is dereferenced from the next line on.
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->toString(), QString::fromLatin1(c.rrule));
  const auto wording = RuleWordingEn::create();
  if (c.title)
    EXPECT_EQ(RecurrenceOptionTypeX::getSelectionOptionTitle(c.option, wording.get(), c.start),
              QString::fromUtf8(c.title));
  else
    EXPECT_EQ(RecurrenceOptionTypeX::getSelectionOptionTitle(c.option, wording.get(), c.start),
              rule->toText(*wording));
  // A preset always recognises its own rule for the same start.
  EXPECT_EQ(RecurrenceOptionTypeX::matching(&*rule, c.start), c.option);
}

// The rule follows the day of the start. The weekdays choice means the weekend when the start is a
// Sunday and Monday to Friday when it is a Monday. 29 March 2025 is a Saturday after those on the
// 1st, 8th, 15th and 22nd, hence 5SA. The leap day keeps month day 29 rather than moving to the
// 28th.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetRules,
    ::testing::Values(
        PresetCase{"weekendOnSunday", RecurrenceOptionType::weekdays, at(2025, 3, 16),
                   "RRULE:FREQ=WEEKLY;BYDAY=SA,SU", "Every weekend (Saturday to Sunday)"},
        PresetCase{"weekdaysOnMonday", RecurrenceOptionType::weekdays, at(2025, 3, 17),
                   "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "Every weekday (Monday to Friday)"},
        PresetCase{"fifthSaturday", RecurrenceOptionType::monthlyByWeekDay, at(2025, 3, 29),
                   "RRULE:FREQ=MONTHLY;BYDAY=5SA", nullptr},
        PresetCase{"leapDay", RecurrenceOptionType::annualy, at(2024, 2, 29),
                   "RRULE:FREQ=YEARLY;BYMONTHDAY=29;BYMONTH=2", "Annually on Feb 29"},
        PresetCase{"daily", RecurrenceOptionType::daily, at(2025, 3, 18), "RRULE:FREQ=DAILY", nullptr},
        PresetCase{"weeklyTuesday", RecurrenceOptionType::weeklyByWeekDay, at(2025, 3, 18),
                   "RRULE:FREQ=WEEKLY;BYDAY=TU", nullptr},
        PresetCase{"monthDay", RecurrenceOptionType::monthlyByMonthDay, at(2025, 3, 31),
                   "RRULE:FREQ=MONTHLY;BYMONTHDAY=31", nullptr}),
    [](const auto &info) { return info.param.name; });

TEST(PresetMatching, FollowsTheStartAndNeverNamesAForeignRule) {
  const QDateTime tuesday = at(2025, 3, 18);
  // No rule at all is the one case where this answer means what it says; below, the same value
  // stands for a rule that fits no preset.
  EXPECT_EQ(RecurrenceOptionTypeX::matching(nullptr, tuesday), RecurrenceOptionType::doesNotRepeat);
  const RecurrenceRule weekly =
      *RecurrenceOptionTypeX::getRecurrenceRule(RecurrenceOptionType::weeklyByWeekDay, tuesday);
  EXPECT_EQ(RecurrenceOptionTypeX::matching(&weekly, tuesday), RecurrenceOptionType::weeklyByWeekDay);
  // The same rule after the start moved to Wednesday is no preset any more.
  EXPECT_EQ(RecurrenceOptionTypeX::matching(&weekly, tuesday.addDays(1)),
            RecurrenceOptionType::doesNotRepeat);
  // The frequency alone is not enough for a match: an interval of 2 sets this rule apart from the
  // daily preset.
  const RecurrenceRule everyOther = RecurrenceRule::fromString("RRULE:FREQ=DAILY;INTERVAL=2");
  EXPECT_EQ(RecurrenceOptionTypeX::matching(&everyOther, tuesday), RecurrenceOptionType::doesNotRepeat);
  // Neither choice has a rule of its own, so the result is empty and must be tested before use.
  EXPECT_FALSE(RecurrenceOptionTypeX::getRecurrenceRule(RecurrenceOptionType::custom, tuesday));
  EXPECT_FALSE(RecurrenceOptionTypeX::getRecurrenceRule(RecurrenceOptionType::doesNotRepeat, tuesday));
}

// For an all-day event the minutes count back from midnight, so the title names the clock time on
// the day before: 5 minutes give 11:55 PM, 13 hours give 24 - 13 = 11:00 AM, and a full day gives
// midnight. The start, none and custom titles are the same in both layouts.
TEST(ReminderPresets, TitlesReadAsTheTaskPresetsDo) {
  struct Case {
    ReminderOptionType option;
    const char *timed;
    const char *allDay;
  };
  const Case cases[] = {
      {ReminderOptionType::none, "None", "None"},
      {ReminderOptionType::atTheStart, "At the start of event", "At the start of event"},
      {ReminderOptionType::fiveMinutesBefore, "5 minutes before", "1 day before at 11:55 PM"},
      {ReminderOptionType::tenMinutesBefore, "10 minutes before", "1 day before at 11:50 PM"},
      {ReminderOptionType::thirtyMinutesBefore, "30 minutes before", "1 day before at 11:30 PM"},
      {ReminderOptionType::hourBefore, "1 hour before", "1 day before at 11:00 PM"},
      {ReminderOptionType::thirteenHourBefore, "13 hours before", "1 day before at 11:00 AM"},
      {ReminderOptionType::dayBefore, "1 day before", "1 day before at midnight"},
      {ReminderOptionType::custom, "Custom...", "Custom..."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(ReminderOptionTypeX::toString(c.option).toStdString());
    EXPECT_EQ(ReminderOptionTypeX::getSelectionOptionTitle(c.option, false), QString::fromLatin1(c.timed));
    EXPECT_EQ(ReminderOptionTypeX::getSelectionOptionTitle(c.option, true), QString::fromLatin1(c.allDay));
  }
  // 13 * 60 = 780 minutes, delivered as a popup.
  EXPECT_EQ(ReminderOptionTypeX::reminder(ReminderOptionType::thirteenHourBefore),
            (EventReminderEntity{QStringLiteral("popup"), 780}));
  EXPECT_FALSE(ReminderOptionTypeX::reminder(ReminderOptionType::custom));
}

// The thirteen-hour preset is missing from the timed menu and the one-hour preset from the all-day
// menu. Both still have titles in either layout.
TEST(ReminderPresets, MenusLeaveOutTheOtherLayoutsPresetAndAddOnce) {
  const auto timed = ReminderOptionTypeX::menuOptions(false);
  const auto allDay = ReminderOptionTypeX::menuOptions(true);
  EXPECT_EQ(timed.size(), 7u);
  EXPECT_EQ(std::count(timed.begin(), timed.end(), ReminderOptionType::thirteenHourBefore), 0);
  EXPECT_EQ(std::count(allDay.begin(), allDay.end(), ReminderOptionType::hourBefore), 0);
  EXPECT_EQ(std::count(allDay.begin(), allDay.end(), ReminderOptionType::none), 0);

  QList<EventReminderEntity> list;
  const EventReminderEntity ten = *ReminderOptionTypeX::reminder(ReminderOptionType::tenMinutesBefore);
  // True means the reminder was added. The second call finds an equal one and leaves the list
  // alone, while the same 10 minutes by email differ in method and count as another reminder.
  EXPECT_TRUE(appendReminderOnce(list, ten));
  EXPECT_FALSE(appendReminderOnce(list, ten));
  EXPECT_TRUE(appendReminderOnce(list, EventReminderEntity{QStringLiteral("email"), 10}));
  EXPECT_EQ(list.size(), 2);
}

} // namespace
