#include "platform/async/throttle.h"

namespace zarizo {

Throttle &Throttle::instance() {
  static Throttle throttle;
  return throttle;
}

void Throttle::run(const QString &key, int windowMs, std::function<void()> action) {
  auto it = windows_.find(key);
  if (it != windows_.end()) {
    it->second.trailing = std::move(action);
    return;
  }
  Window &window = windows_[key];
  window.timer = Clock::instance().startTimer(windowMs, nullptr, [this, key] {
    auto found = windows_.find(key);
    if (found == windows_.end())
      return;
    auto trailing = std::move(found->second.trailing);
    windows_.erase(found);
    if (trailing)
      trailing();
  });
  action();
}

void Throttle::cancel(const QString &key) {
  auto it = windows_.find(key);
  if (it == windows_.end())
    return;
  Clock::instance().cancelTimer(it->second.timer);
  windows_.erase(it);
}

void Throttle::clear() {
  for (auto &[key, window] : windows_)
    Clock::instance().cancelTimer(window.timer);
  windows_.clear();
}

Debounce &Debounce::instance() {
  static Debounce debounce;
  return debounce;
}

void Debounce::run(const QString &key, int quietMs, std::function<void()> action) {
  cancel(key);
  pending_[key] = Clock::instance().startTimer(quietMs, nullptr, [this, key, action = std::move(action)] {
    pending_.erase(key);
    action();
  });
}

void Debounce::cancel(const QString &key) {
  auto it = pending_.find(key);
  if (it == pending_.end())
    return;
  Clock::instance().cancelTimer(it->second);
  pending_.erase(it);
}

void Debounce::clear() {
  for (auto &[key, timer] : pending_)
    Clock::instance().cancelTimer(timer);
  pending_.clear();
}

} // namespace zarizo
