#include "components/calendar/render/band_fill.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zarizo {
namespace {

// Rows per band, in device pixels: under the engine's threshold.
constexpr int kBandRows = 64;

} // namespace

void fillInBands(QPainter &painter, const QRectF &rect, const QColor &color) {
  const QTransform t = painter.deviceTransform();
  // Opaque fills, antialiased ones and turned painters take other paths.
  const bool plain = color.alpha() < 255 && !painter.testRenderHint(QPainter::Antialiasing) &&
                     t.type() <= QTransform::TxScale && t.m22() > 0 && rect.top() >= 0 && rect.height() > 0;
  const double top = rect.top() * t.m22() + t.dy();
  const double bottom = (rect.top() + rect.height()) * t.m22() + t.dy();
  if (!plain || bottom - top < kBandRows + 1) {
    painter.fillRect(rect, color);
    return;
  }
  // Each split lies on a whole device row, so both bands beside it round
  // their shared edge to the same row, and the fill's own edges are the
  // ones the whole rectangle has.
  const double last = rect.top() + rect.height();
  double from = rect.top();
  for (long row = std::lround(top) + kBandRows; row < std::lround(bottom); row += kBandRows) {
    const double split = (static_cast<double>(row) - t.dy()) / t.m22();
    painter.fillRect(QRectF(rect.left(), from, rect.width(), split - from), color);
    from = split;
  }
  painter.fillRect(QRectF(rect.left(), from, rect.width(), last - from), color);
}

void paintInBands(QPainter &painter, const QRectF &area, const std::function<void()> &paint) {
  const QTransform t = painter.deviceTransform();
  // Antialiased lines take other pixels when clipped.
  if (painter.testRenderHint(QPainter::Antialiasing) || t.type() > QTransform::TxScale || t.m22() <= 0) {
    paint();
    return;
  }
  // The rows anything can be drawn on: the clip's, or the area's with room
  // for a line's cap.
  const QRectF reach = painter.hasClipping() ? painter.clipBoundingRect() : area.adjusted(0, -2, 0, 2);
  if (reach.isEmpty())
    return;
  // Whole device rows, so that neighbouring bands share their edges.
  const long first = static_cast<long>(std::floor(reach.top() * t.m22() + t.dy()));
  const long end = static_cast<long>(std::ceil(reach.bottom() * t.m22() + t.dy()));
  const auto logical = [&](long row) { return (static_cast<double>(row) - t.dy()) / t.m22(); };
  // Wide enough for a pen's width on either side.
  const double left = std::min(area.left(), reach.left()) - 8;
  const double width = std::max(area.right(), reach.right()) - left + 8;
  for (long row = first; row < end; row += kBandRows) {
    const double top = logical(row);
    painter.save();
    painter.setClipRect(QRectF(left, top, width, logical(std::min(row + kBandRows, end)) - top),
                        Qt::IntersectClip);
    paint();
    painter.restore();
  }
}

std::pair<double, double> rowsInClip(const QPainter &painter, double top, double bottom) {
  if (!painter.hasClipping())
    return {top, bottom};
  const QTransform t = painter.deviceTransform();
  const double scale = std::abs(t.m22());
  if (t.type() > QTransform::TxScale || !(scale > 0))
    return {top, bottom};
  const QRectF clip = painter.clipBoundingRect();
  const double margin = 3 / scale;
  return {std::max(top, clip.top() - margin), std::min(bottom, clip.bottom() + margin)};
}

} // namespace zarizo
