#include "components/calendar/model/month_row_ops.h"

#include <algorithm>
#include <unordered_map>

namespace zarizo {
namespace {

ItemPlacement *takeView(PlacementList &views, std::shared_ptr<ItemPlacement> &fresh) {
  for (const auto &v : views)
    if (v->reusable) {
      *v = ItemPlacement{};
      return v.get();
    }
  fresh = std::make_shared<ItemPlacement>();
  fresh->maxPositions = 0;
  return fresh.get();
}

void bind(PlacementList &views, ItemPlacement *view, std::shared_ptr<ItemPlacement> &fresh,
          CalendarItem *item) {
  view->appointment = item;
  view->reusable = false;
  view->maxPositions = 0;
  if (fresh) {
    views.push_back(std::move(fresh));
    fresh.reset();
  }
}

void cutPerWeek(PlacementList &views, ItemPlacement *bar, CalendarItem *item) {
  for (;;) {
    const int a = bar->startIndex;
    const int b = bar->endIndex;
    bar->isSpanned = true;
    if (a / 7 == b / 7)
      return;
    bar->endIndex = a / 7 * 7 + 6;
    std::shared_ptr<ItemPlacement> fresh;
    ItemPlacement *next = takeView(views, fresh);
    bind(views, next, fresh, item);
    next->startIndex = bar->endIndex + 1;
    next->endIndex = b;
    bar = next;
  }
}

} // namespace

int MonthRowOps::getDateIndex(WallTime d, const std::vector<WallTime> &dates) {
  const int n = static_cast<int>(dates.size());
  if (n == 0)
    return -1;
  int rowStart = -1;
  for (int start = n - 7; start >= 0; start -= 7)
    if (dates[static_cast<std::size_t>(start)] < d || isSameDate(dates[static_cast<std::size_t>(start)], d)) {
      rowStart = start;
      break;
    }
  WallTime first = rowStart >= 0 ? dates[static_cast<std::size_t>(rowStart)]
                                 : dates[static_cast<std::size_t>(std::max(n - 7, 0))];
  if (rowStart < 0)
    rowStart = 0;
  for (int i = 0; i < 7; ++i)
    if (addDays(first, i).dayNumber() == d.dayNumber())
      return rowStart + i;
  return -1;
}

int MonthRowOps::orderAppointmentViewBySpanned(const ItemPlacement &a, const ItemPlacement &b) {
  if (!a.appointment || !b.appointment)
    return 0;
  const CalendarItem &x = *a.appointment;
  const CalendarItem &y = *b.appointment;
  const WallTime xs = x.isAllDay ? x.exactStart().midnight() : x.exactStart();
  const WallTime ys = y.isAllDay ? y.exactStart().midnight() : y.exactStart();
  const WallTime xe = x.isAllDay ? x.exactEnd().endOfDay() : x.exactEnd();
  const WallTime ye = y.isAllDay ? y.exactEnd().endOfDay() : y.exactEnd();
  if (xs.dayNumber() == ys.dayNumber()) {
    if (xe.dayNumber() != ye.dayNumber())
      return AppointmentOps::compareAppointments(&x, &y);
    if (x.isAllDay && y.isAllDay)
      return 0;
    if (x.isAllDay != y.isAllDay)
      return x.isAllDay ? -1 : 1;
  }
  return xs < ys ? -1 : ys < xs ? 1 : 0;
}

void MonthRowOps::updateAppointmentDetails(std::vector<CalendarItem> &visible, PlacementList &views,
                                           const std::vector<WallTime> &dates, MonthCellMap &cellMap,
                                           int firstIndex, int lastIndex) {
  for (const auto &v : views) {
    v->startIndex = v->endIndex = -1;
    v->isSpanned = false;
    v->position = -1;
    v->maxPositions = 0;
    v->reusable = true;
    // A free bar keeps no pointer into a list that may be gone by the next
    // pass.
    v->appointment = nullptr;
  }
  if (dates.empty())
    return;
  const WallTime first = dates.front();
  const WallTime limit = dates.back().plusDays(1);
  const auto inside = [&](WallTime t) { return !(t < first) && t < limit; };
  for (CalendarItem &item : visible) {
    const WallTime s = item.actualStartTime;
    const WallTime e = item.actualEndTime;
    if (!(inside(s) || inside(e) || (s < first && !(e < limit))))
      continue;
    std::shared_ptr<ItemPlacement> fresh;
    ItemPlacement *bar = takeView(views, fresh);
    bind(views, bar, fresh, &item);
    int start = getDateIndex(s, dates);
    if (start == -1 || start < firstIndex)
      start = firstIndex;
    int end = getDateIndex(e, dates);
    if (end == -1 || end > lastIndex)
      end = lastIndex;
    bar->startIndex = start;
    bar->endIndex = end;
    if (!item.isSpanned && s.day() == e.day() && s.month() == e.month())
      continue;
    cutPerWeek(views, bar, &item);
  }
  if (visible.empty())
    return;

  std::stable_sort(views.begin(), views.end(),
                   [](const auto &a, const auto &b) { return orderAppointmentViewBySpanned(*a, *b) < 0; });

  // The lowest free row of a bar among the earlier bars over its cells; per
  // cell and row the earliest bar holding it, which is the one a scan from
  // the first bar would meet (and whose row count it raises).
  std::unordered_map<int, std::vector<int>> firstAtRow; // cell -> row -> bar index (-1 none)
  for (std::size_t i = 0; i < views.size(); ++i) {
    ItemPlacement &bar = *views[i];
    if (bar.reusable || !bar.appointment)
      continue;
    int p = 1;
    for (;;) {
      int found = -1;
      for (int c = bar.startIndex; c <= bar.endIndex; ++c) {
        const auto it = firstAtRow.find(c);
        if (it == firstAtRow.end() || static_cast<int>(it->second.size()) <= p)
          continue;
        const int holder = it->second[static_cast<std::size_t>(p)];
        if (holder >= 0 && (found < 0 || holder < found))
          found = holder;
      }
      if (found < 0)
        break;
      ++p;
      views[static_cast<std::size_t>(found)]->maxPositions = p;
    }
    bar.position = p;
    bar.maxPositions = p;
    for (int c = bar.startIndex; c <= bar.endIndex; ++c) {
      std::vector<int> &rows = firstAtRow[c];
      if (static_cast<int>(rows.size()) <= p)
        rows.resize(static_cast<std::size_t>(p) + 1, -1);
      if (rows[static_cast<std::size_t>(p)] < 0)
        rows[static_cast<std::size_t>(p)] = static_cast<int>(i);
      cellMap[c].push_back(&bar);
    }
  }
}

} // namespace zarizo
