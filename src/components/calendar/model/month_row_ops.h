#pragma once

#include "components/calendar/model/appointment_ops.h"

#include <map>
#include <vector>

namespace zarizo {

// Cell index (0 ... 41) to the bars covering it, in bar order.
using MonthCellMap = std::map<int, std::vector<ItemPlacement *>>;

// The bars of the month grid: one per appointment and week row, each with a
// row (from 1) in its week and the count of rows in use where it collides.
struct MonthRowOps {
  static void updateAppointmentDetails(std::vector<CalendarItem> &visible, PlacementList &views,
                                       const std::vector<WallTime> &visibleDates, MonthCellMap &cellMap,
                                       int firstIndex, int lastIndex);
  static int getDateIndex(WallTime d, const std::vector<WallTime> &visibleDates);
  // Negative: a before b.
  static int orderAppointmentViewBySpanned(const ItemPlacement &a, const ItemPlacement &b);
};

} // namespace zarizo
