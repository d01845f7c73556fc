/*
 * Wraps the integer ISO week arithmetic for QDate, and orders weeks by week-based year before week
 * number.
 */
#include "components/recurrence/iso_week.h"

#include "components/recurrence/civil_date_time.h"

#include <QDate>

namespace zarizo {

IsoWeek IsoWeek::forDate(const QDate &date) {
  const civil::Ymd ymd = civil::civilFromDays(date.toJulianDay() - civil::kJulianDayOfEpoch);
  // The week-based year can differ from the calendar year: 2021-01-01 gives week 53 of 2020.
  const civil::IsoWeekFields w = civil::isoWeek(ymd.year, ymd.month, ymd.day);
  return IsoWeek{static_cast<int>(w.weekBasedYear), w.week};
}

int IsoWeek::weeksInYear(int weekBasedYear) {
  // Takes the week of December 28, which always falls in the year's last ISO week.
  return civil::isoWeeksInYear(weekBasedYear);
}

int IsoWeek::compareTo(const IsoWeek &other) const {
  if (weekBasedYear != other.weekBasedYear)
    return weekBasedYear < other.weekBasedYear ? -1 : 1;
  return weekOfYear < other.weekOfYear ? -1 : weekOfYear > other.weekOfYear ? 1 : 0;
}

QString IsoWeek::toString() const {
  return QStringLiteral("IsoWeek(weekBasedYear = %1, weekOfYear = %2)").arg(weekBasedYear).arg(weekOfYear);
}

} // namespace zarizo
