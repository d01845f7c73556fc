/*
 * Stores the geometry, date range and line colour that the concrete grids read, and asks for a
 * repaint on each change. A paint event sets up logical coordinates and then hands over to the
 * subclass's paintLayer.
 */
#include "components/calendar/render/slot_grid_base.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/calendar_view_ops.h"

#include <QPainter>

namespace zarizo {

void SlotGridBase::setGrid(std::vector<WallTime> visibleDates, double slotsPerDay, double slotExtent,
                           int slotMinutes, bool isRtl) {
  dates_ = std::move(visibleDates);
  slotsPerDay_ = slotsPerDay;
  slotExtent_ = slotExtent;
  // Subclasses divide by this to get pixels per minute, so it must not be zero.
  slotMinutes_ = CalendarViewOps::getTimeInterval(slotMinutes);
  isRtl_ = isRtl;
  update();
}

void SlotGridBase::setDateRange(WallTime minDate, WallTime maxDate) {
  minDate_ = minDate;
  maxDate_ = maxDate;
  update();
}

void SlotGridBase::setCellBorderColor(const QColor &color) {
  lineColor_ = color;
  update();
}

void SlotGridBase::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

} // namespace zarizo

#include "moc_slot_grid_base.cpp"
