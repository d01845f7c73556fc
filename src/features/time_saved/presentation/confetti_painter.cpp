/*
 * Simulates and draws one burst of coloured paper pieces over a parent widget. Firing fills a list
 * of pieces from a seeded generator; a loop of 16 ms timers then repaints, moves the living pieces
 * one step and rearms itself until the last piece reaches the tick limit, when the overlay hides.
 * The painter holds the pieces and needs no widget, so it can be stepped without a window, while
 * the overlay supplies the area, the timer and the following of the parent's size.
 */
#include "features/time_saved/presentation/confetti_painter.h"

#include "platform/async/clock.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace zarizo {

namespace {
const QColor kColors[] = {QColor(0x26, 0xCC, 0xFF), QColor(0xA2, 0x5A, 0xFD), QColor(0xFF, 0x5E, 0x7E),
                          QColor(0x88, 0xFF, 0x5A), QColor(0xFC, 0xFF, 0x42), QColor(0xFF, 0xA6, 0x2D),
                          QColor(0xFF, 0x36, 0xFF)};
} // namespace

void ConfettiPainter::fire(const ConfettiOptions &options, const QSizeF &area, quint32 seed) {
  options_ = options;
  pieces_.clear();
  QRandomGenerator random(seed);
  const QPointF origin(area.width() * options.origin.x(), area.height() * options.origin.y());
  const double rad = options.angle * M_PI / 180.0, spread = options.spread * M_PI / 180.0;
  for (int i = 0; i < options.particleCount; ++i) {
    Piece p;
    p.at = origin;
    // The minus turns angles upwards, because y grows downwards on screen. An angle of 90 with a
    // spread of 360 gives -270 to 90 degrees, a full circle.
    p.angle = -(rad + (0.5 * spread - random.generateDouble() * spread));
    // Speeds run from half to one and a half times startVelocity: 15 to 45 for 30.
    p.velocity = options.startVelocity * 0.5 + random.generateDouble() * options.startVelocity;
    p.wobble = random.generateDouble() * 10;
    p.tilt = random.generateDouble() * M_PI;
    p.color = kColors[i % std::size(kColors)];
    pieces_.push_back(p);
  }
}

bool ConfettiPainter::step() {
  bool alive = false;
  for (Piece &p : pieces_) {
    if (p.tick >= options_.ticks)
      continue;
    // Gravity is a fixed fall per step (0.8 gives 2.4 px) and does not build up; the launch speed
    // decays instead, so falling wins in the end.
    p.at += QPointF(std::cos(p.angle) * p.velocity + options_.drift,
                    std::sin(p.angle) * p.velocity + options_.gravity * 3);
    p.velocity *= options_.decay;
    p.wobble += 0.1;
    p.tilt += 0.1;
    ++p.tick;
    alive = alive || p.tick < options_.ticks;
  }
  return alive;
}

void ConfettiPainter::paint(QPainter &painter) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const Piece &p : pieces_) {
    if (p.tick >= options_.ticks)
      continue;
    QColor c = p.color;
    c.setAlphaF(std::max(0.0, 1.0 - double(p.tick) / options_.ticks));
    painter.setBrush(c);
    const double s = 5 * options_.scalar;
    painter.save();
    painter.translate(p.at + QPointF(std::cos(p.wobble) * 2, std::sin(p.wobble) * 2));
    painter.rotate(p.tilt * 180 / M_PI);
    // The height swings between 0.2 and 1 of its size, so a flat piece seems to turn over without
    // vanishing.
    painter.scale(1, std::abs(std::cos(p.tilt)) * 0.8 + 0.2);
    painter.drawRect(QRectF(-s, -s / 2, 2 * s, s));
    painter.restore();
  }
  painter.restore();
}

ConfettiOverlay::ConfettiOverlay(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ConfettiOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  if (parent) {
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  }
}

bool ConfettiOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void ConfettiOverlay::fire(const ConfettiOptions &options) {
  painter_.fire(options, QSizeF(size()));
  raise();
  show();
  // A burst fired during another replaces its pieces but keeps the running loop; a second loop
  // would move them twice as fast.
  if (!running_) {
    running_ = true;
    tick();
  }
}

void ConfettiOverlay::tick() {
  update();
  if (!painter_.step()) {
    running_ = false;
    hide();
    return;
  }
  QPointer<ConfettiOverlay> self(this);
  Clock::instance().startTimer(16, this, [self] {
    if (self)
      self->tick();
  });
}

void ConfettiOverlay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  painter_.paint(p);
}

} // namespace zarizo
