#pragma once

// Graph's patterned recurrences and our RFC 5545 repeat rules, both ways.

#include "components/recurrence/recurrence_rule.h"
#include "features/calendar/domain/outlook_event_entity.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace zarizo {

// A Graph day name or index word that the conversion does not know.
class GraphRecurrenceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace PatternedRecurrenceX {

// Graph -> rule. A relative pattern's index becomes either the ordinal of
// its one BYDAY entry (monthly) or a BYSETPOS (several days, or yearly),
// never both: both together select nothing. Absolute yearly patterns keep
// month and day only, since a day of the year counted in one fixed year
// lands a day off in leap years. Throws GraphRecurrenceError on an unknown
// day name, first day of the week, or index of a relative pattern.
RecurrenceRule recurrenceRule(const PatternedRecurrence &recurrence);

// Rule -> Graph. startDate is "yyyy-MM-dd".
PatternedRecurrence fromRecurrenceRule(const std::optional<QString> &timeZone, const RecurrenceRule &rule,
                                       const std::optional<QString> &startDate);

std::optional<int> convertGraphIndexToBySetPos(const std::optional<QString> &index);
// Day of year of a month and day in 2025, a common year.
int getDayOfYear(int dayOfMonth, int month);
// (month, day of month) of a day of year (negative counts from the end).
std::pair<int, int> convertByYearDayToMonthDay(int dayOfYear, int year = 2025);

} // namespace PatternedRecurrenceX

} // namespace zarizo
