/*
 * Paints the empty day grid in two steps: first a translucent grey over the time before the
 * minimum date and after the maximum date, then the slot and day lines on top. Both steps share
 * the same column width, the logical width divided by the number of dates, so nothing is painted
 * while there are no dates.
 */
#include "components/calendar/render/time_grid_control.h"

#include "components/calendar/render/band_fill.h"
#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/calendar_view_ops.h"

#include <QPainter>

namespace zarizo {

void TimeGridControl::greyStretch(QPainter &painter, WallTime from, WallTime to) {
  // Pixels per minute: a slot of 40 for 60 minutes gives about 0.67.
  const double minute = slotExtent_ / slotMinutes_;
  const double column = logicalWidth(this) / static_cast<double>(dates_.size());
  const int startIndex = CalendarDateOps::getVisibleDateIndex(dates_, from);
  const int endIndex = CalendarDateOps::getVisibleDateIndex(dates_, to);
  // Both ends must fall on visible dates, since the columns between them are found by index.
  if (startIndex < 0 || endIndex < 0)
    return;
  // Integer division drops the seconds: 09:30:45 is 34245 seconds and becomes 34200.
  const double startY = CalendarViewOps::getTimeToPosition(from.secondOfDay() / 60 * 60, minute);
  const double endY = CalendarViewOps::getTimeToPosition(to.secondOfDay() / 60 * 60, minute);
  QColor grey(0x9E, 0x9E, 0x9E);
  grey.setAlphaF(0.2f);
  for (int i = startIndex; i <= endIndex; ++i) {
    // Only the first and last columns are cut at a time of day; the columns between are grey from
    // top to bottom.
    const double top = i == startIndex ? startY : 0;
    const double bottom = i == endIndex ? endY : logicalHeight(this);
    if ((top <= 0 && bottom <= 0) || (top >= logicalHeight(this) && bottom >= logicalHeight(this)) ||
        top == bottom)
      continue;
    double left = i * column;
    double right = left + column;
    // Mirroring swaps the edges: at width 700 with seven days, column 0 becomes left 700 and right
    // 600. The min and max below put them back in order for the rectangle.
    if (isRtl_) {
      left = logicalWidth(this) - left;
      right = logicalWidth(this) - right;
    }
    painter.fillRect(QRectF(QPointF(std::min(left, right), top), QPointF(std::max(left, right), bottom)),
                     grey);
  }
}

void TimeGridControl::paintLayer(QPainter &painter) {
  if (dates_.empty())
    return;
  const WallTime first = dates_.front();
  const WallTime lastEnd = dates_.back().endOfDay();
  if (isDateWithInDateRange(first, dates_.back(), minDate_))
    greyStretch(painter, first, minDate_);
  if (isDateWithInDateRange(first, dates_.back(), maxDate_))
    greyStretch(painter, maxDate_, lastEnd);

  QPen pen(lineColor_, 0.5);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  const double w = logicalWidth(this);
  const double h = logicalHeight(this);
  const double cell = w / static_cast<double>(dates_.size());
  // The hour lines, then the day lines over them: the hour lines in
  // columns and the day lines in bands of rows, so that Qt blends them on
  // this thread (see paintInTiles), each part drawing the lines over its
  // own pixels only.
  const QRectF whole(0, 0, w, h);
  paintInColumns(painter, whole, [&] {
    const auto [top, bottom] = rowsInClip(painter, 0, h);
    const auto [left, right] = columnsInClip(painter, 0, w);
    if (top > bottom || left > right)
      return;
    // The first line lies one slot down, so the top edge has none. A line exactly on the bottom
    // edge is left out too: with 24 slots of 40 on a height of 960, 23 lines are drawn.
    double y = slotExtent_;
    for (int k = 1; k <= slotsPerDay_; ++k) {
      if (y == h)
        break;
      if (y >= top && y <= bottom)
        painter.drawLine(QPointF(left, y), QPointF(right, y));
      // Steps on even when the line is outside this part, so each part arrives at the same y for
      // the same line.
      y += slotExtent_;
    }
  });
  paintInBands(painter, whole, [&] {
    const auto [top, bottom] = rowsInClip(painter, 0, h);
    const auto [left, right] = columnsInClip(painter, 0, w);
    if (top > bottom || left > right)
      return;
    // Lines stand only between days, six for seven dates. Equal columns look the same mirrored, so
    // right to left needs no case here.
    double x = cell;
    for (std::size_t i = 1; i < dates_.size(); ++i, x += cell)
      if (x >= left && x <= right)
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
  });
}

} // namespace zarizo

#include "moc_time_grid_control.cpp"
