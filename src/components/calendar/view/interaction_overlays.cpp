/*
 * Works out where a dragged, newly created or inbox item would land on the calendar page and
 * paints that place as boxes over it. A change of a record's position makes ShadowOverlay compute
 * the boxes to find the area to repaint; the later paint event computes them again from the same
 * record and props, so both must come from one boxes function. Create and inbox painting also
 * write shadowRect back into the record. Layouts split by view: month pages by week rows,
 * timelines along one axis, day pages by columns. Boxes are in logical units, converted only at
 * the widget's edge.
 */
#include "components/calendar/view/interaction_overlays.h"

#include "components/calendar/render/calendar_zoom.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zarizo {
namespace {

// Timelines fall into the default too, but for them the count only feeds the callers' check that
// the page has a width.
int daysPerView(CalendarView view) {
  switch (view) {
  case CalendarView::day:
    return 1;
  case CalendarView::twoDays:
    return 2;
  case CalendarView::threeDays:
    return 3;
  case CalendarView::fourDays:
    return 4;
  case CalendarView::fiveDays:
    return 5;
  case CalendarView::sixDays:
    return 6;
  default:
    return 7; // week, work week, month and the timelines
  }
}

// Signed, and counted by day number rather than elapsed time: 23:00 to 01:00 the next day is one
// day.
std::int64_t daysBetween(WallTime from, WallTime to) {
  return to.dayNumber() - from.dayNumber();
}

// Signed; leftover seconds are dropped toward zero, so 90 seconds give 1 and -90 give -1.
std::int64_t wholeMinutes(WallTime from, WallTime to) {
  return getDifference(from, to) / 60;
}

// Week rows begin on the page's first weekday; counted from one reference
// date so that any two dates compare.
struct WeekRows {
  int first = 0; // Sunday 0 ... Saturday 6
  WallTime reference;
  std::int64_t rowOf(WallTime t) const {
    const int refWeekday = reference.weekday() % 7;
    const std::int64_t days = daysBetween(reference, t) + refWeekday - first;
    // Floor, not integer division, keeps dates before the reference in their own rows. With Sunday
    // first and a Wednesday reference, four days earlier gives -4 + 3 = -1 and so row -1, where
    // truncation would give row 0 and merge two weeks.
    return static_cast<std::int64_t>(std::floor(days / 7.0));
  }
  // Adding 7 before the second remainder keeps the column in 0 to 6: a Sunday (0) on a page that
  // begins on Monday (1) gives -1, then 6.
  int col(WallTime t) const { return (((t.weekday() % 7) - first) % 7 + 7) % 7; }
  std::int64_t distance(WallTime a, WallTime b) const { return rowOf(b) - rowOf(a); }
};

// The reference less its weekday is a Sunday whatever the year, so the choice of year only shifts
// the row numbers and cancels out in distance. Columns rely on visibleStart lying on the page's
// first weekday.
WeekRows weekRows(WallTime visibleStart, WallTime referenceYearOf) {
  WeekRows w;
  w.first = visibleStart.weekday() % 7;
  w.reference = WallTime::fromFields(referenceYearOf.year(), 1, 1);
  return w;
}

QFont bodyFont(const OverlayProps &p) {
  QFont f;
  // At least one pixel, since Qt rejects a pixel size of zero or less.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(13 * p.textScaleFactor))));
  return f;
}

QFont smallFont(const OverlayProps &p) {
  QFont f;
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * p.textScaleFactor))));
  return f;
}

