#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zarizo {

// One item of a BYDAY list: a weekday (Monday = 1 ... Sunday = 7), optionally
// numbered within the month or year (2 = the second, -1 = the last).
struct WeekdayRuleEntry {
  int day = 1;
  std::optional<int> occurrence;

  WeekdayRuleEntry() = default;
  WeekdayRuleEntry(int day, std::optional<int> occurrence = std::nullopt)
      : day(day), occurrence(occurrence) {}

  bool hasNoOccurrence() const { return !occurrence.has_value(); }

  // By occurrence first (none counts as 0), then by weekday.
  int compareTo(const WeekdayRuleEntry &other) const;

  std::size_t hashCode() const;

  // MO, 2TU, -1FR.
  std::string toString() const;

  friend bool operator==(const WeekdayRuleEntry &, const WeekdayRuleEntry &) = default;
};

bool anyHasOccurrence(const std::vector<WeekdayRuleEntry> &entries);
bool noneHasOccurrence(const std::vector<WeekdayRuleEntry> &entries);

} // namespace zarizo

template <> struct std::hash<zarizo::WeekdayRuleEntry> {
  std::size_t operator()(const zarizo::WeekdayRuleEntry &e) const noexcept { return e.hashCode(); }
};
