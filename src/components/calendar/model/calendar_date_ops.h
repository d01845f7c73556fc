#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/wall_time.h"

#include <optional>
#include <vector>

namespace zarizo {

// Calendar arithmetic of the views on device wall-clock values. Dates are
// midnights; a day step is a calendar day, never 24 hours of some zone.
using OptionalWallTime = std::optional<WallTime>;

bool isSameDate(const OptionalWallTime &a, const OptionalWallTime &b);
inline bool isSameDate(WallTime a, WallTime b) {
  return a.dayNumber() == b.dayNumber();
}
// d lies on first's day or after first.
bool isSameOrAfterDate(WallTime first, WallTime d);
// d lies on last's day or before last.
bool isSameOrBeforeDate(WallTime last, WallTime d);
// Whether d lies between the bounds (either order) by day; no d gives false.
bool isDateWithInDateRange(WallTime start, WallTime end, const OptionalWallTime &d);

// The date n calendar days from d's day, at midnight.
inline WallTime addDays(WallTime d, std::int64_t n) {
  return WallTime::fromDayNumber(d.dayNumber() + n);
}
// The value that many seconds later on the wall clock (the time of day is
// kept across a change of UTC offset).
inline WallTime addDuration(WallTime d, std::int64_t seconds) {
  return d.plusSeconds(seconds);
}
// The wall-clock duration from start to end, in seconds.
inline std::int64_t getDifference(WallTime start, WallTime end) {
  return end.secs - start.secs;
}
// Whole days of a duration, truncated towards zero.
inline std::int64_t wholeDays(std::int64_t seconds) {
  return seconds / WallTime::kDay;
}
inline WallTime convertToEndTime(WallTime d) {
  return d.endOfDay();
}
WallTime getPreviousMonthDate(WallTime d);
WallTime getNextMonthDate(WallTime d);
WallTime getMonthStartDate(WallTime d);
// The last day of d's month at midnight.
WallTime getMonthEndDate(WallTime d);
WallTime addDaysWithTime(WallTime d, std::int64_t days, int hour, int minute, int second);
// The date clamped into [minimum, maximum].
WallTime getValidDate(WallTime minimum, WallTime maximum, WallTime d);

WallTime getFirstDayOfWeekDate(int count, WallTime date, int firstDayOfWeek);
std::vector<WallTime> getVisibleDates(WallTime date, const std::vector<int> &nonWorkingDays,
                                      int firstDayOfWeek, int count);

struct CalendarDateOps {
  static WallTime getNextViewStartDate(CalendarView view, WallTime date, int count,
                                       const std::vector<int> &nonWorkingDays);
  static WallTime getPreviousViewStartDate(CalendarView view, WallTime date, int count,
                                           const std::vector<int> &nonWorkingDays);
  static bool canMoveToPreviousView(CalendarView view, WallTime minDate, WallTime maxDate,
                                    const std::vector<WallTime> &visibleDates, bool isRtl = false);
  static bool canMoveToNextView(CalendarView view, WallTime minDate, WallTime maxDate,
                                const std::vector<WallTime> &visibleDates, bool isRtl = false);
  static int getWeeksInYear(int year);
  static int getWeekNumberOfYear(WallTime d);
  // The column showing d (a skipped non-working day maps to the next
  // column), or -1.
  static int getIndex(const std::vector<WallTime> &dates, WallTime d);
  static int getVisibleDateIndex(const std::vector<WallTime> &dates, WallTime d);
  static std::vector<WallTime> getCurrentMonthDates(const std::vector<WallTime> &dates);
};

// The fixed navigation bounds: 1 January of year 1 and 31 December 9999.
WallTime calendarMinDate();
WallTime calendarMaxDate();

} // namespace zarizo
