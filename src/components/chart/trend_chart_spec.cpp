/*
 * Gives the chart's description types their comparison, copying with changes, and blending between
 * two states. TrendChartSpec::lerp works downward through groups, rods and segments; parts that
 * are not blended mostly come straight from the target. Comparison decides whether the chart
 * animates, so unset bounds must compare equal, and the default callbacks are created once and
 * shared. Two helpers at the end supply the layout: groupCentres places the groups along the axis,
 * and valueBounds finds the range that the chart uses for a bound left unset.
 */
#include "components/chart/trend_chart_spec.h"

#include "components/chart/chart_utils.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace {
// An unset bound is NaN, which differs even from itself under ==. Compared plainly, a description
// with an unset bound would not equal its own copy.
bool sameBound(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}
} // namespace

// The table is indexed by the enumerator's number, so it must keep the enum's order and grow with
// it; the same holds for the functions below.
QString toString(PlotSide v) {
  static const char *const names[] = {"left", "top", "right", "bottom"};
  return QStringLiteral("PlotSide.") + QLatin1String(names[int(v)]);
}
QString toString(BarSpread v) {
  static const char *const names[] = {"start", "end", "center", "spaceEvenly", "spaceAround", "spaceBetween"};
  return QStringLiteral("BarSpread.") + QLatin1String(names[int(v)]);
}
QString toString(TooltipSide v) {
  // The word auto is reserved in C++, so this text cannot match the enumerator's own spelling.
  static const char *const names[] = {"auto", "top", "bottom"};
  return QStringLiteral("TooltipSide.") + QLatin1String(names[int(v)]);
}
QString toString(TrendHAlign v) {
  static const char *const names[] = {"center", "left", "right"};
  return QStringLiteral("TrendHAlign.") + QLatin1String(names[int(v)]);
}
QString toString(TrendZoomAxis v) {
  static const char *const names[] = {"none", "horizontal", "vertical", "free"};
  return QStringLiteral("TrendZoomAxis.") + QLatin1String(names[int(v)]);
}

QColor chartBlueGrey() {
  return QColor(0x60, 0x7D, 0x8B);
}

// An absent error range prints as null: x 1, y 2.5, no x error and a y error of 0.5 and 1 give (1,
// 2.5, null, (0.5, 1)).
QString TrendPoint::toString() const {
  auto range = [](const std::optional<std::pair<double, double>> &r) {
    return r ? QStringLiteral("(%1, %2)").arg(r->first).arg(r->second) : QStringLiteral("null");
  };
  return QStringLiteral("(%1, %2, %3, %4)").arg(x).arg(y).arg(range(xError), range(yError));
}

// Error ranges are left out, so points that differ only in them share a hash. That is allowed,
// since equal points still hash alike.
std::size_t qHash(const TrendPoint &p, std::size_t seed) {
  return ::qHash(p.x, seed) ^ ::qHash(p.y, seed);
}

// The leading flag is false whatever a and b hold, so a blend at t = 1 need not equal b.
TrendBarBackdrop TrendBarBackdrop::lerp(const TrendBarBackdrop &a, const TrendBarBackdrop &b, double t) {
  return {false, lerpDouble(a.fromY, b.fromY, t), lerpDouble(a.toY, b.toY, t),
          lerpColor(a.color, b.color, t)};
}

// Corners and border side are limited by the width once, here: in a rod 8 wide, a corner with a
// radius above 4 becomes circular at 4. Assigning a new width later would not repeat this, so
// build a new rod instead.
TrendBar::TrendBar(Args args)
    : fromY(args.fromY), toY(args.toY), color(args.color), width(args.width),
      borderRadius(ChartUtils::normalizeBorderRadius(args.borderRadius, args.width)),
      borderDashArray(std::move(args.borderDashArray)),
      borderSide(ChartUtils::normalizeBorderSide(args.borderSide, args.width)), backdrop(args.backdrop),
      stackSegments(std::move(args.stackSegments)) {}

