#pragma once

#include "platform/async/clock.h"

#include <QString>

#include <functional>
#include <unordered_map>

namespace zarizo {

// Keyed throttles: the first call under a key runs at once and opens a window
// of the given length. Calls inside the window run nothing at once; when the
// window closes the latest of them runs (the trailing run), and the key is
// free again. So the last value asked for is always the one that ends up
// written.
class Throttle {
public:
  static Throttle &instance();

  void run(const QString &key, int windowMs, std::function<void()> action);
  void cancel(const QString &key);
  bool isOpen(const QString &key) const { return windows_.count(key) > 0; }
  void clear();

private:
  struct Window {
    Clock::TimerId timer = 0;
    std::function<void()> trailing;
  };
  std::unordered_map<QString, Window> windows_;
};

// Keyed debounces: every call restarts the key's timer; only the latest
// action runs, once the key has been quiet for the given time.
class Debounce {
public:
  static Debounce &instance();

  void run(const QString &key, int quietMs, std::function<void()> action);
  void cancel(const QString &key);
  bool isPending(const QString &key) const { return pending_.count(key) > 0; }
  void clear();

private:
  std::unordered_map<QString, Clock::TimerId> pending_;
};

} // namespace zarizo
