#include "components/controls/clock_animation/clock_animation.h"

#include <QPointF>

#include <algorithm>

namespace zarizo {

namespace {
constexpr int kFrameMs = 16;
}

ClockAnimation::ClockAnimation(int durationMs, QObject *context, std::function<void()> onTick)
    : durationMs_(std::max(1, durationMs)), context_(context), onTick_(std::move(onTick)) {}

ClockAnimation::~ClockAnimation() {
  timer_.stop();
}

QEasingCurve ClockAnimation::easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

void ClockAnimation::forward() {
  repeating_ = false;
  start(1);
}

void ClockAnimation::reverse() {
  repeating_ = false;
  start(0);
}

void ClockAnimation::repeatReversing() {
  repeating_ = true;
  start(value_ >= 1 ? 0 : 1);
}

void ClockAnimation::stop() {
  running_ = false;
  repeating_ = false;
  timer_.stop();
}

void ClockAnimation::setValue(double v) {
  stop();
  value_ = std::clamp(v, 0.0, 1.0);
  if (onTick_)
    onTick_();
}

void ClockAnimation::start(double target) {
  from_ = value_;
  target_ = target;
  startMs_ = Clock::instance().nowMs();
  if (from_ == target_ && !repeating_) {
    stop();
    return;
  }
  running_ = true;
  if (!timer_.isActive())
    timer_.start(kFrameMs, context_, [this] { tick(); });
}

void ClockAnimation::tick() {
  if (!running_)
    return;
  // A full sweep takes the whole duration; a partial one its share of it.
  const double span = std::abs(target_ - from_);
  const double needMs = span * durationMs_;
  const double elapsed = double(Clock::instance().nowMs() - startMs_);
  if (needMs <= 0 || elapsed >= needMs) {
    value_ = target_;
    if (repeating_) {
      from_ = value_;
      target_ = value_ >= 1 ? 0 : 1;
      startMs_ = Clock::instance().nowMs();
    } else {
      running_ = false;
      timer_.stop();
    }
  } else {
    value_ = from_ + (target_ - from_) * (elapsed / needMs);
  }
  if (onTick_)
    onTick_();
}

} // namespace zarizo
