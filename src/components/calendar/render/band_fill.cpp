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

namespace {

// paint in tiles of whole device pixels, cut into columns, rows or both
// of kBandRows pixels.
void paintTiled(QPainter &painter, const QRectF &area, const std::function<void()> &paint, bool columns,
                bool rows) {
  const QTransform t = painter.deviceTransform();
  if (painter.testRenderHint(QPainter::Antialiasing) || t.type() > QTransform::TxScale || t.m11() <= 0 ||
      t.m22() <= 0) {
    paint();
    return;
  }
  // Room for a pen's width and caps beyond the area.
  QRectF reach = area.adjusted(-4, -4, 4, 4);
  if (painter.hasClipping())
    reach = reach.intersected(painter.clipBoundingRect());
  if (reach.isEmpty())
    return;
  // Whole device pixels, so that neighbouring tiles share their edges.
  const long left = static_cast<long>(std::floor(reach.left() * t.m11() + t.dx()));
  const long right = static_cast<long>(std::ceil(reach.right() * t.m11() + t.dx()));
  const long top = static_cast<long>(std::floor(reach.top() * t.m22() + t.dy()));
  const long bottom = static_cast<long>(std::ceil(reach.bottom() * t.m22() + t.dy()));
  const auto logicalX = [&](long x) { return (static_cast<double>(x) - t.dx()) / t.m11(); };
  const auto logicalY = [&](long y) { return (static_cast<double>(y) - t.dy()) / t.m22(); };
  const long across = columns ? kBandRows : right - left;
  const long down = rows ? kBandRows : bottom - top;
  for (long y = top; y < bottom; y += down) {
    const double y0 = logicalY(y);
    const double y1 = logicalY(std::min(y + down, bottom));
    for (long x = left; x < right; x += across) {
      const double x0 = logicalX(x);
      const double x1 = logicalX(std::min(x + across, right));
      painter.save();
      painter.setClipRect(QRectF(x0, y0, x1 - x0, y1 - y0), Qt::IntersectClip);
      paint();
      painter.restore();
    }
  }
}

} // namespace

void paintInBands(QPainter &painter, const QRectF &area, const std::function<void()> &paint) {
  paintTiled(painter, area, paint, false, true);
}

void paintInTiles(QPainter &painter, const QRectF &area, const std::function<void()> &paint) {
  paintTiled(painter, area, paint, true, true);
}

void paintInColumns(QPainter &painter, const QRectF &area, const std::function<void()> &paint) {
  paintTiled(painter, area, paint, true, false);
}

namespace {
// [from, to] along one axis cut to the painter's clip, with three device
// pixels to spare; the whole span without a clip or under more than a scale.
std::pair<double, double> spanInClip(const QPainter &painter, double from, double to, bool across) {
  if (!painter.hasClipping())
    return {from, to};
  const QTransform t = painter.deviceTransform();
  const double scale = std::abs(across ? t.m11() : t.m22());
  if (t.type() > QTransform::TxScale || !(scale > 0))
    return {from, to};
  const QRectF clip = painter.clipBoundingRect();
  const double margin = 3 / scale;
  const double low = across ? clip.left() : clip.top();
  const double high = across ? clip.right() : clip.bottom();
  return {std::max(from, low - margin), std::min(to, high + margin)};
}
} // namespace

std::pair<double, double> columnsInClip(const QPainter &painter, double left, double right) {
  return spanInClip(painter, left, right, true);
}

std::pair<double, double> rowsInClip(const QPainter &painter, double top, double bottom) {
  return spanInClip(painter, top, bottom, false);
}

} // namespace zarizo
