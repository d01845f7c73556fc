#include "components/controls/button/focus_ring_painter.h"

#include "components/controls/keyboard/focus_ring.h"
#include "config/theme/theme_context.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace zarizo {

namespace FocusRing {
bool paint(QPainter &painter, const QWidget *control, const QRectF &box, const CornerRadii &radii,
           double width, const QColor &colour) {
  if (!shownOn(control))
    return false;
  // The stroke's outer edge lies on the box's: its centre line half the
  // width in, its corners as much smaller.
  const double half = width / 2;
  painter.save();
  painter.setPen(QPen(colour.isValid() ? colour : ThemeContext::primary(), width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(roundedRectPath(box.adjusted(half, half, -half, -half), radii.deflated(half)));
  painter.restore();
  return true;
}
} // namespace FocusRing

} // namespace zarizo
