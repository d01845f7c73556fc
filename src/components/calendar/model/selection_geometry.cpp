/*
 * Works out the rectangle that marks a selected day or time slot on a calendar page. A selection
 * must first lie within the allowed dates and then on the page itself; the schedule view yields no
 * rectangle. The date's index on the page picks the cell, and the views with a time axis add an
 * offset for the time of day, snapped to a quarter hour.
 */
#include "components/calendar/model/selection_geometry.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_view_ops.h"

#include <algorithm>

namespace zarizo {

// Seconds are carried along unchanged: 10:07:30 becomes 10:00:30, and 10:08:30 becomes 10:15:30.
WallTime SelectionGeometry::snapToQuarterHour(WallTime t) {
  const int minutes = t.secondOfDay() / 60;
  const int r = minutes % 15;
  if (r == 0)
    return t;
  return t.plusSeconds((r >= 8 ? 15 - r : -r) * 60LL);
}

std::optional<QRectF> SelectionGeometry::cellRect(CalendarView view, const std::vector<WallTime> &dates,
                                                  WallTime selected, double slotSize, int slotMinutes,
                                                  int selectionMinutes, bool isRtl, QSizeF size,
                                                  WallTime minDate, WallTime maxDate) {
  if (dates.empty() || view == CalendarView::schedule)
    return std::nullopt;
  const int slot = CalendarViewOps::getTimeInterval(slotMinutes);
  const bool byDay = view == CalendarView::month || view == CalendarView::timelineMonth;
  if (byDay ? !isDateWithInDateRange(minDate, maxDate, selected)
            : !CalendarViewOps::isDateTimeWithInDateTimeRange(minDate, maxDate, selected, slot))
    return std::nullopt;
  if (!isDateWithInDateRange(dates.front(), dates.back(), selected))
    return std::nullopt;
  const int index = CalendarDateOps::getVisibleDateIndex(dates, selected);
  if (index < 0)
    return std::nullopt;
  const int n = static_cast<int>(dates.size());
  double x = 0, y = 0, w = 0, h = 0;
  if (view == CalendarView::month) {
    w = size.width() / 7;
    h = size.height() / 6;
    // Index 9 is column 2 of row 1; right to left it is drawn in column 4.
    const int column = index % 7;
    x = (isRtl ? 6 - column : column) * w;
    y = (index / 7) * h;
  } else if (view == CalendarView::timelineMonth) {
    w = slotSize;
    h = size.height();
    x = isRtl ? size.width() - (index + 1) * w : index * w;
  } else if (isTimelineView(view)) {
    w = slotSize;
    h = size.height();
    const WallTime snapped = snapToQuarterHour(selected);
    // The position is measured from the left first and then mirrored as a whole: on a page 700
    // wide, a slot 50 wide at 100 moves to 550.
    x = size.width() / n * index + AppointmentOps::timeToPosition(snapped, slotSize);
    if (isRtl)
      x = size.width() - x - w;
  } else {
    w = size.width() / n;
    // Selections under 30 minutes are drawn as 30: with slotSize 60, 15 minutes still gives a
    // height of 30.
    h = slotSize / 60 * std::max(selectionMinutes, 30);
    x = (isRtl ? n - index - 1 : index) * w;
    y = AppointmentOps::timeToPosition(snapToQuarterHour(selected), slotSize);
  }
  // Only edges lying exactly on the page border move inwards, by half a unit; inner edges stay
  // put.
  const double left = x == 0 ? 0.5 : x;
  const double top = y == 0 ? 0.5 : y;
  const double right = x + w == size.width() ? x + w - 0.5 : x + w;
  const double bottom = y + h == size.height() ? y + h - 0.5 : y + h;
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace zarizo
