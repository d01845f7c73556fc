/*
 * Supplies the rules and the motions behind a scroll offset. A physics object answers a question
 * itself or passes it to its parent, and the base class holds the defaults for the end of the
 * chain. On release, createBallisticSimulation() turns the metrics and velocity into a simulation,
 * a formula of the seconds since its start that the caller samples until isDone(). Simulations
 * keep no running state, so they can be sampled at any time and in any order. The bouncing one
 * joins a friction coast to a spring.
 */
#include "components/controls/gestures/scroll_physics.h"

#include <algorithm>
#include <cmath>

namespace zarizo {

// A ratio of 2 gives a distance of 0.5 and a speed of 10 per second; zero or negative ratios count
// as 1.
Tolerance Tolerance::forPixelRatio(double devicePixelRatio) {
  const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
  return {1.0 / dpr, 1.0 / (0.050 * dpr)};
}

// Critical damping is 2 * sqrt(mass * stiffness). For mass 0.5, stiffness 100 and ratio 1.1 that
// is about 14.14, giving a damping of about 15.56.
SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
  return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                                   Tolerance tolerance)
    : Simulation(tolerance), end_(end) {
  const double m = spring.mass, c = spring.damping, k = spring.stiffness;
  const double x0 = start - end;
  // The sign decides between decaying with and without oscillation. The default spring gives 242 -
  // 200 = 42, so it is overdamped. In each branch the constants are solved so that the motion
  // starts at x0 with the given velocity.
  const double disc = c * c - 4 * m * k;
  // Nearly equal roots are treated as critical, since the overdamped branch divides by their
  // difference.
  if (std::abs(disc) < 1e-9) {
    kind_ = Kind::critical;
    r1_ = -c / (2 * m);
    c1_ = x0;
    c2_ = velocity - r1_ * x0;
  } else if (disc > 0) {
    kind_ = Kind::over;
    r1_ = (-c - std::sqrt(disc)) / (2 * m);
    r2_ = (-c + std::sqrt(disc)) / (2 * m);
    c2_ = (velocity - r1_ * x0) / (r2_ - r1_);
    c1_ = x0 - c2_;
  } else {
    kind_ = Kind::under;
    w_ = std::sqrt(-disc) / (2 * m);
    r1_ = -c / (2 * m);
    c1_ = x0;
    c2_ = (velocity - r1_ * c1_) / w_;
  }
}

double SpringSimulation::offset(double t) const {
  switch (kind_) {
  case Kind::critical:
    return (c1_ + c2_ * t) * std::exp(r1_ * t);
  case Kind::over:
    return c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
  case Kind::under:
    return std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
  }
  return 0;
}

double SpringSimulation::dx(double t) const {
  switch (kind_) {
  case Kind::critical:
    return std::exp(r1_ * t) * (c2_ + r1_ * (c1_ + c2_ * t));
  case Kind::over:
    return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
  case Kind::under: {
    const double e = std::exp(r1_ * t);
    return e * ((c2_ * w_ + r1_ * c1_) * std::cos(w_ * t) + (r1_ * c2_ - c1_ * w_) * std::sin(w_ * t));
  }
  }
  return 0;
}

// Both tests are needed: a spring can pass its end at speed, or pause at a turning point far from
// it.
bool SpringSimulation::isDone(double t) const {
  return std::abs(offset(t)) < tolerance_.distance && std::abs(dx(t)) < tolerance_.velocity;
}

// drag must lie between 0 and 1 for the motion to slow down; at 1 the logarithm is 0 and x() would
// divide by it.
FrictionSimulation::FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance)
    : Simulation(tolerance), drag_(drag), logDrag_(std::log(drag)), x0_(position), v0_(velocity) {}

// This is the integral of dx() from 0 to t, added to the starting position.
double FrictionSimulation::x(double t) const {
  return x0_ + v0_ * (std::pow(drag_, t) - 1) / logDrag_;
}

