#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/item_layout.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace zarizo {

// One accessibility entry of a page layer: a rectangle in the layer's
// coordinates and its spoken label (always read left to right).
// What an entry stands for, so a screen reader can say what it is.
enum class SemanticsRole { cell, header, appointment, more };

struct SemanticsEntry {
  QRectF rect;
  QString label;
  SemanticsRole role = SemanticsRole::cell;
  friend bool operator==(const SemanticsEntry &, const SemanticsEntry &) = default;
};

struct CalendarSemantics {
  // One entry per time slot of every visible day: "9 AM, 05 March 2025".
  static std::vector<SemanticsEntry> timeGrid(const std::vector<WallTime> &dates, bool isRtl,
                                              double slotsPerDay, double slotHeight, int slotMinutes,
                                              double pageWidth);
  // One entry per slot of the timeline; days ("Wednesday, 05 March 2025")
  // in the timeline month.
  static std::vector<SemanticsEntry> timeline(const std::vector<WallTime> &dates, bool isRtl,
                                              double slotsPerDay, double slotWidth, int slotMinutes,
                                              double pageWidth, double pageHeight);
  // One entry per month cell unless the screens build the cells.
  static std::vector<SemanticsEntry> monthGrid(const std::vector<WallTime> &dates, bool isRtl,
                                               WallTime minDate, WallTime maxDate,
                                               const std::vector<int> &blackoutIndexes, bool hasCellControls,
                                               double pageWidth, double pageHeight);
  // The view header: seven weekday columns ("M") on a month page, one
  // column per date on day-type pages ("W 05 March 2025"), none elsewhere.
  static std::vector<SemanticsEntry> viewHeader(CalendarView view, const std::vector<WallTime> &dates,
                                                bool isRtl, WallTime minDate, WallTime maxDate,
                                                double pageWidth, double pageHeight);
  // The all-day panel: one entry per drawn bar, and "+N" per count button.
  static std::vector<SemanticsEntry> allDayPanel(const AllDayItemLayout &layout, double columnWidth,
                                                 double painterHeight, bool isRtl, int columnCount);
  // One entry per drawn appointment, and "More" per month region, unless the
  // layer has tiles of the screens.
  static std::vector<SemanticsEntry> appointments(const TimedItemLayout &layout, CalendarView view,
                                                  MonthItemDisplay display, bool hasTiles);
};

} // namespace zarizo
