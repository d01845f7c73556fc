/*
 * Paints a bar chart and finds the bar under a pointer, converting data values to plot pixels on
 * the way. A paint runs background, grid, bars and optional tooltips in that order, and keeps the
 * bar centres it laid out so that later hit tests look where the bars were drawn. Painted bars and
 * the value scale come from the holder's data, while tooltip settings and hit candidates come from
 * its targetData. Pens, brushes and the shadow cache are members reused between calls, so each
 * step sets the colours it needs before drawing. The blur helpers at the end soften the tooltip
 * shadow's mask.
 */
#include "components/chart/trend_painter.h"

#include "components/chart/chart_utils.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zarizo {

namespace {
// In logical pixels; drawShadow multiplies it by the device scale. Together with kShadowDrop it
// also fixes shadowReach, so changing either one changes the area tooltipBounds reports.
constexpr double kShadowSigma = 12;
constexpr double kShadowDrop = 4;
constexpr double kShadowAlpha = 0.25;

// Both conditions must hold: a wide but transparent side and a coloured side of width 0 both count
// as no outline.
bool drawsStroke(const ChartBorderSide &side) {
  return side.width > 0 && side.color.alpha() > 0;
}

// An unset callback falls back to the default grid line, so the dereference never meets an empty
// one.
TrendGuideLine styleAt(const ChartCallback<TrendGuideLine(double)> &style, double value) {
  return (*(style ? style : TrendGridSpec::defaultGridLine()))(value);
}
} // namespace

// --- PlotCanvas ---------------------------------------------------------

void PlotCanvas::drawRRect(const QPainterPath &rrect, const QBrush &brush) {
  // The brush goes straight into the call, so the painter's own current brush and pen are neither
  // used nor changed.
  painter_.fillPath(rrect, brush);
}

void PlotCanvas::drawRect(const QRectF &rect, const QBrush &brush) {
  painter_.fillRect(rect, brush);
}

void PlotCanvas::drawPath(const QPainterPath &path, const QPen &pen) {
  painter_.strokePath(path, pen);
}

void PlotCanvas::fillPath(const QPainterPath &path, const QBrush &brush) {
  painter_.fillPath(path, brush);
}

void PlotCanvas::clipRect(const QRectF &rect) {
  // Intersecting means a nested clip can only shrink the visible area; it widens again only
  // through the matching restore().
  painter_.setClipRect(rect, Qt::IntersectClip);
}

void PlotCanvas::save() {
  painter_.save();
}

void PlotCanvas::restore() {
  painter_.restore();
}

void PlotCanvas::drawDashedLine(QPointF from, QPointF to, const QPen &pen,
                                const std::optional<std::vector<int>> &dashArray) {
  QPainterPath path;
  path.moveTo(from);
  path.lineTo(to);
  painter_.strokePath(DashMaker::toDashedPath(path, dashArray), pen);
}

// Turns whatever draw() paints about the centre of a box of the given size at drawOffset, by an
// angle in degrees. The closing translate undoes the pivot, so draw() keeps using ordinary plot
// coordinates, and rotationOffset shifts the turned result. The save and restore pair also drops
// any font or pen that draw() sets.
void PlotCanvas::drawRotated(const QSizeF &size, QPointF rotationOffset, QPointF drawOffset, double angle,
                             const std::function<void()> &draw) {
  painter_.save();
  const QPointF half(size.width() / 2, size.height() / 2);
  painter_.translate(rotationOffset + drawOffset + half);
  painter_.rotate(angle);
  painter_.translate(-(drawOffset + half));
  draw();
  painter_.restore();
}

// --- TrendPainter -------------------------------------------------------

TrendPainter::TrendPainter() {
  // The pens stay solid because dashes arrive already cut into the path. Flat caps matter for the
  // same reason: a square cap would lengthen each dash by half the pen width at both ends and eat
  // into the gaps.
  gridPaint_.setStyle(Qt::SolidLine);
  gridPaint_.setCapStyle(Qt::FlatCap);
  barStrokePaint_.setStyle(Qt::SolidLine);
  barStrokePaint_.setCapStyle(Qt::FlatCap);
  // Mitred joins keep the outline's corners sharp on bars without rounding.
  barStrokePaint_.setJoinStyle(Qt::MiterJoin);
  backgroundPaint_.setStyle(Qt::SolidPattern);
  barPaint_.setStyle(Qt::SolidPattern);
  bgTouchTooltipPaint_ = QBrush(QColor(255, 255, 255));
  borderTouchTooltipPaint_ = QPen(QColor(0, 0, 0, 0), 1);
}

