#include "components/calendar/model/calendar_enums.h"

#include <array>

namespace zarizo {
namespace {

template <std::size_t N>
QString named(const char *prefix, const std::array<const char *, N> &names, int index) {
  return QLatin1String(prefix) + QLatin1Char('.') + QLatin1String(names[static_cast<std::size_t>(index)]);
}

} // namespace

QString toString(CalendarView value) {
  static constexpr std::array<const char *, 14> names = {
      "day",           "threeDays", "twoDays", "fourDays",    "fiveDays",     "sixDays",
      "week",          "workWeek",  "month",   "timelineDay", "timelineWeek", "timelineWorkWeek",
      "timelineMonth", "schedule"};
  return named("CalendarView", names, static_cast<int>(value));
}

QString toString(CalendarHitTarget value) {
  static constexpr std::array<const char *, 6> names = {
      "header", "viewHeader", "calendarCell", "appointment", "allDayPanel", "moreAppointmentRegion"};
  return named("CalendarHitTarget", names, static_cast<int>(value));
}

QString toString(PagingMode value) {
  static constexpr std::array<const char *, 1> names = {"snap"};
  return named("PagingMode", names, static_cast<int>(value));
}

QString toString(MonthItemDisplay value) {
  static constexpr std::array<const char *, 2> names = {"none", "appointment"};
  return named("MonthItemDisplay", names, static_cast<int>(value));
}

QString toString(MonthPagingAxis value) {
  static constexpr std::array<const char *, 1> names = {"horizontal"};
  return named("MonthPagingAxis", names, static_cast<int>(value));
}

QString toString(CustomScrollDirection value) {
  static constexpr std::array<const char *, 2> names = {"horizontal", "vertical"};
  return named("CustomScrollDirection", names, static_cast<int>(value));
}

QString toString(ItemSeriesRole value) {
  static constexpr std::array<const char *, 3> names = {"normal", "pattern", "changedOccurrence"};
  return named("ItemSeriesRole", names, static_cast<int>(value));
}

QString toString(ItemSourceChange value) {
  static constexpr std::array<const char *, 3> names = {"add", "remove", "reset"};
  return named("ItemSourceChange", names, static_cast<int>(value));
}

int datesShown(CalendarView view, int nonWorkingDayCount) {
  switch (view) {
  case CalendarView::day:
  case CalendarView::timelineDay:
  case CalendarView::schedule:
    return 1;
  case CalendarView::twoDays:
    return 2;
  case CalendarView::threeDays:
    return 3;
  case CalendarView::fourDays:
    return 4;
  case CalendarView::fiveDays:
    return 5;
  case CalendarView::sixDays:
    return 6;
  case CalendarView::week:
  case CalendarView::timelineWeek:
    return 7;
  case CalendarView::workWeek:
  case CalendarView::timelineWorkWeek:
    return 7 - nonWorkingDayCount;
  case CalendarView::month:
  case CalendarView::timelineMonth:
    return 42;
  }
  return 1;
}

} // namespace zarizo
