#pragma once

// Number and interval helpers shared by the chart's painter and its side
// titles. They hold no state.
#include "components/chart/chart_geometry.h"
#include "config/theme/text_style.h"

#include <QMatrix4x4>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zarizo {

namespace ChartUtils {
// No side: a width-0 side that draws nothing; else at most half the rod wide.
ChartBorderSide normalizeBorderSide(const std::optional<ChartBorderSide> &side, double width);
// A corner whose either radius exceeds half the rod width becomes circular at it.
ChartBorderRadius normalizeBorderRadius(const ChartBorderRadius &radius, double width);
// The default text of a value on an axis from min to max (K, M, B suffixes).
QString formatNumber(double axisMin, double axisMax, double value);
// About one step per 40 pixels, rounded to 1, 2 or 5 times a power of ten.
double pickInterval(double axisLength, double diffInAxis);
double roundInterval(double input);
// The first lattice point (baseline + k * interval) at or above min.
double alignFirstStep(double min, double max, double interval, double baseline = 0);
// The shift that keeps a box of size in place when rotated by angle degrees.
QPointF calculateRotationOffset(const QSizeF &size, double angle);
// The caller's style as drawn, with the surrounding text colour when it names none.
TextStyle getThemeAwareTextStyle(const TextStyle &style);
} // namespace ChartUtils

namespace AxisSteps {
// The values to mark from min to max on the lattice of baseline and
// interval, produced while they are read.
class StepSequence {
public:
  StepSequence(double min, bool minIncluded, double max, bool maxIncluded, double baseline, double interval);
  // The next value, or none at the end.
  std::optional<double> next();
  std::vector<double> toVector();

  class iterator {
  public:
    iterator() = default;
    explicit iterator(StepSequence *seq) : seq_(seq) { ++*this; }
    double operator*() const { return value_; }
    iterator &operator++() {
      if (auto v = seq_->next())
        value_ = *v;
      else
        seq_ = nullptr;
      return *this;
    }
    bool operator==(const iterator &o) const { return seq_ == o.seq_; }

  private:
    StepSequence *seq_ = nullptr;
    double value_ = 0;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

private:
  enum class Stage { leadingMin, steps, trailingMax, done };
  double min_, max_, interval_, seek_, end_, epsilon_;
  bool minIncluded_, maxIncluded_, firstOnMin_, lastOnMax_;
  Stage stage_ = Stage::leadingMin;
};
inline StepSequence stepValues(double min, bool minIncluded, double max, bool maxIncluded, double baseline,
                               double interval) {
  return StepSequence(min, minIncluded, max, maxIncluded, baseline, interval);
}
} // namespace AxisSteps

namespace DashMaker {
// The path itself without a dash array; else its stretches, drawn and
// skipped in turn (the pattern carries on from one contour to the next).
QPainterPath toDashedPath(const QPainterPath &path, const std::optional<std::vector<int>> &dashArray);
QPainterPath makeDashes(const QPainterPath &path, const std::vector<double> &dashes);
} // namespace DashMaker

namespace ViewportMath {
std::array<QPointF, 4> transformViewport(const QMatrix4x4 &matrix, const QRectF &rect);
QRectF axisAlignedBoundingBox(const std::array<QPointF, 4> &points);
} // namespace ViewportMath

} // namespace zarizo
