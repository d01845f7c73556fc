#pragma once

#include "components/calendar/model/calendar_item.h"
#include "components/calendar/view/interaction_context.h"
#include "platform/state/notifier.h"

#include <QPointF>

#include <optional>

namespace zarizo {

class CalendarPage;

// What the pointer is over on one page. The header, cell, all-day and
// appointment hovers exclude one another; each is a notifier that repaints
// only the layer drawing it. The page cursor is set here too: at an
// offered edge of an appointment it becomes a resize cursor, which is how
// the resize learns which edge it moves.
class CalendarHover {
public:
  CalendarHover(CalendarPage &page, InteractionContext &context);

  // Page coordinates.
  void updatePointerHover(QPointF local);
  void pointerExit();
  void removeAllWidgetHovering();
  void updateDraggingMouseCursor(bool dragging);
  void updateDisabledCellMouseCursor(bool disabled);

  // The resize handles: which cursor a point of a drawn appointment asks
  // for. x and y are in the coordinates of the view's rectangle.
  CursorKind cursorForAppointment(const ItemPlacement *view, bool isTimeline, double x, double y,
                                  bool isAllDayPanel) const;

  CursorKind cursor() const { return cursor_; }
  void setCursor(CursorKind kind);
  const std::optional<WallTime> &hoverDate() const { return hoverDate_; }
  ValueNotifier<std::optional<QPointF>> &cellHover() { return cellHover_; }
  ValueNotifier<std::optional<QPointF>> &allDayHover() { return allDayHover_; }
  ValueNotifier<std::optional<QString>> &appointmentHover() { return appointmentHover_; }
  ValueNotifier<std::optional<QPointF>> &viewHeaderHover() { return viewHeaderHover_; }

private:
  void updateHoveringForViewHeader(QPointF local, double y);
  void updateHoveringForAppointment(const CalendarItem &item);
  void updateHoveringForAllDayPanel(double x, double y);
  void updateMouseCursorForAppointment(const ItemPlacement *view, bool isTimeline, double x, double y,
                                       bool isAllDayPanel);
  void cellHoverAt(double x, double y);
  void clearAllDayHover();
  void clearAppointmentHover();
  void clearCell();

  CalendarPage &page_;
  InteractionContext &context_;
  CursorKind cursor_ = CursorKind::basic;
  std::optional<WallTime> hoverDate_;
  ValueNotifier<std::optional<QPointF>> cellHover_;
  ValueNotifier<std::optional<QPointF>> allDayHover_;
  ValueNotifier<std::optional<QString>> appointmentHover_;
  ValueNotifier<std::optional<QPointF>> viewHeaderHover_;
};

} // namespace zarizo
