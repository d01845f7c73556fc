#pragma once

#include "components/controls/gestures/scroll_physics.h"

namespace zarizo {

// Snaps a wheel column to whole rows: a release rounds to the nearest row,
// and a fling aims targetPixelsLimit rows further in its direction first.
// The target is not limited here; the ambient rules (clamping by default)
// pull an overshoot back into range.
class WheelSnapPhysics : public ScrollPhysics {
public:
  explicit WheelSnapPhysics(double itemHeight = 40, double targetPixelsLimit = 3, Ptr parent = {});
  Ptr applyTo(Ptr ancestor) const override;
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics &m,
                                                        double velocity) const override;

  // The row under the offset (fractional), kept within the rows.
  double getItem(const ScrollMetrics &m) const;
  double getTargetPixels(const ScrollMetrics &m, const Tolerance &tolerance, double velocity) const;

  double itemHeight() const { return itemHeight_; }
  double targetPixelsLimit() const { return targetPixelsLimit_; }

private:
  double itemHeight_;
  double targetPixelsLimit_;
};

} // namespace zarizo
