#pragma once

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <limits>
#include <optional>
#include <vector>

class QImage;
class QPainter;
class QPainterPath;

namespace zarizo {

// Insets in logical units (the unzoomed layout); zoomed() gives window pixels.
struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;

  static EdgeInsets all(double v) { return {v, v, v, v}; }
  static EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static EdgeInsets only(double l, double t, double r, double b) { return {l, t, r, b}; }
  bool operator==(const EdgeInsets &) const = default;
  bool isZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Pixel margins at zoom factor z (rounded to whole pixels for layouts).
  QMargins zoomed(double z) const;
  QMarginsF zoomedF(double z) const { return {left * z, top * z, right * z, bottom * z}; }
};

// Corner radii of a rounded rectangle, logical units.
struct CornerRadii {
  double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

  static CornerRadii circular(double r) { return {r, r, r, r}; }
  bool operator==(const CornerRadii &) const = default;
  bool isZero() const { return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0; }
  CornerRadii scaled(double z) const { return {topLeft * z, topRight * z, bottomRight * z, bottomLeft * z}; }
  // Each corner shrunk by d, never below zero.
  CornerRadii deflated(double d) const;
};

struct BorderSide {
  QColor color = Qt::black;
  double width = 1;
  bool operator==(const BorderSide &) const = default;
};

struct BoxShadow {
  QColor color = QColor(0, 0, 0, 64);
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow &) const = default;
};

// Minimum and maximum size of a box, logical units.
struct SizeConstraints {
  double minWidth = 0, maxWidth = std::numeric_limits<double>::infinity();
  double minHeight = 0, maxHeight = std::numeric_limits<double>::infinity();
  bool operator==(const SizeConstraints &) const = default;
};

// A rounded rectangle path with per-corner radii (clamped to fit the rect).
QPainterPath roundedRectPath(const QRectF &rect, const CornerRadii &radii);

// Paints the shadows of a rounded box whose outline is rect (pixels). The
// blur is an approximation good enough for the small shadows of the kit;
// the blurred masks are cached by size.
void paintBoxShadows(QPainter &painter, const QRectF &rect, const CornerRadii &radii,
                     const std::vector<BoxShadow> &shadows, double zoom = 1);
// The same shadows for a box about to be filled with an opaque colour: the
// part of them its fill covers whole is not painted, only the rim around
// it and its corners.
void paintBoxShadowsUnderOpaqueBox(QPainter &painter, const QRectF &rect, const CornerRadii &radii,
                                   const std::vector<BoxShadow> &shadows, double zoom = 1);
// The shadow of a rounded box of the given size blurred as a whole, the box
// at (pad, pad) where pad = ceil(blur) + 1: what paintBoxShadows draws for
// one shadow, whatever shortcut it takes.
QImage blurredBoxMask(const QSizeF &size, const CornerRadii &radii, double blur, const QColor &color);
// How far the shadows reach beyond rect on each side (pixels).
QMarginsF boxShadowExtent(const std::vector<BoxShadow> &shadows, double zoom = 1);

} // namespace zarizo
