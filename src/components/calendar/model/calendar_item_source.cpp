#include "components/calendar/model/calendar_item_source.h"

#include "components/calendar/model/calendar_time_zone.h"

#include <algorithm>

namespace zarizo {

CalendarItemSourceNotifier::~CalendarItemSourceNotifier() {
  const std::vector<Entry> snapshot = std::move(listeners_);
  listeners_.clear();
  for (const Entry &entry : snapshot)
    if (entry.gone)
      entry.gone();
}

int CalendarItemSourceNotifier::addListener(Listener listener, GoneListener gone) {
  const int token = nextToken_++;
  listeners_.push_back(Entry{token, std::make_shared<Listener>(std::move(listener)), std::move(gone)});
  return token;
}

void CalendarItemSourceNotifier::removeListener(int token) {
  const auto it =
      std::find_if(listeners_.begin(), listeners_.end(), [&](const Entry &e) { return e.token == token; });
  if (it != listeners_.end())
    listeners_.erase(it);
}

void CalendarItemSourceNotifier::notifyListeners(ItemSourceChange change, const std::vector<int> &indices) {
  // A snapshot: the shared pointers keep a listener alive even when it
  // removes itself while it runs.
  const std::vector<Entry> snapshot = listeners_;
  for (const Entry &entry : snapshot)
    if (*entry.listener)
      (*entry.listener)(change, indices);
}

QDateTime AppointmentItemSource::getStartTime(int index) const {
  return DeviceZone::toDateTime(at(index).startTime);
}

QDateTime AppointmentItemSource::getEndTime(int index) const {
  return DeviceZone::toDateTime(at(index).endTime);
}

std::vector<QDateTime> AppointmentItemSource::skippedOccurrenceDates(int index) const {
  std::vector<QDateTime> out;
  for (WallTime d : *at(index).recurrenceExceptionDates)
    out.push_back(DeviceZone::toDateTime(d));
  return out;
}

bool AppointmentItemSource::removeItem(int index) {
  if (index < 0 || index >= count())
    return false;
  appointments.erase(appointments.begin() + index);
  return true;
}

int AppointmentItemSource::appendItem(const std::any &object) {
  const auto *appointment = std::any_cast<Appointment>(&object);
  if (!appointment)
    return -1;
  appointments.push_back(*appointment);
  return count() - 1;
}

} // namespace zarizo
