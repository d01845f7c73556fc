/*
 * Moves a tour through its keys and announces which one is active. startGuide, completed and
 * dismiss note the active key before changing anything, and publish then compares it with the new
 * one, so a change that leaves the same key active emits no signal. Callbacks run synchronously
 * between those two points and may call back into the host. Two process-wide tables serve the
 * static lookups: widgets by key, and hosts in order of creation.
 */
#include "components/controls/feature_tour/guide_host.h"

#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"

#include <QHash>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace zarizo {

namespace {

// Entries are QPointers, so a destroyed widget reads as null even if nobody unbound it.
QHash<QString, QPointer<QWidget>> &guideKeyTable() {
  static QHash<QString, QPointer<QWidget>> table;
  return table;
}

std::vector<QPointer<GuideHost>> &liveGuideHosts() {
  static std::vector<QPointer<GuideHost>> hosts;
  return hosts;
}

} // namespace

namespace GuideKeys {
// Binding a key again replaces its widget; the last one bound wins.
void bind(const QString &key, QWidget *widget) {
  guideKeyTable().insert(key, widget);
}
void unbind(const QString &key, const QWidget *widget) {
  auto it = guideKeyTable().find(key);
  // The widget is compared because a newer one may have taken over the key before the old one is
  // torn down; its binding must survive.
  if (it != guideKeyTable().end() && (it->isNull() || it->data() == widget))
    guideKeyTable().erase(it);
}
QWidget *widgetOf(const QString &key) {
  return guideKeyTable().value(key).data();
}
} // namespace GuideKeys

GuideHost::GuideHost(QWidget *child, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), child_(child), callbacks_(std::move(callbacks)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_)
    layout->addWidget(child_);
  liveGuideHosts().push_back(this);
}

GuideHost::~GuideHost() {
  auto &hosts = liveGuideHosts();
  // The host removes its own entry here, so of() can't return it while the rest of its destruction
  // runs.
  std::erase_if(hosts, [this](const QPointer<GuideHost> &h) { return h.isNull() || h.data() == this; });
}

GuideHost *GuideHost::of() {
  auto &hosts = liveGuideHosts();
  // Searched from the back, so the newest living host wins; when it goes, the one made before it
  // takes over again.
  for (auto it = hosts.rbegin(); it != hosts.rend(); ++it)
    if (*it)
      return it->data();
  return nullptr;
}

std::optional<QString> GuideHost::activeTargetWidget() {
  GuideHost *host = of();
  return host ? host->activeKey() : std::nullopt;
}

QWidget *GuideHost::overlay() const {
  if (Utils::mainContext())
    return OverlayLayer::main();
  return OverlayLayer::of(window());
}

double GuideHost::topInset(const QWidget *overlay) const {
  // The windows must match because the conversion below goes through the window that both widgets
  // share.
  if (!overlay || !topBar_ || !topBar_->isVisible() || topBar_->window() != overlay->window())
    return 0;
  const QPoint bottom = topBar_->mapTo(topBar_->window(), QPoint(0, topBar_->height()));
  // An overlay that begins below the bar would give a negative value, so the inset stops at 0.
  return std::max(0, overlay->mapFrom(overlay->window(), bottom).y());
}

std::optional<QString> GuideHost::activeKey() const {
  if (!stepKeys_ || !activeIndex_ || *activeIndex_ < 0 || *activeIndex_ >= stepKeys_->size())
    return std::nullopt;
  return (*stepKeys_)[*activeIndex_];
}

void GuideHost::publish(const std::optional<QString> &previous) {
  if (activeKey() != previous)
    Q_EMIT activeKeyChanged();
}

void GuideHost::startGuide(const QStringList &keys) {
  if (keys.isEmpty())
    return;
  const auto previous = activeKey();
  stepKeys_ = keys;
  activeIndex_ = 0;
  // onStart runs before activeKeyChanged, with the new step already in place. If it dismisses the
  // tour, publish compares against the state it left behind.
  if (callbacks_.onStart)
    callbacks_.onStart(0, keys.front());
  publish(previous);
}

void GuideHost::completed(const QString &key) {
  const auto previous = activeKey();
  if (!previous || *previous != key)
    return;
  // Copied because onComplete may reset activeIndex_. The index is compared along with the key
  // below, since a key can occur twice in a list: with keys A, A the key alone wouldn't show that
  // the tour had moved on.
  const int index = *activeIndex_;
  if (callbacks_.onComplete)
    callbacks_.onComplete(index, key);
  // A callback may have ended or replaced the tour meanwhile.
  if (activeKey() != previous || activeIndex_ != index)
    return;
  activeIndex_ = index + 1;
  if (*activeIndex_ < stepKeys_->size()) {
    if (callbacks_.onStart)
      callbacks_.onStart(*activeIndex_, (*stepKeys_)[*activeIndex_]);
    publish(previous);
    return;
  }
  // Cleared before onFinish, so the callback sees no running tour and can start another one, which
  // publish then reports instead of the end.
  stepKeys_.reset();
  activeIndex_.reset();
  if (callbacks_.onFinish)
    callbacks_.onFinish();
  publish(previous);
}

void GuideHost::dismiss() {
  const auto previous = activeKey();
  stepKeys_.reset();
  activeIndex_.reset();
  publish(previous);
}

} // namespace zarizo

#include "moc_guide_host.cpp"
