#include "components/calendar/model/schedule_weeks.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_view_ops.h"

#include <algorithm>
#include <cmath>

namespace zarizo {

double ScheduleMetrics::h() const {
  return CalendarViewOps::getScheduleAppointmentHeight(false, itemHeight);
}

double ScheduleMetrics::h2() const {
  return CalendarViewOps::getScheduleAllDayAppointmentHeight(false, itemHeight);
}

double ScheduleMetrics::noEventsHeight() const {
  return std::min(12 + h(), 60.0);
}

bool ScheduleWeekOps::isLong(const CalendarItem &item) {
  return item.isAllDay || item.isSpanned || item.actualStartTime.day() != item.actualEndTime.day();
}

int ScheduleWeekOps::longCount(const std::vector<CalendarItem> &items) {
  return static_cast<int>(std::count_if(items.begin(), items.end(), &isLong));
}

std::map<WallTime, std::vector<CalendarItem>>
ScheduleWeekOps::groupByDay(const std::vector<CalendarItem> &items, WallTime start, WallTime end) {
  std::map<WallTime, std::vector<CalendarItem>> out;
  for (WallTime d = start.midnight(); d.dayNumber() <= end.dayNumber(); d = addDays(d, 1)) {
    std::vector<CalendarItem> day;
    for (const CalendarItem &item : items) {
      const WallTime a = std::min(item.actualStartTime, item.actualEndTime);
      const WallTime b = std::max(item.actualStartTime, item.actualEndTime);
      if (a.dayNumber() <= d.dayNumber() && d.dayNumber() <= b.dayNumber())
        day.push_back(item);
    }
    if (!day.empty())
      out.emplace(d, std::move(day));
  }
  return out;
}

WallTime ScheduleWeekOps::weekStart(WallTime d, int firstDayOfWeek) {
  const int w = d.weekday() % 7;
  int o = firstDayOfWeek - w;
  if (std::abs(o - 7) < 7)
    o -= 7;
  return addDays(d, o);
}

WallTime ScheduleWeekOps::sundayOnOrBefore(WallTime d) {
  return addDays(d, -(d.weekday() % 7));
}

namespace {

// Stable sorts, in the order the rows and lists apply them.
void sortForList(std::vector<CalendarItem> &items) {
  std::stable_sort(items.begin(), items.end(), [](const CalendarItem &a, const CalendarItem &b) {
    return a.actualStartTime < b.actualStartTime;
  });
  std::stable_sort(items.begin(), items.end(),
                   [](const CalendarItem &a, const CalendarItem &b) { return a.isAllDay && !b.isAllDay; });
  std::stable_sort(items.begin(), items.end(),
                   [](const CalendarItem &a, const CalendarItem &b) { return a.isSpanned && !b.isSpanned; });
}

void sortForRow(std::vector<CalendarItem> &items) {
  sortForList(items);
  std::stable_sort(items.begin(), items.end(), [](const CalendarItem &a, const CalendarItem &b) {
    return AppointmentOps::compareAppointments(&a, &b) < 0;
  });
}

} // namespace

std::vector<ScheduleListEntry> ScheduleWeekOps::dayList(std::vector<CalendarItem> &items,
                                                        const ScheduleMetrics &m, bool regularHeightForAll) {
  std::vector<ScheduleListEntry> out;
  if (items.empty())
    return out;
  sortForList(items);
  const double width = m.listWidth();
  double y = 5;
  for (const CalendarItem &item : items) {
    const bool plain =
        !item.isAllDay && !item.isSpanned && item.actualStartTime.day() == item.actualEndTime.day();
    const double height = regularHeightForAll || plain ? m.h() : m.h2();
    ScheduleListEntry entry;
    entry.appointment = &item;
    entry.rect = QRectF(0, y, width - 8, height);
    entry.cornerRadius = std::min(height / 10, 5.0);
    out.push_back(entry);
    y += height + 6;
  }
  return out;
}

std::optional<std::size_t> ScheduleWeekOps::tapIndex(const std::vector<CalendarItem> &items, double y,
                                                     const ScheduleMetrics &m) {
  double top = 6;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double band = (isLong(items[i]) ? m.h2() : m.h()) + 6;
    if (y >= top && y < top + band)
      return i;
    top += band;
  }
  return std::nullopt;
}