// Maps minX to 0 and maxX to the usable width. An empty range gives 0 instead of dividing by zero.
double TrendPainter::getPixelX(double x, const QSizeF &viewSize, const PaintInputs &holder) const {
  const TrendChartSpec &d = *holder.data;
  const double w = holder.getChartUsableSize(viewSize).width();
  const double range = d.maxX - d.minX;
  return range == 0 ? 0 : (x - d.minX) / range * w;
}

// Pixels grow downwards while values grow upwards, hence the subtraction from h. With bounds 0 to
// 10 and a height of 200, the value 4 lands at 200 - 0.4 * 200 = 120. Values outside the bounds
// are not clamped and fall outside the plot.
double TrendPainter::getPixelY(double y, const QSizeF &viewSize, const PaintInputs &holder) const {
  const TrendChartSpec &d = *holder.data;
  const double h = holder.getChartUsableSize(viewSize).height();
  // A flat range puts every value on the bottom edge and avoids a division by zero.
  if (d.maxY == d.minY)
    return h;
  return h - (y - d.minY) / (d.maxY - d.minY) * h;
}

// Later steps cover earlier ones, so the order decides what stays visible. Pass drawTooltips as
// false when the tooltips are painted separately through paintTooltips.
void TrendPainter::paint(PlotCanvas &canvas, const PaintInputs &holder, bool drawTooltips) {
  drawBackground(canvas, holder);
  drawGrid(canvas, holder);
  const TrendChartSpec &data = *holder.data;
  if (data.barGroups.empty())
    return;
  const double width = holder.getChartUsableSize(canvas.size()).width();
  // Stored for handleTouch, which then tests against the centres of this paint.
  positions_ = layoutGroupsAndBars(TrendChartSpecX::groupCentres(data, width), data.barGroups);
  drawBars(canvas, *positions_, holder);
  if (drawTooltips)
    paintTooltips(canvas, holder);
}

void TrendPainter::paintTooltips(PlotCanvas &canvas, const PaintInputs &holder) {
  const TrendChartSpec &data = *holder.data;
  if (data.barGroups.empty())
    return;
  // Worked out afresh: the tooltips may be painted apart from the plot.
  const double width = holder.getChartUsableSize(canvas.size()).width();
  const auto positions = layoutGroupsAndBars(TrendChartSpecX::groupCentres(data, width), data.barGroups);
  // Settings come from the target while the groups come from the shown data, so during an
  // animation a new tooltip style applies at once although the bars are still moving.
  const TrendTooltipSpec &tooltipData = holder.targetData->barTouchData.touchTooltipData;
  for (std::size_t i = 0; i < data.barGroups.size(); ++i) {
    const TrendBarGroup &group = data.barGroups[i];
    // Walks the rods rather than shownTooltips, so tooltips stack in rod order, a repeated index
    // draws once and an index without a rod is ignored.
    for (std::size_t j = 0; j < group.barRods.size(); ++j)
      if (std::find(group.shownTooltips.begin(), group.shownTooltips.end(), int(j)) !=
          group.shownTooltips.end())
        drawTouchTooltip(canvas, positions, tooltipData, group, int(i), group.barRods[j], int(j), holder);
  }
}

// Three sigmas on each side, shifted down by the drop: 36 left and right, 32 above and 40 below.
QMarginsF TrendPainter::shadowReach() {
  const double r = std::ceil(3 * kShadowSigma);
  return {r, r - kShadowDrop, r, r + kShadowDrop};
}