// Month boxes of a range from s to e whose pointer row is the row of
// anchor; shared by the drag, create and inbox shadows.
std::vector<QRectF> monthRows(WallTime s, WallTime e, WallTime anchor, std::optional<WallTime> visibleStart,
                              const OverlayProps &p, double pointerY, double inCellTop, double boxHeight) {
  // The row under the pointer is taken to be anchor's week, and the other rows are placed by their
  // distance from it, so no date of the grid itself is looked up.
  std::vector<QRectF> out;
  if (!visibleStart)
    return out;
  const double Hv = p.viewHeaderHeight;
  const double c = p.width / 7;
  // Whole-pixel rows; the check below also keeps the division by r from meeting zero.
  const double r = std::trunc((p.height - Hv) / 6);
  if (c <= 0 || r < 1)
    return out;
  const WeekRows w = weekRows(*visibleStart, s);
  const std::int64_t pointerRow = static_cast<std::int64_t>(std::trunc((pointerY - Hv) / r));
  const std::int64_t rows = w.distance(s, e);
  // Zero or negative when the anchor lies in a later week than s. With the pointer in row 2 and
  // the anchor one week after s, the boxes start in row 1.
  const std::int64_t anchorToStart = w.distance(anchor, s);
  for (std::int64_t i = 0; i <= rows; ++i) {
    // Not limited to the six rows of the grid: a range that reaches past them yields boxes above
    // or below it.
    const std::int64_t ri = pointerRow + i + anchorToStart;
    const double ty = ri * r + Hv + inCellTop;
    double x = i == 0 ? w.col(s) * c : 0;
    int cells;
    // From a Thursday to the next Tuesday on a page that begins on Sunday, the first row gets 7 -
    // 4 = 3 cells and the last 2 + 1 = 3. A range within one week is counted straight from its
    // dates.
    if (i == 0 && rows == 0)
      cells = static_cast<int>(daysBetween(s, e)) + 1;
    else if (i == 0)
      cells = 7 - w.col(s);
    else if (i == rows)
      cells = w.col(e) + 1;
    else
      cells = 7;
    const double width = cells * c;
    if (p.isRtl)
      x = p.width - x - width;
    out.emplace_back(x + 2, ty, width - 4, boxHeight);
  }
  return out;
}

// A timeline's content runs through its dates side by side (mirrored right
// to left); the overlay sees it less the sideways scroll.
struct TimelineAxis {
  // Held by reference, so an axis must not outlive the props whose dates it was given.
  const std::vector<WallTime> &dates;
  double slot = 0;
  int slotMinutes = 60;
  double origin = 0; // content x at overlay x 0
  bool rtl = false;

  // A 40 wide slot of 60 minutes makes a day 960 wide; with 1440-minute slots the day is the slot
  // itself.
  double dayWidth() const { return slot * 1440.0 / std::max(slotMinutes, 1); }
  double contentWidth() const { return dayWidth() * static_cast<double>(dates.size()); }
  // Before the first date its start, after the last its end; a day the page
  // leaves out (a work week's weekend) at the next shown day's start.
  double contentX(WallTime t) const {
    // The early exit for a left-out day needs the dates in ascending order. With 40 wide hour
    // slots, 10:30 on the second date lies at 960 + 10.5 * 40 = 1380.
    for (std::size_t i = 0; i < dates.size(); ++i) {
      if (isSameDate(dates[i], t))
        return static_cast<double>(i) * dayWidth() + t.secondOfDay() / 60.0 / slotMinutes * slot;
      if (dates[i] > t)
        return static_cast<double>(i) * dayWidth();
    }
    return contentWidth();
  }
  double overlayX(WallTime t) const {
    const double c = contentX(t);
    return (rtl ? contentWidth() - c : c) - origin;
  }
};

