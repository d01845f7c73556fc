// The task popup's values at opening and after each change.
#include "features/task/presentation/widgets/task_simple_create_state.h"

#include "components/recurrence/scoped_time_zone.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// Built in whatever zone the process has at the moment of the call, so the same arguments can name
// different instants before and after a ScopedTimeZone is set.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Just the id is set, and it equals the ownerId storedTask gives its tasks. Defaults for length,
// colour and reminders stay as the entity has them, which the tests see as a 60 minute length and
// no reminders.
UserEntity plainUser() {
  UserEntity u;
  u.id = QStringLiteral("user-1");
  return u;
}

// For an all-day task the end is the midnight after the last day: December 8 to December 9 is one
// day. A null rule leaves the task without recurrence.
TaskEntity storedTask(const QDateTime &start, const QDateTime &end, bool allDay = false,
                      const char *rule = nullptr) {
  TaskEntity t;
  t.id = QStringLiteral("task-1");
  t.ownerId = QStringLiteral("user-1");
  t.storedTitle = QStringLiteral("Write report");
  t.storedStartAt = start;
  t.storedEndAt = end;
  t.storedIsAllDay = allDay;
  t.doNotApplyDateOffset = true;
  if (rule)
    t.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(rule));
  return t;
}

// The clock is passed in as now, so the opening times don't depend on when the test runs. The
// English wording is fixed here because the chip tests compare whole strings.
TaskSimpleCreateWidgetState open(TaskSimpleCreateParams params, const QDateTime &now,
                                 UserEntity user = plainUser()) {
  return TaskSimpleCreateWidgetState(std::move(params), std::move(user), now, RuleWordingEn::create());
}

// One row of the opening table. No task means a new one, and for a repeating task selectedDate
// picks the occurrence. end and savedEnd differ for all-day rows: the popup shows the last day,
// December 10, while the save holds the midnight after it, December 11.
struct OpeningCase {
  const char *name;
  const char *zone;
  QDateTime now;
  std::optional<TaskEntity> task;
  QDateTime selectedDate;
  std::optional<bool> isAllDay;
  QDateTime start, end; // as shown
  QDateTime savedEnd;   // as a save would store it
};

class PopupOpening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(PopupOpening, PlacesTheTaskOnTheDayItOpensOn) {
  const OpeningCase &c = GetParam();
  // Must come before the first use of re below. The parameters were built before this body ran, in
  // the zone of the process, and have to be read again as wall-clock values of this zone.
  ScopedTimeZone zone(c.zone);
  // The values are built again inside the zone, so local means that zone.
  const auto re = [](const QDateTime &v) { return QDateTime(v.date(), v.time()); };
  TaskSimpleCreateParams params;
  if (c.task) {
    // GetParam returns a const reference, so the dates are rebuilt on a copy. Both stored dates
    // are dereferenced, so a row with a task needs both.
    TaskEntity t = *c.task;
    t.storedStartAt = re(*t.storedStartAt);
    t.storedEndAt = re(*t.storedEndAt);
    params.task = t;
  }
  params.selectedDate = re(c.selectedDate);
  params.isAllDay = c.isAllDay;
  params.title = QStringLiteral("Suggested");
  TaskSimpleCreateWidgetState s = open(params, re(c.now));
  EXPECT_EQ(s.startDate, re(c.start));
  EXPECT_EQ(s.endDate, re(c.end));
  EXPECT_EQ(s.initialStartDate, re(c.start));
  // An edit that leaves the dates alone, so the request below must carry the dates the popup
  // opened with.
  s.setDescription(QStringLiteral("touched"));
  const std::optional<TaskSaveRequest> request = s.saveRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(*request->task.storedStartAt, re(c.start));
  EXPECT_EQ(*request->task.storedEndAt, re(c.savedEnd));
  // QDateTime equality compares instants, whatever the time spec. In the New York rows an end
  // given in UTC could pass the line above with another clock reading, so the time of day is
  // checked by itself.
  EXPECT_EQ(request->task.storedEndAt->time(), re(c.savedEnd).time());
}

