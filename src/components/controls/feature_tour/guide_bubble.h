#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace zarizo {

// Forces the tour bubble above (top) or below (bottom) its target.
enum class GuideBubbleSide { top, bottom };
namespace GuideBubbleSideX {
// "GuideBubbleSide.top", "GuideBubbleSide.bottom".
QString name(GuideBubbleSide side);
} // namespace GuideBubbleSideX

// Corner radii of the hole around a target (and of its tap area).
struct GuideRadii {
  double topLeft = 12, topRight = 12, bottomRight = 12, bottomLeft = 12;
  static GuideRadii all(double r) { return {r, r, r, r}; }
  bool operator==(const GuideRadii &) const = default;
};

// The darkening's shape: the whole size minus the target's rounded
// rectangle (enlarged by margin), filled even-odd.
QPainterPath guideHolePath(const QSizeF &size, const QRectF &target, const GuideRadii &radii,
                           double margin = 0);

struct GuideBubbleInput {
  QPointF centre; // the target's centre
  QSizeF target;  // the target's size
  QSizeF screen;  // the overlay's size
  double topInset = 0;
  double bottomInset = 0;
  double titleWidth = 0; // title and description, each measured as one line
  double descriptionWidth = 0;
  std::optional<GuideBubbleSide> forced;
};

// Where the bubble goes. Horizontal edges are distances from the screen's
// left (left) or right (right) side; at most one of left and right is set.
struct GuideBubbleLayout {
  GuideBubbleSide side = GuideBubbleSide::bottom;
  bool arrowUp = false;
  bool showArrow = true;
  // +1 below the target, -1 above.
  int direction = 1;
  // The bubble's anchor line: its top when below, its bottom when above.
  double verticalPosition = 0;
  double width = 0;
  std::optional<double> left;
  std::optional<double> right;
  // The arrow's offset from the bubble's left edge (with left) or from its
  // right edge (otherwise).
  std::optional<double> arrowLeft;
  std::optional<double> arrowRight;

  static constexpr double arrowWidth = 18;
  static constexpr double arrowHeight = 9;
  static constexpr double padding = 8;

  // The bubble's x in the overlay for its width.
  double x(double screenWidth) const;
  // Room taken above and below the body by the arrow and its spacing.
  double spaceAbove() const { return (showArrow && arrowUp ? 13 : 0) + (arrowUp ? padding : 0); }
  double spaceBelow() const { return (arrowUp ? 0 : padding) + (showArrow && !arrowUp ? 18 : 0); }
};

// The bubble's width: the wider of the two texts plus 8 on each side, plus
// 15 of slack; never more than the screen less 20.
double guideTooltipWidth(double titleWidth, double descriptionWidth, double screenWidth);
GuideBubbleLayout layoutGuideBubble(const GuideBubbleInput &input);

} // namespace zarizo