// The area the shown tooltips cover, shadows included, in the same coordinates paintTooltips draws
// in. It is a null rectangle when no tooltip shows.
QRectF TrendPainter::tooltipBounds(const QSizeF &viewSize, const PaintInputs &holder) {
  const TrendChartSpec &data = *holder.data;
  QRectF bounds;
  if (data.barGroups.empty())
    return bounds;
  const double width = holder.getChartUsableSize(viewSize).width();
  const auto positions = layoutGroupsAndBars(TrendChartSpecX::groupCentres(data, width), data.barGroups);
  const TrendTooltipSpec &tooltipData = holder.targetData->barTouchData.touchTooltipData;
  for (std::size_t i = 0; i < data.barGroups.size(); ++i) {
    const TrendBarGroup &group = data.barGroups[i];
    for (int j : group.shownTooltips) {
      // The indices come from the description and are used to subscript both the positions and the
      // rods, so a negative or too large one is passed over.
      if (j < 0 || std::size_t(j) >= group.barRods.size())
        continue;
      // Uniting with the initially null rectangle yields the first box itself, so the origin is
      // not pulled into the result. Repeated indices do no harm here.
      if (auto g = tooltipGeometry(positions[i][std::size_t(j)], tooltipData, group, int(i),
                                   group.barRods[std::size_t(j)], j, viewSize, holder))
        bounds |= g->box.marginsAdded(shadowReach());
    }
  }
  return bounds;
}

void TrendPainter::drawBackground(PlotCanvas &canvas, const PaintInputs &holder) {
  const QColor color = holder.data->backgroundColor;
  if (color.alpha() == 0)
    return;
  backgroundPaint_.setColor(color);
  canvas.drawRect(QRectF(QPointF(0, 0), canvas.size()), backgroundPaint_);
}

// Lines span the full canvas, while their positions come from the usable size through getPixelX
// and getPixelY. Each value first passes the optional check callback and then gets its own style.
void TrendPainter::drawGrid(PlotCanvas &canvas, const PaintInputs &holder) {
  const TrendChartSpec &data = *holder.data;
  const TrendGridSpec &grid = data.gridData;
  if (!grid.show)
    return;
  const double W = canvas.size().width(), H = canvas.size().height();
  const QSizeF viewSize = canvas.size();
  auto drawLine = [&](const TrendGuideLine &style, QPointF from, QPointF to) {
    // A zero-width pen would be a one-pixel cosmetic line in Qt.
    if (style.strokeWidth <= 0 || style.color.alpha() == 0)
      return;
    gridPaint_.setColor(style.color);
    gridPaint_.setWidthF(style.strokeWidth);
    canvas.drawDashedLine(from, to, gridPaint_, style.dashArray);
  };
  // A step that does not advance would never end.
  auto usable = [](double interval) { return std::isfinite(interval) && interval > 0; };
  if (grid.drawVerticalLine) {
    // value_or evaluates its argument first, so pickInterval runs even when an interval is set.
    const double interval =
        grid.verticalInterval.value_or(ChartUtils::pickInterval(W, data.maxX - data.minX));
    if (usable(interval))
      for (double v : AxisSteps::stepValues(data.minX, false, data.maxX, false, data.baselineX, interval)) {
        if (grid.checkToShowVerticalLine && !(*grid.checkToShowVerticalLine)(v))
          continue;
        const double x = getPixelX(v, viewSize, holder);
        drawLine(styleAt(grid.getDrawingVerticalLine, v), {x, 0}, {x, H});
      }
  }
  // Unset value bounds are NaN and would give no meaningful steps or pixels, so horizontal lines
  // wait until both bounds are finite.
  if (grid.drawHorizontalLine && std::isfinite(data.minY) && std::isfinite(data.maxY)) {
    const double interval =
        grid.horizontalInterval.value_or(ChartUtils::pickInterval(H, data.maxY - data.minY));
    if (usable(interval))
      for (double v : AxisSteps::stepValues(data.minY, false, data.maxY, false, data.baselineY, interval)) {
        if (grid.checkToShowHorizontalLine && !(*grid.checkToShowHorizontalLine)(v))
          continue;
        const double y = getPixelY(v, viewSize, holder);
        drawLine(styleAt(grid.getDrawingHorizontalLine, v), {0, y}, {W, y});
      }
  }
}

