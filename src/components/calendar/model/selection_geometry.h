#pragma once

#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_enums.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace zarizo {

struct SelectionGeometry {
  // The nearest quarter hour (7 minutes past goes back, 8 goes on).
  static WallTime snapToQuarterHour(WallTime t);
  // The rectangle of the selected slot, day or cell; none when nothing of
  // the page is selected or the selection lies outside the allowed dates.
  static std::optional<QRectF> cellRect(CalendarView view, const std::vector<WallTime> &visibleDates,
                                        WallTime selected, double slotSize, int slotMinutes,
                                        int selectionMinutes, bool isRtl, QSizeF size,
                                        WallTime minDate = calendarMinDate(),
                                        WallTime maxDate = calendarMaxDate());
};

} // namespace zarizo
