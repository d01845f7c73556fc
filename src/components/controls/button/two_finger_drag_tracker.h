#pragma once

#include <optional>

namespace zarizo {

// Whether a two-finger drag passing over one row selects it or takes it out
// again: entering the row selects it; leaving it in the direction it came
// from (turned back) or, on a later pass, in the same direction takes it
// out.
class TwoFingerDragTracker {
public:
  enum class Step { none, select, disselect };
  // The pointer is inside the row or not, moving up or not.
  Step step(bool inside, bool up);
  void clear();

private:
  bool lastInside_ = false;
  std::optional<bool> movingUp_;
  int enterCount_ = 0;
  int exitCount_ = 0;
};

} // namespace zarizo
