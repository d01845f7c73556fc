/*
 * Keeps overlays findable by name and pins entries in them to controls. Each host puts its layer
 * into a process-wide registry, through which the static functions reach it without a pointer to
 * the host. A pinned control looks for its overlay when it rebuilds: the nearest enclosing host's
 * layer comes before the fallback and the main one. Changes of place, size or visibility are
 * gathered into one deferred rebuild, which measures the control and lets the builder create or
 * move the entry. All of this is widget code for the GUI thread.
 */
#include "components/controls/overlay_host/fixed_overlay_host.h"

#include "components/controls/overlay_host/overlay_layer.h"

#include <QEvent>
#include <QHash>
#include <QTimer>

#include <cmath>

namespace zarizo {
namespace {

constexpr auto kIndicatorEntryId = "newMessageIndicator";

struct HostRegistry {
  // name -> the overlay of the host constructed last under it. The name
  // stays even when the overlay is gone.
  QHash<QString, QPointer<OverlayLayer>> overlayKey;
  // Host name, then entry id, to the entry recorded last; insert() uses a single id, so a name has
  // at most one recorded entry.
  QHash<QString, QHash<QString, QPointer<QWidget>>> overlayEntries;
  QHash<QString, QPoint> stackOffset;
  // Every entry inserted under a name, recorded or not.
  QHash<QString, QList<QPointer<QWidget>>> inserted;
};

HostRegistry &hostRegistry() {
  static HostRegistry registry;
  return registry;
}

std::function<QWidget *()> &fallbackOverlayLookup() {
  static std::function<QWidget *()> lookup;
  return lookup;
}

} // namespace

FixedOverlayHost::FixedOverlayHost(QWidget *child, const QString &name, QWidget *parent)
    : QWidget(parent), name_(name), child_(child) {
  if (child_)
    child_->setParent(this);
  // Every construction registers its own overlay: a rebuilt host starts
  // again without entries.
  hostRegistry().overlayKey.insert(name_, OverlayLayer::of(this));
  QPointer<FixedOverlayHost> self(this);
  // Deferred to the event loop because the host has usually not been placed in its window while it
  // is being constructed. Until this has run, getStackOffset() returns nothing for a new name.
  QTimer::singleShot(0, this, [self] {
    if (!self)
      return;
    QWidget *top = self->window();
    hostRegistry().stackOffset.insert(self->name_, top == self ? QPoint() : self->mapTo(top, QPoint(0, 0)));
  });
}

// Clears the offset and the entries but leaves the name in overlayKey. Its QPointer turns null
// when the layer dies, so isRegistered() stays true while getOverlayKey() returns null.
FixedOverlayHost::~FixedOverlayHost() {
  HostRegistry &registry = hostRegistry();
  // Another host constructed later under the same name owns the records now.
  if (registry.overlayKey.value(name_) != OverlayLayer::of(this))
    return;
  registry.stackOffset.remove(name_);
  const auto entries = registry.overlayEntries.take(name_);
  for (const QPointer<QWidget> &entry : entries)
    // An entry its owner already took out of an overlay is left to it.
    if (entry && qobject_cast<OverlayLayer *>(entry->parentWidget())) {
      entry->hide();
      entry->setParent(nullptr);
      entry->deleteLater();
    }
  // Earlier entries that were replaced in the record belong to whoever
  // inserted them: they leave the overlay (which goes with this host) but
  // are not deleted here.
  for (const QPointer<QWidget> &entry : registry.inserted.take(name_))
    if (entry && entry->parentWidget() == overlay()) {
      entry->hide();
      entry->setParent(nullptr);
    }
}

OverlayLayer *FixedOverlayHost::overlay() const {
  return OverlayLayer::of(const_cast<FixedOverlayHost *>(this));
}

void FixedOverlayHost::resizeEvent(QResizeEvent *) {
  if (child_)
    child_->setGeometry(rect());
}

// With a live overlay the entry must not be null, since addEntry() uses it at once. Without one it
// is only recorded and gets no parent here. Entries deleted meanwhile are dropped so that the list
// does not keep growing.
void FixedOverlayHost::insert(const QString &name, QWidget *entry) {
  HostRegistry &registry = hostRegistry();
  if (OverlayLayer *overlay = registry.overlayKey.value(name))
    overlay->addEntry(entry);
  registry.overlayEntries[name].insert(QString::fromLatin1(kIndicatorEntryId), entry);
  auto &inserted = registry.inserted[name];
  inserted.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
  inserted.append(entry);
}

std::optional<QPoint> FixedOverlayHost::getStackOffset(const QString &name) {
  const HostRegistry &registry = hostRegistry();
  if (!registry.stackOffset.contains(name))
    return std::nullopt;
  return registry.stackOffset.value(name);
}

OverlayLayer *FixedOverlayHost::getOverlayKey(const QString &name) {
  return hostRegistry().overlayKey.value(name);
}

bool FixedOverlayHost::isRegistered(const QString &name) {
  return hostRegistry().overlayKey.contains(name);
}

QWidget *FixedOverlayHost::recordedEntry(const QString &name) {
  return hostRegistry().overlayEntries.value(name).value(QString::fromLatin1(kIndicatorEntryId));
}

PinnedOverlay::PinnedOverlay(bool showOverlay, Builder builder, QWidget *child, QWidget *overlay,
                             QWidget *parent)
    : QWidget(parent), show_(showOverlay), builder_(std::move(builder)), child_(child),
      explicitOverlay_(overlay) {
  if (child_) {
    child_->setParent(this);
    // The child can move or resize without this widget noticing, and it is the child that the
    // entry is anchored to.
    child_->installEventFilter(this);
  }
  if (show_)
    QTimer::singleShot(0, this, [this] { sync(); });
}

// The entry is a child of the overlay, not of this widget, so Qt would not delete it along with
// the control.
PinnedOverlay::~PinnedOverlay() {
  hideEntry();
}

QSize PinnedOverlay::sizeHint() const {
  return child_ ? child_->sizeHint() : QWidget::sizeHint();
}

QSize FixedOverlayHost::sizeHint() const {
  return child_ ? child_->sizeHint() : QWidget::sizeHint();
}

void PinnedOverlay::setFallbackOverlayLookup(std::function<QWidget *()> lookup) {
  fallbackOverlayLookup() = std::move(lookup);
}

void PinnedOverlay::setShowOverlay(bool show) {
  if (show_ == show)
    return;
  show_ = show;
  // sync() reads show_ when it runs, not when it was queued: after a quick off and on, both queued
  // calls see true and the entry survives.
  QTimer::singleShot(0, this, [this] { sync(); });
}

void PinnedOverlay::sync() {
  if (entry_ && !show_)
    hideEntry();
  else if (show_)
    showEntry();
}

// First match wins: the given overlay, the nearest host above, the fallback, the main layer. A
// given overlay that has been deleted reads as null and the search moves on.
QWidget *PinnedOverlay::targetOverlay() const {
  if (explicitOverlay_)
    return explicitOverlay_;
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *host = qobject_cast<FixedOverlayHost *>(w))
      return host->overlay();
  if (const auto &lookup = fallbackOverlayLookup())
    if (QWidget *overlay = lookup())
      return overlay;
  return OverlayLayer::main();
}

