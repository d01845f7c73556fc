#include "components/calendar/model/calendar_controller.h"

#include <algorithm>

namespace zarizo {

int CalendarPropertyNotifier::addPropertyListener(Listener listener) {
  const int token = nextToken_++;
  listeners_.push_back(Entry{token, std::make_shared<Listener>(std::move(listener))});
  return token;
}

void CalendarPropertyNotifier::removePropertyListener(int token) {
  const auto it =
      std::find_if(listeners_.begin(), listeners_.end(), [&](const Entry &e) { return e.token == token; });
  if (it != listeners_.end())
    listeners_.erase(it);
}

void CalendarPropertyNotifier::notifyPropertyListeners(const QString &changeKey) {
  const std::vector<Entry> snapshot = listeners_;
  for (const Entry &entry : snapshot)
    if (*entry.listener)
      (*entry.listener)(changeKey);
}

void CalendarController::setProperties(const CalendarPropertyChanges &changes) {
  bool changed = false;
  if (changes.selectedDate) {
    selectedDate = changes.selectedDate;
    changed = true;
  }
  if (changes.tappedDate) {
    tappedDate = changes.tappedDate;
    changed = true;
  }
  if (changes.displayDate) {
    displayDate = changes.displayDate;
    changed = true;
  }
  if (changes.view && changes.view != view) {
    view = changes.view;
    changed = true;
  }
  if (changed)
    notifyPropertyListeners(changes.changeKey.value_or(QStringLiteral("update")));
}

} // namespace zarizo
