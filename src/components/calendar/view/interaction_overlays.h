#pragma once

#include "components/calendar/view/interaction_frame.h"
#include "components/calendar/view/interaction_records.h"

#include <QWidget>

#include <vector>

namespace zarizo {

// What the three pager overlays are told of the current page. They lie
// over the pages (from the ruler's edge), take no pointer input and
// repaint alone on every move of their record's position.
struct OverlayProps {
  CalendarView view = CalendarView::week;
  bool isRtl = false;
  double textScaleFactor = 1;
  double allDayPanelHeight = 0; // used when the record carries none
  double viewHeaderHeight = 0;
  double timeLabelWidth = 0; // the ruler left of the overlay
  double width = 0;
  double height = 0;
  int monthDisplayCount = 3;
  // A timeline's dates side by side and its hour labels above the slots.
  std::vector<WallTime> dates;
  double timelineRulerHeight = 0;
  CreateShadowTexts texts;
  friend bool operator==(const OverlayProps &a, const OverlayProps &b) {
    return a.view == b.view && a.dates == b.dates && a.timelineRulerHeight == b.timelineRulerHeight &&
           a.isRtl == b.isRtl && a.textScaleFactor == b.textScaleFactor &&
           a.allDayPanelHeight == b.allDayPanelHeight && a.viewHeaderHeight == b.viewHeaderHeight &&
           a.timeLabelWidth == b.timeLabelWidth && a.width == b.width && a.height == b.height &&
           a.monthDisplayCount == b.monthDisplayCount && a.texts.newEvent == b.texts.newEvent &&
           a.texts.newTask == b.texts.newTask;
  }
};

// The dragged appointment's would-be place: one outline per day column or
// week row, with the would-be time and the subject.
struct DragShadowPainter {
  // The boxes it draws, in overlay coordinates (tests read them).
  static std::vector<QRectF> boxes(const DragPaintDetails &d, const OverlayProps &p);
  static void paint(QPainter &painter, const DragPaintDetails &d, const OverlayProps &p);
};

struct CreateShadowPainter {
  static std::vector<QRectF> boxes(const CreatePaintDetails &d, const OverlayProps &p);
  // Stores what a paint would store in shadowRect now (nothing when no box
  // would be drawn), for a caller that cannot wait for the paint.
  static void storeShadowRect(CreatePaintDetails &d, const OverlayProps &p);
  // Writes the last box into shadowRect, relative to the pointer.
  static void paint(QPainter &painter, CreatePaintDetails &d, const OverlayProps &p);
};

struct InboxShadowPainter {
  static std::vector<QRectF> boxes(const InboxDragPaintDetails &d, const OverlayProps &p);
  static void storeShadowRect(InboxDragPaintDetails &d, const OverlayProps &p);
  static void paint(QPainter &painter, InboxDragPaintDetails &d, const OverlayProps &p);
};

template <class Record> class ShadowOverlay : public QWidget {
public:
  using PaintFn = void (*)(QPainter &, Record &, const OverlayProps &);
  using BoxesFn = std::vector<QRectF> (*)(const Record &, const OverlayProps &);
  ShadowOverlay(Record &record, PaintFn fn, BoxesFn boxes, QWidget *parent);
  void setProps(const OverlayProps &props);
  const OverlayProps &props() const { return props_; }
  int paintCount() const { return paints_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void positionChanged();

  Record &record_;
  PaintFn fn_;
  BoxesFn boxes_;
  OverlayProps props_;
  // What the last paint covered: a move repaints only it and the new boxes.
  QRect painted_;
  Subscription sub_;
  int paints_ = 0;
};

using DragOverlay = ShadowOverlay<DragPaintDetails>;
using CreateOverlay = ShadowOverlay<CreatePaintDetails>;
using InboxOverlay = ShadowOverlay<InboxDragPaintDetails>;

void paintDragOverlay(QPainter &painter, DragPaintDetails &d, const OverlayProps &p);

} // namespace zarizo
