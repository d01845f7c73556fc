/*
 * Turns a chart description and a size into plain rectangles, then paints titles and border from
 * them. PlotFrame::layout takes the title margins and the border off the size, then builds a strip
 * for each side that shows titles. A strip picks its values, turns them into titles through the
 * caller's builder and gives each title a box. Painting only reads these results, so a frame must
 * be laid out again when the description, the size or the text scale changes. Lists of titles and
 * boxes are matched by index throughout.
 */
#include "components/chart/plot_frame.h"

#include "components/chart/chart_utils.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace zarizo {

// Boxes may start before 0 or end past the strip, since each is centred without regard to its
// neighbours or the ends: a title 20 long at location 100 gets 90 to 110, one at 0 gets -10 to 10.
SideLabelRowLayout SideLabelRowLayout::layout(Qt::Orientation direction, const std::vector<LabelSlot> &titles,
                                              const QSizeF &stripSize, double textScale) {
  SideLabelRowLayout row;
  row.direction = direction;
  row.size = stripSize;
  row.metaData.reserve(titles.size());
  row.childBoxes.reserve(titles.size());
  const bool horizontal = direction == Qt::Horizontal;
  const double cross = horizontal ? stripSize.height() : stripSize.width();
  for (const LabelSlot &slot : titles) {
    // The extent follows the side stored in the title's own meta, not direction, so a builder has
    // to pass on the meta it was given.
    const double main = slot.title.mainExtent(textScale);
    const double at = slot.metaData.axisPixelLocation - main / 2;
    row.metaData.push_back(slot.metaData);
    row.childBoxes.push_back(horizontal ? QRectF(at, 0, main, cross) : QRectF(0, at, cross, main));
  }
  return row;
}

// A horizontal strip gets one title per bar group, valued by the group's x and placed at its
// centre. A vertical strip gets the stepped values of the y axis instead, and only there does the
// interval matter.
std::vector<LabelSlot> SideLabelStrip::makeWidgets(const TrendChartSpec &data, PlotSide side,
                                                   double axisLength) {
  const SideLabelSpec &sideTitles = data.titlesData.of(side).sideTitles;
  const bool horizontal = isHorizontal(side);
  const double axisMin = horizontal ? data.minX : data.minY;
  const double axisMax = horizontal ? data.maxX : data.maxY;
  std::vector<LabelPlacement> places;
  if (horizontal) {
    const std::vector<double> centres = TrendChartSpecX::groupCentres(data, axisLength);
    for (std::size_t i = 0; i < centres.size(); ++i)
      places.push_back({double(data.barGroups[i].x), centres[i]});
  } else {
    // Without an interval from the description the step depends on the axis length in pixels, so
    // resizing the chart can change which values are marked.
    const double interval =
        sideTitles.interval.value_or(ChartUtils::pickInterval(axisLength, axisMax - axisMin));
    const double range = axisMax - axisMin;
    for (double v :
         AxisSteps::stepValues(axisMin, sideTitles.minIncluded, axisMax, true, data.baselineY, interval)) {
      // Values grow upward while pixels grow downward, hence 1 - portion below: on an axis from 0
      // to 50 that is 200 long, 10 has the portion 0.2 and lands at 160. An empty range would
      // divide by zero, so its values go to the bottom end.
      const double portion = range > 0 ? (v - axisMin) / range : 0;
      places.push_back({v, (1 - portion) * axisLength});
    }
  }
  std::vector<LabelSlot> out;
  for (const LabelPlacement &place : places) {
    // The smallest value lands exactly on axisLength, so the pixel of slack is what keeps its
    // title.
    if (!withinPlot(place.axisPixelLocation, axisLength))
      continue;
    const LabelMeta meta{ChartUtils::formatNumber(axisMin, axisMax, place.axisValue), side, 0};
    // A description without a builder gets the shared default, which shows the formatted text.
    const auto &build =
        sideTitles.getTitlesWidget ? sideTitles.getTitlesWidget : SideLabelSpec::defaultTitleBuilder();
    out.push_back({place, (*build)(place.axisValue, meta)});
  }
  return out;
}

// Gives none for a side that shows no titles, so the caller stores no empty strip.
std::optional<SideLabelStrip> SideLabelStrip::build(const TrendChartSpec &data, PlotSide side,
                                                    const QSizeF &parentSize, double textScale) {
  const SideLabelSpec &sideTitles = data.titlesData.of(side).sideTitles;
  if (!sideTitles.showsTitles())
    return std::nullopt;
  const ChartInsets titles = data.titlesData.allSidesPadding();
  const ChartInsets border = data.borderData.allSidesPadding();
  const bool horizontal = isHorizontal(side);
  // The sides at the two ends of the strip shorten it. For a bottom strip in a width of 400, with
  // 40 of left titles, none on the right and a border of 1, before is 41, after is 1 and the
  // length is 358.
  const double before = horizontal ? titles.left + border.left : titles.top + border.top;
  const double after = horizontal ? titles.right + border.right : titles.bottom + border.bottom;
  const double axisViewSize = horizontal ? parentSize.width() : parentSize.height();
  const double length = axisViewSize - before - after;
  const double thickness = sideTitles.reservedSize;

  SideLabelStrip strip;
  strip.side = side;
  switch (side) {
  case PlotSide::left:
    strip.rect = QRectF(0, before, thickness, length);
    break;
  case PlotSide::right:
    strip.rect = QRectF(parentSize.width() - thickness, before, thickness, length);
    break;
  case PlotSide::top:
    strip.rect = QRectF(before, 0, length, thickness);
    break;
  case PlotSide::bottom:
    strip.rect = QRectF(before, parentSize.height() - thickness, length, thickness);
    break;
  }
  strip.titles = makeWidgets(data, side, length);
  // Boxes come from the titles that survived the filter, so index i means the same title in both
  // lists; paint and titlesBounds rely on that.
  strip.row = SideLabelRowLayout::layout(horizontal ? Qt::Horizontal : Qt::Vertical, strip.titles,
                                         strip.rect.size(), textScale);
  return strip;
}

