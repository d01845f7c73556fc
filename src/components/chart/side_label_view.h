#pragma once

#include "config/theme/text_style.h"

#include <QRectF>
#include <QString>

#include <optional>

class QFont;
class QPainter;

namespace zarizo {

enum class PlotSide { left, top, right, bottom };
QString toString(PlotSide side);

// What a title builder gets for one value.
struct LabelMeta {
  QString formattedValue;
  PlotSide axisSide = PlotSide::left;
  int rotationQuarterTurns = 0;
  bool operator==(const LabelMeta &) const = default;
};

// Titles are never shifted to fit; every title carries this disabled value.
struct SideLabelFit {
  bool enabled = false;
  double axisPosition = 0;
  double parentAxisSize = 0;
  double distanceFromEdge = 0;
  bool operator==(const SideLabelFit &) const = default;
};

// One side title: a line of text that hugs the plot, `space` away from it.
// It is a description painted by its strip, not a widget: a chart rebuilds
// its titles whenever the description changes.
struct SideLabelView {
  LabelMeta meta;
  double space = 8;
  QString text;
  // Unset: the surrounding default text style.
  std::optional<TextStyle> style;
  double angle = 0;
  SideLabelFit fitInside;
  bool operator==(const SideLabelView &) const = default;

  // The style the text is drawn in.
  TextStyle effectiveStyle() const;
  // The title's extent along its strip (across it, the strip's thickness
  // decides); textScale grows the text.
  double mainExtent(double textScale) const;
  // Paints the title into box, its slot in the strip.
  void paint(QPainter &painter, const QRectF &box, double textScale) const;
  // Where the text lies inside box.
  QRectF textRect(const QRectF &box, double textScale) const;
};

// The surrounding default text style of the chart's texts.
TextStyle chartDefaultTextStyle();
// A font for style in the chart's logical pixels: the window zoom is applied
// by the painter, so only the user's text size enters here.
QFont chartTextFont(const TextStyle &style, double textScale);

// The default title of a value: its formatted text.
SideLabelView defaultGetTitle(double value, const LabelMeta &meta);

} // namespace zarizo
