/*
 * Turns mouse events and forwarded touch points into at most one gesture at a time. A press only
 * records its place and becomes pending; the mouse's drag distance or the touch timer then makes
 * beginGesture choose a resize, a drag, a sweep or an idle hold, and later moves and the release
 * go to the helper chosen. A release while still pending is a tap. Points travel in the pager's
 * logical units and are converted to the current page's own coordinates where a page handler needs
 * them.
 */
#include "components/calendar/view/pager_interaction.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/page_interaction.h"
#include "components/calendar/view/sync_scroll_group.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>

namespace zarizo {

CalendarPagerInteraction::CalendarPagerInteraction(CalendarPager &pager)
    : QObject(&pager), pager_(pager), drag_(pager, context_), create_(pager, context_),
      dragOverlay_(new DragOverlay(drag_.details(), &paintDragOverlay, &DragShadowPainter::boxes, &pager)),
      createOverlay_(new CreateOverlay(create_.details(), &CreateShadowPainter::paint,
                                       &CreateShadowPainter::boxes, &pager)),
      inboxOverlay_(new InboxOverlay(create_.inboxDetails(), &InboxShadowPainter::paint,
                                     &InboxShadowPainter::boxes, &pager)) {
  // A new page layout and a scroll of the shared hours both end in refreshHover, since either can
  // put another slot under a pointer that did not move.
  context_.scrollGroup = &pager.scrollGroup();
  context_.pageLaidOut = [this] { refreshHover(); };
  scrolled_ =
      pager.scrollGroup().offsetNotifier().listen([this](const auto &, const auto &) { refreshHover(); });
}

void CalendarPagerInteraction::refreshHover() {
  // An empty hoverAt_ means that no pointer rests over the current page. From the press on, the
  // hover stays as it was, because beginGesture reads the cursor it left to tell a resize from a
  // drag.
  if (!hoverAt_ || gesture_ != Gesture::none)
    return;
  CalendarPage *page = pager_.page(0);
  if (!page || !page->interaction())
    return;
  // The slot under the same point may have a new size: worked out afresh.
  CalendarHover &hover = page->interaction()->hover();
  hover.removeAllWidgetHovering();
  hover.updatePointerHover(toCurrentPage(*hoverAt_));
}

CalendarPagerInteraction::~CalendarPagerInteraction() {
  // The timer's callback refers to this object, so it is cancelled before the members go.
  if (longPress_)
    Clock::instance().cancelTimer(longPress_);
}

void CalendarPagerInteraction::watch(QWidget *widget) {
  widget->installEventFilter(this);
  // Without tracking Qt sends moves only while a button is held, and hover would get none.
  widget->setMouseTracking(true);
}

void CalendarPagerInteraction::attachPage(CalendarPage *page) {
  page->attachInteraction(context_, &pager_);
  watch(page);
  // The search takes in children of children, but only those that exist now; a widget added to the
  // page later needs its own watch().
  for (QWidget *w : page->findChildren<QWidget *>())
    watch(w);
}

// The ruler width comes in window pixels: 90 at a zoom of 1.5 is kept as 60. All three page slots
// have to hold a page by now; only a page's interaction may be absent.
void CalendarPagerInteraction::place(const QRect &pageArea, double rulerWidth) {
  // The overlays sit in window pixels and paint in logical units.
  context_.rulerWidth = rulerWidth / calendarZoom();
  // Raised one after the other, so the inbox overlay ends above the create overlay, and that above
  // the drag overlay.
  for (QWidget *o : {static_cast<QWidget *>(dragOverlay_), static_cast<QWidget *>(createOverlay_),
                     static_cast<QWidget *>(inboxOverlay_)}) {
    o->setGeometry(pageArea);
    o->raise();
  }
  for (int role = -1; role <= 1; ++role)
    if (CalendarPageInteraction *pi = pager_.pageSlot(role)->interaction())
      pi->placeOverlay(QRect(0, 0, pager_.width(), pager_.height()));
  refreshProps();
}

// Copies the current page's frame into one set of properties for all three overlays. The copy does
// not follow the page, so this has to run again when the frame, the settings or the current page
// change.
void CalendarPagerInteraction::refreshProps() {
  CalendarPage *page = pager_.page(0);
  const PageFrame f = page->frame();
  OverlayProps p;
  p.view = f.view;
  p.isRtl = f.isRtl;
  p.allDayPanelHeight = f.allDayHeight;
  p.viewHeaderHeight = f.headerHeight;
  p.timeLabelWidth = f.rulerWidth;
  p.width = f.width;
  p.height = f.height;
  p.monthDisplayCount = context_.settings.monthSettings.appointmentDisplayCount;
  // Other views leave the dates and the ruler height at their defaults.
  if (f.isTimeline()) {
    p.dates = f.dates;
    p.timelineRulerHeight = f.timelineRulerHeight;
  }
  p.texts = context_.settings.texts;
  dragOverlay_->setProps(p);
  createOverlay_->setProps(p);
  inboxOverlay_->setProps(p);
  if (page->interaction())
    page->interaction()->refreshOverlayProps();
}

QPointF CalendarPagerInteraction::toPager(QWidget *w, QPointF p) const {
  // Only the widget's origin goes through the whole-pixel mapping; p is added after it, so the
  // fraction of the pointer position is kept.
  return toLogical(QPointF(w->mapTo(&pager_, QPoint(0, 0))) + p);
}

QPointF CalendarPagerInteraction::toCurrentPage(QPointF pagerPoint) const {
  CalendarPage *page = pager_.page(0);
  return pagerPoint - toLogical(QPointF(page->mapTo(&pager_, QPoint(0, 0))));
}

// Null for a watched widget outside the three pages. A widget is not its own ancestor in Qt, hence
// the separate test for the page itself.
CalendarPage *CalendarPagerInteraction::pageOf(QWidget *w) const {
  for (int role = -1; role <= 1; ++role) {
    CalendarPage *page = pager_.pageSlot(role);
    if (w == page || page->isAncestorOf(w))
      return page;
  }
  return nullptr;
}

bool CalendarPagerInteraction::eventFilter(QObject *watched, QEvent *event) {
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w)
    return false;
  // A handler that returns true keeps the event from the widget. Presses and taps pass through;
  // the moves and the release of a running gesture do not.
  switch (event->type()) {
  // The second press of a double click arrives as a double-click event:
  // it is a press like any other (the screens time their double taps).
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    return onPress(w, static_cast<QMouseEvent *>(event));
  case QEvent::MouseMove:
    return onMove(w, static_cast<QMouseEvent *>(event));
  case QEvent::MouseButtonRelease:
    return onRelease(w, static_cast<QMouseEvent *>(event));
  case QEvent::Leave:
    // Leave also comes when the pointer passes from one widget of the page to another, so the
    // cursor position decides whether it has left the page as a whole.
    if (gesture_ == Gesture::none)
      if (CalendarPage *page = pageOf(w); page && page == pager_.page(0) && page->interaction() &&
                                          !page->rect().contains(page->mapFromGlobal(QCursor::pos()))) {
        hoverAt_.reset();
        page->interaction()->hover().pointerExit();
      }
    return false;
  default:
    return false;
  }
}