double FrictionSimulation::dx(double t) const {
  return v0_ * std::pow(drag_, t);
}

bool FrictionSimulation::isDone(double t) const {
  return std::abs(dx(t)) < tolerance_.velocity;
}

// The limit of x() as the power fades to 0. With a drag of 0.135, a velocity of 1000 carries the
// offset about 499 further.
double FrictionSimulation::finalX() const {
  return x0_ - v0_ / logDrag_;
}

BouncingScrollSimulation::BouncingScrollSimulation(double position, double velocity, double leading,
                                                   double trailing, SpringDescription spring, double drag,
                                                   Tolerance tolerance)
    : Simulation(tolerance) {
  // Starting beyond an edge needs no coast: the spring is the only phase and switchAt_ stays
  // unused.
  if (position > trailing) {
    first_ = std::make_unique<SpringSimulation>(spring, position, trailing, velocity, tolerance);
    return;
  }
  if (position < leading) {
    first_ = std::make_unique<SpringSimulation>(spring, position, leading, velocity, tolerance);
    return;
  }
  auto coast = std::make_unique<FrictionSimulation>(drag, position, velocity, tolerance);
  const double end = coast->finalX();
  // Equals end when the coast stays in range, so a difference from end means an edge is crossed.
  const double edge = end > trailing ? trailing : (end < leading ? leading : end);
  if (edge != end && velocity != 0) {
    // The coast crosses an edge: from there a spring takes over.
    const double ratio = 1 + (edge - position) * std::log(drag) / velocity;
    // ratio is the share of speed left at the edge, found by solving the coast's x(t) = edge. From
    // 0 at velocity 1000 with the edge at 250, it is about 0.499, so the spring starts after about
    // 0.35 s at a speed near 499. Starting exactly on the edge and moving outward gives ratio 1
    // and a switch at 0.
    if (ratio > 0) {
      switchAt_ = std::log(ratio) / std::log(drag);
      // Start and end are both the edge; the leftover speed alone carries the spring out before it
      // returns.
      second_ = std::make_unique<SpringSimulation>(spring, edge, edge, coast->dx(switchAt_), tolerance);
    }
  }
  // Moved last, because the spring above still reads its starting speed from coast.
  first_ = std::move(coast);
}

const Simulation &BouncingScrollSimulation::at(double t) const {
  return (second_ && t >= switchAt_) ? *second_ : *first_;
}

// The spring has its own clock, which starts at 0 at the switch.
double BouncingScrollSimulation::x(double t) const {
  return (second_ && t >= switchAt_) ? second_->x(t - switchAt_) : first_->x(t);
}

double BouncingScrollSimulation::dx(double t) const {
  return (second_ && t >= switchAt_) ? second_->dx(t - switchAt_) : first_->dx(t);
}

double BouncingScrollSimulation::settledX(double t) const {
  return (second_ && t >= switchAt_) ? second_->settledX(t - switchAt_) : first_->settledX(t);
}

bool BouncingScrollSimulation::isDone(double t) const {
  if (second_ && t >= switchAt_)
    return second_->isDone(t - switchAt_);
  // A coast that has a spring to follow is never done, or the motion could end before reaching the
  // edge.
  return !second_ && at(t).isDone(t);
}

// ---- physics chain ----

ScrollPhysics::Ptr ScrollPhysics::buildParent(Ptr ancestor) const {
  return parent_ ? parent_->applyTo(std::move(ancestor)) : ancestor;
}

// Applying a chain A, B to C builds A, B, C from copies and leaves the originals unchanged. Each
// kind overrides this to copy itself; one that did not would turn into a plain ScrollPhysics in
// the new chain.
ScrollPhysics::Ptr ScrollPhysics::applyTo(Ptr ancestor) const {
  return std::make_shared<ScrollPhysics>(buildParent(std::move(ancestor)));
}

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollMetrics &m) const {
  if (parent_)
    return parent_->shouldAcceptUserOffset(m);
  // Content that fits refuses the user only while the offset is 0, so a displaced list can still
  // be dragged back.
  return m.pixels != 0 || m.minScrollExtent != m.maxScrollExtent;
}

double ScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics &m, double offset) const {
  return parent_ ? parent_->applyPhysicsToUserOffset(m, offset) : offset;
}

double ScrollPhysics::applyBoundaryConditions(const ScrollMetrics &m, double value) const {
  return parent_ ? parent_->applyBoundaryConditions(m, value) : 0;
}

std::unique_ptr<Simulation> ScrollPhysics::createBallisticSimulation(const ScrollMetrics &m,
                                                                     double velocity) const {
  return parent_ ? parent_->createBallisticSimulation(m, velocity) : nullptr;
}

SpringDescription ScrollPhysics::spring() const {
  return parent_ ? parent_->spring() : SpringDescription::withDampingRatio(0.5, 100, 1.1);
}

Tolerance ScrollPhysics::tolerance() const {
  return parent_ ? parent_->tolerance() : Tolerance::forPixelRatio(1);
}

double ScrollPhysics::minFlingVelocity() const {
  return parent_ ? parent_->minFlingVelocity() : 50;
}

ScrollPhysics::Ptr AlwaysScrollableScrollPhysics::applyTo(Ptr ancestor) const {
  return std::make_shared<AlwaysScrollableScrollPhysics>(buildParent(std::move(ancestor)));
}

ScrollPhysics::Ptr ClampingScrollPhysics::applyTo(Ptr ancestor) const {
  return std::make_shared<ClampingScrollPhysics>(buildParent(std::move(ancestor)));
}

double ClampingScrollPhysics::applyBoundaryConditions(const ScrollMetrics &m, double value) const {
  const double p = m.pixels, lo = m.minScrollExtent, hi = m.maxScrollExtent;
  // Already at or beyond the edge and moving further out: the whole step is refused, so the offset
  // stays where it is instead of snapping to the edge. From -10 with a start of 0, a value of -15
  // returns -5.
  if (value < p && p <= lo) // underscroll
    return value - p;
  if (hi <= p && p < value) // overscroll
    return value - p;
  // Crossing the edge from inside refuses only the excess: from 5, a value of -3 returns -3 and
  // the offset lands on 0.
  if (value < lo && lo < p) // hit the start
    return value - lo;
  if (p < hi && hi < value) // hit the end
    return value - hi;
  return 0;
}

std::unique_ptr<Simulation> ClampingScrollPhysics::createBallisticSimulation(const ScrollMetrics &m,
                                                                             double velocity) const {
  const Tolerance tol = tolerance();
  // Checked before the speed, so an offset left outside by shrinking extents springs back even
  // from rest.
  if (m.outOfRange()) {
    const double edge = m.pixels > m.maxScrollExtent ? m.maxScrollExtent : m.minScrollExtent;
    return std::make_unique<SpringSimulation>(spring(), m.pixels, edge, std::min(0.0, velocity), tol);
  }
  if (std::abs(velocity) < tol.velocity)
    return nullptr;
  // A fling outward from the edge would be refused at its first step, so no motion is made.
  if (velocity > 0 && m.pixels >= m.maxScrollExtent)
    return nullptr;
  if (velocity < 0 && m.pixels <= m.minScrollExtent)
    return nullptr;
  return std::make_unique<FrictionSimulation>(ZarizoBouncingScrollPhysics::kDrag, m.pixels, velocity, tol);
}

ZarizoBouncingScrollPhysics::ZarizoBouncingScrollPhysics(Ptr parent)
    : ScrollPhysics(parent ? std::move(parent) : std::make_shared<AlwaysScrollableScrollPhysics>()) {}

