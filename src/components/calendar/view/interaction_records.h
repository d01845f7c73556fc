#pragma once

#include "components/calendar/model/calendar_item.h"
#include "platform/state/notifier.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScrollBar>

#include <optional>

namespace zarizo {

// The paint records of the interactions: one of each for the life of its
// owner, changed in place; every change of `position` repaints the overlay
// that reads it, and nothing else.

// A drawn appointment taken for a drag or a resize. The drag changes this
// copy, never the record the page draws, so a refused drop has nothing to
// undo and the screens never see times the user did not drop.
struct TakenAppointment {
  CalendarItem item;
  ItemPlacement view;
  // The drawn record as it was: what a refused drop reports.
  CalendarItem original;

  void take(const ItemPlacement &drawn) {
    original = *drawn.appointment;
    item = original;
    view = drawn;
    view.appointment = &item;
  }
};

struct DragPaintDetails {
  std::optional<double> allDayPanelHeight;
  std::optional<TakenAppointment> appointmentView; // none: no drag runs
  ValueNotifier<std::optional<QPointF>> position;
  QPointer<QScrollBar> timeSlotScroll;
  std::optional<WallTime> visibleStartDate;
  bool isAllDayAtStart = false;
  std::int64_t appointmentDuration = 0; // seconds
  std::optional<double> timeIntervalHeight;
  WallTime draggingTime;
  std::optional<WallTime> dragStartDate;
  std::int64_t draggingDuration = 0; // seconds
};

struct CreatePaintDetails {
  ValueNotifier<std::optional<QPointF>> position;
  QPointer<QScrollBar> timeSlotScroll;
  std::optional<WallTime> visibleStartDate;
  std::optional<double> timeIntervalHeight;
  std::optional<WallTime> endDate;   // the moving end
  std::optional<WallTime> startDate; // the anchor
  std::optional<double> allDayPanelHeight;
  std::optional<QRectF> shadowRect;
  std::optional<bool> isAllDay;
  std::optional<QColor> color;
  std::optional<QString> title;
  std::optional<bool> isTask;
};

struct InboxDragPaintDetails {
  ValueNotifier<std::optional<QPointF>> position;
  QPointer<QScrollBar> timeSlotScroll;
  std::optional<WallTime> visibleStartDate;
  std::optional<double> timeIntervalHeight;
  std::optional<WallTime> endDate;
  std::optional<WallTime> startDate;
  std::optional<double> allDayPanelHeight;
  std::optional<QRectF> shadowRect;
  std::optional<bool> isAllDay;
  std::optional<QColor> color;
};

struct ResizingPaintDetails {
  std::optional<TakenAppointment> resizingView; // none: no resize runs
  ValueNotifier<std::optional<QPointF>> pointerPosition;
  bool isAllDayPanel = false;
  std::optional<double> autoScrollOffset;
  int monthRowDelta = 0;
  std::optional<double> monthRowHeight;
  QColor shadowColor = Qt::transparent;
  std::optional<WallTime> resizingTime;
  std::optional<WallTime> visibleStartDate;
};

} // namespace zarizo
