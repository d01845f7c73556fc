#pragma once

#include <QEasingCurve>
#include <QPointer>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QWidget;

namespace zarizo {

// Fades a widget's opacity on the process clock (so tests can step it).
// Owned by the faded widget's owner; stops when the widget goes away.
class OverlayFade {
public:
  explicit OverlayFade(QWidget *target, double initial = 0);
  ~OverlayFade();
  OverlayFade(const OverlayFade &) = delete;
  OverlayFade &operator=(const OverlayFade &) = delete;

  // Moves the opacity to `to` over ms; done runs once it has arrived (not
  // when a later run takes over).
  void run(double to, int ms, QEasingCurve curve = QEasingCurve::InOutCubic, std::function<void()> done = {});
  void stop();
  bool isRunning() const { return running_; }
  double value() const { return value_; }
  void setValue(double value);

private:
  void tick();
  QPointer<QWidget> target_;
  QPointer<QGraphicsOpacityEffect> effect_;
  double value_ = 0;
  double from_ = 0;
  double to_ = 0;
  int ms_ = 0;
  qint64 startMs_ = 0;
  QEasingCurve curve_;
  std::function<void()> done_;
  bool running_ = false;
  // Bumped by every run and by destruction; pending frames of an older run
  // (or of a destroyed fade) see the change and stop.
  std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
};

// Leaves a picture of widget where it is, in the pointer-free layer of its
// overlay, and fades it out over ms: a closed popup disappears smoothly
// while the screen beneath already takes clicks. Nothing when the widget is
// not on screen.
void fadeOutSnapshot(QWidget *widget, double fromOpacity, int ms);

} // namespace zarizo
