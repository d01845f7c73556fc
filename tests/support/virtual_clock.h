#pragma once

#include "platform/async/clock.h"

#include <QPointer>

#include <map>

namespace zarizo::test {

// A clock that moves only when a test advances it. Timers fire in order of
// their due time (then of their start), each with the clock set to its due
// time, and queued Qt events are processed between firings so that
// coroutines resumed by a timer can run on.
class VirtualClock final : public Clock {
public:
  explicit VirtualClock(qint64 startMs = 1'765'000'000'000);
  ~VirtualClock() override;

  qint64 nowMs() const override { return now_; }
  TimerId startTimer(int ms, QObject *context, std::function<void()> fn) override;
  void cancelTimer(TimerId id) override;

  void advance(qint64 ms);
  void setNow(qint64 ms) { now_ = ms; }
  std::size_t pendingTimers() const { return timers_.size(); }

private:
  struct Entry {
    qint64 due;
    TimerId id;
    QPointer<QObject> context;
    bool hadContext;
    std::function<void()> fn;
  };
  qint64 now_;
  TimerId next_ = 1;
  std::map<TimerId, Entry> timers_;
};

// Installs a VirtualClock for the lifetime of the guard.
class ScopedVirtualClock {
public:
  explicit ScopedVirtualClock(qint64 startMs = 1'765'000'000'000) : clock_(startMs) {
    Clock::setInstance(&clock_);
  }
  ~ScopedVirtualClock() { Clock::setInstance(nullptr); }
  VirtualClock &operator*() { return clock_; }
  VirtualClock *operator->() { return &clock_; }

private:
  VirtualClock clock_;
};

// Processes posted events until none are left (or a bound is reached).
void drainEvents(int rounds = 10);

} // namespace zarizo::test
