/*
 * Maps frequencies to their RRULE names and back through one table; unknown input gives an empty
 * view or nullopt.
 */
#include "components/recurrence/frequency.h"

namespace zarizo {

namespace {
// Indexed by the enum's value, so the order must match Frequency.
constexpr std::string_view kFrequencyNames[] = {"YEARLY", "MONTHLY",  "WEEKLY",  "DAILY",
                                                "HOURLY", "MINUTELY", "SECONDLY"};
}

std::string_view rruleName(Frequency f) {
  const int i = frequencyIndex(f);
  return i >= 0 && i < 7 ? kFrequencyNames[i] : std::string_view{};
}

std::optional<Frequency> frequencyFromRruleName(std::string_view name) {
  for (int i = 0; i < 7; ++i)
    if (kFrequencyNames[i] == name)
      return static_cast<Frequency>(i);
  return std::nullopt;
}

} // namespace zarizo
