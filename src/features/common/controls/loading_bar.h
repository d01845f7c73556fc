#pragma once

#include "platform/async/clock.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace zarizo {

// A strip with a line 1 high along its top edge: it shimmers while a load
// runs (when the bar is active) and then briefly shows the load's outcome.
class LoadingBar : public QWidget {
  Q_OBJECT
public:
  // What the line shows now.
  enum class Phase { plain, shimmer, outcome };

  explicit LoadingBar(QWidget *parent = nullptr);

  void setLoading(std::optional<bool> loading);
  void setOutcome(std::optional<bool> success);
  void setActive(bool active);
  void setStripHeight(std::optional<double> height);
  void setLineColor(std::optional<QColor> color);
  void setOutcomeColor(std::optional<QColor> color);

  Phase phase() const;
  // The line's idle colour: the given one, else the scheme's background.
  QColor lineColor() const;
  // The outcome fill at full strength (transparent when there is no outcome).
  QColor outcomeFill() const;
  // Opacity of the outcome fill now: 0→1 over the first 500 ms after the
  // outcome appeared, 1→0 over the next 500 ms, then 0.
  double outcomeOpacity() const;
  // The shimmer gradient's offset: 0..1 across the strip, one sweep per 1500 ms.
  double shimmerProgress() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void phaseChanged(Phase previous);
  std::optional<bool> loading_;
  std::optional<bool> outcome_;
  bool active_ = false;
  std::optional<double> height_;
  std::optional<QColor> lineColor_;
  std::optional<QColor> outcomeColor_;
  qint64 phaseStartMs_ = 0;
  PeriodicTimer timer_;
};

// Fills an area with a background colour and parallel stripes at an angle.
struct DiagonalStripesPainter {
  double angle = 0; // radians
  double stripeThickness = 4;
  double gap = 4;
  QColor stripeColor;
  QColor backgroundColor;

  void paint(QPainter &painter, const QSizeF &size) const;
  bool shouldRepaint(const DiagonalStripesPainter &old) const {
    return old.angle != angle || old.stripeColor != stripeColor || old.backgroundColor != backgroundColor;
  }
  // Top edges of the stripes in the rotated frame, for a height.
  static std::vector<double> stripeTops(double height);
};

} // namespace zarizo
