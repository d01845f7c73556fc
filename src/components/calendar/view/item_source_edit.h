#pragma once

#include "components/calendar/model/calendar_item.h"

#include <any>

namespace zarizo {

class CalendarItemSource;

struct ItemSourceEdit {
  // The application object for the changed record; the source is told to
  // remove the old object and then to add the new one, each with its
  // notification, when it keeps a list the engine may change.
  static std::any replace(CalendarItemSource *source, const CalendarItem &changed);
};

} // namespace zarizo
