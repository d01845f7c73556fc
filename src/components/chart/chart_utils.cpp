/*
 * Does the number work behind a chart: label texts, axis steps, dashed lines, rotated boxes and
 * viewport corners. pickInterval turns an axis length and its value range into a readable step
 * through roundInterval. StepSequence walks an axis with a given step, starting where
 * alignFirstStep puts it, and is the one part that keeps state between calls. The remaining
 * functions work from their arguments alone.
 */
#include "components/chart/chart_utils.h"

#include "components/chart/side_label_view.h"

#include <QLocale>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace ChartUtils {

// A side may take at most half the width, so two opposite ones meet without overlapping: 8 on a
// width of 10 becomes 5. A missing side is solid with width 0.
ChartBorderSide normalizeBorderSide(const std::optional<ChartBorderSide> &side, double width) {
  if (!side)
    return ChartBorderSide{QColor(0, 0, 0), 0, ChartBorderStyle::solid, -1};
  ChartBorderSide out = *side;
  if (out.width > width / 2)
    out.width = width / 2;
  return out;
}

ChartBorderRadius normalizeBorderRadius(const ChartBorderRadius &radius, double width) {
  const double h = width / 2;
  // One radius over the half replaces both: with a width of 10, (8, 2) becomes (5, 5).
  auto corner = [h](const ChartRadius &r) { return r.x > h || r.y > h ? ChartRadius::circular(h) : r; };
  return {corner(radius.topLeft), corner(radius.topRight), corner(radius.bottomLeft),
          corner(radius.bottomRight)};
}

