/*
 * Stateless helpers for page motion: fixed easing splines, and rules turning a released drag's
 * offset and velocity into a settling distance.
 */
#include "components/calendar/view/calendar_motion.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zarizo {
namespace {

// Qt starts the spline at (0, 0); ending at (1, 1) completes it.
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

} // namespace

QEasingCurve CalendarCurves::easeIn() {
  return bezier(0.42, 0, 1, 1);
}

QEasingCurve CalendarCurves::easeOutCubic() {
  return bezier(0.215, 0.61, 0.355, 1);
}

QEasingCurve CalendarCurves::easeInOutBack() {
  return bezier(0.68, -0.55, 0.265, 1.55);
}

int swipeSettleDays(double position, double velocity, double dayWidth, int dayCount) {
  // Casting a non-finite ratio to int would be undefined.
  if (dayWidth <= 0 || !std::isfinite(position) || !std::isfinite(velocity))
    return 0;
  const double ratio = position / dayWidth;
  const int fromOffset = static_cast<int>(ratio >= 0 ? std::ceil(ratio) : std::floor(ratio));
  int fromVelocity = 0;
  if (velocity > 580)
    fromVelocity = std::min(dayCount, static_cast<int>(velocity / 580));
  else if (velocity < -580)
    fromVelocity = std::max(-dayCount, static_cast<int>(velocity / 580));
  // Ties go to velocity, so a flick back can win: offset 30 of 100 gives 1, velocity -700 gives
  // -1, result -1.
  return std::abs(fromVelocity) >= std::abs(fromOffset) ? fromVelocity : fromOffset;
}

double monthSwipeTarget(double position, double velocity, double width) {
  // The side comes from the offset alone; velocity counts only by magnitude.
  const bool next = position < 0;
  if (std::abs(velocity) > 960 || std::abs(position) > width / 2)
    return next ? -width : width;
  return 0;
}

} // namespace zarizo
