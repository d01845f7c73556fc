#include "components/calendar/render/layer_container.h"

#include "components/calendar/render/calendar_zoom.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

namespace zarizo {
namespace {

QAccessible::Role roleOf(SemanticsRole role) {
  switch (role) {
  case SemanticsRole::header:
    return QAccessible::ColumnHeader;
  case SemanticsRole::appointment:
    return QAccessible::ListItem;
  case SemanticsRole::more:
    return QAccessible::Button;
  case SemanticsRole::cell:
    break;
  }
  return QAccessible::Cell;
}

// One entry of a widget: a labelled rectangle. Node i always shows entry i,
// so a screen reader keeps its place when the content changes underneath.
class EntryNode final : public QAccessibleInterface {
public:
  EntryNode(QWidget *owner, const AccessibleEntrySource *source, int index)
      : owner_(owner), source_(source), index_(index) {}

  bool isValid() const override { return owner_ && index_ < entryCount(); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid())
      return QString();
    return entry().label;
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override {
    if (!isValid())
      return QRect();
    const QRect r = localRect();
    return QRect(owner_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return isValid() ? roleOf(entry().role) : QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid())
      return state;
    // A page beside the current one, or hours scrolled out of the view, are
    // there but not on screen.
    state.invisible = !owner_->isVisible();
    state.offscreen = state.invisible || !owner_->visibleRegion().intersects(localRect());
    return state;
  }

private:
  const SemanticsEntry &entry() const {
    return source_->accessibleEntries()[static_cast<std::size_t>(index_)];
  }
  // Logical units to the widget's pixels.
  QRect localRect() const { return toWindow(entry().rect); }
  int entryCount() const { return static_cast<int>(source_->accessibleEntries().size()); }
  QPointer<QWidget> owner_;
  const AccessibleEntrySource *source_;
  int index_;
};

// The node of a publishing widget: its entries are its children (the
// widgets inside it only paint, or repeat an entry, as the "+N" buttons do).
class SourceInterface final : public QAccessibleWidget {
public:
  SourceInterface(QWidget *widget, const AccessibleEntrySource *source, QAccessible::Role role)
      : QAccessibleWidget(widget, role), source_(source) {}
  ~SourceInterface() override {
    for (QAccessible::Id id : ids_)
      QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return static_cast<int>(source_->accessibleEntries().size()); }
  QAccessibleInterface *child(int index) const override {
    if (index < 0 || index >= childCount())
      return nullptr;
    while (static_cast<int>(ids_.size()) <= index) {
      auto *node = new EntryNode(widget(), source_, static_cast<int>(ids_.size()));
      ids_.push_back(QAccessible::registerAccessibleInterface(node));
    }
    return QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface *child) const override {
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (QAccessible::accessibleInterface(ids_[i]) == child)
        return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
    return -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    // Later entries lie on top (appointments over their slots).
    for (int i = childCount() - 1; i >= 0; --i)
      if (child(i)->rect().contains(x, y))
        return child(i);
    return nullptr;
  }

private:
  const AccessibleEntrySource *source_;
  mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface *entrySourceFactory(const QString &, QObject *object) {
  if (!object || !object->isWidgetType())
    return nullptr;
  auto *widget = static_cast<QWidget *>(object);
  if (const auto *source = dynamic_cast<const AccessibleEntrySource *>(widget))
    return new SourceInterface(widget, source, QAccessible::Grouping);
  return nullptr;
}

} // namespace

const std::vector<SemanticsEntry> &AccessibleEntrySource::accessibleEntries() const {
  if (stale_) {
    stale_ = false;
    entries_ = source_ ? source_() : std::vector<SemanticsEntry>();
  }
  return entries_;
}

void AccessibleEntrySource::invalidateAccessibleEntries(QObject *self) {
  stale_ = true;
  if (QAccessible::isActive()) {
    QAccessibleEvent event(self, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

LayerContainer::LayerContainer(QWidget *parent) : QWidget(parent) {
  installCalendarAccessibility();
  // The layers' entries, in layer order.
  setAccessibleEntrySource([this] {
    std::vector<SemanticsEntry> entries;
    for (const EntrySource &source : sources_)
      if (source) {
        std::vector<SemanticsEntry> more = source();
        entries.insert(entries.end(), more.begin(), more.end());
      }
    return entries;
  });
}

namespace {

int rankOf(LayerRole role, bool month) {
  if (month && role == LayerRole::grid)
    return -1;
  return static_cast<int>(role);
}

} // namespace

void LayerContainer::setMonthOrder(bool month) {
  if (month_ == month)
    return;
  month_ = month;
  // Re-sort stably: same-role layers keep their order of adding.
  std::vector<std::size_t> order(layers_.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rankOf(roles_[a], month_) < rankOf(roles_[b], month_);
  });
  std::vector<QWidget *> layers;
  std::vector<LayerRole> roles;
  std::vector<EntrySource> sources;
  for (std::size_t i : order) {
    layers.push_back(layers_[i]);
    roles.push_back(roles_[i]);
    sources.push_back(std::move(sources_[i]));
  }
  layers_ = std::move(layers);
  roles_ = std::move(roles);
  sources_ = std::move(sources);
  restack();
}

void LayerContainer::addLayer(LayerRole role, QWidget *layer, EntrySource entries) {
  layer->setParent(this);
  layer->setGeometry(rect());
  layer->show();
  std::size_t at = 0;
  while (at < roles_.size() && rankOf(roles_[at], month_) <= rankOf(role, month_))
    ++at;
  const auto offset = static_cast<std::ptrdiff_t>(at);
  layers_.insert(layers_.begin() + offset, layer);
  roles_.insert(roles_.begin() + offset, role);
  sources_.insert(sources_.begin() + offset, std::move(entries));
  restack();
}

void LayerContainer::restack() {
  // Raising each in turn leaves the widget z-order equal to the list order.
  for (QWidget *layer : layers_)
    layer->raise();
}

void LayerContainer::updateAccessibleEntries() {
  invalidateAccessibleEntries(this);
}

void LayerContainer::resizeEvent(QResizeEvent *event) {
  for (QWidget *layer : layers_)
    layer->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void installCalendarAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(entrySourceFactory);
    return true;
  }();
  (void)installed;
}

} // namespace zarizo

#include "moc_layer_container.cpp"
