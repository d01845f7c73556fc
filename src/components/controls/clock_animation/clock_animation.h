#pragma once

#include "platform/async/clock.h"

#include <QEasingCurve>

#include <functional>

class QObject;

namespace zarizo {

// A 0..1 animation on the process clock (so tests drive it with a virtual
// clock). Ticks about every 16 ms while it runs and calls onTick each time.
class ClockAnimation {
public:
  ClockAnimation(int durationMs, QObject *context, std::function<void()> onTick = {});
  ~ClockAnimation();
  ClockAnimation(const ClockAnimation &) = delete;
  ClockAnimation &operator=(const ClockAnimation &) = delete;

  void setCurve(const QEasingCurve &curve) { curve_ = curve; }
  // CSS-style ease-in-out, cubic-bezier(0.42, 0, 0.58, 1).
  static QEasingCurve easeInOut();

  void forward();
  void reverse();
  // Forward, then back, without end.
  void repeatReversing();
  void stop();
  void setValue(double v);

  double value() const { return value_; }
  double curvedValue() const { return curve_.valueForProgress(value_); }
  bool isAnimating() const { return running_; }
  int durationMs() const { return durationMs_; }

private:
  void start(double target);
  void tick();
  int durationMs_;
  QObject *context_;
  std::function<void()> onTick_;
  QEasingCurve curve_{QEasingCurve::Linear};
  double value_ = 0;
  double from_ = 0;
  double target_ = 0;
  qint64 startMs_ = 0;
  bool running_ = false;
  bool repeating_ = false;
  PeriodicTimer timer_;
};

} // namespace zarizo
