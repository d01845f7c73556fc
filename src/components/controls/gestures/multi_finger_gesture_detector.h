#pragma once

#include "components/controls/gestures/multi_finger_gesture_controller.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QEventPoint;

#include <functional>
#include <memory>
#include <vector>

namespace zarizo {

class PlatformScrollController;

// Watches the pointers over a list and feeds its gesture controller: the
// second pointer down is a two-finger down, and while exactly two pointers
// are down the moves of the one that came last are two-finger moves.
//
// Pointers come from touch events where the hardware reports touches, and
// from two-finger touchpad gestures (libinput pinch), which count as two
// pointers for as long as the gesture lasts.
class MultiFingerGestureDetector : public QWidget {
  Q_OBJECT
public:
  using Builder = std::function<QWidget *(const std::shared_ptr<MultiFingerGestureController> &controller,
                                          QWidget *parent)>;

  explicit MultiFingerGestureDetector(Builder builder, QWidget *parent = nullptr);
  ~MultiFingerGestureDetector() override;

  const std::shared_ptr<MultiFingerGestureController> &controller() const { return controller_; }
  QWidget *child() const { return child_; }
  // Builds the child again (the list's data changed shape).
  void rebuild();
  // Counts the pointers into a list's scroll lock as well.
  void setScrollController(std::shared_ptr<PlatformScrollController> scroll) { scroll_ = std::move(scroll); }

  // The pointer rules; events end up here, tests may call them directly.
  void pointerDown(int id);
  void pointerMove(int id, const QPointF &globalPosition, const QPointF &delta);
  void pointerUp(int id);
  const std::vector<int> &activePointers() const { return pointers_; }

  QSize sizeHint() const override;

  // The pointer ids a touchpad gesture stands for.
  static constexpr int kTouchpadFirst = -1000;
  static constexpr int kTouchpadSecond = -1001;

protected:
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  bool add(int id);
  // One finger still taps and drags the rows: the first touch point of a
  // sequence is passed on as mouse events, until a second finger lands.
  void forwardAsMouse(const QEventPoint &point);

  Builder builder_;
  std::shared_ptr<MultiFingerGestureController> controller_ =
      std::make_shared<MultiFingerGestureController>();
  std::shared_ptr<PlatformScrollController> scroll_;
  QWidget *child_ = nullptr;
  std::vector<int> pointers_;
  QPointF touchpadLast_;
  QPointer<QWidget> mouseTarget_;
  int mousePoint_ = -1;
  bool mouseCancelled_ = false;
};

} // namespace zarizo
