/*
 * Fills the selected appointment's rectangle and the selected cell over the grid. The setters only
 * store values and ask for a repaint; the cell's rectangle is worked out while painting and kept
 * for hitTest. Hit tests therefore answer for the last painted selection, not for one that has
 * been set but not yet drawn.
 */
#include "components/calendar/render/selection_layer.h"

#include "components/calendar/render/calendar_zoom.h"

#include <QPainter>

namespace zarizo {

SelectionLayer::SelectionLayer(QWidget *parent) : QWidget(parent) {
  // Mouse events pass through to the widgets below, so hits on the selection have to be asked for
  // through hitTest.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionLayer::setSelection(CalendarView view, std::vector<WallTime> visibleDates,
                                  std::optional<WallTime> selected, double slotSize, int slotMinutes,
                                  int selectionMinutes, bool isRtl) {
  view_ = view;
  dates_ = std::move(visibleDates);
  selected_ = selected;
  slotSize_ = slotSize;
  slotMinutes_ = slotMinutes;
  selectionMinutes_ = selectionMinutes;
  isRtl_ = isRtl;
  update();
}

void SelectionLayer::setSelectedAppointmentRect(std::optional<QRectF> rect) {
  appointmentRect_ = rect;
  update();
}

void SelectionLayer::setFill(const QColor &color) {
  fill_ = color;
  update();
}

void SelectionLayer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void SelectionLayer::paintLayer(QPainter &painter) {
  painter.save();
  painter.setClipRect(QRectF(QPointF(), logicalSize(this)));
  // The appointment's rectangle is only filled; it never becomes lastRect_, so it does not count
  // for hit tests.
  if (appointmentRect_)
    painter.fillRect(*appointmentRect_, fill_);
  if (selected_) {
    // A paint that draws nothing keeps the last rectangle for hit tests.
    if (const auto cell = SelectionGeometry::cellRect(view_, dates_, *selected_, slotSize_, slotMinutes_,
                                                      selectionMinutes_, isRtl_, logicalSize(this))) {
      lastRect_ = *cell;
      painter.fillRect(*cell, fill_);
    }
  }
  painter.restore();
}

} // namespace zarizo

#include "moc_selection_layer.cpp"