// The would-be place of s to e on a timeline: one bar across the slots, at
// least a quarter hour long, in the first row under the hour labels.
std::optional<QRectF> timelineBox(WallTime s, WallTime e, const OverlayProps &p, double slot,
                                  const QScrollBar *scroll, double rowHeight) {
  if (p.dates.empty() || slot <= 0)
    return std::nullopt;
  const bool month = p.view == CalendarView::timelineMonth;
  // Right to left the scroll's start shows the content's right end.
  const double value = scroll ? scroll->value() / calendarZoom() : 0.0;
  const double origin = p.isRtl ? (scroll ? scroll->maximum() / calendarZoom() : 0.0) - value : value;
  const TimelineAxis axis{p.dates, slot, month ? 1440 : 60, origin, p.isRtl};
  const double a = axis.overlayX(s), b = axis.overlayX(e);
  // A slot is a whole day on a month timeline, so no quarter-hour minimum applies there.
  const double quarter = month ? 0 : slot / 4;
  const double width = std::max(std::abs(b - a), quarter);
  // The minimum width grows away from the start, which keeps its edge: five minutes on a 40 wide
  // hour are 3.3 wide and drawn from a width of 10. Right to left the start is the larger x, so
  // the box is measured back from it.
  const double left = p.isRtl ? std::max(a, b) - width : std::min(a, b);
  const double top = p.viewHeaderHeight + p.timelineRulerHeight;
  // Cut to the room left under the hour labels, down to nothing on a very low page.
  const double height = std::min(rowHeight, std::max(p.height - top, 0.0));
  return QRectF(left + 1, top + 1, std::max(width - 2, 0.0), std::max(height - 2, 0.0));
}

} // namespace

// --- dragged appointment ----------------------------------------------------

namespace {

// Right to left the first day is the rightmost column. The outline is laid
// out as the left-to-right page would show the drop (its columns from the
// drop date, which is what the release reads, not from the shadow point)
// and then mirrored, free space and all.
std::vector<QRectF> mirroredDragBoxes(const DragPaintDetails &d, const OverlayProps &p, int n, double c,
                                      double m, double T0) {
  OverlayProps ltr = p;
  // Clearing the flag is what ends the recursion: boxes comes here only when it is set, so the
  // call below runs the left-to-right branch and returns.
  ltr.isRtl = false;
  const CalendarItem &a = d.appointmentView->item;
  std::vector<QRectF> out;
  const WallTime V0 = d.visibleStartDate->midnight();
  if (a.isAllDay) {
    const std::int64_t first = daysBetween(V0, d.draggingTime.midnight());
    const std::int64_t last = first + std::max<std::int64_t>(daysBetween(a.startTime, a.endTime), 0);
    // Cut to the columns on the page. An item over columns -1 to 1 is drawn over 0 and 1; one
    // wholly off the page gets no box.
    const std::int64_t from = std::max<std::int64_t>(first, 0), to = std::min<std::int64_t>(last, n - 1);
    if (to >= from)
      out.emplace_back(from * c + 2, T0 + 1, (to - from + 1) * c - m - 4, 21 - 2);
  } else {
    // The shadow point plays no part in the timed outline's columns.
    DragPaintDetails shifted;
    // The record is filled field by field, so anything more that the timed branch of boxes comes
    // to read must be carried over here as well, or right-to-left pages will miss it.
    shifted.appointmentView = d.appointmentView;
    // A position has to be set, as boxes returns nothing without one.
    shifted.position.setValue(QPointF(0, d.position.value()->y()));
    shifted.timeSlotScroll = d.timeSlotScroll;
    shifted.visibleStartDate = d.visibleStartDate;
    shifted.allDayPanelHeight = d.allDayPanelHeight;
    shifted.timeIntervalHeight = d.timeIntervalHeight;
    shifted.draggingTime = d.draggingTime;
    shifted.dragStartDate = d.dragStartDate;
    shifted.draggingDuration = d.draggingDuration;
    out = DragShadowPainter::boxes(shifted, ltr);
  }
  // On a 1400 wide page of seven columns, a box from 2 to 188 moves to 1212 to 1398, so the free
  // strip beside it ends up on the column's left.
  for (QRectF &b : out)
    b.moveLeft(p.width - b.right());
  return out;
}

} // namespace

