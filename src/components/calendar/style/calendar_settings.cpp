/*
 * Equality for the settings structs that hold members which must not count, so the compiler's
 * default comparison would not do. The label structs carry a std::function, and two of those
 * cannot be compared with each other. ScheduleListSettings picks up the three label operators
 * through its own defaulted one.
 */
#include "components/calendar/style/calendar_settings.h"

#include <tuple>

namespace zarizo {

bool operator==(const TimeGridSettings &a, const TimeGridSettings &b) {
  // std::tie collects references, so nothing is copied. A new field counts only once it is added
  // to this list.
  const auto keys = [](const TimeGridSettings &s) {
    return std::tie(s.startHour, s.endHour, s.nonWorkingDays, s.timeIntervalMinutes, s.timeIntervalHeight,
                    s.timeIntervalWidth, s.timeFormat, s.minimumAppointmentDuration, s.timeRulerLabel,
                    s.dateFormat, s.dayFormat, s.timeRulerSize, s.timeTextStyle);
  };
  return keys(a) == keys(b);
}

bool operator==(const ScheduleMonthLabelSettings &a, const ScheduleMonthLabelSettings &b) {
  return a.monthFormat == b.monthFormat && a.height == b.height && a.textAlign == b.textAlign &&
         a.backgroundColor == b.backgroundColor && a.monthTextStyle == b.monthTextStyle;
}

bool operator==(const ScheduleWeekLabelSettings &a, const ScheduleWeekLabelSettings &b) {
  return a.startDateFormat == b.startDateFormat && a.endDateFormat == b.endDateFormat &&
         a.height == b.height && a.textAlign == b.textAlign && a.backgroundColor == b.backgroundColor &&
         a.weekTextStyle == b.weekTextStyle;
}

bool operator==(const ScheduleDayLabelSettings &a, const ScheduleDayLabelSettings &b) {
  return a.dayFormat == b.dayFormat && a.width == b.width && a.dayTextStyle == b.dayTextStyle &&
         a.dateTextStyle == b.dateTextStyle;
}

} // namespace zarizo
