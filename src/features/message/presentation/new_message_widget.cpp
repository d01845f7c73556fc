/*
 * Draws a pill-shaped button with a count of new messages and a down arrow, and a left click on it
 * scrolls the given bar to the newest end. The count sets the label, and the label sets the fixed
 * width that painting relies on.
 */
#include "features/message/presentation/new_message_widget.h"

#include "config/theme/theme_context.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace zarizo {

NewMessageWidget::NewMessageWidget(QScrollBar *scroll, int count, bool reversed, QWidget *parent)
    : QWidget(parent), scroll_(scroll), count_(count), reversed_(reversed) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

// A count of zero or less also reads "New Message"; 3 gives "3 Messages".
QString NewMessageWidget::label(int count) {
  return count <= 1 ? QStringLiteral("New Message") : QStringLiteral("%1 Messages").arg(count);
}

void NewMessageWidget::setCount(int count) {
  count_ = count;
  // The width follows the label, so a new count needs a new fixed size, not just a repaint.
  setFixedSize(sizeHint());
  update();
}

QSize NewMessageWidget::sizeHint() const {
  const QFontMetrics fm(ThemeContext::bodyLarge().toFont());
  // Left padding, gap, arrow and right padding; paintEvent places text and arrow by the same
  // numbers, so change both together.
  return {fm.horizontalAdvance(label(count_)) + 12 + 4 + 12 + 12, 24};
}

void NewMessageWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ThemeContext::tertiary());
  // Radius 12 is half the height of 24, which makes the ends full half circles.
  p.drawRoundedRect(rect(), 12, 12);
  p.setPen(ThemeContext::onTertiary());
  const QFont font = ThemeContext::bodyLarge().toFont();
  p.setFont(font);
  const QRect text(12, 0, QFontMetrics(font).horizontalAdvance(label(count_)), height());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label(count_));
  // The arrow points where the press goes: down to the newest messages.
  const QPointF c(text.right() + 4 + 6, height() / 2.0);
  p.setPen(QPen(ThemeContext::onTertiary(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
  p.drawPolyline(QPolygonF({c + QPointF(-4, 1), c + QPointF(0, 5), c + QPointF(4, 1)}));
}

void NewMessageWidget::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || !scroll_)
    return;
  // Parented to the scroll bar, so the scroll finishes even if this button is deleted meanwhile.
  auto *animation = new QPropertyAnimation(scroll_, "value", scroll_);
  animation->setDuration(150);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  // A reversed list has its newest messages at value 0. Otherwise the maximum is read once here,
  // so growth during the animation isn't followed.
  animation->setEndValue(reversed_ ? 0 : scroll_->maximum());
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zarizo

#include "moc_new_message_widget.cpp"