void SideLabelStrip::paint(QPainter &painter, double textScale) const {
  // Insets larger than the frame leave a length of zero or less, and such a strip draws nothing.
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  for (std::size_t i = 0; i < titles.size(); ++i)
    titles[i].title.paint(painter, row.childBoxes[i].translated(rect.topLeft()), textScale);
}

// A border that is not visible leaves border unset and takes no room from the plot rectangle,
// which then equals the box unless it is clamped.
PlotFrame PlotFrame::layout(const TrendChartSpec &data, const QSizeF &size, double textScale) {
  PlotFrame f;
  f.size = size;
  f.margin = data.titlesData.allSidesPadding();
  ChartInsets borderInsets;
  if (data.borderData.isVisible()) {
    f.border = data.borderData.border;
    borderInsets = data.borderData.allSidesPadding();
  }
  f.boxRect = QRectF(f.margin.left, f.margin.top, size.width() - f.margin.horizontal(),
                     size.height() - f.margin.vertical());
  // Margins and border can exceed a small widget, so the plot's size is held at zero or more.
  f.plotRect = QRectF(f.margin.left + borderInsets.left, f.margin.top + borderInsets.top,
                      std::max(0.0, size.width() - f.margin.horizontal() - borderInsets.horizontal()),
                      std::max(0.0, size.height() - f.margin.vertical() - borderInsets.vertical()));
  // Sides without titles add no entry, so a strip is identified by its side field and not by its
  // index.
  for (PlotSide side : {PlotSide::bottom, PlotSide::right, PlotSide::top, PlotSide::left})
    if (auto strip = SideLabelStrip::build(data, side, size, textScale))
      f.strips.push_back(std::move(*strip));
  return f;
}

// The border comes second so that it stays on top where a title reaches into it.
void PlotFrame::paintBelowPlot(QPainter &painter, double textScale) const {
  paintTitles(painter, textScale);
  paintBorder(painter);
}

void PlotFrame::paintTitles(QPainter &painter, double textScale) const {
  for (const SideLabelStrip &strip : strips)
    strip.paint(painter, textScale);
}

void PlotFrame::paintBorder(QPainter &painter) const {
  if (border)
    paintChartBorder(painter, boxRect, *border);
}

QRectF PlotFrame::titlesBounds(double textScale) const {
  QRectF bounds;
  for (const SideLabelStrip &strip : strips)
    for (std::size_t i = 0; i < strip.titles.size(); ++i)
      if (!strip.titles[i].title.text.isEmpty())
        bounds |= strip.titles[i].title.textRect(strip.row.childBoxes[i].translated(strip.rect.topLeft()),
                                                 textScale);
  return bounds;
}

// Each band is a quadrilateral between the outer and the inner corners. Neighbours share a corner
// edge, which makes the mitre. The painter's pen and brush stay changed afterwards.
void paintChartBorder(QPainter &painter, const QRectF &rect, const ChartBorder &border) {
  const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  const double lw = border.left.width, tw = border.top.width, rw = border.right.width,
               bw = border.bottom.width;
  auto band = [&painter](const ChartBorderSide &side, const QPolygonF &poly) {
    // A skipped side still shapes its neighbours, because the inner corners are computed from all
    // four widths.
    if (side.width <= 0 || side.style == ChartBorderStyle::none || side.color.alpha() == 0)
      return;
    // A pen would add an outline and make the band wider than its side.
    painter.setPen(Qt::NoPen);
    painter.setBrush(side.color);
    painter.drawPolygon(poly);
  };
  // With a rect of 100 by 50 at the origin and all widths 2, the top band runs through (0, 0),
  // (100, 0), (98, 2) and (2, 2).
  band(border.top, QPolygonF({{l, t}, {r, t}, {r - rw, t + tw}, {l + lw, t + tw}}));
  band(border.right, QPolygonF({{r, t}, {r, b}, {r - rw, b - bw}, {r - rw, t + tw}}));
  band(border.bottom, QPolygonF({{r, b}, {l, b}, {l + lw, b - bw}, {r - rw, b - bw}}));
  band(border.left, QPolygonF({{l, b}, {l, t}, {l + lw, t + tw}, {l + lw, b - bw}}));
}

} // namespace zarizo
