/*
 * Paints one icon for the controller's load state and turns an arc while a load runs. A state
 * change reaches follow, which starts or stops the timer and asks for a repaint; paintEvent then
 * reads the state afresh. Showing and hiding switch the timer too.
 */
#include "components/controls/virtual_list/load_more_footer.h"

#include "config/theme/theme_context.h"

#include <QPainter>
#include <QPainterPath>

namespace zarizo {

LoadMoreFooter::LoadMoreFooter(LoadMoreController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (controller_)
    connect(controller_, &LoadMoreController::stateChanged, this, [this] { follow(); });
}

LoadMoreController::State LoadMoreFooter::state() const {
  return controller_ ? controller_->state() : LoadMoreController::State::idle;
}

void LoadMoreFooter::follow() {
  // A load that starts while the footer is hidden must not start the timer; showEvent comes back
  // here and picks it up.
  const bool spinning = state() == LoadMoreController::State::loading && isVisible();
  if (spinning && !spin_.isActive())
    spin_.start(50, this, [this] {
      // At 30 degrees every 50 ms a full turn takes 12 steps, or 600 ms; 330 wraps to 0.
      angle_ = (angle_ + 30) % 360;
      update();
    });
  else if (!spinning)
    spin_.stop();
  update();
}

void LoadMoreFooter::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  follow();
}

void LoadMoreFooter::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  spin_.stop();
}

void LoadMoreFooter::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  const double s = 16; // icon size
  const QRectF box(c.x() - s / 2, c.y() - s / 2, s, s);
  QPen pen(ThemeContext::outlineVariant(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (state()) {
  case LoadMoreController::State::idle: {
    // An arrow pointing up: pull for more.
    p.setPen(pen);
    p.drawLine(QPointF(c.x(), box.bottom() - 2), QPointF(c.x(), box.top() + 2));
    p.drawLine(QPointF(c.x() - 4, box.top() + 6), QPointF(c.x(), box.top() + 2));
    p.drawLine(QPointF(c.x() + 4, box.top() + 6), QPointF(c.x(), box.top() + 2));
    break;
  }
  case LoadMoreController::State::loading: {
    const QRectF ring(c.x() - 6, c.y() - 6, 12, 12);
    QPen arc(ThemeContext::secondary(), 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // drawArc counts sixteenths of a degree counterclockwise from three o'clock, so the minus
    // turns the arc clockwise: angle_ 30 starts it at -480. The span of 4320 is three quarters of
    // the ring.
    p.drawArc(ring, -angle_ * 16, 270 * 16);
    break;
  }
  case LoadMoreController::State::noMore: {
    p.setPen(pen);
    QPainterPath tick;
    tick.moveTo(box.left() + 3, c.y());
    tick.lineTo(c.x() - 1, box.bottom() - 4);
    tick.lineTo(box.right() - 3, box.top() + 4);
    p.drawPath(tick);
    break;
  }
  case LoadMoreController::State::failed: {
    pen.setColor(ThemeContext::error());
    p.setPen(pen);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.drawLine(QPointF(c.x(), box.top() + 4), QPointF(c.x(), c.y() + 1));
    p.drawPoint(QPointF(c.x(), box.bottom() - 4));
    break;
  }
  }
}

} // namespace zarizo