// Empty until the record has an item with a laid-out rectangle, a visible start and a position.
// Month pages also need dragStartDate, and day pages timeIntervalHeight.
std::vector<QRectF> DragShadowPainter::boxes(const DragPaintDetails &d, const OverlayProps &p) {
  std::vector<QRectF> out;
  if (!d.appointmentView || !d.appointmentView->view.rect || !d.visibleStartDate || !d.position.value())
    return out;
  const CalendarItem &a = d.appointmentView->item;
  const QRectF R = *d.appointmentView->view.rect;
  const QPointF P = *d.position.value();
  const double Hv = p.viewHeaderHeight;
  const double A = d.allDayPanelHeight.value_or(p.allDayPanelHeight);
  // The top of the time slots, and the highest point at which a timed outline may start.
  const double T0 = Hv + A;
  const int n = daysPerView(p.view);
  const double c = p.width / n;
  if (c <= 0)
    return out;
  const WallTime V0 = d.visibleStartDate->midnight();
  if (isTimelineView(p.view)) {
    // The outline rides with the shadow point, the drawn bar's size: the
    // point is its leading edge (its right edge right to left), which the
    // drop reads as the new start. Timelines carry no ruler column.
    const double left = p.isRtl ? P.x() - R.width() : P.x();
    out.emplace_back(left + 1, P.y() + 1, std::max(R.width() - 2, 0.0), std::max(R.height() - 2, 0.0));
    return out;
  }
  if (p.view == CalendarView::month) {
    if (!d.dragStartDate)
      return out;
    // Runs from the dragging time back to the drag's start, so it is negative when dragging
    // forward. From the 10th to the 12th it is minus two days, and subtracting it moves the item
    // two days later. Moving by the difference lets a long item be held at a day other than its
    // first.
    const std::int64_t shift = getDifference(d.draggingTime, *d.dragStartDate);
    const WallTime S = a.startTime.plusSeconds(-shift);
    const WallTime E = S.plusSeconds(getDifference(a.startTime, a.endTime));
    const double rowH = (p.height - Hv) / 6;
    // The bar's offset within its own cell, kept in the target cell: with 100 high rows a top of
    // 245 gives 45.
    const double inCell = rowH > 0 ? R.top() - std::floor(R.top() / rowH) * rowH : 0;
    return monthRows(S.midnight(), E.midnight(), d.draggingTime.midnight(), V0, p, P.y(), inCell,
                     R.height() - 2);
  }
  if (!d.timeIntervalHeight)
    return out;
  // Used below as the height of one hour, so a quarter of it is 15 minutes.
  const double h = *d.timeIntervalHeight;
  const double s = d.timeSlotScroll ? d.timeSlotScroll->value() / calendarZoom() : 0;
  const double smax = d.timeSlotScroll ? d.timeSlotScroll->maximum() / calendarZoom() : 0;
  // Columns wider than 100 keep a strip of 10 free beside the box.
  const double m = c > 100 ? 10 : 0;
  const WallTime Vn = addDays(V0, n - 1);
  const int k = static_cast<int>(std::floor(P.x() / c));
  const WallTime dt = d.draggingTime;
  if (p.isRtl)
    return mirroredDragBoxes(d, p, n, c, m, T0);
  if (a.isAllDay) {
    const int e = V0 > a.startTime ? static_cast<int>(daysBetween(V0, addDays(a.startTime, k))) : k;
    // How many columns past the page's last one the item ends, negative when it ends earlier; n +
    // dd is thus the column after its end. On seven columns, an item held at column 2 with two
    // days between start and end gives 2 + 2 - 7 + 1 = -2, so it covers columns 2 to 4.
    int dd;
    if (V0 > a.startTime && Vn > a.endTime)
      dd = static_cast<int>(daysBetween(Vn, addDays(a.endTime.midnight(), k)));
    else
      dd = static_cast<int>(wholeDays(getDifference(a.startTime, a.endTime))) + k - n + 1;
    const double x = p.isRtl ? std::trunc(P.x() / c) * c - R.width() : std::max(e, 0) * c;
    const double w = (std::min(n, n + dd) - std::max(e, 0)) * c - m;
    out.emplace_back(x + 2, T0 + 1, w - 4, 21 - 2);
    return out;
  }
  const double x = p.isRtl ? std::trunc(P.x() / c) * c - R.width() : daysBetween(V0, dt) * c;
  const double w = c - m;
  // The outline snaps to the nearest quarter hour: 9:10 is 550 minutes, 36.7 quarters, and is
  // drawn at 37, which is 9:15.
  const double q = std::round((dt.hour() * 60 + dt.minute()) / 15.0);
  const double y = std::max(T0, T0 + h / 4 * q - s);
  const WallTime E = dt.plusSeconds(d.draggingDuration);
  double o;
  if (isSameDate(E, dt) || E == addDays(dt, 1)) {
    const double minutes = wholeMinutes(dt, E);
    // When the top is held at T0, the part scrolled out of sight comes off the height. With 40
    // high hours and a scroll of 380, 9:00 to 11:00 starts at 360, so 80 - 380 + 360 = 60 remains.
    o = y != T0 ? h * minutes / 60 : h * minutes / 60 - s + wholeMinutes(dt.midnight(), dt) / 60.0 * h;
  } else {
    o = h * wholeMinutes(dt, addDays(dt, 1)) / 60;
  }
  const bool crosses = wholeDays(getDifference(dt.midnight(), E)) >= 1 && E != addDays(dt, 1);
  const bool firstDrawn = !(crosses && !(dt > V0));
  if (firstDrawn)
    out.emplace_back(x + 2, y + 1, w - 4, o - 2.8);
  if (crosses) {
    const std::int64_t N = daysBetween(dt, E);
    for (std::int64_t i = 0; i < N; ++i) {
      const double l = firstDrawn ? (i + daysBetween(V0, dt) + 1) * c : 0;
      double v;
      if (i == N - 1) {
        const double qq = std::round(wholeMinutes(E.midnight(), E) / 15.0);
        // The last day reaches from the top of the slots to the end, rounded to a quarter hour and
        // less the scroll; it is zero when the end is scrolled out of sight.
        v = std::max(0.0, h * qq * 15 / 60 - s);
      } else {
        v = smax;
      }
      out.emplace_back(l + 2, T0 + 1, c - m - 4, std::max(v - 2.8, 0.0));
    }
  }
  return out;
}

