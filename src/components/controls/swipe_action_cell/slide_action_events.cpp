/*
 * Queues a fired event on the Qt event loop and later hands it to the listeners one after another,
 * in the order they registered.
 */
#include "components/controls/swipe_action_cell/slide_action_events.h"

#include <QMetaObject>

#include <vector>

namespace zarizo {

void SlideActionEvents::fire(SlideActionEvent event) {
  QMetaObject::invokeMethod(
      this, [this, event = std::move(event)] { deliver(event); }, Qt::QueuedConnection);
}

Subscription SlideActionEvents::on(Listener listener) {
  const int id = listeners_->next++;
  listeners_->map.emplace(id, std::make_shared<Listener>(std::move(listener)));
  // Held weakly, so that a Subscription which outlives the event stream can still be cancelled.
  std::weak_ptr<Listeners> weak = listeners_;
  return Subscription([weak, id] {
    if (auto listeners = weak.lock())
      listeners->map.erase(id);
  });
}

void SlideActionEvents::deliver(const SlideActionEvent &event) {
  // Taken up front: a listener added during delivery is not among these ids and misses this event.
  std::vector<int> ids;
  ids.reserve(listeners_->map.size());
  for (const auto &entry : listeners_->map)
    ids.push_back(entry.first);
  for (int id : ids) {
    // A listener may cancel others (a cell going away) while we deliver.
    auto it = listeners_->map.find(id);
    if (it == listeners_->map.end())
      continue;
    // This copy keeps the function alive if the listener cancels itself while it runs.
    const std::shared_ptr<Listener> listener = it->second;
    (*listener)(event);
  }
}

SlideActionHub &SlideActionHub::getInstance() {
  static SlideActionHub *hub = new SlideActionHub; // lives for the whole process
  return *hub;
}

} // namespace zarizo
