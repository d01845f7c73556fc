/*
 * Maps the preset choices of the repeat and reminder menus to rules, minutes and menu titles. For
 * repeats, getRecurrenceRule is the centre: the titles of the rule-text presets are worded from
 * its result, and matching finds a preset by building each rule again and comparing. For
 * reminders, minutes plays that part for both the reminder and its title. The presets depend on
 * the start date, so the same option can give different rules for different items.
 */
#include "features/calendar/presentation/widgets/editor_presets.h"

#include "components/recurrence/date_week_ordinal_x.h"
#include "features/common/task_domain/task_types.h"

#include <QLocale>

namespace zarizo {

namespace RecurrenceOptionTypeX {
QString name(RecurrenceOptionType option) {
  // Indexed by the enum's value, so the strings must keep the enum's order; a new option needs its
  // name at the same position.
  static const char *const names[] = {"doesNotRepeat",     "daily",   "weeklyByWeekDay", "monthlyByWeekDay",
                                      "monthlyByMonthDay", "annualy", "weekdays",        "custom"};
  return QString::fromLatin1(names[static_cast<int>(option)]);
}

QString toString(RecurrenceOptionType option) {
  return QStringLiteral("RecurrenceOptionType.") + name(option);
}

// Sets only the fields that define the preset and leaves the others at their defaults. Since
// matching compares these rules with ==, a change here also changes which existing rules are
// recognised as presets.
std::optional<RecurrenceRule> getRecurrenceRule(RecurrenceOptionType option, const QDateTime &start) {
  using O = RecurrenceOptionType;
  const QDate day = start.date();
  // Qt counts from Monday as 1 to Sunday as 7, so 6 and above means the weekend.
  const int weekday = day.dayOfWeek();
  RecurrenceRule rule;
  switch (option) {
  case O::doesNotRepeat:
  case O::custom:
    return std::nullopt;
  case O::daily:
    rule.frequency = Frequency::daily;
    break;
  case O::weeklyByWeekDay:
    rule.frequency = Frequency::weekly;
    rule.byWeekDays = {WeekdayRuleEntry(weekday)};
    break;
  case O::monthlyByWeekDay:
    // Counted from the month's start: a fifth Tuesday stays the fifth.
    rule.frequency = Frequency::monthly;
    rule.byWeekDays = {WeekdayRuleEntry(weekday, DateWeekOrdinalX::weekOfMonth(day))};
    break;
  case O::monthlyByMonthDay:
    rule.frequency = Frequency::monthly;
    rule.byMonthDays = {day.day()};
    break;
  // A start on 15 March gives month 3 and month day 15.
  case O::annualy:
    rule.frequency = Frequency::yearly;
    rule.byMonths = {day.month()};
    rule.byMonthDays = {day.day()};
    break;
  case O::weekdays:
    rule.frequency = Frequency::weekly;
    // The start picks the half of the week, so that it falls on a repeated day: a Saturday start
    // repeats on days 6 and 7, a Wednesday start on 1 to 5.
    if (weekday >= 6)
      rule.byWeekDays = {WeekdayRuleEntry(6), WeekdayRuleEntry(7)};
    else
      rule.byWeekDays = {WeekdayRuleEntry(1), WeekdayRuleEntry(2), WeekdayRuleEntry(3), WeekdayRuleEntry(4),
                         WeekdayRuleEntry(5)};
    break;
  }
  return rule;
}

QString getSelectionOptionTitle(RecurrenceOptionType option, const RuleWording *wording,
                                const QDateTime &start) {
  using O = RecurrenceOptionType;
  switch (option) {
  case O::doesNotRepeat:
    return QStringLiteral("Does not repeat");
  case O::annualy:
    // The locale is fixed so that the month fits the English text whatever the system language: 5
    // March reads "Annually on Mar 5".
    return QStringLiteral("Annually on ") +
           QLocale(QLocale::English, QLocale::UnitedStates).toString(start.date(), QStringLiteral("MMM d"));
  case O::weekdays:
    // Must use the same weekend test as getRecurrenceRule, or the title would name other days than
    // the rule holds.
    return start.date().dayOfWeek() >= 6 ? QStringLiteral("Every weekend (Saturday to Sunday)")
                                         : QStringLiteral("Every weekday (Monday to Friday)");
  case O::custom:
    return QStringLiteral("Custom...");
  // The daily, weekly and two monthly presets go on to be worded from their rule.
  default:
    break;
  }
  const std::optional<RecurrenceRule> rule = getRecurrenceRule(option, start);
  return rule && wording ? rule->toText(*wording) : QString();
}

// doesNotRepeat is also the answer for a present rule that fits no preset, so a caller that must
// tell a custom rule from none has to check the rule itself.
RecurrenceOptionType matching(const RecurrenceRule *rule, const QDateTime &start) {
  for (RecurrenceOptionType option : allRecurrenceOptionTypes) {
    const std::optional<RecurrenceRule> preset = getRecurrenceRule(option, start);
    // The presets without a rule never stand for an absent one here: an
    // absent rule falls through to doesNotRepeat all the same.
    if (preset && rule && *preset == *rule)
      return option;
  }
  return RecurrenceOptionType::doesNotRepeat;
}
} // namespace RecurrenceOptionTypeX

namespace ReminderOptionTypeX {
QString name(ReminderOptionType option) {
  // Kept in the enum's order as well, because the value is the index.
  static const char *const names[] = {"none",
                                      "atTheStart",
                                      "fiveMinutesBefore",
                                      "tenMinutesBefore",
                                      "thirtyMinutesBefore",
                                      "hourBefore",
                                      "thirteenHourBefore",
                                      "dayBefore",
                                      "custom"};
  return QString::fromLatin1(names[static_cast<int>(option)]);
}

QString toString(ReminderOptionType option) {
  return QStringLiteral("ReminderOptionType.") + name(option);
}

std::optional<int> minutes(ReminderOptionType option) {
  using O = ReminderOptionType;
  switch (option) {
  case O::atTheStart:
    return 0;
  case O::fiveMinutesBefore:
    return 5;
  case O::tenMinutesBefore:
    return 10;
  case O::thirtyMinutesBefore:
    return 30;
  case O::hourBefore:
    return 60;
  // Thirteen hours of 60 minutes; the day below is 24 times 60.
  case O::thirteenHourBefore:
    return 780;
  case O::dayBefore:
    return 1440;
  case O::none:
  case O::custom:
    break;
  }
  return std::nullopt;
}

std::optional<EventReminderEntity> reminder(ReminderOptionType option) {
  const std::optional<int> m = minutes(option);
  // Tests whether a value is present, not whether it is zero: atTheStart has 0 minutes and still
  // gives a reminder.
  if (!m)
    return std::nullopt;
  return EventReminderEntity{QStringLiteral("popup"), *m};
}

QString getSelectionOptionTitle(ReminderOptionType option, bool isAllDay) {
  if (option == ReminderOptionType::none)
    return QStringLiteral("None");
  if (option == ReminderOptionType::custom)
    return QStringLiteral("Custom...");
  // The dereference relies on none and custom having returned above; another option without
  // minutes would need its own branch before this line.
  return TaskReminderOptionTypeX::presetTitle(*minutes(option), isAllDay);
}

std::vector<ReminderOptionType> menuOptions(bool isAllDay) {
  std::vector<ReminderOptionType> out;
  for (ReminderOptionType option : allReminderOptionTypes) {
    if (option == ReminderOptionType::none)
      continue;
    // Exactly one of the two hour presets is dropped, so with none also skipped the menu holds 7
    // of the 9 options, custom included.
    if (isAllDay ? option == ReminderOptionType::hourBefore
                 : option == ReminderOptionType::thirteenHourBefore)
      continue;
    out.push_back(option);
  }
  return out;
}
} // namespace ReminderOptionTypeX

// Returning false means the list was left untouched, so a caller can skip any update.
bool appendReminderOnce(QList<EventReminderEntity> &reminders, const EventReminderEntity &reminder) {
  if (reminders.contains(reminder))
    return false;
  reminders.append(reminder);
  return true;
}

} // namespace zarizo