// The axis range only matters below 1000; larger values get one decimal and a suffix, so 1500
// reads "1.5K" and 2000 reads "2K".
QString formatNumber(double axisMin, double axisMax, double value) {
  const bool negative = value < 0;
  const double a = std::abs(value);
  QString text;
  QString suffix;
  if (a >= 1e9) {
    text = QString::number(a / 1e9, 'f', 1);
    suffix = QStringLiteral("B");
  } else if (a >= 1e6) {
    text = QString::number(a / 1e6, 'f', 1);
    suffix = QStringLiteral("M");
  } else if (a >= 1e3) {
    text = QString::number(a / 1e3, 'f', 1);
    suffix = QStringLiteral("K");
  } else {
    const double r = std::abs(axisMin - axisMax);
    // One more decimal for every tenth the axis range shrinks, down to 1e-9.
    static constexpr double kBounds[] = {1, 0.1, 0.01, 0.001, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
    // A range of 0.05 first reaches the bound 0.01 and gives 3 decimals. A range below 1e-9, 0
    // included, matches no bound and stays at 1.
    int decimals = 1;
    for (int d = 0; d < 10; ++d)
      if (r >= kBounds[d]) {
        decimals = d + 1;
        break;
      }
    text = QString::number(a, 'f', decimals);
  }
  if (text.endsWith(QLatin1String(".0")))
    text.chop(2);
  if (negative)
    text.prepend(QLatin1Char('-'));
  // The sign comes from the value before rounding, so -0.04 shown with one decimal would otherwise
  // read "-0".
  if (text == QLatin1String("-0"))
    text = QStringLiteral("0");
  return text + suffix;
}

// Allows one step per 40 units of length, and at least one. A length of 400 and a range of 95 give
// 9.5, rounded to 10. With one or two steps the exact share is kept, as rounding up could push a
// step off the axis.
double pickInterval(double axisLength, double diffInAxis) {
  const int allowed = std::max(1, int(axisLength / 40));
  if (diffInAxis == 0)
    return 1;
  const double accurate = diffInAxis / allowed;
  return allowed <= 2 ? accurate : roundInterval(accurate);
}

namespace {
// Splits the input into a power of ten and a leading part, which is rounded to 1, 2, 5 or 10: 34
// is 3.4 * 10 and becomes 50, 23 becomes 20.
double roundIntervalAboveOne(double input) {
  const QString digits = QString::number(static_cast<long long>(input));
  const int d = int(digits.size()) - 1;
  const double scale = std::pow(10.0, d);
  double scaled = input / scale;
  if (scaled >= 10)
    scaled = std::round(scaled) / 10;
  if (scaled >= 7.6)
    return 10 * scale;
  if (scaled >= 2.6)
    return 5 * scale;
  if (scaled >= 1.6)
    return 2 * scale;
  return scale;
}

double roundIntervalBelowOne(double input) {
  // Tiny inputs, and with them zero and negative ones, come back unchanged.
  if (input < 0.000001)
    return input;
  // The shortest decimal text that reads back as the same double.
  const QString s = QString::number(input, 'f', QLocale::FloatingPointShortest);
  const int dot = int(s.indexOf(QLatin1Char('.')));
  int precision = dot < 0 ? 0 : int(s.size()) - dot - 1;
  int zeros = 0;
  for (int i = dot + 1; dot >= 0 && i < s.size() && s.at(i) == QLatin1Char('0'); ++i)
    ++zeros;
  // Keeps two digits after the leading zeros, then rounds as a number above one: 0.034 is scaled
  // by 1000 to 34, rounded to 50 and scaled back to 0.05.
  if (precision - zeros > 2)
    precision = zeros + 2;
  const double p = std::pow(10.0, precision);
  return roundIntervalAboveOne(input * p) / p;
}
} // namespace

double roundInterval(double input) {
  return input >= 1 ? roundIntervalAboveOne(input) : roundIntervalBelowOne(input);
}

double alignFirstStep(double min, double max, double interval, double baseline) {
  // Looks for the first point from min on that lies a whole number of intervals from the baseline.
  // For min 3, baseline 0 and interval 5, fmod gives -3, since it keeps the sign of its first
  // argument; adding 5 makes 2, and the result is 5.
  double mod = std::fmod(baseline - min, interval);
  if (mod < 0)
    mod += interval;
  // When that point would be at or beyond max, the walk starts at min instead.
  if (std::abs(max - min) <= mod || mod == 0)
    return min;
  return min + mod;
}

QPointF calculateRotationOffset(const QSizeF &size, double angle) {
  const double a = angle * M_PI / 180;
  const double w = size.width(), h = size.height();
  // The turned box shares its centre with the unturned one, so half the size difference is the
  // shift: 100 x 20 at 90 degrees becomes 20 x 100, shifted by (40, -40).
  const double rw = std::abs(w * std::cos(a)) + std::abs(h * std::sin(a));
  const double rh = std::abs(w * std::sin(a)) + std::abs(h * std::cos(a));
  return {(w - rw) / 2, (h - rh) / 2};
}

TextStyle getThemeAwareTextStyle(const TextStyle &style) {
  // What the caller leaves open comes from the surrounding text; there is
  // no platform request for bold text to honour here.
  TextStyle out = style;
  if (!out.color)
    out.color = chartDefaultTextStyle().color;
  return out;
}

} // namespace ChartUtils

namespace AxisSteps {

StepSequence::StepSequence(double min, bool minIncluded, double max, bool maxIncluded, double baseline,
                           double interval)
    : min_(min), max_(max), interval_(interval), minIncluded_(minIncluded), maxIncluded_(maxIncluded) {
  const double initial = ChartUtils::alignFirstStep(min, max, interval, baseline);
  seek_ = initial;
  firstOnMin_ = seek_ == min;
  if (!minIncluded && firstOnMin_)
    seek_ += interval;
  const double count = std::trunc((max - min) / interval);
  const double last = initial + count * interval;
  lastOnMax_ = last == max;
  // An excluded max that falls on a step moves the end back by one interval, so the walk stops
  // before it.
  end_ = !maxIncluded && lastOnMax_ ? max - interval : max;
  // Repeated adding drifts: 0.1 added three times lands just above 0.3, and without this slack the
  // last step would be lost.
  epsilon_ = interval / 100000;
}

std::optional<double> StepSequence::next() {
  // A stage with nothing to give falls through to the next within the same call. From 3 to 11 with
  // interval 5, baseline 0 and both ends included, the calls give 3, 5, 10, 11 and then nothing.
  switch (stage_) {
  case Stage::leadingMin:
    stage_ = Stage::steps;
    if (minIncluded_ && !firstOnMin_)
      return min_;
    [[fallthrough]];
  case Stage::steps:
    if (seek_ <= end_ + epsilon_) {
      const double v = seek_;
      seek_ += interval_;
      return v;
    }
    stage_ = Stage::trailingMax;
    [[fallthrough]];
  case Stage::trailingMax:
    stage_ = Stage::done;
    if (maxIncluded_ && !lastOnMax_)
      return max_;
    [[fallthrough]];
  case Stage::done:
    break;
  }
  return std::nullopt;
}

// Uses the sequence up: it collects what next() has left, so a second call returns an empty
// vector.
std::vector<double> StepSequence::toVector() {
  std::vector<double> out;
  while (auto v = next())
    out.push_back(*v);
  return out;
}

} // namespace AxisSteps

