#include "components/controls/overlay_host/overlay_fade.h"

#include "platform/async/clock.h"

#include "components/controls/overlay_host/overlay_layer.h"
#include <QGraphicsOpacityEffect>

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace zarizo {
namespace {
constexpr int kFadeFrameMs = 16;
}

OverlayFade::OverlayFade(QWidget *target, double initial) : target_(target) {
  effect_ = new QGraphicsOpacityEffect(target);
  target->setGraphicsEffect(effect_);
  setValue(initial);
}

OverlayFade::~OverlayFade() {
  ++*generation_;
}

void OverlayFade::setValue(double value) {
  value_ = value;
  if (!effect_)
    return;
  effect_->setOpacity(value);
  // Fully opaque content paints directly, which keeps text crisp.
  const bool enabled = value < 0.999;
  if (effect_->isEnabled() == enabled)
    return;
  effect_->setEnabled(enabled);
  if (enabled || !target_)
    return;
  // A descendant that fills its own background (a scroll area's viewport
  // and content do) is left by Qt to paint itself, which it never does
  // while it is drawn through the effect; repainting its ancestors skips
  // it. Without the effect each such descendant is asked for its picture,
  // or the popup shows it blank until something (a hover) repaints it.
  for (QWidget *child : target_->findChildren<QWidget *>())
    if (child->isVisible() && (child->autoFillBackground() || child->testAttribute(Qt::WA_OpaquePaintEvent)))
      child->update();
}

void OverlayFade::run(double to, int ms, QEasingCurve curve, std::function<void()> done) {
  ++*generation_;
  from_ = value_;
  to_ = to;
  ms_ = std::max(ms, 0);
  curve_ = curve;
  done_ = std::move(done);
  startMs_ = Clock::instance().nowMs();
  running_ = true;
  tick();
}

void OverlayFade::stop() {
  ++*generation_;
  running_ = false;
  done_ = nullptr;
}

void OverlayFade::tick() {
  if (!target_) {
    running_ = false;
    return;
  }
  const qint64 elapsed = Clock::instance().nowMs() - startMs_;
  const double t = ms_ == 0 ? 1.0 : std::clamp(double(elapsed) / ms_, 0.0, 1.0);
  setValue(from_ + (to_ - from_) * curve_.valueForProgress(t));
  if (t >= 1) {
    running_ = false;
    if (auto done = std::move(done_))
      done();
    return;
  }
  const unsigned generation = *generation_;
  std::weak_ptr<unsigned> token = generation_;
  // The last frame lands exactly on the end of the run.
  Clock::instance().startTimer(int(std::min<qint64>(kFadeFrameMs, ms_ - elapsed)), target_,
                               [this, generation, token] {
                                 const auto live = token.lock();
                                 if (live && *live == generation)
                                   tick();
                               });
}

namespace {
class FadingSnapshot : public QWidget {
public:
  FadingSnapshot(const QPixmap &picture, QWidget *parent) : QWidget(parent), picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void start(double from, int ms) {
    fade_ = std::make_unique<OverlayFade>(this, from);
    fade_->run(0, ms, QEasingCurve::Linear, [this] { deleteLater(); });
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
  }

private:
  QPixmap picture_;
  std::unique_ptr<OverlayFade> fade_;
};
} // namespace

void fadeOutSnapshot(QWidget *widget, double fromOpacity, int ms) {
  if (!widget || !widget->isVisible() || !widget->parentWidget())
    return;
  QWidget *layer = OverlayLayer::pointerFreeLayerOf(widget->parentWidget());
  if (!layer)
    return;
  QWidget *top = widget->window();
  auto *ghost = new FadingSnapshot(widget->grab(), layer);
  ghost->setGeometry(QRect(layer->mapFrom(top, widget->mapTo(top, QPoint(0, 0))), widget->size()));
  ghost->show();
  ghost->raise();
  ghost->start(fromOpacity, ms);
}

} // namespace zarizo
