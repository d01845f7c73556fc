#pragma once

#include "components/calendar/model/calendar_item.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace zarizo {

// What a screen's appointment builder returns: a light paint delegate sized
// to its rectangle, which the layer places, paints and hit-tests (thousands
// of child widgets would cost far more than a repaint may).
class AppointmentTile {
public:
  virtual ~AppointmentTile() = default;
  // Paints into rect (the appointment's rectangle in layer coordinates).
  virtual void paint(QPainter &painter, const QRectF &rect) const = 0;
};

using AppointmentTileBuilder =
    std::function<std::unique_ptr<AppointmentTile>(const AppointmentBuildInfo &info)>;

// A month cell's "more" region: its day, the appointments that touch it
// (one record per appointment) and how many of them the cell cannot show.
using MoreTileBuilder = std::function<std::unique_ptr<AppointmentTile>(
    WallTime day, const std::vector<AppointmentBuildInfo> &appointments, int hiddenCount)>;

} // namespace zarizo