// New tasks open on the next quarter hour: 10:07 gives 10:15 and 10:50 gives 11:00, each with an
// hour's length. Two rows fail if code adds elapsed hours instead of calendar days. Fourteen times
// 24 hours after March 3 at 9:00 is March 17 at 10:00, and 23 hours after midnight on March 16 is
// 23:00, not the midnight that is expected. The row name becomes part of the test name, so it must
// be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupOpening,
    ::testing::Values(
        OpeningCase{"newAt1007", "UTC", local(2025, 12, 8, 10, 7), std::nullopt, local(2025, 12, 8, 10, 7),
                    std::nullopt, local(2025, 12, 8, 10, 15), local(2025, 12, 8, 11, 15),
                    local(2025, 12, 8, 11, 15)},
        OpeningCase{"newAt1050", "UTC", local(2025, 12, 8, 10, 50), std::nullopt, local(2025, 12, 8, 10, 50),
                    std::nullopt, local(2025, 12, 8, 11, 0), local(2025, 12, 8, 12, 0),
                    local(2025, 12, 8, 12, 0)},
        OpeningCase{"occurrenceTwoWeeksOn", "UTC", local(2025, 12, 1, 8),
                    storedTask(local(2025, 12, 1, 9), local(2025, 12, 1, 10), false, "RRULE:FREQ=DAILY"),
                    local(2025, 12, 15, 9), std::nullopt, local(2025, 12, 15, 9), local(2025, 12, 15, 10),
                    local(2025, 12, 15, 10)},
        // The series began in winter time; the occurrence after the change
        // still opens at nine.
        OpeningCase{
            "occurrenceAcrossSummerTime", "America/New_York", local(2025, 3, 1, 8),
            storedTask(local(2025, 3, 3, 9), local(2025, 3, 3, 10), false, "RRULE:FREQ=WEEKLY;BYDAY=MO"),
            local(2025, 3, 17, 9), std::nullopt, local(2025, 3, 17, 9), local(2025, 3, 17, 10),
            local(2025, 3, 17, 10)},
        OpeningCase{"oneDayAllDay", "UTC", local(2025, 12, 1, 8),
                    storedTask(local(2025, 12, 8), local(2025, 12, 9), true), local(2025, 12, 8),
                    std::nullopt, local(2025, 12, 8), local(2025, 12, 8), local(2025, 12, 9)},
        OpeningCase{"threeDayAllDay", "UTC", local(2025, 12, 1, 8),
                    storedTask(local(2025, 12, 8), local(2025, 12, 11), true), local(2025, 12, 8),
                    std::nullopt, local(2025, 12, 8), local(2025, 12, 10), local(2025, 12, 11)},
        // The stored day is 23 hours long; the occurrence a week on still
        // ends at midnight.
        OpeningCase{"allDayOnTheShortDay", "America/New_York", local(2025, 3, 1, 8),
                    storedTask(local(2025, 3, 9), local(2025, 3, 10), true, "RRULE:FREQ=WEEKLY;BYDAY=SU"),
                    local(2025, 3, 16), std::nullopt, local(2025, 3, 16), local(2025, 3, 16),
                    local(2025, 3, 17)},
        OpeningCase{"newAllDay", "America/New_York", local(2025, 3, 9, 8), std::nullopt, local(2025, 3, 9),
                    true, local(2025, 3, 9), local(2025, 3, 9), local(2025, 3, 10)}),
    [](const auto &info) { return info.param.name; });