// Going through the constructor fits the blended corners and side to the blended width. The values
// are positional and must keep the order of the fields in Args.
TrendBar TrendBar::lerp(const TrendBar &a, const TrendBar &b, double t) {
  return TrendBar({lerpDouble(a.fromY, b.fromY, t), lerpDouble(a.toY, b.toY, t),
                   lerpColor(a.color, b.color, t), lerpDouble(a.width, b.width, t),
                   ChartBorderRadius::lerp(a.borderRadius, b.borderRadius, t),
                   lerpIntList(a.borderDashArray, b.borderDashArray, t),
                   ChartBorderSide::lerp(a.borderSide, b.borderSide, t),
                   TrendBarBackdrop::lerp(a.backdrop, b.backdrop, t),
                   lerpTrendSegments(a.stackSegments, b.stackSegments, t)});
}

// Gaps lie only between rods: two rods of 8 with a space of 4 make 20. The check for an empty
// group also keeps the unsigned size() - 1 from wrapping round.
double TrendBarGroup::width() const {
  if (barRods.empty())
    return 0;
  double sum = 0;
  for (const TrendBar &rod : barRods)
    sum += rod.width;
  return sum + double(barRods.size() - 1) * barsSpace;
}

// A field left unset in c keeps its value, while a list that is set replaces the old one even when
// it is empty. Since c is taken by value, its lists can be moved out.
TrendBarGroup TrendBarGroup::copyWith(Changes c) const {
  TrendBarGroup g = *this;
  if (c.x)
    g.x = *c.x;
  if (c.barRods)
    g.barRods = std::move(*c.barRods);
  if (c.barsSpace)
    g.barsSpace = *c.barsSpace;
  if (c.shownTooltips)
    g.shownTooltips = std::move(*c.shownTooltips);
  return g;
}

// The whole numbers, x and the tooltip indices, are rounded at each instant, while the rods and
// the space between them move smoothly.
TrendBarGroup TrendBarGroup::lerp(const TrendBarGroup &a, const TrendBarGroup &b, double t) {
  return {lerpInt(a.x, b.x, t), false, lerpTrendBars(a.barRods, b.barRods, t),
          lerpDouble(a.barsSpace, b.barsSpace, t), lerpIntList(a.shownTooltips, b.shownTooltips, t)};
}

// The fields are listed by hand, so a new one must be added here or a change in it alone goes
// unnoticed.
bool TrendTooltipSpec::operator==(const TrendTooltipSpec &o) const {
  return tooltipBorderRadius == o.tooltipBorderRadius && tooltipPadding == o.tooltipPadding &&
         tooltipMargin == o.tooltipMargin && tooltipHorizontalAlignment == o.tooltipHorizontalAlignment &&
         tooltipHorizontalOffset == o.tooltipHorizontalOffset && maxContentWidth == o.maxContentWidth &&
         getTooltipItem == o.getTooltipItem && fitInsideHorizontally == o.fitInsideHorizontally &&
         fitInsideVertically == o.fitInsideVertically && rotateAngle == o.rotateAngle &&
         tooltipBorder == o.tooltipBorder && getTooltipColor == o.getTooltipColor;
}

// The listed kinds end or abandon a contact, and TrendChart then clears its tooltip. Any other
// kind, including one added later, counts as active.
bool TrendPointerEvent::isActivePointer() const {
  switch (kind) {
  case TrendEventKind::panEnd:
  case TrendEventKind::panCancel:
  case TrendEventKind::pointerExit:
  case TrendEventKind::longPressEnd:
  case TrendEventKind::tapCancel:
    return false;
  default:
    return true;
  }
}

// The builder is created on first use and the same object is returned from then on, so
// descriptions that hold it keep comparing equal.
const ChartCallback<SideLabelView(double, const LabelMeta &)> &SideLabelSpec::defaultTitleBuilder() {
  static const auto builder = makeChartCallback<SideLabelView(double, const LabelMeta &)>(&defaultGetTitle);
  return builder;
}

// Starting from b makes the title builder and the remaining settings switch to the target at the
// first instant; only the reserved size and the interval move gradually. maxIncluded is true
// whatever the two ends say.
SideLabelSpec SideLabelSpec::lerp(const SideLabelSpec &a, const SideLabelSpec &b, double t) {
  SideLabelSpec out = b;
  out.reservedSize = lerpDouble(a.reservedSize, b.reservedSize, t);
  out.interval = lerpDouble(a.interval, b.interval, t);
  out.maxIncluded = true;
  return out;
}

