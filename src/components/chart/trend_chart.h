#pragma once

// The bar chart a page places: it fills in an unset value range, shows the
// tooltip of the rod under the pointer, and animates from one description
// to the next on the process clock.
#include "components/chart/plot_frame.h"
#include "components/chart/trend_chart_spec.h"
#include "components/controls/clock_animation/clock_animation.h"
#include "platform/state/notifier.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class TrendPlotRenderer;
class TrendTitleLayer;

class TrendChart : public QWidget {
  Q_OBJECT
public:
  explicit TrendChart(QWidget *parent = nullptr);
  ~TrendChart() override;

  // A new description; it animates from what is shown now when it differs
  // by value from the last one. A zero duration shows it at once.
  void setData(const TrendChartSpec &data, int durationMs = 150,
               const QEasingCurve &curve = QEasingCurve(QEasingCurve::Linear));

  const TrendChartSpec &data() const { return data_; }
  // The description with the range filled in and the built-in touch handler.
  const TrendChartSpec &prepared() const { return prepared_; }
  // What the plot shows at this instant of the animation.
  TrendChartSpec shownData() const;
  bool isAnimating() const;
  // Group index to the rods whose tooltips the pointer shows.
  const std::map<int, std::vector<int>> &touchedTooltips() const { return touched_; }

  TrendPlotRenderer *plot() const { return plot_; }
  const PlotFrame &frame() const { return frame_; }

  QSize sizeHint() const override { return {400, 156}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  TrendChartSpec getData();
  TrendChartSpec withTouchedIndicators(const TrendChartSpec &data) const;
  void handleBuiltInTouch(const TrendPointerEvent &event, const std::optional<TrendHitResult> &response);
  void relayout();
  // A title may overhang the chart's box (the top value's title stands on
  // the top edge), and a widget's painting is clipped to its box: such
  // titles go to a sibling just beneath the chart, as large as they need.
  void syncTitleLayer();
  friend class TrendTitleLayer;
  void updatePlot();
  double animationValue() const;

  TrendChartSpec data_;
  TrendChartSpec prepared_;
  std::optional<TrendChartSpecTween> tween_;
  TrendTouchCallback ownerTouchCallback_;
  // Made once, so that prepared descriptions compare equal across builds.
  TrendTouchCallback builtInTouch_;
  std::shared_ptr<bool> alive_;
  std::map<int, std::vector<int>> touched_;
  int durationMs_ = 0;
  QEasingCurve curve_{QEasingCurve::Linear};
  std::unique_ptr<ClockAnimation> animation_;
  PlotFrame frame_;
  TrendPlotRenderer *plot_;
  QPointer<TrendTitleLayer> titleLayer_;
  Subscription zoomSub_;
};

} // namespace zarizo
