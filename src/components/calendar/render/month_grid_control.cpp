/*
 * Turns the visible dates into tiles, one per date, and paints them in rows of seven under a thin
 * frame. Setting the dates or the builder rebuilds the tiles at once, in either order, and
 * painting only walks the stored ones. Without a builder there are no tiles and just the frame is
 * drawn.
 */
#include "components/calendar/render/month_grid_control.h"

#include "components/calendar/render/calendar_zoom.h"

#include <QPainter>

namespace zarizo {

MonthGridControl::MonthGridControl(QWidget *parent) : QWidget(parent) {}

void MonthGridControl::setDates(std::vector<WallTime> visibleDates, bool isRtl) {
  dates_ = std::move(visibleDates);
  isRtl_ = isRtl;
  build();
}

void MonthGridControl::setCellBuilder(MonthCellBuilder builder) {
  builder_ = std::move(builder);
  build();
}

void MonthGridControl::setBorderColor(const QColor &color) {
  border_ = color;
  update();
}

void MonthGridControl::build() {
  cells_.clear();
  if (builder_)
    for (WallTime d : dates_)
      cells_.push_back(builder_(d, dates_));
  update();
}

QRectF MonthGridControl::cellRect(int index) const {
  const double w = logicalWidth(this) / 7.0;
  const double h = logicalHeight(this) / 6.0;
  // Seven cells a row, whatever the rounding of seven cell widths.
  double x = 0;
  double y = 0;
  for (int i = 0; i < index; ++i) {
    x += w;
    // The spare 1 absorbs rounding in the summed widths. At width 700, seven steps give x = 700
    // and 701 >= 700 starts a new row, so index 8 lies at (100, h).
    if (x + 1 >= logicalWidth(this)) {
      y += h;
      x = 0;
    }
  }
  return QRectF(isRtl_ ? logicalWidth(this) - x - w : x, y, w, h);
}

void MonthGridControl::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintLayer(painter);
}

void MonthGridControl::paintLayer(QPainter &painter) {
  const double w = logicalWidth(this) / 7.0;
  const double h = logicalHeight(this) / 6.0;
  double x = 0;
  double y = 0;
  for (const auto &cell : cells_) {
    // Walks the same steps as cellRect, and the two must stay in line. A null tile paints nothing
    // but still takes its place.
    const QRectF r(isRtl_ ? logicalWidth(this) - x - w : x, y, w, h);
    if (cell)
      cell->paint(painter, r);
    x += w;
    if (x + 1 >= logicalWidth(this)) {
      y += h;
      x = 0;
    }
  }
  painter.setPen(QPen(border_, 0.1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(0, 0, logicalWidth(this), logicalHeight(this)));
}

} // namespace zarizo

#include "moc_month_grid_control.cpp"
