/*
 * Counts one row's entries and exits across calls, so that odd and even passes judge the leaving
 * direction by opposite tests.
 */
#include "components/controls/button/two_finger_drag_tracker.h"

namespace zarizo {

TwoFingerDragTracker::Step TwoFingerDragTracker::step(bool inside, bool up) {
  Step result = Step::none;
  if (!lastInside_ && inside) {
    if (enterCount_ == exitCount_) {
      ++enterCount_;
      movingUp_ = up;
      result = Step::select;
    }
  } else if (lastInside_ && !inside && enterCount_ == exitCount_ + 1) {
    const int e = ++exitCount_;
    // Entering and leaving upward keeps the row at exit 1, but drops it at exit 2, where turning
    // back keeps it.
    if ((e % 2 == 1 && movingUp_ && up != *movingUp_) ||
        (exitCount_ % 2 == 0 && movingUp_ && up == *movingUp_)) {
      clear();
      return Step::disselect;
    }
  }
  lastInside_ = inside;
  return result;
}

void TwoFingerDragTracker::clear() {
  lastInside_ = false;
  movingUp_.reset();
  enterCount_ = 0;
  exitCount_ = 0;
}

} // namespace zarizo