TEST(PopupChanges, EndsBeforeTheStartMoveTheStart) {
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 12, 8, 10);
  params.startDate = local(2025, 12, 8, 10);
  params.endDate = local(2025, 12, 8, 11);
  TaskSimpleCreateWidgetState timed = open(params, local(2025, 12, 8, 9));
  // 9:30 lies before the 10:00 start. The start becomes 9:30 less 60 minutes, 8:30, and the
  // requested end is kept.
  timed.setEndDateTime(local(2025, 12, 8, 9, 30));
  EXPECT_EQ(timed.startDate, local(2025, 12, 8, 8, 30)) << "one default length before the new end";
  EXPECT_EQ(timed.savedEndDate, local(2025, 12, 8, 9, 30));
  timed.setEndDateTime(local(2025, 12, 8, 8, 30));
  EXPECT_EQ(timed.endDate, timed.startDate) << "an end equal to the start is taken";
  // The length is zero at this point, so the end lands on the new start and not an hour after it.
  timed.setStartDateTime(local(2025, 12, 9, 14));
  EXPECT_EQ(timed.endDate, local(2025, 12, 9, 14));

  // open takes its params by value, so reusing them here leaves the timed state above untouched.
  params.isAllDay = true;
  params.selectedDate = local(2025, 12, 8);
  params.startDate = local(2025, 12, 8);
  params.endDate = local(2025, 12, 11);
  TaskSimpleCreateWidgetState allDay = open(params, local(2025, 12, 8, 9));
  // The end passed in is exclusive, December 11, and is shown as the last day, December 10.
  EXPECT_EQ(allDay.endDate, local(2025, 12, 10));
  // For all-day the start moves onto the new end itself, giving one day, with no default length
  // taken off.
  allDay.setEndDateTime(local(2025, 12, 5));
  EXPECT_EQ(allDay.startDate, local(2025, 12, 5));
  allDay.setEndDateTime(local(2025, 12, 9));
  // The span is December 5 to 9 before this call. A timed task's zero length survived a new start,
  // but here the five days are dropped and the end falls on December 20 too.
  allDay.setStartDateTime(local(2025, 12, 20));
  EXPECT_EQ(allDay.startDate, local(2025, 12, 20));
  EXPECT_EQ(allDay.endDate, local(2025, 12, 20)) << "a new start makes it one day";
}

TEST(PopupChanges, AllDayOnThenOffBringsBackTheLastTimes) {
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 12, 8, 10);
  params.startDate = local(2025, 12, 8, 10, 15);
  params.endDate = local(2025, 12, 8, 11, 45);
  std::vector<std::tuple<QDateTime, QDateTime, bool>> times;
  // Captures times by reference, so the vector is declared before the state that holds this
  // callback.
  params.onTimeChanged = [&](const QDateTime &a, const QDateTime &b, bool d) { times.emplace_back(a, b, d); };
  TaskSimpleCreateWidgetState s = open(params, local(2025, 12, 8, 9));
  s.setAllDay(true);
  EXPECT_EQ(s.startDate, local(2025, 12, 8));
  EXPECT_EQ(s.endDate, local(2025, 12, 8));
  // Moves the end a day on while all-day is set, to show that switching back joins the remembered
  // clock times to the current days: 11:45 returns on December 9, not December 8.
  s.setEndDateTime(local(2025, 12, 9));
  s.setAllDay(false);
  EXPECT_EQ(s.startDate, local(2025, 12, 8, 10, 15));
  EXPECT_EQ(s.endDate, local(2025, 12, 9, 11, 45)) << "the times return on the days then shown";
  // One call for each of the three setters, and none for opening. The size is asserted because
  // back() on an empty vector is undefined.
  ASSERT_EQ(times.size(), 3u);
  EXPECT_FALSE(std::get<2>(times.back()));
  EXPECT_TRUE(s.isEdited);
}

