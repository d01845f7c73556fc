#pragma once

#include "components/calendar/render/slot_grid_base.h"

namespace zarizo {

// The empty grid under a day-type page: one column per day, one row per
// slot, with the stretches outside the allowed dates greyed. It draws no
// text; the ruler and the appointments are layers of their own.
class TimeGridControl : public SlotGridBase {
  Q_OBJECT
public:
  explicit TimeGridControl(QWidget *parent = nullptr) : SlotGridBase(40, parent) {}

  void paintLayer(QPainter &painter) override;

private:
  void greyStretch(QPainter &painter, WallTime from, WallTime to);
};

} // namespace zarizo