namespace DashMaker {

QPainterPath toDashedPath(const QPainterPath &path, const std::optional<std::vector<int>> &dashArray) {
  // No pattern means a solid line; an empty pattern gives an empty path.
  if (!dashArray)
    return path;
  std::vector<double> dashes(dashArray->begin(), dashArray->end());
  return makeDashes(path, dashes);
}

QPainterPath makeDashes(const QPainterPath &path, const std::vector<double> &dashes) {
  QPainterPath out;
  if (dashes.empty())
    return out;
  // A pattern that never advances would never end.
  if (std::none_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; }))
    return out;
  // The place in the pattern carries over from one contour to the next, while distance and draw
  // start afresh.
  std::size_t index = 0;
  for (const QPolygonF &contour : path.toSubpathPolygons()) {
    if (contour.size() < 2)
      continue;
    // at[i] is the length along the contour up to point i; curves have already been flattened to
    // straight pieces.
    std::vector<double> at(contour.size(), 0);
    for (qsizetype i = 1; i < contour.size(); ++i)
      at[i] = at[i - 1] + QLineF(contour[i - 1], contour[i]).length();
    const double length = at.back();
    // Moves seg forward to the piece holding d, never back, so d must not lie before seg. On
    // (0,0), (10,0), (10,10), d = 15 is halfway along the second piece: (10,5).
    auto pointAt = [&](double d, qsizetype &seg) {
      while (seg + 1 < contour.size() - 1 && at[seg + 1] < d)
        ++seg;
      const double span = at[seg + 1] - at[seg];
      const double f = span > 0 ? (d - at[seg]) / span : 0;
      return contour[seg] + (contour[seg + 1] - contour[seg]) * f;
    };
    double distance = 0;
    bool draw = true;
    qsizetype seg = 0;
    while (distance < length) {
      const double len = dashes[index % dashes.size()];
      ++index;
      if (draw) {
        const double to = std::min(length, distance + len);
        qsizetype s = seg;
        out.moveTo(pointAt(distance, s));
        qsizetype e = s;
        const QPointF endPoint = pointAt(to, e);
        // Corners inside a dash are added so that it bends with the line: from 8 to 15 on that
        // contour it passes through (10,0).
        for (qsizetype k = s + 1; k <= e; ++k)
          out.lineTo(contour[k]);
        out.lineTo(endPoint);
      }
      distance += len;
      draw = !draw;
      // Segments before the new distance are not looked at again.
      while (seg + 1 < contour.size() - 1 && at[seg + 1] < distance)
        ++seg;
    }
  }
  return out;
}

} // namespace DashMaker

namespace ViewportMath {

std::array<QPointF, 4> transformViewport(const QMatrix4x4 &matrix, const QRectF &rect) {
  // The inverse takes viewport corners back to the coordinates before the matrix: under a scale of
  // 2, a 100 x 50 rectangle covers 50 x 25. Qt returns the identity for a matrix it cannot invert.
  const QMatrix4x4 inverted = matrix.inverted();
  auto map = [&inverted](QPointF p) {
    return inverted.map(QVector3D(float(p.x()), float(p.y()), 0)).toPointF();
  };
  return {map(rect.topLeft()), map(rect.topRight()), map(rect.bottomRight()), map(rect.bottomLeft())};
}

QRectF axisAlignedBoundingBox(const std::array<QPointF, 4> &points) {
  // Starts from a real point; starting from 0 would pull the origin into every box.
  double l = points[0].x(), r = l, t = points[0].y(), b = t;
  for (const QPointF &p : points) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

} // namespace ViewportMath

} // namespace zarizo
