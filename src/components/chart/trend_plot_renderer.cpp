/*
 * Hosts the bar chart painter in a widget: it hands over the chart data, turns mouse input into
 * touch events for the data's callback, and shows tooltips on a separate widget above the window's
 * content. A changed setting schedules a repaint and re-places that tooltip widget at once, as do
 * moving, resizing and showing the plot. Painting and hit testing work in logical units, which are
 * widget pixels divided by the app zoom. A left press lives from button down to release or hiding,
 * and becomes a tap, a pan or a long press.
 */
#include "components/chart/trend_plot_renderer.h"

#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

namespace zarizo {

// Holds the plot's tooltips above everything else in the window, where the
// plot computed them.
class TrendTooltipLayer : public QWidget {
public:
  // The widget is a child of the overlay layer, not of the plot, so either can go first; the
  // guarded pointer tells it when the plot is gone. Being transparent to the mouse, it lets the
  // plot below keep receiving hover and clicks under a tooltip.
  TrendTooltipLayer(TrendPlotRenderer *plot, QWidget *layer) : QWidget(layer), plot_(plot) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  // Where the plot's origin lies in this widget.
  QPoint plotOrigin;

protected:
  void paintEvent(QPaintEvent *) override {
    if (!plot_)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The offset is in widget pixels, so it must be applied before the scale; after it, the offset
    // would be multiplied by the zoom.
    p.translate(plotOrigin);
    const double z = appZoomFactor();
    p.scale(z, z);
    PlotCanvas canvas(p, plot_->logicalSize());
    plot_->painter_.paintTooltips(canvas, plot_->paintHolder());
  }

private:
  QPointer<TrendPlotRenderer> plot_;
};

TrendPlotRenderer::TrendPlotRenderer(QWidget *parent) : QWidget(parent) {
  // Without tracking, Qt delivers moves only while a button is down, and no hover would be
  // reported.
  setMouseTracking(true);
  // The cursor of whatever lies behind the chart.
  unsetCursor();
  updateBaseTouchData(targetData_.barTouchData);
}

TrendPlotRenderer::~TrendPlotRenderer() {
  cancelLongPress();
  // The overlay layer is the parent here, so destroying the plot would not remove this widget by
  // itself.
  delete tooltipLayer_.data();
}

QSizeF TrendPlotRenderer::logicalSize() const {
  const double z = appZoomFactor();
  return QSizeF(width() / z, height() / z);
}

void TrendPlotRenderer::setData(const TrendChartSpec &data) {
  if (data == data_)
    return;
  data_ = data;
  changed();
}

void TrendPlotRenderer::setTargetData(const TrendChartSpec &targetData) {
  if (targetData == targetData_)
    return;
  targetData_ = targetData;
  // The callback comes from the target data alone; setData leaves it untouched.
  updateBaseTouchData(targetData_.barTouchData);
  changed();
}

void TrendPlotRenderer::setTextScaler(double textScaler) {
  if (textScaler == textScaler_)
    return;
  textScaler_ = textScaler;
  changed();
}

void TrendPlotRenderer::setZoomRect(const std::optional<QRectF> &zoomRect) {
  if (zoomRect == zoomRect_)
    return;
  zoomRect_ = zoomRect;
  changed();
}

void TrendPlotRenderer::setScalable(bool scalable) {
  if (scalable == scalable_)
    return;
  scalable_ = scalable;
  changed();
}

void TrendPlotRenderer::changed() {
  update();
  syncTooltipLayer();
}

void TrendPlotRenderer::updateBaseTouchData(const TrendTouchSpec &touchData) {
  touchCallback_ = touchData.touchCallback;
}

TrendHitResult TrendPlotRenderer::getResponseAtLocation(QPointF localPosition) {
  return TrendHitResult{painter_.handleTouch(localPosition, logicalSize(), paintHolder())};
}

// Widget pixels to chart units: at zoom 1.5 the point (300, 150) becomes (200, 100).
QPointF TrendPlotRenderer::toLogical(QPointF p) const {
  return p / appZoomFactor();
}

// An event without a position carries no response. One with a position always carries a response,
// whose hit is empty when no rod is near.
void TrendPlotRenderer::notifyTouchEvent(TrendEventKind kind, std::optional<QPointF> position) {
  if (!touchCallback_)
    return;
  // Keep the callback alive through the call: it may hand the plot new data.
  const TrendTouchCallback callback = touchCallback_;
  TrendPointerEvent event{kind, position};
  std::optional<TrendHitResult> response;
  if (position)
    response = getResponseAtLocation(*position);
  (*callback)(event, response);
}

void TrendPlotRenderer::paintEvent(QPaintEvent *) {
  ++paintCount_;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double z = appZoomFactor();
  p.scale(z, z);
  PlotCanvas canvas(p, logicalSize());
  painter_.paint(canvas, paintHolder(), !tooltipsOnLayer());
}

void TrendPlotRenderer::enterEvent(QEnterEvent *event) {
  notifyTouchEvent(TrendEventKind::pointerEnter, toLogical(event->position()));
}

// A leave event has no position, so the cursor is asked; the result may lie outside the plot.
void TrendPlotRenderer::leaveEvent(QEvent *) {
  notifyTouchEvent(TrendEventKind::pointerExit, toLogical(QPointF(mapFromGlobal(QCursor::pos()))));
}

void TrendPlotRenderer::mouseMoveEvent(QMouseEvent *event) {
  const QPointF pos = toLogical(event->position());
  if (!press_) {
    if (event->buttons() == Qt::NoButton)
      notifyTouchEvent(TrendEventKind::pointerHover, pos);
    return;
  }
  if (press_->longPress) {
    notifyTouchEvent(TrendEventKind::longPressMoveUpdate, pos);
    return;
  }
  // A chart that zooms leaves the drag to its viewer.
  if (scalable_)
    return;
  if (!press_->panning) {
    // The distance is scaled back to widget pixels, the unit of the system threshold. With a
    // threshold of 10 and zoom 2, a move of 6 logical units counts as 12 and starts a pan.
    const QPointF moved = (pos - press_->downAt) * appZoomFactor();
    if (moved.manhattanLength() < QApplication::startDragDistance())
      return;
    // Past the drag distance the press is a pan, no longer a tap.
    press_->panning = true;
    cancelLongPress();
    notifyTouchEvent(TrendEventKind::tapCancel, std::nullopt);
    // The pan starts where the button went down; the same move then reports the current point as
    // its first update.
    notifyTouchEvent(TrendEventKind::panStart, press_->downAt);
  }
  notifyTouchEvent(TrendEventKind::panUpdate, pos);
}

void TrendPlotRenderer::mousePressEvent(QMouseEvent *event) {
  // With no callback the press is ignored, so Qt offers it to the parent widget. A second press
  // during a running one is passed on too.
  if (!touchCallback_ || event->button() != Qt::LeftButton || press_) {
    event->ignore();
    return;
  }
  const QPointF pos = toLogical(event->position());
  press_ = Press{pos};
  cancelLongPress();
  const int holdMs = QGuiApplication::styleHints()->mousePressAndHoldInterval();
  longPressTimer_ = Clock::instance().startTimer(holdMs, this, [this] { onLongPressTimer(); });
  if (!scalable_)
    notifyTouchEvent(TrendEventKind::panDown, pos);
  notifyTouchEvent(TrendEventKind::tapDown, pos);
}

void TrendPlotRenderer::onLongPressTimer() {
  // The timer has fired, so its id is cleared first; 0 means that none is pending.
  longPressTimer_ = 0;
  if (!press_ || press_->panning)
    return;
  press_->longPress = true;
  const QPointF at = toLogical(QPointF(mapFromGlobal(QCursor::pos())));
  notifyTouchEvent(TrendEventKind::tapCancel, std::nullopt);
  notifyTouchEvent(TrendEventKind::panCancel, std::nullopt);
  notifyTouchEvent(TrendEventKind::longPressStart, rect().contains(at.toPoint()) ? at : press_->downAt);
}

void TrendPlotRenderer::mouseReleaseEvent(QMouseEvent *event) {
  if (!press_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The press is copied and cleared before any callback runs, so handlers already find it ended.
  const Press press = *press_;
  press_.reset();
  cancelLongPress();
  const QPointF pos = toLogical(event->position());
  if (press.longPress) {
    notifyTouchEvent(TrendEventKind::longPressEnd, pos);
  } else if (press.panning) {
    notifyTouchEvent(TrendEventKind::panEnd, std::nullopt);
  } else {
    // The tap wins over the pan that never started.
    notifyTouchEvent(TrendEventKind::panCancel, std::nullopt);
    notifyTouchEvent(TrendEventKind::tapUp, pos);
  }
}

void TrendPlotRenderer::cancelLongPress() {
  if (longPressTimer_ != 0) {
    Clock::instance().cancelTimer(longPressTimer_);
    longPressTimer_ = 0;
  }
}

void TrendPlotRenderer::resizeEvent(QResizeEvent *) {
  syncTooltipLayer();
}

void TrendPlotRenderer::moveEvent(QMoveEvent *) {
  syncTooltipLayer();
}

void TrendPlotRenderer::showEvent(QShowEvent *) {
  validForMouseTracker_ = true;
  syncTooltipLayer();
}

void TrendPlotRenderer::hideEvent(QHideEvent *) {
  validForMouseTracker_ = false;
  // Hiding drops a running press without sending a cancel or end event.
  press_.reset();
  cancelLongPress();
  if (tooltipLayer_)
    tooltipLayer_->hide();
}

// A chart that is itself a window paints its own tooltips. paintEvent asks the same question, so
// they are drawn in one place only.
bool TrendPlotRenderer::tooltipsOnLayer() const {
  return !isWindow() && window() != nullptr;
}

void TrendPlotRenderer::syncTooltipLayer() {
  if (!tooltipsOnLayer() || !isVisible()) {
    if (tooltipLayer_)
      tooltipLayer_->hide();
    return;
  }
  const QRectF bounds = painter_.tooltipBounds(logicalSize(), paintHolder());
  if (bounds.isEmpty()) {
    if (tooltipLayer_)
      tooltipLayer_->hide();
    return;
  }
  QWidget *window = this->window();
  QWidget *layer = OverlayLayer::pointerFreeLayerOf(window);
  // The layer differs once the plot has moved to another window; the old widget is then replaced.
  if (!tooltipLayer_ || tooltipLayer_->parentWidget() != layer) {
    delete tooltipLayer_.data();
    tooltipLayer_ = new TrendTooltipLayer(this, layer);
  }
  const double z = appZoomFactor();
  // Bounds are scaled to pixels and rounded outwards so no edge is cut. At zoom 1.5, bounds at
  // (10, -20) sized 100 by 40 give (15, -30) sized 150 by 60. plotOrigin becomes (-15, 30), which
  // puts the tooltip's corner at (0, 0) of its widget.
  const QRect local = QRectF(bounds.topLeft() * z, bounds.size() * z).toAlignedRect();
  // mapTo yields window coordinates, so the layer's own offset is subtracted to get a position
  // inside it.
  const QPoint topLeft = mapTo(window, local.topLeft()) - layer->pos();
  tooltipLayer_->plotOrigin = -local.topLeft();
  tooltipLayer_->setGeometry(QRect(topLeft, local.size()));
  tooltipLayer_->show();
  tooltipLayer_->raise();
  tooltipLayer_->update();
}

} // namespace zarizo

#include "moc_trend_plot_renderer.cpp"
