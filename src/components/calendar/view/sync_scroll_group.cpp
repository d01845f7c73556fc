/*
 * Keeps a set of scroll bars at one shared pixel offset. Each bar's valueChanged runs into
 * follow(), which writes the value to the other bars and then tells the notifier if the first
 * member's offset has changed. Jumps and animation ticks only move the first bar and rely on that
 * same path. A flag stops the writes from echoing back, and the wanted offset is remembered for
 * bars whose range is still too short. Two free functions convert a bar's position to and from a
 * share of its range.
 */
#include "components/calendar/view/sync_scroll_group.h"

#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zarizo {

SyncScrollGroup::SyncScrollGroup(QObject *parent) : QObject(parent) {}

SyncScrollGroup::~SyncScrollGroup() {
  // The members may outlive the group; no signal may reach it afterwards.
  for (const Member &m : members_) {
    if (m.bar)
      disconnect(m.bar, nullptr, this, nullptr);
    if (m.pressTarget)
      m.pressTarget->removeEventFilter(this);
  }
}

void SyncScrollGroup::addMember(QScrollBar *bar, QWidget *pressTarget) {
  if (!bar)
    return;
  for (const Member &m : members_)
    if (m.bar == bar)
      return;
  // Read before the new bar is listed; in an empty group it would otherwise be taken for the
  // group's own offset. The first member thus keeps the value it came with.
  const std::optional<int> present = offset();
  members_.push_back({bar, pressTarget});
  if (present) {
    wanted_ = present;
    const bool was = spreading_;
    spreading_ = true;
    bar->setValue(*present);
    spreading_ = was;
  }
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { follow(bar, value); });
  // A member laid out after it joined gets its range late; it then takes the
  // offset the group already shows rather than pulling the others to 0.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
    if (wanted_ && bar->value() != *wanted_) {
      const bool was = spreading_;
      spreading_ = true;
      bar->setValue(*wanted_);
      spreading_ = was;
    }
  });
  connect(bar, &QObject::destroyed, this, [this, bar] { removeMember(bar); });
  if (pressTarget)
    pressTarget->installEventFilter(this);
  announce();
}

void SyncScrollGroup::removeMember(QScrollBar *bar) {
  // When destroyed fires, the QPointer already reads null, so a dying member is found by its empty
  // bar.
  const auto it = std::find_if(members_.begin(), members_.end(),
                               [bar](const Member &m) { return m.bar == bar || !m.bar; });
  if (it == members_.end())
    return;
  if (it->bar)
    disconnect(it->bar, nullptr, this, nullptr);
  if (it->pressTarget)
    it->pressTarget->removeEventFilter(this);
  members_.erase(it);
  announce();
}

std::vector<QScrollBar *> SyncScrollGroup::members() const {
  std::vector<QScrollBar *> out;
  for (const Member &m : members_)
    if (m.bar)
      out.push_back(m.bar);
  return out;
}

std::optional<int> SyncScrollGroup::offset() const {
  for (const Member &m : members_)
    if (m.bar)
      return m.bar->value();
  return std::nullopt;
}

void SyncScrollGroup::jumpTo(int offset) {
  const std::vector<QScrollBar *> bars = members();
  if (bars.empty())
    return;
  // With a first maximum of 600, jumpTo(900) stops at 600 and valueChanged spreads 600. If the bar
  // already stands at the offset, Qt emits nothing, hence the direct follow() below.
  bars.front()->setValue(offset);
  // Clamped by the first member's range; the others follow through follow().
  if (bars.front()->value() == offset)
    follow(bars.front(), offset);
}

void SyncScrollGroup::follow(QScrollBar *source, int value) {
  if (spreading_)
    return;
  // setValue() re-enters here synchronously. Without the flag, a member clamping 500 to its
  // maximum of 300 would drag the others back to 300.
  spreading_ = true;
  wanted_ = value;
  for (const Member &m : members_)
    if (m.bar && m.bar != source)
      m.bar->setValue(value);
  spreading_ = false;
  announce();
}

void SyncScrollGroup::announce() {
  const std::optional<int> now = offset();
  if (now != offsetNotifier_.value())
    offsetNotifier_.setValue(now);
}

void SyncScrollGroup::animateTo(int target, int durationMs, const QEasingCurve &curve) {
  const std::optional<int> from = offset();
  if (!from)
    return;
  stop();
  animationFrom_ = *from;
  animationTo_ = target;
  animation_ = std::make_unique<ClockAnimation>(std::max(durationMs, 1), this, [this] {
    if (!animation_)
      return;
    const double t = animation_->curvedValue();
    // Computed from the fixed start, so rounding never adds up: from 100 to 300 at 0.25 gives 150.
    jumpTo(static_cast<int>(std::lround(animationFrom_ + (animationTo_ - animationFrom_) * t)));
  });
  animation_->setCurve(curve);
  animation_->forward();
}

void SyncScrollGroup::stop() {
  if (animation_)
    animation_->stop();
}

bool SyncScrollGroup::isAnimating() const {
  return animation_ && animation_->isAnimating();
}

bool SyncScrollGroup::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::TouchBegin:
    stop();
    break;
  default:
    break;
  }
  // The press is only observed; the target still receives it.
  return QObject::eventFilter(watched, event);
}

std::optional<double> scrollRatio(const QScrollBar &bar) {
  const int extent = bar.maximum() - bar.minimum();
  if (extent <= 0)
    return std::nullopt;
  return static_cast<double>(bar.value() - bar.minimum()) / extent;
}

void setScrollRatio(QScrollBar &bar, double ratio) {
  if (!std::isfinite(ratio))
    return;
  const int extent = bar.maximum() - bar.minimum();
  // With a range of 0 to 800, 0.25 gives 200.
  bar.setValue(bar.minimum() + static_cast<int>(std::lround(std::clamp(ratio, 0.0, 1.0) * extent)));
}

} // namespace zarizo

#include "moc_sync_scroll_group.cpp"
