#pragma once

#include <optional>
#include <string_view>

namespace zarizo {

// The period of a rule, coarsest first; the built-in comparisons of the enum
// follow that order (yearly < monthly < ... < secondly).
enum class Frequency : int {
  yearly = 0,
  monthly = 1,
  weekly = 2,
  daily = 3,
  hourly = 4,
  minutely = 5,
  secondly = 6,
};

constexpr int frequencyIndex(Frequency f) {
  return static_cast<int>(f);
}

constexpr int compareTo(Frequency a, Frequency b) {
  return frequencyIndex(a) < frequencyIndex(b) ? -1 : frequencyIndex(a) > frequencyIndex(b) ? 1 : 0;
}

// Hourly, minutely and secondly.
constexpr bool isFinerThanDaily(Frequency f) {
  return f > Frequency::daily;
}

// "YEARLY" ... "SECONDLY".
std::string_view rruleName(Frequency f);
// Exact (upper-case) match of an RRULE name.
std::optional<Frequency> frequencyFromRruleName(std::string_view name);

} // namespace zarizo