void ScheduleWeeks::reset(WallTime displayDate) {
  displayDate_ = displayDate;
  nextDates_.clear();
  previousDates_.clear();
  forward_.clear();
  backward_.clear();
  minDate_.reset();
  maxDate_.reset();
}

void ScheduleWeeks::setLists(std::vector<WallTime> next, std::vector<WallTime> previous) {
  nextDates_ = std::move(next);
  previousDates_ = std::move(previous);
  forward_.clear();
  backward_.clear();
}

void ScheduleWeeks::updateBounds(WallTime d1, WallTime d2) {
  const WallTime earliest = calendarMinDate();
  const WallTime latest = calendarMaxDate();
  WallTime lo = minDate_.value_or(earliest);
  if (lo > d1)
    lo = d1;
  if (lo < earliest)
    lo = earliest;
  minDate_ = lo;
  WallTime hi = maxDate_.value_or(latest);
  if (hi < d2)
    hi = d2;
  if (hi > latest)
    hi = latest;
  maxDate_ = hi;
}

std::vector<CalendarItem> ScheduleWeeks::visibleBetween(WallTime from, WallTime to) {
  if (!records_ || to.dayNumber() < from.dayNumber())
    return {};
  // Whole appointments: a meeting across midnight stays one record.
  return AppointmentOps::getVisibleAppointments(from, to, *records_, metrics_.timeZone, false, false);
}

double ScheduleWeeks::fill(std::optional<WallTime> tappedDate, WallTime now, double viewHeight) {
  nextDates_.clear();
  previousDates_.clear();
  forward_.clear();
  backward_.clear();
  const WallTime earliest = calendarMinDate();
  const WallTime latest = calendarMaxDate();
  const WallTime anchor = tappedDate ? *tappedDate : getValidDate(earliest, latest, displayDate_);
  const WallTime current = tappedDate ? *tappedDate : now;
  updateBounds(std::min(anchor, current), std::max(anchor, current));
  const WallTime minWeek = ScheduleWeekOps::sundayOnOrBefore(*minDate_);
  const WallTime start = ScheduleWeekOps::weekStart(anchor, metrics_.firstDayOfWeek);
  for (int k = 1; k <= ScheduleWeekOps::kGrowth; ++k) {
    const WallTime d = addDays(start, -7LL * k);
    if (d < minWeek && !isSameDate(d, minWeek))
      break;
    previousDates_.push_back(d);
  }
  for (int k = 0; k < ScheduleWeekOps::kGrowth; ++k) {
    const WallTime d = addDays(start, 7LL * k);
    if (d > *maxDate_ && !isSameDate(d, *maxDate_))
      break;
    nextDates_.push_back(d);
  }
  // Near the end of the range the forward weeks may not fill the view:
  // earlier weeks move over until the estimate reaches its height.
  if (nextDates_.size() < static_cast<std::size_t>(ScheduleWeekOps::kGrowthMargin) &&
      !previousDates_.empty()) {
    if (nextDates_.empty()) {
      nextDates_.push_back(previousDates_.front());
      previousDates_.erase(previousDates_.begin());
    }
    int n = 0;
    int a = 0;
    const auto count = [&](WallTime from, WallTime to) {
      auto visible = visibleBetween(from, to);
      for (auto &[day, list] : ScheduleWeekOps::groupByDay(visible, from, to)) {
        n += static_cast<int>(list.size());
        a += ScheduleWeekOps::longCount(list);
      }
    };
    count(nextDates_.front(), std::min(addDays(nextDates_.back(), 6), *maxDate_));
    double headers = 0;
    WallTime predecessor = addDays(nextDates_.front(), -1);
    for (const WallTime &w : nextDates_) {
      headers += 20;
      if (w.month() != predecessor.month())
        headers += 6;
      predecessor = w;
    }
    const auto estimate = [&] {
      return (n + 1) * 6.0 + (n - a) * metrics_.h() + a * metrics_.h2() + headers;
    };
    bool moved = false;
    while (estimate() < viewHeight && !previousDates_.empty()) {
      const WallTime w = previousDates_.front();
      previousDates_.erase(previousDates_.begin());
      const WallTime following = nextDates_.front();
      nextDates_.insert(nextDates_.begin(), w);
      count(w, std::min(addDays(w, 6), *maxDate_));
      headers += 20;
      if (w.month() != following.month())
        headers += 6;
      moved = true;
    }
    if (moved)
      displayDate_ = getValidDate(earliest, latest, nextDates_.front());
  }
  item(0, now);
  return initialScrollPosition(nextDates_.front(), (tappedDate ? *tappedDate : now).midnight());
}

