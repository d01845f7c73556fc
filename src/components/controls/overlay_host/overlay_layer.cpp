#include "components/controls/overlay_host/overlay_layer.h"

#include "components/controls/gestures/pointer_on_the_spot.h"

#include "config/theme/theme_context.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace zarizo {
namespace {
const char *const kLayerName = "zarizoOverlayLayer";
const char *const kFreeLayerName = "zarizoPointerFreeLayer";
double g_overlayZoom = 1;
std::function<void(QWidget *)> &routePoppedHook() {
  static std::function<void(QWidget *)> hook;
  return hook;
}
// The widget a host's layers lie in: the host itself, except for the main
// context inside a window, whose layers lie in the window, so that a modal
// page of theirs stays above the panels the window lays over the context
// (the compose panel, the drafts' banner) and dims them with the rest.
QWidget *stackingParent(QWidget *host) {
  QWidget *window = host->window();
  return host == Utils::mainContext() && window != host ? window : host;
}
// The host's rect in the coordinates of the widget its layers lie in.
QRect hostRect(QWidget *host, QWidget *parent) {
  return parent == host ? host->rect() : QRect(host->mapTo(parent, QPoint()), host->size());
}
} // namespace

OverlayLayer *OverlayLayer::of(QWidget *host) {
  if (!host)
    return nullptr;
  if (auto *self = qobject_cast<OverlayLayer *>(host))
    return self;
  for (QObject *child : stackingParent(host)->children())
    if (auto *layer = qobject_cast<OverlayLayer *>(child);
        layer && layer->objectName() == QLatin1String(kLayerName) && layer->host() == host)
      return layer;
  return new OverlayLayer(host);
}

void OverlayLayer::raiseLayersIn(QWidget *parent) {
  if (!parent)
    return;
  const QObjectList children = parent->children();
  for (QObject *child : children)
    if (auto *layer = qobject_cast<OverlayLayer *>(child); layer && layer->isVisible())
      layer->raise();
  for (QObject *child : children)
    if (auto *free = qobject_cast<QWidget *>(child);
        free && free->objectName() == QLatin1String(kFreeLayerName))
      free->raise();
}

OverlayLayer *OverlayLayer::main() {
  return of(Utils::mainContext());
}

OverlayLayer *OverlayLayer::above(QWidget *w) {
  QWidget *context = Utils::mainContext();
  if (!w)
    return main();
  if (!context)
    return of(w->window());
  QWidget *window = w->window();
  // The main context's layer lies in its window, beside the context.
  OverlayLayer *mainLayer = main();
  if (mainLayer == w || mainLayer->isAncestorOf(w))
    return mainLayer;
  if (context == w || context->isAncestorOf(w) || window != context->window() || window == context)
    return main();
  return of(window);
}

OverlayLayer::OverlayLayer(QWidget *host) : QWidget(stackingParent(host)), host_(host) {
  setObjectName(QString::fromLatin1(kLayerName));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setGeometry(hostRect(host_, parentWidget()));
  host->installEventFilter(this);
  if (parentWidget() != host) {
    parentWidget()->installEventFilter(this);
    // It goes with its host, entries and all, as a child of it would.
    connect(host, &QObject::destroyed, this, [this] { delete this; });
  }
  hide(); // nothing to show yet
}

void OverlayLayer::addEntry(QWidget *entry) {
  watchPointer();
  entry->setParent(this);
  entry->installEventFilter(this);
  entry->show();
  entry->raise();
  setGeometry(hostRect(host_, parentWidget()));
  show();
  raise();
  updateMaskNow();
}

OverlayRoute *OverlayLayer::topRoute() const {
  const QObjectList &list = children();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (auto *route = qobject_cast<OverlayRoute *>(*it); route && !route->isClosed())
      return route;
  return nullptr;
}

bool OverlayLayer::maybePop(const QVariant &result) {
  OverlayRoute *route = topRoute();
  if (!route)
    return false;
  route->closeWith(result);
  return true;
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == pointerWindow_) {
    if (event->type() == QEvent::MouseMove)
      pointer_ = static_cast<QMouseEvent *>(event)->position();
    else if (event->type() == QEvent::Leave)
      pointer_.reset();
    return false;
  }
  if (watched == host_ || watched == parentWidget()) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
      if (watched == host_)
        setGeometry(hostRect(host_, parentWidget()));
      break;
    case QEvent::ChildAdded:
      // A page added to the host later must not cover the layer.
      if (isVisible())
        QTimer::singleShot(0, this, [this] { raise(); });
      break;
    default:
      break;
    }
    return false;
  }
  switch (event->type()) {
  case QEvent::Move:
  case QEvent::Resize:
  case QEvent::Show:
  case QEvent::Hide:
    scheduleUpdate();
    break;
  default:
    break;
  }
  return false;
}

void OverlayLayer::childEvent(QChildEvent *event) {
  QWidget::childEvent(event);
  if (event->removed())
    scheduleUpdate();
}

void OverlayLayer::scheduleUpdate() {
  if (updatePending_)
    return;
  updatePending_ = true;
  QTimer::singleShot(0, this, [this] { updateMaskNow(); });
}

void OverlayLayer::watchPointer() {
  QWindow *w = window()->windowHandle();
  if (!w || w == pointerWindow_)
    return;
  if (pointerWindow_)
    pointerWindow_->removeEventFilter(this);
  pointerWindow_ = w;
  pointer_.reset();
  w->installEventFilter(this);
}

