/*
 * Draws one line of centred text, optionally inside a filled, bordered and ringed rounded box.
 * Setters store the look and request a repaint, a re-measure or both; the size hint and the
 * painting then read that stored state. Mouse events pass through to whatever lies beneath. Box
 * measures are kept unzoomed and scaled when used.
 */
#include "components/controls/calendar_date_picker/picker_cell_label.h"

#include "components/controls/zoom/zoom_factor.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zarizo {

PickerCellLabel::PickerCellLabel(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PickerCellLabel::setLook(const QString &text, const TextStyle &style) {
  if (text == text_ && style == style_)
    return;
  // Compared before the members are overwritten; a change of colour alone repaints without a new
  // layout pass.
  const bool resized =
      text != text_ || style.fontSize != style_.fontSize || style.fontWeight != style_.fontWeight;
  text_ = text;
  style_ = style;
  if (resized)
    updateGeometry();
  update();
}

void PickerCellLabel::setBoxSize(std::optional<QSizeF> size) {
  box_ = size;
  if (box_)
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
}

void PickerCellLabel::setBox(std::optional<QColor> fill, std::optional<QColor> border, double radius) {
  fill_ = fill;
  border_ = border;
  radius_ = radius;
  update();
}

void PickerCellLabel::setFocusRing(std::optional<QColor> ring) {
  ring_ = ring;
  update();
}

QSize PickerCellLabel::sizeHint() const {
  if (box_)
    return {zoomedPx(box_->width()), zoomedPx(box_->height())};
  const QFontMetricsF fm(style_.toFont(font()));
  // Rounds up and adds a spare pixel: an advance of 20.3 gives a width of 22.
  return {int(std::ceil(fm.horizontalAdvance(text_))) + 1, int(std::ceil(fm.height()))};
}

QSize PickerCellLabel::minimumSizeHint() const {
  if (!elide_)
    return sizeHint();
  // An eliding label may shrink to no width, but keeps its full line height.
  return {0, sizeHint().height()};
}

void PickerCellLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double z = appZoomFactor();
  QRectF r = rect();
  if (box_) {
    const QSizeF s(box_->width() * z, box_->height() * z);
    // Centres the box at its unrounded size, even if the layout made the widget larger.
    r = QRectF(QRectF(rect()).center() - QPointF(s.width() / 2, s.height() / 2), s);
  }
  const double radius = radius_ * z;
  if (fill_) {
    p.setPen(Qt::NoPen);
    p.setBrush(*fill_);
    p.drawRoundedRect(r, radius, radius);
  }
  if (border_) {
    p.setPen(QPen(*border_, z));
    p.setBrush(Qt::NoBrush);
    // A stroke straddles its path, so insetting by half the pen keeps the border inside the box:
    // at zoom 1, a 32-wide box gets a path from 0.5 to 31.5.
    p.drawRoundedRect(r.adjusted(z / 2, z / 2, -z / 2, -z / 2), radius, radius);
  }
  if (ring_) {
    p.setPen(QPen(*ring_, 2 * z));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(-z, -z, z, z), radius + z, radius + z);
  }
  p.setFont(style_.toFont(font()));
  p.setPen(style_.color.value_or(palette().color(QPalette::WindowText)));
  QString shown = text_;
  if (elide_)
    shown = QFontMetricsF(p.font()).elidedText(text_, Qt::ElideRight, rect().width());
  p.drawText(box_ ? r : QRectF(rect()), Qt::AlignCenter, shown);
}

} // namespace zarizo