// Gives the centre x of each rod, group by group, with each group centred on its entry in groupsX.
// For a centre of 100 and two rods 8 wide with a space of 2, the group is 18 wide and the centres
// are 100 - 9 + 4 = 95 and 100 - 9 + 10 + 4 = 105.
std::vector<BarCentres> TrendPainter::layoutGroupsAndBars(const std::vector<double> &groupsX,
                                                          const std::vector<TrendBarGroup> &barGroups) const {
  // The loop indexes both lists with one counter, so unequal lengths must stop here.
  if (groupsX.size() != barGroups.size())
    throw std::logic_error("inconsistent state groupsX.length != barGroups.length");
  std::vector<BarCentres> out;
  out.reserve(barGroups.size());
  for (std::size_t i = 0; i < barGroups.size(); ++i) {
    const TrendBarGroup &group = barGroups[i];
    const double groupWidth = group.width();
    BarCentres centres;
    centres.reserve(group.barRods.size());
    double tempX = 0;
    for (const TrendBar &rod : group.barRods) {
      centres.push_back(groupsX[i] - groupWidth / 2 + tempX + rod.width / 2);
      tempX += rod.width + group.barsSpace;
    }
    out.push_back(std::move(centres));
  }
  return out;
}

// The rectangle a rod fills, or none when it has no length. The end at fromY is held inside the
// value range; the end at toY is not.
std::optional<QRectF> TrendPainter::rodRect(double x, const TrendBar &rod, const QSizeF &viewSize,
                                            const PaintInputs &holder) const {
  if (rod.toY == rod.fromY)
    return std::nullopt;
  const TrendChartSpec &d = *holder.data;
  const ChartBorderRadius &r = rod.borderRadius;
  // The least height at which the upper and lower corners fit without overlapping.
  const double cornerHeight = std::max(r.topLeft.y, r.topRight.y) + std::max(r.bottomLeft.y, r.bottomRight.y);
  double top, bottom;
  if (rod.toY > rod.fromY) {
    // A very short bar grows away from its base. With a bottom at 200, toY at 198 and corners
    // needing 4, the top moves up to 196.
    bottom = getPixelY(std::max(d.minY, rod.fromY), viewSize, holder);
    top = std::min(getPixelY(rod.toY, viewSize, holder), bottom - cornerHeight);
  } else {
    // Mirror case for a bar that points down: its base is the top edge, and any extra height is
    // added below.
    top = getPixelY(std::min(d.maxY, rod.fromY), viewSize, holder);
    bottom = std::max(getPixelY(rod.toY, viewSize, holder), top + cornerHeight);
  }
  return QRectF(QPointF(x - rod.width / 2, top), QPointF(x + rod.width / 2, bottom));
}

void TrendPainter::drawBars(PlotCanvas &canvas, const std::vector<BarCentres> &positions,
                            const PaintInputs &holder) {
  const TrendChartSpec &data = *holder.data;
  for (std::size_t i = 0; i < data.barGroups.size() && i < positions.size(); ++i) {
    const TrendBarGroup &group = data.barGroups[i];
    for (std::size_t j = 0; j < group.barRods.size() && j < positions[i].size(); ++j) {
      const TrendBar &rod = group.barRods[j];
      const auto rect = rodRect(positions[i][j], rod, canvas.size(), holder);
      if (!rect)
        continue;
      const QPainterPath path = chartRoundedRect(*rect, rod.borderRadius);
      barPaint_.setColor(rod.color);
      canvas.drawRRect(path, barPaint_);
      // The outline is stroked after the fill and centred on the same path, so half its width lies
      // outside the bar.
      if (drawsStroke(rod.borderSide)) {
        barStrokePaint_.setColor(rod.borderSide.color);
        barStrokePaint_.setWidthF(rod.borderSide.width);
        canvas.drawPath(DashMaker::toDashedPath(path, rod.borderDashArray), barStrokePaint_);
      }
    }
  }
}