bool OverlayLayer::pointerOverEntries() const {
  if (!pointer_ || !isVisible())
    return false;
  const QPoint at = mapFrom(window(), pointer_->toPoint());
  return mask().isEmpty() ? rect().contains(at) : mask().contains(at);
}

// The widgets under the pointer learn of entries that went from beneath it
// only when it next moves (a mask that shrinks is no change Qt looks at):
// told now, the row under the pointer is entered as the popup over it closes.
void OverlayLayer::recheckHover() {
  if (pointerWindow_ && pointer_)
    movePointerOnTheSpot(pointerWindow_, *pointer_);
}

void OverlayLayer::updateMaskNow() {
  updatePending_ = false;
  const bool wasOver = pointerOverEntries();
  QRegion region;
  for (QObject *child : children())
    if (auto *w = qobject_cast<QWidget *>(child); w && !w->isHidden())
      region += w->geometry();
  if (region.isEmpty()) {
    clearMask();
    hide();
    if (wasOver)
      recheckHover();
    return;
  }
  setMask(region);
  if (isHidden()) {
    show();
    raise();
  }
  if (wasOver && !pointerOverEntries())
    recheckHover();
  if (QWidget *free = parentWidget()->findChild<QWidget *>(QString::fromLatin1(kFreeLayerName),
                                                           Qt::FindDirectChildrenOnly))
    free->raise();
}

namespace {
// The layer of entries that never take the pointer (tooltips): a widget that
// is transparent for mouse events is skipped by hit testing altogether, so
// clicks reach whatever lies beneath it.
class PointerFreeLayer : public QWidget {
public:
  QWidget *host() const { return host_; }

  explicit PointerFreeLayer(QWidget *host) : QWidget(stackingParent(host)), host_(host) {
    setObjectName(QString::fromLatin1(kFreeLayerName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(hostRect(host, parentWidget()));
    host->installEventFilter(this);
    if (parentWidget() != host) {
      parentWidget()->installEventFilter(this);
      connect(host, &QObject::destroyed, this, [this] { delete this; });
    }
    show();
    raise();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
      setGeometry(hostRect(host_, parentWidget()));
    else if ((watched == host_ || watched == parentWidget()) && event->type() == QEvent::ChildAdded)
      QTimer::singleShot(0, this, [this] { raise(); });
    return false;
  }

private:
  QWidget *host_;
};
} // namespace

QWidget *OverlayLayer::pointerFreeLayerOf(QWidget *host) {
  if (!host)
    return nullptr;
  if (auto *layer = qobject_cast<OverlayLayer *>(host))
    host = layer->host();
  QWidget *parent = stackingParent(host);
  for (QObject *child : parent->children())
    if (auto *free = dynamic_cast<PointerFreeLayer *>(child); free && free->host() == host)
      return free;
  return new PointerFreeLayer(host);
}

OverlayRoute::OverlayRoute(QWidget *parent) : QWidget(parent), focusBefore_(QApplication::focusWidget()) {}

void OverlayRoute::closeWith(const QVariant &result) {
  if (closed_)
    return;
  closed_ = true;
  aboutToClose();
  // Hiding a route that holds the focus lets Qt hand it to the first
  // control of the window (the side bar's Home, ringed as if Tab had gone
  // there), behind whatever is still open: the focus is let go first, and
  // given back below to where it was, or to the route now on top.
  QWidget *focused = QApplication::focusWidget();
  const bool holdsFocus = focused && (focused == this || isAncestorOf(focused));
  if (holdsFocus)
    focused->clearFocus();
  hide();
  if (holdsFocus)
    giveFocusBack();
  Q_EMIT finished(result);
  if (const auto &hook = routePoppedHook())
    hook(this);
  deleteLater();
}

void OverlayRoute::giveFocusBack() {
  if (focusBefore_ && focusBefore_ != this && !isAncestorOf(focusBefore_) && focusBefore_->isVisible() &&
      focusBefore_->isEnabled()) {
    const OverlayRoute *holder = of(focusBefore_);
    if (!holder || !holder->isClosed()) {
      focusBefore_->setFocus(Qt::PopupFocusReason);
      return;
    }
  }
  QWidget *layer = parentWidget();
  if (!layer)
    return;
  const QObjectList &siblings = layer->children();
  for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
    auto *route = qobject_cast<OverlayRoute *>(*it);
    if (route && route != this && !route->isClosed() && route->isVisible()) {
      route->setFocus(Qt::PopupFocusReason);
      return;
    }
  }
}

OverlayRoute *OverlayRoute::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget())
    if (auto *route = qobject_cast<OverlayRoute *>(const_cast<QWidget *>(w)))
      return route;
  return nullptr;
}

bool OverlayRoute::maybePopOf(const QWidget *widget, const QVariant &result) {
  OverlayRoute *route = of(widget);
  if (!route || route->isClosed())
    return false;
  route->closeWith(result);
  return true;
}

void OverlayRoute::setOnRoutePopped(std::function<void(QWidget *)> hook) {
  routePoppedHook() = std::move(hook);
}

namespace OverlayZoom {
double factor() {
  return g_overlayZoom;
}
void setFactor(double z) {
  g_overlayZoom = z > 0 ? z : 1;
}
} // namespace OverlayZoom

} // namespace zarizo

#include "moc_overlay_layer.cpp"
