#include "features/message/presentation/chat_icon_button.h"

#include "config/theme/theme_context.h"

#include <QPainter>
#include <QPainterPath>

namespace zarizo {

namespace {

// Drawn when the icon font is missing, so every button still says what it does.
ControlIcon iconOf(char32_t glyph) {
  return ControlIcon::glyphOr(glyph, [glyph](QPainter &p, const QRectF &r, const QColor &c) {
    p.save();
    p.setPen(QPen(c, 1.6));
    const QPointF m = r.center();
    const double s = r.width() / 2.6;
    switch (glyph) {
    case 59562: { // send: a paper plane
      QPainterPath path;
      path.moveTo(m.x() - s, m.y() - s);
      path.lineTo(m.x() + s, m.y());
      path.lineTo(m.x() - s, m.y() + s);
      path.lineTo(m.x() - s * 0.4, m.y());
      path.closeSubpath();
      p.setBrush(c);
      p.drawPath(path);
      break;
    }
    case 59401: // attach: a plus in a circle
      p.drawEllipse(m, s, s);
      p.drawLine(QPointF(m.x() - s / 2, m.y()), QPointF(m.x() + s / 2, m.y()));
      p.drawLine(QPointF(m.x(), m.y() - s / 2), QPointF(m.x(), m.y() + s / 2));
      break;
    default:
      p.drawLine(QPointF(m.x() - s, m.y() - s), QPointF(m.x() + s, m.y() + s));
      p.drawLine(QPointF(m.x() - s, m.y() + s), QPointF(m.x() + s, m.y() - s));
    }
    p.restore();
  });
}

} // namespace

IconButton::IconButton(char32_t glyph, QString tooltip, QWidget *parent, int size)
    : QAbstractButton(parent), icon_(iconOf(glyph)), color_(&ThemeContext::outlineVariant), size_(size) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Placed by hand over media (no layout to size it), it would keep a
  // plain widget's 100 x 30 and sit off its corner.
  resize(size, size);
}

void IconButton::setColor(ThemedColor color) {
  color_ = color;
  update();
}

void IconButton::setGlyph(char32_t glyph) {
  icon_ = iconOf(glyph);
  update();
}

void IconButton::setBusy(bool busy) {
  if (busy_ == busy)
    return;
  busy_ = busy;
  update();
}

void IconButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered_ && isEnabled()) {
    QColor h = ThemeContext::outlineVariant();
    h.setAlphaF(0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(h);
    p.drawRoundedRect(rect(), 6, 6);
  }
  QColor c = color_.color();
  if (!isEnabled())
    c.setAlphaF(0.35);
  const double g = size_ * 0.6;
  const QRectF r((width() - g) / 2, (height() - g) / 2, g, g);
  if (busy_) {
    p.setPen(QPen(c, 2));
    p.drawArc(r.adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
    return;
  }
  icon_.draw(p, r, c);
}

void IconButton::enterEvent(QEnterEvent *) {
  hovered_ = true;
  update();
}

void IconButton::leaveEvent(QEvent *) {
  hovered_ = false;
  update();
}

} // namespace zarizo

#include "moc_chat_icon_button.cpp"
