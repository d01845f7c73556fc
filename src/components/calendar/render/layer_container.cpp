#include "components/calendar/render/layer_container.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

namespace zarizo {
namespace {

// One entry of a page: a labelled rectangle. Node i always shows entry i, so
// a screen reader keeps its place when the page changes underneath it.
class EntryNode final : public QAccessibleInterface {
public:
  EntryNode(LayerContainer *container, int index) : container_(container), index_(index) {}

  bool isValid() const override { return container_ && index_ < entryCount(); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return container_ ? container_->window()->windowHandle() : nullptr; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(container_); }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid())
      return QString();
    return container_->accessibleEntries()[static_cast<std::size_t>(index_)].label;
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override {
    if (!isValid())
      return QRect();
    const QRectF r = container_->accessibleEntries()[static_cast<std::size_t>(index_)].rect;
    return QRect(container_->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override { return {}; }

private:
  int entryCount() const { return static_cast<int>(container_->accessibleEntries().size()); }
  QPointer<LayerContainer> container_;
  int index_;
};

class ContainerInterface final : public QAccessibleWidget {
public:
  explicit ContainerInterface(LayerContainer *container)
      : QAccessibleWidget(container, QAccessible::Grouping) {}
  ~ContainerInterface() override {
    for (QAccessible::Id id : ids_)
      QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return static_cast<int>(container()->accessibleEntries().size()); }
  QAccessibleInterface *child(int index) const override {
    if (index < 0 || index >= childCount())
      return nullptr;
    while (static_cast<int>(ids_.size()) <= index) {
      auto *node = new EntryNode(container(), static_cast<int>(ids_.size()));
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
    for (int i = childCount() - 1; i >= 0; --i)
      if (child(i)->rect().contains(x, y))
        return child(i);
    return nullptr;
  }

private:
  LayerContainer *container() const { return static_cast<LayerContainer *>(widget()); }
  mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface *containerFactory(const QString &className, QObject *object) {
  if (className == QLatin1String("zarizo::LayerContainer") && object && object->isWidgetType())
    return new ContainerInterface(static_cast<LayerContainer *>(object));
  return nullptr;
}

} // namespace

LayerContainer::LayerContainer(QWidget *parent) : QWidget(parent) {
  installCalendarAccessibility();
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
  entries_.clear();
  for (const EntrySource &source : sources_)
    if (source) {
      std::vector<SemanticsEntry> more = source();
      entries_.insert(entries_.end(), more.begin(), more.end());
    }
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void LayerContainer::resizeEvent(QResizeEvent *event) {
  for (QWidget *layer : layers_)
    layer->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void installCalendarAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(containerFactory);
    return true;
  }();
  (void)installed;
}

} // namespace zarizo
