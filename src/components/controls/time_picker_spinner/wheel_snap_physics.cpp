#include "components/controls/time_picker_spinner/wheel_snap_physics.h"

#include <algorithm>
#include <cmath>

namespace zarizo {

WheelSnapPhysics::WheelSnapPhysics(double itemHeight, double targetPixelsLimit, Ptr parent)
    : ScrollPhysics(parent ? std::move(parent) : std::make_shared<ClampingScrollPhysics>()),
      itemHeight_(itemHeight > 0 ? itemHeight : 1), targetPixelsLimit_(targetPixelsLimit) {}

ScrollPhysics::Ptr WheelSnapPhysics::applyTo(Ptr ancestor) const {
  return std::make_shared<WheelSnapPhysics>(itemHeight_, targetPixelsLimit_,
                                            buildParent(std::move(ancestor)));
}

double WheelSnapPhysics::getItem(const ScrollMetrics &m) const {
  const double last = std::floor(m.maxScrollExtent / itemHeight_);
  return std::clamp(m.pixels / itemHeight_, 0.0, std::max(0.0, last));
}

double WheelSnapPhysics::getTargetPixels(const ScrollMetrics &m, const Tolerance &tolerance,
                                         double velocity) const {
  double item = getItem(m);
  if (velocity < -tolerance.velocity)
    item -= targetPixelsLimit_;
  else if (velocity > tolerance.velocity)
    item += targetPixelsLimit_;
  return std::round(item) * itemHeight_; // halves away from zero
}

std::unique_ptr<Simulation> WheelSnapPhysics::createBallisticSimulation(const ScrollMetrics &m,
                                                                        double velocity) const {
  const Tolerance tol = tolerance();
  const double target = getTargetPixels(m, tol, velocity);
  if (target == m.pixels)
    return nullptr;
  return std::make_unique<SpringSimulation>(spring(), m.pixels, target, velocity, tol);
}

} // namespace zarizo