TEST(PopupChanges, EachRepeatPresetIsRecognisedAndTheChipNamesIt) {
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 3, 18, 9); // a Tuesday
  params.startDate = local(2025, 3, 18, 9);
  TaskSimpleCreateWidgetState s = open(params, local(2025, 3, 18, 8));
  EXPECT_EQ(s.repeatChipText(), QStringLiteral("Repeat"));
  // The same state is used for the whole loop, so a preset has to replace the rule left by the one
  // before, and doesNotRepeat has to clear it.
  for (RecurrenceOptionType option : allRecurrenceOptionTypes) {
    if (option == RecurrenceOptionType::custom)
      continue;
    SCOPED_TRACE(RecurrenceOptionTypeX::name(option).toStdString());
    s.chooseRepeat(option);
    EXPECT_EQ(s.recurrenceOptionType(), option);
    EXPECT_EQ(s.rrule.has_value(), option != RecurrenceOptionType::doesNotRepeat);
  }
  s.chooseRepeat(RecurrenceOptionType::annualy);
  // The day in the text comes from the start date, March 18.
  EXPECT_EQ(s.repeatChipText(), QStringLiteral("Annually on Mar 18"));
  // An interval of two weeks matches no preset. The type then reads doesNotRepeat although a rule
  // is set, so that value alone does not mean the task has no rule; rrule tells. The chip falls
  // back to the rule's own text.
  s.setRule(RecurrenceRule::fromString("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU"));
  EXPECT_EQ(s.recurrenceOptionType(), RecurrenceOptionType::doesNotRepeat);
  EXPECT_EQ(s.repeatChipText(), s.rrule->toText(*s.rruleWording));
  // The rule is still set here. Without wording the chip shows the same text as for a task that
  // doesn't repeat.
  s.rruleWording.reset();
  EXPECT_EQ(s.repeatChipText(), QStringLiteral("Repeat")) << "without wording";
}

TEST(PopupChanges, AReminderPresetTwiceIsOneReminderAndSnapshotsKeepTheirOwnList) {
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 12, 8, 10);
  std::vector<TaskEntity> snapshots;
  // Stores each snapshot as it is sent, so later edits can be checked against earlier ones.
  params.onTaskChanged = [&](const TaskEntity &t) { snapshots.push_back(t); };
  TaskSimpleCreateWidgetState s = open(params, local(2025, 12, 8, 9));
  EXPECT_TRUE(s.chooseReminder(TaskReminderOptionType::tenMinutesBefore));
  // Cleared so that the next call's effect on the flag can be seen; the first choice had set it.
  s.isEdited = false;
  EXPECT_FALSE(s.chooseReminder(TaskReminderOptionType::tenMinutesBefore));
  EXPECT_FALSE(s.isEdited) << "a reminder already listed changes nothing";
  ASSERT_EQ(s.reminders.size(), 1);
  EXPECT_EQ(s.reminders[0], (EventReminderEntity{QStringLiteral("push"), 10}));
  // One snapshot for the added reminder: neither opening nor the refused duplicate sends one.
  ASSERT_EQ(snapshots.size(), 1u);
  s.chooseReminder(TaskReminderOptionType::hourBefore);
  // A snapshot reaches its reminders through a pointer, so copying the task alone would not
  // protect the list. Adding or removing must leave lists already handed out unchanged.
  EXPECT_EQ(snapshots[0].reminders->size(), 1u) << "an earlier snapshot keeps its own list";
  EXPECT_EQ(snapshots[1].reminders->size(), 2u);
  s.removeReminder(0);
  EXPECT_EQ(snapshots[1].reminders->size(), 2u);
  EXPECT_EQ(s.snapshot().reminders->size(), 1u);
}

