#pragma once

#include <memory>

namespace zarizo {

// Where a scrollable list stands: its offset and the range the offset may
// take (logical pixels along the scroll axis).
struct ScrollMetrics {
  double pixels = 0;
  double minScrollExtent = 0;
  double maxScrollExtent = 0;
  double viewportDimension = 0;

  bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
  ScrollMetrics withPixels(double p) const {
    ScrollMetrics m = *this;
    m.pixels = p;
    return m;
  }
};

// How close counts as arrived: positions within distance, speeds within
// velocity (per second).
struct Tolerance {
  double distance = 1e-3;
  double velocity = 1e-3;
  // The tolerance of one logical pixel and a speed that moves under a pixel
  // in a 50 ms frame, at a device pixel ratio.
  static Tolerance forPixelRatio(double devicePixelRatio);
};

// A motion over time: position and speed at t seconds after its start.
class Simulation {
public:
  explicit Simulation(Tolerance tolerance = {}) : tolerance_(tolerance) {}
  virtual ~Simulation() = default;
  virtual double x(double t) const = 0;
  virtual double dx(double t) const = 0;
  virtual bool isDone(double t) const = 0;
  // Where the motion is taken to rest once isDone(t) holds.
  virtual double settledX(double t) const { return x(t); }
  const Tolerance &tolerance() const { return tolerance_; }

protected:
  Tolerance tolerance_;
};

struct SpringDescription {
  double mass = 0.5;
  double stiffness = 100;
  double damping = 0;
  // damping from a ratio of the critical damping (1 = critical).
  static SpringDescription withDampingRatio(double mass, double stiffness, double ratio);
};

// A damped spring pulling from start towards end, starting at velocity.
class SpringSimulation : public Simulation {
public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                   Tolerance tolerance = {});
  double x(double t) const override { return end_ + offset(t); }
  double dx(double t) const override;
  bool isDone(double t) const override;
  double settledX(double) const override { return end_; }

private:
  double offset(double t) const;
  double end_;
  // The solution of the spring equation around end: critical (c1 + c2 t) e^(r t),
  // overdamped c1 e^(r1 t) + c2 e^(r2 t), underdamped e^(r t)(c1 cos wt + c2 sin wt).
  enum class Kind { critical, over, under } kind_;
  double r1_ = 0, r2_ = 0, w_ = 0, c1_ = 0, c2_ = 0;
};

// A coasting motion that loses a fixed share of its speed each second.
class FrictionSimulation : public Simulation {
public:
  FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance = {});
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  // Where the motion stops.
  double finalX() const;

private:
  double drag_, logDrag_, x0_, v0_;
};

// A coast that bounces back with a spring once it crosses an edge (and
// springs back at once when it starts beyond one).
class BouncingScrollSimulation : public Simulation {
public:
  BouncingScrollSimulation(double position, double velocity, double leading, double trailing,
                           SpringDescription spring, double drag, Tolerance tolerance = {});
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  double settledX(double t) const override;

private:
  const Simulation &at(double t) const;
  std::unique_ptr<Simulation> first_;
  std::unique_ptr<Simulation> second_;
  double switchAt_ = -1; // seconds; below 0: no second phase
};

// The rules of one list's scrolling. Physics chain: each kind may defer to a
// parent, and applying a kind to an ancestor gives a copy whose parent is
// built from that ancestor. Without a parent the rules are those of a plain
// list: no clamping and no coasting.
class ScrollPhysics {
public:
  using Ptr = std::shared_ptr<const ScrollPhysics>;

  explicit ScrollPhysics(Ptr parent = {}) : parent_(std::move(parent)) {}
  virtual ~ScrollPhysics() = default;

  const Ptr &parent() const { return parent_; }
  virtual Ptr applyTo(Ptr ancestor) const;

  virtual bool shouldAcceptUserOffset(const ScrollMetrics &m) const;
  // A user drag of offset (positive moves the offset forward).
  virtual double applyPhysicsToUserOffset(const ScrollMetrics &m, double offset) const;
  // The part of a proposed new offset that must not be applied (0 = all of it).
  virtual double applyBoundaryConditions(const ScrollMetrics &m, double value) const;
  // The motion after a release at velocity; null = none (the list stays).
  virtual std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics &m,
                                                                double velocity) const;
  virtual SpringDescription spring() const;
  virtual Tolerance tolerance() const;
  // Releases slower than this do not fling (per second).
  virtual double minFlingVelocity() const;

protected:
  Ptr buildParent(Ptr ancestor) const;

private:
  Ptr parent_;
};

// Accepts user offsets even when the content fits.
class AlwaysScrollableScrollPhysics : public ScrollPhysics {
public:
  using ScrollPhysics::ScrollPhysics;
  Ptr applyTo(Ptr ancestor) const override;
  bool shouldAcceptUserOffset(const ScrollMetrics &) const override { return true; }
};

// Stops hard at both edges and coasts to a halt.
class ClampingScrollPhysics : public ScrollPhysics {
public:
  using ScrollPhysics::ScrollPhysics;
  Ptr applyTo(Ptr ancestor) const override;
  double applyBoundaryConditions(const ScrollMetrics &m, double value) const override;
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics &m,
                                                        double velocity) const override;
};

// The application's bouncing physics: drags past an edge get harder the
// further they go, and the list springs back to the edge.
class ZarizoBouncingScrollPhysics : public ScrollPhysics {
public:
  // Without a parent an always-scrollable one is used.
  explicit ZarizoBouncingScrollPhysics(Ptr parent = {});
  Ptr applyTo(Ptr ancestor) const override;
  double applyPhysicsToUserOffset(const ScrollMetrics &m, double offset) const override;
  double applyBoundaryConditions(const ScrollMetrics &, double) const override { return 0; }
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics &m,
                                                        double velocity) const override;
  // The share of speed kept after one second of coasting (normal rate).
  static constexpr double kDrag = 0.135;
};

// The pointers pressed on one scroll view, and whether more than one of them
// locks its scrolling. Lists that select rows with two fingers share one.
class PlatformScrollController {
public:
  int pointerCount() const { return pointers_; }
  void addPointer() { ++pointers_; }
  void removePointer() {
    if (pointers_ > 0)
      --pointers_;
  }
  bool lockEnabled() const { return lockEnabled_; }
  void setLockEnabled(bool on) { lockEnabled_ = on; }
  bool locked() const { return lockEnabled_ && pointers_ > 1; }

private:
  int pointers_ = 0;
  bool lockEnabled_ = true;
};

// Refuses user scrolling while more than one pointer is down (and the lock
// is on), so that a two-finger selection does not scroll the list.
class PlatformScrollPhysics : public ScrollPhysics {
public:
  explicit PlatformScrollPhysics(std::shared_ptr<PlatformScrollController> controller, Ptr parent = {});
  Ptr applyTo(Ptr ancestor) const override;
  bool shouldAcceptUserOffset(const ScrollMetrics &m) const override;
  double applyPhysicsToUserOffset(const ScrollMetrics &m, double offset) const override;
  const std::shared_ptr<PlatformScrollController> &controller() const { return controller_; }

private:
  std::shared_ptr<PlatformScrollController> controller_;
};

// Lists in bottom sheets: no overscroll and no fling at the start, so that a
// pull down at the top moves the sheet rather than the list.
class BottomSheetScrollPhysics : public ScrollPhysics {
public:
  using ScrollPhysics::ScrollPhysics;
  Ptr applyTo(Ptr ancestor) const override;
  double applyBoundaryConditions(const ScrollMetrics &m, double value) const override;
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics &m,
                                                        double velocity) const override;
};

} // namespace zarizo