bool CalendarPagerInteraction::onPress(QWidget *w, QMouseEvent *e) {
  if (e->button() != Qt::LeftButton)
    return false;
  const QPointingDevice *device = e->pointingDevice();
  // A mouse event that Qt made from a touch screen still names that device, and so waits for the
  // long press as a touch does.
  press(toPager(w, e->position()), e->globalPosition(),
        device && device->type() == QInputDevice::DeviceType::TouchScreen);
  return false;
}

void CalendarPagerInteraction::touchPress(QPointF pagerPoint, QPointF global) {
  press(pagerPoint, global, true);
}

bool CalendarPagerInteraction::touchMove(QPointF pagerPoint, QPointF global) {
  if (gesture_ == Gesture::none)
    return false;
  move(pagerPoint, global);
  return isGestureRunning();
}

void CalendarPagerInteraction::touchRelease(QPointF pagerPoint, QPointF global) {
  if (gesture_ != Gesture::none)
    release(pagerPoint, global);
}

void CalendarPagerInteraction::cancelTouch() {
  if (gesture_ == Gesture::none)
    return;
  // A gesture that already runs ends where the finger last was.
  if (isGestureRunning())
    release(lastLocal_, lastGlobal_);
  // A pending press must not go through release, which would turn it into a tap; only its timer
  // and state are dropped.
  cancelLongPress();
  gesture_ = Gesture::none;
}

bool CalendarPagerInteraction::isGestureRunning() const {
  // Idle counts as running: the gesture has begun with nothing to move, yet it still holds the
  // pointer, so no swipe starts under it.
  return gesture_ == Gesture::drag || gesture_ == Gesture::create || gesture_ == Gesture::resize ||
         gesture_ == Gesture::idle;
}

void CalendarPagerInteraction::cancelLongPress() {
  if (longPress_) {
    Clock::instance().cancelTimer(longPress_);
    longPress_ = 0;
  }
}

void CalendarPagerInteraction::press(QPointF p, QPointF global, bool touch) {
  cancelLongPress();
  press_ = lastLocal_ = p;
  pressGlobal_ = lastGlobal_ = global;
  touch_ = touch;
  gesture_ = Gesture::pending;
  if (touch_) {
    // A touch moves an appointment only after a long press; a quick
    // touch drag belongs to paging.
    std::weak_ptr<int> alive = alive_;
    // The callback has only a weak hold on alive_ and returns before touching a member if the
    // object has gone.
    longPress_ = Clock::instance().startTimer(kLongPressMs, this, [this, alive] {
      if (!alive.lock())
        return;
      longPress_ = 0;
      if (gesture_ == Gesture::pending)
        beginGesture();
    });
  }
}

