#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <unordered_map>

namespace zarizo {
namespace {

// Never destroyed, like its timers: a static made before the clock's first
// use (the application's reactions, say) stops its timers at exit, after a
// destroyed clock would be gone.
SystemClock &systemClock() {
  static SystemClock *clock = new SystemClock;
  return *clock;
}

Clock *g_clock = nullptr;

QObject *defaultContext() {
  // Timers without an owner live on the application object.
  return QCoreApplication::instance();
}

} // namespace

Clock &Clock::instance() {
  return g_clock ? *g_clock : systemClock();
}

void Clock::setInstance(Clock *clock) {
  g_clock = clock;
}

qint64 SystemClock::nowMs() const {
  return QDateTime::currentMSecsSinceEpoch();
}

namespace {
std::unordered_map<Clock::TimerId, QPointer<QTimer>> &systemTimers() {
  static auto *timers = new std::unordered_map<Clock::TimerId, QPointer<QTimer>>;
  return *timers;
}
Clock::TimerId g_nextTimerId = 1;
} // namespace

Clock::TimerId SystemClock::startTimer(int ms, QObject *context, std::function<void()> fn) {
  if (!context)
    context = defaultContext();
  const TimerId id = g_nextTimerId++;
  auto *timer = new QTimer(context);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, id, fn = std::move(fn)] {
    systemTimers().erase(id);
    timer->deleteLater();
    fn();
  });
  QObject::connect(timer, &QObject::destroyed, [id] { systemTimers().erase(id); });
  systemTimers().emplace(id, timer);
  timer->start(std::max(0, ms));
  return id;
}

void SystemClock::cancelTimer(TimerId id) {
  auto it = systemTimers().find(id);
  if (it == systemTimers().end())
    return;
  if (QTimer *timer = it->second) {
    timer->stop();
    timer->deleteLater();
  }
  systemTimers().erase(it);
}

DelayAwaiter delay(int ms, QObject *context) {
  return DelayAwaiter{ms, context};
}

PeriodicTimer::~PeriodicTimer() {
  stop();
}

void PeriodicTimer::start(int intervalMs, QObject *context, std::function<void()> tick) {
  if (active_)
    return;
  interval_ = intervalMs;
  context_ = context;
  tick_ = std::move(tick);
  active_ = true;
  arm();
}

void PeriodicTimer::stop() {
  if (!active_)
    return;
  active_ = false;
  Clock::instance().cancelTimer(timer_);
  timer_ = 0;
}

void PeriodicTimer::arm() {
  timer_ = Clock::instance().startTimer(interval_, context_, [this] {
    if (!active_)
      return;
    arm();
    tick_();
  });
}

} // namespace zarizo
