#pragma once

#include "components/controls/gestures/scroll_physics.h"
#include "platform/async/clock.h"

#include <QPointer>

#include <functional>
#include <memory>

class QObject;

namespace zarizo {

// One scroll offset moved by drags, wheel steps and flings under a physics
// chain, with motions run on the process clock (so tests step them with a
// virtual clock). A widget feeds it input and paints at pixels().
class PhysicsScroller {
public:
  PhysicsScroller(QObject *context, ScrollPhysics::Ptr physics);
  ~PhysicsScroller();
  PhysicsScroller(const PhysicsScroller &) = delete;
  PhysicsScroller &operator=(const PhysicsScroller &) = delete;

  void setPhysics(ScrollPhysics::Ptr physics) { physics_ = std::move(physics); }
  const ScrollPhysics::Ptr &physics() const { return physics_; }
  void setExtents(double minExtent, double maxExtent, double viewport);
  ScrollMetrics metrics() const { return metrics_; }
  double pixels() const { return metrics_.pixels; }

  // Called on every change of the offset.
  void setOnScroll(std::function<void(double pixels)> fn) { onScroll_ = std::move(fn); }
  // Called when a scroll the user started has come to rest.
  void setOnUserScrollEnd(std::function<void()> fn) { onUserScrollEnd_ = std::move(fn); }

  // Moves without any motion and without counting as the user's scroll.
  void jumpTo(double pixels);
  // A drag: delta moves the offset forward when positive. A drag ends with the
  // release velocity of the offset (per second); slow releases do not fling.
  void beginDrag();
  void dragBy(double delta);
  void endDrag(double velocity);
  // A wheel or touchpad step: moves at once (within the range), then settles
  // with a ballistic motion once the steps pause for settleMs.
  void pointerScroll(double delta, int settleMs = 100);
  // Starts the physics' motion for a release at velocity (per second).
  void goBallistic(double velocity);
  void stop();

  bool isDragging() const { return dragging_; }
  bool isAnimating() const { return timer_.isActive(); }
  bool isUserScrolling() const { return userScrolling_; }

private:
  double setPixels(double value);
  void tick();
  void goIdle();

  QPointer<QObject> context_;
  ScrollPhysics::Ptr physics_;
  ScrollMetrics metrics_;
  std::function<void(double)> onScroll_;
  std::function<void()> onUserScrollEnd_;
  std::unique_ptr<Simulation> simulation_;
  qint64 simulationStartMs_ = 0;
  PeriodicTimer timer_;
  Clock::TimerId settleTimer_ = 0;
  bool dragging_ = false;
  bool userScrolling_ = false;
};

} // namespace zarizo