// Settles what a pending press becomes. It looks at the press point, not at where the pointer is
// now, and tries a resize first, then the appointment there, then empty space. A resize that
// refuses to start falls through to the drag.
void CalendarPagerInteraction::beginGesture() {
  CalendarPage *page = pager_.page(0);
  CalendarPageInteraction *pi = page->interaction();
  if (!pi) {
    gesture_ = Gesture::idle;
    return;
  }
  // A resize is mouse only, under the cursor the hover left.
  if (!touch_ && isResizeCursor(pi->hover().cursor()) && pi->resize().start(toCurrentPage(press_))) {
    gesture_ = Gesture::resize;
    return;
  }
  if (touch_)
    CalendarHaptics::feedback(HapticKind::medium);
  ItemPlacement *view = drag_.dragAppointment(press_);
  if (view) {
    drag_.handleLongPressStart(press_, view);
    // The drag may decline this appointment; the gesture then stays idle until the release instead
    // of becoming a sweep.
    gesture_ = drag_.isDragging() ? Gesture::drag : Gesture::idle;
    return;
  }
  create_.handleAppointmentCreateStart(press_);
  gesture_ = Gesture::create;
}

bool CalendarPagerInteraction::onMove(QWidget *w, QMouseEvent *e) {
  const QPointF p = toPager(w, e->position());
  // Without the left button, or without a press seen here, the move is hover. The place is stored
  // so that refreshHover can repeat it later.
  if (!(e->buttons() & Qt::LeftButton) || gesture_ == Gesture::none) {
    CalendarPage *page = pageOf(w);
    if (page && page == pager_.page(0) && page->interaction()) {
      hoverAt_ = p;
      page->interaction()->hover().updatePointerHover(toCurrentPage(p));
    }
    return false;
  }
  return move(p, e->globalPosition());
}

bool CalendarPagerInteraction::move(QPointF p, QPointF global) {
  lastLocal_ = p;
  lastGlobal_ = global;
  if (gesture_ == Gesture::pending) {
    // Movement alone does not start a touch gesture; the timer does.
    if (touch_)
      return false;
    // With a drag distance of 10, a move by (6, 3) counts 9 and stays pending, while (6, 4) counts
    // 10 and begins the gesture. The same move then runs on into the switch as its first step.
    if ((p - press_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
      return false;
    beginGesture();
  }
  switch (gesture_) {
  case Gesture::drag:
    drag_.handleLongPressMove(p);
    return true;
  case Gesture::create:
    create_.handleAppointmentCreateMove(p);
    return true;
  case Gesture::resize:
    pager_.page(0)->interaction()->resize().update(toCurrentPage(p));
    return true;
  default:
    return gesture_ == Gesture::idle;
  }
}

bool CalendarPagerInteraction::onRelease(QWidget *w, QMouseEvent *e) {
  if (e->button() != Qt::LeftButton)
    return false;
  return release(toPager(w, e->position()), e->globalPosition());
}

bool CalendarPagerInteraction::release(QPointF p, QPointF global) {
  cancelLongPress();
  // Cleared before the helpers run, since refreshHover does nothing while a gesture is set. A
  // second release finds none and returns false.
  const Gesture gesture = std::exchange(gesture_, Gesture::none);
  // Hover froze where the gesture began; the mouse now rests where it let
  // go, and the hover is taken there once the gesture has ended.
  const auto hoverWhereReleased = [this, p] {
    // A lifted finger leaves no pointer resting on the page.
    if (touch_)
      return;
    hoverAt_ = p;
    refreshHover();
  };
  switch (gesture) {
  case Gesture::drag:
    if (touch_)
      CalendarHaptics::feedback(HapticKind::light);
    drag_.handleLongPressEnd(p);
    hoverWhereReleased();
    return true;
  case Gesture::create:
    create_.handleAppointmentCreateEnd(p, global);
    hoverWhereReleased();
    return true;
  case Gesture::resize:
    pager_.page(0)->interaction()->resize().end();
    hoverWhereReleased();
    return true;
  case Gesture::pending: {
    CalendarPage *page = pager_.page(0);
    // The tap counts where the press was, not where the release came. Passing false for press mode
    // lets the handler raise it.
    if (page->interaction())
      page->interaction()->taps().handleTouch(toCurrentPage(press_), pressGlobal_, false);
    return false;
  }
  default:
    return gesture == Gesture::idle;
  }
}

} // namespace zarizo

#include "moc_pager_interaction.cpp"
