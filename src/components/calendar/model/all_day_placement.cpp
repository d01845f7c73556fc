#include "components/calendar/model/all_day_placement.h"

#include <algorithm>
#include <unordered_map>

namespace zarizo {
namespace {

bool touches(const CalendarItem &item, WallTime from, WallTime to) {
  const WallTime s = item.actualStartTime;
  const WallTime e = item.actualEndTime;
  return (!(s < from) && s < to) || (!(e < from) && e < to) || (s < from && !(e < to));
}

// Views of appointments that are still there keep their identity.
PlacementList reuseViews(const PlacementList &previous, std::vector<CalendarItem *> items) {
  PlacementList next;
  next.reserve(items.size());
  std::vector<bool> taken(previous.size(), false);
  std::unordered_multimap<QString, std::size_t> byId;
  for (std::size_t i = 0; i < previous.size(); ++i)
    if (previous[i]->appointment)
      byId.emplace(previous[i]->appointment->id, i);
  for (CalendarItem *item : items) {
    std::shared_ptr<ItemPlacement> view;
    std::size_t best = previous.size();
    const auto range = byId.equal_range(item->id);
    for (auto it = range.first; it != range.second; ++it) {
      const std::size_t i = it->second;
      const CalendarItem *old = previous[i]->appointment;
      if (!taken[i] && i < best && old->actualStartTime == item->actualStartTime &&
          old->actualEndTime == item->actualEndTime)
        best = i;
    }
    if (best < previous.size()) {
      taken[best] = true;
      view = previous[best];
    } else {
      view = std::make_shared<ItemPlacement>();
      view->isSpanned = false;
    }
    view->appointment = item;
    view->reusable = false;
    view->startIndex = view->endIndex = view->position = view->maxPositions = -1;
    view->rect.reset();
    next.push_back(std::move(view));
  }
  return next;
}

enum class Page { none, previous, next };

struct Span {
  int index;
  Page page;
};

std::vector<WallTime> shifted(const std::vector<WallTime> &dates, int days) {
  std::vector<WallTime> out;
  out.reserve(dates.size());
  for (WallTime d : dates)
    out.push_back(addDays(d, days));
  return out;
}

} // namespace

int widenedRangeDays(CalendarView view) {
  switch (view) {
  case CalendarView::day:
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
    return 7;
  case CalendarView::month:
    return 31;
  default:
    return 0;
  }
}

namespace {

template <class Records>
void placeVisible(CalendarPlacement &placement, const std::vector<WallTime> &visibleDates, CalendarView view,
                  const TimeSlotMetrics &metrics, Records &&choose) {
  if (view == CalendarView::schedule || visibleDates.empty())
    return;
  const auto [first, last] = AllDayPlacementOps::widenedRange(visibleDates, view);
  // The old list stays alive until its views have been matched.
  std::vector<CalendarItem> previous = std::move(placement.visibleAppointments);
  placement.visibleAppointments = choose(first, last);
  AllDayPlacementOps::updateAllDayAppointment(placement, visibleDates, view);
  AllDayPlacementOps::updateRegularAppointment(placement, view, metrics);
  // A view left over from the old list points at nothing any more.
  for (const auto &v : placement.timedViews)
    if (v->reusable)
      v->appointment = nullptr;
}

} // namespace

std::pair<WallTime, WallTime> AllDayPlacementOps::widenedRange(const std::vector<WallTime> &visibleDates,
                                                               CalendarView view) {
  const int n = widenedRangeDays(view);
  return {addDays(visibleDates.front(), -n), addDays(visibleDates.back(), n)};
}

void AllDayPlacementOps::updateVisibleAppointments(CalendarPlacement &placement,
                                                   std::vector<CalendarItem> &records,
                                                   const std::vector<WallTime> &visibleDates,
                                                   CalendarView view, const QString &calendarZone,
                                                   const TimeSlotMetrics &metrics) {
  placeVisible(placement, visibleDates, view, metrics, [&](WallTime first, WallTime last) {
    return AppointmentOps::getVisibleAppointments(first, last, records, calendarZone, false);
  });
}

void AllDayPlacementOps::updateVisibleAppointments(CalendarPlacement &placement, const PageRecords &records,
                                                   const std::vector<WallTime> &visibleDates,
                                                   CalendarView view, const TimeSlotMetrics &metrics) {
  placeVisible(placement, visibleDates, view, metrics, [&](WallTime first, WallTime last) {
    return AppointmentOps::getVisibleAppointments(first, last, records, false);
  });
}

void AllDayPlacementOps::updateRegularAppointment(CalendarPlacement &placement, CalendarView view,
                                                  const TimeSlotMetrics &metrics) {
  if (view == CalendarView::month)
    return;
  std::vector<CalendarItem *> timed;
  for (CalendarItem &item : placement.visibleAppointments)
    if (!item.isAllDay && !item.isSpanned)
      timed.push_back(&item);
  placement.timedViews = reuseViews(placement.timedViews, timed);
  AppointmentOps::setAppointmentPositionAndMaxPosition(placement.timedViews, metrics, view,
                                                       placement.visibleAppointments);
}

void AllDayPlacementOps::updateAllDayAppointment(CalendarPlacement &placement,
                                                 const std::vector<WallTime> &visibleDates,
                                                 CalendarView view) {
  placement.allDayPanelExtent = 0;
  std::vector<CalendarItem *> allDay;
  for (CalendarItem &item : placement.visibleAppointments)
    if (item.isAllDay || item.isSpanned)
      allDay.push_back(&item);
  placement.allDayViews = reuseViews(placement.allDayViews, allDay);
  if (visibleDates.empty())
    return;
  const int c = static_cast<int>(visibleDates.size());
  const std::vector<WallTime> previousPage = shifted(visibleDates, -c);
  const std::vector<WallTime> nextPage = shifted(visibleDates, c);
  const WallTime firstVisible = visibleDates.front();
  const WallTime afterLast = addDays(visibleDates.back(), 1);

  // Column spans.
  for (const auto &view : placement.allDayViews) {
    const CalendarItem &item = *view->appointment;
    const auto find = [&](WallTime t) -> Span {
      int i = CalendarDateOps::getIndex(visibleDates, t);
      if (i != -1)
        return {i, Page::none};
      i = CalendarDateOps::getIndex(previousPage, t);
      if (i != -1)
        return {i, Page::previous};
      i = CalendarDateOps::getIndex(nextPage, t);
      if (i != -1)
        return {i, Page::next};
      return {-1, Page::none};
    };
    Span start = find(item.actualStartTime);
    if (start.index == -1)
      start = {0, Page::none};
    Span end = find(item.actualEndTime);
    end = end.index == -1 ? Span{c, Page::none} : Span{end.index + 1, end.page};
    const bool startsBefore = item.actualStartTime < firstVisible;
    // An end found on the next page runs on past this one even when it is
    // exactly the midnight after the last date; otherwise a bar from the
    // previous page to the next would keep both pages' indices and get no
    // width at all.
    const bool endsAfter = item.actualEndTime > afterLast || end.page == Page::next;
    if (startsBefore && endsAfter) {
      start.index = 0;
      end.index = c;
    }
    if (start.page == Page::none && endsAfter)
      end.index = c;
    if (startsBefore && end.page == Page::none)
      start.index = 0;
    view->startIndex = start.index;
    view->endIndex = end.index;
  }

  std::stable_sort(placement.allDayViews.begin(), placement.allDayViews.end(),
                   [](const auto &a, const auto &b) {
                     if (!a->appointment || !b->appointment)
                       return false;
                     if (a->startIndex != b->startIndex)
                       return a->startIndex < b->startIndex;
                     return getDifference(a->appointment->startTime, a->appointment->endTime) >
                            getDifference(b->appointment->startTime, b->appointment->endTime);
                   });

  // Day groups: the previous page's days, the current page's, the next page's.
  std::vector<std::vector<ItemPlacement *>> groups;
  groups.reserve(static_cast<std::size_t>(3 * c));
  for (const std::vector<WallTime> *page : {&previousPage, &visibleDates, &nextPage})
    for (int i = 0; i < c; ++i) {
      const WallTime day = (*page)[static_cast<std::size_t>(i)];
      std::vector<ItemPlacement *> group;
      for (const auto &v : placement.allDayViews) {
        if (!v->appointment)
          continue;
        const bool member = view == CalendarView::month ? v->startIndex <= i && v->endIndex >= i + 1
                                                        : touches(*v->appointment, day, addDays(day, 1));
        if (member)
          group.push_back(v.get());
      }
      groups.push_back(std::move(group));
    }

  // Rows.
  const WallTime windowStart = previousPage.front();
  const WallTime windowEnd = addDays(nextPage.back(), 1);
  for (std::vector<ItemPlacement *> &group : groups) {
    std::stable_sort(group.begin(), group.end(), [](const ItemPlacement *a, const ItemPlacement *b) {
      return AppointmentOps::compareAppointments(a->appointment, b->appointment) < 0;
    });
    std::unordered_map<int, int> holders; // position -> members holding it
    for (const ItemPlacement *member : group)
      if (member->position >= 0)
        ++holders[member->position];
    for (std::size_t j = 0; j < group.size(); ++j) {
      ItemPlacement &member = *group[j];
      if (member.position >= 0)
        --holders[member.position];
      else
        member.position = 0;
      for (std::size_t k = 0; k < j; ++k) {
        const auto it = holders.find(member.position);
        if (it == holders.end() || it->second <= 0)
          break;
        ++member.position;
      }
      ++holders[member.position];
    }
    if (group.empty())
      continue;
    int highest = -1;
    for (const ItemPlacement *member : group)
      if (touches(*member->appointment, windowStart, windowEnd))
        highest = std::max(highest, member->position);
    const int rows = highest >= 0 ? highest + 1 : 0;
    for (ItemPlacement *member : group)
      if (member->maxPositions == -1)
        member->maxPositions = rows;
  }

  int tallest = 0;
  for (const auto &v : placement.allDayViews)
    if (v->appointment && touches(*v->appointment, firstVisible, afterLast))
      tallest = std::max(tallest, v->maxPositions);
  placement.allDayPanelExtent = tallest * kAllDayRowHeight;
}

} // namespace zarizo
