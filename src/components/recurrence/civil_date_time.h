#pragma once

#include <compare>
#include <cstdint>
#include <string>

class QDate;
class QDateTime;

namespace zarizo {

// A wall-clock date and time with no zone attached: the form in which rules are
// expanded. Keeping iteration on plain integers (rather than QDateTime with its
// zone look-ups) is what makes expansion cheap; zones are dealt with only where
// values enter and leave the library.
struct CivilDateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;

  friend auto operator<=>(const CivilDateTime &, const CivilDateTime &) = default;
  friend bool operator==(const CivilDateTime &, const CivilDateTime &) = default;

  // "YYYY-MM-DDTHH:MM:SS" (with ".ffffff" when there is a sub-second part).
  std::string toString() const;

  // The date-time's own wall-clock fields, whatever its zone.
  static CivilDateTime fromWallClock(const QDateTime &dateTime);
  // A local date-time with these wall-clock fields.
  QDateTime toLocalDateTime() const;
};

namespace civil {

inline constexpr std::int64_t kSecondsPerDay = 86400;

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  return a - floorDiv(a, b) * b;
}

constexpr bool isLeapYear(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonth(std::int64_t y, int m) {
  constexpr int days[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : days[m];
}

constexpr int daysInYear(std::int64_t y) {
  return isLeapYear(y) ? 366 : 365;
}

// Days before the first of month m (1-12).
constexpr int daysBeforeMonth(std::int64_t y, int m) {
  constexpr int before[] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return before[m] + (m > 2 && isLeapYear(y) ? 1 : 0);
}

constexpr int dayOfYear(std::int64_t y, int m, int d) {
  return daysBeforeMonth(y, m) + d;
}

// Day number counted from 1970-01-01 (proleptic Gregorian, astronomical years).
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (m + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Ymd {
  std::int64_t year;
  int month;
  int day;
};

constexpr Ymd civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Ymd{yoe + era * 400 + (m <= 2), m, d};
}

// Monday = 1 ... Sunday = 7.
constexpr int weekdayFromDays(std::int64_t z) {
  return static_cast<int>(floorMod(z + 3, 7)) + 1;
}

constexpr int weekday(std::int64_t y, int m, int d) {
  return weekdayFromDays(daysFromCivil(y, m, d));
}

// ISO 8601 week of a date: (week-based year, week 1-53).
struct IsoWeekFields {
  std::int64_t weekBasedYear;
  int week;
};

constexpr IsoWeekFields isoWeek(std::int64_t y, int m, int d) {
  const int w = static_cast<int>((dayOfYear(y, m, d) - weekday(y, m, d) + 10) / 7);
  if (w == 0) {
    const int last = static_cast<int>((dayOfYear(y - 1, 12, 31) - weekday(y - 1, 12, 31) + 10) / 7);
    // December 31 is never in week 0; it is in week 1 of the next year only
    // when it falls on Monday to Wednesday, which cannot be the case here.
    return IsoWeekFields{y - 1, last};
  }
  if (w == 53 && weekday(y, 12, 31) < 4)
    return IsoWeekFields{y + 1, 1};
  return IsoWeekFields{y, w};
}

constexpr int isoWeeksInYear(std::int64_t y) {
  return isoWeek(y, 12, 28).week;
}

// Weeks that begin on weekStart (1 = Monday ... 7 = Sunday), numbered the way
// ISO 8601 numbers Monday weeks: week 1 of year y is the first week with at
// least four of its days in y, which is the week holding January 4. With
// weekStart 1 these are the ISO weeks.
constexpr std::int64_t weekOneStart(std::int64_t y, int weekStart) {
  const std::int64_t jan4 = daysFromCivil(y, 1, 4);
  return jan4 - floorMod(weekdayFromDays(jan4) - weekStart, 7);
}

constexpr int weeksInYear(std::int64_t y, int weekStart) {
  return static_cast<int>((weekOneStart(y + 1, weekStart) - weekOneStart(y, weekStart)) / 7);
}

// The week of day number z: (week-based year, week 1-53).
constexpr IsoWeekFields weekOfDay(std::int64_t z, int weekStart) {
  std::int64_t y = civilFromDays(z).year;
  std::int64_t first = weekOneStart(y, weekStart);
  if (z < first) {
    --y;
    first = weekOneStart(y, weekStart);
  } else if (const std::int64_t next = weekOneStart(y + 1, weekStart); z >= next) {
    ++y;
    first = next;
  }
  return IsoWeekFields{y, static_cast<int>((z - first) / 7) + 1};
}

// Julian day number of 1970-01-01, to meet QDate::toJulianDay().
inline constexpr std::int64_t kJulianDayOfEpoch = 2440588;

} // namespace civil
} // namespace zarizo
