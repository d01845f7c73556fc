#pragma once

#include "components/calendar/view/interaction_context.h"
#include "components/calendar/view/interaction_records.h"
#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class CalendarPage;
class ClockAnimation;

// Stretching one appointment's start or end with the mouse on one page:
// vertical in the time slots, horizontal in the all-day panel and on month
// pages. It runs only when the hover left a resize cursor on the page,
// and that cursor names the edge. Points are page coordinates.
class AppointmentResize {
public:
  AppointmentResize(CalendarPage &page, InteractionContext &context);
  ~AppointmentResize();

  // Starts where the cursor and the appointment under the point agree;
  // false when nothing starts.
  bool start(QPointF local);
  void update(QPointF local);
  void end();

  bool isResizing() const { return details_.resizingView.has_value(); }
  ResizingPaintDetails &details() { return details_; }
  std::optional<double> resizeLimit() const { return limit_; }
  bool autoScrollPending() const { return autoScrollTimer_ != 0; }

  // The limits: the position the dragged edge may not cross.
  static double verticalLimit(bool endEdge, const QRectF &rect, double scroll, double allDay, double header,
                              double slotHeight);

private:
  enum class Mode { vertical, allDay, month, timeline };
  // The edge's time at page x of a timeline: to the minute, or the day in
  // the timeline month (keeping the edge's time of day).
  std::optional<WallTime> timelineTimeAt(double x, WallTime keep) const;
  CursorKind edge() const;
  bool endEdge() const;
  void computeLimit();
  double clamp(double v) const;
  void updateVerticalTime(double y);
  void autoScrollDay(double y);
  void autoScrollFire();
  void autoScrollStep(bool down);
  void commit(WallTime start, WallTime end, bool dateLevel);
  void reset();
  void cancelTimer();
  // A timeline edge held within 6 pixels of the page's end (or at its
  // start) scrolls one slot per 100 ms step after 200 ms; -1, 0 or 1.
  int timelineScrollTrigger(double x) const;
  void autoScrollTimeline(double x);
  void timelineScrollStep(bool forward);

  CalendarPage &page_;
  InteractionContext &context_;
  ResizingPaintDetails details_;
  Mode mode_ = Mode::vertical;
  CursorKind edge_ = CursorKind::basic;
  std::optional<double> limit_;
  Clock::TimerId autoScrollTimer_ = 0;
  std::unique_ptr<ClockAnimation> timelineScroll_;
  bool stepping_ = false;
  QPointer<QObject> guard_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Paints the would-be shape of the appointment being resized, and the time
// its dragged edge points to in the time ruler; repaints on every move of
// the record's pointer position.
class ResizeOverlay : public QWidget {
  Q_OBJECT
public:
  ResizeOverlay(ResizingPaintDetails &details, QWidget *parent = nullptr);

  struct Props {
    CalendarView view = CalendarView::week;
    bool isRtl = false;
    double allDayPanelHeight = 0;
    double viewHeaderHeight = 0;
    double scrollOffset = 0;
    double contentOrigin = 0; // a timeline's content x at page x 0
    double timeLabelWidth = 0;
    double timeIntervalHeight = 40;
    int columnCount = 7;
    CursorKind cursor = CursorKind::basic;
    QString indicatorFormat; // empty: no time label
    friend bool operator==(const Props &, const Props &) = default;
  };
  void setProps(const Props &props) {
    if (props_ == props)
      return;
    props_ = props;
    update();
  }
  // The outlines, in overlay coordinates (tests read them).
  static std::vector<QRectF> boxes(const ResizingPaintDetails &d, const Props &p, QSizeF size);
  static void paintShadow(QPainter &painter, const ResizingPaintDetails &d, const Props &p, QSizeF size);
  const Props &props() const { return props_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void pointerMoved();

  ResizingPaintDetails &details_;
  Props props_;
  Subscription sub_;
  QRect painted_;
};

} // namespace zarizo
