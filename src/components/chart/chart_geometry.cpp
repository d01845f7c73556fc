/*
 * Blends chart shapes between two states and builds the outline of a rounded rectangle. A border's
 * or a set of radii's lerp hands its parts down until single numbers and colour channels are
 * mixed, so one t drives the whole shape. t = 0 gives a and t = 1 gives b. Nothing here keeps
 * state between calls.
 */
#include "components/chart/chart_geometry.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zarizo {

// t is not clamped: a value outside 0 .. 1 goes past the ends, so 4 to 0 at t = 1.5 gives -2.
double lerpDouble(double a, double b, double t) {
  return a * (1.0 - t) + b * t;
}

std::optional<double> lerpDouble(std::optional<double> a, std::optional<double> b, double t) {
  if (!a && !b)
    return std::nullopt;
  return lerpDouble(a.value_or(0), b.value_or(0), t);
}

QColor lerpColor(const QColor &a, const QColor &b, double t) {
  // The clamp matters when t overshoots: QColor turns invalid if a channel leaves 0 .. 255.
  auto channel = [t](int x, int y) { return std::clamp(int(lerpDouble(x, y, t)), 0, 255); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                channel(a.alpha(), b.alpha()));
}

ChartRadius ChartRadius::lerp(const ChartRadius &a, const ChartRadius &b, double t) {
  return {lerpDouble(a.x, b.x, t), lerpDouble(a.y, b.y, t)};
}

ChartBorderRadius ChartBorderRadius::lerp(const ChartBorderRadius &a, const ChartBorderRadius &b, double t) {
  return {ChartRadius::lerp(a.topLeft, b.topLeft, t), ChartRadius::lerp(a.topRight, b.topRight, t),
          ChartRadius::lerp(a.bottomLeft, b.bottomLeft, t),
          ChartRadius::lerp(a.bottomRight, b.bottomRight, t)};
}

ChartBorderSide ChartBorderSide::lerp(const ChartBorderSide &a, const ChartBorderSide &b, double t) {
  // The exact ends skip the mixing below, which would turn a side of style none into a solid one.
  if (t == 0)
    return a;
  if (t == 1)
    return b;
  const double width = lerpDouble(a.width, b.width, t);
  if (width < 0)
    return none();
  if (a.style == b.style && a.strokeAlign == b.strokeAlign)
    return {lerpColor(a.color, b.color, t), width, a.style, a.strokeAlign};
  // A side without a stroke fades in or out through its transparent colour.
  auto solidColor = [](const ChartBorderSide &s) {
    QColor c = s.color;
    if (s.style == ChartBorderStyle::none)
      c.setAlpha(0);
    return c;
  };
  // From none() to a solid side of width 2 and alpha 255, t = 0.5 gives width 1 and alpha 127.
  return {lerpColor(solidColor(a), solidColor(b), t), width, ChartBorderStyle::solid,
          lerpDouble(a.strokeAlign, b.strokeAlign, t)};
}

ChartBorder ChartBorder::lerp(const ChartBorder &a, const ChartBorder &b, double t) {
  return {ChartBorderSide::lerp(a.top, b.top, t), ChartBorderSide::lerp(a.right, b.right, t),
          ChartBorderSide::lerp(a.bottom, b.bottom, t), ChartBorderSide::lerp(a.left, b.left, t)};
}

QPainterPath chartRoundedRect(const QRectF &rect, const ChartBorderRadius &radius) {
  ChartBorderRadius r = radius;
  // Scale every radius by the same factor when two neighbours would overlap.
  double scale = 1;
  // On a side 100 long, two radii of 80 give 100 / 160 = 0.625, so both end at 50. The smallest
  // factor of the four sides wins.
  auto fit = [&scale](double sum, double length) {
    if (sum > length && sum > 0)
      scale = std::min(scale, length / sum);
  };
  fit(r.topLeft.x + r.topRight.x, rect.width());
  fit(r.bottomLeft.x + r.bottomRight.x, rect.width());
  fit(r.topLeft.y + r.bottomLeft.y, rect.height());
  fit(r.topRight.y + r.bottomRight.y, rect.height());
  for (ChartRadius *c : {&r.topLeft, &r.topRight, &r.bottomLeft, &r.bottomRight}) {
    c->x = std::max(0.0, c->x * scale);
    c->y = std::max(0.0, c->y * scale);
  }
  QPainterPath path;
  const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
  // The outline runs clockwise from the end of the top left corner. arcTo counts angles
  // counter-clockwise from three o'clock, hence the sweeps of -90.
  path.moveTo(l + r.topLeft.x, t);
  path.lineTo(rt - r.topRight.x, t);
  if (r.topRight.x > 0 && r.topRight.y > 0)
    path.arcTo(QRectF(rt - 2 * r.topRight.x, t, 2 * r.topRight.x, 2 * r.topRight.y), 90, -90);
  path.lineTo(rt, b - r.bottomRight.y);
  if (r.bottomRight.x > 0 && r.bottomRight.y > 0)
    path.arcTo(
        QRectF(rt - 2 * r.bottomRight.x, b - 2 * r.bottomRight.y, 2 * r.bottomRight.x, 2 * r.bottomRight.y),
        0, -90);
  path.lineTo(l + r.bottomLeft.x, b);
  if (r.bottomLeft.x > 0 && r.bottomLeft.y > 0)
    path.arcTo(QRectF(l, b - 2 * r.bottomLeft.y, 2 * r.bottomLeft.x, 2 * r.bottomLeft.y), 270, -90);
  path.lineTo(l, t + r.topLeft.y);
  if (r.topLeft.x > 0 && r.topLeft.y > 0)
    path.arcTo(QRectF(l, t, 2 * r.topLeft.x, 2 * r.topLeft.y), 180, -90);
  path.closeSubpath();
  return path;
}

} // namespace zarizo
