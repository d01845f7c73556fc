#pragma once

// The ready-made repeat and reminder choices of the event and task editors.

#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/rule_wording.h"
#include "features/calendar/domain/calendar_value_records.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace zarizo {

// Menu order, which is also the order in which a rule is matched to a preset.
enum class RecurrenceOptionType {
  doesNotRepeat,
  daily,
  weeklyByWeekDay,
  monthlyByWeekDay,
  monthlyByMonthDay,
  annualy,
  weekdays,
  custom,
};
inline constexpr std::array<RecurrenceOptionType, 8> allRecurrenceOptionTypes{
    RecurrenceOptionType::doesNotRepeat,     RecurrenceOptionType::daily,
    RecurrenceOptionType::weeklyByWeekDay,   RecurrenceOptionType::monthlyByWeekDay,
    RecurrenceOptionType::monthlyByMonthDay, RecurrenceOptionType::annualy,
    RecurrenceOptionType::weekdays,          RecurrenceOptionType::custom};

namespace RecurrenceOptionTypeX {
QString name(RecurrenceOptionType option);
// "RecurrenceOptionType.daily".
QString toString(RecurrenceOptionType option);
// The preset's rule for an item starting at start (its wall-clock fields);
// none for doesNotRepeat and custom.
std::optional<RecurrenceRule> getRecurrenceRule(RecurrenceOptionType option, const QDateTime &start);
// The menu title. Without wording the rule-text titles are empty.
QString getSelectionOptionTitle(RecurrenceOptionType option, const RuleWording *wording,
                                const QDateTime &start);
// The first preset whose rule for start equals rule; doesNotRepeat when
// none does (an absent rule included).
RecurrenceOptionType matching(const RecurrenceRule *rule, const QDateTime &start);
} // namespace RecurrenceOptionTypeX

enum class ReminderOptionType {
  none,
  atTheStart,
  fiveMinutesBefore,
  tenMinutesBefore,
  thirtyMinutesBefore,
  hourBefore,
  thirteenHourBefore,
  dayBefore,
  custom,
};
inline constexpr std::array<ReminderOptionType, 9> allReminderOptionTypes{
    ReminderOptionType::none,
    ReminderOptionType::atTheStart,
    ReminderOptionType::fiveMinutesBefore,
    ReminderOptionType::tenMinutesBefore,
    ReminderOptionType::thirtyMinutesBefore,
    ReminderOptionType::hourBefore,
    ReminderOptionType::thirteenHourBefore,
    ReminderOptionType::dayBefore,
    ReminderOptionType::custom};

namespace ReminderOptionTypeX {
QString name(ReminderOptionType option);
QString toString(ReminderOptionType option);
// Minutes before the start; none for none and custom.
std::optional<int> minutes(ReminderOptionType option);
// Method "popup" with the preset's minutes; none for none and custom.
std::optional<EventReminderEntity> reminder(ReminderOptionType option);
QString getSelectionOptionTitle(ReminderOptionType option, bool isAllDay);
// The event popup's reminder menu: every preset but none, without
// hourBefore for an all-day event and without thirteenHourBefore otherwise.
std::vector<ReminderOptionType> menuOptions(bool isAllDay);
} // namespace ReminderOptionTypeX

// Appends reminder unless an equal one (method and minutes) is listed;
// false when it was already there.
bool appendReminderOnce(QList<EventReminderEntity> &reminders, const EventReminderEntity &reminder);

} // namespace zarizo
