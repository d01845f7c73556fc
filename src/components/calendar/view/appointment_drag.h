#pragma once

#include "components/calendar/view/interaction_context.h"
#include "components/calendar/view/interaction_records.h"
#include "platform/async/clock.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class QScrollBar;

namespace zarizo {
class ClockAnimation;
}

namespace zarizo {

class CalendarPage;
class CalendarPager;
class TimelineAutoScroll;

// Moving an appointment to another time or day. The record copies the
// drawn appointment at the start and the drag changes only that copy, so
// the page keeps drawing the original until an accepted drop has replaced
// it in the data source. Points are pager coordinates.
class AppointmentDrag {
public:
  AppointmentDrag(CalendarPager &pager, InteractionContext &context);
  ~AppointmentDrag();

  DragPaintDetails &details() { return details_; }
  const std::optional<QPointF> &grabOffset() const { return grabOffset_; }
  bool isDragging() const { return details_.appointmentView.has_value(); }

  // Press mode of the current page's tap handler: the drawn appointment
  // under the press (selected like a tap, without onTap).
  ItemPlacement *dragAppointment(QPointF press);
  // The drag switch: off on month pages of a phone, else the screen's flag.
  bool dragEnabled() const;
  void handleLongPressStart(QPointF press, ItemPlacement *view);
  void handleLongPressMove(QPointF pointer);
  void handleLongPressEnd(QPointF pointer);
  void reset();
  // The scrolling and paging of a timeline under a shadow at its edge;
  // made with the first timeline drag.
  TimelineAutoScroll *autoScroll() const { return autoScroll_.get(); }

private:
  TimelineAutoScroll &ensureAutoScroll();
  struct Axes {
    double x = 0, y = 0;
  };
  CalendarPage &current() const;
  Axes axes(QPointF shadow, QPointF pointer, const PageFrame &f) const;
  void crossAllDay(QPointF shadow, const PageFrame &f);
  std::optional<WallTime> candidateAt(QPointF shadow, QPointF pointer, const PageFrame &f,
                                      bool dropping) const;
  void update(QPointF shadow, QPointF pointer);

  CalendarPager &pager_;
  InteractionContext &context_;
  DragPaintDetails details_;
  std::optional<QPointF> grabOffset_;
  QPointF lastPointer_;
  std::unique_ptr<TimelineAutoScroll> autoScroll_;
  bool autoScrollRtl_ = false;
};

// While a dragged shadow rests at the edge of a timeline, the timeline
// scrolls one slot per 100 ms step after a 200 ms pause, and when it cannot
// scroll further the pager moves one period per second. Runs on the
// process clock.
class TimelineAutoScroll {
public:
  struct Hooks {
    std::function<bool()> dragRunning;
    std::function<std::optional<QPointF>()> shadowPosition; // Q
    std::function<double()> shadowWidth;                    // w0
    std::function<double()> pagerWidth;                     // W
    std::function<double()> slotWidth;                      // S
    std::function<QScrollBar *()> scrollBar;                // the current page's
    std::function<bool()> allowNavigation;
    std::function<void()> runDragUpdate;
    std::function<void(bool forward)> movePage;
    bool isRtl = false;
  };
  TimelineAutoScroll(QObject *context, Hooks hooks);
  ~TimelineAutoScroll();

  // Called on every move of a timeline drag.
  void check();
  void cancel();
  bool timerRunning() const { return timer_ != 0 || paging_; }
  bool isPaging() const { return paging_; }

private:
  enum class Edge { none, backward, forward };
  Edge scrollEdge() const;
  Edge pagingEdge() const;
  bool atStart() const;
  bool atEnd() const;
  void step(bool forward);
  void checkPaging();
  void tick(bool forward);

  QObject *context_;
  Hooks hooks_;
  Clock::TimerId timer_ = 0;
  std::unique_ptr<ClockAnimation> animation_;
  bool paging_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Jumps the neighbours of the current timeline page to the ends they show
// first after a move: the earlier page to its end (or its start), the later
// one to its start. A mirrored timeline's scroll also starts at 0 (its
// content's right end, where its first time is drawn), so the two
// directions are one.
void positionTimelineView(const std::array<QScrollBar *, 3> &pages, int current, bool isScrolledToEnd = true);

} // namespace zarizo
