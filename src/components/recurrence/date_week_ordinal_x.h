#pragma once

#include "components/recurrence/iso_week.h"

#include <chrono>

class QDate;
class QDateTime;

namespace zarizo {

// Calendar helpers on dates; each reads the date's own fields, whatever its zone.
struct DateWeekOrdinalX {
  // 1-366.
  static int dayOfYear(const QDate &date);
  static int dayOfYear(const QDateTime &dateTime);
  // 365 or 366.
  static int daysInYear(const QDate &date);
  static int daysInYear(const QDateTime &dateTime);
  static IsoWeek weekInfo(const QDate &date);
  static IsoWeek weekInfo(const QDateTime &dateTime);
  // Which of the month's same weekdays the date is: 1 for days 1-7 ... 5 for 29-31.
  static int weekOfMonth(const QDate &date);
  static int weekOfMonth(const QDateTime &dateTime);
};

struct RepeatDateTimeX {
  // The date-time's time of day, as a duration from midnight.
  static std::chrono::milliseconds timeOfDay(const QDateTime &dateTime);
};

} // namespace zarizo
