#pragma once

#include "components/controls/zoom/zoom_factor.h"

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <cmath>

namespace zarizo {

// The calendar lays out and paints in logical units; widgets are sized in
// window pixels. These convert where the two meet, so a zoomed window shows
// the same page larger rather than more of it.
inline double calendarZoom() {
  const double z = appZoomFactor();
  return z > 0 && std::isfinite(z) ? z : 1.0;
}
inline QSizeF logicalSize(const QWidget *widget) {
  return QSizeF(widget->size()) / calendarZoom();
}
inline double logicalWidth(const QWidget *widget) {
  return widget->width() / calendarZoom();
}
inline double logicalHeight(const QWidget *widget) {
  return widget->height() / calendarZoom();
}
inline int toWindow(double logical) {
  return static_cast<int>(std::lround(logical * calendarZoom()));
}
inline QRect toWindow(const QRectF &logical) {
  const double z = calendarZoom();
  return QRectF(logical.topLeft() * z, logical.size() * z).toAlignedRect();
}
inline QPointF toLogical(const QPointF &window) {
  return window / calendarZoom();
}
// Makes a widget's painter draw in logical units.
inline void beginLogicalPaint(QPainter &painter) {
  const double z = calendarZoom();
  if (z != 1.0)
    painter.scale(z, z);
}

} // namespace zarizo
