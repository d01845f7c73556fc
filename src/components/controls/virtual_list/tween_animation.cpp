/*
 * Moves a number along an easing curve by one-shot timers, each frame starting the next. The
 * shared generation number ties them together: run, stop and the destructor raise it, and a frame
 * holding an older number gives up.
 */
#include "components/controls/virtual_list/tween_animation.h"

#include "platform/async/clock.h"

#include <algorithm>

namespace zarizo {
namespace {
// A 40 ms run whose timers fire on time ticks at 0, 16, 32 and 40, the last wait being cut to 8.
constexpr int kAnimationFrameMs = 16;
}

TweenAnimation::TweenAnimation(QObject *context) : context_(context) {}

TweenAnimation::~TweenAnimation() {
  ++*generation_;
}

void TweenAnimation::run(double from, double to, int ms, QEasingCurve curve, Tick tick,
                         std::function<void()> done) {
  ++*generation_;
  from_ = from;
  to_ = to;
  value_ = from;
  ms_ = std::max(ms, 0);
  curve_ = curve;
  tick_ = std::move(tick);
  done_ = std::move(done);
  startMs_ = Clock::instance().nowMs();
  running_ = true;
  frame();
}

void TweenAnimation::stop() {
  ++*generation_;
  running_ = false;
  done_ = nullptr;
}

void TweenAnimation::frame() {
  if (!context_) {
    running_ = false;
    return;
  }
  const qint64 elapsed = Clock::instance().nowMs() - startMs_;
  // A run of 0 ms avoids the division and finishes within run itself, its only tick being at full
  // progress.
  const double t = ms_ == 0 ? 1.0 : std::clamp(double(elapsed) / ms_, 0.0, 1.0);
  value_ = from_ + (to_ - from_) * curve_.valueForProgress(t);
  const unsigned generation = *generation_;
  std::weak_ptr<unsigned> token = generation_;
  if (tick_) {
    // A copy: the tick may destroy this animation.
    const Tick tick = tick_;
    tick(value_);
  }
  // The tick may have restarted or stopped this animation, or destroyed it.
  const auto live = token.lock();
  if (!live || *live != generation)
    return;
  if (t >= 1) {
    running_ = false;
    // Moved out of the member first, so done may start another run or destroy this object while it
    // executes.
    if (auto done = std::move(done_))
      done();
    return;
  }
  // The last frame lands exactly on the end of the run.
  Clock::instance().startTimer(int(std::min<qint64>(kAnimationFrameMs, ms_ - elapsed)), context_,
                               [this, generation, token] {
                                 const auto alive = token.lock();
                                 if (alive && *alive == generation)
                                   frame();
                               });
}

} // namespace zarizo
