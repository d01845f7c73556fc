/*
 * Paints the background of a timeline page: grey over the stretches before minDate_ and after
 * maxDate_, then a top line and the slot separators. paintLayer works out the grey stretches as if
 * time ran left to right, and grey mirrors them for right-to-left pages. The greys come first so
 * that the lines stay visible on top of them.
 */
#include "components/calendar/render/timeline_grid_control.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/calendar_view_ops.h"

#include <QPainter>

namespace zarizo {

void TimelineGridControl::grey(QPainter &painter, double left, double right) {
  // Mirroring swaps the smaller and larger edge: on a 700-wide page 0..100 becomes 700..600, so
  // the min and max below put the corners back in order.
  if (isRtl_) {
    left = logicalWidth(this) - left;
    right = logicalWidth(this) - right;
  }
  QColor color(0x9E, 0x9E, 0x9E);
  color.setAlphaF(0.2f);
  painter.fillRect(
      QRectF(QPointF(std::min(left, right), 0), QPointF(std::max(left, right), logicalHeight(this))), color);
}

void TimelineGridControl::paintLayer(QPainter &painter) {
  if (dates_.empty())
    return;
  const bool month = dates_.size() > 7;
  const double dayWidth = logicalWidth(this) / static_cast<double>(dates_.size());
  const double minute = slotExtent_ / slotMinutes_;
  const auto offset = [&](WallTime d) {
    // With more than seven dates the time of day is ignored: the grey ends where minDate_'s column
    // starts and resumes where maxDate_'s column ends.
    return month ? 0.0 : CalendarViewOps::getTimeToPosition(d.secondOfDay() / 60 * 60, minute);
  };
  if (isDateWithInDateRange(dates_.front(), dates_.back(), minDate_)) {
    const int i = CalendarDateOps::getVisibleDateIndex(dates_, minDate_);
    if (i >= 0)
      grey(painter, 0, i * dayWidth + offset(minDate_));
  }
  if (isDateWithInDateRange(dates_.front(), dates_.back(), maxDate_)) {
    const int i = CalendarDateOps::getVisibleDateIndex(dates_, maxDate_);
    if (i >= 0)
      grey(painter, i * dayWidth + (month ? dayWidth : offset(maxDate_)), logicalWidth(this));
  }
  QPen pen(lineColor_, 0.5);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawLine(QPointF(0, 0.5), QPointF(logicalWidth(this), 0.5));
  // Counting starts at the leading edge, so the trailing edge gets no line: 24 slots over 7 days
  // give k = 0 to 167.
  const int separators = static_cast<int>(slotsPerDay_ * static_cast<double>(dates_.size()));
  for (int k = 0; k < separators; ++k) {
    const double x = isRtl_ ? logicalWidth(this) - k * slotExtent_ : k * slotExtent_;
    painter.drawLine(QPointF(x, 0), QPointF(x, logicalHeight(this)));
  }
}

} // namespace zarizo

#include "moc_timeline_grid_control.cpp"
