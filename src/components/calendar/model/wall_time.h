#pragma once

#include "components/recurrence/civil_date_time.h"

#include <QtGlobal>

#include <compare>
#include <cstdint>

class QDateTime;
class QTimeZone;

namespace zarizo {

// A wall-clock reading with no zone attached, in whole seconds counted from
// 1970-01-01 00:00 on the same clock. The calendar engine computes in the
// device's wall-clock time: adding a day or a duration to a wall-clock value
// keeps the time of day across a change of UTC offset, and the difference of
// two values is the difference of their readings, which is what the views
// draw. Zones are dealt with only where times enter and leave the engine.
struct WallTime {
  std::int64_t secs = 0;

  static constexpr std::int64_t kDay = 86400;

  static constexpr WallTime fromFields(std::int64_t year, int month, int day, int hour = 0, int minute = 0,
                                       int second = 0) {
    // Day numbers beyond the month roll into the next ones, as dates do.
    const std::int64_t y = year + civil::floorDiv(month - 1, 12);
    const int m = static_cast<int>(civil::floorMod(month - 1, 12)) + 1;
    const std::int64_t days = civil::daysFromCivil(y, m, 1) + day - 1;
    return WallTime{days * kDay + hour * 3600LL + minute * 60LL + second};
  }
  static constexpr WallTime fromDayNumber(std::int64_t dayNumber) { return WallTime{dayNumber * kDay}; }
  static WallTime fromCivil(const CivilDateTime &c) {
    return fromFields(c.year, c.month, c.day, c.hour, c.minute, c.second);
  }

  constexpr std::int64_t dayNumber() const { return civil::floorDiv(secs, kDay); }
  constexpr int secondOfDay() const { return static_cast<int>(secs - dayNumber() * kDay); }
  constexpr civil::Ymd ymd() const { return civil::civilFromDays(dayNumber()); }
  constexpr int year() const { return static_cast<int>(ymd().year); }
  constexpr int month() const { return ymd().month; }
  constexpr int day() const { return ymd().day; }
  constexpr int hour() const { return secondOfDay() / 3600; }
  constexpr int minute() const { return secondOfDay() / 60 % 60; }
  constexpr int second() const { return secondOfDay() % 60; }
  // Monday 1 ... Sunday 7.
  constexpr int weekday() const { return civil::weekdayFromDays(dayNumber()); }
  // The same day at 00:00:00.
  constexpr WallTime midnight() const { return WallTime{dayNumber() * kDay}; }
  // The same day at 23:59:59.
  constexpr WallTime endOfDay() const { return WallTime{dayNumber() * kDay + kDay - 1}; }
  // Whole minutes since 1970 on this clock: the "time slot" of a value.
  constexpr std::int64_t minuteNumber() const { return civil::floorDiv(secs, 60); }

  constexpr WallTime plusSeconds(std::int64_t s) const { return WallTime{secs + s}; }
  constexpr WallTime plusDays(std::int64_t d) const { return WallTime{secs + d * kDay}; }

  CivilDateTime toCivil() const;

  friend constexpr auto operator<=>(WallTime, WallTime) = default;
  friend constexpr bool operator==(WallTime, WallTime) = default;
};

} // namespace zarizo
