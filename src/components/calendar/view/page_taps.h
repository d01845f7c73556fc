#pragma once

#include "components/calendar/model/calendar_item.h"
#include "components/calendar/view/interaction_context.h"
#include "platform/state/notifier.h"

#include <QPointF>

#include <any>
#include <optional>
#include <vector>

namespace zarizo {

class CalendarPage;
class SelectionLayer;

// The all-day panel's selection: an appointment, or a day of the panel.
struct AllDaySelection {
  const ItemPlacement *view = nullptr;
  std::optional<WallTime> date;
  friend bool operator==(const AllDaySelection &, const AllDaySelection &) = default;
};

// What a tap on one page means: it selects the slot, cell or appointment
// under it and tells the screen through onTap. The pager asks the same
// handlers in press mode which appointment a drag starts on; press mode
// selects alike but raises nothing. Points are page coordinates.
class CalendarTapHandler {
public:
  CalendarTapHandler(CalendarPage &page, InteractionContext &context);

  // Dispatches by the page's view; returns the drawn appointment under the
  // point, if any.
  ItemPlacement *handleTouch(QPointF local, QPointF global, bool press);
  ItemPlacement *handleTouchOnDayView(QPointF local, QPointF global, bool press);
  ItemPlacement *handleTouchOnMonthView(QPointF local, QPointF global, bool press);
  ItemPlacement *handleTouchOnTimeline(QPointF local, QPointF global, bool press);
  void handleOnTapForViewHeader(QPointF local, QPointF global);

  std::optional<WallTime> tappedViewHeaderDate(QPointF point) const;
  ItemPlacement *allDayAppointmentOnPoint(double x, double y) const;
  std::vector<std::any> selectedAppointments(WallTime date) const;
  // Selects the slot or cell at (x, y); y as PageFrame::dateAt takes it.
  void drawSelection(double x, double y);
  void updateAllDaySelection(const ItemPlacement *view, std::optional<WallTime> date);

  // The selection painter's state.
  const std::optional<WallTime> &selectedDate() const { return selected_; }
  const ItemPlacement *selectedAppointment() const { return selectedView_; }
  ValueNotifier<std::optional<AllDaySelection>> &allDaySelection() { return allDaySelection_; }
  // Paints the selection of the page again (after a new layout).
  void repaint();
  void clear();

private:
  void raise(std::optional<WallTime> date, std::optional<std::vector<std::any>> items,
             CalendarHitTarget target, QPointF global, QPointF local, std::optional<QRectF> rect);

  CalendarPage &page_;
  InteractionContext &context_;
  std::optional<WallTime> selected_;
  const ItemPlacement *selectedView_ = nullptr;
  ValueNotifier<std::optional<AllDaySelection>> allDaySelection_;
};

} // namespace zarizo
