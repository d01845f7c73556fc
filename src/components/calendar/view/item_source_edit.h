#pragma once

#include "components/calendar/model/calendar_item.h"

#include <any>

namespace zarizo {

class CalendarItemSource;

struct ItemSourceEdit {
  // The application object for the changed record; the source is told to
  // remove the old object and then to add the new one, each with its
  // notification, when it keeps a list the engine may change.
  // A series stays in the source when one of its occurrences changed on
  // its own (keepSeries): replacing the series by the single changed
  // occurrence would drop every other occurrence.
  static std::any replace(CalendarItemSource *source, const CalendarItem &changed, bool keepSeries = false);
};

} // namespace zarizo
