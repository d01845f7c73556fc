/*
 * Paints a spinner whose angle and length come from the time since construction, not from a count
 * of frames. The timer only asks for repaints, so late ticks or a hidden spell do not slow the
 * motion.
 */
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QPainter>

#include <cmath>

namespace zarizo {

namespace {
constexpr int kTurnMs = 1333;
}

CustomCircularLoadingIndicator::CustomCircularLoadingIndicator(double size, std::optional<QColor> color,
                                                               QWidget *parent)
    : QWidget(parent), size_(size), color_(color), startMs_(Clock::instance().nowMs()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

QColor CustomCircularLoadingIndicator::arcColor() const {
  return color_.value_or(ThemeContext::onPrimary());
}

void CustomCircularLoadingIndicator::setColor(std::optional<QColor> color) {
  color_ = color;
  update();
}

// At least one pixel, even for a size of zero.
QSize CustomCircularLoadingIndicator::sizeHint() const {
  const int px = std::max(1, zoomedPx(size_));
  return {px, px};
}

void CustomCircularLoadingIndicator::showEvent(QShowEvent *) {
  timer_.start(16, this, [this] { update(); });
}

// No repaints are asked for while hidden; showEvent starts them again.
void CustomCircularLoadingIndicator::hideEvent(QHideEvent *) {
  timer_.stop();
}

void CustomCircularLoadingIndicator::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = strokeWidth() * appZoomFactor();
  // The pen is centred on its path, so half the stroke is kept inside the edge.
  const QRectF r = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  const double t = double((Clock::instance().nowMs() - startMs_) % (kTurnMs * 4)) / kTurnMs;
  // The arc turns steadily while its length grows and shrinks.
  const double phase = std::fmod(t, 1.0);
  // Runs from 20 degrees at phase 0 to 270 at phase 0.5 and back.
  const double sweep = 20 + 250 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
  const double start = -t * 360.0 * 0.75 - phase * 180;
  QPen pen(arcColor(), stroke);
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  // Qt counts arcs in sixteenths of a degree; a negative sweep runs clockwise.
  p.drawArc(r, int(start * 16), int(-sweep * 16));
}

} // namespace zarizo

#include "moc_custom_circular_loading_indicator.cpp"
