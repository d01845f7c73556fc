/*
 * Turns a changed record into the application's object and, where the source agrees, swaps the old
 * object for it, telling listeners of the removal before the append.
 */
#include "components/calendar/view/item_source_edit.h"

#include "components/calendar/model/calendar_item_source.h"

namespace zarizo {

std::any ItemSourceEdit::replace(CalendarItemSource *source, const CalendarItem &changed, bool keepSeries) {
  const Appointment appointment = changed.toCalendarItem();
  if (!source || changed.source != source || changed.sourceIndex < 0 ||
      changed.sourceIndex >= source->count())
    return appointment;
  const int index = changed.sourceIndex;
  // Made before the removal, while the index still names the object.
  std::any object = source->itemFromAppointment(index, appointment);
  if (!object.has_value())
    object = appointment;
  // When removeItem returns false nothing is appended and no notification goes out; the caller
  // still gets the new object.
  if (keepSeries || !source->removeItem(index))
    return object;
  source->notifyListeners(ItemSourceChange::remove, {index});
  const int added = source->appendItem(object);
  if (added >= 0)
    source->notifyListeners(ItemSourceChange::add, {added});
  return object;
}

} // namespace zarizo
