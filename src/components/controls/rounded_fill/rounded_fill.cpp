/*
 * Paints the widget's whole area as one borderless, antialiased rounded rectangle in a single
 * colour.
 */
#include "components/controls/rounded_fill/rounded_fill.h"

#include <QPainter>

namespace zarizo {

RoundedFill::RoundedFill(QColor color, std::function<qreal()> radius, QWidget *parent)
    : QWidget(parent), color_(std::move(color)), radius_(std::move(radius)) {}

void RoundedFill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  // An empty radius function gives square corners instead of a throwing call.
  const qreal radius = radius_ ? radius_() : 0;
  p.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace zarizo
