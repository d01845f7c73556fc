#pragma once

#include <QString>

class QDate;

namespace zarizo {

// The ISO 8601 week of a date: weeks begin on Monday and week 1 holds the
// year's first Thursday, so the first and last days of a calendar year may
// belong to a neighbouring week-based year.
struct IsoWeek {
  int weekBasedYear = 0;
  int weekOfYear = 1;

  static IsoWeek forDate(const QDate &date);
  // 52 or 53.
  static int weeksInYear(int weekBasedYear);

  int compareTo(const IsoWeek &other) const;
  QString toString() const;

  friend bool operator==(const IsoWeek &, const IsoWeek &) = default;
};

} // namespace zarizo
