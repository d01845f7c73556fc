#pragma once

#include <QColor>
#include <QRectF>

#include <functional>
#include <utility>

class QPainter;

namespace zarizo {

// Qt's raster engine hands a translucent fill of 96 rows or more to its
// thread pool and waits for it; on a busy machine that wait costs more than
// the fill, and a calendar page makes hundreds of such fills. These fill the
// same pixels in bands of fewer rows, each blended on the calling thread.
//
// rect without antialiasing, as QPainter::fillRect fills it.
void fillInBands(QPainter &painter, const QRectF &rect, const QColor &color);

// Runs paint once for each band of at most 64 device rows of area (and
// the painter's clip) that paint can reach, clipped to that band: for tall
// lines drawn in area without antialiasing, whose pixels do not depend on
// the clip (a day's time slots). Antialiased or turned painters run paint
// once.
void paintInBands(QPainter &painter, const QRectF &area, const std::function<void()> &paint);

// Runs paint once for each tile of at most 64 by 64 device pixels of
// area (and the painter's clip) that paint can reach, clipped to that
// tile: for lines and rectangle outlines drawn without antialiasing, which
// Qt draws pixel by pixel and hands to its thread pool once a line or
// column of pixels runs to 96. The tiles meet on whole device pixels, so
// every pixel is drawn once, as by paint alone. columnsInClip and
// rowsInClip give the part of a line a tile can show. Antialiased or turned
// painters run paint once.
void paintInTiles(QPainter &painter, const QRectF &area, const std::function<void()> &paint);
// The same in columns of at most 64 device pixels, as tall as area: for
// horizontal lines (paintInBands takes the vertical ones).
void paintInColumns(QPainter &painter, const QRectF &area, const std::function<void()> &paint);

// The part of left ... right (logical columns) that the painter's clip
// can show, with three device pixels more either side; all of it without
// a clip.
std::pair<double, double> columnsInClip(const QPainter &painter, double left, double right);

// The part of top ... bottom (logical rows) that the painter's clip can
// show, with three device rows more either side for a line's caps (all of
// it without a clip). A vertical line without antialiasing drawn over
// these rows only has the pixels of the whole line inside the clip, and
// Qt walks a line's whole length however little of it the clip leaves (a
// band of paintInBands is 64 rows of a day's 24 hours); a horizontal line
// outside them draws nothing. Empty (first past second) when the clip
// shows none of them.
std::pair<double, double> rowsInClip(const QPainter &painter, double top, double bottom);

} // namespace zarizo
