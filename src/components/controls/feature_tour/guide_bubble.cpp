/*
 * Works out the geometry of a tour step from plain numbers, without touching a widget: the
 * darkened area with its rounded hole, and the bubble's place. layoutGuideBubble settles the side
 * first, since direction, arrow and anchor line all follow from it, then takes the width from
 * guideTooltipWidth and picks a horizontal edge. GuideBubbleLayout::x later turns that edge into a
 * coordinate.
 */
#include "components/controls/feature_tour/guide_bubble.h"

#include <algorithm>

namespace zarizo {

namespace GuideBubbleSideX {
QString name(GuideBubbleSide side) {
  return side == GuideBubbleSide::top ? QStringLiteral("GuideBubbleSide.top")
                                      : QStringLiteral("GuideBubbleSide.bottom");
}
} // namespace GuideBubbleSideX

QPainterPath guideHolePath(const QSizeF &size, const QRectF &target, const GuideRadii &radii, double margin) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addRect(QRectF(QPointF(0, 0), size));
  const QRectF r = target.adjusted(-margin, -margin, margin, margin);
  // Tested after the margin is applied, so a zero-size target with a positive margin still gets a
  // hole. An empty result leaves the rectangle whole and everything is darkened.
  if (r.isEmpty())
    return path;
  // Each corner clamped to half the side so that tiny targets stay round.
  auto clampR = [&](double v) { return std::clamp(v, 0.0, std::min(r.width(), r.height()) / 2); };
  const double tl = clampR(radii.topLeft), tr = clampR(radii.topRight);
  const double br = clampR(radii.bottomRight), bl = clampR(radii.bottomLeft);
  QPainterPath hole;
  hole.moveTo(r.left() + tl, r.top());
  hole.lineTo(r.right() - tr, r.top());
  // Qt counts arc angles counter-clockwise from three o'clock, so starting at 90 with a sweep of
  // -90 runs clockwise from the top to the right side, in line with the path's direction.
  hole.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  hole.lineTo(r.right(), r.bottom() - br);
  hole.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  hole.lineTo(r.left() + bl, r.bottom());
  hole.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  hole.lineTo(r.left(), r.top() + tl);
  hole.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  hole.closeSubpath();
  path.addPath(hole);
  return path;
}

double guideTooltipWidth(double titleWidth, double descriptionWidth, double screenWidth) {
  const double widest = std::max(titleWidth + 16, descriptionWidth + 16);
  // Texts of 100 and 300 on a screen 800 wide give 316 + 15 = 331. On a screen 330 wide, 316
  // exceeds 310, so 310 is returned.
  if (widest > screenWidth - 20)
    return screenWidth - 20;
  return widest + 15;
}

double GuideBubbleLayout::x(double screenWidth) const {
  if (left)
    return *left;
  if (right)
    return screenWidth - *right - width;
  return 0;
}

GuideBubbleLayout layoutGuideBubble(const GuideBubbleInput &in) {
  GuideBubbleLayout out;
  const double halfHeight = in.target.height() / 2;
  const double spaceBelow = in.screen.height() - in.bottomInset - (halfHeight + in.centre.y());
  const bool roomBelow = spaceBelow >= 120;
  const double targetTop = in.centre.y() - halfHeight;
  // Unforced, the bubble goes above only when there is no room below and at least 120 above; if
  // both are short it stays below. On a screen 800 high without insets, a target 40 high centred
  // at y 740 has 40 below and 720 above, so the bubble goes on top.
  if (in.forced)
    out.side = *in.forced;
  else
    out.side = targetTop >= 120 && !roomBelow ? GuideBubbleSide::top : GuideBubbleSide::bottom;
  out.direction = out.side == GuideBubbleSide::bottom ? 1 : -1;
  out.arrowUp = out.side == GuideBubbleSide::bottom;

  out.verticalPosition = out.arrowUp ? in.centre.y() + halfHeight + 3 : targetTop - 3;
  const double floor = in.topInset + 80;
  // Once moved down to this limit the anchor no longer lies beside the target, so an arrow would
  // point from the wrong place and is hidden.
  if (out.verticalPosition < floor) {
    out.verticalPosition = floor;
    out.showArrow = false;
  }

  const double w = guideTooltipWidth(in.titleWidth, in.descriptionWidth, in.screen.width());
  out.width = w;
  const double screenW = in.screen.width();
  const double centreX = in.centre.x();
  const double leftEdge = centreX - w / 2;
  if (leftEdge + w <= screenW)
    out.left = std::max(leftEdge, 14.0);
  // Raising the left edge to 14 can itself push a wide bubble past the right side, so the fit is
  // tested again and the left edge given up if it fails.
  if (!(out.left && *out.left + w <= screenW)) {
    out.left.reset();
    const double rightPosition = centreX + w / 2;
    // With a screen 400 wide, a bubble 200 wide and a centre at 350, centring would end at 450, so
    // the bubble is held 14 from the right and starts at 186.
    if (rightPosition + w > screenW)
      out.right = 14;
  }
  if (out.left)
    out.arrowLeft = centreX - 9 - *out.left;
  else
    out.arrowRight = (screenW - centreX) - out.right.value_or(0) - 9;
  return out;
}

} // namespace zarizo
