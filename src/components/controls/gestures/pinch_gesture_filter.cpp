/*
 * Merges Ctrl+wheel, native touchpad gestures and two-finger touches on the target into one stream
 * of start, update and end callbacks. eventFilter() sorts events by source, while begin(),
 * update() and end() keep at most one pinch open, named by source_. Wheel and touchpad steps
 * multiply into scale_; touch computes the scale afresh from the finger distance. The wheel has no
 * end event, so a timer restarted by each step closes its pinch.
 */
#include "components/controls/gestures/pinch_gesture_filter.h"

#include <QLineF>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace zarizo {

PinchGestureFilter::PinchGestureFilter(QWidget *target, Callbacks callbacks, QObject *parent)
    : QObject(parent ? parent : target), target_(target), callbacks_(std::move(callbacks)) {
  if (target_) {
    // Without this attribute Qt does not deliver touch events to the widget.
    target_->setAttribute(Qt::WA_AcceptTouchEvents);
    target_->installEventFilter(this);
  }
}

PinchGestureFilter::~PinchGestureFilter() {
  if (wheelEnd_)
    Clock::instance().cancelTimer(wheelEnd_);
}

// An open pinch is ended first, whatever its source, so starts and ends stay paired.
void PinchGestureFilter::begin(Source source) {
  if (source_ != Source::none)
    end();
  source_ = source;
  scale_ = 1;
  if (callbacks_.onStart)
    callbacks_.onStart();
}

void PinchGestureFilter::update(double scale, const QPointF &focal) {
  scale_ = scale;
  if (callbacks_.onUpdate)
    callbacks_.onUpdate(scale, focal);
}

void PinchGestureFilter::end() {
  if (source_ == Source::none)
    return;
  // Cleared before onEnd runs, so a nested end() returns at once and activeSource() already reads
  // none.
  source_ = Source::none;
  if (wheelEnd_) {
    Clock::instance().cancelTimer(wheelEnd_);
    wheelEnd_ = 0;
  }
  if (callbacks_.onEnd)
    callbacks_.onEnd();
}

void PinchGestureFilter::armWheelEnd() {
  if (wheelEnd_)
    Clock::instance().cancelTimer(wheelEnd_);
  wheelEnd_ = Clock::instance().startTimer(kWheelEndMs, this, [this] {
    wheelEnd_ = 0;
    if (source_ == Source::wheel)
      end();
  });
}

bool PinchGestureFilter::eventFilter(QObject *watched, QEvent *event) {
  if (watched != target_)
    return false;
  switch (event->type()) {
  case QEvent::Wheel: {
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier))
      return false;
    const QPoint steps = wheel->angleDelta();
    // Qt counts 120 units for a usual notch, so a fine step of 60 is half a notch. Sideways
    // movement counts only when there is no vertical one.
    const double notches = (steps.y() != 0 ? steps.y() : steps.x()) / 120.0;
    if (notches == 0)
      return true;
    if (source_ != Source::wheel)
      begin(Source::wheel);
    // The power makes steps reversible: two notches up give 1.1 * 1.1 = 1.21, and two down return
    // to 1.
    update(scale_ * std::pow(kWheelStepFactor, notches), wheel->position());
    armWheelEnd();
    return true;
  }
  case QEvent::NativeGesture: {
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    const QPointF focal = gesture->position();
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      begin(Source::touchpad);
      return true;
    case Qt::ZoomNativeGesture:
      // Touchpads report each step relative to the one before.
      if (source_ != Source::touchpad)
        begin(Source::touchpad);
      update(scale_ * (1 + gesture->value()), focal);
      return true;
    case Qt::EndNativeGesture:
      if (source_ == Source::touchpad)
        end();
      return true;
    default:
      return false;
    }
  }
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel: {
    auto *touch = static_cast<QTouchEvent *>(event);
    QList<QPointF> down;
    for (const QEventPoint &p : touch->points())
      if (p.state() != QEventPoint::Released)
        down.append(p.position());
    // Touches over a pinch area are the pinch's: accept the sequence so
    // that the second finger's points arrive.
    event->accept();
    // Lifting one of two fingers ends the pinch here, before the last finger is released.
    if (event->type() == QEvent::TouchCancel || event->type() == QEvent::TouchEnd || down.size() < 2) {
      if (source_ == Source::touch)
        end();
      return true;
    }
    const double distance = QLineF(down[0], down[1]).length();
    const QPointF focal = (down[0] + down[1]) / 2;
    if (source_ != Source::touch) {
      begin(Source::touch);
      // The first event with two fingers only sets the baseline. Starting 100 apart, a later
      // distance of 150 gives a scale of 1.5.
      touchStartDistance_ = distance;
      return true;
    }
    // Fingers that began on the same point give no usable ratio, so that pinch sends no updates.
    if (touchStartDistance_ > 0)
      update(distance / touchStartDistance_, focal);
    return true;
  }
  default:
    return false;
  }
}

} // namespace zarizo

#include "moc_pinch_gesture_filter.cpp"
