#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace zarizo {

// The locale's words and numbers that the pickers show: month and year
// titles, narrow weekday names, the first day of the week, digits, and the
// AM/PM labels. Always the locale's own first day of the week; the user's
// calendar setting is not consulted here.
class PickerLocalizations {
public:
  explicit PickerLocalizations(const QLocale &locale = QLocale());

  const QLocale &locale() const { return locale_; }
  // "January 2024", "Januar 2024", "2024年1月".
  QString formatMonthYear(const QDate &date) const;
  QString formatYear(const QDate &date) const;
  // The full date, for the screen reader.
  QString formatFullDate(const QDate &date) const;
  // Seven narrow names, Sunday first.
  QStringList narrowWeekdays() const;
  // 0 = Sunday … 6 = Saturday.
  int firstDayOfWeekIndex() const;
  // The number in the locale's digits, without grouping.
  QString formatDecimal(int n) const;
  QString anteMeridiemAbbreviation() const;
  QString postMeridiemAbbreviation() const;
  Qt::LayoutDirection textDirection() const { return locale_.textDirection(); }

private:
  QLocale locale_;
};

} // namespace zarizo
