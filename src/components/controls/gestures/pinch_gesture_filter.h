#pragma once

#include "platform/async/clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

namespace zarizo {

// Turns every way a desktop can say "zoom" over a widget into one pinch:
// a start, updates with the scale since the start, and an end.
//  - touchpad pinches (native gestures from libinput),
//  - two touch points moving apart or together on a touchscreen,
//  - Ctrl+wheel, the path every desktop has: each notch scales by
//    kWheelStepFactor, and the pinch ends once the wheel rests for
//    kWheelEndMs.
// Ctrl+wheel and pinches are consumed; everything else passes on.
class PinchGestureFilter : public QObject {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void()> onStart;
    std::function<void(double scale, const QPointF &focalPoint)> onUpdate;
    std::function<void()> onEnd;
  };
  enum class Source { none, touchpad, touch, wheel };

  static constexpr double kWheelStepFactor = 1.1;
  static constexpr int kWheelEndMs = 300;

  PinchGestureFilter(QWidget *target, Callbacks callbacks, QObject *parent = nullptr);
  ~PinchGestureFilter() override;

  Source activeSource() const { return source_; }
  double scale() const { return scale_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void begin(Source source);
  void update(double scale, const QPointF &focal);
  void end();
  void armWheelEnd();

  QPointer<QWidget> target_;
  Callbacks callbacks_;
  Source source_ = Source::none;
  double scale_ = 1;
  double touchStartDistance_ = 0;
  Clock::TimerId wheelEnd_ = 0;
};

} // namespace zarizo
