#include "components/calendar/render/calendar_marks.h"

#include <QPainter>
#include <QPainterPath>

namespace zarizo {

ControlIcon repeatMarkIcon(bool regularOccurrence) {
  ControlIcon icon;
  icon.paint = [regularOccurrence](QPainter &p, const QRectF &rect, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    QPen pen(color, std::max(1.0, s / 9));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18);
    // Two arcs with a head each: the usual "repeat" circle.
    p.drawArc(ring, 30 * 16, 140 * 16);
    p.drawArc(ring, 210 * 16, 140 * 16);
    const auto head = [&](QPointF tip, double dx, double dy) {
      QPainterPath path;
      path.moveTo(tip + QPointF(-dx * s * 0.16 - dy * s * 0.16, -dy * s * 0.16 + dx * s * 0.16));
      path.lineTo(tip);
      path.lineTo(tip + QPointF(-dx * s * 0.16 + dy * s * 0.16, -dy * s * 0.16 - dx * s * 0.16));
      p.drawPath(path);
    };
    head(QPointF(ring.left() + ring.width() * 0.07, ring.center().y() - ring.height() * 0.25), -0.3, 1);
    head(QPointF(ring.right() - ring.width() * 0.07, ring.center().y() + ring.height() * 0.25), 0.3, -1);
    if (!regularOccurrence)
      p.drawLine(box.topLeft() + QPointF(s * 0.15, s * 0.15),
                 box.bottomRight() - QPointF(s * 0.15, s * 0.15));
    p.restore();
  };
  return icon;
}

QFont spanArrowFont(double pixelSize) {
  QFont font(QString::fromLatin1(kSpanArrowFontFamily));
  font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
  return font;
}

} // namespace zarizo
