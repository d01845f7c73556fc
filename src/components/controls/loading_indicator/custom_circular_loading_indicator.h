#pragma once

#include "platform/async/clock.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace zarizo {

// The application's spinner: a square of the given logical size with an
// endlessly turning arc whose stroke is a sixth of the size.
class CustomCircularLoadingIndicator : public QWidget {
  Q_OBJECT
public:
  explicit CustomCircularLoadingIndicator(double size, std::optional<QColor> color = std::nullopt,
                                          QWidget *parent = nullptr);
  double logicalSize() const { return size_; }
  double strokeWidth() const { return size_ / 6.0; }
  // The arc colour: the given one, else the scheme's on-primary colour.
  QColor arcColor() const;
  void setColor(std::optional<QColor> color);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *) override;
  void hideEvent(QHideEvent *) override;

private:
  double size_;
  std::optional<QColor> color_;
  qint64 startMs_;
  PeriodicTimer timer_;
};

} // namespace zarizo
