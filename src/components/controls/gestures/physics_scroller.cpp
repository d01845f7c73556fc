/*
 * Moves one scroll offset in answer to drags, wheel steps and timed motions. Drags and motion
 * ticks pass through setPixels(), where the physics may refuse part of a move; jumps and wheel
 * steps write the offset directly. A release or a paused wheel leads to goBallistic(), whose 16 ms
 * timer samples the simulation in tick() until it is done or meets an edge. New drags, jumps,
 * wheel steps and motions call stop() first, so a motion and a pending settle never compete.
 */
#include "components/controls/gestures/physics_scroller.h"

#include <algorithm>
#include <cmath>

namespace zarizo {

PhysicsScroller::PhysicsScroller(QObject *context, ScrollPhysics::Ptr physics)
    : context_(context), physics_(physics ? std::move(physics) : std::make_shared<ClampingScrollPhysics>()) {}

PhysicsScroller::~PhysicsScroller() {
  if (settleTimer_)
    Clock::instance().cancelTimer(settleTimer_);
}

void PhysicsScroller::setExtents(double minExtent, double maxExtent, double viewport) {
  metrics_.minScrollExtent = minExtent;
  metrics_.maxScrollExtent = std::max(minExtent, maxExtent);
  metrics_.viewportDimension = viewport;
}

// Returns the refused part of the move. With clamping physics, a maximum of 100 and the offset at
// 90, a value of 120 is refused by 20 and the offset lands on 100.
double PhysicsScroller::setPixels(double value) {
  const double overscroll = physics_->applyBoundaryConditions(metrics_, value);
  const double next = value - overscroll;
  if (next != metrics_.pixels) {
    metrics_.pixels = next;
    if (onScroll_)
      onScroll_(next);
  }
  return overscroll;
}

// The physics is not asked, so the offset may land outside the extents.
void PhysicsScroller::jumpTo(double pixels) {
  stop();
  if (pixels != metrics_.pixels) {
    metrics_.pixels = pixels;
    if (onScroll_)
      onScroll_(pixels);
  }
  if (!dragging_)
    goIdle();
}

void PhysicsScroller::stop() {
  timer_.stop();
  simulation_.reset();
  if (settleTimer_) {
    Clock::instance().cancelTimer(settleTimer_);
    settleTimer_ = 0;
  }
}

void PhysicsScroller::beginDrag() {
  stop();
  dragging_ = true;
}

void PhysicsScroller::dragBy(double delta) {
  if (!dragging_)
    beginDrag();
  if (delta == 0 || !physics_->shouldAcceptUserOffset(metrics_))
    return;
  userScrolling_ = true;
  setPixels(metrics_.pixels + physics_->applyPhysicsToUserOffset(metrics_, delta));
}

void PhysicsScroller::endDrag(double velocity) {
  if (!dragging_)
    return;
  dragging_ = false;
  // A slow release still goes on with velocity 0, because a list held past an edge has to spring
  // back.
  if (std::abs(velocity) < physics_->minFlingVelocity())
    velocity = 0;
  goBallistic(velocity);
}

void PhysicsScroller::pointerScroll(double delta, int settleMs) {
  if (delta == 0 || dragging_ || !physics_->shouldAcceptUserOffset(metrics_))
    return;
  const double target =
      std::clamp(metrics_.pixels + delta, metrics_.minScrollExtent, metrics_.maxScrollExtent);
  // A step against an edge moves nothing and is not a scroll at all.
  if (target == metrics_.pixels)
    return;
  stop();
  userScrolling_ = true;
  metrics_.pixels = target;
  if (onScroll_)
    onScroll_(target);
  settleTimer_ = Clock::instance().startTimer(std::max(0, settleMs), context_, [this] {
    // The timer has fired, so its id is cleared before goBallistic() reaches stop(), which would
    // cancel it.
    settleTimer_ = 0;
    goBallistic(0);
  });
}

void PhysicsScroller::goBallistic(double velocity) {
  stop();
  simulation_ = physics_->createBallisticSimulation(metrics_, velocity);
  if (!simulation_) {
    goIdle();
    return;
  }
  simulationStartMs_ = Clock::instance().nowMs();
  timer_.start(16, context_, [this] { tick(); });
}

void PhysicsScroller::tick() {
  if (!simulation_)
    return;
  // Time is measured from the start, not counted in ticks, so a late tick skips ahead instead of
  // slowing the motion.
  const double t = double(Clock::instance().nowMs() - simulationStartMs_) / 1000.0;
  const bool done = simulation_->isDone(t);
  // A motion that runs into a hard edge ends there.
  const double overscroll = setPixels(done ? simulation_->settledX(t) : simulation_->x(t));
  if (done || std::abs(overscroll) > 1e-10) {
    timer_.stop();
    simulation_.reset();
    goIdle();
  }
}

void PhysicsScroller::goIdle() {
  if (!userScrolling_)
    return;
  userScrolling_ = false;
  if (onUserScrollEnd_)
    onUserScrollEnd_();
}

} // namespace zarizo
