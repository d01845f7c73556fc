#include "components/calendar/render/dot_stamps.h"

#include <QHashFunctions>
#include <QPaintEngine>
#include <QPainter>

#include <bit>
#include <cmath>

namespace zarizo {

namespace {

// A month page's dots come in a few dozen colours and places within a
// pixel; a zoom or a resize brings others.
constexpr std::size_t kLimit = 4096;
constexpr double kPhaseSteps = 1 << 20;
// Places within a pixel closer than this are the same place computed
// along another path.
constexpr double kSamePhase = 1e-9;

void drawPlain(QPainter &painter, const QPointF &centre, double radius, const QColor &color) {
  const QBrush brush = painter.brush();
  painter.setBrush(color);
  painter.drawEllipse(centre, radius, radius);
  painter.setBrush(brush);
}

std::uint64_t bitsOf(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

} // namespace

std::size_t DotStamps::KeyHash::operator()(const Key &k) const {
  return qHashMulti(0, k.color, k.opacity, k.radius, k.scale, k.phaseX, k.phaseY);
}

DotStamps &DotStamps::instance() {
  static DotStamps stamps;
  return stamps;
}

void DotStamps::draw(QPainter &painter, const QPointF &centre, double radius, const QColor &color) {
  const QTransform t = painter.deviceTransform();
  const QPaintEngine *engine = painter.paintEngine();
  // (A device of another resolution shows in the transform the stamps are
  // drawn under, checked below.)
  const bool stampable =
      engine && engine->type() == QPaintEngine::Raster && painter.testRenderHint(QPainter::Antialiasing) &&
      painter.pen().style() == Qt::NoPen &&
      painter.compositionMode() == QPainter::CompositionMode_SourceOver && t.type() <= QTransform::TxScale &&
      t.m11() > 0 && t.m11() == t.m22() && radius > 0 && radius * t.m11() < 64;
  if (!stampable) {
    drawPlain(painter, centre, radius, color);
    return;
  }
  const QPointF device = t.map(centre);
  const double pixelX = std::floor(device.x());
  const double pixelY = std::floor(device.y());
  if (!std::isfinite(pixelX) || !std::isfinite(pixelY) || std::abs(pixelX) > 1e7 || std::abs(pixelY) > 1e7) {
    drawPlain(painter, centre, radius, color);
    return;
  }
  const double phaseX = device.x() - pixelX;
  const double phaseY = device.y() - pixelY;
  const double scale = t.m11();
  const double opacity = painter.opacity();
  const Key key{color.rgba(),
                bitsOf(opacity),
                bitsOf(radius),
                bitsOf(scale),
                std::llround(phaseX * kPhaseSteps),
                std::llround(phaseY * kPhaseSteps)};
  auto it = stamps_.find(key);
  if (it == stamps_.end()) {
    if (stamps_.size() >= kLimit)
      stamps_.clear();
    Stamp stamp;
    stamp.reach = static_cast<int>(std::ceil(radius * scale)) + 1;
    stamp.phaseX = phaseX;
    stamp.phaseY = phaseY;
    const int side = 2 * stamp.reach + 2;
    stamp.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp.image.fill(Qt::transparent);
    QPainter p(&stamp.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.setOpacity(opacity);
    // The same centre at the same scale, moved by whole pixels: the
    // shape's outline and coverage are those of the dot on the page.
    p.setTransform(
        QTransform(scale, 0, 0, scale, t.dx() - (pixelX - stamp.reach), t.dy() - (pixelY - stamp.reach)));
    p.drawEllipse(centre, radius, radius);
    p.end();
    it = stamps_.emplace(key, std::move(stamp)).first;
  }
  const Stamp &stamp = it->second;
  if (std::abs(stamp.phaseX - phaseX) > kSamePhase || std::abs(stamp.phaseY - phaseY) > kSamePhase) {
    drawPlain(painter, centre, radius, color);
    return;
  }
  // Whole device pixels: the painter's own transform is set aside.
  const QTransform world = painter.worldTransform();
  painter.setWorldTransform(QTransform());
  const QTransform base = painter.deviceTransform();
  if (base.type() > QTransform::TxTranslate || base.dx() != std::round(base.dx()) ||
      base.dy() != std::round(base.dy())) {
    painter.setWorldTransform(world);
    drawPlain(painter, centre, radius, color);
    return;
  }
  painter.setOpacity(1);
  painter.drawImage(QPointF(pixelX - stamp.reach - base.dx(), pixelY - stamp.reach - base.dy()), stamp.image);
  painter.setOpacity(opacity);
  painter.setWorldTransform(world);
}

} // namespace zarizo
