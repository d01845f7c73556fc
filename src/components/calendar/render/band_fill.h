#pragma once

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace zarizo {

// Qt's raster engine hands a translucent fill of 96 rows or more to its
// thread pool and waits for it; on a busy machine that wait costs more than
// the fill, and a calendar page makes hundreds of such fills. These fill the
// same pixels in bands of fewer rows, each blended on the calling thread.
//
// rect without antialiasing, as QPainter::fillRect fills it.
void fillInBands(QPainter &painter, const QRectF &rect, const QColor &color);

// Runs paint once for each band of rows the painter's clip leaves (those of
// area when it has none), clipped to that band: for tall lines drawn in
// area without antialiasing, whose pixels do not depend on the clip (a
// day's time slots). Antialiased, paint runs once.
void paintInBands(QPainter &painter, const QRectF &area, const std::function<void()> &paint);

} // namespace zarizo