ScrollPhysics::Ptr ZarizoBouncingScrollPhysics::applyTo(Ptr ancestor) const {
  return std::make_shared<ZarizoBouncingScrollPhysics>(buildParent(std::move(ancestor)));
}

double ZarizoBouncingScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics &m, double offset) const {
  // A step that starts in range is applied in full even if it crosses the edge; resistance begins
  // with the next one.
  if (!m.outOfRange())
    return offset;
  // Out of range, one difference is positive and is the distance past the edge; the other is
  // negative.
  const double past = std::max(m.minScrollExtent - m.pixels, m.pixels - m.maxScrollExtent);
  const bool easing =
      (m.pixels < m.minScrollExtent && offset > 0) || (m.pixels > m.maxScrollExtent && offset < 0);
  const double viewport = m.viewportDimension > 0 ? m.viewportDimension : 1;
  // A drag back towards the range is judged by where it will end, so it meets less resistance.
  // With a viewport of 500 and 100 past the end, +10 gives 0.2 and moves about 3.33, while -10
  // gives 0.18 and moves about -3.50. A whole viewport past the edge, outward drags move nothing.
  const double fraction = std::clamp((easing ? past - std::abs(offset) : past) / viewport, 0.0, 1.0);
  return offset * 0.52 * (1 - fraction) * (1 - fraction);
}

std::unique_ptr<Simulation> ZarizoBouncingScrollPhysics::createBallisticSimulation(const ScrollMetrics &m,
                                                                                   double velocity) const {
  const Tolerance tol = tolerance();
  // Out of range, even a release at rest needs the spring.
  if (std::abs(velocity) < tol.velocity && !m.outOfRange())
    return nullptr;
  return std::make_unique<BouncingScrollSimulation>(m.pixels, velocity, m.minScrollExtent, m.maxScrollExtent,
                                                    spring(), kDrag, tol);
}

PlatformScrollPhysics::PlatformScrollPhysics(std::shared_ptr<PlatformScrollController> controller, Ptr parent)
    : ScrollPhysics(std::move(parent)), controller_(std::move(controller)) {}

ScrollPhysics::Ptr PlatformScrollPhysics::applyTo(Ptr ancestor) const {
  // The copy shares the controller, so pointers counted there lock every list built from this
  // physics.
  return std::make_shared<PlatformScrollPhysics>(controller_, buildParent(std::move(ancestor)));
}

bool PlatformScrollPhysics::shouldAcceptUserOffset(const ScrollMetrics &m) const {
  if (controller_ && controller_->locked())
    return false;
  return ScrollPhysics::shouldAcceptUserOffset(m);
}

// Locking here as well stops the movement of a drag that was accepted before the second pointer
// came down.
double PlatformScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics &m, double offset) const {
  if (controller_ && controller_->locked())
    return 0;
  return ScrollPhysics::applyPhysicsToUserOffset(m, offset);
}

ScrollPhysics::Ptr BottomSheetScrollPhysics::applyTo(Ptr ancestor) const {
  return std::make_shared<BottomSheetScrollPhysics>(buildParent(std::move(ancestor)));
}

// Only the start is clamped here; the end follows the parent, so a bouncing parent still allows
// overscroll there.
double BottomSheetScrollPhysics::applyBoundaryConditions(const ScrollMetrics &m, double value) const {
  const double p = m.pixels, start = m.minScrollExtent;
  if (value < p && p <= start)
    return value - p;
  if (value < start && start < p)
    return value - start;
  return ScrollPhysics::applyBoundaryConditions(m, value);
}

std::unique_ptr<Simulation> BottomSheetScrollPhysics::createBallisticSimulation(const ScrollMetrics &m,
                                                                                double velocity) const {
  // A backward release at the start makes no motion, even if the parent would bounce; other
  // releases go to the parent.
  if (m.pixels <= m.minScrollExtent && velocity < 0)
    return nullptr;
  return ScrollPhysics::createBallisticSimulation(m, velocity);
}

} // namespace zarizo
