/*
 * Answers calendar questions about Qt dates by converting them to a day number and using the
 * integer arithmetic in civil. The QDateTime overloads take the date as displayed in the value's
 * own zone and pass it on.
 */
#include "components/recurrence/date_week_ordinal_x.h"

#include "components/recurrence/civil_date_time.h"

#include <QDateTime>

namespace zarizo {

namespace {
civil::Ymd ymdOf(const QDate &date) {
  return civil::civilFromDays(date.toJulianDay() - civil::kJulianDayOfEpoch);
}
} // namespace

int DateWeekOrdinalX::dayOfYear(const QDate &date) {
  const civil::Ymd d = ymdOf(date);
  return civil::dayOfYear(d.year, d.month, d.day);
}
int DateWeekOrdinalX::dayOfYear(const QDateTime &dateTime) {
  return dayOfYear(dateTime.date());
}

int DateWeekOrdinalX::daysInYear(const QDate &date) {
  return civil::daysInYear(ymdOf(date).year);
}
int DateWeekOrdinalX::daysInYear(const QDateTime &dateTime) {
  return daysInYear(dateTime.date());
}

IsoWeek DateWeekOrdinalX::weekInfo(const QDate &date) {
  return IsoWeek::forDate(date);
}
IsoWeek DateWeekOrdinalX::weekInfo(const QDateTime &dateTime) {
  return IsoWeek::forDate(dateTime.date());
}

int DateWeekOrdinalX::weekOfMonth(const QDate &date) {
  // The first day of the month with the same weekday is day ((day - 1) mod 7) + 1.
  const int day = ymdOf(date).day;
  // Day 15 gives 14 / 7 + 1 = 3, the third such weekday.
  return (day - 1) / 7 + 1;
}
int DateWeekOrdinalX::weekOfMonth(const QDateTime &dateTime) {
  return weekOfMonth(dateTime.date());
}

std::chrono::milliseconds RepeatDateTimeX::timeOfDay(const QDateTime &dateTime) {
  // Read from the clock face: 03:30 gives 12600000 even on a day when the clocks jumped forward.
  return std::chrono::milliseconds(dateTime.time().msecsSinceStartOfDay());
}

} // namespace zarizo
