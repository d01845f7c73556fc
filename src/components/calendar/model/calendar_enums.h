#pragma once

#include <QString>

namespace zarizo {

// The view kinds. The index order is part of the model: ranges of indices
// pick the day-column views (day ... workWeek) and the timeline views
// (timelineDay ... timelineMonth), so threeDays comes before twoDays.
enum class CalendarView {
  day,
  threeDays,
  twoDays,
  fourDays,
  fiveDays,
  sixDays,
  week,
  workWeek,
  month,
  timelineDay,
  timelineWeek,
  timelineWorkWeek,
  timelineMonth,
  schedule,
};

enum class CalendarHitTarget {
  header,
  viewHeader,
  calendarCell,
  appointment,
  allDayPanel,
  moreAppointmentRegion
};
enum class PagingMode { snap };
enum class MonthItemDisplay { none, appointment };
enum class MonthPagingAxis { horizontal };
enum class CustomScrollDirection { horizontal, vertical };
enum class ItemSeriesRole { normal, pattern, changedOccurrence };
enum class ItemSourceChange { add, remove, reset };

// "CalendarView.week" and the like.
QString toString(CalendarView value);
QString toString(CalendarHitTarget value);
QString toString(PagingMode value);
QString toString(MonthItemDisplay value);
QString toString(MonthPagingAxis value);
QString toString(CustomScrollDirection value);
QString toString(ItemSeriesRole value);
QString toString(ItemSourceChange value);

// The number of dates a view kind shows (month and timeline month: 42, before
// the timeline month keeps only its month's dates).
int datesShown(CalendarView view, int nonWorkingDayCount = 2);

constexpr bool isTimelineView(CalendarView view) {
  return view >= CalendarView::timelineDay && view <= CalendarView::timelineMonth;
}
constexpr bool isDayColumnView(CalendarView view) {
  return view <= CalendarView::workWeek;
}

} // namespace zarizo
