#pragma once

#include "components/calendar/model/calendar_date_ops.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QPainter;

namespace zarizo {

// What the day-type and timeline grids share: the visible dates, the slots
// of a day and how long each is drawn, the allowed date range and the line
// colour. Each grid paints them its own way.
class SlotGridBase : public QWidget {
  Q_OBJECT
public:
  SlotGridBase(double slotExtent, QWidget *parent) : QWidget(parent), slotExtent_(slotExtent) {}

  // slotExtent: a slot's height on a day-type page, its width on a timeline.
  void setGrid(std::vector<WallTime> visibleDates, double slotsPerDay, double slotExtent, int slotMinutes,
               bool isRtl);
  void setDateRange(WallTime minDate, WallTime maxDate);
  void setCellBorderColor(const QColor &color);
  virtual void paintLayer(QPainter &painter) = 0;

protected:
  void paintEvent(QPaintEvent *event) override;

  std::vector<WallTime> dates_;
  double slotsPerDay_ = 24;
  double slotExtent_;
  int slotMinutes_ = 60;
  bool isRtl_ = false;
  WallTime minDate_ = calendarMinDate();
  WallTime maxDate_ = calendarMaxDate();
  QColor lineColor_ = QColor(0xE0, 0xE0, 0xE0);
};

} // namespace zarizo