double ScheduleWeeks::initialScrollPosition(WallTime firstWeekStart, WallTime target) const {
  if (isSameDate(firstWeekStart, target))
    return 0;
  const int count = static_cast<int>(forward_.size());
  for (int key = 0; key < count; ++key) {
    const auto it = forward_.find(key);
    if (it == forward_.end())
      continue;
    const auto &rows = it->second.rowDates;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (!isSameOrBeforeDate(target, rows[j]))
        continue;
      if (j + 1 == rows.size() || target.dayNumber() < rows[j + 1].dayNumber())
        return it->second.rowPositions[j];
    }
  }
  return 0;
}

std::optional<ScheduleWeeks::ScrollReport> ScheduleWeeks::track(double o) const {
  const bool forward = o >= 0;
  const double u = forward ? o : -o;
  const auto &records = forward ? forward_ : backward_;
  const auto &dates = forward ? nextDates_ : previousDates_;
  const int count = static_cast<int>(records.size());
  double top = 0;
  for (int key = 0; key < count; ++key) {
    const auto it = records.find(key);
    const double bottom = it == records.end() ? 0 : it->second.height;
    const bool inside = forward ? (top <= u && u < bottom) : (top < u && u <= bottom);
    if (it != records.end() && inside && static_cast<std::size_t>(key) < dates.size()) {
      const ScheduleItemRecord &r = it->second;
      WallTime date = dates[static_cast<std::size_t>(key)];
      if (r.intersectPoint != -1 && (forward ? o >= r.intersectPoint : u <= r.intersectPoint))
        date = addDays(date, 6);
      ScrollReport report;
      report.currentDate = getValidDate(calendarMinDate(), calendarMaxDate(), date);
      if (r.rowDates.empty()) {
        report.scrolledDate = report.currentDate;
      } else {
        for (std::size_t j = 0; j < r.rowDates.size(); ++j) {
          if (o >= r.rowPositions[j] && (j + 1 == r.rowDates.size() || o < r.rowPositions[j + 1])) {
            report.scrolledDate = r.rowDates[j];
            break;
          }
        }
      }
      return report;
    }
    top = bottom;
  }
  return std::nullopt;
}

double ScheduleWeeks::builtTop() const {
  return backward_.empty() ? 0 : -backward_.rbegin()->second.height;
}

double ScheduleWeeks::builtBottom() const {
  return forward_.empty() ? 0 : forward_.rbegin()->second.height;
}

std::optional<ScheduleWeekItem> ScheduleWeeks::item(int index, WallTime now) {
  // Every item reads the record of its neighbour nearer the anchor; one far
  // out (a scroll-bar jump) first builds those it would read.
  if (index > 0) {
    for (int i = 0; i < index; ++i)
      if (!forward_.count(i) && !build(i, now))
        return std::nullopt;
  } else if (index < -1) {
    for (int i = -1; i > index; --i)
      if (!backward_.count(-i - 1) && !build(i, now))
        return std::nullopt;
  }
  return build(index, now);
}

