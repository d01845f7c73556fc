#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <coroutine>
#include <cstdint>
#include <functional>

namespace zarizo {

// The one source of "now" and of timers for code whose behaviour depends on
// time. Production uses the system clock and QTimer; tests install a virtual
// clock that advances only when told to.
class Clock {
public:
  using TimerId = std::uint64_t;

  virtual ~Clock() = default;

  // Milliseconds since the Unix epoch.
  virtual qint64 nowMs() const = 0;
  // Runs fn once after ms milliseconds on the thread that owns context; the
  // call is dropped when context is destroyed first.
  virtual TimerId startTimer(int ms, QObject *context, std::function<void()> fn) = 0;
  virtual void cancelTimer(TimerId id) = 0;

  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
  QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), QTimeZone::utc()); }

  static Clock &instance();
  // Replaces the process clock (tests). Passing nullptr restores the system clock.
  static void setInstance(Clock *clock);
};

class SystemClock final : public Clock {
public:
  qint64 nowMs() const override;
  TimerId startTimer(int ms, QObject *context, std::function<void()> fn) override;
  void cancelTimer(TimerId id) override;
};

// co_await delay(ms) suspends a QCoro task for ms on the process clock.
struct DelayAwaiter {
  int ms;
  QObject *context;
  bool await_ready() const noexcept { return ms < 0; }
  void await_suspend(std::coroutine_handle<> handle) const {
    Clock::instance().startTimer(ms, context, [handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}
};
DelayAwaiter delay(int ms, QObject *context = nullptr);

// A repeating timer on the process clock. Stops with its owner.
class PeriodicTimer {
public:
  PeriodicTimer() = default;
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer &) = delete;
  PeriodicTimer &operator=(const PeriodicTimer &) = delete;

  void start(int intervalMs, QObject *context, std::function<void()> tick);
  void stop();
  bool isActive() const { return active_; }

private:
  void arm();
  int interval_ = 0;
  QObject *context_ = nullptr;
  std::function<void()> tick_;
  Clock::TimerId timer_ = 0;
  bool active_ = false;
};

} // namespace zarizo
