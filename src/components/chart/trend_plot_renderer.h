#pragma once

// The plot of a bar chart as a leaf widget: paints through TrendPainter and
// turns the mouse into touch events with the rod under the pointer.
#include "components/chart/trend_painter.h"
#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zarizo {

class TrendTooltipLayer;

class TrendPlotRenderer : public QWidget {
  Q_OBJECT
public:
  explicit TrendPlotRenderer(QWidget *parent = nullptr);
  ~TrendPlotRenderer() override;

  // Each setter repaints only when the value differs.
  void setData(const TrendChartSpec &data);
  void setTargetData(const TrendChartSpec &targetData);
  void setTextScaler(double textScaler);
  void setZoomRect(const std::optional<QRectF> &zoomRect);
  void setScalable(bool scalable);

  const TrendChartSpec &data() const { return data_; }
  const TrendChartSpec &targetData() const { return targetData_; }
  TrendPainter &painter() { return painter_; }
  PaintInputs paintHolder() const { return {&data_, &targetData_, textScaler_, zoomRect_}; }
  // The plot's size in logical pixels (the widget's over the zoom factor).
  QSizeF logicalSize() const;

  TrendHitResult getResponseAtLocation(QPointF localPosition);
  // How many times the plot has painted (for tests of needless repaints).
  int paintCount() const { return paintCount_; }

  // Mouse events arrive while the plot is in a window.
  bool validForMouseTracker() const { return validForMouseTracker_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  friend class TrendTooltipLayer;
  void updateBaseTouchData(const TrendTouchSpec &touchData);
  void notifyTouchEvent(TrendEventKind kind, std::optional<QPointF> windowPosition);
  QPointF toLogical(QPointF widgetPosition) const;
  void cancelLongPress();
  void onLongPressTimer();
  void changed();
  // Tooltips are drawn on the window's pointer-free layer, since a widget's
  // painting is clipped to its own box and a tooltip may leave it.
  bool tooltipsOnLayer() const;
  void syncTooltipLayer();

  TrendChartSpec data_;
  TrendChartSpec targetData_;
  double textScaler_ = 1;
  std::optional<QRectF> zoomRect_;
  bool scalable_ = false;
  TrendTouchCallback touchCallback_;
  TrendPainter painter_;
  bool validForMouseTracker_ = false;
  int paintCount_ = 0;

  // The press being followed: a tap until it moves past the drag distance
  // (then a pan) or is held (then a long press).
  struct Press {
    QPointF downAt;
    bool panning = false;
    bool longPress = false;
  };
  std::optional<Press> press_;
  Clock::TimerId longPressTimer_ = 0;

  QPointer<TrendTooltipLayer> tooltipLayer_;
};

} // namespace zarizo