void DragShadowPainter::paint(QPainter &painter, const DragPaintDetails &d, const OverlayProps &p) {
  const std::vector<QRectF> boxes = DragShadowPainter::boxes(d, p);
  if (boxes.empty())
    return;
  // Boxes exist only for a record that has an item, so appointmentView can be read here without a
  // check.
  const CalendarItem &a = d.appointmentView->item;
  QColor outline = QColor::fromRgba(a.color);
  outline.setAlphaF(0.5f);
  QColor fill = QColor::fromRgba(a.color);
  fill.setAlphaF(0.15f);
  const double radius = d.appointmentView->view.cornerRadius;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont body = bodyFont(p), small = smallFont(p);
  const double lineBody = QFontMetricsF(body).height(), lineSmall = QFontMetricsF(small).height();
  // Right to left the texts start at the boxes' right edges.
  const Qt::Alignment lead = p.isRtl ? Qt::AlignRight : Qt::AlignLeft;
  for (const QRectF &box : boxes) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(outline, 2));
    painter.setPen(outline);
    const QRectF text = box.adjusted(5, 1, -5, -1);
    // Time and subject need room for both lines. Lower boxes get the subject alone, and those
    // under 80 percent of a line stay without text. The time shown is the dragging time itself,
    // not the quarter hour the outline snaps to.
    if (!a.isAllDay && p.view != CalendarView::month && box.height() > lineBody + lineSmall + 2) {
      painter.setFont(small);
      painter.drawText(text, lead | Qt::AlignTop, shadowTimeText(d.draggingTime));
      painter.setFont(body);
      painter.drawText(text.adjusted(0, lineSmall + 2, 0, 0), lead | Qt::AlignTop | Qt::TextWordWrap,
                       a.subject);
    } else if (box.height() >= lineBody * 0.8) {
      painter.setFont(body);
      painter.drawText(text, lead | Qt::AlignVCenter,
                       QFontMetricsF(body).elidedText(a.subject, Qt::ElideRight, text.width()));
    }
  }
  painter.restore();
}