std::optional<ScheduleWeekItem> ScheduleWeeks::build(int i, WallTime now) {
  const ScheduleMetrics &m = metrics_;
  // 1-2. Reference dates and bounds.
  WallTime d1 = displayDate_;
  WallTime d2 = now;
  if (d1 > d2)
    std::swap(d1, d2);
  updateBounds(d1, d2);
  const WallTime minWeek = ScheduleWeekOps::sundayOnOrBefore(*minDate_);
  // 3. Growing the lists near their ends.
  if (i >= 0 && !nextDates_.empty() &&
      i > static_cast<int>(nextDates_.size()) - ScheduleWeekOps::kGrowthMargin) {
    const WallTime s = nextDates_.back();
    for (int k = 1; k <= ScheduleWeekOps::kGrowth; ++k) {
      const WallTime d = addDays(s, 7LL * k);
      if (d > *maxDate_ && !isSameDate(d, *maxDate_))
        break;
      nextDates_.push_back(d);
    }
  }
  if (i <= 0 && !previousDates_.empty() &&
      -i > static_cast<int>(previousDates_.size()) - ScheduleWeekOps::kGrowthMargin) {
    const WallTime s = previousDates_.back();
    for (int k = 1; k <= ScheduleWeekOps::kGrowth; ++k) {
      const WallTime d = addDays(s, -7LL * k);
      if (d < minWeek && !isSameDate(d, minWeek))
        break;
      previousDates_.push_back(d);
    }
  }
  // 4. Out of range.
  const bool isForward = i >= 0;
  if ((isForward && i >= static_cast<int>(nextDates_.size())) ||
      (!isForward && -i - 1 >= static_cast<int>(previousDates_.size())))
    return std::nullopt;
  // 5. The week and the one before it.
  const WallTime s =
      isForward ? nextDates_[static_cast<std::size_t>(i)] : previousDates_[static_cast<std::size_t>(-i - 1)];
  const WallTime e = addDays(s, 6);
  const bool lastBackward = !isForward && -i >= static_cast<int>(previousDates_.size());
  WallTime p;
  if (i > 0)
    p = nextDates_[static_cast<std::size_t>(i - 1)];
  else if (i == 0)
    p = previousDates_.empty() ? addDays(s, -7) : previousDates_.front();
  else
    p = lastBackward ? addDays(s, -7) : previousDates_[static_cast<std::size_t>(-i)];
  const WallTime pe = addDays(p, 6);
  // 6. A month header on top.
  const bool earliestLoaded = (i == 0 && previousDates_.empty()) || lastBackward;
  const bool monthOnTop = pe.month() != s.month() || pe.year() != s.year() ||
                          (earliestLoaded && s.month() == minDate_->month() && s.year() == minDate_->year());
  // 7. Appointments of the week, grouped by day.
  const WallTime from = std::max(s, *minDate_);
  const WallTime to = std::min(e, *maxDate_);
  std::vector<CalendarItem> visible = visibleBetween(from, to);
  std::stable_sort(visible.begin(), visible.end(), [](const CalendarItem &a, const CalendarItem &b) {
    return a.actualStartTime < b.actualStartTime;
  });
  std::map<WallTime, std::vector<CalendarItem>> grouped = ScheduleWeekOps::groupByDay(visible, s, e);
  // 8. "No events" rows for the reference dates.
  const auto hasDay = [&](WallTime d) { return grouped.count(d.midnight()) > 0; };
  bool rowF = isDateWithInDateRange(s, e, d1) && !hasDay(d1);
  bool rowG = isDateWithInDateRange(s, e, d2) && !isSameDate(d1, d2) && !hasDay(d2);
  // 9. Heights.
  const double h = m.h();
  const double h2 = m.h2();
  const double r = m.noEventsHeight();
  double appointmentsHeight = 0;
  int totalAppointments = 0;
  for (const auto &[day, list] : grouped) {
    const int count = static_cast<int>(list.size());
    const int longs = ScheduleWeekOps::longCount(list);
    appointmentsHeight += std::max((count - longs) * h + longs * h2, h);
    totalAppointments += count;
  }
  appointmentsHeight += 6.0 * (static_cast<double>(grouped.size()) + totalAppointments);
  double itemHeight = ScheduleWeekOps::kWeekHeaderHeight + appointmentsHeight + 6;
  itemHeight += (rowF ? r : 0) + (rowG ? r : 0);
  // 10. The recorded neighbour nearer the anchor.
  double before = 0;
  if (i > 0)
    before = forward_.at(i - 1).height;
  else if (i < -1)
    before = backward_.at(-i - 2).height;
  // 11. Content offsets.
  const auto offsetOf = [&](double y) { return isForward ? before + y : -(before + itemHeight - y); };

  ScheduleWeekItem out;
  out.index = i;
  out.start = s;
  out.end = e;
  out.height = itemHeight;
  out.top = offsetOf(0);
  ScheduleItemRecord record;
  double y = 0;
  double topHeight = 0;
  const auto addRow = [&](ScheduleRow::Kind kind, WallTime date, double top, double height) -> ScheduleRow & {
    ScheduleRow row;
    row.kind = kind;
    row.date = date;
    row.top = top;
    row.height = height;
    out.rows.push_back(std::move(row));
    return out.rows.back();
  };
  // 12.1-2. Headers.
  if (monthOnTop)
    addRow(ScheduleRow::Kind::monthHeader, getMonthStartDate(s), 0, 0);
  addRow(ScheduleRow::Kind::weekHeader, s, 0, ScheduleWeekOps::kWeekHeaderHeight).endDate = e;
  y = topHeight = ScheduleWeekOps::kWeekHeaderHeight;
  // 12.3. A change of month inside the week.
  bool changesMonth = s.month() != to.month() || s.year() != to.year();
  bool headerAtEnd = false;
  if (changesMonth) {
    std::optional<WallTime> lastDay;
    if (!grouped.empty())
      lastDay = grouped.rbegin()->first;
    std::optional<WallTime> nextStart;
    if (i == -1)
      nextStart = nextDates_.empty() ? std::nullopt : std::optional<WallTime>(nextDates_.front());
    else if (i < -1)
      nextStart = previousDates_[static_cast<std::size_t>(-i - 2)];
    else if (static_cast<std::size_t>(i + 1) < nextDates_.size())
      nextStart = nextDates_[static_cast<std::size_t>(i + 1)];
    const auto inMonthOfE = [&](WallTime d) { return d.month() == e.month() && d.year() == e.year(); };
    headerAtEnd = !lastDay || (!inMonthOfE(*lastDay) && nextStart && inMonthOfE(*nextStart));
    if (!headerAtEnd && lastDay && lastDay->month() == s.month())
      changesMonth = false;
  }
  // 13. A "No events" row during the days grows y and the top height.
  const auto placeDuring = [&](WallTime date) {
    addRow(ScheduleRow::Kind::noEvents, date.midnight(), y, r);
    y += r;
    topHeight += r;
  };
  // At the end it starts below everything placed so far.
  const auto placeAtEnd = [&](WallTime date) {
    addRow(ScheduleRow::Kind::noEvents, date.midnight(), topHeight + appointmentsHeight, r);
    topHeight += r;
  };
  bool inBetweenHeader = false;
  // 12.4. The days.
  for (auto &[day, list] : grouped) {
    if (rowF && day > d1 && day.month() != d1.month()) {
      placeDuring(d1);
      rowF = false;
    }
    if (rowG && day > d2 && day.month() != d2.month()) {
      placeDuring(d2);
      rowG = false;
    }
    if (!inBetweenHeader && changesMonth && !headerAtEnd &&
        (day.month() != s.month() || day.year() != s.year())) {
      record.intersectPoint = isForward ? before + y : before + itemHeight - y;
      addRow(ScheduleRow::Kind::monthHeader, getMonthStartDate(day), y, 0);
      inBetweenHeader = true;
    }
    if (rowF && day > d1) {
      placeDuring(d1);
      rowF = false;
    }
    if (rowG && day > d2) {
      placeDuring(d2);
      rowG = false;
    }
    const int count = static_cast<int>(list.size());
    const int longs = ScheduleWeekOps::longCount(list);
    const double n = 6.0 * (count + 1) + (count - longs) * h + longs * h2;
    sortForRow(list);
    ScheduleRow &row = addRow(ScheduleRow::Kind::day, day, y, std::max(n, r));
    row.listHeight = n;
    row.padding = r > n ? (r - n) / 2 : 0;
    row.appointments = std::move(list);
    record.rowPositions.push_back(offsetOf(y));
    record.rowDates.push_back(day);
    y += std::max(n, r);
  }
  // 12.5. Rows of another month than the week's end go last.
  if (rowF && e.month() != d1.month()) {
    placeAtEnd(d1);
    rowF = false;
  }
  if (rowG && e.month() != d2.month()) {
    placeAtEnd(d2);
    rowG = false;
  }
  // 12.6. The month header at the end.
  if (changesMonth && headerAtEnd && getMonthStartDate(e) <= *maxDate_) {
    record.intersectPoint = isForward ? before + topHeight + appointmentsHeight
                                      : before + itemHeight - (topHeight + appointmentsHeight);
    addRow(ScheduleRow::Kind::monthHeader, getMonthStartDate(e), topHeight + appointmentsHeight, 0);
  }
  // 12.7.
  if (rowF)
    placeAtEnd(d1);
  if (rowG)
    placeAtEnd(d2);
  // 14. The record, replacing an earlier one.
  record.height = before + itemHeight;
  if (isForward)
    forward_[i] = std::move(record);
  else
    backward_[-i - 1] = std::move(record);
  return out;
}

} // namespace zarizo
