/*
 * Turns a pointer position on the page into a hover state and a cursor. updatePointerHover picks a
 * branch by view and by band, hit-tests the item layout and ends in an appointment, header,
 * all-day or cell update; setting one hover clears the others. hoverDate_ remembers the last slot
 * or day so that moves within it change nothing. Pointer moves are ignored while context_.resizing
 * is set, and the date lookups and the selected date come from the page's tap handler.
 */
#include "components/calendar/view/page_hover.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/page_interaction.h"
#include "components/calendar/view/page_taps.h"

namespace zarizo {

CalendarHover::CalendarHover(CalendarPage &page, InteractionContext &context)
    : page_(page), context_(context) {}

void CalendarHover::setCursor(CursorKind kind) {
  if (cursor_ == kind)
    return;
  cursor_ = kind;
  page_.setCursor(cursorShape(kind));
}

// The cursor goes back to basic only if this hover was set, so a call with nothing to clear leaves
// a cursor set elsewhere alone. clearAppointmentHover keeps the same rule.
void CalendarHover::clearAllDayHover() {
  if (allDayHover_.value()) {
    allDayHover_.setValue(std::nullopt);
    setCursor(CursorKind::basic);
  }
}

void CalendarHover::clearAppointmentHover() {
  if (appointmentHover_.value()) {
    appointmentHover_.setValue(std::nullopt);
    setCursor(CursorKind::basic);
  }
}

void CalendarHover::clearCell() {
  hoverDate_.reset();
  cellHover_.setValue(std::nullopt);
}

void CalendarHover::updatePointerHover(QPointF local) {
  if (context_.resizing)
    return;
  const PageFrame f = page_.frame();
  const double x = local.x(), y = local.y(), H = f.headerHeight;
  if (f.isMonth()) {
    if (y < H) {
      updateHoveringForViewHeader(local, y);
      return;
    }
    const double yp = y - H;
    if (auto hit = page_.itemLayout().hitTest(QPointF(x, yp)); hit && hit->view) {
      updateHoveringForAppointment(*hit->view->appointment);
      // The cursor has to follow the hover update: that update clears the all-day hover, which may
      // set the cursor to basic and would undo a resize cursor chosen before it.
      updateMouseCursorForAppointment(hit->view, false, x, yp, false);
      hoverDate_.reset();
      return;
    }
    cellHoverAt(x, yp);
    return;
  }
  if (f.isTimeline()) {
    if (y < H) {
      updateHoveringForViewHeader(local, y);
      return;
    }
    // The hour labels under the header hover nothing.
    const double yp = y - H - f.timelineRulerHeight;
    if (yp < 0) {
      removeAllWidgetHovering();
      return;
    }
    // Items are hit-tested at the content x, while cellHoverAt gets the unconverted x and hands it
    // to dateAt.
    const double cx = f.timelineContentX(x);
    if (auto hit = page_.itemLayout().hitTest(QPointF(cx, yp)); hit && hit->view) {
      updateHoveringForAppointment(*hit->view->appointment);
      updateMouseCursorForAppointment(hit->view, true, cx, yp, false);
      hoverDate_.reset();
      return;
    }
    // cellHoverAt returns before clearing the appointment hover when the slot is selected or out
    // of range, so it is cleared first.
    clearAppointmentHover();
    cellHoverAt(x, yp);
    return;
  }
  if (y < H)
    return;
  const double A = f.allDayHeight;
  // With a header of 50 and a band of 60, a y of 80 is 30 down in the band; a y of 130 is 20 down
  // in the slots, and items there are looked up at 20 plus the scroll offset.
  if (y > H && y < H + A) {
    if (f.isRtl ? x < f.width : x > 0) {
      updateHoveringForAllDayPanel(x, y - H);
      const ItemPlacement *v = page_.interaction()->taps().allDayAppointmentOnPoint(x, y - H);
      updateMouseCursorForAppointment(v, false, x, y - H, true);
    } else {
      removeAllWidgetHovering();
    }
    return;
  }
  const double yp = y - (A + H);
  if (auto hit = page_.itemLayout().hitTest(QPointF(x, yp + f.scrollOffset)); hit && hit->view) {
    updateHoveringForAppointment(*hit->view->appointment);
    updateMouseCursorForAppointment(hit->view, false, x, yp + f.scrollOffset, false);
    hoverDate_.reset();
    return;
  }
  cellHoverAt(x, yp);
}

void CalendarHover::cellHoverAt(double x, double yp) {
  const PageFrame f = page_.frame();
  if (yp < 0) {
    clearCell();
    return;
  }
  const bool dateLevel = f.isMonth() || f.view == CalendarView::timelineMonth;
  const std::optional<WallTime> date = f.dateAt(x, yp);
  if (!date || (dateLevel ? !f.dayInRange(*date) : !f.inRange(*date))) {
    clearCell();
    return;
  }
  const bool same =
      dateLevel ? isSameDate(hoverDate_, date) : CalendarViewOps::isSameTimeSlot(hoverDate_, date);
  // Within the same slot nothing is sent, so cellHover_ keeps the point where the slot was
  // entered. After a header hover it goes on all the same, because hoverDate_ may already equal
  // this date while the header is still marked.
  if (same && !viewHeaderHover_.value())
    return;
  hoverDate_ = date;
  const std::optional<WallTime> &selected = page_.interaction()->taps().selectedDate();
  const bool isSelected =
      dateLevel ? isSameDate(selected, date) : CalendarViewOps::isSameTimeSlot(selected, date);
  // The selection already marks this cell, so it gets no hover mark; hoverDate_ has moved to it
  // nonetheless.
  if (isSelected) {
    cellHover_.setValue(std::nullopt);
    return;
  }
  const double y = f.isMonth() ? yp : yp + f.scrollOffset;
  viewHeaderHover_.setValue(std::nullopt);
  clearAllDayHover();
  clearAppointmentHover();
  cellHover_.setValue(QPointF(x, y));
}

void CalendarHover::updateHoveringForViewHeader(QPointF local, double y) {
  if (y < 0) {
    clearCell();
    viewHeaderHover_.setValue(std::nullopt);
    clearAllDayHover();
    clearAppointmentHover();
  }
  const PageFrame f = page_.frame();
  // The lookup is the one taps use, so the day marked here is the day a tap on the header reports.
  const std::optional<WallTime> date = page_.interaction()->taps().tappedViewHeaderDate(local);
  if (date && f.dayInRange(*date)) {
    hoverDate_ = date;
    cellHover_.setValue(std::nullopt);
    clearAllDayHover();
    clearAppointmentHover();
    viewHeaderHover_.setValue(local);
    return;
  }
  hoverDate_.reset();
  viewHeaderHover_.setValue(std::nullopt);
}

void CalendarHover::updateHoveringForAppointment(const CalendarItem &item) {
  viewHeaderHover_.setValue(std::nullopt);
  cellHover_.setValue(std::nullopt);
  clearAllDayHover();
  hoverDate_.reset();
  appointmentHover_.setValue(TimedItemLayer::hoverKeyOf(item));
}

void CalendarHover::updateHoveringForAllDayPanel(double x, double y) {
  viewHeaderHover_.setValue(std::nullopt);
  clearCell();
  clearAppointmentHover();
  allDayHover_.setValue(QPointF(x, y));
}

// Bars offer their left and right edges, boxes in the day slots their top and bottom. An edge is
// offered only where the drawn part's actual time matches the appointment's exact one; a part cut
// off there offers no handle at the cut.
CursorKind CalendarHover::cursorForAppointment(const ItemPlacement *view, bool isTimeline, double x, double y,
                                               bool isAllDayPanel) const {
  if (!view || !view->appointment || !view->rect)
    return CursorKind::basic;
  const PageFrame f = page_.frame();
  const CalendarItem &a = *view->appointment;
  const QRectF &r = *view->rect;
  if (isAllDayPanel || f.isMonth() || isTimeline) {
    const bool dateLevel = f.isMonth() || f.view == CalendarView::timelineMonth;
    WallTime S = a.actualStartTime, E = a.actualEndTime, XS = a.exactStart(), XE = a.exactEnd();
    // Both pairs are brought to day bounds in the same way, so a leftover time of day cannot make
    // an all-day edge look cut.
    if (a.isAllDay) {
      S = S.midnight();
      XS = XS.midnight();
      E = convertToEndTime(E);
      XE = convertToEndTime(XE);
    }
    const auto same = [&](WallTime p, WallTime q) {
      return dateLevel ? isSameDate(p, q) : CalendarViewOps::isSameTimeSlot(p, q);
    };
    if (f.dates.empty())
      return CursorKind::basic;
    const WallTime first = f.dates.front().midnight();
    const WallTime last = convertToEndTime(f.dates.back());
    const bool forward = AppointmentOps::canAddForwardSpanIcon(XS, XE, first, last);
    const bool backward = AppointmentOps::canAddBackwardSpanIcon(XS, XE, first, last);
    // The grip lies 2 to 4 in from the edge: a bar from 100 to 200 answers at 102 to 104 and at
    // 196 to 198. In right-to-left the left edge is the end, so it is checked against E, and the
    // right one against S.
    if (x >= r.left() + 2 && x <= r.left() + 4) {
      const bool offered = f.isRtl ? same(E, XE) && !forward : same(S, XS) && !backward;
      return offered ? CursorKind::resizeLeft : CursorKind::basic;
    }
    if (x >= r.right() - 4 && x <= r.right() - 2) {
      const bool offered = f.isRtl ? same(S, XS) && !backward : same(E, XE) && !forward;
      return offered ? CursorKind::resizeRight : CursorKind::basic;
    }
    return CursorKind::basic;
  }
  // A box from 40 to 100 gives resizeUp at 40 to 46 and resizeDown at 94 to 100. In a box lower
  // than 12 the two grips overlap, and the top is tried first.
  if (y >= r.top() && y <= r.top() + 6 && CalendarViewOps::isSameTimeSlot(a.actualStartTime, a.exactStart()))
    return CursorKind::resizeUp;
  if (y >= r.bottom() - 6 && y <= r.bottom() &&
      CalendarViewOps::isSameTimeSlot(a.actualEndTime, a.exactEnd()))
    return CursorKind::resizeDown;
  return CursorKind::basic;
}

void CalendarHover::updateMouseCursorForAppointment(const ItemPlacement *view, bool isTimeline, double x,
                                                    double y, bool isAllDayPanel) {
  const PageFrame f = page_.frame();
  // With resizing off, or a month that does not draw appointments, the cursor stays as it was
  // instead of going to basic.
  if (!context_.settings.resizeEnabled)
    return;
  if (f.isMonth() && context_.settings.monthSettings.appointmentDisplayMode != MonthItemDisplay::appointment)
    return;
  setCursor(cursorForAppointment(view, isTimeline, x, y, isAllDayPanel));
}

void CalendarHover::removeAllWidgetHovering() {
  hoverDate_.reset();
  viewHeaderHover_.setValue(std::nullopt);
  cellHover_.setValue(std::nullopt);
  clearAllDayHover();
  clearAppointmentHover();
}

// The notifiers are set directly, not through the clear helpers, which would reset the cursor even
// during a resize.
void CalendarHover::pointerExit() {
  hoverDate_.reset();
  cellHover_.setValue(std::nullopt);
  viewHeaderHover_.setValue(std::nullopt);
  appointmentHover_.setValue(std::nullopt);
  // A resize keeps its cursor when the pointer leaves the page.
  if (cursor_ != CursorKind::basic && !context_.resizing)
    setCursor(CursorKind::basic);
  allDayHover_.setValue(std::nullopt);
}

void CalendarHover::updateDraggingMouseCursor(bool dragging) {
  setCursor(dragging ? CursorKind::move : CursorKind::basic);
}

// Leaving a disabled cell restores move only from noDrop, so repeated calls with false do not
// disturb any other cursor.
void CalendarHover::updateDisabledCellMouseCursor(bool disabled) {
  if (disabled)
    setCursor(CursorKind::noDrop);
  else if (cursor_ == CursorKind::noDrop)
    setCursor(CursorKind::move);
}

} // namespace zarizo
