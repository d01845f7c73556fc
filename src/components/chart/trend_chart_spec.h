#pragma once

// The immutable description of a bar chart: its values, defaults, value
// equality and the interpolation between two descriptions that drives the
// chart's implicit animation. Equality is part of the contract: the plot
// repaints only when a new description differs by value.
#include "components/chart/chart_geometry.h"
#include "components/chart/side_label_view.h"
#include "config/theme/text_style.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zarizo {

enum class BarSpread { start, end, center, spaceEvenly, spaceAround, spaceBetween };
enum class TooltipSide { automatic, top, bottom };
enum class TrendHAlign { center, left, right };
enum class TrendZoomAxis { none, horizontal, vertical, free };
QString toString(BarSpread v);
QString toString(TooltipSide v);
QString toString(TrendHAlign v);
QString toString(TrendZoomAxis v);

// The toolkit's blue-grey swatch colour.
QColor chartBlueGrey();

inline constexpr double kUnsetBound = std::numeric_limits<double>::quiet_NaN();

struct TrendPoint {
  double x = 0, y = 0;
  std::optional<std::pair<double, double>> xError = std::nullopt, yError = std::nullopt;

  static TrendPoint nullSpot() { return {kUnsetBound, kUnsetBound}; }
  bool isNull() const { return std::isnan(x) && std::isnan(y); }
  // Two null spots are equal; error ranges do not take part.
  bool operator==(const TrendPoint &o) const { return (isNull() && o.isNull()) || (x == o.x && y == o.y); }
  QString toString() const;
};
std::size_t qHash(const TrendPoint &p, std::size_t seed = 0);

struct TrendGuideLine {
  QColor color;
  std::optional<std::vector<QColor>> gradient;
  double strokeWidth = 2;
  std::optional<std::vector<int>> dashArray;
  bool operator==(const TrendGuideLine &) const = default;
};

struct TrendBarBackdrop {
  bool show = false;
  double fromY = 0;
  double toY = 0;
  QColor color = chartBlueGrey();
  bool operator==(const TrendBarBackdrop &) const = default;
  static TrendBarBackdrop lerp(const TrendBarBackdrop &a, const TrendBarBackdrop &b, double t);
};

// Stacked segments never occur here; the type only keeps the list typed.
struct TrendBarSegment {
  bool operator==(const TrendBarSegment &) const = default;
  static TrendBarSegment lerp(const TrendBarSegment &, const TrendBarSegment &b, double) { return b; }
};

// One bar. Its corners and outline are limited to half its width when it is
// made, so no paint has to do it.
struct TrendBar {
  struct Args {
    double fromY = 0;
    double toY = 0;
    QColor color = QColor();
    double width = 8;
    ChartBorderRadius borderRadius = {};
    std::optional<std::vector<int>> borderDashArray = std::nullopt;
    std::optional<ChartBorderSide> borderSide = std::nullopt;
    TrendBarBackdrop backdrop = {};
    std::vector<TrendBarSegment> stackSegments = {};
  };
  explicit TrendBar(Args args);

  double fromY;
  double toY;
  QColor color;
  double width;
  ChartBorderRadius borderRadius;
  std::optional<std::vector<int>> borderDashArray;
  ChartBorderSide borderSide;
  TrendBarBackdrop backdrop;
  std::vector<TrendBarSegment> stackSegments;

  bool operator==(const TrendBar &o) const {
    return fromY == o.fromY && toY == o.toY && width == o.width && borderRadius == o.borderRadius &&
           borderDashArray == o.borderDashArray && borderSide == o.borderSide && backdrop == o.backdrop &&
           stackSegments == o.stackSegments && color == o.color;
  }
  static TrendBar lerp(const TrendBar &a, const TrendBar &b, double t);
};

struct TrendBarGroup {
  int x = 0;
  bool groupVertically = false;
  std::vector<TrendBar> barRods;
  double barsSpace = 2;
  std::vector<int> shownTooltips;

  // The rods side by side with barsSpace between them.
  double width() const;
  bool operator==(const TrendBarGroup &) const = default;

  struct Changes {
    std::optional<int> x = std::nullopt;
    std::optional<std::vector<TrendBar>> barRods = std::nullopt;
    std::optional<double> barsSpace = std::nullopt;
    std::optional<std::vector<int>> shownTooltips = std::nullopt;
  };
  TrendBarGroup copyWith(Changes c) const;
  static TrendBarGroup lerp(const TrendBarGroup &a, const TrendBarGroup &b, double t);
};

struct TrendTooltipText {
  QString text;
  TextStyle textStyle = {};
  Qt::Alignment textAlign = Qt::AlignHCenter;
  Qt::LayoutDirection textDirection = Qt::LeftToRight;
  std::vector<QString> children = {};
  bool operator==(const TrendTooltipText &) const = default;
};

