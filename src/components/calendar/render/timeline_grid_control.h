#pragma once

#include "components/calendar/model/calendar_date_ops.h"

#include <QColor>
#include <QWidget>

#include <vector>

namespace zarizo {

// The empty grid under a timeline page: a top line and one separator per
// slot (per day in the timeline month), with out-of-range stretches greyed.
class TimelineGridControl : public QWidget {
  Q_OBJECT
public:
  explicit TimelineGridControl(QWidget *parent = nullptr);

  void setGrid(std::vector<WallTime> visibleDates, double slotsPerDay, double slotWidth, int slotMinutes,
               bool isRtl);
  void setDateRange(WallTime minDate, WallTime maxDate);
  void setCellBorderColor(const QColor &color);
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void grey(QPainter &painter, double left, double right);

  std::vector<WallTime> dates_;
  double slotsPerDay_ = 24;
  double slotWidth_ = 60;
  int slotMinutes_ = 60;
  bool isRtl_ = false;
  WallTime minDate_ = calendarMinDate();
  WallTime maxDate_ = calendarMaxDate();
  QColor lineColor_ = QColor(0xE0, 0xE0, 0xE0);
};

} // namespace zarizo
