#pragma once

#include "components/calendar/model/appointment_ops.h"

#include <utility>
#include <vector>

namespace zarizo {

inline constexpr double kAllDayRowHeight = 21;

// How many days on each side of the visible dates the appointments are
// chosen for, so that the pages beside the current one have theirs.
int widenedRangeDays(CalendarView view);

// The placement of one page's appointments and its neighbours': overlap
// columns for the timed ones, column spans and rows for the all-day and
// spanning ones, and the height of the all-day panel.
struct CalendarPlacement {
  std::vector<CalendarItem> visibleAppointments;
  PlacementList allDayViews;
  PlacementList timedViews;
  double allDayPanelExtent = 0;
};

struct AllDayPlacementOps {
  // Chooses the appointments of the widened range (stepping by calendar
  // days) and places them; keeps the views of appointments that stayed.
  static void updateVisibleAppointments(CalendarPlacement &placement, std::vector<CalendarItem> &records,
                                        const std::vector<WallTime> &visibleDates, CalendarView view,
                                        const QString &calendarZone, const TimeSlotMetrics &metrics);
  // The same from records shared by several pages (in their zone).
  static void updateVisibleAppointments(CalendarPlacement &placement, const PageRecords &records,
                                        const std::vector<WallTime> &visibleDates, CalendarView view,
                                        const TimeSlotMetrics &metrics);
  // The dates whose appointments a page of these dates chooses.
  static std::pair<WallTime, WallTime> widenedRange(const std::vector<WallTime> &visibleDates,
                                                    CalendarView view);
  static void updateAllDayAppointment(CalendarPlacement &placement, const std::vector<WallTime> &visibleDates,
                                      CalendarView view);
  static void updateRegularAppointment(CalendarPlacement &placement, CalendarView view,
                                       const TimeSlotMetrics &metrics);
};

} // namespace zarizo
