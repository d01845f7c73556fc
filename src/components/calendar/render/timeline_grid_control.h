#pragma once

#include "components/calendar/render/slot_grid_base.h"

namespace zarizo {

// The empty grid under a timeline page: a top line and one separator per
// slot (per day in the timeline month), with out-of-range stretches greyed.
class TimelineGridControl : public SlotGridBase {
  Q_OBJECT
public:
  explicit TimelineGridControl(QWidget *parent = nullptr) : SlotGridBase(60, parent) {}

  void paintLayer(QPainter &painter) override;

private:
  void grey(QPainter &painter, double left, double right);
};

} // namespace zarizo
