#include "features/common/controls/loading_bar.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace zarizo {

namespace {
constexpr int kShimmerMs = 1500;
constexpr int kFadeMs = 500;
} // namespace

LoadingBar::LoadingBar(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

QSize LoadingBar::sizeHint() const {
  return {100, std::max(1, zoomedPx(height_.value_or(1)))};
}

LoadingBar::Phase LoadingBar::phase() const {
  if (!active_ || (!loading_ && !outcome_))
    return Phase::plain;
  if (loading_.value_or(false))
    return Phase::shimmer;
  return Phase::outcome;
}

void LoadingBar::setLoading(std::optional<bool> loading) {
  const Phase before = phase();
  loading_ = loading;
  phaseChanged(before);
}

void LoadingBar::setOutcome(std::optional<bool> success) {
  const Phase before = phase();
  outcome_ = success;
  phaseChanged(before);
}

void LoadingBar::setActive(bool active) {
  const Phase before = phase();
  active_ = active;
  phaseChanged(before);
}

void LoadingBar::setStripHeight(std::optional<double> height) {
  height_ = height;
  setFixedHeight(sizeHint().height());
}

void LoadingBar::setLineColor(std::optional<QColor> color) {
  lineColor_ = color;
  update();
}

void LoadingBar::setOutcomeColor(std::optional<QColor> color) {
  outcomeColor_ = color;
  update();
}

void LoadingBar::phaseChanged(Phase previous) {
  const Phase now = phase();
  // The outcome animation restarts whenever the outcome fill is newly shown.
  if (now != previous)
    phaseStartMs_ = Clock::instance().nowMs();
  const bool animating = now == Phase::shimmer || (now == Phase::outcome && outcomeOpacity() > 0) ||
                         (now == Phase::outcome && Clock::instance().nowMs() - phaseStartMs_ < 2 * kFadeMs);
  if (animating)
    timer_.start(16, this, [this] {
      if (phase() == Phase::outcome && Clock::instance().nowMs() - phaseStartMs_ >= 2 * kFadeMs)
        timer_.stop();
      else if (phase() == Phase::plain)
        timer_.stop();
      update();
    });
  else
    timer_.stop();
  update();
}

QColor LoadingBar::lineColor() const {
  return lineColor_.value_or(ThemeContext::background());
}

QColor LoadingBar::outcomeFill() const {
  if (!outcome_)
    return Qt::transparent;
  if (outcomeColor_)
    return *outcomeColor_;
  return *outcome_ ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36);
}

double LoadingBar::outcomeOpacity() const {
  if (phase() != Phase::outcome)
    return 0;
  const double t = double(Clock::instance().nowMs() - phaseStartMs_);
  if (t < kFadeMs)
    return std::max(0.0, t / kFadeMs);
  if (t < 2 * kFadeMs)
    return 1.0 - (t - kFadeMs) / kFadeMs;
  return 0;
}

double LoadingBar::shimmerProgress() const {
  const qint64 t = Clock::instance().nowMs() - phaseStartMs_;
  return double(t % kShimmerMs) / kShimmerMs;
}

void LoadingBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF line(0, 0, width(), std::max(1, zoomedPx(1)));
  const QColor base = lineColor();
  p.fillRect(line, base);
  switch (phase()) {
  case Phase::plain:
    break;
  case Phase::shimmer: {
    p.fillRect(line, QColor(0xFF, 0xFF, 0xFF));
    // The gradient spans the strip and slides across it once per sweep.
    const double w = width();
    const double shift = (shimmerProgress() * 2 - 1) * w;
    QLinearGradient g(QPointF(shift, 0), QPointF(shift + w, 0));
    g.setColorAt(0, base);
    g.setColorAt(0.35, base);
    g.setColorAt(0.5, ThemeContext::primary());
    g.setColorAt(0.65, base);
    g.setColorAt(1.0, base);
    g.setSpread(QGradient::PadSpread);
    p.fillRect(line, g);
    break;
  }
  case Phase::outcome: {
    QColor fill = outcomeFill();
    fill.setAlphaF(fill.alphaF() * outcomeOpacity());
    p.fillRect(line, fill);
    break;
  }
  }
}

std::vector<double> DiagonalStripesPainter::stripeTops(double height) {
  std::vector<double> tops;
  for (double top = -20 * height; top < 20 * height; top += 8)
    tops.push_back(top);
  return tops;
}

void DiagonalStripesPainter::paint(QPainter &painter, const QSizeF &size) const {
  const double w = size.width(), h = size.height();
  painter.fillRect(QRectF(0, 0, w, h), backgroundColor);
  painter.save();
  painter.translate(w / 2, h / 2);
  painter.rotate(angle * 180.0 / M_PI);
  painter.translate(-w / 2, -h / 2);
  for (double top : stripeTops(h))
    painter.fillRect(QRectF(-9.5 * w, top, 20 * w, 4), stripeColor);
  painter.restore();
}

} // namespace zarizo

#include "moc_loading_bar.cpp"
