#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zarizo {

// The reminder choices of the task editors; the user profile keeps the
// defaults for new timed and all-day tasks.
enum class TaskReminderOptionType {
  none,
  atTheStart,
  fiveMinutesBefore,
  tenMinutesBefore,
  thirtyMinutesBefore,
  hourBefore,
  fifteenHoursBefore,
  nineHoursAfter,
  dayBefore,
  custom,
};
inline constexpr std::array<TaskReminderOptionType, 10> allTaskReminderOptionTypes{
    TaskReminderOptionType::none,
    TaskReminderOptionType::atTheStart,
    TaskReminderOptionType::fiveMinutesBefore,
    TaskReminderOptionType::tenMinutesBefore,
    TaskReminderOptionType::thirtyMinutesBefore,
    TaskReminderOptionType::hourBefore,
    TaskReminderOptionType::fifteenHoursBefore,
    TaskReminderOptionType::nineHoursAfter,
    TaskReminderOptionType::dayBefore,
    TaskReminderOptionType::custom};

namespace TaskReminderOptionTypeX {
QString name(TaskReminderOptionType value);
std::optional<TaskReminderOptionType> fromName(const QString &text);
} // namespace TaskReminderOptionTypeX

} // namespace zarizo
