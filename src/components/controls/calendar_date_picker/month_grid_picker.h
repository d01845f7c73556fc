#pragma once

#include "components/controls/calendar_date_picker/picker_localizations.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class ZarizoButton;

enum class PickerMode { day, year };

// The arithmetic of the month and year grids.
namespace MonthGrid {
// Whole months from the month of from to the month of to.
int monthDelta(const QDate &from, const QDate &to);
QDate firstOfMonth(const QDate &date);
// The month shown on page index of a pager that starts at first's month.
QDate monthForPage(const QDate &first, int page);
int pageCount(const QDate &first, const QDate &last);
// Empty cells before the 1st when the week starts at firstDayOfWeekIndex
// (0 = Sunday).
int leadingBlankCells(int year, int month, int firstDayOfWeekIndex);
// Week rows the days of the month take (4 to 6).
int weekRows(int year, int month, int firstDayOfWeekIndex);
bool isFirstMonth(const QDate &displayedMonth, const QDate &first);
bool isLastMonth(const QDate &displayedMonth, const QDate &last);

// Year grid: 3 columns of 52-high rows, at least kMinYearCells cells, the
// years centred when fewer.
inline constexpr int kMinYearCells = 18;
inline constexpr int kYearColumns = 3;
inline constexpr double kYearRowHeight = 52;
int yearItemCount(const QDate &first, const QDate &last);
int yearCellCount(int itemCount);
int yearShift(int itemCount);
int yearForCell(int cell, const QDate &first, int itemCount);
double scrollOffsetForYear(const QDate &date, const QDate &first, int itemCount);
// The month a tap on year shows: the displayed month's month in that year,
// kept within the range.
QDate yearTapValue(int year, const QDate &displayedMonth, const QDate &first, const QDate &last);

// The keyboard's move of the focused day: -1/+1 left/right (swapped in
// right-to-left text), -7/+7 up/down; a target outside the range stays put.
std::optional<int> arrowDayDelta(int key, Qt::LayoutDirection direction);
QDate moveFocusedDay(const QDate &focused, int deltaDays, const QDate &first, const QDate &last);
} // namespace MonthGrid

// The month grid of the date picker: one month as a week grid with paging
// to the neighbouring months, and a month-year button that switches to a
// grid of years. A tap on a day reports it; a tap on a year shows that year
// again as a month. Sized for a 296 × 300 popup.
class MonthGridPicker : public QWidget {
  Q_OBJECT
public:
  struct Options {
    QDate initialDate;
    QDate firstDate;
    QDate lastDate;
    QDate currentDate;
    std::function<void(const QDate &)> onDateChanged;
  };

  static constexpr double kWidth = 296;
  static constexpr double kHeight = 300;
  static constexpr int kPageMs = 200;

  explicit MonthGridPicker(Options options, const PickerLocalizations &l10n = PickerLocalizations(),
                           QWidget *parent = nullptr);
  ~MonthGridPicker() override;

  // A new initial date of another day shows and selects it; the mode stays.
  void setInitialDate(const QDate &date);

  const Options &options() const { return options_; }
  PickerMode mode() const { return mode_; }
  QDate displayedMonth() const { return displayedMonth_; }
  QDate selectedDate() const { return selectedDate_; }
  std::optional<QDate> focusedDay() const;
  const PickerLocalizations &localizations() const { return l10n_; }
  QString lastAnnouncement() const { return announcement_; }

  // Parts, for hosts and tests (null when not on screen).
  ZarizoButton *modeToggleButton() const;
  QString modeToggleTitle() const;
  // Turns of the toggle's chevron: 0 in day mode, 0.5 in year mode.
  double modeToggleTurns() const;
  ZarizoButton *previousMonthButton() const;
  ZarizoButton *nextMonthButton() const;
  ZarizoButton *dayButton(int day) const;
  QStringList weekdayHeaders() const;
  int leadingBlankCount() const;
  ZarizoButton *yearButton(int year) const;
  double yearScrollOffset() const;
  QWidget *dayGridFocusArea() const;
  bool isPaging() const;

  // What the toggle, the month arrows and a day tap do.
  void toggleMode();
  void showPreviousMonth();
  void showNextMonth();
  void selectDay(const QDate &day);
  void selectYear(int year);

  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  friend class MonthGridPages;
  void showMode();
  void onPageSettled(const QDate &month);
  void announce(const QString &text);
  void layoutParts();

  Options options_;
  PickerLocalizations l10n_;
  PickerMode mode_ = PickerMode::day;
  QDate displayedMonth_;
  QDate selectedDate_;
  QString announcement_;
  class MonthGridToggle *toggle_ = nullptr;
  class MonthGridPager *pager_ = nullptr;
  class MonthGridYears *years_ = nullptr;
};

} // namespace zarizo