// Follows the same pattern: sizes are blended, the rest comes from b, and drawBelowEverything is
// fixed to true.
AxisLabelSpec AxisLabelSpec::lerp(const AxisLabelSpec &a, const AxisLabelSpec &b, double t) {
  AxisLabelSpec out = b;
  out.axisNameSize = lerpDouble(a.axisNameSize, b.axisNameSize, t);
  out.sideTitles = SideLabelSpec::lerp(a.sideTitles, b.sideTitles, t);
  out.drawBelowEverything = true;
  return out;
}

const AxisLabelSpec &TrendSideLabels::of(PlotSide side) const {
  switch (side) {
  case PlotSide::left:
    return leftTitles;
  case PlotSide::top:
    return topTitles;
  case PlotSide::right:
    return rightTitles;
  case PlotSide::bottom:
    // Bottom leaves the switch for the last return, so every path gives a value. With no default
    // case, a compiler can still warn when a side is added.
    break;
  }
  return bottomTitles;
}

// The order is left, top, right, bottom, as in ChartInsets. PlotFrame::layout uses the result as
// the frame's margin.
ChartInsets TrendSideLabels::allSidesPadding() const {
  return {leftTitles.totalReservedSize(), topTitles.totalReservedSize(), rightTitles.totalReservedSize(),
          bottomTitles.totalReservedSize()};
}

TrendSideLabels TrendSideLabels::lerp(const TrendSideLabels &a, const TrendSideLabels &b, double t) {
  return {true, AxisLabelSpec::lerp(a.leftTitles, b.leftTitles, t),
          AxisLabelSpec::lerp(a.topTitles, b.topTitles, t),
          AxisLabelSpec::lerp(a.rightTitles, b.rightTitles, t),
          AxisLabelSpec::lerp(a.bottomTitles, b.bottomTitles, t)};
}

const ChartCallback<bool(double)> &TrendGridSpec::showAllGrids() {
  static const auto fn = makeChartCallback<bool(double)>([](double) { return true; });
  return fn;
}

// Gives the same line for every value, so the argument is ignored.
const ChartCallback<TrendGuideLine(double)> &TrendGridSpec::defaultGridLine() {
  static const auto fn = makeChartCallback<TrendGuideLine(double)>([](double) {
    return TrendGuideLine{chartBlueGrey(), std::nullopt, 0.4, std::vector<int>{8, 4}};
  });
  return fn;
}

// Starts from a default spec and not from a copy of b, so a field that is not assigned here has
// its default value during the blend.
TrendGridSpec TrendGridSpec::lerp(const TrendGridSpec &a, const TrendGridSpec &b, double t) {
  TrendGridSpec out;
  out.horizontalInterval = lerpDouble(a.horizontalInterval, b.horizontalInterval, t);
  out.verticalInterval = lerpDouble(a.verticalInterval, b.verticalInterval, t);
  out.getDrawingHorizontalLine = b.getDrawingHorizontalLine;
  out.drawVerticalLine = b.drawVerticalLine;
  return out;
}

// A border is invisible when all its widths are zero or all its colours are fully transparent.
// PlotFrame::layout then stores no border to paint.
bool isVisible(const ChartBorder &border) {
  const ChartBorderSide *sides[] = {&border.top, &border.right, &border.bottom, &border.left};
  if (std::all_of(std::begin(sides), std::end(sides), [](auto *s) { return s->width == 0; }))
    return false;
  return std::any_of(std::begin(sides), std::end(sides), [](auto *s) { return s->color.alpha() != 0; });
}

bool TrendFrameSpec::isVisible() const {
  // The member's name hides the free function of the same name, so the call has to be qualified.
  return zarizo::isVisible(border);
}

// Gives the widths even when the border is invisible; PlotFrame::layout asks isVisible before
// using them for the plot.
ChartInsets TrendFrameSpec::allSidesPadding() const {
  return {border.left.width, border.top.width, border.right.width, border.bottom.width};
}

TrendFrameSpec TrendFrameSpec::lerp(const TrendFrameSpec &a, const TrendFrameSpec &b, double t) {
  return {true, ChartBorder::lerp(a.border, b.border, t)};
}

// Each kind of range is blended with its own kind, element by element, through that type's lerp.
ValueBands ValueBands::lerp(const ValueBands &a, const ValueBands &b, double t) {
  return {lerpList(a.horizontalRangeAnnotations, b.horizontalRangeAnnotations, t, &ValueBandY::lerp),
          lerpList(a.verticalRangeAnnotations, b.verticalRangeAnnotations, t, &ValueBandX::lerp)};
}