struct TrendTooltipSpec {
  std::optional<ChartBorderRadius> tooltipBorderRadius;
  ChartInsets tooltipPadding = ChartInsets::symmetric(16, 8);
  double tooltipMargin = 16;
  TrendHAlign tooltipHorizontalAlignment = TrendHAlign::center;
  double tooltipHorizontalOffset = 0;
  double maxContentWidth = 120;
  ChartCallback<std::optional<TrendTooltipText>(const TrendBarGroup &, int, const TrendBar &, int)>
      getTooltipItem;
  bool fitInsideHorizontally = false;
  bool fitInsideVertically = false;
  TooltipSide direction = TooltipSide::automatic;
  double rotateAngle = 0;
  ChartBorderSide tooltipBorder = ChartBorderSide::none();
  ChartCallback<QColor(const TrendBarGroup &)> getTooltipColor;

  // Circular 4 on every corner when none is stored.
  ChartBorderRadius borderRadius() const {
    return tooltipBorderRadius.value_or(ChartBorderRadius::circular(4));
  }
  // The direction does not take part.
  bool operator==(const TrendTooltipSpec &o) const;
};

struct HitPoint {
  TrendPoint spot;
  QPointF offset;
};

struct TrendHit : HitPoint {
  TrendBarGroup touchedBarGroup;
  int touchedBarGroupIndex = -1;
  TrendBar touchedRodData{TrendBar::Args{}};
  int touchedRodDataIndex = -1;
  std::optional<TrendBarSegment> touchedStackItem;
  int touchedStackItemIndex = -1;
  bool operator==(const TrendHit &o) const {
    return touchedBarGroup == o.touchedBarGroup && touchedBarGroupIndex == o.touchedBarGroupIndex &&
           touchedRodData == o.touchedRodData && touchedRodDataIndex == o.touchedRodDataIndex &&
           touchedStackItem == o.touchedStackItem && touchedStackItemIndex == o.touchedStackItemIndex &&
           spot == o.spot && offset == o.offset;
  }
};

struct TrendHitResult {
  std::optional<TrendHit> spot;
};

// The pointer events the plot reports, one kind per recogniser callback.
enum class TrendEventKind {
  panDown,
  panStart,
  panUpdate,
  panEnd,
  panCancel,
  tapDown,
  tapUp,
  tapCancel,
  longPressStart,
  longPressMoveUpdate,
  longPressEnd,
  pointerEnter,
  pointerHover,
  pointerExit,
};

struct TrendPointerEvent {
  TrendEventKind kind = TrendEventKind::pointerHover;
  // In the plot's logical pixels; none for pan end, pan cancel and tap cancel.
  std::optional<QPointF> localPosition;
  // False for the events that end an interaction.
  bool isActivePointer() const;
};

using TrendTouchCallback =
    ChartCallback<void(const TrendPointerEvent &, const std::optional<TrendHitResult> &)>;

struct TrendTouchSpec {
  bool enabled = true;
  TrendTouchCallback touchCallback;
  // Always none: the plot keeps the cursor of what lies behind it.
  ChartCallback<Qt::CursorShape(const TrendPointerEvent &, const std::optional<TrendHitResult> &)>
      mouseCursorResolver;
  std::optional<int> longPressDuration;
  TrendTooltipSpec touchTooltipData;
  ChartInsets hitSlop = ChartInsets::all(4);
  bool hitIncludesBackdrop = false;
  bool ownTooltipHandling = true;
  bool operator==(const TrendTouchSpec &) const = default;
  TrendTouchSpec withTouchCallback(TrendTouchCallback callback) const {
    TrendTouchSpec copy = *this;
    copy.touchCallback = std::move(callback);
    return copy;
  }
};

struct SideLabelSpec {
  bool showTitles = false;
  ChartCallback<SideLabelView(double, const LabelMeta &)> getTitlesWidget = defaultTitleBuilder();
  double reservedSize = 22;
  std::optional<double> interval;
  bool minIncluded = true;
  bool maxIncluded = true;
  bool operator==(const SideLabelSpec &) const = default;
  bool showsTitles() const { return showTitles && reservedSize != 0; }
  static SideLabelSpec lerp(const SideLabelSpec &a, const SideLabelSpec &b, double t);
  // defaultGetTitle, one shared instance so that defaults compare equal.
  static const ChartCallback<SideLabelView(double, const LabelMeta &)> &defaultTitleBuilder();
};

