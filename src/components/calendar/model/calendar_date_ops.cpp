#include "components/calendar/model/calendar_date_ops.h"

#include <algorithm>
#include <cstdlib>

namespace zarizo {
namespace {

bool contains(const std::vector<int> &days, int weekday) {
  return std::find(days.begin(), days.end(), weekday) != days.end();
}

bool isWeekend(WallTime d) {
  return d.weekday() >= 6;
}

} // namespace

bool isSameDate(const OptionalWallTime &a, const OptionalWallTime &b) {
  if (a == b)
    return true;
  if (!a || !b)
    return false;
  return a->dayNumber() == b->dayNumber();
}

bool isSameOrAfterDate(WallTime first, WallTime d) {
  return isSameDate(first, d) || first < d;
}

bool isSameOrBeforeDate(WallTime last, WallTime d) {
  return isSameDate(last, d) || last > d;
}

bool isDateWithInDateRange(WallTime start, WallTime end, const OptionalWallTime &d) {
  if (!d)
    return false;
  if (start > end)
    std::swap(start, end);
  return isSameOrBeforeDate(end, *d) && isSameOrAfterDate(start, *d);
}

WallTime getPreviousMonthDate(WallTime d) {
  return d.month() == 1 ? WallTime::fromFields(d.year() - 1, 12, 1)
                        : WallTime::fromFields(d.year(), d.month() - 1, 1);
}

WallTime getNextMonthDate(WallTime d) {
  return d.month() == 12 ? WallTime::fromFields(d.year() + 1, 1, 1)
                         : WallTime::fromFields(d.year(), d.month() + 1, 1);
}

WallTime getMonthStartDate(WallTime d) {
  return WallTime::fromFields(d.year(), d.month(), 1);
}

WallTime getMonthEndDate(WallTime d) {
  return addDays(getNextMonthDate(d), -1);
}

WallTime addDaysWithTime(WallTime d, std::int64_t days, int hour, int minute, int second) {
  return addDays(d, days).plusSeconds(hour * 3600LL + minute * 60LL + second);
}

WallTime getValidDate(WallTime minimum, WallTime maximum, WallTime d) {
  if (!(d > minimum))
    return minimum;
  if (d < maximum)
    return d;
  return maximum;
}

WallTime getFirstDayOfWeekDate(int count, WallTime date, int firstDayOfWeek) {
  if (count % 7 != 0 || count == 7)
    return date;
  if (count == 42)
    date = getMonthStartDate(date);
  int offset = firstDayOfWeek - date.weekday() - 7;
  if (std::abs(offset) >= 7)
    offset += 7;
  return addDays(date, offset);
}

std::vector<WallTime> getVisibleDates(WallTime date, const std::vector<int> &nonWorkingDays,
                                      int firstDayOfWeek, int count) {
  std::vector<WallTime> dates;
  dates.reserve(static_cast<std::size_t>(std::max(count, 0)));
  const WallTime start =
      getFirstDayOfWeekDate(count + static_cast<int>(nonWorkingDays.size()), date, firstDayOfWeek);
  // A skipped day makes room for one more; a list naming every weekday
  // would never end.
  for (int i = 0; i < count; ++i) {
    const WallTime current = addDays(start, i);
    if (contains(nonWorkingDays, current.weekday())) {
      if (static_cast<int>(nonWorkingDays.size()) >= 7)
        break;
      ++count;
      continue;
    }
    dates.push_back(current);
  }
  return dates;
}

WallTime CalendarDateOps::getNextViewStartDate(CalendarView view, WallTime date, int count,
                                               const std::vector<int> &nonWorkingDays) {
  switch (view) {
  case CalendarView::month:
  case CalendarView::timelineMonth:
    return getNextMonthDate(date);
  case CalendarView::schedule:
    return addDays(date, 1);
  case CalendarView::workWeek:
  case CalendarView::timelineWorkWeek: {
    const int nonWorking = static_cast<int>(nonWorkingDays.size());
    if (count + nonWorking == 7)
      return addDays(date, count + nonWorking);
    for (int i = 0; i <= count; ++i)
      if (contains(nonWorkingDays, addDays(date, i).weekday()))
        ++count;
    return addDays(date, count);
  }
  default:
    return addDays(date, count);
  }
}

WallTime CalendarDateOps::getPreviousViewStartDate(CalendarView view, WallTime date, int count,
                                                   const std::vector<int> &nonWorkingDays) {
  switch (view) {
  case CalendarView::month:
  case CalendarView::timelineMonth:
    return getPreviousMonthDate(date);
  case CalendarView::schedule:
    return addDays(date, -1);
  case CalendarView::workWeek:
  case CalendarView::timelineWorkWeek: {
    const int nonWorking = static_cast<int>(nonWorkingDays.size());
    if (count + nonWorking == 7)
      return addDays(date, -(count + nonWorking));
    for (int i = 1; i <= count; ++i)
      if (contains(nonWorkingDays, addDays(date, -i).weekday()))
        ++count;
    return addDays(date, -count);
  }
  default:
    return addDays(date, -count);
  }
}

bool CalendarDateOps::canMoveToPreviousView(CalendarView view, WallTime minDate, WallTime maxDate,
                                            const std::vector<WallTime> &visibleDates, bool isRtl) {
  if (isRtl)
    return canMoveToNextView(view, minDate, maxDate, visibleDates, false);
  if (visibleDates.empty())
    return false;
  switch (view) {
  case CalendarView::schedule:
    return true;
  case CalendarView::month: {
    const WallTime p = getPreviousMonthDate(visibleDates[visibleDates.size() / 2]);
    return !((p.month() < minDate.month() && p.year() == minDate.year()) || p.year() < minDate.year());
  }
  case CalendarView::workWeek:
  case CalendarView::timelineWorkWeek: {
    WallTime previous = addDays(visibleDates.front(), -1);
    while (isWeekend(previous))
      previous = addDays(previous, -1);
    return isSameOrAfterDate(minDate, previous);
  }
  default:
    return isSameOrAfterDate(minDate, addDays(visibleDates.front(), -1));
  }
}

bool CalendarDateOps::canMoveToNextView(CalendarView view, WallTime minDate, WallTime maxDate,
                                        const std::vector<WallTime> &visibleDates, bool isRtl) {
  if (isRtl)
    return canMoveToPreviousView(view, minDate, maxDate, visibleDates, false);
  if (visibleDates.empty())
    return false;
  switch (view) {
  case CalendarView::schedule:
    return true;
  case CalendarView::month: {
    const WallTime n = getNextMonthDate(visibleDates[visibleDates.size() / 2]);
    return !((n.month() > maxDate.month() && n.year() == maxDate.year()) || n.year() > maxDate.year());
  }
  case CalendarView::workWeek:
  case CalendarView::timelineWorkWeek: {
    WallTime next = addDays(visibleDates.back(), 1);
    while (isWeekend(next))
      next = addDays(next, 1);
    return isSameOrBeforeDate(maxDate, next);
  }
  default:
    return isSameOrBeforeDate(maxDate, addDays(visibleDates.back(), 1));
  }
}

int CalendarDateOps::getWeeksInYear(int year) {
  const auto p = [](std::int64_t y) { return civil::floorMod(y + y / 4 - y / 100 + y / 400, 7); };
  return p(year) == 4 || p(year - 1) == 3 ? 53 : 52;
}

int CalendarDateOps::getWeekNumberOfYear(WallTime d) {
  const WallTime lastOfPrevious = WallTime::fromFields(d.year() - 1, 12, 31);
  const std::int64_t days = wholeDays(getDifference(lastOfPrevious, d));
  const int w = static_cast<int>((days - d.weekday() + 10) / 7);
  if (w < 1)
    return getWeeksInYear(d.year() - 1);
  if (w > getWeeksInYear(d.year()))
    return 1;
  return w;
}

int CalendarDateOps::getIndex(const std::vector<WallTime> &dates, WallTime d) {
  if (dates.empty() || !(d < dates.back().plusDays(1)) || d < dates.front())
    return -1;
  for (std::size_t i = 0; i < dates.size(); ++i)
    if (isSameDate(dates[i], d) || dates[i] > d)
      return static_cast<int>(i);
  return -1;
}

int CalendarDateOps::getVisibleDateIndex(const std::vector<WallTime> &dates, WallTime d) {
  if (dates.empty() || !isDateWithInDateRange(dates.front(), dates.back(), d))
    return -1;
  for (std::size_t i = 0; i < dates.size(); ++i)
    if (isSameDate(dates[i], d))
      return static_cast<int>(i);
  return -1;
}

std::vector<WallTime> CalendarDateOps::getCurrentMonthDates(const std::vector<WallTime> &dates) {
  std::vector<WallTime> out;
  if (dates.empty())
    return out;
  const int month = dates[dates.size() / 2].month();
  for (WallTime d : dates)
    if (d.month() == month)
      out.push_back(d);
  return out;
}

WallTime calendarMinDate() {
  return WallTime::fromFields(1, 1, 1);
}

WallTime calendarMaxDate() {
  return WallTime::fromFields(9999, 12, 31);
}

} // namespace zarizo