void PinnedOverlay::showEntry() {
  if (entry_) {
    scheduleRebuild();
    return;
  }
  rebuild();
}

void PinnedOverlay::hideEntry() {
  if (!entry_)
    return;
  QWidget *entry = entry_;
  // Cleared first, so that anything triggered by hiding already finds no entry.
  entry_ = nullptr;
  entry->hide();
  entry->deleteLater();
}

void PinnedOverlay::scheduleRebuild() {
  if (rebuildPending_)
    return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Reset before rebuilding, so a move caused by the rebuild can queue another pass. show_ is
    // checked again because it may have been switched off while this waited.
    rebuildPending_ = false;
    if (show_)
      rebuild();
  });
}

void PinnedOverlay::rebuild() {
  QWidget *overlay = targetOverlay();
  if (!overlay || !builder_)
    return;
  // A control that is not on screen has no place: its entry shows nothing.
  const QWidget *anchor = child_ ? child_ : this;
  if (!anchor->isVisible()) {
    // Hidden but kept: the next rebuild on screen hands it to the builder as the previous entry.
    if (entry_)
      entry_->hide();
    return;
  }
  // Goes through window coordinates, so anchor and overlay must share a window. An anchor at (120,
  // 300) with the overlay at (20, 100) gives (100, 200); at size 40x20 its centre is (120, 210).
  const QPoint topLeft = anchor->mapTo(anchor->window(), QPoint(0, 0));
  const QPoint inOverlay = overlay->mapFrom(overlay->window(), topLeft);
  QRectF rect(inOverlay, anchor->size());
  if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()))
    rect = QRectF();
  QWidget *next = builder_(overlay, rect, rect.center(), entry_);
  // A replacement, or null, from the builder retires the old entry; the same pointer means it was
  // only moved.
  const bool fresh = next != entry_;
  if (fresh && entry_)
    entry_->deleteLater();
  entry_ = next;
  if (!entry_)
    return;
  if (auto *layer = qobject_cast<OverlayLayer *>(overlay)) {
    if (fresh || entry_->parentWidget() != layer)
      layer->addEntry(entry_);
  } else if (entry_->parentWidget() != overlay) {
    entry_->setParent(overlay);
  }
  // Needed after setParent(), which hides a widget, and after a spell off screen.
  entry_->show();
  entry_->raise();
}

// Qt reports a move only relative to the parent. When an ancestor moves, no event arrives here and
// scheduleRebuild() has to be called from outside.
bool PinnedOverlay::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::Move:
  case QEvent::Show:
  case QEvent::Hide:
    if (show_)
      scheduleRebuild();
    break;
  default:
    break;
  }
  return QWidget::event(event);
}

void PinnedOverlay::resizeEvent(QResizeEvent *) {
  if (child_)
    child_->setGeometry(rect());
  // Resizing the child above may already have queued a rebuild through the event filter; the
  // pending flag merges the two.
  if (show_)
    scheduleRebuild();
}

bool PinnedOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == child_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && show_)
    scheduleRebuild();
  return false;
}

} // namespace zarizo

#include "moc_fixed_overlay_host.cpp"
