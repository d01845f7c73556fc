#pragma once

#include <QColor>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QPainterPath;

namespace zarizo {

// A callback held by a shared pointer: two descriptions that carry the same
// callback compare equal, and a freshly made one never does.
template <class Signature> using ChartCallback = std::shared_ptr<const std::function<Signature>>;
template <class Signature, class Fn> ChartCallback<Signature> makeChartCallback(Fn &&fn) {
  return std::make_shared<const std::function<Signature>>(std::forward<Fn>(fn));
}

// Plain number interpolation; a missing side counts as 0, both missing stay missing.
double lerpDouble(double a, double b, double t);
std::optional<double> lerpDouble(std::optional<double> a, std::optional<double> b, double t);
// Channel by channel, as whole numbers (the fraction is cut off).
QColor lerpColor(const QColor &a, const QColor &b, double t);

struct ChartRadius {
  double x = 0, y = 0;
  static ChartRadius circular(double r) { return {r, r}; }
  bool operator==(const ChartRadius &) const = default;
  static ChartRadius lerp(const ChartRadius &a, const ChartRadius &b, double t);
};

// Per-corner elliptical radii of a rounded rectangle (logical pixels).
struct ChartBorderRadius {
  ChartRadius topLeft, topRight, bottomLeft, bottomRight;
  static ChartBorderRadius circular(double r) {
    const ChartRadius c = ChartRadius::circular(r);
    return {c, c, c, c};
  }
  static ChartBorderRadius all(ChartRadius r) { return {r, r, r, r}; }
  bool operator==(const ChartBorderRadius &) const = default;
  static ChartBorderRadius lerp(const ChartBorderRadius &a, const ChartBorderRadius &b, double t);
};

enum class ChartBorderStyle { none, solid };

// One side of an outline. strokeAlign -1 lays the stroke inside the box.
struct ChartBorderSide {
  QColor color = QColor(0, 0, 0);
  double width = 1;
  ChartBorderStyle style = ChartBorderStyle::solid;
  double strokeAlign = -1;
  static ChartBorderSide none() { return {QColor(0, 0, 0), 0, ChartBorderStyle::none, -1}; }
  bool operator==(const ChartBorderSide &) const = default;
  static ChartBorderSide lerp(const ChartBorderSide &a, const ChartBorderSide &b, double t);
};

struct ChartBorder {
  ChartBorderSide top = ChartBorderSide::none();
  ChartBorderSide right = ChartBorderSide::none();
  ChartBorderSide bottom = ChartBorderSide::none();
  ChartBorderSide left = ChartBorderSide::none();
  static ChartBorder all(const ChartBorderSide &s) { return {s, s, s, s}; }
  bool operator==(const ChartBorder &) const = default;
  static ChartBorder lerp(const ChartBorder &a, const ChartBorder &b, double t);
};

struct ChartInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static ChartInsets all(double v) { return {v, v, v, v}; }
  static ChartInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  bool operator==(const ChartInsets &) const = default;
  ChartInsets operator+(const ChartInsets &o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom};
  }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
};

// The outline of a rectangle with per-corner elliptical radii; radii that
// do not fit are scaled down together, so opposite corners never overlap.
QPainterPath chartRoundedRect(const QRectF &rect, const ChartBorderRadius &radius);

} // namespace zarizo
