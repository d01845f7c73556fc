#include "components/calendar/render/band_fill.h"

#include <QPainter>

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

} // namespace zarizo
