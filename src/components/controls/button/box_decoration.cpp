#include "components/controls/button/box_decoration.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace zarizo {

QMargins EdgeInsets::zoomed(double z) const {
  return {qRound(left * z), qRound(top * z), qRound(right * z), qRound(bottom * z)};
}

CornerRadii CornerRadii::deflated(double d) const {
  return {std::max(0.0, topLeft - d), std::max(0.0, topRight - d), std::max(0.0, bottomRight - d),
          std::max(0.0, bottomLeft - d)};
}

QPainterPath roundedRectPath(const QRectF &rect, const CornerRadii &radii) {
  QPainterPath path;
  if (rect.isEmpty())
    return path;
  const double limit = std::min(rect.width(), rect.height()) / 2;
  const double tl = std::min(radii.topLeft, limit), tr = std::min(radii.topRight, limit);
  const double br = std::min(radii.bottomRight, limit), bl = std::min(radii.bottomLeft, limit);
  if (tl == 0 && tr == 0 && br == 0 && bl == 0) {
    path.addRect(rect);
    return path;
  }
  path.moveTo(rect.left() + tl, rect.top());
  path.lineTo(rect.right() - tr, rect.top());
  if (tr > 0)
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(rect.right(), rect.bottom() - br);
  if (br > 0)
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(rect.left() + bl, rect.bottom());
  if (bl > 0)
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(rect.left(), rect.top() + tl);
  if (tl > 0)
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

namespace {

// Three box blurs approximate a Gaussian of the given radius.
void boxBlurAlpha(QImage &image, int radius) {
  if (radius <= 0)
    return;
  const int w = image.width(), h = image.height();
  std::vector<int> line(std::max(w, h));
  // The pixels once: each scanLine() call would check the image is unshared.
  uchar *const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  auto pass = [&](bool horizontal) {
    const int outer = horizontal ? h : w, inner = horizontal ? w : h;
    for (int o = 0; o < outer; ++o) {
      auto at = [&](int i) -> uchar & {
        return horizontal ? bits[o * stride + i * 4 + 3] : bits[i * stride + o * 4 + 3];
      };
      for (int i = 0; i < inner; ++i)
        line[i] = at(i);
      int sum = 0;
      const int span = 2 * radius + 1;
      for (int i = -radius; i <= radius; ++i)
        sum += line[std::clamp(i, 0, inner - 1)];
      for (int i = 0; i < inner; ++i) {
        at(i) = uchar(sum / span);
        sum += line[std::min(i + radius + 1, inner - 1)] - line[std::max(i - radius, 0)];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

// Columns (or rows) of a blurred box farther than this from either end of
// the box are all alike: the straight part of the outline, spread by the
// three box blurs no farther than their reach.
int sameBeyond(double cornerRadius, int blurRadius) {
  return int(std::ceil(cornerRadius)) + 3 * blurRadius + 2;
}

int blurRadiusOf(double blur) {
  // Blur radius in the usual sense is about twice the standard deviation.
  return std::max(1, int(std::round(blur / 2)));
}

// The whole mask made from a shorter one: the columns from `at` on stand
// for `extraColumns` more copies of column `at`, the rows likewise.
QImage widened(const QImage &small, int atX, int extraColumns, int atY, int extraRows) {
  QImage image(small.width() + extraColumns, small.height() + extraRows, small.format());
  const int tail = small.width() - atX;
  for (int y = 0; y < image.height(); ++y) {
    const int from = y < atY ? y : std::max(atY, y - extraRows);
    const auto *in = reinterpret_cast<const quint32 *>(small.constScanLine(from));
    auto *out = reinterpret_cast<quint32 *>(image.scanLine(y));
    std::copy(in, in + atX, out);
    std::fill(out + atX, out + atX + extraColumns, in[atX]);
    std::copy(in + atX, in + atX + tail, out + atX + extraColumns);
  }
  return image;
}

QPixmap shadowMask(const QSizeF &size, const CornerRadii &radii, double blur, const QColor &color) {
  const QString key = QStringLiteral("%1x%2/%3,%4,%5,%6/%7/%8")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(radii.topLeft)
                          .arg(radii.topRight)
                          .arg(radii.bottomRight)
                          .arg(radii.bottomLeft)
                          .arg(blur)
                          .arg(color.rgba());
  static QHash<QString, QPixmap> cache;
  if (auto it = cache.constFind(key); it != cache.constEnd())
    return *it;
  // A popup's shadow is blurred once at a size no larger than its corners
  // and the blur's reach need, and its straight middle copied out to the
  // whole size: each new height of a card would otherwise blur every pixel
  // of it, most of them alike.
  const double limit = std::min(size.width(), size.height()) / 2;
  const CornerRadii fitted{std::min(radii.topLeft, limit), std::min(radii.topRight, limit),
                           std::min(radii.bottomRight, limit), std::min(radii.bottomLeft, limit)};
  const double corner = std::max({fitted.topLeft, fitted.topRight, fitted.bottomRight, fitted.bottomLeft});
  const int keep = sameBeyond(corner, blurRadiusOf(blur));
  const int extraColumns = std::max(0, int(std::floor(size.width())) - 2 * keep - 1);
  const int extraRows = std::max(0, int(std::floor(size.height())) - 2 * keep - 1);
  QImage image =
      blurredBoxMask(QSizeF(size.width() - extraColumns, size.height() - extraRows), fitted, blur, color);
  if (extraColumns > 0 || extraRows > 0) {
    const int pad = int(std::ceil(blur)) + 1;
    image = widened(image, pad + keep, extraColumns, pad + keep, extraRows);
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  if (cache.size() > 256)
    cache.clear();
  cache.insert(key, pixmap);
  return pixmap;
}

} // namespace

QImage blurredBoxMask(const QSizeF &size, const CornerRadii &radii, double blur, const QColor &color) {
  const int pad = int(std::ceil(blur)) + 1;
  QImage image(int(std::ceil(size.width())) + 2 * pad, int(std::ceil(size.height())) + 2 * pad,
               QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedRectPath(QRectF(pad, pad, size.width(), size.height()), radii), color);
  }
  boxBlurAlpha(image, blurRadiusOf(blur));
  return image;
}

void paintBoxShadows(QPainter &painter, const QRectF &rect, const CornerRadii &radii,
                     const std::vector<BoxShadow> &shadows, double zoom) {
  for (const BoxShadow &s : shadows) {
    const double spread = s.spreadRadius * zoom;
    const QRectF r = rect.adjusted(-spread, -spread, spread, spread).translated(s.offset * zoom);
    const double blur = s.blurRadius * zoom;
    if (blur <= 0) {
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(roundedRectPath(r, radii), s.color);
      painter.restore();
      continue;
    }
    const QPixmap mask = shadowMask(r.size(), radii, blur, s.color);
    const int pad = int(std::ceil(blur)) + 1;
    painter.drawPixmap(QPointF(r.left() - pad, r.top() - pad), mask);
  }
}

void paintBoxShadowsUnderOpaqueBox(QPainter &painter, const QRectF &rect, const CornerRadii &radii,
                                   const std::vector<BoxShadow> &shadows, double zoom) {
  // The box's fill covers every pixel of its straight middle across and
  // down (a pixel in from its edges, where they fall between pixels): the
  // shadow there is drawn only to be painted over.
  const double corner = std::max({radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft});
  const auto covered = [](double left, double top, double right, double bottom) {
    const int l = int(std::ceil(left)) + 1, t = int(std::ceil(top)) + 1;
    const int r = int(std::floor(right)) - 1, b = int(std::floor(bottom)) - 1;
    return r > l && b > t ? QRegion(l, t, r - l, b - t) : QRegion();
  };
  const QRegion hidden = covered(rect.left(), rect.top() + corner, rect.right(), rect.bottom() - corner) +
                         covered(rect.left() + corner, rect.top(), rect.right() - corner, rect.bottom());
  if (hidden.isEmpty()) {
    paintBoxShadows(painter, rect, radii, shadows, zoom);
    return;
  }
  const QMarginsF reach = boxShadowExtent(shadows, zoom);
  const QRect around = rect.marginsAdded(reach).toAlignedRect().adjusted(-1, -1, 1, 1);
  painter.save();
  painter.setClipRegion(QRegion(around) - hidden, Qt::IntersectClip);
  paintBoxShadows(painter, rect, radii, shadows, zoom);
  painter.restore();
}

QMarginsF boxShadowExtent(const std::vector<BoxShadow> &shadows, double zoom) {
  QMarginsF m;
  for (const BoxShadow &s : shadows) {
    const double reach = (s.blurRadius + s.spreadRadius) * zoom + 2;
    m.setLeft(std::max(m.left(), reach - s.offset.x() * zoom));
    m.setRight(std::max(m.right(), reach + s.offset.x() * zoom));
    m.setTop(std::max(m.top(), reach - s.offset.y() * zoom));
    m.setBottom(std::max(m.bottom(), reach + s.offset.y() * zoom));
  }
  return m;
}

} // namespace zarizo
