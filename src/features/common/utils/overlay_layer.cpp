#include "features/common/utils/overlay_layer.h"

#include <QChildEvent>
#include <QEvent>
#include <QTimer>

namespace zarizo {
namespace {
const char *const kLayerName = "zarizoOverlayLayer";
}

OverlayLayer *OverlayLayer::of(QWidget *host) {
  if (!host)
    return nullptr;
  for (QObject *child : host->children())
    if (auto *layer = qobject_cast<OverlayLayer *>(child);
        layer && layer->objectName() == QLatin1String(kLayerName))
      return layer;
  return new OverlayLayer(host);
}

OverlayLayer::OverlayLayer(QWidget *host) : QWidget(host), host_(host) {
  setObjectName(QString::fromLatin1(kLayerName));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setGeometry(host->rect());
  host->installEventFilter(this);
  hide(); // nothing to show yet
}

void OverlayLayer::addEntry(QWidget *entry) {
  entry->setParent(this);
  entry->installEventFilter(this);
  entry->show();
  entry->raise();
  setGeometry(host_->rect());
  show();
  raise();
  updateMaskNow();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == host_) {
    switch (event->type()) {
    case QEvent::Resize:
      setGeometry(host_->rect());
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

void OverlayLayer::updateMaskNow() {
  updatePending_ = false;
  QRegion region;
  for (QObject *child : children())
    if (auto *w = qobject_cast<QWidget *>(child); w && !w->isHidden())
      region += w->geometry();
  if (region.isEmpty()) {
    clearMask();
    hide();
    return;
  }
  setMask(region);
  if (isHidden()) {
    show();
    raise();
  }
}

} // namespace zarizo
