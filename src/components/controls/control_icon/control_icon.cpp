#include "components/controls/control_icon/control_icon.h"

#include "components/controls/control_icon/icon_font.h"
#include "components/controls/zoom/zoom_factor.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace zarizo {

namespace {

struct KeptKey {
  // The stateless painter drawn, or (without one) the font's glyph.
  const std::type_info *painter;
  char32_t glyph;
  int width;
  int height;
  qreal ratio;
  QRgb color;
  bool operator==(const KeptKey &) const = default;
};

size_t qHash(const KeptKey &k, size_t seed = 0) {
  return qHashMulti(seed, k.painter ? k.painter->hash_code() : 0, k.glyph, k.width, k.height, k.ratio,
                    k.color);
}

bool whole(qreal v) {
  return std::abs(v - std::round(v)) < 1e-9;
}

// An icon copied from its drawing at this size and colour, made the first
// time it is asked for: a stateless painter's, or a glyph of the icon font
// (laid out and shaped as text at every drawing otherwise). Only where the
// copy lands on whole device pixels unscaled, at full opacity and over what
// is there, so that it gives the pixels drawing it in place gives.
bool drawKept(const std::type_info *type, char32_t glyph,
              const std::function<void(QPainter &, const QRectF &)> &draw, QPainter &painter,
              const QRectF &rect, const QColor &color) {
  if ((!type && !glyph) || painter.brush().style() != Qt::NoBrush)
    return false;
  const std::optional<KeptCopyPlace> place = keptCopyPlace(painter, rect);
  if (!place)
    return false;
  const qreal ratio = place->ratio;
  const KeptKey key{type, type ? 0 : glyph, place->size.width(), place->size.height(), ratio, color.rgba()};
  static QHash<KeptKey, QImage> kept;
  auto it = kept.constFind(key);
  if (it == kept.constEnd()) {
    QImage image(key.width, key.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      draw(p, QRectF(QPointF(0, 0), rect.size()));
    }
    if (kept.size() >= 512)
      kept.clear();
    it = kept.insert(key, image);
  }
  painter.save();
  // Without the world transform only the device's own offset and scale
  // remain: the copy goes where, under them, it lands on those pixels.
  painter.setWorldTransform(QTransform());
  const QTransform base = painter.deviceTransform();
  const QPointF target = base.inverted().map(QPointF(place->at));
  painter.drawImage(target, *it);
  painter.restore();
  return true;
}

} // namespace

std::optional<KeptCopyPlace> keptCopyPlace(const QPainter &painter, const QRectF &rect) {
  if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return std::nullopt;
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0)
    return std::nullopt;
  const qreal ratio = device.m11();
  const QPointF at = device.map(rect.topLeft());
  const QSizeF size = rect.size() * ratio;
  if (!whole(at.x()) || !whole(at.y()) || !whole(size.width()) || !whole(size.height()) || size.isEmpty())
    return std::nullopt;
  return KeptCopyPlace{QPoint(int(std::lround(at.x())), int(std::lround(at.y()))),
                       QSize(int(std::lround(size.width())), int(std::lround(size.height()))), ratio};
}

void ControlIcon::draw(QPainter &painter, const QRectF &rect, const QColor &color) const {
  const std::optional<char32_t> material = codePoint ? materialGlyphOf(*codePoint) : std::nullopt;
  const std::optional<QString> family = material ? iconFontFamily() : std::nullopt;
  const auto drawGlyph = [&](QPainter &p, const QRectF &r) {
    QFont font(*family);
    font.setPixelSize(std::max(1, int(r.height())));
    p.setFont(font);
    p.setPen(color);
    const char32_t cp = *material;
    p.drawText(r, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
  };
  if (family && *material && drawKept(nullptr, *material, drawGlyph, painter, rect, color))
    return;
  if (!family && paint &&
      drawKept(
          statelessPainter(), 0, [&](QPainter &p, const QRectF &r) { paint(p, r, color); }, painter, rect,
          color))
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (family) {
    drawGlyph(painter, rect);
  } else if (paint) {
    paint(painter, rect, color);
  }
  painter.restore();
}

namespace {
QPen iconPen(const QColor &color, const QRectF &r) {
  QPen pen(color, std::max(1.0, r.width() / 9.0));
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}
} // namespace

ControlIcon ControlIcon::search() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(iconPen(c, r));
            const double d = r.width() * 0.62;
            const QRectF lens(r.left() + r.width() * 0.1, r.top() + r.height() * 0.1, d, d);
            p.drawEllipse(lens);
            const QPointF from = lens.center() + QPointF(d / 2 * 0.72, d / 2 * 0.72);
            p.drawLine(from, QPointF(r.right() - r.width() * 0.1, r.bottom() - r.height() * 0.1));
          }};
}

ControlIcon ControlIcon::close() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(iconPen(c, r));
            const QRectF in =
                r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
            p.drawLine(in.topLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomLeft());
          }};
}

ControlIcon ControlIcon::plus() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(iconPen(c, r));
            const QRectF in =
                r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
            p.drawLine(QPointF(in.center().x(), in.top()), QPointF(in.center().x(), in.bottom()));
            p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
          }};
}

ControlIcon ControlIcon::more() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            const double d = r.width() / 6.0;
            for (int i = -1; i <= 1; ++i)
              p.drawEllipse(QPointF(r.center().x() + i * d * 2, r.center().y()), d / 1.6, d / 1.6);
          }};
}

IconView::IconView(ControlIcon icon, double logicalSize, ThemedColor color, QWidget *parent)
    : QWidget(parent), icon_(std::move(icon)), size_(logicalSize), color_(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

void IconView::setColor(ThemedColor color) {
  color_ = color;
  drawn_ = QImage();
  update();
}

void IconView::setIcon(ControlIcon icon) {
  icon_ = std::move(icon);
  drawn_ = QImage();
  update();
}

QSize IconView::sizeHint() const {
  const int px = zoomedPx(size_);
  return {px, px};
}

void IconView::paintEvent(QPaintEvent *) {
  if (size().isEmpty())
    return;
  QPainter p(this);
  const QColor color = color_.color();
  if (p.worldTransform().type() > QTransform::TxTranslate) {
    icon_.draw(p, QRectF(rect()), color);
    return;
  }
  // Drawn once per size and screen density and kept: a glyph is laid out
  // and shaped as text at each drawing, and a window that shows a row of
  // icons (the compose toolbar) drew each of them again whenever it
  // appeared.
  const qreal ratio = devicePixelRatioF();
  if (drawn_.isNull() || drawnRatio_ != ratio || drawnSize_ != size() || drawnColor_ != color) {
    drawnRatio_ = ratio;
    drawnSize_ = size();
    drawnColor_ = color;
    drawn_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    drawn_.setDevicePixelRatio(ratio);
    drawn_.fill(Qt::transparent);
    QPainter on(&drawn_);
    icon_.draw(on, QRectF(rect()), color);
  }
  p.drawImage(0, 0, drawn_);
}

} // namespace zarizo

#include "moc_control_icon.cpp"
