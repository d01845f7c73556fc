#include "components/controls/overlay_host/popup_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zarizo {

const PopupShadow &PopupShadow::standard() {
  static const PopupShadow shadow;
  return shadow;
}

void PopupShadow::paint(QPainter &painter, const QRectF &box, double radius) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // A blur approximated by concentric rounded rings whose alpha follows a
  // smooth fall-off; cheap enough for the few popups on screen at a time.
  const int steps = 8;
  const QRectF base = box.translated(offset);
  for (int i = steps; i >= 1; --i) {
    const double grow = blurRadius * i / steps - blurRadius / 2;
    const double weight = 1.0 - double(i - 1) / steps;
    QColor c = color;
    c.setAlphaF(color.alphaF() * weight * weight / steps * 2.2);
    painter.setBrush(c);
    const QRectF r = base.adjusted(-grow, -grow, grow, grow);
    const double rr = std::max(0.0, radius + grow);
    painter.drawRoundedRect(r, rr, rr);
  }
  painter.restore();
}

} // namespace zarizo
