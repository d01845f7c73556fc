/*
 * Joins one page's tap, hover and resize handlers to the widgets that draw their state. The
 * constructor makes the layers, hands the grid's layers to the page and subscribes to the
 * notifiers, so a changed hover or all-day selection goes straight to the layers that show it. New
 * layouts and sizes come in through pageLaidOut, bandPlaced and placeOverlay, which refit the
 * all-day selection or the overlay and push fresh page measures to the overlay. The two layers
 * painted here let mouse events through to what lies beneath.
 */
#include "components/calendar/view/page_interaction.h"

#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/selection_layer.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/render/view_header.h"
#include "components/calendar/view/calendar_page.h"

#include <QPainter>

#include <cmath>

namespace zarizo {

CellHoverLayer::CellHoverLayer(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Both the old and the new cell are repainted, or the old mark would stay on screen. The margin of
// one covers the edges where a logical rectangle does not fall on whole pixels.
void CellHoverLayer::setCell(std::optional<QRectF> cell) {
  if (cell_ == cell)
    return;
  if (cell_)
    update(toWindow(*cell_).adjusted(-1, -1, 1, 1));
  cell_ = cell;
  if (cell_)
    update(toWindow(*cell_).adjusted(-1, -1, 1, 1));
}

void CellHoverLayer::paintEvent(QPaintEvent *) {
  if (!cell_)
    return;
  QPainter painter(this);
  beginLogicalPaint(painter);
  painter.fillRect(*cell_, QColor(0x80, 0x80, 0x80, 0x1A));
}

AllDaySelectionLayer::AllDaySelectionLayer(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AllDaySelectionLayer::setSelection(std::optional<QRectF> rect, bool isAppointment) {
  // The flag is compared too: the same rectangle is outlined for a bar but filled for a day.
  if (rect_ == rect && appointment_ == isAppointment)
    return;
  rect_ = rect;
  appointment_ = isAppointment;
  update();
}

void AllDaySelectionLayer::paintEvent(QPaintEvent *) {
  if (!rect_)
    return;
  QPainter painter(this);
  beginLogicalPaint(painter);
  painter.setRenderHint(QPainter::Antialiasing);
  if (appointment_) {
    painter.setPen(QPen(QColor(0x21, 0x96, 0xF3), 2));
    // A stroke 2 wide is centred on its path, so the inset of 1 keeps it inside the rectangle.
    painter.drawRoundedRect(rect_->adjusted(1, 1, -1, -1), 2, 2);
  } else {
    painter.fillRect(*rect_, QColor(0x21, 0x96, 0xF3, 0x24));
  }
}

// The overlay is built from resize_.details(), so resize_ must stay declared before
// resizeOverlay_. The page's all-day layer must exist by now, as it is the parent of
// allDaySelection_.
CalendarPageInteraction::CalendarPageInteraction(CalendarPage &page, InteractionContext &context,
                                                 QWidget *resizeOverlayParent)
    : page_(page), context_(context), taps_(page, context), hover_(page, context), resize_(page, context),
      daySelection_(new SelectionLayer), monthSelection_(new SelectionLayer),
      dayCellHover_(new CellHoverLayer), monthCellHover_(new CellHoverLayer),
      resizeOverlay_(new ResizeOverlay(resize_.details(), resizeOverlayParent)),
      allDaySelection_(new AllDaySelectionLayer(page.allDayLayer())) {
  const QColor fill(0x21, 0x96, 0xF3, 0x24);
  daySelection_->setFill(fill);
  monthSelection_->setFill(fill);
  page_.addInteractionLayers(daySelection_, dayCellHover_, monthSelection_, monthCellHover_);
  resizeOverlay_->raise();
  // Each hover repaints only its own layer.
  subs_.push_back(hover_.cellHover().listen([this](const auto &, const std::optional<QPointF> &at) {
    // The point is snapped to the corner of its cell, and the layer of the other kind of view is
    // cleared in the same pass, so a mark left from before a view change goes too.
    const PageFrame f = page_.frame();
    std::optional<QRectF> cell;
    if (at) {
      if (f.isMonth()) {
        const double c = f.columnWidth(), r = f.monthRowHeight();
        if (c > 0 && r > 0)
          cell = QRectF(std::floor(at->x() / c) * c, std::floor(at->y() / r) * r, c, r);
      } else {
        // With columns 100 wide and slots 40 high, the point (250, 130) marks the cell at (200,
        // 120).
        const double c = f.columnWidth();
        const double q = f.hourHeight() / 4;
        if (c > 0 && q > 0)
          cell = QRectF(std::floor(at->x() / c) * c, std::floor(at->y() / f.slotHeight) * f.slotHeight, c,
                        f.slotHeight);
      }
    }
    (f.isMonth() ? monthCellHover_ : dayCellHover_)->setCell(cell);
    (f.isMonth() ? dayCellHover_ : monthCellHover_)->setCell(std::nullopt);
  }));
  subs_.push_back(hover_.appointmentHover().listen([this](const auto &, const std::optional<QString> &key) {
    page_.itemLayer()->setHoverKey(key.value_or(QString()));
    page_.allDayLayer()->setHoverKey(key.value_or(QString()));
  }));
  subs_.push_back(
      taps_.allDaySelection().listen([this](const auto &, const auto &) { paintAllDaySelection(); }));
  subs_.push_back(hover_.viewHeaderHover().listen(
      [this](const auto &, const std::optional<QPointF> &at) { page_.viewHeader()->setHoverPosition(at); }));
}

// If the overlay's parent has already deleted it, the QPointer is null and the delete does
// nothing.
CalendarPageInteraction::~CalendarPageInteraction() {
  // The overlay lives in the pager and reads this page's resize record.
  delete resizeOverlay_.data();
}

// The selected placement must be dropped before repaint() reads its rectangle. The selected date
// survives, because repaint() takes it back from the context. The context's callback runs last,
// when this page's layers are up to date.
void CalendarPageInteraction::pageLaidOut() {
  taps_.clear();
  taps_.repaint();
  bandPlaced();
  if (context_.pageLaidOut)
    context_.pageLaidOut();
}

void CalendarPageInteraction::bandPlaced() {
  allDaySelection_->setGeometry(page_.allDayLayer()->rect());
  allDaySelection_->raise();
  paintAllDaySelection();
  refreshOverlayProps();
}

void CalendarPageInteraction::paintAllDaySelection() {
  const std::optional<AllDaySelection> &s = taps_.allDaySelection().value();
  if (!s) {
    allDaySelection_->setSelection(std::nullopt, false);
    return;
  }
  // A selected bar's own rectangle comes first; only without one is the column of the selected day
  // worked out.
  if (s->view && s->view->rect) {
    allDaySelection_->setSelection(*s->view->rect, true);
    return;
  }
  const PageFrame f = page_.frame();
  const int column = s->date ? CalendarDateOps::getIndex(f.dates, *s->date) : -1;
  if (column < 0 || f.dates.empty()) {
    allDaySelection_->setSelection(std::nullopt, false);
    return;
  }
  const double c = f.columnWidth();
  // Right-to-left mirrors the column: with 7 dates, column 1 is drawn at place 5.
  const int shown = f.isRtl ? static_cast<int>(f.dates.size()) - 1 - column : column;
  allDaySelection_->setSelection(QRectF(shown * c, 0, c, logicalHeight(page_.allDayLayer())), false);
}

void CalendarPageInteraction::placeOverlay(const QRect &pagerRect) {
  resizeOverlay_->setGeometry(pagerRect);
  resizeOverlay_->raise();
  refreshOverlayProps();
}

// The props are a snapshot of the frame, cursor and settings, so a later change of any of them
// needs another call to reach the overlay.
void CalendarPageInteraction::refreshOverlayProps() {
  const PageFrame f = page_.frame();
  ResizeOverlay::Props p;
  p.view = f.view;
  p.isRtl = f.isRtl;
  p.allDayPanelHeight = f.allDayHeight;
  p.viewHeaderHeight = f.headerHeight;
  p.scrollOffset = f.scrollOffset;
  p.contentOrigin = f.isTimeline() ? f.timelineContentOrigin() : 0;
  p.timeLabelWidth = f.rulerWidth;
  p.timeIntervalHeight = f.slotHeight;
  p.columnCount = f.columnCount();
  p.cursor = hover_.cursor();
  p.indicatorFormat = context_.settings.dragSettings.showTimeIndicator
                          ? context_.settings.dragSettings.indicatorTimeFormat
                          : QString();
  resizeOverlay_->setProps(p);
}

} // namespace zarizo

#include "moc_page_interaction.cpp"