// ShadowOverlay's PaintFn takes a mutable record, and a function taking a const one does not
// convert to that pointer type, hence this wrapper.
void paintDragOverlay(QPainter &painter, DragPaintDetails &d, const OverlayProps &p) {
  DragShadowPainter::paint(painter, d, p);
}

// --- create and inbox shadows ------------------------------------------------

namespace {

// Shared by both record types, which must therefore name these fields alike. The colour plays no
// part in the layout but is required here because the painters read it unchecked once there is a
// box.
template <class Record> std::vector<QRectF> newItemBoxes(const Record &d, const OverlayProps &p, bool inbox) {
  std::vector<QRectF> out;
  if (!d.startDate || !d.endDate || !d.color || !d.visibleStartDate || !d.position.value())
    return out;
  const QPointF P = *d.position.value();
  const double Hv = p.viewHeaderHeight;
  const double A = d.allDayPanelHeight.value_or(p.allDayPanelHeight);
  const double T0 = Hv + A;
  const int n = daysPerView(p.view);
  const double c = p.width / n;
  if (c <= 0)
    return out;
  // The two dates may come in either order, as when a selection is drawn backwards.
  const WallTime S = std::min(*d.startDate, *d.endDate), E = std::max(*d.startDate, *d.endDate);
  const WallTime V0 = d.visibleStartDate->midnight();
  if (p.view == CalendarView::month) {
    // The screens set a count of 0 when cells show no appointments: one
    // row then, so the box keeps a finite height.
    const int k = std::max(p.monthDisplayCount, 1);
    // One display row of a cell, below the same 33 that is passed on as the box's top. A page 738
    // high with three rows gives (123 - 33) / 3 - 6 = 24.
    const double height = (p.height / 6 - 33) / k - 6;
    // The anchor is endDate itself, not the later of the two, so the pointer's row stays that of
    // endDate even when it precedes startDate.
    return monthRows(S.midnight(), E.midnight(), d.endDate->midnight(), V0, p, P.y(), 33,
                     std::max(height, 0.0));
  }
  if (!d.timeIntervalHeight)
    return out;
  if (isTimelineView(p.view)) {
    // Whole days from the first day's start to the last day's end.
    const bool days = d.isAllDay.value_or(false);
    const WallTime from = days ? S.midnight() : S;
    const WallTime to = days ? addDays(E.midnight(), 1) : E;
    if (auto box = timelineBox(from, to, p, *d.timeIntervalHeight, d.timeSlotScroll,
                               p.view == CalendarView::timelineMonth ? 25 : 60))
      out.push_back(*box);
    return out;
  }
  const double m = c > 100 ? 10 : 0;
  // Right to left the first day is the rightmost column: the boxes are
  // those of the left-to-right page, mirrored, free space and all.
  const auto mirrored = [&](std::vector<QRectF> boxes) {
    if (p.isRtl)
      for (QRectF &b : boxes)
        b.moveLeft(p.width - b.right());
    return boxes;
  };
  if (d.isAllDay.value_or(false)) {
    const std::int64_t j = daysBetween(V0, S);
    const std::int64_t u = std::abs(daysBetween(*d.startDate, *d.endDate));
    // An inbox item uses the panel height from the props even when its record carries one.
    const double T1 = inbox ? Hv + p.allDayPanelHeight : T0;
    out.emplace_back(j * c + 2, T1 + 1, c * (u + 1) - m - 4, 21);
    return mirrored(out);
  }
  const double h = *d.timeIntervalHeight, q = h / 4;
  const double s = d.timeSlotScroll ? d.timeSlotScroll->value() / calendarZoom() : 0;
  // Position within the scrolled content, in quarter hours: 9:30 is 38 of them. The callers take
  // the scroll off.
  const auto yOf = [&](WallTime t) { return (t.hour() * 4 + t.minute() / 15.0) * q; };
  const std::int64_t N = std::abs(daysBetween(*d.startDate, *d.endDate));
  for (std::int64_t i = 0; i <= N; ++i) {
    const double x = (i + daysBetween(V0, S)) * c;
    double y, v;
    if (N == 0) {
      y = std::max(T0, T0 + yOf(S) - s);
      v = std::abs(wholeMinutes(S, E)) / 15.0 * q;
      // The top was held at T0, so the hidden part comes off the height; otherwise the box would
      // end too late.
      if (y == T0 && T0 + yOf(S) - s < T0)
        v -= s - yOf(S);
    } else if (i == 0) {
      y = T0 + yOf(S) - s;
      // A range over several days fills its first column down to the overlay's bottom, the days
      // between in full, and the last one from the top to the end time.
      v = p.height - y;
    } else if (i == N) {
      y = T0;
      v = yOf(E) - s;
    } else {
      y = T0;
      v = p.height - T0;
    }
    // At least a quarter hour high. This also catches a height that the scroll has made negative,
    // so the box stays visible at the top.
    v = std::max(v, q);
    out.emplace_back(x + 2, y + 1, c - m - 4, std::max(v - 2.8, 0.0));
  }
  return mirrored(out);
}

// With no box the earlier shadowRect is left as it was. Adding the ruler's width moves x from the
// overlay to the page: a box at 402 with the pointer at 450 and a ruler of 60 gives a left of 12.
template <class Record>
void recordShadowRect(Record &d, const std::vector<QRectF> &boxes, const OverlayProps &p) {
  if (boxes.empty() || !d.position.value())
    return;
  const QPointF P = *d.position.value();
  const QRectF &b = boxes.back();
  // The overlay starts after the ruler, which lies on the right right to
  // left.
  const double tl = p.isRtl ? 0 : p.timeLabelWidth;
  d.shadowRect = QRectF(QPointF(b.left() - P.x() + tl, b.top() - P.y()),
                        QPointF(b.right() - P.x() + tl, b.bottom() - P.y()));
}

} // namespace

