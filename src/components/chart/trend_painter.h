#pragma once

// Paints the plot area of a bar chart (background, grid, rods, tooltips)
// and answers which rod lies under a point.
#include "components/chart/trend_chart_spec.h"

#include <QBrush>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace zarizo {

// What one paint or one touch test works on: the description shown at this
// instant and the target one, both with the touched tooltips applied.
struct PaintInputs {
  const TrendChartSpec *data = nullptr;
  const TrendChartSpec *targetData = nullptr;
  double textScaler = 1;
  std::optional<QRectF> zoomRect;
  QSizeF getChartUsableSize(const QSizeF &viewSize) const { return zoomRect ? zoomRect->size() : viewSize; }
};

// The canvas of one paint and the size of the chart box.
class PlotCanvas {
public:
  PlotCanvas(QPainter &painter, const QSizeF &size) : painter_(painter), size_(size) {}
  QPainter &painter() { return painter_; }
  QSizeF size() const { return size_; }

  void drawRRect(const QPainterPath &rrect, const QBrush &brush);
  void drawRect(const QRectF &rect, const QBrush &brush);
  void drawPath(const QPainterPath &path, const QPen &pen);
  void fillPath(const QPainterPath &path, const QBrush &brush);
  void clipRect(const QRectF &rect);
  void save();
  void restore();
  // A line from `from` to `to`, dashed when a dash array is given.
  void drawDashedLine(QPointF from, QPointF to, const QPen &pen,
                      const std::optional<std::vector<int>> &dashArray);
  // Runs draw with the canvas turned by angle degrees about the centre of a
  // box of size at drawOffset (shifted by rotationOffset).
  void drawRotated(const QSizeF &size, QPointF rotationOffset, QPointF drawOffset, double angle,
                   const std::function<void()> &draw);

private:
  QPainter &painter_;
  QSizeF size_;
};

// The centre x of every rod of one group, in rod order.
using BarCentres = std::vector<double>;

class TrendPainter {
public:
  TrendPainter();

  // One frame; tooltips too unless drawTooltips is false (the chart widget
  // draws them above the window's other content).
  void paint(PlotCanvas &canvas, const PaintInputs &holder, bool drawTooltips = true);
  // The tooltips alone, for the positions of the last paint.
  void paintTooltips(PlotCanvas &canvas, const PaintInputs &holder);
  // Where the tooltips of the shown data lie, their shadows included (empty
  // without any); computes the positions when no paint has happened.
  QRectF tooltipBounds(const QSizeF &viewSize, const PaintInputs &holder);

  double getPixelX(double x, const QSizeF &viewSize, const PaintInputs &holder) const;
  double getPixelY(double y, const QSizeF &viewSize, const PaintInputs &holder) const;

  void drawBackground(PlotCanvas &canvas, const PaintInputs &holder);
  void drawGrid(PlotCanvas &canvas, const PaintInputs &holder);
  // Throws std::logic_error when there are not as many centres as groups.
  std::vector<BarCentres> layoutGroupsAndBars(const std::vector<double> &groupsX,
                                              const std::vector<TrendBarGroup> &barGroups) const;
  void drawBars(PlotCanvas &canvas, const std::vector<BarCentres> &positions, const PaintInputs &holder);
  void drawTouchTooltip(PlotCanvas &canvas, const std::vector<BarCentres> &positions,
                        const TrendTooltipSpec &tooltipData, const TrendBarGroup &group, int groupIndex,
                        const TrendBar &rod, int rodIndex, const PaintInputs &holder);

  // The first rod within the hit slop of localPosition, or none.
  std::optional<TrendHit> handleTouch(QPointF localPosition, const QSizeF &viewSize,
                                      const PaintInputs &holder);

  // Positions of the last paint (none before the first paint).
  const std::optional<std::vector<BarCentres>> &positions() const { return positions_; }

  // The rod's rounded rectangle as painted (none for a rod of no height).
  std::optional<QRectF> rodRect(double centreX, const TrendBar &rod, const QSizeF &viewSize,
                                const PaintInputs &holder) const;

  struct TooltipGeometry {
    QRectF box;
    QRectF textRect;
    TrendTooltipText item;
  };
  std::optional<TooltipGeometry> tooltipGeometry(double centreX, const TrendTooltipSpec &tooltipData,
                                                 const TrendBarGroup &group, int groupIndex,
                                                 const TrendBar &rod, int rodIndex, const QSizeF &viewSize,
                                                 const PaintInputs &holder) const;
  // How far a tooltip's shadow reaches beyond its box.
  static QMarginsF shadowReach();

private:
  void ensurePositions(const QSizeF &viewSize, const PaintInputs &holder);
  void drawShadow(QPainter &painter, const QRectF &box, const ChartBorderRadius &radius);

  QPen gridPaint_;
  QBrush backgroundPaint_;
  QBrush rangeAnnotationPaint_;
  QBrush barPaint_;
  QPen barStrokePaint_;
  QBrush bgTouchTooltipPaint_;
  QPen borderTouchTooltipPaint_;
  std::optional<std::vector<BarCentres>> positions_;
  // Blurred shadows by box size, radii and device scale: blurring is the
  // one costly step of a tooltip.
  QHash<QString, QImage> shadowCache_;
};

// A Gaussian blur of an image's alpha (three box passes), in place.
void blurAlpha(QImage &image, double sigma);

} // namespace zarizo