TEST(PopupChanges, DefaultsColourAndReminderMenusFollowTheUser) {
  UserEntity user = plainUser();
  user.defaultTaskReminderType = TaskReminderOptionType::custom;
  user.defaultAllDayTaskReminderType = TaskReminderOptionType::fifteenHoursBefore;
  user.taskColorHex = QStringLiteral("#4caf50");
  user.taskDefaultDurationInMinutes = 30;
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 12, 8, 10, 7);
  TaskSimpleCreateWidgetState timed = open(params, local(2025, 12, 8, 10, 7), user);
  // 10:07 rounds up to 10:15, and the user's 30 minutes replace the usual hour.
  EXPECT_EQ(timed.endDate, local(2025, 12, 8, 10, 45));
  ASSERT_EQ(timed.reminders.size(), 1);
  EXPECT_EQ(timed.reminders[0].minutes, -1);
  EXPECT_EQ(timed.color, QColor(0x4c, 0xaf, 0x50));
  EXPECT_EQ(timed.reminderMenuOptions().size(), 7u);
  // The same user and clock, now all-day: the other default reminder applies, and the menu shrinks
  // from seven options to two.
  params.isAllDay = true;
  TaskSimpleCreateWidgetState allDay = open(params, local(2025, 12, 8, 10, 7), user);
  ASSERT_EQ(allDay.reminders.size(), 1);
  // Fifteen hours times 60. Positive minutes count back from the start; nineHoursAfter is the
  // negative case, -540, in the last test.
  EXPECT_EQ(allDay.reminders[0].minutes, 900);
  EXPECT_EQ(allDay.reminderMenuOptions(),
            (std::vector<TaskReminderOptionType>{TaskReminderOptionType::nineHoursAfter,
                                                 TaskReminderOptionType::fifteenHoursBefore}));
}

TEST(PopupChanges, TheTitleFieldGrowsOnceItHasText) {
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 12, 8, 10);
  params.title = QStringLiteral("From the inbox");
  TaskSimpleCreateWidgetState s = open(params, local(2025, 12, 8, 9));
  // The suggested title is a hint, not text, and may take two lines. Typed text removes the limit,
  // leaving the optional empty, and clearing the field brings the hint back with a limit of one.
  EXPECT_EQ(s.titleMaxLines, 2);
  EXPECT_EQ(s.titleHint, QStringLiteral("From the inbox"));
  s.setTitle(QStringLiteral("A"));
  EXPECT_FALSE(s.titleMaxLines);
  EXPECT_EQ(s.titleHint, QString());
  s.setTitle(QString());
  EXPECT_EQ(s.titleMaxLines, 1);
  EXPECT_EQ(s.titleHint, QStringLiteral("From the inbox"));
}

TEST(PopupChanges, RecurrenceEndsByCountUntilOrNever) {
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 12, 8, 10);
  params.startDate = local(2025, 12, 8, 10);
  params.endDate = local(2025, 12, 8, 11);
  TaskSimpleCreateWidgetState s = open(params, local(2025, 12, 8, 9));
  EXPECT_EQ(s.snapshot().recurrenceEndAt, local(2025, 12, 8, 11)) << "no rule: the end";
  s.setRule(RecurrenceRule::fromString("RRULE:FREQ=DAILY;COUNT=5"));
  // Five daily starts from December 8 are the 8th, 9th, 10th, 11th and 12th. The result is the
  // start of the last one, 10:00, not its end at 11:00.
  EXPECT_EQ(s.snapshot().recurrenceEndAt, local(2025, 12, 12, 10));
  s.setRule(RecurrenceRule::fromString("RRULE:FREQ=WEEKLY"));
  // A rule with neither COUNT nor UNTIL gets this far date in place of an empty value.
  EXPECT_EQ(s.snapshot().recurrenceEndAt, local(3000, 1, 1));
  s.setRule(RecurrenceRule::fromString("RRULE:FREQ=DAILY;UNTIL=20251220T000000Z"));
  // The Z makes UNTIL a UTC instant. Equality compares instants, so this holds in whatever zone
  // the test runs.
  EXPECT_EQ(s.snapshot().recurrenceEndAt, QDateTime(QDate(2025, 12, 20), QTime(0, 0), Qt::UTC));
}