std::vector<QRectF> CreateShadowPainter::boxes(const CreatePaintDetails &d, const OverlayProps &p) {
  return newItemBoxes(d, p, false);
}

void CreateShadowPainter::storeShadowRect(CreatePaintDetails &d, const OverlayProps &p) {
  recordShadowRect(d, boxes(d, p), p);
}

void CreateShadowPainter::paint(QPainter &painter, CreatePaintDetails &d, const OverlayProps &p) {
  const std::vector<QRectF> boxes = CreateShadowPainter::boxes(d, p);
  if (boxes.empty())
    return;
  recordShadowRect(d, boxes, p);
  QColor color = *d.color;
  color.setAlphaF(1.0f);
  const bool month = p.view == CalendarView::month;
  const bool task = d.isTask.value_or(false) && !month;
  // A title in the record wins over the default texts, even an empty one.
  const QString title = d.title ? *d.title : (task ? p.texts.newTask : p.texts.newEvent);
  const QString label = (task ? QStringLiteral("\u25A2  ") : QString()) + title;
  const QFont body = bodyFont(p), small = smallFont(p);
  const double L = QFontMetricsF(body).height();
  const WallTime S = std::min(*d.startDate, *d.endDate), E = std::max(*d.startDate, *d.endDate);
  // The label never shows less than 15 minutes, in step with the smallest box: 9:00 to 9:05 reads
  // as ending at 9:15.
  const WallTime shownEnd = S.plusSeconds(15 * 60) > E ? S.plusSeconds(15 * 60) : E;
  const Qt::Alignment lead = p.isRtl ? Qt::AlignRight : Qt::AlignLeft;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const QRectF &box : boxes) {
    QPainterPath path;
    path.addRoundedRect(box, 2, 2);
    painter.fillPath(path, color);
    painter.setPen(Qt::white);
    const QRectF text = box.adjusted(5, 1, -5, -1);
    if (month || d.isAllDay.value_or(false)) {
      painter.setFont(body);
      painter.drawText(text, lead | Qt::AlignVCenter,
                       QFontMetricsF(body).elidedText(label, Qt::ElideRight, std::max(text.width(), 0.0)));
    } else if (box.height() + 2.8 > L) {
      // The check adds back the 2.8 that the layout took off, so it compares the full slot height
      // with a line of text.
      painter.setFont(small);
      painter.drawText(text, lead | Qt::AlignTop,
                       shadowTimeText(S) + QStringLiteral(" - ") + shadowTimeText(shownEnd));
      painter.setFont(body);
      painter.drawText(text.adjusted(0, QFontMetricsF(small).height() + 2, 0, 0),
                       lead | Qt::AlignTop | Qt::TextWordWrap, label);
    }
  }
  painter.restore();
}