// Measures and places one tooltip without painting, so that tooltipBounds and drawTouchTooltip
// agree. It returns none when there is no item callback or when the callback declines this rod.
std::optional<TrendPainter::TooltipGeometry>
TrendPainter::tooltipGeometry(double x, const TrendTooltipSpec &tooltipData, const TrendBarGroup &group,
                              int groupIndex, const TrendBar &rod, int rodIndex, const QSizeF &viewSize,
                              const PaintInputs &holder) const {
  if (!tooltipData.getTooltipItem)
    return std::nullopt;
  auto item = (*tooltipData.getTooltipItem)(group, groupIndex, rod, rodIndex);
  if (!item)
    return std::nullopt;
  const TextStyle style = ChartUtils::getThemeAwareTextStyle(item->textStyle);
  const QFontMetricsF fm(chartTextFont(style, holder.textScaler));
  // Text wraps at maxContentWidth; the huge height only leaves room for any number of lines. The
  // box is then sized from the measured text, so short text gives a narrow box.
  const QRectF text = fm.boundingRect(QRectF(0, 0, tooltipData.maxContentWidth, 1e6),
                                      Qt::AlignHCenter | Qt::TextWordWrap, item->text);
  const double textWidth = text.width(), textHeight = text.height();
  const double yTo = getPixelY(rod.toY, viewSize, holder);
  const double yFrom = getPixelY(rod.fromY, viewSize, holder);
  const double barTop = std::min(yTo, yFrom), barBottom = std::max(yTo, yFrom);
  // A rod of zero length counts as pointing up.
  const bool above = rod.toY >= rod.fromY;
  const ChartInsets &pad = tooltipData.tooltipPadding;
  const double w = textWidth + pad.horizontal();
  const double h = textHeight + pad.vertical();
  // With a bar top at 120, text 16 high, vertical padding totalling 16 and a margin of 16, h is 32
  // and the box starts at 120 - 32 - 16 = 72, ending 16 above the bar.
  const double top = above ? barTop - h - tooltipData.tooltipMargin : barBottom + tooltipData.tooltipMargin;
  const QRectF box(x - w / 2, top, w, h);
  const QRectF textRect(box.center().x() - textWidth / 2, box.top() + pad.top, textWidth, textHeight);
  // The item is moved out last, after its style and text have been used for measuring.
  return TooltipGeometry{box, textRect, std::move(*item)};
}

void TrendPainter::drawTouchTooltip(PlotCanvas &canvas, const std::vector<BarCentres> &positions,
                                    const TrendTooltipSpec &tooltipData, const TrendBarGroup &group,
                                    int groupIndex, const TrendBar &rod, int rodIndex,
                                    const PaintInputs &holder) {
  // A negative index converts to a very large unsigned number, so this one comparison rejects it
  // too.
  if (std::size_t(groupIndex) >= positions.size() || std::size_t(rodIndex) >= positions[groupIndex].size())
    return;
  const auto g = tooltipGeometry(positions[groupIndex][rodIndex], tooltipData, group, groupIndex, rod,
                                 rodIndex, canvas.size(), holder);
  if (!g)
    return;
  const ChartBorderRadius radius = tooltipData.borderRadius();
  const QPainterPath box = chartRoundedRect(g->box, radius);
  bgTouchTooltipPaint_.setColor(tooltipData.getTooltipColor ? (*tooltipData.getTooltipColor)(group)
                                                            : QColor(255, 255, 255));
  const TextStyle style = ChartUtils::getThemeAwareTextStyle(g->item.textStyle);
  const QPointF rotation = ChartUtils::calculateRotationOffset(g->box.size(), tooltipData.rotateAngle);
  // The shadow, box, outline and text all go through one rotation and so turn together. The shadow
  // comes first because the box must cover its middle.
  canvas.drawRotated(g->box.size(), rotation, g->box.topLeft(), tooltipData.rotateAngle, [&] {
    QPainter &p = canvas.painter();
    drawShadow(p, g->box.translated(0, kShadowDrop), radius);
    canvas.drawRRect(box, bgTouchTooltipPaint_);
    if (drawsStroke(tooltipData.tooltipBorder)) {
      borderTouchTooltipPaint_.setColor(tooltipData.tooltipBorder.color);
      borderTouchTooltipPaint_.setWidthF(tooltipData.tooltipBorder.width);
      canvas.drawPath(box, borderTouchTooltipPaint_);
    }
    p.setFont(chartTextFont(style, holder.textScaler));
    p.setPen(style.color.value_or(QColor(0, 0, 0)));
    // TextDontClip keeps glyphs whole if they reach slightly past the measured rectangle.
    p.drawText(g->textRect, Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextDontClip, g->item.text);
  });
}

