#pragma once

#include "components/calendar/view/interaction_frame.h"

#include <functional>
#include <optional>

namespace zarizo {

class CalendarItemSource;
class SyncScrollGroup;

// What the pager's and the pages' interactions share: the screen's settings
// and callbacks, the data source a drop or a resize changes, and the
// selection that survives page rebuilds.
struct InteractionContext {
  InteractionSettings settings;
  CalendarItemSource *source = nullptr;
  QString timeZone; // the calendar's; empty: device time
  double rulerWidth = 0;
  SyncScrollGroup *scrollGroup = nullptr;
  std::optional<WallTime> selectedDate;
  // The length an all-day item gets when dragged into the slots (minutes);
  // none: the selection duration.
  std::optional<int> updatedDuration;
  // A resize or a drag is running somewhere: hover stays frozen.
  bool resizing = false;
  // Moves the component a period on (the timeline's auto-paging).
  std::function<void(bool forward)> movePage;
  // A page was laid out anew (a zoom, new appointments).
  std::function<void()> pageLaidOut;

  int defaultTimedMinutes() const { return updatedDuration.value_or(settings.selectionDuration); }
};

} // namespace zarizo
