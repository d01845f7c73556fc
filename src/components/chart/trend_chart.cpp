/*
 * Keeps the chart's current description and shows it in two parts: this widget paints titles and
 * border, and a child renderer paints the plot. setData prepares the description, points the tween
 * at it and starts the clock, whose callback hands the renderer the blended description and the
 * final one. The frame is laid out from the prepared description, not the blended one, so titles
 * and border change at once while the plot moves. Layout works in logical pixels, and the app zoom
 * is applied when placing widgets and painting.
 */
#include "components/chart/trend_chart.h"

#include "components/chart/trend_plot_renderer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QPainter>

#include <cmath>

namespace zarizo {

// Paints the titles in place of the chart when they reach beyond its box. It keeps no copy of them
// but reads the chart's frame at paint time, and the guarded pointer turns a paint without a chart
// into nothing.
class TrendTitleLayer : public QWidget {
public:
  TrendTitleLayer(TrendChart *chart, QWidget *parent) : QWidget(parent), chart_(chart) {
    // The layer also covers ground outside the chart, so mouse events must pass through to
    // whatever lies there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  // Where the chart's origin lies in this widget.
  QPoint chartOrigin;

protected:
  void paintEvent(QPaintEvent *) override {
    if (!chart_)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The origin is in widget pixels and the titles are in logical ones, so the shift has to come
    // before the scale.
    p.translate(chartOrigin);
    const double z = appZoomFactor();
    p.scale(z, z);
    chart_->frame_.paintTitles(p, ThemeContext::textScaler());
  }

private:
  QPointer<TrendChart> chart_;
};

TrendChart::TrendChart(QWidget *parent)
    : QWidget(parent), alive_(std::make_shared<bool>(true)), plot_(new TrendPlotRenderer(this)) {
  // Descriptions carry copies of the touch callback and may outlast the chart; the weak pointer
  // lets a late call do nothing.
  std::weak_ptr<bool> alive = alive_;
  builtInTouch_ = makeChartCallback<void(const TrendPointerEvent &, const std::optional<TrendHitResult> &)>(
      [this, alive](const TrendPointerEvent &event, const std::optional<TrendHitResult> &response) {
        if (alive.lock())
          handleBuiltInTouch(event, response);
      });
  animation_ = std::make_unique<ClockAnimation>(1, this, [this] { updatePlot(); });
  zoomSub_ = appZoomNotifier().listen([this](const double &, const double &) { relayout(); });
  ThemeContext::onChanged(this, [this] {
    relayout();
    update();
  });
  // getData puts builtInTouch_ into the description, so the callback must exist by now.
  prepared_ = getData();
  relayout();
}

TrendChart::~TrendChart() {
  *alive_ = false;
  alive_.reset();
  // The layer is a child of the chart's parent, so Qt does not delete it along with the chart. The
  // pointer is null if the parent has already deleted it.
  delete titleLayer_.data();
}

// Fills each unset bound on its own, so a caller can fix minY and let maxY follow the values. It
// also stores the owner's touch callback before putting the built-in one in its place.
TrendChartSpec TrendChart::getData() {
  TrendChartSpec data = data_;
  if (std::isnan(data.minY) || std::isnan(data.maxY)) {
    const auto [minY, maxY] = TrendBounds::valueBounds(data.barGroups);
    if (std::isnan(data.minY))
      data.minY = minY;
    if (std::isnan(data.maxY))
      data.maxY = maxY;
  }
  ownerTouchCallback_ = data.barTouchData.touchCallback;
  return data.copyWith({.barTouchData = data.barTouchData.withTouchCallback(builtInTouch_)});
}

double TrendChart::animationValue() const {
  return animation_->curvedValue();
}

bool TrendChart::isAnimating() const {
  return animation_->isAnimating();
}

TrendChartSpec TrendChart::shownData() const {
  return tween_ ? tween_->transform(animationValue()) : prepared_;
}

void TrendChart::setData(const TrendChartSpec &data, int durationMs, const QEasingCurve &curve) {
  data_ = data;
  curve_ = curve;
  // A new duration needs a new animation. The old value is carried over so that shownData below
  // still gives what is on screen.
  if (durationMs != durationMs_ || !animation_) {
    const double value = animation_ ? animation_->value() : 0;
    durationMs_ = durationMs;
    animation_ = std::make_unique<ClockAnimation>(std::max(1, durationMs), this, [this] { updatePlot(); });
    animation_->setValue(value);
  }
  animation_->setCurve(curve_);
  prepared_ = getData();
  if (!tween_) {
    // The first tween ends at the owner's data as given, so the first change
    // always runs one animation, even between two values that look alike.
    tween_ = TrendChartSpecTween{prepared_, data_};
  } else if (prepared_ != *tween_->end) {
    // shownData reads the old end and the current clock value, so this must precede both changes.
    // A bar stopped halfway from 10 to 20 on a linear curve sets out again from 15.
    tween_->begin = shownData();
    tween_->end = prepared_;
    if (durationMs_ <= 0) {
      animation_->setValue(1);
    } else {
      animation_->setValue(0);
      animation_->forward();
    }
  }
  relayout();
  updatePlot();
}

// The rod under the pointer replaces its group's own tooltips; groups that are not touched keep
// those of the description.
TrendChartSpec TrendChart::withTouchedIndicators(const TrendChartSpec &data) const {
  TrendChartSpec out = data;
  for (std::size_t i = 0; i < out.barGroups.size(); ++i) {
    TrendBarGroup &group = out.barGroups[i];
    if (auto it = touched_.find(int(i)); it != touched_.end())
      group.shownTooltips = it->second;
    group.groupVertically = false;
  }
  return out;
}

// The owner hears every event first, including those that hit no rod. After that at most one rod
// is marked, and none once the pointer leaves or misses.
void TrendChart::handleBuiltInTouch(const TrendPointerEvent &event,
                                    const std::optional<TrendHitResult> &response) {
  if (ownerTouchCallback_)
    (*ownerTouchCallback_)(event, response);
  if (!event.isActivePointer() || !response || !response->spot) {
    touched_.clear();
  } else {
    touched_.clear();
    touched_[response->spot->touchedBarGroupIndex] = {response->spot->touchedRodDataIndex};
  }
  updatePlot();
}

void TrendChart::updatePlot() {
  if (!tween_)
    return;
  plot_->setTextScaler(ThemeContext::textScaler());
  plot_->setData(withTouchedIndicators(shownData()));
  plot_->setTargetData(withTouchedIndicators(prepared_));
}

void TrendChart::relayout() {
  const double z = appZoomFactor();
  // At a zoom of 1.5 a widget 600 pixels wide is laid out as 400.
  PlotFrame frame =
      PlotFrame::layout(prepared_, QSizeF(width() / z, height() / z), ThemeContext::textScaler());
  // Repainting the chart repaints the plot above it too: only a new frame
  // may cause it.
  if (frame == frame_)
    return;
  frame_ = std::move(frame);
  const QRectF r = frame_.plotRect;
  // Rounding outward to whole pixels keeps the fractional plot area fully covered.
  plot_->setGeometry(QRectF(r.topLeft() * z, r.size() * z).toAlignedRect());
  syncTitleLayer();
  update();
}

void TrendChart::syncTitleLayer() {
  const double z = appZoomFactor();
  const QRectF bounds = frame_.titlesBounds(ThemeContext::textScaler());
  const QRect reach = QRectF(bounds.topLeft() * z, bounds.size() * z).toAlignedRect();
  const bool overhangs = !bounds.isEmpty() && !rect().contains(reach);
  if (!overhangs || !parentWidget() || !isVisible()) {
    if (titleLayer_) {
      titleLayer_->hide();
      // With the layer gone the chart has to paint the titles itself again.
      update();
    }
    return;
  }
  // A chart moved to another parent needs a new layer there, as the two must be siblings.
  if (!titleLayer_ || titleLayer_->parentWidget() != parentWidget()) {
    delete titleLayer_.data();
    titleLayer_ = new TrendTitleLayer(this, parentWidget());
  }
  // The layer paints all titles, not just the overhanging ones, so it spans the chart as well. If
  // the texts reach to (-5, -6), that is the area's corner and the chart's origin lies at (5, 6)
  // in the layer.
  const QRect area = reach.united(rect());
  titleLayer_->chartOrigin = -area.topLeft();
  titleLayer_->setGeometry(area.translated(pos()));
  titleLayer_->stackUnder(this);
  titleLayer_->show();
  titleLayer_->update();
}

// The layer is placed in the parent's coordinates and does not follow the chart by itself.
void TrendChart::moveEvent(QMoveEvent *) {
  syncTitleLayer();
}

// No layer is shown for a hidden chart, so the check is made up for here.
void TrendChart::showEvent(QShowEvent *) {
  syncTitleLayer();
}

void TrendChart::hideEvent(QHideEvent *) {
  if (titleLayer_)
    titleLayer_->hide();
}

void TrendChart::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double z = appZoomFactor();
  p.scale(z, z);
  // Either the chart or the layer paints the titles; both together would darken the smoothed edges
  // of the text.
  if (!titleLayer_ || titleLayer_->isHidden())
    frame_.paintTitles(p, ThemeContext::textScaler());
  frame_.paintBorder(p);
}

void TrendChart::resizeEvent(QResizeEvent *) {
  relayout();
}

} // namespace zarizo

#include "moc_trend_chart.cpp"
