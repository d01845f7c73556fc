/*
 * Connects a row's button to the gesture controller through four listeners and takes them off
 * again when the button is destroyed. Neither side keeps the other alive: the listeners hold the
 * button through a QPointer, and the cleanup holds the controller weakly.
 */
#include "components/controls/gestures/multi_finger_gesture_controller.h"

#include "components/controls/button/zarizo_button.h"

#include <QDebug>
#include <QPointer>

namespace zarizo {

// Called after notify has reset its flags, so the list is ready for the next notification; this
// one is not resumed.
void MultiFingerGestureController::reportConcurrentModification() {
  qWarning() << "MultiFingerGestureController: listeners changed while being notified; notification ended";
}

void attachToGestureController(ZarizoButton *button,
                               const std::shared_ptr<MultiFingerGestureController> &controller) {
  if (!button || !controller)
    return;
  QPointer<ZarizoButton> guard(button);
  const auto move =
      controller->addTwoFingerMoveListener([guard](const QPointF &position, const QPointF &delta) {
        if (guard)
          guard->onTwoFingerMove(position, delta);
      });
  const auto down = controller->addTwoFingerDownListener([guard] {
    if (guard)
      guard->clearTwoFingerData();
  });
  const auto tapDown = controller->addTapDownFromWidgetListener([guard](const QStringList &ids) {
    if (guard)
      guard->startAnimation(ids);
  });
  const auto tapUp = controller->addTapUpFromWidgetListener([guard](const QStringList &ids) {
    if (guard)
      guard->endAnimation(ids);
  });
  std::weak_ptr<MultiFingerGestureController> weak = controller;
  // Touches only the controller and the saved ids, since the button is already being destroyed
  // when this signal comes. If the controller went first, its lists went with it and there is
  // nothing to remove.
  QObject::connect(button, &QObject::destroyed, [weak, move, down, tapDown, tapUp] {
    if (auto c = weak.lock()) {
      c->removeTwoFingerMoveListener(move);
      c->removeTwoFingerDownListener(down);
      c->removeTapDownFromWidgetListener(tapDown);
      c->removeTapUpFromWidgetListener(tapUp);
    }
  });
}

} // namespace zarizo
