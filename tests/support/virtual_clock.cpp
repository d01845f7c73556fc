#include "support/virtual_clock.h"

#include <QCoreApplication>

namespace zarizo::test {

VirtualClock::VirtualClock(qint64 startMs) : now_(startMs) {}
VirtualClock::~VirtualClock() = default;

Clock::TimerId VirtualClock::startTimer(int ms, QObject *context, std::function<void()> fn) {
  const TimerId id = next_++;
  timers_.emplace(id, Entry{now_ + std::max(0, ms), id, context, context != nullptr, std::move(fn)});
  return id;
}

void VirtualClock::cancelTimer(TimerId id) {
  timers_.erase(id);
}

void VirtualClock::advance(qint64 ms) {
  const qint64 target = now_ + ms;
  drainEvents();
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due))
        next = it;
    }
    if (next == timers_.end())
      break;
    Entry entry = std::move(next->second);
    timers_.erase(next);
    now_ = std::max(now_, entry.due);
    if (entry.hadContext && !entry.context)
      continue;
    entry.fn();
    drainEvents();
  }
  now_ = target;
  drainEvents();
}

void drainEvents(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

} // namespace zarizo::test
