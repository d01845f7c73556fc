/*
 * Lets the pointer pull one edge of a drawn appointment and writes the new start or end to the
 * source. The hover's resize cursor chooses the edge, and with the kind of view it chooses the
 * mode; start() copies the appointment, update() holds the pointer to a limit and derives the
 * edge's time, and end() passes the final times to commit(), which stores or refuses them. Clock
 * timers scroll on while the pointer rests at the border of the page. The overlay shares the
 * details and repaints when pointerPosition changes, so fields it paints from are best written
 * before that value.
 */
#include "components/calendar/view/appointment_resize.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/text_painter_cache.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/item_source_edit.h"
#include "components/calendar/view/page_hover.h"
#include "components/calendar/view/page_interaction.h"
#include "components/calendar/view/page_taps.h"
#include "components/calendar/view/sync_scroll_group.h"
#include "components/controls/clock_animation/clock_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTime>

#include <cmath>

namespace zarizo {
namespace {

constexpr int kResizeScrollDelayMs = 200;
constexpr int kResizeStepMs = 100;

} // namespace

AppointmentResize::AppointmentResize(CalendarPage &page, InteractionContext &context)
    : page_(page), context_(context), guard_(&page) {}

AppointmentResize::~AppointmentResize() {
  cancelTimer();
}

// One id serves both the pause and the running step, so this stops either. The timeline's
// animation goes with it.
void AppointmentResize::cancelTimer() {
  if (autoScrollTimer_)
    Clock::instance().cancelTimer(autoScrollTimer_);
  autoScrollTimer_ = 0;
  timelineScroll_.reset();
}

// Gives 1 at the right border, -1 at the left and 0 when there is nothing to scroll. A mirrored
// bar has its 0 at the right end, so the ends swap.
int AppointmentResize::timelineScrollTrigger(double x) const {
  const PageFrame f = page_.frame();
  const QScrollBar *bar = page_.horizontalBar();
  const int value = bar->value(), max = bar->maximum();
  // The margin of 6 matters because update() keeps x at or below width - 1: on a page 800 wide x
  // stops at 799 and could never reach 800, but scrolling starts from 794.
  if (x + 6 >= f.width && (f.isRtl ? value != 0 : value != max))
    return 1;
  if (x <= 0 && (f.isRtl ? value != max : value != 0))
    return -1;
  return 0;
}

void AppointmentResize::autoScrollTimeline(double x) {
  if (!details_.resizingView || autoScrollTimer_ || timelineScrollTrigger(x) == 0)
    return;
  std::weak_ptr<int> alive = alive_;
  autoScrollTimer_ = Clock::instance().startTimer(kResizeScrollDelayMs, &page_, [this, alive] {
    if (!alive.lock())
      return;
    // Read again after the pause, since the pointer may have left the border or gone to the other
    // one.
    const int trigger = details_.resizingView && details_.pointerPosition.value()
                            ? timelineScrollTrigger(details_.pointerPosition.value()->x())
                            : 0;
    if (trigger == 0) {
      autoScrollTimer_ = 0;
      return;
    }
    timelineScrollStep(trigger > 0);
  });
}

// Scrolls one slot and, while the pointer stays at a border, calls itself again from its timer.
// The caller must have checked that a resize runs and that a pointer position is set.
void AppointmentResize::timelineScrollStep(bool forward) {
  const PageFrame f = page_.frame();
  QScrollBar *bar = page_.horizontalBar();
  const int dir = (forward ? 1 : -1) * (f.isRtl ? -1 : 1);
  const int from = bar->value();
  const int target = std::clamp(from + dir * toWindow(f.slotHeight), 0, bar->maximum());
  // The bar counts window pixels; dividing by the zoom gives the logical units of the details.
  details_.autoScrollOffset = target / calendarZoom();
  const QPointF p = *details_.pointerPosition.value();
  // The small shift changes the value so that the overlay is told to repaint; the timer below
  // takes it off again.
  const double nudge = forward ? 0.1 : -0.1;
  details_.pointerPosition.setValue(QPointF(p.x() + nudge, p.y()));
  QPointer<QScrollBar> guard(bar);
  timelineScroll_ = std::make_unique<ClockAnimation>(kResizeStepMs, &page_, [this, guard, from, target] {
    if (guard && timelineScroll_)
      guard->setValue(from + static_cast<int>(std::lround((target - from) * timelineScroll_->curvedValue())));
  });
  timelineScroll_->setCurve(ClockAnimation::easeInOut());
  timelineScroll_->forward();
  std::weak_ptr<int> alive = alive_;
  autoScrollTimer_ = Clock::instance().startTimer(kResizeStepMs, &page_, [this, alive, guard, target, nudge] {
    if (!alive.lock())
      return;
    if (guard)
      guard->setValue(target);
    if (!details_.resizingView || !details_.pointerPosition.value()) {
      autoScrollTimer_ = 0;
      return;
    }
    // The edge rests while the slots pass under it: its time follows.
    computeLimit();
    const QPointF q = *details_.pointerPosition.value();
    const double x = clamp(q.x() - nudge);
    details_.autoScrollOffset.reset();
    const CalendarItem &a = details_.resizingView->item;
    if (auto t = timelineTimeAt(std::clamp(x, 0.0, std::max(page_.frame().width - 1, 0.0)),
                                endEdge() ? a.actualEndTime : a.actualStartTime))
      details_.resizingTime = *t;
    // Comes last, so the repaint sees the new time and no leftover scroll offset.
    details_.pointerPosition.setValue(QPointF(x, q.y()));
    if (timelineScrollTrigger(x) != 0) {
      timelineScrollStep(timelineScrollTrigger(x) > 0);
    } else {
      autoScrollTimer_ = 0;
    }
  });
}

CursorKind AppointmentResize::edge() const {
  return edge_;
}

// Tells whether the later end is being pulled. Down and up mean end and start in either direction;
// in a mirrored layout the left edge is the end.
bool AppointmentResize::endEdge() const {
  const bool rtl = page_.frame().isRtl;
  if (edge_ == CursorKind::resizeDown)
    return true;
  if (edge_ == CursorKind::resizeUp)
    return false;
  return rtl ? edge_ == CursorKind::resizeLeft : edge_ == CursorKind::resizeRight;
}

// How near the pulled edge may come to the opposite one: at least 20 or a quarter slot, but no
// more than half the box. For a slot of 60 and a box 30 high this is 15; with top 100, scroll 40,
// no panel and a header of 50, the end stops at 125.
double AppointmentResize::verticalLimit(bool endEdge, const QRectF &rect, double scroll, double allDay,
                                        double header, double slotHeight) {
  const double m = std::max(20.0, slotHeight / 4);
  const double g = std::min(m, rect.height() / 2);
  return endEdge ? rect.top() - scroll + allDay + header + g : rect.bottom() - scroll + allDay + header - g;
}

// Measures the limit in page coordinates from the taken rectangle. It depends on the scroll
// position, so it is worked out again after scrolling. Here forward is the direction on screen,
// down or right, and not the later time.
void AppointmentResize::computeLimit() {
  const PageFrame f = page_.frame();
  const QRectF rect = *details_.resizingView->view.rect;
  const bool forward = edge_ == CursorKind::resizeDown || edge_ == CursorKind::resizeRight;
  switch (mode_) {
  case Mode::vertical: {
    // Boxes are drawn a pixel short to leave a gap under them; the limit
    // is measured on the time the appointment covers.
    const QRectF covered = rect.adjusted(0, 0, 0, rect.height() > 0 ? 1 : 0);
    limit_ = verticalLimit(forward, covered, f.scrollOffset, f.allDayHeight, f.headerHeight, f.slotHeight);
    break;
  }
  case Mode::allDay: {
    // One column must remain, or the whole bar if that is narrower.
    const double c = f.columnWidth();
    limit_ = forward ? rect.left() + std::min(c, rect.width()) : rect.right() - std::min(c, rect.width());
    break;
  }
  case Mode::timeline: {
    // Page x: the content scrolls under the page.
    const double left = rect.left() - f.timelineContentOrigin(),
                 right = rect.right() - f.timelineContentOrigin();
    // A slot's share: half in the month timeline and a quarter elsewhere, with 20 as the least.
    // The next line caps it at half the bar, so that short bars can still be resized.
    const double m =
        std::max(20.0, f.view == CalendarView::timelineMonth ? f.slotHeight / 2 : f.slotHeight / 4);
    const double g = std::min(m, rect.width() / 2);
    limit_ = forward ? left + g : right - g;
    break;
  }
  case Mode::month: {
    const double c = f.width / 7 / 2;
    limit_ =
        forward ? rect.left() + std::min(rect.width() / 2, c) : rect.right() - std::min(rect.width() / 2, c);
    break;
  }
  }
}

// With a limit of 125 a downward pull to 110 stays at 125 and one to 140 passes; up and left work
// the other way round. Before a limit is known the value goes through unchanged.
double AppointmentResize::clamp(double v) const {
  if (!limit_)
    return v;
  const bool forward = edge_ == CursorKind::resizeDown || edge_ == CursorKind::resizeRight;
  return forward ? std::max(v, *limit_) : std::min(v, *limit_);
}

// Returns true when a resize has begun. The hover must already show a resize cursor, because that
// tells which edge was pressed; when it returns false, the details and the context's flag are
// untouched.
bool AppointmentResize::start(QPointF local) {
  if (!context_.settings.resizeEnabled)
    return false;
  const PageFrame f = page_.frame();
  const CursorKind cursor = page_.interaction()->hover().cursor();
  if (!isResizeCursor(cursor))
    return false;
  const double x = local.x(), y = local.y();
  ItemPlacement *view = nullptr;
  double shadowY = y;
  if (cursor == CursorKind::resizeUp || cursor == CursorKind::resizeDown) {
    if (!f.isDayType())
      return false;
    // The hit test looks 10 inside the box from the pulled edge: a press at content y 300 on a
    // lower edge probes 290. A press right on the border or slightly outside thus still finds its
    // box. The other modes do the same sideways.
    const double probe =
        y - f.headerHeight - f.allDayHeight + f.scrollOffset + (cursor == CursorKind::resizeUp ? 10 : -10);
    if (auto hit = page_.itemLayout().hitTest(QPointF(x, probe)))
      view = hit->view;
    mode_ = Mode::vertical;
  } else if (f.isTimeline()) {
    const double probe = f.timelineContentX(x) + (cursor == CursorKind::resizeLeft ? 10 : -10);
    if (auto hit = page_.itemLayout().hitTest(QPointF(probe, y - f.headerHeight - f.timelineRulerHeight)))
      view = hit->view;
    mode_ = Mode::timeline;
  } else if (f.isMonth()) {
    const double probe = x + (cursor == CursorKind::resizeLeft ? 10 : -10);
    if (auto hit = page_.itemLayout().hitTest(QPointF(probe, y - f.headerHeight)))
      view = hit->view;
    mode_ = Mode::month;
  } else {
    const double py = y - f.headerHeight; // panel coordinates
    if (f.isRtl ? x > f.width : x < 0)
      return false;
    const double probe = x + (cursor == CursorKind::resizeLeft ? 10 : -10);
    view = page_.interaction()->taps().allDayAppointmentOnPoint(probe, py);
    mode_ = Mode::allDay;
  }
  if (!view || !view->appointment || !view->rect)
    return false;
  edge_ = cursor;
  details_.isAllDayPanel = mode_ == Mode::allDay;
  details_.monthRowDelta = 0;
  details_.resizingView.emplace();
  details_.resizingView->take(*view);
  // Needs the edge, the mode and the taken view set above.
  computeLimit();
  const CalendarItem &a = details_.resizingView->item;
  const QRectF rect = *view->rect;
  if (mode_ == Mode::vertical) {
    // The position holds the pointer on the axis that is pulled and the box's own place on the
    // other: its left here, its top in the other modes. The overlay draws from both.
    details_.pointerPosition.setValue(QPointF(rect.left(), y));
  } else {
    shadowY = rect.top() + f.headerHeight + (mode_ == Mode::timeline ? f.timelineRulerHeight : 0);
    details_.pointerPosition.setValue(QPointF(x, shadowY));
  }
  details_.visibleStartDate = f.dates.front();
  const bool startEdge = !endEdge();
  // Until the first move the edge shows the time it already had.
  details_.resizingTime = startEdge ? a.actualStartTime : a.actualEndTime;
  details_.autoScrollOffset.reset();
  context_.resizing = true;
  page_.interaction()->refreshOverlayProps();
  if (context_.settings.onAppointmentResizeStart) {
    CalendarCallbacks callbacks;
    callbacks.onAppointmentResizeStart = context_.settings.onAppointmentResizeStart;
    CalendarViewOps::raiseAppointmentResizeStartCallback(
        callbacks, CalendarViewOps::getAppointmentDetail(details_.resizingView->original));
  }
  return true;
}

void AppointmentResize::updateVerticalTime(double y) {
  const PageFrame f = page_.frame();
  y = std::min(y, f.height - 1);
  const double content = f.slotHeight * (1440.0 / f.slotMinutes);
  if (content < f.height && y > content)
    y = content;
  // The scroll offset is left out here, unlike in end(), which adds it and passes false.
  const double p = std::max(0.0, y - f.headerHeight - f.allDayHeight);
  details_.resizingTime = f.timeFromPosition(details_.resizingView->item.actualStartTime, p);
}

void AppointmentResize::update(QPointF local) {
  if (!details_.resizingView)
    return;
  const PageFrame f = page_.frame();
  const QRectF rect = *details_.resizingView->view.rect;
  if (mode_ == Mode::vertical) {
    // The slots may have scrolled since the last move, which shifts the limit.
    computeLimit();
    const double y = clamp(local.y());
    autoScrollDay(y);
    details_.autoScrollOffset.reset();
    updateVerticalTime(y);
    // The overlay's properties are renewed before the position is set, as setting it makes the
    // overlay compute its outlines at once.
    page_.interaction()->refreshOverlayProps();
    details_.pointerPosition.setValue(QPointF(rect.left(), y));
    return;
  }
  // Sideways pulls keep the row found at the start.
  const double y0 = details_.pointerPosition.value().value_or(QPointF()).y();
  if (mode_ == Mode::timeline) {
    computeLimit();
    const double x = std::clamp(clamp(local.x()), 0.0, std::max(f.width - 1, 0.0));
    autoScrollTimeline(x);
    const CalendarItem &a = details_.resizingView->item;
    if (auto t = timelineTimeAt(x, endEdge() ? a.actualEndTime : a.actualStartTime))
      details_.resizingTime = *t;
    details_.pointerPosition.setValue(QPointF(x, y0));
    return;
  }
  if (mode_ == Mode::allDay) {
    const double x = clamp(local.x());
    // The panel knows days and no times, so the edge goes to a midnight.
    if (auto d = f.dateAt(std::clamp(x, 0.0, f.width - 1), -1))
      details_.resizingTime = d->midnight();
    details_.pointerPosition.setValue(QPointF(x, y0));
    return;
  }
  // Month: the edge may move to other week rows; the shadow follows by rows.
  const double h = f.headerHeight;
  const double dy = std::clamp(local.y() - h, 0.0, f.height - h - 1);
  const double R = (f.height - h) / 6;
  // F is the week row of the bar and G that of the pointer. With a height of 660 and a header of
  // 60 a row is 100 high, so a bar at 230 is in row 2 and a pointer 410 below the header in row 4.
  const int F = static_cast<int>(std::floor(rect.top() / R));
  const int G = static_cast<int>(std::floor(dy / R));
  double x = std::clamp(local.x(), 0.0, f.width - 1);
  const bool forward = endEdge() != f.isRtl ? true : false;
  const bool endSide = endEdge();
  int target = G;
  // The end cannot go to a row above the bar, nor the start to one below. Such a pointer, or one
  // past the limit in the bar's own row, is put on the limit in that row.
  const bool wrongRow = endSide ? G < F : G > F;
  const bool beyondLimit = G == F && limit_ && (forward ? x < *limit_ : x > *limit_);
  if (wrongRow || beyondLimit) {
    x = *limit_;
    target = F;
  }
  double y = y0;
  // In the bar's own row the lookup uses a point just inside the bar's top, because the pointer
  // itself may be in another row.
  if (auto d = f.dateAt(x, target == F ? rect.top() + 1 : dy))
    details_.resizingTime = d->midnight();
  const int d = std::abs(F - target);
  const int e = details_.monthRowDelta;
  if (target != F && d != e) {
    const int sign = endSide ? 1 : -1;
    // Moves the shadow by the change in row distance, not by the whole distance. With rows of 100,
    // pulling the end from the bar's row to two below adds 200; going back one takes off 100. For
    // the start the signs turn round.
    y += (d > e ? sign : -sign) * R * std::abs(d - e);
    details_.monthRowDelta = d;
    details_.monthRowHeight = R;
  } else if (target == F) {
    // Back in its own row the shadow returns to the bar's top, which drops the shifts added
    // before.
    details_.monthRowDelta = 0;
    details_.monthRowHeight = R;
    y = rect.top() + h;
  }
  details_.pointerPosition.setValue(QPointF(x, y));
}

// Starts the pause before scrolling the day slots; a timer already running is left to go on. Up is
// tried first, and neither direction starts when the scroll is already at that end.
void AppointmentResize::autoScrollDay(double y) {
  if (!details_.resizingView || autoScrollTimer_)
    return;
  const PageFrame f = page_.frame();
  const double T = f.headerHeight + f.allDayHeight;
  const bool up = y <= T && f.scrollOffset != 0;
  const bool down = !up && y >= f.height && f.scrollOffset != f.maxScroll;
  if (!up && !down)
    return;
  std::weak_ptr<int> alive = alive_;
  autoScrollTimer_ = Clock::instance().startTimer(kResizeScrollDelayMs, &page_, [this, alive] {
    if (alive.lock())
      autoScrollFire();
  });
}

// Looks at the pointer and the scroll again after the pause and either takes a step or frees the
// timer for the next move.
void AppointmentResize::autoScrollFire() {
  if (!details_.resizingView || !details_.pointerPosition.value()) {
    autoScrollTimer_ = 0;
    return;
  }
  const PageFrame f = page_.frame();
  const double y = details_.pointerPosition.value()->y();
  const double T = f.headerHeight + f.allDayHeight;
  if (y <= T && f.scrollOffset != 0)
    autoScrollStep(false);
  else if (y >= f.height - 1 && f.scrollOffset != f.maxScroll)
    autoScrollStep(true);
  else
    autoScrollTimer_ = 0;
}

void AppointmentResize::autoScrollStep(bool down) {
  const PageFrame f = page_.frame();
  // One slot at most, cut at the ends: from offset 950 with slots of 60 and a maximum of 1000 the
  // target is 1000.
  const double target = down ? std::min(f.scrollOffset + f.slotHeight, f.maxScroll)
                             : std::max(f.scrollOffset - f.slotHeight, 0.0);
  // While the scroll is on its way the overlay places its outline by this target; it is cleared
  // once the step has landed.
  details_.autoScrollOffset = target;
  const QPointF p = *details_.pointerPosition.value();
  details_.pointerPosition.setValue(QPointF(p.x(), p.y() - 0.1));
  // With a scroll group the step is animated; without one the page's own bar jumps there.
  if (context_.scrollGroup)
    context_.scrollGroup->animateTo(toWindow(target), kResizeStepMs, ClockAnimation::easeInOut());
  else
    page_.verticalBar()->setValue(toWindow(target));
  std::weak_ptr<int> alive = alive_;
  autoScrollTimer_ = Clock::instance().startTimer(kResizeStepMs, &page_, [this, alive, target, down] {
    if (!alive.lock())
      return;
    if (!details_.resizingView) {
      autoScrollTimer_ = 0;
      return;
    }
    // The animation ends on this tick; land exactly on the slot.
    if (context_.scrollGroup) {
      context_.scrollGroup->stop();
      context_.scrollGroup->jumpTo(toWindow(target));
    }
    const PageFrame g = page_.frame();
    const double y =
        details_.pointerPosition.value() ? details_.pointerPosition.value()->y() + 0.1 : g.height;
    // The page has scrolled, so the limit is renewed before the pointer is held to it.
    computeLimit();
    const double clamped = clamp(y);
    details_.autoScrollOffset.reset();
    updateVerticalTime(clamped);
    page_.interaction()->refreshOverlayProps();
    details_.pointerPosition.setValue(QPointF(details_.resizingView->view.rect->left(), clamped));
    const double T = g.headerHeight + g.allDayHeight;
    // Goes on in the same direction without a new pause, as long as the edge is at the border and
    // the scroll has room.
    const bool again =
        down ? clamped >= g.height - 1 && g.scrollOffset != g.maxScroll : clamped <= T && g.scrollOffset != 0;
    if (again)
      autoScrollStep(down);
    else
      autoScrollTimer_ = 0;
  });
}

// Works out the final time from the last shown position and not from the release point, which it
// does not receive. With no resize running it only clears the position.
void AppointmentResize::end() {
  if (!details_.resizingView) {
    details_.pointerPosition.setValue(std::nullopt);
    return;
  }
  // Stops a pending step first, so that none runs on after the record is gone.
  cancelTimer();
  const PageFrame f = page_.frame();
  const CalendarItem &a = details_.resizingView->item;
  const QPointF p = details_.pointerPosition.value().value_or(QPointF());
  WallTime start = a.actualStartTime, end = a.actualEndTime;
  if (mode_ == Mode::vertical) {
    const double y = std::min(p.y(), f.height - 1);
    double contentY = y - f.headerHeight - f.allDayHeight + f.scrollOffset;
    const double content = f.slotHeight * (1440.0 / f.slotMinutes);
    if (content < f.height)
      contentY = std::min(contentY, content);
    // contentY already includes the scroll, hence the false.
    const WallTime newTime = f.timeFromPosition(a.actualStartTime, contentY, false);
    // Both ends are then taken from the exact times before one is replaced, so the edge that was
    // not pulled keeps its exact value.
    if (AppointmentOps::canAddSpanIcon(f.dates, a, f.view)) {
      start = a.exactStart();
      end = a.exactEnd();
    }
    (edge_ == CursorKind::resizeDown ? end : start) = newTime;
    commit(start, end, false);
    return;
  }
  if (mode_ == Mode::timeline) {
    // Refers to the one time that is being pulled; the other goes to commit() as it was.
    WallTime &replaced = endEdge() ? end : start;
    const std::optional<WallTime> t =
        timelineTimeAt(std::clamp(p.x(), 0.0, std::max(f.width - 1, 0.0)), replaced);
    // A position without a date drops the resize: nothing is written and the end callback is not
    // called.
    if (!t) {
      reset();
      return;
    }
    replaced = *t;
    commit(start, end, f.view == CalendarView::timelineMonth);
    return;
  }
  double x = p.x();
  double y = p.y();
  std::optional<WallTime> date;
  if (mode_ == Mode::month) {
    details_.monthRowDelta = 0;
    x = f.isRtl ? std::min(x, f.width) : std::max(x, 0.0);
    date = f.dateAt(std::clamp(x, 0.0, f.width - 1), y - f.headerHeight);
  } else {
    date = f.dateAt(std::clamp(x, 0.0, f.width - 1), -1);
  }
  if (!date) {
    reset();
    return;
  }
  const bool dateLevel = mode_ == Mode::month;
  WallTime newTime = date->midnight();
  WallTime &replaced = endEdge() ? end : start;
  // The month changes the day and keeps the time, cut to the minute: 09:30:45 is 34245 seconds and
  // becomes 34200, or 09:30. An all-day edge stays at midnight.
  if (dateLevel)
    newTime = newTime.plusSeconds(replaced.secondOfDay() / 60 * 60);
  replaced = newTime;
  commit(start, end, dateLevel);
}

// The time at page x, or nothing when no date lies there. keep matters in the month timeline
// alone, where it supplies the time of day.
std::optional<WallTime> AppointmentResize::timelineTimeAt(double x, WallTime keep) const {
  const PageFrame f = page_.frame();
  const std::optional<WallTime> day = f.dateAt(x, 0);
  if (!day)
    return std::nullopt;
  if (f.view == CalendarView::timelineMonth)
    return day->midnight().plusSeconds(keep.secondOfDay() / 60 * 60);
  const double dayWidth = f.slotHeight * (1440.0 / std::max(f.slotMinutes, 1));
  const double hour = f.slotHeight * 60.0 / std::max(f.slotMinutes, 1);
  // The place within its day, rounded to the minute. With 30-minute slots 40 wide a day is 1920
  // and an hour 80, so time x 2000 leaves 80, which is 01:00.
  const double p = std::fmod(f.timelineTimeX(x), dayWidth);
  return day->midnight().plusSeconds(static_cast<std::int64_t>(std::round(p / hour * 60.0)) * 60);
}

// Checks the times and stores them, or refuses. The check and the source use converted times,
// while the callback gets the unconverted ones. Either way the callback comes after reset(), so
// the context no longer counts as resizing when it runs.
void AppointmentResize::commit(WallTime start, WallTime end, bool dateLevel) {
  const PageFrame f = page_.frame();
  TakenAppointment &taken = *details_.resizingView;
  const WallTime zoneStart = convertTimeToAppointmentTimeZone(start, context_.timeZone, QString());
  const WallTime zoneEnd = convertTimeToAppointmentTimeZone(end, context_.timeZone, QString());
  const bool refused = CalendarViewOps::isDraggingAppointmentHasDisabledCell(
      {}, zoneStart, zoneEnd, dateLevel, context_.settings.minDate, context_.settings.maxDate, f.slotMinutes);
  CalendarCallbacks callbacks;
  callbacks.onAppointmentResizeEnd = context_.settings.onAppointmentResizeEnd;
  if (refused) {
    const CalendarItem &o = taken.original;
    // Read before reset(), which destroys the record o refers to. A refused resize reports the
    // original times.
    const std::any object = CalendarViewOps::getAppointmentDetail(o);
    reset();
    CalendarViewOps::raiseAppointmentResizeEndCallback(callbacks, object, o.exactStart(), o.exactEnd());
    return;
  }
  CalendarItem &item = taken.item;
  item.startTime = zoneStart;
  item.endTime = zoneEnd;
  // A changed occurrence stands alone: it no longer repeats. Its series
  // stays in the source for the screen to update from the callback.
  const bool occurrence = item.hasRule();
  if (occurrence || !item.recurrenceId.isEmpty())
    item.recurrenceRule.clear();
  // Has to precede reset(), because item lives in the record that reset() clears.
  const std::any object = ItemSourceEdit::replace(context_.source, item, occurrence);
  reset();
  CalendarViewOps::raiseAppointmentResizeEndCallback(callbacks, object, start, end);
}

// Ends a resize whether stored, refused or dropped. The edge and the mode keep their values, as
// start() sets them anew.
void AppointmentResize::reset() {
  cancelTimer();
  details_.isAllDayPanel = false;
  details_.autoScrollOffset.reset();
  details_.monthRowDelta = 0;
  details_.monthRowHeight.reset();
  details_.resizingView.reset();
  details_.shadowColor = Qt::transparent;
  context_.resizing = false;
  limit_.reset();
  // The shadow goes after the next frame, once the changed source is drawn.
  std::weak_ptr<int> alive = alive_;
  // This timer's id is not kept, so cancelTimer cannot stop it. The test for a running resize
  // keeps it from wiping the position of one that began in the meantime.
  Clock::instance().startTimer(0, &page_, [this, alive] {
    if (alive.lock() && !details_.resizingView)
      details_.pointerPosition.setValue(std::nullopt);
  });
}

// ---------------------------------------------------------------------------

ResizeOverlay::ResizeOverlay(ResizingPaintDetails &details, QWidget *parent)
    : QWidget(parent), details_(details) {
  // The overlay lies over the page, and the mouse must go on reaching what is below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  sub_ = details_.pointerPosition.listen([this](const auto &, const auto &) { pointerMoved(); });
}

void ResizeOverlay::pointerMoved() {
  // The outlines and the time label in the ruler beside the pointer.
  QRect now;
  // The margin of 3 covers the pen, which is 2 wide and smoothed at its edges.
  for (const QRectF &box : boxes(details_, props_, logicalSize(this)))
    now |= toWindow(box).adjusted(-3, -3, 3, 3);
  if (details_.pointerPosition.value() && details_.resizingView) {
    const double y = details_.pointerPosition.value()->y();
    const double left = props_.isRtl ? logicalWidth(this) - props_.timeLabelWidth : 0;
    now |= toWindow(QRectF(left, y - 4, props_.timeLabelWidth, 24));
  }
  // The area painted last is included, or the old outline would stay behind. When the position is
  // cleared there are no boxes, and the old area alone is repainted.
  const QRect dirty = now | painted_;
  painted_ = now;
  if (!dirty.isEmpty())
    update(dirty);
}

void ResizeOverlay::paintEvent(QPaintEvent *) {
  if (!details_.resizingView)
    return;
  QPainter painter(this);
  beginLogicalPaint(painter);
  paintShadow(painter, details_, props_, logicalSize(this));
}

// Computes the outlines in overlay coordinates for both painting and finding the area to repaint,
// so the two agree. Without a resize, a rectangle or a position the result is empty.
std::vector<QRectF> ResizeOverlay::boxes(const ResizingPaintDetails &d, const Props &p, QSizeF size) {
  std::vector<QRectF> out;
  if (!d.resizingView || !d.resizingView->view.rect || !d.pointerPosition.value())
    return out;
  // The overlay spans the ruler and the page; shapes are in page x.
  const double left0 = p.isRtl ? 0 : p.timeLabelWidth;
  const double W = size.width() - p.timeLabelWidth;
  const double H = size.height();
  const CalendarItem &a = d.resizingView->item;
  // A timeline bar lies in the scrolled content; the outline is in page x.
  const QRectF R = d.resizingView->view.rect->translated(isTimelineView(p.view) ? -p.contentOrigin : 0, 0);
  const QPointF P = *d.pointerPosition.value();
  const double Hv = p.viewHeaderHeight, A = p.allDayPanelHeight, T0 = Hv + A, h = p.timeIntervalHeight;
  // The all-day panel does not scroll. During an automatic step the target offset counts, not the
  // one the page has reached.
  const double vs = d.isAllDayPanel ? 0 : d.autoScrollOffset.value_or(p.scrollOffset);
  const auto Y = [&](WallTime t) {
    // Snaps to the nearest quarter: for 10:20, 620 minutes over 15 rounds to 41, and with h 60
    // that is 41 * 15 = 615 before the header and the scroll.
    return h / 4 * std::round((t.hour() * 60 + t.minute()) / 15.0) + T0 - vs;
  };
  const bool endEdge = p.cursor == CursorKind::resizeDown || p.cursor == CursorKind::resizeRight;
  // A shape with no width or height is left out. left0 moves page x past the ruler.
  const auto box = [&](double l, double t, double r, double b) {
    if (b > t && r > l)
      out.emplace_back(QPointF(left0 + l, t), QPointF(left0 + r, b));
  };
  const int n = std::max(p.columnCount, 1);
  const double cw = W / n;
  // The free space the layouts leave at a bar's end: a day column's, or on
  // a timeline a slot's, which only a slot over 100 wide leaves.
  const double J = isTimelineView(p.view) ? (p.timeIntervalHeight > 100 ? 10 : 0) : (cw > 100 ? 10 : 0);
  if (p.view == CalendarView::month) {
    // One outline per week row from the appointment's row to the edge's.
    const double rowH = (H - Hv) / 6;
    // Two rows down gives the rows 0 to 2: the first runs from the bar's left to the page's right,
    // the middle one across the page, and the last from the page's left to the pointer.
    const int dRow = d.monthRowDelta * (endEdge ? 1 : -1);
    const int first = std::min(0, dRow), last = std::max(0, dRow);
    for (int row = first; row <= last; ++row) {
      double l = 0, r = W;
      if (row == 0)
        (endEdge ? l : r) = endEdge ? R.left() : R.right();
      if (row == dRow)
        (endEdge ? r : l) = P.x();
      const double top = R.top() + Hv + row * rowH;
      box(l + 2, top + 1, r - 3, top + R.height() - 1);
    }
  } else if (d.isAllDayPanel || isTimelineView(p.view)) {
    double l, r;
    if (endEdge) {
      l = R.left();
      // All-day edges snap to whole columns. With columns 120 wide J is 10, so a pointer at 250 is
      // in column 2 and the right side lies at 240 + 120 - 10 = 350.
      r = a.isAllDay ? std::floor(P.x() / cw) * cw + cw - J : P.x();
    } else {
      r = R.right() - J;
      l = a.isAllDay ? std::floor(P.x() / cw) * cw : P.x();
    }
    if (d.isAllDayPanel && l > r)
      r += cw;
    box(l + 2, P.y() + 1, r - 3, P.y() + R.height() - 1);
  } else {
    // P.x is the box's left here, as update() holds it there in this mode.
    const double l = P.x(), r = R.right();
    double t, b;
    if (endEdge) {
      // The outline is cut at the panel's lower border and at the bottom of the page, since the
      // box may have scrolled past either.
      t = std::max(R.top() - vs + T0, T0);
      b = d.resizingTime ? std::min(Y(*d.resizingTime), H) : R.bottom() - vs + T0;
    } else {
      t = d.resizingTime ? std::max(Y(*d.resizingTime), T0) : R.top() - vs + T0;
      b = std::min(R.bottom() - vs + T0, H);
    }
    box(l + 2, t + 1, r - 3, b - 2);
    // The part that spills into the neighbouring day column.
    if (d.resizingTime && d.visibleStartDate) {
      // The column before then shows the first day, from the item's start to the bottom. On the
      // first visible date there is no such column.
      if (endEdge && !isSameDate(*d.resizingTime, a.startTime) &&
          !isSameDate(*d.resizingTime, *d.visibleStartDate))
        box(l - cw + 2, Y(a.startTime) + 1, r - cw - 3, H - 2);
      if (!endEdge && !isSameDate(*d.resizingTime, a.endTime) &&
          !isSameDate(*d.resizingTime, *d.visibleStartDate))
        box(l + cw + 2, T0 + 1, r + cw - 3, Y(a.endTime) - 2);
    }
  }
  return out;
}

void ResizeOverlay::paintShadow(QPainter &painter, const ResizingPaintDetails &d, const Props &p,
                                QSizeF size) {
  const std::vector<QRectF> shapes = boxes(d, p, size);
  // Shapes exist only with a resize and a position, so the code below may read both without
  // another test.
  if (shapes.empty())
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(QRectF(QPointF(0, 0), size));
  const CalendarItem &a = d.resizingView->item;
  const QColor color = QColor::fromRgba(a.color);
  painter.setPen(QPen(color, 2));
  painter.setBrush(Qt::NoBrush);
  for (const QRectF &r : shapes)
    painter.drawRoundedRect(r, 2, 2);
  // The time of the dragged edge, in the ruler.
  const QPointF P = *d.pointerPosition.value();
  const double T0 = p.viewHeaderHeight + p.allDayPanelHeight;
  // The month views show no time, having only days, and neither does an edge above the slots of a
  // day view.
  if (d.resizingTime && !p.indicatorFormat.isEmpty() && p.view != CalendarView::month &&
      p.view != CalendarView::timelineMonth && !(P.y() < T0 && !isTimelineView(p.view))) {
    const WallTime t = *d.resizingTime;
    const QString text = QTime(t.hour(), t.minute()).toString(p.indicatorFormat);
    QFont font = painter.font();
    font.setPixelSize(10);
    const auto &layout = TextPainterCache::instance().layout(text, font, p.timeLabelWidth, 1);
    // Centred in the ruler: a text 30 wide in a ruler of 50 starts at 10, counted from the ruler's
    // left side when it stands on the right.
    const double x = p.isRtl ? size.width() - p.timeLabelWidth + (p.timeLabelWidth - layout.size.width()) / 2
                             : (p.timeLabelWidth - layout.size.width()) / 2;
    painter.setPen(color);
    TextPainterCache::instance().draw(painter, layout, QPointF(x, P.y()));
  }
  painter.restore();
}

} // namespace zarizo

#include "moc_appointment_resize.cpp"
