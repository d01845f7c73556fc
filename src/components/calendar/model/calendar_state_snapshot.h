#pragma once

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_date_ops.h"

#include <optional>
#include <vector>

namespace zarizo {

// What the component and its pager hand each other: the date the view is
// built around, its dates, the selection, and the placement of what is
// drawn. The lists are the owners' own (not copies); a snapshot lives no
// longer than the call it is passed to.
struct CalendarStateSnapshot {
  std::optional<WallTime> currentDate;
  std::vector<WallTime> currentViewVisibleDates;
  const std::vector<CalendarItem> *visibleAppointmentList = nullptr;
  std::optional<WallTime> selectedDate;
  double allDayPanelExtent = 0;
  const PlacementList *allDayViews = nullptr;
  const PlacementList *timedViews = nullptr;
  const std::vector<CalendarItem> *allAppointments = nullptr;
};

} // namespace zarizo
