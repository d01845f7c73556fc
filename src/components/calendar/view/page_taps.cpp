/*
 * Turns a press or a tap into a selection and, for a tap, a call of the tap callback. handleTouch
 * sends the point to the month, timeline or day branch, which takes off the header, looks for an
 * item and updates the selection; with press set, the branch returns the found placement before
 * anything is reported. The selected date is held both here and in context_.selectedDate, and
 * repaint() reconciles the two before it feeds the selection layer. Selected placements are
 * pointers into the page's layouts, so clear() must run when those are rebuilt.
 */
#include "components/calendar/view/page_taps.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/selection_layer.h"
#include "components/calendar/view/calendar_page.h"

#include <cmath>

namespace zarizo {
namespace {

// Row height in the all-day panel: a band of 63 shows 63 / 21 = 3 rows.
constexpr double kAllDayRow = 21;

} // namespace

CalendarTapHandler::CalendarTapHandler(CalendarPage &page, InteractionContext &context)
    : page_(page), context_(context) {}

ItemPlacement *CalendarTapHandler::handleTouch(QPointF local, QPointF global, bool press) {
  const PageFrame f = page_.frame();
  if (f.isMonth())
    return handleTouchOnMonthView(local, global, press);
  if (f.isTimeline())
    return handleTouchOnTimeline(local, global, press);
  return handleTouchOnDayView(local, global, press);
}

ItemPlacement *CalendarTapHandler::handleTouchOnTimeline(QPointF local, QPointF global, bool press) {
  const PageFrame f = page_.frame();
  const double x = local.x(), y = local.y(), H = f.headerHeight, R = f.timelineRulerHeight;
  if (y < H) {
    if (!press)
      handleOnTapForViewHeader(local, global);
    return nullptr;
  }
  if (y == H)
    return nullptr;
  const double Y = y - H;
  // The hour labels under the header take no taps.
  if (Y < R)
    return nullptr;
  const double contentX = f.timelineContentX(x);
  ItemPlacement *found = nullptr;
  if (auto hit = page_.itemLayout().hitTest(QPointF(contentX, Y - R)))
    found = hit->view;
  if (!found) {
    drawSelection(x, Y - R);
  } else {
    // The context's date has to go as well: repaint() would otherwise copy it back into selected_
    // and mark a slot beside the selected item.
    if (context_.selectedDate) {
      context_.selectedDate.reset();
      selected_.reset();
    }
    selectedView_ = found;
    repaint();
  }
  if (press)
    return found;
  const std::optional<WallTime> d = f.dateAt(x, Y);
  if (!d)
    return found;
  // An item is reported without a range check, an empty cell only when it is in range.
  // timelineMonth judges the range by the day, the other timelines by the time.
  if (found)
    raise(d,
          found->appointment ? CalendarViewOps::getCustomAppointments({found->appointment})
                             : std::vector<std::any>(),
          CalendarHitTarget::appointment, global, local, std::nullopt);
  else if (f.view == CalendarView::timelineMonth ? f.dayInRange(*d) : f.inRange(*d))
    raise(d, std::nullopt, CalendarHitTarget::calendarCell, global, local, std::nullopt);
  return found;
}

void CalendarTapHandler::raise(std::optional<WallTime> date, std::optional<std::vector<std::any>> items,
                               CalendarHitTarget target, QPointF global, QPointF local,
                               std::optional<QRectF> rect) {
  // Just onTap is carried over from the settings; the other members of the set keep their
  // defaults.
  CalendarCallbacks callbacks;
  callbacks.onTap = context_.settings.onTap;
  CalendarViewOps::raiseCalendarTapCallback(callbacks, date, std::move(items), target, global, local, rect);
}

// The point falls in one of three bands: header, all-day panel or slots. With H at 50 and A at 60,
// a y of 80 is in the panel at yp 30, and a y of 130 is in the slots at Y 20.
ItemPlacement *CalendarTapHandler::handleTouchOnDayView(QPointF local, QPointF global, bool press) {
  const PageFrame f = page_.frame();
  const double x = local.x(), y = local.y();
  const double H = f.headerHeight, A = f.allDayHeight;
  // Only the global x has the ruler's width taken off; the local point is reported unchanged.
  const QPointF reportedGlobal(global.x() - f.rulerWidth, global.y());
  const std::optional<WallTime> sd = context_.selectedDate;
  // The ruler lies at x <= 0, or from the width on in right-to-left. It takes no taps beside the
  // header or the slots, but beside the panel it toggles the panel.
  const bool onRuler = f.isRtl ? x >= f.width : x <= 0;
  if (y > H + A && onRuler)
    return nullptr;
  if (y < H) {
    if (!onRuler && !press)
      handleOnTapForViewHeader(local, global);
    return nullptr;
  }
  ItemPlacement *found = nullptr;
  CalendarHitTarget target = CalendarHitTarget::calendarCell;
  std::optional<WallTime> headerDate;
  double Y = -1; // the day alone in the all-day panel
  bool inSlots = y >= H + A;
  if (inSlots) {
    Y = y - H - A;
    if (auto hit = page_.itemLayout().hitTest(QPointF(x, Y + f.scrollOffset)))
      found = hit->view;
    // Panel and slots do not hold a selection together, so a touch in the slots drops the panel's
    // first.
    updateAllDaySelection(nullptr, std::nullopt);
    if (!found) {
      drawSelection(x, Y + 3);
    } else {
      selectedView_ = found;
      repaint();
      target = CalendarHitTarget::appointment;
    }
  } else {
    const double yp = y - H;
    if (onRuler) {
      page_.toggleAllDay();
      return nullptr;
    }
    found = allDayAppointmentOnPoint(x, yp);
    if (!found) {
      headerDate = tappedViewHeaderDate(local);
      target = CalendarHitTarget::allDayPanel;
    }
    const bool collapsed = f.allDayExtent > A;
    // A touch on the last visible row of a cut panel expands it instead of selecting, if more lies
    // below. On an item, position 1 of 4 gives 2 < 4, so it expands. On an empty spot the column's
    // largest maxPositions is compared with the rows shown: 4 against floor(42 / 21) = 2 expands
    // as well.
    if (collapsed && yp > A - kAllDayRow) {
      bool expand = false;
      if (found) {
        expand = found->position + 1 < found->maxPositions;
      } else if (headerDate) {
        const int col = CalendarDateOps::getIndex(f.dates, *headerDate);
        int rows = 0;
        const auto &cells = page_.allDayLayout().cellViews();
        if (const auto it = cells.find(col); it != cells.end())
          for (const ItemPlacement *v : it->second)
            rows = std::max(rows, v->maxPositions);
        expand = rows > static_cast<int>(std::floor(A / kAllDayRow));
      }
      if (expand) {
        page_.toggleAllDay();
        return nullptr;
      }
    }
    if (!found) {
      // The panel's day replaces the slot selection, so the date is cleared here and in the
      // context before repaint().
      updateAllDaySelection(nullptr, headerDate);
      selected_.reset();
      selectedView_ = nullptr;
      context_.selectedDate.reset();
      repaint();
    } else {
      const CalendarItem &a = *found->appointment;
      // An item with its start or end outside the allowed range cannot be picked: the selection
      // stays as it was, nothing is reported and the caller gets null.
      if (!f.inRange(a.actualStartTime) || !f.inRange(a.actualEndTime))
        return nullptr;
      if (sd) {
        selected_.reset();
        context_.selectedDate.reset();
      }
      selectedView_ = nullptr;
      repaint();
      updateAllDaySelection(found, std::nullopt);
      target = CalendarHitTarget::appointment;
    }
  }
  if (press)
    return found;

  std::optional<QRectF> rect;
  // Placement rectangles are relative to their own band and are moved to page coordinates for the
  // callback. With H 50, A 60 and a scroll offset of 200, an item at content top 300 is reported
  // at 210.
  if (found && found->rect) {
    QRectF r = *found->rect;
    if (inSlots)
      r.translate(0, -f.scrollOffset + A + H);
    else
      r.translate(0, H);
    rect = r;
  }
  // This dereferences found, so it may be called only when an item was hit.
  const auto object = [&] {
    return std::vector<std::any>{CalendarViewOps::getAppointmentDetail(*found->appointment)};
  };
  // Items in the panel, or in the slots while no date is selected, are reported without the range
  // check below. An empty slot raises nothing here: selected_ is still unset only because
  // drawSelection refused the point.
  if (!selected_ || target == CalendarHitTarget::allDayPanel) {
    if (found)
      raise(f.dateAt(x, Y), object(), CalendarHitTarget::appointment, reportedGlobal, local, rect);
    else if (target == CalendarHitTarget::allDayPanel && headerDate)
      raise(headerDate, std::nullopt, CalendarHitTarget::allDayPanel, reportedGlobal, local, std::nullopt);
    return found;
  }
  const std::optional<WallTime> d = f.dateAt(x, Y);
  if (!d || !f.inRange(*d))
    return found;
  raise(d, found ? std::optional(object()) : std::nullopt, target, reportedGlobal, local, rect);
  return found;
}

ItemPlacement *CalendarTapHandler::handleTouchOnMonthView(QPointF local, QPointF global, bool press) {
  const PageFrame f = page_.frame();
  const double x = local.x(), y = local.y(), H = f.headerHeight;
  if (f.isRtl ? x > f.width : x < 0)
    return nullptr;
  if (y < H) {
    if (!press)
      handleOnTapForViewHeader(local, global);
    return nullptr;
  }
  if (y == H)
    return nullptr;
  const double Y = y - H;
  // Unless the month draws appointments on a platform that is not mobile, nothing is hit-tested
  // and a touch goes to the day as a whole.
  std::optional<LayerHit> hit;
  if (!context_.settings.isMobilePlatform &&
      context_.settings.monthSettings.appointmentDisplayMode == MonthItemDisplay::appointment)
    hit = page_.itemLayout().hitTest(QPointF(x, Y));
  // A hit may carry no placement, as on the region standing for further items. v is then null, and
  // the tap reports the day's appointments together with that region's rectangle.
  ItemPlacement *v = hit ? hit->view : nullptr;
  const bool more = hit && hit->isMore();
  if (!hit) {
    drawSelection(x, Y);
  } else {
    selectedView_ = v;
    repaint();
  }
  const std::optional<WallTime> d = f.dateAt(x, Y);
  if (!hit && (!d || !f.dayInRange(*d)))
    return nullptr;
  if (press)
    return v;
  if (!d)
    return v;
  std::vector<std::any> items;
  CalendarHitTarget target = CalendarHitTarget::calendarCell;
  std::optional<QRectF> rect;
  if (!v) {
    items = selectedAppointments(*d);
    if (more) {
      target = CalendarHitTarget::moreAppointmentRegion;
      rect = hit->moreRegion.translated(0, H);
    }
  } else {
    items = {CalendarViewOps::getAppointmentDetail(*v->appointment)};
    target = CalendarHitTarget::appointment;
    if (v->rect)
      rect = v->rect->translated(0, H);
  }
  raise(d, std::move(items), target, global, local, rect);
  return v;
}

void CalendarTapHandler::handleOnTapForViewHeader(QPointF local, QPointF global) {
  const PageFrame f = page_.frame();
  raise(tappedViewHeaderDate(local), std::nullopt, CalendarHitTarget::viewHeader,
        QPointF(global.x() - f.rulerWidth, global.y()), local, std::nullopt);
}

std::optional<WallTime> CalendarTapHandler::tappedViewHeaderDate(QPointF point) const {
  const PageFrame f = page_.frame();
  if (f.isTimeline()) {
    // One day's width along the scrolled content.
    const double dayWidth = f.slotHeight * (1440.0 / f.slotMinutes);
    // Right-to-left counts x from the right edge. With slots of 60 minutes, each 40 long, a day is
    // 960 wide; at a scroll offset of 1000 and an x of 100, floor(1100 / 960) = 1 picks the second
    // date.
    const double x = f.isRtl ? f.width - point.x() : point.x();
    if (dayWidth <= 0 || x < 0)
      return std::nullopt;
    const auto index = static_cast<std::size_t>(std::floor((f.scrollOffset + x) / dayWidth));
    if (index >= f.dates.size())
      return std::nullopt;
    return f.dates[index];
  }
  // A month header has one column per weekday, and the dates of the first week stand for them.
  // With a width of 700, an x of 250 gives index 2, or 7 - 2 - 1 = 4 in right-to-left.
  const int n = f.isMonth() ? 7 : static_cast<int>(f.dates.size());
  if (n == 0 || f.width <= 0 || point.x() < 0)
    return std::nullopt;
  int index = static_cast<int>(std::floor(point.x() / (f.width / n)));
  if (f.isRtl)
    index = n - index - 1;
  // An x equal to the width gives index n, or -1 in right-to-left; both are refused here.
  if (index < 0 || index >= n || index >= static_cast<int>(f.dates.size()))
    return std::nullopt;
  return f.dates[static_cast<std::size_t>(index)];
}

ItemPlacement *CalendarTapHandler::allDayAppointmentOnPoint(double x, double y) const {
  const PageFrame f = page_.frame();
  if (f.dates.empty())
    return nullptr;
  const WallTime first = f.dates.front();
  const WallTime afterLast = addDays(f.dates.back(), 1);
  for (ItemPlacement *v : page_.allDayLayout().views()) {
    if (!v->appointment || !v->rect)
      continue;
    const QRectF &r = *v->rect;
    if (x < r.left() || x > r.right() || y < r.top() || y > r.bottom())
      continue;
    const CalendarItem &a = *v->appointment;
    // An item counts if it starts or ends within the shown dates or spans them all; the first
    // match in layout order wins.
    const bool startsIn = a.actualStartTime >= first && a.actualStartTime < afterLast;
    const bool endsIn = a.actualEndTime >= first && a.actualEndTime < afterLast;
    const bool covers = a.actualStartTime < first && a.actualEndTime >= afterLast;
    if (startsIn || endsIn || covers)
      return v;
  }
  return nullptr;
}

std::vector<std::any> CalendarTapHandler::selectedAppointments(WallTime date) const {
  std::vector<std::any> out;
  const WallTime day = date.midnight();
  const WallTime next = addDays(day, 1);
  for (const CalendarItem &a : page_.placement().visibleAppointments) {
    // An all-day item counts through the whole of its last day, even if its stored end is that
    // day's midnight.
    const WallTime end = a.isAllDay ? a.actualEndTime.endOfDay() : a.actualEndTime;
    // The end is exclusive: Monday 22:00 to Tuesday 00:00 is listed for Monday, not Tuesday. The
    // last clause lets in an item of no length that sits exactly on midnight.
    const bool covers = a.actualStartTime < next && (end > day || (end == day && a.actualStartTime == day));
    if (covers)
      out.push_back(CalendarViewOps::getAppointmentDetail(a));
  }
  return out;
}

// A point with no date, or one out of range, leaves the earlier selection in place. A valid one
// replaces a selected item, and the date also goes into the context, from where it outlives this
// handler's clear().
void CalendarTapHandler::drawSelection(double x, double y) {
  const PageFrame f = page_.frame();
  const std::optional<WallTime> d = f.dateAt(x, y);
  if (!d)
    return;
  if (f.isMonth() ? !f.dayInRange(*d) : !f.inRange(*d))
    return;
  context_.selectedDate = d;
  selected_ = d;
  selectedView_ = nullptr;
  repaint();
}

// Passing neither a view nor a date clears the selection. A selection equal to the current one is
// not sent again.
void CalendarTapHandler::updateAllDaySelection(const ItemPlacement *view, std::optional<WallTime> date) {
  const auto &now = allDaySelection_.value();
  if (now && now->view == view && isSameDate(now->date, date))
    return;
  if (!view && !date) {
    allDaySelection_.setValue(std::nullopt);
    return;
  }
  allDaySelection_.setValue(AllDaySelection{view, date});
}

// context_.selectedDate is left alone on purpose of the next repaint(), which restores selected_
// from it. Nothing is redrawn here, so the caller has to call repaint() itself.
void CalendarTapHandler::clear() {
  selected_.reset();
  selectedView_ = nullptr;
  allDaySelection_.setValue(std::nullopt);
}

// The context's date wins over selected_ when it is set, but an unset one does not clear
// selected_. Code that drops the selected date must therefore reset both before calling this.
void CalendarTapHandler::repaint() {
  SelectionLayer *layer = page_.selectionLayer();
  if (!layer)
    return;
  if (context_.settings.selectionColor)
    layer->setFill(*context_.settings.selectionColor);
  const PageFrame f = page_.frame();
  // The selection follows the component's date so it survives rebuilds.
  if (context_.selectedDate && (!selected_ || *selected_ != *context_.selectedDate))
    selected_ = context_.selectedDate;
  layer->setSelection(f.view, f.dates, selected_, f.slotHeight, f.slotMinutes, f.slotMinutes, f.isRtl);
  // The rectangle is passed on even when unset, so the layer does not keep the outline of an item
  // selected earlier.
  std::optional<QRectF> rect;
  if (selectedView_ && selectedView_->rect)
    rect = *selectedView_->rect;
  layer->setSelectedAppointmentRect(rect);
}

} // namespace zarizo