struct AxisLabelSpec {
  // An axis name is never set, so it is only a flag here.
  bool axisNameWidget = false;
  double axisNameSize = 16;
  SideLabelSpec sideTitles;
  bool drawBelowEverything = true;
  bool operator==(const AxisLabelSpec &) const = default;
  // The strip's thickness, 0 without titles.
  double totalReservedSize() const { return sideTitles.showsTitles() ? sideTitles.reservedSize : 0; }
  static AxisLabelSpec lerp(const AxisLabelSpec &a, const AxisLabelSpec &b, double t);
};

struct TrendSideLabels {
  bool show = true;
  AxisLabelSpec leftTitles;
  AxisLabelSpec topTitles;
  AxisLabelSpec rightTitles;
  AxisLabelSpec bottomTitles;
  bool operator==(const TrendSideLabels &) const = default;
  const AxisLabelSpec &of(PlotSide side) const;
  ChartInsets allSidesPadding() const;
  static TrendSideLabels lerp(const TrendSideLabels &a, const TrendSideLabels &b, double t);
};

struct TrendGridSpec {
  bool show = true;
  bool drawHorizontalLine = true;
  std::optional<double> horizontalInterval;
  ChartCallback<TrendGuideLine(double)> getDrawingHorizontalLine = defaultGridLine();
  ChartCallback<bool(double)> checkToShowHorizontalLine = showAllGrids();
  bool drawVerticalLine = true;
  std::optional<double> verticalInterval;
  ChartCallback<TrendGuideLine(double)> getDrawingVerticalLine = defaultGridLine();
  ChartCallback<bool(double)> checkToShowVerticalLine = showAllGrids();
  bool operator==(const TrendGridSpec &) const = default;
  static TrendGridSpec lerp(const TrendGridSpec &a, const TrendGridSpec &b, double t);

  static const ChartCallback<bool(double)> &showAllGrids();
  // Blue-grey, 0.4 wide, 8 on and 4 off.
  static const ChartCallback<TrendGuideLine(double)> &defaultGridLine();
};

struct TrendFrameSpec {
  bool show = true;
  ChartBorder border;
  bool operator==(const TrendFrameSpec &) const = default;
  bool isVisible() const;
  // The side widths, whether or not the border shows.
  ChartInsets allSidesPadding() const;
  static TrendFrameSpec lerp(const TrendFrameSpec &a, const TrendFrameSpec &b, double t);
};
// False when every side has width 0, else true when any side's colour shows.
bool isVisible(const ChartBorder &border);

// Shaded ranges and extra lines never occur here; their element types only
// keep the lists typed.
struct ValueBandY {
  bool operator==(const ValueBandY &) const = default;
  static ValueBandY lerp(const ValueBandY &, const ValueBandY &b, double) { return b; }
};
struct ValueBandX {
  bool operator==(const ValueBandX &) const = default;
  static ValueBandX lerp(const ValueBandX &, const ValueBandX &b, double) { return b; }
};
struct MarkerLineY {
  bool operator==(const MarkerLineY &) const = default;
  static MarkerLineY lerp(const MarkerLineY &, const MarkerLineY &b, double) { return b; }
};
struct MarkerLineX {
  bool operator==(const MarkerLineX &) const = default;
  static MarkerLineX lerp(const MarkerLineX &, const MarkerLineX &b, double) { return b; }
};

struct ValueBands {
  std::vector<ValueBandY> horizontalRangeAnnotations;
  std::vector<ValueBandX> verticalRangeAnnotations;
  bool operator==(const ValueBands &) const = default;
  static ValueBands lerp(const ValueBands &a, const ValueBands &b, double t);
};

struct MarkerLines {
  std::vector<MarkerLineY> horizontalLines;
  std::vector<MarkerLineX> verticalLines;
  bool extraLinesOnTop = true;
  bool operator==(const MarkerLines &) const = default;
  static MarkerLines lerp(const MarkerLines &a, const MarkerLines &b, double t);
};

struct TrendErrorRangeInput {};

// Error bars are never drawn here; the settings only take part in equality.
struct TrendPlainErrorPainter {
  QColor lineColor = QColor(255, 255, 255);
  double lineWidth = 1;
  double capLength = 8;
  double crossAxisCapLength = 0;
  bool showErrorTexts = false;
  TextStyle errorTextStyle = defaultErrorTextStyle();
  Qt::LayoutDirection errorTextDirection = Qt::LeftToRight;
  bool operator==(const TrendPlainErrorPainter &) const = default;
  static TextStyle defaultErrorTextStyle();
};