TEST(PopupChanges, DoneTextAndTheStatusTarget) {
  TaskSimpleCreateParams params;
  params.selectedDate = local(2025, 12, 8, 9);
  // With no task there is nothing to mark done, so the text is empty.
  EXPECT_EQ(open(params, local(2025, 12, 8, 8)).doneButtonString(), QString());
  params.task = storedTask(local(2025, 12, 1, 9), local(2025, 12, 1, 10), false, "RRULE:FREQ=DAILY");
  // The edited times put the popup on the December 8 occurrence of a series stored from December
  // 1.
  params.task->editedStartTime = local(2025, 12, 8, 9);
  params.task->editedEndTime = local(2025, 12, 8, 10);
  TaskSimpleCreateWidgetState s = open(params, local(2025, 12, 8, 8));
  EXPECT_EQ(s.doneButtonString(), QStringLiteral("Mark done"));
  // An open occurrence with nothing detached yet is the occurrence itself.
  ASSERT_TRUE(s.statusTarget({}));
  EXPECT_EQ(s.statusTarget({})->id, params.task->id);
  // A done occurrence is found as its detached copy; without one nothing happens.
  s.taskStatus = TaskStatus::done;
  EXPECT_EQ(s.doneButtonString(), QStringLiteral("Mark undone"));
  EXPECT_FALSE(s.statusTarget({}));
  // Tied to the series by recurringTaskId, which equals the stored task's id, and to this
  // occurrence by its December 8 start.
  TaskEntity detached = storedTask(local(2025, 12, 8, 9), local(2025, 12, 8, 10));
  detached.id = QStringLiteral("detached");
  detached.recurringTaskId = QStringLiteral("task-1");
  detached.status = TaskStatus::done;
  ASSERT_TRUE(s.statusTarget({detached}));
  EXPECT_EQ(s.statusTarget({detached})->id, QStringLiteral("detached"));
}

// Switching all-day changes the span only: the reminders the popup holds
// (the task's own, or the defaults it opened with) stay, also in what is
// saved, and are there again when the task is switched back.
TEST(PopupChanges, SwitchingAllDayKeepsTheReminders) {
  // The two defaults differ, so replacing the reminders on a switch would show up in the
  // comparison.
  UserEntity user = plainUser();
  user.defaultAllDayTaskReminderType = TaskReminderOptionType::nineHoursAfter;
  user.defaultTaskReminderType = TaskReminderOptionType::dayBefore;
  const QList<EventReminderEntity> own{{QStringLiteral("popup"), 10}};
  const QList<EventReminderEntity> allDayDefault{{QStringLiteral("push"), -540}};
  // allDay is how the task is stored and first opened; the test switches to the opposite and back.
  // kept is expected at all three points.
  const struct {
    const char *name;
    bool allDay;
    bool withOwn;
    QList<EventReminderEntity> kept;
  } cases[] = {{"a timed task's own reminder", false, true, own},
               {"an all-day task's own reminder", true, true, own},
               {"the defaults an all-day task opened with", true, false, allDayDefault}};
  for (const auto &c : cases) {
    TaskSimpleCreateParams params;
    params.task = c.allDay ? storedTask(local(2025, 12, 8), local(2025, 12, 9), true)
                           : storedTask(local(2025, 12, 8, 9), local(2025, 12, 8, 10), false);
    // Without own reminders the field stays unset and the popup falls back to the user's default.
    // The own one has type popup and the default push, so they can't be confused.
    if (c.withOwn)
      params.task->reminders = makeSharedList(std::vector<TaskEventReminder>{{QStringLiteral("popup"), 10}});
    params.selectedDate = local(2025, 12, 8);
    TaskSimpleCreateWidgetState s = open(params, local(2025, 12, 8, 9), user);
    EXPECT_EQ(s.reminders, c.kept) << c.name;
    s.setAllDay(!c.allDay);
    EXPECT_EQ(s.reminders, c.kept) << c.name << ", switched";
    ASSERT_TRUE(s.saveRequest()) << c.name;
    // The saved list has another element type than the popup's, so sizes are compared. The cast is
    // there because QList sizes are signed.
    EXPECT_EQ(s.saveRequest()->task.reminders->size(), static_cast<std::size_t>(c.kept.size())) << c.name;
    s.setAllDay(c.allDay);
    EXPECT_EQ(s.reminders, c.kept) << c.name << ", switched back";
  }
}

} // namespace
} // namespace zarizo::test
