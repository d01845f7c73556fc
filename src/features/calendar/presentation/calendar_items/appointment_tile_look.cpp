#include "features/calendar/presentation/calendar_items/appointment_tile_look.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zarizo {

QColor toneDownForLight(const QColor &color) {
  const double s = color.hsvSaturationF(), v = color.valueF();
  QColor out = color;
  if (v > 0.7 && s >= 0.2 && s < 0.5)
    out.setHsvF(color.hsvHueF(), s, 0.7, color.alphaF());
  else if (v > 0.5 && s < 0.2)
    out.setHsvF(color.hsvHueF(), s, 0.5, color.alphaF());
  return out;
}

TileColors tileColors(const QColor &color, bool dark, bool monthType) {
  TileColors out;
  out.base = dark ? color : toneDownForLight(color);
  const double v = out.base.valueF();
  // A grey has no hue of its own; its text takes red's, as Qt reads it.
  const double hue = std::max(0.0, double(out.base.hsvHueF()));
  out.fill = out.base;
  out.fill.setAlphaF(dark && v <= 0.6 ? 0.3 : 0.15);
  out.accent = out.base;
  if (dark && v <= 0.6)
    out.accent.setHsvF(hue, out.base.hsvSaturationF(), 0.9);
  if (dark)
    out.text.setHsvF(hue, monthType ? 0.1 : 0.2, 1.0);
  else
    out.text.setHsvF(hue, 0.95, 0.3);
  return out;
}

void paintTentativeStripes(QPainter &painter, const QRectF &rect, const QColor &color) {
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  QPen pen(color, 4);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  // Lines at 30 degrees, one every 8 pixels measured across them.
  const double run = rect.height() / std::tan(M_PI / 6);
  const double step = 8 / std::sin(M_PI / 6);
  for (double x = rect.left() - run; x < rect.right(); x += step)
    painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + run, rect.top()));
  painter.restore();
}

} // namespace zarizo
