/*
 * Turns touchpad pinches into an absolute value. Each native zoom step is multiplied into a scale
 * counted from the gesture's start; PinchScaleValue applies it to the scale held at that start,
 * clamps the result and hands it to the callback. gestureStart has to come before the updates of
 * each pinch, or they would build on the previous pinch's start.
 */
#include "components/controls/popup_card/pinch_scale.h"

#include <QNativeGestureEvent>

#include <algorithm>

namespace zarizo {

// A base of zero or less becomes 1, because it is the divisor here and in update.
PinchScaleValue::PinchScaleValue(double baseValue, double minValue, double currentValue)
    : baseSize_(baseValue > 0 ? baseValue : 1), minValue_(minValue), scale_(currentValue / baseSize_),
      startScale_(scale_) {}

// With base 40, minimum 20 and a start scale of 1, g = 1.5 gives 60 and g = 0.25 is held at 20.
double PinchScaleValue::update(double g) {
  scale_ = std::max(startScale_ * g, minValue_ / baseSize_);
  return scale_ * baseSize_;
}

PinchScale::PinchScale(QWidget *child, double baseValue, double minValue,
                       std::function<double()> currentValue, std::function<void(double)> onValueChanged,
                       QWidget *parent)
    : QWidget(parent), child_(child), value_(baseValue, minValue, currentValue ? currentValue() : baseValue),
      onValueChanged_(std::move(onValueChanged)) {
  if (child_)
    child_->setParent(this);
  setAttribute(Qt::WA_AcceptTouchEvents);
}

QSize PinchScale::sizeHint() const {
  return child_ ? child_->sizeHint() : QWidget::sizeHint();
}

void PinchScale::gestureStart() {
  nativeScale_ = 1;
  value_.start();
}

void PinchScale::gestureUpdate(double g) {
  const double value = value_.update(g);
  if (onValueChanged_)
    onValueChanged_(value);
}

bool PinchScale::event(QEvent *event) {
  if (event->type() == QEvent::NativeGesture) {
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      gestureStart();
      return true;
    case Qt::ZoomNativeGesture:
      // Touchpads report the pinch as steps relative to the last one.
      nativeScale_ *= 1 + gesture->value();
      gestureUpdate(nativeScale_);
      return true;
    case Qt::EndNativeGesture:
      return true;
    default:
      break;
    }
  }
  return QWidget::event(event);
}

void PinchScale::resizeEvent(QResizeEvent *) {
  if (child_)
    child_->setGeometry(rect());
}

} // namespace zarizo

#include "moc_pinch_scale.cpp"
