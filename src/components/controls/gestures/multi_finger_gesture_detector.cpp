/*
 * Turns touch points and touchpad gestures into one list of pointer ids, ordered by arrival, and
 * reports two-finger downs and moves to the gesture controller. Both inputs meet in pointerDown,
 * pointerMove and pointerUp, which also keep the scroll controller's count in step. Alongside,
 * forwardAsMouse replays the first touch as mouse events to the widget under it. That replay must
 * run before the list is updated for the same point, as it recognises a first finger by the list
 * being empty.
 */
#include "components/controls/gestures/multi_finger_gesture_detector.h"

#include "components/controls/gestures/scroll_physics.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>

#include <algorithm>

namespace zarizo {

MultiFingerGestureDetector::MultiFingerGestureDetector(Builder builder, QWidget *parent)
    : QWidget(parent), builder_(std::move(builder)) {
  // Without this attribute Qt doesn't deliver touch events to the widget and sends synthesized
  // mouse events instead.
  setAttribute(Qt::WA_AcceptTouchEvents);
  rebuild();
}

MultiFingerGestureDetector::~MultiFingerGestureDetector() {
  // The rows unsubscribe while they are destroyed: do it before the
  // controller's last owner here goes (they hold it weakly).
  delete child_;
  child_ = nullptr;
}

void MultiFingerGestureDetector::rebuild() {
  // The old child goes before the builder runs, so its rows have left the controller when the new
  // ones subscribe. Pointers that are down stay counted.
  delete child_;
  child_ = builder_ ? builder_(controller_, this) : nullptr;
  if (child_) {
    child_->setParent(this);
    child_->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    child_->show();
  }
  updateGeometry();
}

QSize MultiFingerGestureDetector::sizeHint() const {
  return child_ ? child_->sizeHint() : QWidget::sizeHint();
}

void MultiFingerGestureDetector::resizeEvent(QResizeEvent *) {
  if (child_)
    child_->setGeometry(rect());
}

bool MultiFingerGestureDetector::add(int id) {
  // A known id is not counted twice, so each addPointer is matched by one removePointer in
  // pointerUp.
  if (std::find(pointers_.begin(), pointers_.end(), id) != pointers_.end())
    return false;
  pointers_.push_back(id);
  if (scroll_)
    scroll_->addPointer();
  return true;
}

void MultiFingerGestureDetector::pointerDown(int id) {
  add(id);
  // A third finger makes the size 3 and notifies nothing. When it lifts, two-finger moves resume
  // without a new two-finger down.
  if (pointers_.size() == 2 && pointers_.back() == id)
    controller_->notifyTwoFingerDownListeners();
}

void MultiFingerGestureDetector::pointerMove(int id, const QPointF &globalPosition, const QPointF &delta) {
  // A move of an unknown id counts it as down, but sends no two-finger down for it.
  add(id);
  if (pointers_.size() == 2 && pointers_.back() == id)
    controller_->notifyTwoFingerMoveListeners(globalPosition, delta);
}

void MultiFingerGestureDetector::pointerUp(int id) {
  auto it = std::find(pointers_.begin(), pointers_.end(), id);
  // Ids that were never counted are ignored, so callers may report an up without checking first.
  if (it == pointers_.end())
    return;
  pointers_.erase(it);
  if (scroll_)
    scroll_->removePointer();
}

void MultiFingerGestureDetector::forwardAsMouse(const QEventPoint &point) {
  const QPointF here = point.position();
  if (point.state() == QEventPoint::Pressed) {
    // The first finger's target is kept, because it has already had a press and still needs its
    // release; only the moves in between stop.
    if (!pointers_.empty()) {
      // A second finger: the row under the first gets no click.
      mouseCancelled_ = true;
      return;
    }
    // childAt finds the deepest visible child at the point; a touch on bare space has no target,
    // and its later events are dropped below.
    QWidget *target = childAt(here.toPoint());
    if (!target)
      return;
    mouseTarget_ = target;
    mousePoint_ = point.id();
    mouseCancelled_ = false;
  }
  // Also stops the replay when the target was destroyed during the touch, as the QPointer is then
  // null.
  if (point.id() != mousePoint_ || !mouseTarget_)
    return;
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButtons buttons = Qt::LeftButton;
  if (point.state() == QEventPoint::Pressed) {
    type = QEvent::MouseButtonPress;
  } else if (point.state() == QEventPoint::Released) {
    type = QEvent::MouseButtonRelease;
    // A release reports the buttons still held after it, hence none.
    buttons = Qt::NoButton;
  } else if (point.state() != QEventPoint::Updated || mouseCancelled_) {
    return;
  }
  // A cancelled press ends far outside its target, which every control takes
  // as a press that slid off.
  const QPointF global =
      type == QEvent::MouseButtonRelease && mouseCancelled_ ? QPointF(-1e6, -1e6) : point.globalPosition();
  // Mapped afresh for each event, since the target may have moved under the finger, for example by
  // scrolling.
  const QPointF local = mouseTarget_->mapFromGlobal(global);
  QMouseEvent mouse(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier,
                    QPointingDevice::primaryPointingDevice());
  QCoreApplication::sendEvent(mouseTarget_, &mouse);
  if (type == QEvent::MouseButtonRelease) {
    mouseTarget_ = nullptr;
    mousePoint_ = -1;
  }
}

bool MultiFingerGestureDetector::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel: {
    auto *touch = static_cast<QTouchEvent *>(event);
    if (event->type() == QEvent::TouchCancel) {
      // The system took the touch away, so no released points will follow. The pressed widget gets
      // its release far outside itself, and the touch pointers are dropped by hand.
      mouseCancelled_ = true;
      if (mouseTarget_) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6),
                            QPointF(-1e6, -1e6), Qt::LeftButton, Qt::NoButton, Qt::NoModifier,
                            QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(mouseTarget_, &release);
      }
      mouseTarget_ = nullptr;
      mousePoint_ = -1;
      // Iterates over a copy because pointerUp erases from pointers_. Touchpad ids stay, as their
      // own end gesture removes them.
      const auto ids = pointers_;
      for (int id : ids)
        if (id != kTouchpadFirst && id != kTouchpadSecond)
          pointerUp(id);
      return true;
    }
    for (const QEventPoint &point : touch->points()) {
      forwardAsMouse(point);
      switch (point.state()) {
      case QEventPoint::Pressed:
        pointerDown(point.id());
        break;
      case QEventPoint::Updated:
        pointerMove(point.id(), point.globalPosition(), point.globalPosition() - point.globalLastPosition());
        break;
      case QEventPoint::Released:
        pointerUp(point.id());
        break;
      default:
        break;
      }
    }
    // Accepting the begin event is what makes Qt send the later updates and the end of the
    // sequence here.
    event->accept();
    return true;
  }
  case QEvent::NativeGesture: {
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      // Qt reports 0 when the number of fingers isn't known, which is taken as two; any other
      // count starts no pointers.
      if (gesture->fingerCount() == 0 || gesture->fingerCount() == 2) {
        touchpadLast_ = gesture->globalPosition();
        pointerDown(kTouchpadFirst);
        pointerDown(kTouchpadSecond);
      }
      break;
    case Qt::ZoomNativeGesture:
    case Qt::RotateNativeGesture:
    case Qt::PanNativeGesture:
    case Qt::SwipeNativeGesture:
      // The second touchpad id is present only after an accepted begin, so gestures with other
      // finger counts are ignored here too.
      if (std::find(pointers_.begin(), pointers_.end(), kTouchpadSecond) != pointers_.end()) {
        const QPointF position = gesture->globalPosition();
        // A pan brings its own delta; other gestures, or a pan with a zero one, use the distance
        // from the last position. From (100, 50) to (104, 50) that is (4, 0). The last position is
        // updated either way.
        const QPointF delta = gesture->gestureType() == Qt::PanNativeGesture && !gesture->delta().isNull()
                                  ? gesture->delta()
                                  : position - touchpadLast_;
        touchpadLast_ = position;
        pointerMove(kTouchpadSecond, position, delta);
      }
      break;
    case Qt::EndNativeGesture:
      // Does nothing for a gesture whose begin was ignored, since neither id is in the list.
      pointerUp(kTouchpadSecond);
      pointerUp(kTouchpadFirst);
      break;
    default:
      break;
    }
    // Left unaccepted, so that a pinch area further up still sees the gesture.
    return QWidget::event(event);
  }
  default:
    return QWidget::event(event);
  }
}

} // namespace zarizo

#include "moc_multi_finger_gesture_detector.cpp"
