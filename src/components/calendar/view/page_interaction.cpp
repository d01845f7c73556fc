#include "components/calendar/view/page_interaction.h"

#include "components/calendar/render/all_day_item_layer.h"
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

void CellHoverLayer::setCell(std::optional<QRectF> cell) {
  if (cell_ == cell)
    return;
  if (cell_)
    update(cell_->toAlignedRect().adjusted(-1, -1, 1, 1));
  cell_ = cell;
  if (cell_)
    update(cell_->toAlignedRect().adjusted(-1, -1, 1, 1));
}

void CellHoverLayer::paintEvent(QPaintEvent *) {
  if (!cell_)
    return;
  QPainter painter(this);
  painter.fillRect(*cell_, QColor(0x80, 0x80, 0x80, 0x1A));
}

CalendarPageInteraction::CalendarPageInteraction(CalendarPage &page, InteractionContext &context,
                                                 QWidget *resizeOverlayParent)
    : page_(page), context_(context), taps_(page, context), hover_(page, context), resize_(page, context),
      daySelection_(new SelectionLayer), monthSelection_(new SelectionLayer),
      dayCellHover_(new CellHoverLayer), monthCellHover_(new CellHoverLayer),
      resizeOverlay_(new ResizeOverlay(resize_.details(), resizeOverlayParent)) {
  const QColor fill(0x21, 0x96, 0xF3, 0x24);
  daySelection_->setFill(fill);
  monthSelection_->setFill(fill);
  page_.addInteractionLayers(daySelection_, dayCellHover_, monthSelection_, monthCellHover_);
  resizeOverlay_->raise();
  // Each hover repaints only its own layer.
  subs_.push_back(hover_.cellHover().listen([this](const auto &, const std::optional<QPointF> &at) {
    const PageFrame f = page_.frame();
    std::optional<QRectF> cell;
    if (at) {
      if (f.isMonth()) {
        const double c = f.columnWidth(), r = f.monthRowHeight();
        if (c > 0 && r > 0)
          cell = QRectF(std::floor(at->x() / c) * c, std::floor(at->y() / r) * r, c, r);
      } else {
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
  subs_.push_back(hover_.viewHeaderHover().listen(
      [this](const auto &, const std::optional<QPointF> &at) { page_.viewHeader()->setHoverPosition(at); }));
}

CalendarPageInteraction::~CalendarPageInteraction() = default;

void CalendarPageInteraction::pageLaidOut() {
  taps_.clear();
  taps_.repaint();
  refreshOverlayProps();
}

void CalendarPageInteraction::placeOverlay(const QRect &pagerRect) {
  resizeOverlay_->setGeometry(pagerRect);
  resizeOverlay_->raise();
  refreshOverlayProps();
}

void CalendarPageInteraction::refreshOverlayProps() {
  const PageFrame f = page_.frame();
  ResizeOverlay::Props p;
  p.view = f.view;
  p.isRtl = f.isRtl;
  p.allDayPanelHeight = f.allDayHeight;
  p.viewHeaderHeight = f.headerHeight;
  p.scrollOffset = f.scrollOffset;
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
