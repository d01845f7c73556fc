#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>

class QPainter;

namespace zarizo {

// The one shadow of popups, tooltips and toasts: black at 20 %, 4 down,
// blurred by 12.
struct PopupShadow {
  QColor color = QColor(0, 0, 0, 51);
  QPointF offset = QPointF(0, 4);
  double blurRadius = 12;

  static const PopupShadow &standard();
  // How far the shadow reaches out of a box on each side.
  double reach() const { return blurRadius + std::max(std::abs(offset.x()), std::abs(offset.y())); }
  // Paints the shadow of a rounded box (under the box, which is painted
  // afterwards).
  void paint(QPainter &painter, const QRectF &box, double radius) const;
};

} // namespace zarizo