struct TrendErrorBars {
  bool show = true;
  ChartCallback<TrendPlainErrorPainter(const TrendErrorRangeInput &)> painter = defaultErrorPainter();
  bool operator==(const TrendErrorBars &) const = default;
  static const ChartCallback<TrendPlainErrorPainter(const TrendErrorRangeInput &)> &defaultErrorPainter();
  static TrendErrorBars lerp(const TrendErrorBars &, const TrendErrorBars &b, double) { return b; }
};

// A bar chart: the axis plot fields and the bar fields in one value.
struct TrendChartSpec {
  // Axis plot
  TrendFrameSpec borderData;
  TrendGridSpec gridData;
  TrendSideLabels titlesData;
  ValueBands rangeAnnotations;
  double minX = 0;
  double maxX = 1;
  double baselineX = 0;
  // NaN: filled in from the rods by the chart.
  double minY = kUnsetBound;
  double maxY = kUnsetBound;
  double baselineY = 0;
  QColor backgroundColor = QColor(0, 0, 0, 0);
  MarkerLines extraLinesData;
  int rotationQuarterTurns = 0;
  // Bars
  std::vector<TrendBarGroup> barGroups;
  double groupsSpace = 16;
  BarSpread alignment = BarSpread::spaceBetween;
  TrendTouchSpec barTouchData;
  TrendErrorBars errorIndicatorData;

  // The x-axis numbers are fixed for bars and do not take part. NaN bounds
  // compare equal to each other.
  bool operator==(const TrendChartSpec &o) const;

  struct Changes {
    std::optional<std::vector<TrendBarGroup>> barGroups = std::nullopt;
    std::optional<TrendTouchSpec> barTouchData = std::nullopt;
    std::optional<double> minY = std::nullopt;
    std::optional<double> maxY = std::nullopt;
    std::optional<TrendGridSpec> gridData = std::nullopt;
    std::optional<TrendSideLabels> titlesData = std::nullopt;
    std::optional<TrendFrameSpec> borderData = std::nullopt;
    std::optional<double> baselineY = std::nullopt;
    std::optional<QColor> backgroundColor = std::nullopt;
    std::optional<double> groupsSpace = std::nullopt;
  };
  TrendChartSpec copyWith(Changes c) const;
  static TrendChartSpec lerp(const TrendChartSpec &a, const TrendChartSpec &b, double t);
};

// a + (b - a) * t, rounded half away from zero.
int lerpInt(int a, int b, double t);

// Same lengths: element by element. Different lengths: b's length, each
// element interpolated from a's element where a has one, else standing in
// its final form.
template <class T, class Lerp>
std::vector<T> lerpList(const std::vector<T> &a, const std::vector<T> &b, double t, Lerp lerp) {
  std::vector<T> out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size(); ++i)
    out.push_back(i < a.size() ? lerp(a[i], b[i], t) : lerp(b[i], b[i], t));
  return out;
}
template <class T, class Lerp>
std::optional<std::vector<T>> lerpList(const std::optional<std::vector<T>> &a,
                                       const std::optional<std::vector<T>> &b, double t, Lerp lerp) {
  if (!a || !b)
    return b;
  return lerpList(*a, *b, t, lerp);
}
std::vector<int> lerpIntList(const std::vector<int> &a, const std::vector<int> &b, double t);
std::optional<std::vector<int>> lerpIntList(const std::optional<std::vector<int>> &a,
                                            const std::optional<std::vector<int>> &b, double t);
std::vector<TrendBarGroup> lerpTrendGroups(const std::vector<TrendBarGroup> &a,
                                           const std::vector<TrendBarGroup> &b, double t);
std::vector<TrendBar> lerpTrendBars(const std::vector<TrendBar> &a, const std::vector<TrendBar> &b, double t);
std::vector<TrendBarSegment> lerpTrendSegments(const std::vector<TrendBarSegment> &a,
                                               const std::vector<TrendBarSegment> &b, double t);

// Between two descriptions: exactly begin at 0 and end at 1.
struct TrendChartSpecTween {
  std::optional<TrendChartSpec> begin;
  std::optional<TrendChartSpec> end;
  TrendChartSpec lerp(double t) const { return TrendChartSpec::lerp(*begin, *end, t); }
  TrendChartSpec transform(double t) const {
    if (t == 0)
      return *begin;
    if (t == 1)
      return *end;
    return lerp(t);
  }
};

namespace TrendChartSpecX {
// The centre x of every group over a plot `viewWidth` wide: the first group
// touches the left edge, the last the right edge, with equal gaps between.
std::vector<double> groupCentres(const TrendChartSpec &data, double viewWidth);
} // namespace TrendChartSpecX

namespace TrendBounds {
// The smallest and largest rod value over all groups; (0, 0) without rods.
std::pair<double, double> valueBounds(const std::vector<TrendBarGroup> &groups);
} // namespace TrendBounds

} // namespace zarizo
