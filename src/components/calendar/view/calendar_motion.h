#pragma once

#include <QEasingCurve>

namespace zarizo {

// The curves of the calendar's moves, as cubic Bézier splines.
struct CalendarCurves {
  // (0.42, 0, 1, 1): the fade of a new period.
  static QEasingCurve easeIn();
  // (0.215, 0.61, 0.355, 1): swipe settles and wheel steps.
  static QEasingCurve easeOutCubic();
  // (0.68, -0.55, 0.265, 1.55): the sliding move of touch platforms.
  static QEasingCurve easeInOutBack();
};

// Whole days a released swipe moves a day-type page of dayCount columns of
// dayWidth: from the offset, rounded away from zero, unless the velocity
// (logical pixels per second, one day per 580 beyond ±580, at most a page)
// asks for at least as many. Positive: earlier dates (a drag to the right).
int swipeSettleDays(double position, double velocity, double dayWidth, int dayCount);

// Where a released month swipe settles: a whole pager width towards the
// offset's side (-width: the next month) when flung faster than 960 or
// dragged past half the width, else back to 0.
double monthSwipeTarget(double position, double velocity, double width);

} // namespace zarizo
