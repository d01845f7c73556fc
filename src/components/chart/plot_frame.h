#pragma once

// The frame around a plot: a strip of titles on each side that has them,
// the border, and the plot in the remaining area. Plain geometry: the chart
// widget paints the strips and borders and places its plot from it.
#include "components/chart/trend_chart_spec.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace zarizo {

// The value a title stands for and where its centre lies along the axis.
struct LabelPlacement {
  double axisValue = 0;
  double axisPixelLocation = 0;
  bool operator==(const LabelPlacement &) const = default;
};

struct LabelSlot {
  LabelPlacement metaData;
  SideLabelView title;
  bool operator==(const LabelSlot &) const = default;
};

// Places the titles of one strip: each centred on its location along the
// strip, as thick as the strip across it.
struct SideLabelRowLayout {
  Qt::Orientation direction = Qt::Horizontal;
  std::vector<LabelPlacement> metaData;
  // One box per title, in the strip's own coordinates.
  std::vector<QRectF> childBoxes;
  QSizeF size;
  bool operator==(const SideLabelRowLayout &) const = default;

  static SideLabelRowLayout layout(Qt::Orientation direction, const std::vector<LabelSlot> &titles,
                                   const QSizeF &stripSize, double textScale);
};

// The strip of one side.
struct SideLabelStrip {
  PlotSide side = PlotSide::left;
  // The strip's content in the frame's coordinates: as long as the plot,
  // starting where it starts, flush with the frame's edge.
  QRectF rect;
  std::vector<LabelSlot> titles;
  SideLabelRowLayout row;
  bool operator==(const SideLabelStrip &) const = default;

  // A title stays when its centre lies within the plot grown by a pixel,
  // far edge excluded.
  static bool withinPlot(double position, double axisLength) {
    return position >= -1 && position < axisLength + 1;
  }
  static bool isHorizontal(PlotSide side) { return side == PlotSide::top || side == PlotSide::bottom; }
  // The titles of `side` for an axis `axisLength` long; positions outside
  // the plot (by more than a pixel) are dropped.
  static std::vector<LabelSlot> makeWidgets(const TrendChartSpec &data, PlotSide side, double axisLength);
  static std::optional<SideLabelStrip> build(const TrendChartSpec &data, PlotSide side,
                                             const QSizeF &parentSize, double textScale);
  void paint(QPainter &painter, double textScale) const;
};

// Zoom and pan of the plot; the chart never enables them.
struct TrendZoomConfig {
  TrendZoomAxis scaleAxis = TrendZoomAxis::none;
  double minScale = 1;
  double maxScale = 2.5;
  bool panEnabled = true;
  bool scaleEnabled = true;
  bool trackpadScrollCausesScale = false;
  bool operator==(const TrendZoomConfig &) const = default;
};

struct PlotFrame {
  QSizeF size;
  // The title strips' thickness on each side.
  ChartInsets margin;
  std::optional<ChartBorder> border;
  // The decorated box (border drawn inside it) and the plot inside the border.
  QRectF boxRect;
  QRectF plotRect;
  // Back to front: bottom, right, top, left; the plot lies above them all.
  std::vector<SideLabelStrip> strips;
  bool operator==(const PlotFrame &) const = default;

  static PlotFrame layout(const TrendChartSpec &data, const QSizeF &size, double textScale);
  // Strips, then the border.
  void paintBelowPlot(QPainter &painter, double textScale) const;
  void paintTitles(QPainter &painter, double textScale) const;
  void paintBorder(QPainter &painter) const;
  // Where the titles' texts lie; they may overhang the frame.
  QRectF titlesBounds(double textScale) const;
};

// Paints border's sides inside rect, each a band as wide as its side, the
// corners mitred between neighbours.
void paintChartBorder(QPainter &painter, const QRectF &rect, const ChartBorder &border);

} // namespace zarizo
