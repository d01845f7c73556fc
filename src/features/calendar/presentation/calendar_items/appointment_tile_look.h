#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zarizo {

// The colours a calendar tile derives from its item's colour: pale and
// greyish colours are darkened in the light theme so text on them stays
// readable; dark colours get a stronger fill and a lighter accent in the
// dark theme.
struct TileColors {
  QColor base;   // the item's colour after the light-theme adjustment
  QColor fill;   // the tile's background
  QColor accent; // the side bar and the check box
  QColor text;
};
TileColors tileColors(const QColor &color, bool dark, bool monthType);

// The item's colour as month-cell dots and month rows show it: the same
// light-theme darkening as the tiles.
QColor toneDownForLight(const QColor &color);

// Thin diagonal stripes (30 degrees, 4 wide, 4 apart) over a tentative
// item's fill.
void paintTentativeStripes(QPainter &painter, const QRectF &rect, const QColor &color);

} // namespace zarizo
