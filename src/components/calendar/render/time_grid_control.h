#pragma once

#include "components/calendar/model/calendar_date_ops.h"

#include <QColor>
#include <QWidget>

#include <vector>

namespace zarizo {

// The empty grid under a day-type page: one column per day, one row per
// slot, with the stretches outside the allowed dates greyed. It draws no
// text; the ruler and the appointments are layers of their own.
class TimeGridControl : public QWidget {
  Q_OBJECT
public:
  explicit TimeGridControl(QWidget *parent = nullptr);

  void setGrid(std::vector<WallTime> visibleDates, double slotsPerDay, double slotHeight, int slotMinutes,
               bool isRtl);
  void setDateRange(WallTime minDate, WallTime maxDate);
  void setCellBorderColor(const QColor &color);
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void greyStretch(QPainter &painter, WallTime from, WallTime to);

  std::vector<WallTime> dates_;
  double slotsPerDay_ = 24;
  double slotHeight_ = 40;
  int slotMinutes_ = 60;
  bool isRtl_ = false;
  WallTime minDate_ = calendarMinDate();
  WallTime maxDate_ = calendarMaxDate();
  QColor lineColor_ = QColor(0xE0, 0xE0, 0xE0);
};

} // namespace zarizo
