#pragma once

#include "components/calendar/view/appointment_drag.h"
#include "components/calendar/view/create_sweep.h"
#include "components/calendar/view/interaction_context.h"
#include "components/calendar/view/interaction_overlays.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QMouseEvent;

namespace zarizo {

class CalendarPage;
class CalendarPager;

// The pager's pointer gestures: a mouse pan that starts once the pointer
// has moved the platform's drag distance (a touch after a long press)
// moves the appointment under the press, resizes it under a resize
// cursor, or sweeps out a new one on empty space; a press and release
// without such a move is a tap. Moves without a button are hover.
class CalendarPagerInteraction : public QObject {
  Q_OBJECT
public:
  static constexpr int kLongPressMs = 500;

  explicit CalendarPagerInteraction(CalendarPager &pager);
  ~CalendarPagerInteraction() override;

  InteractionContext &context() { return context_; }
  AppointmentDrag &drag() { return drag_; }
  CreateSweep &create() { return create_; }
  DragOverlay *dragOverlay() const { return dragOverlay_; }
  CreateOverlay *createOverlay() const { return createOverlay_; }
  InboxOverlay *inboxOverlay() const { return inboxOverlay_; }

  // Watches the widgets of a page (and the ruler corner) for the pointer.
  void watch(QWidget *widget);
  void attachPage(CalendarPage *page);
  // The pager placed its children: overlays follow the page area.
  void place(const QRect &pageArea, double rulerWidth);
  void refreshProps();

  // Touch reaches the calendar as touch events, since it pages with a
  // sideways finger; it hands each one-finger sequence on here (points in
  // the pager's logical units). A long press starts a drag or a sweep, a
  // touch that lifts without moving far is a tap.
  void touchPress(QPointF pagerPoint, QPointF global);
  // True while a drag or a sweep has the finger: no swipe may start.
  bool touchMove(QPointF pagerPoint, QPointF global);
  void touchRelease(QPointF pagerPoint, QPointF global);
  // The sequence turned into a swipe (or was cancelled): no tap, no long
  // press, and a running gesture ends where it is.
  void cancelTouch();
  // A drag, a sweep or a resize holds the pointer; swipes wait.
  bool isGestureRunning() const;
  // The hours moved or were laid out anew under a resting pointer (the
  // wheel, a zoom): the hover follows what now lies under it.
  void refreshHover();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  enum class Gesture { none, pending, drag, create, resize, idle };
  bool onPress(QWidget *w, QMouseEvent *e);
  bool onMove(QWidget *w, QMouseEvent *e);
  bool onRelease(QWidget *w, QMouseEvent *e);
  void press(QPointF p, QPointF global, bool touch);
  bool move(QPointF p, QPointF global);
  bool release(QPointF p, QPointF global);
  void cancelLongPress();
  void beginGesture();
  // Pointer positions in logical units (the pages lay out in them).
  QPointF toPager(QWidget *w, QPointF p) const;
  QPointF toCurrentPage(QPointF pagerPoint) const;
  CalendarPage *pageOf(QWidget *w) const;

  CalendarPager &pager_;
  InteractionContext context_;
  AppointmentDrag drag_;
  CreateSweep create_;
  DragOverlay *dragOverlay_;
  CreateOverlay *createOverlay_;
  InboxOverlay *inboxOverlay_;
  Gesture gesture_ = Gesture::none;
  bool touch_ = false;
  QPointF press_, pressGlobal_;
  QPointF lastLocal_, lastGlobal_;
  // Where the pointer rests over the pages (pager units), while it does.
  std::optional<QPointF> hoverAt_;
  Subscription scrolled_;
  Clock::TimerId longPress_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