MarkerLines MarkerLines::lerp(const MarkerLines &a, const MarkerLines &b, double t) {
  return {lerpList(a.horizontalLines, b.horizontalLines, t, &MarkerLineY::lerp),
          lerpList(a.verticalLines, b.verticalLines, t, &MarkerLineX::lerp), true};
}

TextStyle TrendPlainErrorPainter::defaultErrorTextStyle() {
  TextStyle s;
  s.fontSize = 12;
  s.color = QColor(255, 255, 255);
  return s;
}

const ChartCallback<TrendPlainErrorPainter(const TrendErrorRangeInput &)> &
TrendErrorBars::defaultErrorPainter() {
  static const auto fn = makeChartCallback<TrendPlainErrorPainter(const TrendErrorRangeInput &)>(
      [](const TrendErrorRangeInput &) { return TrendPlainErrorPainter{}; });
  return fn;
}

// TrendChart::setData starts an animation only when this finds a difference, so a field missing
// from the list changes without one. The two y bounds go through sameBound because they may be
// NaN.
bool TrendChartSpec::operator==(const TrendChartSpec &o) const {
  return barGroups == o.barGroups && groupsSpace == o.groupsSpace && alignment == o.alignment &&
         titlesData == o.titlesData && barTouchData == o.barTouchData && sameBound(maxY, o.maxY) &&
         sameBound(minY, o.minY) && baselineY == o.baselineY && gridData == o.gridData &&
         borderData == o.borderData && rangeAnnotations == o.rangeAnnotations &&
         backgroundColor == o.backgroundColor && extraLinesData == o.extraLinesData &&
         rotationQuarterTurns == o.rotationQuarterTurns && errorIndicatorData == o.errorIndicatorData;
}

// Only fields listed in Changes can be replaced this way. Passing NaN for minY or maxY is a real
// change and makes that bound unset again.
TrendChartSpec TrendChartSpec::copyWith(Changes c) const {
  TrendChartSpec s = *this;
  if (c.barGroups)
    s.barGroups = std::move(*c.barGroups);
  if (c.barTouchData)
    s.barTouchData = std::move(*c.barTouchData);
  if (c.minY)
    s.minY = *c.minY;
  if (c.maxY)
    s.maxY = *c.maxY;
  if (c.gridData)
    s.gridData = std::move(*c.gridData);
  if (c.titlesData)
    s.titlesData = std::move(*c.titlesData);
  if (c.borderData)
    s.borderData = std::move(*c.borderData);
  if (c.baselineY)
    s.baselineY = *c.baselineY;
  if (c.backgroundColor)
    s.backgroundColor = *c.backgroundColor;
  if (c.groupsSpace)
    s.groupsSpace = *c.groupsSpace;
  return s;
}

// Alignment, touch handling, rotation and error indicators are not blended and take the target's
// values from the first instant. The bounds are blended along with the rods, so the scale moves in
// step with the bars.
TrendChartSpec TrendChartSpec::lerp(const TrendChartSpec &a, const TrendChartSpec &b, double t) {
  TrendChartSpec s = b;
  s.barGroups = lerpTrendGroups(a.barGroups, b.barGroups, t);
  s.groupsSpace = lerpDouble(a.groupsSpace, b.groupsSpace, t);
  s.maxY = lerpDouble(a.maxY, b.maxY, t);
  s.minY = lerpDouble(a.minY, b.minY, t);
  s.baselineY = lerpDouble(a.baselineY, b.baselineY, t);
  s.titlesData = TrendSideLabels::lerp(a.titlesData, b.titlesData, t);
  s.rangeAnnotations = ValueBands::lerp(a.rangeAnnotations, b.rangeAnnotations, t);
  s.gridData = TrendGridSpec::lerp(a.gridData, b.gridData, t);
  s.borderData = TrendFrameSpec::lerp(a.borderData, b.borderData, t);
  s.extraLinesData = MarkerLines::lerp(a.extraLinesData, b.extraLinesData, t);
  s.backgroundColor = lerpColor(a.backgroundColor, b.backgroundColor, t);
  return s;
}

// Halves round away from zero: from 2 to 5 at t = 0.5 gives 3.5 and so 4, and from 0 to -3 gives
// -2. The difference is taken in int and must fit there.
int lerpInt(int a, int b, double t) {
  return int(std::round(a + (b - a) * t));
}

