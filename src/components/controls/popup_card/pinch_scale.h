#pragma once

#include <QWidget>

#include <functional>

namespace zarizo {

// The arithmetic of a pinch: a value (an hour height, a content zoom) that
// follows the pinch from where the last one left it, never below a minimum
// and without an upper limit.
class PinchScaleValue {
public:
  PinchScaleValue(double baseValue, double minValue, double currentValue);
  void start() { startScale_ = scale_; }
  // g is the gesture's scale since its start; returns the value to report.
  double update(double g);
  double scale() const { return scale_; }

private:
  double baseSize_;
  double minValue_;
  double scale_;
  double startScale_;
};

// Turns a two-finger pinch over its child into a value reported through
// onValueChanged.
class PinchScale : public QWidget {
  Q_OBJECT
public:
  PinchScale(QWidget *child, double baseValue, double minValue, std::function<double()> currentValue,
             std::function<void(double)> onValueChanged, QWidget *parent = nullptr);

  // Feeds a gesture by hand (tests, and platforms that report pinches as
  // plain scale steps).
  void gestureStart();
  void gestureUpdate(double g);
  QSize sizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *child_;
  PinchScaleValue value_;
  std::function<void(double)> onValueChanged_;
  double nativeScale_ = 1;
};

} // namespace zarizo