std::vector<QRectF> InboxShadowPainter::boxes(const InboxDragPaintDetails &d, const OverlayProps &p) {
  return newItemBoxes(d, p, true);
}

void InboxShadowPainter::storeShadowRect(InboxDragPaintDetails &d, const OverlayProps &p) {
  recordShadowRect(d, boxes(d, p), p);
}

// Draws frames alone, with neither fill nor text, so the page shows through.
void InboxShadowPainter::paint(QPainter &painter, InboxDragPaintDetails &d, const OverlayProps &p) {
  const std::vector<QRectF> boxes = InboxShadowPainter::boxes(d, p);
  if (boxes.empty())
    return;
  recordShadowRect(d, boxes, p);
  QColor color = *d.color;
  color.setAlphaF(1.0f);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 1));
  painter.setBrush(Qt::NoBrush);
  for (const QRectF &box : boxes)
    painter.drawRoundedRect(box, 2, 2);
  painter.restore();
}

// --- the overlay widgets ------------------------------------------------------

template <class Record>
ShadowOverlay<Record>::ShadowOverlay(Record &record, PaintFn fn, BoxesFn boxes, QWidget *parent)
    : QWidget(parent), record_(record), fn_(fn), boxes_(boxes) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // The record is held by reference and must outlive the widget. The values handed in are ignored,
  // as positionChanged reads the record afresh.
  sub_ = record_.position.listen([this](const auto &, const auto &) { positionChanged(); });
}

// Only the position is listened to, so a change to another field of the record shows with the next
// move or repaint. Set the other fields first and the position last.
template <class Record> void ShadowOverlay<Record>::positionChanged() {
  QRect now;
  // The margin takes in the outline's stroke, half of which lies outside the box, and its smoothed
  // edge.
  for (const QRectF &box : boxes_(record_, props_))
    now |= toWindow(box).adjusted(-3, -3, 3, 3);
  // With no boxes left, now is empty and the old area alone is repainted, which wipes the last
  // outline; later moves then cause no repaint until a box returns.
  const QRect dirty = now | painted_;
  painted_ = now;
  if (!dirty.isEmpty())
    update(dirty);
}

template <class Record> void ShadowOverlay<Record>::setProps(const OverlayProps &props) {
  if (props_ == props)
    return;
  props_ = props;
  // New props can shift the boxes anywhere, so the whole widget is repainted.
  update();
}

template <class Record> void ShadowOverlay<Record>::paintEvent(QPaintEvent *) {
  ++paints_;
  QPainter painter(this);
  // Has to come before fn_, which draws in the logical units that toWindow converts when the
  // repaint area is computed.
  beginLogicalPaint(painter);
  fn_(painter, record_, props_);
}

// The member templates are defined in this source file, so a further record type needs its own
// line here or it will not link.
template class ShadowOverlay<DragPaintDetails>;
template class ShadowOverlay<CreatePaintDetails>;
template class ShadowOverlay<InboxDragPaintDetails>;

} // namespace zarizo