// Blurring is costly, so the finished mask is cached and reused. The key holds size, horizontal
// radii and scale but no position, which lets a tooltip move without a new blur.
void TrendPainter::drawShadow(QPainter &painter, const QRectF &box, const ChartBorderRadius &radius) {
  // The mask is made in device pixels to stay smooth on high-density screens. The lower limit
  // keeps the later division by scale finite.
  const double scale = std::max(0.01, std::abs(painter.deviceTransform().m11()));
  const double pad = std::ceil(3 * kShadowSigma);
  const QString key = QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                          .arg(box.width())
                          .arg(box.height())
                          .arg(radius.topLeft.x)
                          .arg(radius.topRight.x)
                          .arg(radius.bottomLeft.x)
                          .arg(radius.bottomRight.x)
                          .arg(scale);
  QImage mask = shadowCache_.value(key);
  if (mask.isNull()) {
    // A box of 100 by 32 at scale 2 needs (100 + 72) * 2 = 344 by (32 + 72) * 2 = 208 pixels.
    const QSize px(int(std::ceil((box.width() + 2 * pad) * scale)),
                   int(std::ceil((box.height() + 2 * pad) * scale)));
    mask = QImage(px, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      // This painter lives in its own block so that it has finished with the image before
      // blurAlpha reads and rewrites the pixels.
      QPainter p(&mask);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(scale, scale);
      p.fillPath(chartRoundedRect(QRectF(pad, pad, box.width(), box.height()), radius),
                 QColor(0, 0, 0, int(std::round(255 * kShadowAlpha))));
    }
    blurAlpha(mask, kShadowSigma * scale);
    // Keeps memory bounded: at 32 entries the whole cache is emptied, and masks still in use are
    // rebuilt on their next draw.
    if (shadowCache_.size() >= 32)
      shadowCache_.clear();
    shadowCache_.insert(key, mask);
  }
  // The size is taken back from the mask because its pixel count was rounded up; using the box
  // size would squeeze the image slightly.
  painter.drawImage(QRectF(box.left() - pad, box.top() - pad, mask.width() / scale, mask.height() / scale),
                    mask);
}

// Lays out only when no centres are stored yet, as when a pointer arrives before the first paint.
void TrendPainter::ensurePositions(const QSizeF &viewSize, const PaintInputs &holder) {
  if (positions_)
    return;
  const double width = holder.getChartUsableSize(viewSize).width();
  positions_ =
      layoutGroupsAndBars(TrendChartSpecX::groupCentres(*holder.data, width), holder.data->barGroups);
}

// Returns the first rod whose rectangle, widened by hitSlop, contains pos, in group and then rod
// order. Where widened areas overlap the earlier rod wins: rods 8 wide at 95 and 105 with a slop
// of 4 cover 87 to 103 and 97 to 113, so x = 100 hits the first.
std::optional<TrendHit> TrendPainter::handleTouch(QPointF pos, const QSizeF &viewSize,
                                                  const PaintInputs &holder) {
  const TrendChartSpec &target = *holder.targetData;
  if (target.barGroups.empty())
    return std::nullopt;
  ensurePositions(viewSize, holder);
  const ChartInsets &slop = target.barTouchData.hitSlop;
  const std::vector<BarCentres> &positions = *positions_;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Right after the groups or rods change, the positions (of the shown
    // data) may name a rod the target no longer has: it cannot be hit.
    if (i >= target.barGroups.size())
      break;
    const TrendBarGroup &group = target.barGroups[i];
    for (std::size_t j = 0; j < positions[i].size() && j < group.barRods.size(); ++j) {
      const TrendBar &rod = group.barRods[j];
      const double x = positions[i][j];
      const double halfWidth = rod.width / 2;
      const double base = rod.fromY + rod.backdrop.fromY;
      double top, bottom;
      // Equality is included, so a rod of zero length, which rodRect leaves unpainted, can still
      // be hit within the slop.
      if (rod.toY >= rod.fromY) {
        top = getPixelY(rod.toY, viewSize, holder);
        bottom = getPixelY(base, viewSize, holder);
      } else {
        top = getPixelY(base, viewSize, holder);
        bottom = getPixelY(rod.toY, viewSize, holder);
      }
      if (pos.x() >= x - halfWidth - slop.left && pos.x() <= x + halfWidth + slop.right &&
          pos.y() >= top - slop.top && pos.y() <= bottom + slop.bottom) {
        TrendHit hit;
        hit.touchedBarGroup = group;
        hit.touchedBarGroupIndex = int(i);
        hit.touchedRodData = rod;
        hit.touchedRodDataIndex = int(j);
        hit.touchedStackItemIndex = -1;
        // The spot holds the group's x and the rod's value, and the offset marks the rod's toY end
        // in pixels; neither is the pointer position.
        hit.spot = TrendPoint{double(group.x), rod.toY};
        hit.offset = QPointF(x, getPixelY(rod.toY, viewSize, holder));
        return hit;
      }
    }
  }
  return std::nullopt;
}

