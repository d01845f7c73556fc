#pragma once

#include "components/calendar/model/selection_geometry.h"

#include <QColor>
#include <QWidget>

namespace zarizo {

// Marks the selected slot, day or cell (and the selected appointment) over
// the grid. The screens give a transparent fill; the rectangle still decides
// where the layer takes hits.
class SelectionLayer : public QWidget {
  Q_OBJECT
public:
  explicit SelectionLayer(QWidget *parent = nullptr);

  void setSelection(CalendarView view, std::vector<WallTime> visibleDates, std::optional<WallTime> selected,
                    double slotSize, int slotMinutes, int selectionMinutes, bool isRtl);
  void setSelectedAppointmentRect(std::optional<QRectF> rect);
  void setFill(const QColor &color);
  // Inside the last drawn selection.
  bool hitTest(QPointF point) const { return lastRect_.contains(point); }
  const QRectF &lastRect() const { return lastRect_; }
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CalendarView view_ = CalendarView::week;
  std::vector<WallTime> dates_;
  std::optional<WallTime> selected_;
  double slotSize_ = 40;
  int slotMinutes_ = 60;
  int selectionMinutes_ = 60;
  bool isRtl_ = false;
  std::optional<QRectF> appointmentRect_;
  QColor fill_ = Qt::transparent;
  QRectF lastRect_;
};

} // namespace zarizo
