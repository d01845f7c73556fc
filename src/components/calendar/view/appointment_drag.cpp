/*
 * Turns a long press on a drawn appointment into a new time or day for it. The start copies the
 * appointment and fixes the offset from the pointer to its leading corner. A move adds that offset
 * to the pointer, turns the point into a candidate time and stores both in details_ for painting.
 * The release works the time out again and either replaces the item in the source or refuses. On a
 * timeline off phones, a clock-driven helper scrolls and then pages while the shadow stays at an
 * edge, and calls back into update(). A move or release without a started drag does nothing.
 */
#include "components/calendar/view/appointment_drag.h"

#include "components/calendar/render/calendar_zoom.h"

#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/item_source_edit.h"
#include "components/calendar/view/page_interaction.h"
#include "components/controls/clock_animation/clock_animation.h"

#include <QScrollBar>

#include <array>
#include <cmath>

namespace zarizo {
namespace {

constexpr int kAutoScrollDelayMs = 200;
constexpr int kScrollStepMs = 100;
constexpr int kPagingMs = 1000;

// Page x starts after the ruler: with a ruler 50 wide, pager x 120 is page x 70. Mirrored, the
// page begins at 0 and x stays 120.
QPointF toPage(QPointF p, const PageFrame &f) {
  return QPointF(f.isRtl ? p.x() : p.x() - f.rulerWidth, p.y());
}

bool isMonthLike(const PageFrame &f) {
  return f.isMonth() || f.view == CalendarView::timelineMonth;
}

// One day's width along a timeline's content.
double timelineDayWidth(const PageFrame &f) {
  // 1440 minutes over the slot length gives the slots of a day: 30-minute slots 40 wide make 48 *
  // 40 = 1920. The max keeps a slot length of 0 from dividing by zero.
  return f.slotHeight * (1440.0 / std::max(f.slotMinutes, 1));
}

// The time of day at page x of a timeline, to the minute, on date's day.
WallTime timelineTimeAt(const PageFrame &f, WallTime date, double x) {
  const double day = timelineDayWidth(f);
  const double hour = f.slotHeight * 60.0 / std::max(f.slotMinutes, 1);
  // The remainder within one day, whichever day x falls on. With 60-minute slots 50 wide a day is
  // 1200, so time x 1325 leaves 125, which is 2.5 hours, or 02:30.
  const double p = day > 0 ? std::fmod(f.timelineTimeX(x), day) : -1;
  // A point before the first day, or slots without width, gives midnight instead of a division by
  // zero.
  if (p < 0 || hour <= 0)
    return date.midnight();
  return date.midnight().plusSeconds(static_cast<std::int64_t>(std::round(p / hour * 60.0)) * 60);
}

// Compared by address, so view must be the layout's own placement and not a copy of it.
bool isInAllDayLayout(const CalendarPage &page, const ItemPlacement *view) {
  for (const ItemPlacement *v : page.allDayLayout().views())
    if (v == view)
      return true;
  return false;
}

} // namespace

AppointmentDrag::AppointmentDrag(CalendarPager &pager, InteractionContext &context)
    : pager_(pager), context_(context) {}

AppointmentDrag::~AppointmentDrag() = default;

TimelineAutoScroll &AppointmentDrag::ensureAutoScroll() {
  // Made again when the layout turned round: the edges swap.
  if (autoScroll_ && autoScrollRtl_ == current().frame().isRtl)
    return *autoScroll_;
  // Assigning a new helper below destroys the old one, whose destructor cancels its timer. The
  // hooks ask the drag and the current page afresh on each call, so a page change needs no new
  // helper; isRtl alone is stored as a value.
  autoScrollRtl_ = current().frame().isRtl;
  TimelineAutoScroll::Hooks h;
  h.dragRunning = [this] { return details_.appointmentView.has_value() && current().frame().isTimeline(); };
  h.shadowPosition = [this] { return details_.position.value(); };
  h.shadowWidth = [this] {
    return details_.appointmentView && details_.appointmentView->view.rect
               ? details_.appointmentView->view.rect->width()
               : 0.0;
  };
  h.pagerWidth = [this] { return logicalWidth(&pager_); };
  h.slotWidth = [this] { return current().frame().slotHeight; };
  h.scrollBar = [this] { return current().horizontalBar(); };
  h.allowNavigation = [this] { return context_.settings.allowViewNavigation; };
  // The shadow rests while the slots pass under it: its time follows.
  h.runDragUpdate = [this] {
    if (details_.appointmentView && details_.position.value())
      update(*details_.position.value(), lastPointer_);
  };
  h.movePage = [this](bool forward) {
    if (context_.movePage)
      context_.movePage(forward);
  };
  h.isRtl = current().frame().isRtl;
  autoScroll_ = std::make_unique<TimelineAutoScroll>(&pager_, std::move(h));
  return *autoScroll_;
}

CalendarPage &AppointmentDrag::current() const {
  return *pager_.page(0);
}

bool AppointmentDrag::dragEnabled() const {
  const CalendarView view = current().view();
  // The schedule has no drag, whatever the screen's flag says.
  if (view == CalendarView::schedule)
    return false;
  if (context_.settings.isMobilePlatform &&
      (view == CalendarView::month || view == CalendarView::timelineMonth))
    return false;
  return context_.settings.allowDragAndDrop;
}

ItemPlacement *AppointmentDrag::dragAppointment(QPointF press) {
  CalendarPage &page = current();
  // A page without interaction yields null, which handleLongPressStart takes as nothing to drag.
  if (!page.interaction())
    return nullptr;
  const PageFrame f = page.frame();
  return page.interaction()->taps().handleTouch(toPage(press, f), press, true);
}

// Fills the drag record from the pressed placement. The switch, the placement, its appointment and
// its rectangle must all be there; otherwise a leftover shadow is cleared and no drag starts.
void AppointmentDrag::handleLongPressStart(QPointF press, ItemPlacement *view) {
  if (!dragEnabled() || !view || !view->appointment || !view->rect) {
    details_.position.setValue(std::nullopt);
    return;
  }
  CalendarPage &page = current();
  page.interaction()->hover().removeAllWidgetHovering();
  const PageFrame f = page.frame();
  const double R = f.rulerWidth, H = f.headerHeight, A = f.allDayHeight, W = logicalWidth(&pager_);
  page.interaction()->hover().updateDraggingMouseCursor(true);
  details_.timeIntervalHeight = f.slotHeight;
  const bool allDayView = isInAllDayLayout(page, view);
  details_.appointmentView.emplace();
  details_.appointmentView->take(*view);
  grabOffset_.reset();
  const QRectF rect = *view->rect;
  // The shadow is held by its leading corner, the right one in a mirrored layout.
  // TimelineAutoScroll allows for that when it looks for the edges.
  const double L = f.isRtl ? rect.right() : rect.left();
  double F = rect.top() + H;
  QPointF grab;
  if (f.isTimeline()) {
    // The slots scroll sideways under the day header and the hour labels.
    grab = QPointF(L - f.timelineContentOrigin() + R - press.x(), F + f.timelineRulerHeight - press.y());
  } else if (f.isMonth()) {
    // The offset is measured from the pressed cell, not from the pointer. With W 700, a press at
    // 250 is in column 2; a bar starting at 0 gives -200, so the shadow keeps the pointer's place
    // within a cell, two columns earlier.
    const double C = W / 7;
    const int k = static_cast<int>(press.x() / C);
    grab = QPointF(L - k * C, F - press.y());
  } else {
    const int n = std::max(f.columnCount(), 1);
    const double C = (W - R) / n;
    if (!allDayView)
      F += A - f.scrollOffset;
    // Whole columns from the press back to the bar's start. With R 50, C 100, L 100 and a press at
    // 370 this is -220 / 100, cut to -2, so the offset is -250 and the shadow lies at 120, in the
    // bar's first column. The -R makes the result page x, which is why axes() takes off no ruler
    // for these views.
    const int k = static_cast<int>((L - press.x() + R) / C);
    grab = QPointF(-R + k * C, F - press.y());
    details_.timeSlotScroll = page.verticalBar();
    details_.visibleStartDate = f.dates.front();
    details_.allDayPanelHeight = A;
  }
  if (f.isMonth())
    details_.visibleStartDate = f.dates.front();
  grabOffset_ = grab;
  const CalendarItem &a = details_.appointmentView->item;
  const QPointF local = toPage(press, f);
  if (f.isTimeline()) {
    if (auto d = f.dateAt(local.x(), 0))
      details_.dragStartDate = timelineTimeAt(f, *d, local.x());
  } else if (f.isMonth()) {
    // The month keeps the time of day: the press day carries the start's
    // time, as every drop time will.
    if (auto d = f.dateAt(local.x(), local.y() - H))
      details_.dragStartDate = d->midnight().plusSeconds(a.actualStartTime.secondOfDay());
  } else {
    // A press above the slots passes -1 in place of a slot position, as an all-day bar has no time
    // of day.
    const bool inSlots = local.y() >= H + A;
    details_.dragStartDate = f.dateAt(local.x(), inSlots ? local.y() - H - A : -1);
  }
  // Kept apart from the copy's own flag, which crossAllDay rewrites during the drag; update()
  // needs to know how the item began.
  details_.isAllDayAtStart = a.isAllDay;
  details_.draggingTime = a.actualStartTime;
  details_.appointmentDuration = getDifference(a.actualStartTime, a.actualEndTime);
  details_.draggingDuration = details_.appointmentDuration;
  // Set after the fields above, so a listener finds the record filled.
  details_.position.setValue(press + grab);
  if (context_.settings.onDragStart)
    context_.settings.onDragStart(
        ItemDragStartInfo{CalendarViewOps::getAppointmentDetail(details_.appointmentView->original),
                          details_.dragStartDate.value_or(a.actualStartTime)});
}

void AppointmentDrag::handleLongPressMove(QPointF pointer) {
  if (!details_.appointmentView || !grabOffset_)
    return;
  const QPointF shadow = pointer + *grabOffset_;
  lastPointer_ = pointer;
  // The position goes in before check(), which reads the shadow through its hook.
  if (current().frame().isTimeline() && !context_.settings.isMobilePlatform) {
    details_.position.setValue(shadow);
    ensureAutoScroll().check();
  }
  details_.position.setValue(shadow);
  update(shadow, pointer);
}

// Turns the shadow's corner Q and the pointer P into the point that f.dateAt is asked for. y
// counts from the top of the cells or slots, so in the day views a negative y means the shadow is
// above the slots.
AppointmentDrag::Axes AppointmentDrag::axes(QPointF Q, QPointF P, const PageFrame &f) const {
  const double W = logicalWidth(&pager_), Hp = logicalHeight(&pager_);
  const double R = f.rulerWidth, H = f.headerHeight, A = f.allDayHeight;
  Axes out;
  if (f.isTimeline()) {
    out.x = std::clamp(Q.x() - R, 0.0, std::max(W - R - 1, 0.0));
    out.y = Q.y() - (H + f.timelineRulerHeight);
    // A timeline narrower than the page keeps the shadow on its content.
    const double content = timelineDayWidth(f) * static_cast<double>(f.dates.size());
    const double shadowWidth = details_.appointmentView && details_.appointmentView->view.rect
                                   ? details_.appointmentView->view.rect->width()
                                   : 0;
    // With content 600 wide and a shadow of 200, an x of 500 goes back to 400, where the shadow
    // still ends on the content.
    if (content < W - R && out.x + shadowWidth > content)
      out.x = std::max(content - shadowWidth, 0.0);
    return out;
  }
  if (f.isMonth()) {
    // The month takes its row from the shadow and its column from the pointer.
    out.y = std::clamp(Q.y(), H, Hp - 1) - H;
    out.x = f.isRtl ? std::min(P.x(), W) : std::max(P.x(), 0.0);
  } else {
    // The shadow's column, not the pointer's: a bar taken by its second
    // day lands where its outline shows, one column per column moved.
    // For a one-day piece the two are the same.
    out.x = f.isRtl ? P.x() : Q.x();
    if (out.x >= W - R)
      out.x = W - R - 1;
    out.y = Q.y() - (A + H);
  }
  out.x = std::clamp(out.x, 0.0, W - 1);
  return out;
}

// Makes the copy all-day or timed by where the shadow's top lies. It runs on each update of a day
// view, so the drag may cross the border back and forth; the lengths come from the source or the
// untouched original, not from an earlier crossing.
void AppointmentDrag::crossAllDay(QPointF Q, const PageFrame &f) {
  CalendarItem &r0 = details_.appointmentView->item;
  // What the application object says of itself, not of the drawn piece.
  std::optional<bool> entityAllDay;
  std::optional<std::int64_t> entityLength;
  // The index is checked first, since the record may have no source or point past its end; then
  // the original stands in. Invalid dates leave entityLength empty and the default length applies.
  if (r0.source && r0.sourceIndex >= 0 && r0.sourceIndex < r0.source->count()) {
    entityAllDay = r0.source->isAllDay(r0.sourceIndex);
    const QDateTime s = r0.source->getStartTime(r0.sourceIndex), e = r0.source->getEndTime(r0.sourceIndex);
    if (s.isValid() && e.isValid())
      entityLength = s.secsTo(e);
  } else {
    const CalendarItem &o = details_.appointmentView->original;
    entityAllDay = o.isAllDay;
    entityLength = getDifference(o.startTime, o.endTime);
  }
  const std::int64_t defaultLength = std::int64_t(context_.defaultTimedMinutes()) * 60;
  // With a header of 60 and a panel of 40, y 100 is already timed and 99 still all-day. An item
  // that was timed in the source keeps its length; an all-day one gets the default, 60 minutes
  // giving 3600 seconds.
  if (Q.y() >= f.allDayHeight + f.headerHeight) {
    std::int64_t length = defaultLength;
    if (entityAllDay && !*entityAllDay && entityLength)
      length = *entityLength;
    r0.isAllDay = false;
    r0.endTime = r0.startTime.plusSeconds(length);
    r0.actualEndTime = r0.actualStartTime.plusSeconds(length);
  } else {
    // The distance between the stored and the drawn start survives the cut to midnight, because
    // candidateAt takes it off the drop time.
    const std::int64_t offset = getDifference(r0.startTime, r0.actualStartTime);
    r0.isAllDay = true;
    r0.startTime = r0.startTime.midnight();
    r0.actualStartTime = r0.startTime.plusSeconds(offset);
    const CalendarItem &o = details_.appointmentView->original;
    if (entityAllDay && *entityAllDay && o.isAllDay) {
      // The engine's all-day records end on their last day: the drawn
      // record's own span is the item's, whatever the entity's convention.
      r0.endTime =
          addDays(r0.startTime, std::max<std::int64_t>(o.endTime.dayNumber() - o.startTime.dayNumber(), 0));
    } else if (entityAllDay && *entityAllDay && entityLength) {
      // A length of three whole days ends two days after the start, as the last day is part of the
      // span.
      r0.endTime = addDays(r0.startTime, std::max<std::int64_t>(wholeDays(*entityLength) - 1, 0));
    } else {
      // A timed item becomes a single all-day day.
      r0.endTime = r0.startTime;
    }
    r0.actualEndTime = r0.endTime;
  }
}

std::optional<WallTime> AppointmentDrag::candidateAt(QPointF Q, QPointF P, const PageFrame &f,
                                                     bool dropping) const {
  const CalendarItem &r0 = details_.appointmentView->item;
  Axes ax = axes(Q, P, f);
  // The copy's flag was settled by the last update, so the drop must agree with it: a y far above
  // the slots asks for a day and not for a slot.
  if (dropping && r0.isAllDay && !isMonthLike(f))
    ax.y = -10000;
  const std::optional<WallTime> d = f.dateAt(ax.x, ax.y);
  if (!d)
    return std::nullopt;
  // The month and the timeline month keep the time of day.
  if (isMonthLike(f))
    return d->midnight().plusSeconds(r0.actualStartTime.secondOfDay());
  if (f.isTimeline())
    return r0.isAllDay ? d->midnight() : timelineTimeAt(f, *d, ax.x);
  if (r0.isAllDay)
    return d->midnight();
  // When the drawn start is 09:30 and the stored one 09:00, a slot at 11:00 gives 10:30.
  const std::int64_t minutes = getDifference(r0.startTime, r0.actualStartTime) / 60;
  return d->plusSeconds(-minutes * 60);
}

void AppointmentDrag::update(QPointF Q, QPointF P) {
  CalendarPage &page = current();
  const PageFrame f = page.frame();
  // Has to come first: candidateAt and the shown length below read the flag it sets.
  if (f.isDayType())
    crossAllDay(Q, f);
  const CalendarItem &r0 = details_.appointmentView->item;
  const std::optional<WallTime> candidate = candidateAt(Q, P, f, false);
  if (!candidate)
    return;
  std::int64_t shown = details_.appointmentDuration;
  // A timed item over the panel shows one day, an all-day one over the slots the default minutes,
  // and one that is back where it began its own duration.
  if (f.isDayType()) {
    if (!r0.isAllDay)
      shown = details_.isAllDayAtStart ? std::int64_t(context_.defaultTimedMinutes()) * 60
                                       : details_.appointmentDuration;
    else
      shown = details_.isAllDayAtStart ? details_.appointmentDuration : WallTime::kDay;
  }
  // Compared before draggingTime is overwritten, so the click comes once per new time and not on
  // each pointer move.
  if (*candidate != details_.draggingTime)
    CalendarHaptics::feedback(HapticKind::selectionClick);
  details_.visibleStartDate = f.dates.front();
  // Moved and moved back, so the overlay repaints even at the same point.
  const QPointF at = details_.position.value().value_or(Q);
  details_.position.setValue(QPointF(at.x(), at.y() - 0.1));
  // Time and length change between the two notifications, so the second one paints with both.
  details_.draggingTime = *candidate;
  details_.draggingDuration = shown;
  details_.position.setValue(at);
  // An all-day item in a day view is tested with the first hour of its day only, so its length
  // does not count here.
  const std::int64_t span = r0.isAllDay && f.isDayType() ? 3600 : getDifference(r0.startTime, r0.endTime);
  const bool disabled = CalendarViewOps::isDraggingAppointmentHasDisabledCell(
      {}, *candidate, candidate->plusSeconds(span), isMonthLike(f), context_.settings.minDate,
      context_.settings.maxDate, f.slotMinutes);
  page.interaction()->hover().updateDisabledCellMouseCursor(disabled);
}

void AppointmentDrag::handleLongPressEnd(QPointF pointer) {
  if (!details_.appointmentView || !grabOffset_)
    return;
  if (autoScroll_)
    autoScroll_->cancel();
  const PageFrame f = current().frame();
  const QPointF Q = pointer + *grabOffset_;
  TakenAppointment &taken = *details_.appointmentView;
  CalendarItem &r0 = taken.item;
  const std::optional<WallTime> d = candidateAt(Q, pointer, f, true);
  const bool allDay = r0.isAllDay;
  // The details are gathered before reset(), which destroys the record that taken and o refer to.
  // The listener gets the original start and flag, and the source stays untouched.
  const auto refuse = [&] {
    const CalendarItem &o = taken.original;
    ItemDragEndInfo info{CalendarViewOps::getAppointmentDetail(o), o.exactStart(), o.isAllDay};
    reset();
    if (context_.settings.onDragEnd)
      context_.settings.onDragEnd(info);
  };
  if (!d) {
    refuse();
    return;
  }
  const WallTime start = allDay ? d->midnight() : *d;
  // The span the shadow showed, all-day rows included: a three-day bar
  // dropped on another day still lasts three days.
  const WallTime end = start.plusSeconds(getDifference(r0.startTime, r0.endTime));
  // The source stores converted times, while the callback at the end reports the unconverted
  // start.
  const WallTime zoneStart = convertTimeToAppointmentTimeZone(start, context_.timeZone, QString());
  const WallTime zoneEnd = convertTimeToAppointmentTimeZone(end, context_.timeZone, QString());
  if (CalendarViewOps::isDraggingAppointmentHasDisabledCell({}, zoneStart, zoneEnd, isMonthLike(f),
                                                            context_.settings.minDate,
                                                            context_.settings.maxDate, f.slotMinutes)) {
    refuse();
    return;
  }
  r0.startTime = zoneStart;
  r0.endTime = zoneEnd;
  r0.isAllDay = allDay;
  // A moved occurrence stands alone, as a resized one does: it no longer
  // repeats, and its series stays in the source for the screen to update
  // from the callback.
  const bool occurrence = r0.hasRule();
  if (occurrence || !r0.recurrenceId.isEmpty())
    r0.recurrenceRule.clear();
  // Copied out because reset() destroys r0. The drag is closed before the source changes, so
  // whatever reacts to the change finds no drag running.
  const CalendarItem changed = r0;
  reset();
  const std::any object = ItemSourceEdit::replace(context_.source, changed, occurrence);
  if (context_.settings.onDragEnd)
    context_.settings.onDragEnd(ItemDragEndInfo{object, start, allDay});
}

// May be called with no drag running. The page is checked because the pager may have none.
void AppointmentDrag::reset() {
  if (autoScroll_)
    autoScroll_->cancel();
  details_.appointmentView.reset();
  details_.position.setValue(std::nullopt);
  grabOffset_.reset();
  details_.timeIntervalHeight.reset();
  if (CalendarPage *page = pager_.page(0); page && page->interaction())
    page->interaction()->hover().updateDraggingMouseCursor(false);
}

// ---------------------------------------------------------------------------

TimelineAutoScroll::TimelineAutoScroll(QObject *context, Hooks hooks)
    : context_(context), hooks_(std::move(hooks)) {}

TimelineAutoScroll::~TimelineAutoScroll() {
  cancel();
}

// Clears the paging flag along with the timer, otherwise check() would refuse to start again.
void TimelineAutoScroll::cancel() {
  animation_.reset();
  if (timer_)
    Clock::instance().cancelTimer(timer_);
  timer_ = 0;
  paging_ = false;
}

// Start and end mean the left and right ends on screen, not times. A mirrored bar has 0 at its
// right end, so its left end is the maximum. Without a bar both hold, which leaves paging alone.
bool TimelineAutoScroll::atStart() const {
  QScrollBar *bar = hooks_.scrollBar();
  return !bar || (hooks_.isRtl ? bar->value() == bar->maximum() : bar->value() == 0);
}

bool TimelineAutoScroll::atEnd() const {
  QScrollBar *bar = hooks_.scrollBar();
  return !bar || (hooks_.isRtl ? bar->value() == 0 : bar->value() == bar->maximum());
}

TimelineAutoScroll::Edge TimelineAutoScroll::scrollEdge() const {
  if (!hooks_.dragRunning() || !hooks_.shadowPosition())
    return Edge::none;
  const QPointF Q = *hooks_.shadowPosition();
  // Q is the right corner when mirrored, so taking off the width gives the left edge. With a pager
  // 800 wide and a shadow of 100, Q.x 700 reaches the right edge, or 800 when mirrored.
  const double w0 = hooks_.shadowWidth(), e = hooks_.isRtl ? w0 : 0;
  if (Q.x() - e <= 0 && !atStart())
    return Edge::backward;
  if (Q.x() + w0 - e >= hooks_.pagerWidth() && !atEnd())
    return Edge::forward;
  return Edge::none;
}

TimelineAutoScroll::Edge TimelineAutoScroll::pagingEdge() const {
  if (!hooks_.dragRunning() || !hooks_.shadowPosition() || !hooks_.allowNavigation())
    return Edge::none;
  const QPointF Q = *hooks_.shadowPosition();
  const double w0 = hooks_.shadowWidth(), e = hooks_.isRtl ? w0 : 0;
  if (Q.x() + w0 - e >= hooks_.pagerWidth() && atEnd())
    return Edge::forward;
  // The cut makes a left edge at 0.9 count as touching, whereas scrolling asks for 0 or less.
  if (std::trunc(Q.x() - e) < 1 && atStart())
    return Edge::backward;
  return Edge::none;
}

void TimelineAutoScroll::check() {
  if (!hooks_.dragRunning())
    return;
  // A running chain reads the position itself, so more moves must not start a second one.
  if (timer_ || paging_)
    return;
  const Edge edge = scrollEdge();
  if (edge == Edge::none) {
    checkPaging();
    return;
  }
  // The clock may outlive the helper; the weak pointer tells the callback so before it touches
  // this.
  std::weak_ptr<int> alive = alive_;
  timer_ = Clock::instance().startTimer(kAutoScrollDelayMs, context_, [this, alive] {
    if (!alive.lock())
      return;
    const Edge now = scrollEdge();
    if (now == Edge::none) {
      // Cleared first, as checkPaging returns while a timer is set.
      timer_ = 0;
      checkPaging();
      return;
    }
    step(now == Edge::forward);
  });
}

void TimelineAutoScroll::step(bool forward) {
  QScrollBar *bar = hooks_.scrollBar();
  if (!bar) {
    timer_ = 0;
    return;
  }
  // Moving right raises the value of a plain bar and lowers that of a mirrored one.
  const int dir = (forward ? 1 : -1) * (hooks_.isRtl ? -1 : 1);
  const int target = std::clamp(bar->value() + dir * toWindow(hooks_.slotWidth()), 0, bar->maximum());
  const int from = bar->value();
  QPointer<QScrollBar> guard(bar);
  std::weak_ptr<int> alive = alive_;
  // One slot along the ease-in-out curve; the drag time follows once the
  // step has landed.
  animation_ = std::make_unique<ClockAnimation>(kScrollStepMs, context_, [this, guard, from, target] {
    if (guard && animation_)
      guard->setValue(from + static_cast<int>(std::lround((target - from) * animation_->curvedValue())));
  });
  animation_->setCurve(ClockAnimation::easeInOut());
  animation_->forward();
  // Lasts as long as the animation, then sets the exact target, so the drag update reads a settled
  // position. While the shadow stays at an edge the next step follows without a new pause.
  timer_ = Clock::instance().startTimer(kScrollStepMs, context_, [this, alive, guard, target] {
    if (!alive.lock())
      return;
    if (guard)
      guard->setValue(target);
    if (!hooks_.dragRunning()) {
      timer_ = 0;
      return;
    }
    hooks_.runDragUpdate();
    const Edge now = scrollEdge();
    if (now == Edge::none) {
      timer_ = 0;
      checkPaging();
      return;
    }
    step(now == Edge::forward);
  });
}

void TimelineAutoScroll::checkPaging() {
  if (paging_ || timer_)
    return;
  const Edge edge = pagingEdge();
  if (edge == Edge::none)
    return;
  paging_ = true;
  std::weak_ptr<int> alive = alive_;
  timer_ = Clock::instance().startTimer(kPagingMs, context_, [this, alive, edge] {
    if (alive.lock())
      tick(edge == Edge::forward);
  });
}

void TimelineAutoScroll::tick(bool forward) {
  timer_ = 0;
  const Edge now = pagingEdge();
  // The shadow must still be at the same edge after the full second. Leaving it, or changing
  // sides, ends the chain until the next move calls check().
  if (now == Edge::none || (now == Edge::forward) != forward) {
    paging_ = false;
    return;
  }
  // The right edge leads to the later period, but to the earlier one when mirrored.
  hooks_.movePage(forward != hooks_.isRtl);
  hooks_.runDragUpdate();
  std::weak_ptr<int> alive = alive_;
  timer_ = Clock::instance().startTimer(kPagingMs, context_, [this, alive, forward] {
    if (alive.lock())
      tick(forward);
  });
}

void positionTimelineView(const std::array<QScrollBar *, 3> &pages, int current, bool isScrolledToEnd) {
  // The three pages form a ring: for current 0 the earlier is 2 and the later 1. Adding 2 instead
  // of taking off 1 keeps the index from going negative.
  QScrollBar *before = pages[static_cast<std::size_t>((current + 2) % 3)];
  QScrollBar *after = pages[static_cast<std::size_t>((current + 1) % 3)];
  if (before)
    before->setValue(isScrolledToEnd ? before->maximum() : 0);
  if (after)
    after->setValue(0);
}

} // namespace zarizo
