#include "components/calendar/view/calendar_page.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/layer_container.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/selection_layer.h"
#include "components/calendar/render/time_grid_control.h"
#include "components/calendar/render/time_ruler.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/interaction_context.h"
#include "components/calendar/view/page_interaction.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace zarizo {
namespace {

constexpr double kSlotHeight = 40;

} // namespace

CalendarPage::CalendarPage(const Clock &clock, QWidget *parent)
    : QWidget(parent), clock_(clock), header_(new ViewHeader(this)), allDay_(new AllDayItemLayer(this)),
      scroll_(new QScrollArea(this)), slots_(new LayerContainer), tints_(new TodayHighlightLayer),
      grid_(new TimeGridControl), timed_(new TimedItemLayer), now_(new CurrentTimeIndicator),
      monthSlots_(new LayerContainer(this)), monthGrid_(new MonthGridControl),
      monthItems_(new TimedItemLayer) {
  header_->setClock(clock_);
  tints_->setClock(clock_);
  now_->setClock(clock_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(slots_);
  // The layers are transparent; the component's surface shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  slots_->setAutoFillBackground(false);
  slots_->addLayer(LayerRole::selection, tints_);
  slots_->addLayer(LayerRole::grid, grid_);
  slots_->addLayer(LayerRole::appointments, timed_);
  slots_->addLayer(LayerRole::currentTime, now_);
  monthSlots_->setMonthOrder(true);
  monthSlots_->addLayer(LayerRole::grid, monthGrid_);
  monthSlots_->addLayer(LayerRole::appointments, monthItems_);
  // Until a screen hands in its own cells: the day number in the corner.
  monthGrid_->setCellBuilder([this](WallTime date) -> std::unique_ptr<MonthCellTile> {
    struct Cell : MonthCellTile {
      WallTime date;
      QColor line, text;
      void paint(QPainter &p, const QRectF &r) const override {
        p.setPen(QPen(line, 0.5));
        p.drawRect(r);
        p.setPen(text);
        p.drawText(r.adjusted(6, 4, -6, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(date.day()));
      }
    };
    auto cell = std::make_unique<Cell>();
    cell->date = date;
    cell->line = cellBorder_;
    cell->text = look_.dateStyle.color.value_or(look_.dark ? Qt::white : Qt::black);
    return cell;
  });
  // "+N more" under a cell whose rows ran out, until a screen brings its own.
  monthItems_->setMoreTileBuilder([this](WallTime, const std::vector<AppointmentBuildInfo> &,
                                         int hidden) -> std::unique_ptr<AppointmentTile> {
    struct More : AppointmentTile {
      int hidden = 0;
      QColor text;
      void paint(QPainter &p, const QRectF &r) const override {
        p.setPen(text);
        p.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("+%1 more").arg(hidden));
      }
    };
    auto tile = std::make_unique<More>();
    tile->hidden = hidden;
    tile->text = look_.dayStyle.color.value_or(look_.dark ? Qt::white : Qt::black);
    return tile;
  });
  allDay_->setOnToggleExpand([this](bool) {
    if (onToggle_)
      onToggle_();
  });
}

void CalendarPage::setLook(const ViewHeaderLook &look, const QColor &cellBorder) {
  look_ = look;
  cellBorder_ = cellBorder;
  grid_->setCellBorderColor(cellBorder);
  relayout();
}

void CalendarPage::setPage(CalendarView view, std::vector<WallTime> dates,
                           const std::vector<CalendarItem> *records, bool isRtl) {
  view_ = view;
  dates_ = std::move(dates);
  records_ = records ? *records : std::vector<CalendarItem>();
  isRtl_ = isRtl;
  relayout();
}

void CalendarPage::setAllDayExpanded(bool expanded) {
  if (allDayExpanded_ == expanded)
    return;
  allDayExpanded_ = expanded;
  relayout();
}

int CalendarPage::allDayHeight() const {
  const double extent = placement_.allDayPanelExtent;
  return static_cast<int>(allDayExpanded_ ? extent : std::min(extent, kCollapsedAllDay));
}

QScrollBar *CalendarPage::verticalBar() const {
  return scroll_->verticalScrollBar();
}

QWidget *CalendarPage::body() const {
  return scroll_->viewport();
}

void CalendarPage::tickMinute() {
  now_->tick();
}

void CalendarPage::resizeEvent(QResizeEvent *) {
  relayout();
}

CalendarPage::~CalendarPage() = default;

void CalendarPage::attachInteraction(InteractionContext &context, QWidget *overlayParent) {
  context_ = &context;
  interaction_ = std::make_unique<CalendarPageInteraction>(*this, context, overlayParent);
  for (QWidget *w :
       {static_cast<QWidget *>(this), static_cast<QWidget *>(header_), static_cast<QWidget *>(allDay_),
        scroll_->viewport(), static_cast<QWidget *>(monthSlots_)})
    w->setMouseTracking(true);
}

void CalendarPage::addInteractionLayers(SelectionLayer *daySelection, QWidget *dayHover,
                                        SelectionLayer *monthSelection, QWidget *monthHover) {
  slots_->addLayer(LayerRole::overlaySelection, dayHover);
  slots_->addLayer(LayerRole::overlaySelection, daySelection);
  monthSlots_->addLayer(LayerRole::selection, monthHover);
  monthSlots_->addLayer(LayerRole::selection, monthSelection);
}

PageFrame CalendarPage::frame() const {
  PageFrame f;
  f.view = view_;
  f.dates = dates_;
  f.width = width();
  f.height = height();
  const bool month = view_ == CalendarView::month;
  f.headerHeight = month ? kMonthHeaderHeight : kHeaderHeight;
  f.allDayHeight = month ? 0 : allDayHeight();
  f.allDayExtent = month ? 0 : placement_.allDayPanelExtent;
  f.slotHeight = kSlotHeight;
  f.slotMinutes = 60;
  if (!month) {
    f.scrollOffset = scroll_->verticalScrollBar()->value();
    f.maxScroll = scroll_->verticalScrollBar()->maximum();
  }
  f.isRtl = isRtl_;
  if (context_) {
    f.rulerWidth = month ? 0 : context_->rulerWidth;
    f.minDate = context_->settings.minDate;
    f.maxDate = context_->settings.maxDate;
  }
  return f;
}

const TimedItemLayout &CalendarPage::itemLayout() const {
  return view_ == CalendarView::month ? monthLayout_ : timedLayout_;
}

TimedItemLayer *CalendarPage::itemLayer() const {
  return view_ == CalendarView::month ? monthItems_ : timed_;
}

SelectionLayer *CalendarPage::selectionLayer() const {
  if (!interaction_)
    return nullptr;
  return view_ == CalendarView::month ? interaction_->monthSelection() : interaction_->daySelection();
}

void CalendarPage::relayout() {
  if (dates_.empty())
    return;
  const bool month = view_ == CalendarView::month;
  allDay_->setVisible(!month);
  scroll_->setVisible(!month);
  monthSlots_->setVisible(month);
  if (month) {
    relayoutMonth();
    return;
  }
  placement_ = CalendarPlacement();
  AllDayPlacementOps::updateVisibleAppointments(placement_, records_, dates_, view_, QString(),
                                                TimeSlotMetrics{});
  const int w = width();
  const int band = allDayHeight();
  header_->setGeometry(0, 0, w, kHeaderHeight);
  header_->setHeader(view_, dates_, isRtl_, QStringLiteral("E"), look_);

  AllDayLayerGeometry ag;
  ag.visibleDates = dates_;
  ag.currentVisibleDates = dates_;
  ag.width = w;
  ag.panelHeight = placement_.allDayPanelExtent;
  ag.painterHeight = band;
  ag.isExpanded = allDayExpanded_;
  ag.isRtl = isRtl_;
  allDayLayout_.update(ag, placement_.allDayViews);
  allDay_->setGeometry(0, kHeaderHeight, w, band);
  allDay_->setVisibleDates(dates_, view_);
  allDay_->setAppointments(&allDayLayout_, static_cast<int>(dates_.size()), isRtl_, allDayExpanded_);

  const int top = kHeaderHeight + band;
  scroll_->setGeometry(0, top, w, std::max(height() - top, 0));
  slots_->resize(w, static_cast<int>(24 * kSlotHeight));
  tints_->setDates(dates_, isRtl_, look_);
  grid_->setGrid(dates_, 24, kSlotHeight, 60, isRtl_);
  now_->setPage(dates_, kSlotHeight, 60, false, isRtl_);
  TimedLayerGeometry g;
  g.view = view_;
  g.visibleDates = dates_;
  g.width = w;
  g.height = 24 * kSlotHeight;
  g.isRtl = isRtl_;
  timedLayout_.update(g, placement_.timedViews, placement_.visibleAppointments);
  timed_->setAppointments(&timedLayout_, view_, dates_, isRtl_);
  if (interaction_)
    interaction_->pageLaidOut();
}

void CalendarPage::relayoutMonth() {
  const int w = width();
  header_->setGeometry(0, 0, w, kMonthHeaderHeight);
  header_->setHeader(view_, dates_, isRtl_, QStringLiteral("E"), look_);
  const int h = std::max(height() - kMonthHeaderHeight, 0);
  monthSlots_->setGeometry(0, kMonthHeaderHeight, w, h);
  monthGrid_->setDates(dates_, isRtl_);
  placement_ = CalendarPlacement();
  placement_.visibleAppointments =
      AppointmentOps::getVisibleAppointments(dates_.front(), dates_.back(), records_, QString(), true);
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = dates_;
  g.width = w;
  g.height = h;
  // Rows of 18 under a 33-pixel date label; a cell too short for one row
  // offers its appointments through one "more" region.
  g.monthDisplayCount = std::max(static_cast<int>((h / 6.0 - 33) / 18), 0);
  g.isRtl = isRtl_;
  monthLayout_.update(g, {}, placement_.visibleAppointments);
  monthItems_->setAppointments(&monthLayout_, CalendarView::month, dates_, isRtl_);
  if (interaction_)
    interaction_->pageLaidOut();
}

} // namespace zarizo
