#pragma once

#include "components/calendar/view/appointment_drag.h"
#include "components/calendar/view/create_sweep.h"
#include "components/calendar/view/interaction_context.h"
#include "components/calendar/view/interaction_overlays.h"
#include "platform/async/clock.h"

#include <QObject>
#include <QPointer>

#include <memory>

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

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  enum class Gesture { none, pending, drag, create, resize, idle };
  bool onPress(QWidget *w, QMouseEvent *e);
  bool onMove(QWidget *w, QMouseEvent *e);
  bool onRelease(QWidget *w, QMouseEvent *e);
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
  Clock::TimerId longPress_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
