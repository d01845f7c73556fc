#include "features/common/controls/reverse_device_pixel_ratio.h"

#include "components/controls/zoom/zoom_factor.h"

#include <QEvent>

namespace zarizo {

ReverseDevicePixelRatio::ReverseDevicePixelRatio(QWidget *child, QWidget *parent)
    : QWidget(parent), child_(child) {
  if (child_)
    child_->setParent(this);
  zoomSubscription_ = appZoomNotifier().listen([this](const double &, const double &) { apply(); });
  apply();
}

void ReverseDevicePixelRatio::apply() {
  if (applying_)
    return;
  applying_ = true;
  scale_ = appZoomFactor();
  // The zoom grew the type this box inherits; its child gets it back at the
  // size an unzoomed window would give it.
  if (child_) {
    QFont f = font();
    if (f.pointSizeF() > 0)
      f.setPointSizeF(f.pointSizeF() / scale_);
    else if (f.pixelSize() > 0)
      f.setPixelSize(std::max(1, qRound(f.pixelSize() / scale_)));
    child_->setFont(f);
    child_->setGeometry(rect());
  }
  applying_ = false;
}

void ReverseDevicePixelRatio::resizeEvent(QResizeEvent *) {
  if (child_)
    child_->setGeometry(rect());
}

void ReverseDevicePixelRatio::changeEvent(QEvent *event) {
  // The zoom reaches this box as a new inherited font.
  if (event->type() == QEvent::FontChange)
    apply();
  QWidget::changeEvent(event);
}

} // namespace zarizo

#include "moc_reverse_device_pixel_ratio.cpp"