std::vector<int> lerpIntList(const std::vector<int> &a, const std::vector<int> &b, double t) {
  return lerpList(a, b, t, [](int x, int y, double f) { return lerpInt(x, y, f); });
}

std::optional<std::vector<int>> lerpIntList(const std::optional<std::vector<int>> &a,
                                            const std::optional<std::vector<int>> &b, double t) {
  return lerpList(a, b, t, [](int x, int y, double f) { return lerpInt(x, y, f); });
}

// Together with the two functions below this forms the descent through nested lists: blending a
// group blends its rods, and blending a rod blends its segments.
std::vector<TrendBarGroup> lerpTrendGroups(const std::vector<TrendBarGroup> &a,
                                           const std::vector<TrendBarGroup> &b, double t) {
  return lerpList(a, b, t, &TrendBarGroup::lerp);
}

std::vector<TrendBar> lerpTrendBars(const std::vector<TrendBar> &a, const std::vector<TrendBar> &b,
                                    double t) {
  return lerpList(a, b, t, &TrendBar::lerp);
}

std::vector<TrendBarSegment> lerpTrendSegments(const std::vector<TrendBarSegment> &a,
                                               const std::vector<TrendBarSegment> &b, double t) {
  return lerpList(a, b, t, &TrendBarSegment::lerp);
}

namespace TrendChartSpecX {
// Spreads the groups so that the first touches the left edge and the last the right one. Three
// groups 20 wide in a view of 300 leave gaps of (300 - 60) / 2 = 120 and have their centres at 10,
// 150 and 290. Groups wider in total than the view get a negative gap and overlap.
std::vector<double> groupCentres(const TrendChartSpec &data, double viewWidth) {
  const std::size_t n = data.barGroups.size();
  std::vector<double> centres;
  centres.reserve(n);
  if (n == 0)
    return centres;
  double sumWidth = 0;
  for (const TrendBarGroup &g : data.barGroups)
    sumWidth += g.width();
  // A single group has no gap to share; it stays at the left edge.
  const double eachSpace = n > 1 ? (viewWidth - sumWidth) / double(n - 1) : 0;
  // tempX walks from edge to edge: half a width and the gap lead to the centre that is stored, and
  // the other half to the group's right edge.
  double tempX = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = data.barGroups[i].width();
    tempX += w / 2;
    if (i > 0)
      tempX += eachSpace;
    centres.push_back(tempX);
    tempX += w / 2;
  }
  return centres;
}
} // namespace TrendChartSpecX

namespace TrendBounds {
// Returns the smallest and the largest end of all rods, lower bound first. Both ends count, so
// rods from 0 to 5 and from 0 to 12 give 0 and 12.
std::pair<double, double> valueBounds(const std::vector<TrendBarGroup> &groups) {
  // The search starts from a real rod, because starting from 0 would force 0 into a range such as
  // 40 to 60. Without any rod the range is 0 to 0.
  auto first =
      std::find_if(groups.begin(), groups.end(), [](const TrendBarGroup &g) { return !g.barRods.empty(); });
  if (first == groups.end())
    return {0, 0};
  const TrendBar &rod = first->barRods.front();
  // A NaN may slip through std::max or std::min here, but the loop visits this rod again and
  // catches it.
  double maxY = std::max(rod.fromY, rod.toY);
  double minY = std::min(rod.fromY, rod.toY);
  // NaN spreads, so a rod without a value leaves the bounds without one.
  auto larger = [](double a, double b) {
    // Comparisons with NaN are false, so std::max alone would keep or lose it depending on the
    // order of its arguments.
    return std::isnan(a) || std::isnan(b) ? kUnsetBound : std::max(a, b);
  };
  auto smaller = [](double a, double b) {
    return std::isnan(a) || std::isnan(b) ? kUnsetBound : std::min(a, b);
  };
  for (const TrendBarGroup &g : groups)
    for (const TrendBar &r : g.barRods) {
      maxY = larger(maxY, r.fromY);
      minY = smaller(minY, r.fromY);
      maxY = larger(maxY, r.toY);
      minY = smaller(minY, r.toY);
    }
  return {minY, maxY};
}
} // namespace TrendBounds

} // namespace zarizo
