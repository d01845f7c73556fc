#pragma once

#include <QEasingCurve>
#include <QPointer>

#include <functional>
#include <memory>

class QObject;

namespace zarizo {

// A value that moves from one number to another on the process clock, so
// tests can step it with a virtual clock. Frames stop when the context object
// goes away or when the animation is stopped, restarted or destroyed.
class TweenAnimation {
public:
  using Tick = std::function<void(double value)>;

  explicit TweenAnimation(QObject *context);
  ~TweenAnimation();
  TweenAnimation(const TweenAnimation &) = delete;
  TweenAnimation &operator=(const TweenAnimation &) = delete;

  // tick runs at once with the start value and on every frame after it; done
  // runs after the last frame (not when a later run or stop takes over).
  void run(double from, double to, int ms, QEasingCurve curve, Tick tick, std::function<void()> done = {});
  // Ends the run where it is; done does not run.
  void stop();
  bool isRunning() const { return running_; }
  double value() const { return value_; }

private:
  void frame();
  QPointer<QObject> context_;
  double from_ = 0, to_ = 0, value_ = 0;
  int ms_ = 0;
  qint64 startMs_ = 0;
  QEasingCurve curve_;
  Tick tick_;
  std::function<void()> done_;
  bool running_ = false;
  std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
};

} // namespace zarizo