// --- blur -----------------------------------------------------------------

namespace {
// Box sizes whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxesForGauss(double sigma) {
  // For sigma 12, wIdeal is the root of 577, about 24.02. That floors to 24 and drops to the odd
  // 23, so wu is 25. mIdeal is -144 / -96 = 1.5, rounded to 2, giving the sizes 23, 23 and 25.
  constexpr int n = 3;
  const double wIdeal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(wIdeal));
  // Widths must be odd so that each window has a middle pixel.
  if (wl % 2 == 0)
    --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
  const int m = int(std::round(mIdeal));
  std::array<int, 3> sizes{};
  for (int i = 0; i < n; ++i)
    sizes[std::size_t(i)] = i < m ? wl : wu;
  return sizes;
}

// Averages along rows or columns with a running sum, so the cost does not depend on r. src and dst
// must be different buffers, because values leaving the window are read from src after their
// places in dst were written.
void boxPass(std::vector<int> &src, std::vector<int> &dst, int w, int h, int r, bool horizontal) {
  const int lines = horizontal ? h : w;
  const int len = horizontal ? w : h;
  const int stride = horizontal ? 1 : w;
  const int lineStep = horizontal ? w : 1;
  const int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    const int base = l * lineStep;
    long sum = 0;
    for (int k = -r; k <= r; ++k)
      if (k >= 0 && k < len)
        sum += src[std::size_t(base + k * stride)];
    for (int i = 0; i < len; ++i) {
      dst[std::size_t(base + i * stride)] = int(sum / window);
      const int out = i - r, in = i + r + 1;
      if (out >= 0)
        sum -= src[std::size_t(base + out * stride)];
      if (in < len)
        sum += src[std::size_t(base + in * stride)];
    }
  }
}
} // namespace

// Blurs the alpha channel in place and discards the colours, leaving black with varying opacity. A
// null image or a sigma of 0 or less changes nothing.
void blurAlpha(QImage &image, double sigma) {
  if (sigma <= 0 || image.isNull())
    return;
  // The loops below read and write each pixel as a 32-bit QRgb, so the format must match.
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width(), h = image.height();
  std::vector<int> a(std::size_t(w) * std::size_t(h)), b(a.size());
  for (int y = 0; y < h; ++y) {
    const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < w; ++x)
      a[std::size_t(y * w + x)] = qAlpha(row[x]);
  }
  for (int size : boxesForGauss(sigma)) {
    // Each round goes from a to b and back, so the result always ends in a. At scale 1 the radii
    // 11, 11 and 12 spread the shadow by 34 pixels, inside the 36 that drawShadow leaves around
    // the box.
    const int r = (size - 1) / 2;
    boxPass(a, b, w, h, r, true);
    boxPass(b, a, w, h, r, false);
  }
  for (int y = 0; y < h; ++y) {
    QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    // Black is valid premultiplied colour at any alpha, so no channel needs scaling.
    for (int x = 0; x < w; ++x)
      row[x] = qRgba(0, 0, 0, std::clamp(a[std::size_t(y * w + x)], 0, 255));
  }
}

} // namespace zarizo
