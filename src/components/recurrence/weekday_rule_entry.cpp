/*
 * Orders, hashes and prints single BYDAY items, leaving the text form to the codec, and tells
 * whether a list holds numbered ones.
 */
#include "components/recurrence/weekday_rule_entry.h"

#include "components/recurrence/rule_text_codec.h"

#include <algorithm>

namespace zarizo {

// With no number counted as 0, -1FR sorts before MO, and MO before 2TU.
int WeekdayRuleEntry::compareTo(const WeekdayRuleEntry &other) const {
  const int a = occurrence.value_or(0);
  const int b = other.occurrence.value_or(0);
  if (a != b)
    return a < b ? -1 : 1;
  return day < other.day ? -1 : day > other.day ? 1 : 0;
}

std::size_t WeekdayRuleEntry::hashCode() const {
  // An absent occurrence hashes apart from every present one (0 is never valid).
  const std::size_t occ = occurrence ? static_cast<std::size_t>(*occurrence + 64) : 0;
  // For 2TU this is 2 * 131 + 66 = 328; plain TU gives 262.
  return static_cast<std::size_t>(day) * 131u + occ;
}

std::string WeekdayRuleEntry::toString() const {
  return WeekdayRuleEntryCodec::encode(*this);
}

bool anyHasOccurrence(const std::vector<WeekdayRuleEntry> &entries) {
  return std::any_of(entries.begin(), entries.end(), [](const auto &e) { return e.occurrence.has_value(); });
}

// An empty list also yields true.
bool noneHasOccurrence(const std::vector<WeekdayRuleEntry> &entries) {
  return !anyHasOccurrence(entries);
}

} // namespace zarizo
