#include "components/calendar/view/calendar_page.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_semantics.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/layer_container.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/selection_layer.h"
#include "components/calendar/render/time_grid_control.h"
#include "components/calendar/render/time_ruler.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/render/timeline_grid_control.h"
#include "components/calendar/render/timeline_header.h"
#include "components/calendar/style/calendar_theme_data.h"
#include "components/calendar/view/calendar_motion.h"
#include "components/calendar/view/interaction_context.h"
#include "components/calendar/view/page_interaction.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

namespace zarizo {

namespace {

const std::shared_ptr<const PageRecords> &noRecords() {
  static const std::shared_ptr<const PageRecords> none =
      std::make_shared<const PageRecords>(nullptr, QString());
  return none;
}

} // namespace

CalendarPage::CalendarPage(const Clock &clock, QWidget *parent)
    : QWidget(parent), clock_(clock), divider_(new QWidget(this)), header_(new ViewHeader(this)),
      allDay_(new AllDayItemLayer(this)), scroll_(new QScrollArea(this)), slots_(new LayerContainer),
      tints_(new TodayHighlightLayer), grid_(new TimeGridControl), timed_(new TimedItemLayer),
      now_(new CurrentTimeIndicator), monthSlots_(new LayerContainer(this)), monthGrid_(new MonthGridControl),
      monthItems_(new TimedItemLayer), timelineScroll_(new QScrollArea(this)), timelineContent_(new QWidget),
      timelineHeader_(new TimelineHeader(timelineContent_)), timelineRuler_(new TimeRuler(timelineContent_)),
      timelineSlots_(new LayerContainer(timelineContent_)), timelineGrid_(new TimelineGridControl),
      timelineItems_(new TimedItemLayer) {
  records_ = noRecords();
  timelineScroll_->setFrameShape(QFrame::NoFrame);
  timelineScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  timelineScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  timelineScroll_->setWidget(timelineContent_);
  timelineScroll_->viewport()->setAutoFillBackground(false);
  timelineContent_->setAutoFillBackground(false);
  timelineScroll_->hide();
  timelineSlots_->addLayer(LayerRole::grid, timelineGrid_, [this] {
    if (!isTimelineView(view_) || dates_.empty())
      return std::vector<SemanticsEntry>();
    const bool month = view_ == CalendarView::timelineMonth;
    return CalendarSemantics::timeline(dates_, isRtl_, month ? 1 : 24, timelineSlotWidth(), month ? 1440 : 60,
                                       logicalWidth(timelineSlots_), logicalHeight(timelineSlots_));
  });
  timelineSlots_->addLayer(LayerRole::appointments, timelineItems_, [this] {
    if (!isTimelineView(view_))
      return std::vector<SemanticsEntry>();
    return CalendarSemantics::appointments(timelineLayout_, view_, MonthItemDisplay::appointment, false);
  });
  timelineHeader_->setClock(clock_);
  // The sticky day labels follow the sideways scrolling.
  connect(timelineScroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { timelineHeader_->setScrollOffset(value / calendarZoom()); });
  header_->setClock(clock_);
  tints_->setClock(clock_);
  now_->setClock(clock_);
  // The views scroll under the pointer and the calendar's own keys; the
  // Tab key has nothing to stop at in their frames.
  scroll_->setFocusPolicy(Qt::ClickFocus);
  timelineScroll_->setFocusPolicy(Qt::ClickFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(slots_);
  // The layers are transparent; the component's surface shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  slots_->setAutoFillBackground(false);
  // What a screen reader learns of each layer: the slots or cells, then the
  // appointments over them. The screens' tiles and cells only paint, so
  // every drawn appointment and cell is described here, tiles or not.
  slots_->addLayer(LayerRole::selection, tints_);
  slots_->addLayer(LayerRole::grid, grid_, [this] {
    if (!isDayColumnView(view_))
      return std::vector<SemanticsEntry>();
    return CalendarSemantics::timeGrid(dates_, isRtl_, 24, slotHeight_, 60, logicalWidth(slots_));
  });
  slots_->addLayer(LayerRole::appointments, timed_, [this] {
    if (!isDayColumnView(view_))
      return std::vector<SemanticsEntry>();
    return CalendarSemantics::appointments(timedLayout_, view_, MonthItemDisplay::appointment, false);
  });
  slots_->addLayer(LayerRole::currentTime, now_);
  monthSlots_->setMonthOrder(true);
  monthSlots_->addLayer(LayerRole::grid, monthGrid_, [this] {
    if (view_ != CalendarView::month)
      return std::vector<SemanticsEntry>();
    return CalendarSemantics::monthGrid(dates_, isRtl_, minDate(), maxDate(), {}, false,
                                        logicalWidth(monthSlots_), logicalHeight(monthSlots_));
  });
  monthSlots_->addLayer(LayerRole::appointments, monthItems_, [this] {
    if (view_ != CalendarView::month)
      return std::vector<SemanticsEntry>();
    return CalendarSemantics::appointments(monthLayout_, view_, monthDisplay(), false);
  });
  header_->setAccessibleEntrySource([this] {
    if (dates_.empty() || isTimelineView(view_))
      return std::vector<SemanticsEntry>();
    return CalendarSemantics::viewHeader(view_, dates_, isRtl_, minDate(), maxDate(), logicalWidth(header_),
                                         logicalHeight(header_));
  });
  allDay_->setAccessibleEntrySource([this] {
    if (dates_.empty() || !isDayColumnView(view_))
      return std::vector<SemanticsEntry>();
    const int n = static_cast<int>(dates_.size());
    return CalendarSemantics::allDayPanel(allDayLayout_, logicalWidth(allDay_) / n, logicalHeight(allDay_),
                                          isRtl_, n);
  });
  // Until a screen hands in its own cells: the day number in the corner,
  // today's in the theme's today style and the highlight colour, as the
  // other headers show it. A screen's own cells mark today themselves.
  monthGrid_->setCellBuilder(
      [this](WallTime date, const std::vector<WallTime> &) -> std::unique_ptr<MonthCellTile> {
        struct Cell : MonthCellTile {
          WallTime date;
          const Clock *clock = nullptr;
          QColor line, text, todayText;
          std::optional<QFont> todayFont;
          void paint(QPainter &p, const QRectF &r) const override {
            p.setPen(QPen(line, 0.5));
            p.drawRect(r);
            // Read at paint time: a page left open past midnight moves the mark.
            const bool today = clock && *clock && isSameDate(date, (*clock)());
            p.save();
            if (today && todayFont) {
              // The today style's face at the size the other numbers have.
              QFont font = *todayFont;
              if (p.font().pixelSize() > 0)
                font.setPixelSize(p.font().pixelSize());
              else
                font.setPointSizeF(p.font().pointSizeF());
              p.setFont(font);
            }
            p.setPen(today ? todayText : text);
            p.drawText(r.adjusted(6, 4, -6, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(date.day()));
            p.restore();
          }
        };
        auto cell = std::make_unique<Cell>();
        cell->date = date;
        cell->clock = &clock_;
        cell->line = cellBorder_;
        cell->text = look_.dateStyle.color.value_or(look_.dark ? Qt::white : Qt::black);
        ZarizoCalendarThemeData theme;
        theme.todayTextStyle = look_.todayTextStyle;
        cell->todayText = getTodayHighlightTextColor(look_.todayHighlightColor, theme);
        if (look_.todayTextStyle)
          cell->todayFont = look_.todayTextStyle->toFont();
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
  divider_->setAttribute(Qt::WA_TransparentForMouseEvents);
  divider_->setAutoFillBackground(true);
  allDay_->setOnToggleExpand([this](bool) {
    if (onToggle_)
      onToggle_();
  });
}

void CalendarPage::setLook(const ViewHeaderLook &look, const QColor &cellBorder) {
  // A new look comes with a new theme, which the kept tiles were drawn in.
  dropKeptDayLayout();
  look_ = look;
  cellBorder_ = cellBorder;
  QPalette palette = divider_->palette();
  palette.setColor(QPalette::Window, cellBorder);
  divider_->setPalette(palette);
  grid_->setCellBorderColor(cellBorder);
  if (look.dateStyle.color && look.dayStyle.color)
    timelineRuler_->setColors(*look.dateStyle.color, *look.dayStyle.color);
  if (allDay_->countFill() != look.countFill || allDay_->countText() != look.countText)
    allDay_->setCountColors(look.countFill, look.countText);
  relayout();
}

void CalendarPage::setBuilders(const AppointmentTileBuilder &appointment, const MonthCellBuilder &monthCell,
                               const MoreTileBuilder &monthMore) {
  if (appointment) {
    // Tiles built anew from a kept layout would read the source by the
    // indices of its records, which a change of the source since may have
    // moved.
    dropKeptDayLayout();
    timed_->setTileBuilder(appointment);
    monthItems_->setTileBuilder(appointment);
    timelineItems_->setTileBuilder(appointment);
  }
  if (monthCell)
    monthGrid_->setCellBuilder(monthCell);
  if (monthMore)
    monthItems_->setMoreTileBuilder(monthMore);
}

void CalendarPage::setAllDayBuilder(const AppointmentTileBuilder &builder) {
  dropKeptDayLayout();
  allDay_->setTileBuilder(builder);
}

std::pair<WallTime, WallTime> CalendarPage::readRange(CalendarView view, const std::vector<WallTime> &dates) {
  if (dates.empty())
    return {};
  if (view == CalendarView::month || isTimelineView(view))
    return {dates.front(), dates.back()};
  return AllDayPlacementOps::widenedRange(dates, view);
}

void CalendarPage::setPage(CalendarView view, std::vector<WallTime> dates,
                           const std::vector<CalendarItem> *records, bool isRtl) {
  setPage(view, std::move(dates),
          records ? std::make_shared<const PageRecords>(
                        std::make_shared<const std::vector<CalendarItem>>(*records), QString())
                  : nullptr,
          isRtl);
}

void CalendarPage::setPage(CalendarView view, std::vector<WallTime> dates,
                           std::shared_ptr<const PageRecords> records, bool isRtl, bool later) {
  const bool wasMonthOrNew = view_ == CalendarView::month || dates_.empty();
  if (!records)
    records = noRecords();
  // A day-type page turning into a month page keeps its layout for the way
  // back; a month page keeps the one it holds while it shows the same
  // month, and a day-type page finds out at its layout whether it fits.
  if (view == CalendarView::month && isDayColumnView(view_) && !layoutPending_ && !dates_.empty())
    keepDayLayout();
  else if (keptDay_) {
    const bool sameMonth =
        view == CalendarView::month && view_ == CalendarView::month && dates == dates_ && records == records_;
    const bool backToDays = isDayColumnView(view) && view_ == CalendarView::month;
    if (!sameMonth && !backToDays)
      dropKeptDayLayout();
  }
  view_ = view;
  dates_ = std::move(dates);
  // The layouts point into the records: the ones this view does not lay out
  // again must not keep pointing into the copy replaced here (a builder
  // change rebuilds every layer's tiles from its layout). A kept day
  // layout points into the records kept with it.
  for (TimedItemLayer *layer : {timed_, monthItems_, timelineItems_})
    layer->dropCacheCompletion();
  if (!keptDay_) {
    timedLayout_ = TimedItemLayout();
    allDayLayout_ = AllDayItemLayout();
  }
  monthLayout_ = TimedItemLayout();
  timelineLayout_ = TimedItemLayout();
  records_ = std::move(records);
  isRtl_ = isRtl;
  bool created = false;
  if (view_ != CalendarView::month && !bandHeight_) {
    // Made at the page's start they take the stored choice; made when a
    // month page turns into a day-type one they start from nothing.
    const bool atStart = wasMonthOrNew && !everLaidOut_;
    bandHeight_ = std::make_unique<ClockAnimation>(atStart ? kBandHeightMs : kBandHeightFromMonthMs, this,
                                                   [this] { onBandTick(); });
    bandHeight_->setCurve(CalendarCurves::easeIn());
    expander_ = std::make_unique<ClockAnimation>(kBandExpandMs, this, [this] { onBandTick(); });
    expander_->setCurve(CalendarCurves::easeIn());
    placingBand_ = true;
    bandHeight_->setValue(atStart && allDayExpanded_ ? 1 : 0);
    expander_->setValue(atStart && allDayExpanded_ ? 1 : 0);
    placingBand_ = false;
    created = atStart;
  }
  everLaidOut_ = true;
  // Every later set of dates or records animates the collapsed height from
  // where it was.
  const bool restart = bandHeight_ && view_ != CalendarView::month && !created;
  if (restart && !bandHeight_->isAnimating() && bandHeight_->value() >= 1) {
    placingBand_ = true;
    bandHeight_->setValue(0);
    placingBand_ = false;
  }
  if (later)
    layoutPending_ = true;
  else
    relayout();
  if (restart)
    bandHeight_->forward();
}

void CalendarPage::setAllDayExpanded(bool expanded) {
  setAllDayExpanded(expanded, true);
}

void CalendarPage::setAllDayExpanded(bool expanded, bool animate) {
  if (allDayExpanded_ == expanded)
    return;
  allDayExpanded_ = expanded;
  if (!expander_) {
    relayout();
    return;
  }
  if (!animate) {
    expander_->setValue(expanded ? 1 : 0);
    return;
  }
  expanded ? expander_->forward() : expander_->reverse();
}

void CalendarPage::settleAllDay(bool expanded) {
  if (expander_ && expander_->isAnimating())
    return;
  allDayExpanded_ = expanded;
  if (!expander_) {
    relayout();
    return;
  }
  expander_->setValue(expanded ? 1 : 0);
}

double CalendarPage::allDayExpansion() const {
  return expander_ ? expander_->curvedValue() : (allDayExpanded_ ? 1.0 : 0.0);
}

bool CalendarPage::isAllDayExpandable() const {
  const bool settled = !bandHeight_ || (!bandHeight_->isAnimating() && bandHeight_->value() >= 1);
  return settled && placement_.allDayPanelExtent - collapsed_ > 0;
}

bool CalendarPage::isAllDayExpanding() const {
  return expander_ && expander_->value() > 0 && expander_->value() < 1;
}

int CalendarPage::allDayHeight() const {
  const double extent = placement_.allDayPanelExtent;
  if (!expander_)
    return static_cast<int>(allDayExpanded_ ? extent : std::min(extent, kCollapsedAllDay));
  // The collapsed height plus the expanded share of what it hides.
  const double hidden = std::max(0.0, extent - collapsed_);
  return static_cast<int>(collapsed_ + allDayExpansion() * hidden);
}

void CalendarPage::updateCollapsedHeight() {
  const double capped = std::min(placement_.allDayPanelExtent, kCollapsedAllDay);
  const double t = bandHeight_ ? bandHeight_->curvedValue() : 1.0;
  collapsed_ = (previousCollapsed_ - capped) * (1 - t) + capped;
  previousCollapsed_ = collapsed_;
}

void CalendarPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (everShown_ || event->spontaneous())
    return;
  everShown_ = true;
  // The band's height changed before the page was ever on screen (its
  // appointments came while the window still showed its splash): there is
  // no height anyone saw for it to move from, so it shows at its own.
  if (bandHeight_ && bandHeight_->isAnimating())
    bandHeight_->setValue(1);
}

void CalendarPage::onBandTick() {
  // A page whose layout is still to come places its band with it.
  if (placingBand_ || layoutPending_ || dates_.empty() || view_ == CalendarView::month ||
      isTimelineView(view_))
    return;
  updateCollapsedHeight();
  placeBand();
  // A relayout tells the interactions itself, once the old layout's
  // pointers are dropped.
  if (interaction_)
    interaction_->bandPlaced();
}

double CalendarPage::headerHeight() const {
  if (isTimelineView(view_))
    return kTimelineHeaderHeight;
  if (viewHeaderHeight_ != -1)
    return std::max(viewHeaderHeight_, 0.0);
  return view_ == CalendarView::month ? kDefaultMonthHeaderHeight : kDefaultHeaderHeight;
}

QScrollBar *CalendarPage::horizontalBar() const {
  return timelineScroll_->horizontalScrollBar();
}

double CalendarPage::timelineSlotWidth() const {
  if (view_ == CalendarView::timelineMonth)
    return std::max(logicalWidth(this) / std::max<std::size_t>(dates_.size(), 1), 40.0);
  return 60;
}

void CalendarPage::setSlotHeight(double height) {
  if (!(height > 0) || height == slotHeight_)
    return;
  slotHeight_ = height;
  relayout();
}

QScrollBar *CalendarPage::verticalBar() const {
  return scroll_->verticalScrollBar();
}

QWidget *CalendarPage::body() const {
  return scroll_->viewport();
}

void CalendarPage::tickMinute() {
  now_->tick();
  // Past midnight today's mark moves to the next cell.
  if (view_ == CalendarView::month)
    monthGrid_->update();
}

void CalendarPage::resizeEvent(QResizeEvent *) {
  if (!layoutHeld_)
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
  // Logical units, as the layouts the hit tests read: pointer positions
  // and scroll offsets are converted where they enter.
  const double z = calendarZoom();
  f.width = logicalWidth(this);
  f.height = logicalHeight(this);
  const bool month = view_ == CalendarView::month;
  f.headerHeight = headerHeight();
  f.allDayHeight = month ? 0 : allDayHeight();
  f.allDayExtent = month ? 0 : placement_.allDayPanelExtent;
  f.slotHeight = slotHeight_;
  f.slotMinutes = 60;
  if (isTimelineView(view_)) {
    const bool timelineMonth = view_ == CalendarView::timelineMonth;
    f.headerHeight = kTimelineHeaderHeight;
    f.allDayHeight = 0;
    f.allDayExtent = 0;
    f.timelineRulerHeight = timelineMonth ? 0 : kTimelineHourLabelsHeight;
    f.slotHeight = timelineSlotWidth();
    f.slotMinutes = timelineMonth ? 1440 : 60;
    f.scrollOffset = timelineScroll_->horizontalScrollBar()->value() / z;
    f.maxScroll = timelineScroll_->horizontalScrollBar()->maximum() / z;
  } else if (!month) {
    f.scrollOffset = scroll_->verticalScrollBar()->value() / z;
    f.maxScroll = scroll_->verticalScrollBar()->maximum() / z;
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
  if (isTimelineView(view_))
    return timelineLayout_;
  return view_ == CalendarView::month ? monthLayout_ : timedLayout_;
}

TimedItemLayer *CalendarPage::itemLayer() const {
  if (isTimelineView(view_))
    return timelineItems_;
  return view_ == CalendarView::month ? monthItems_ : timed_;
}

SelectionLayer *CalendarPage::selectionLayer() const {
  if (!interaction_)
    return nullptr;
  return view_ == CalendarView::month ? interaction_->monthSelection() : interaction_->daySelection();
}

const CalendarPlacement &CalendarPage::placement() const {
  if (monthListPending_ && !dates_.empty()) {
    monthListPending_ = false;
    placement_.visibleAppointments =
        AppointmentOps::getVisibleAppointments(dates_.front(), dates_.back(), *records_, true);
  }
  return placement_;
}

void CalendarPage::relayout() {
  layoutPending_ = false;
  if (dates_.empty())
    return;
  monthListPending_ = false;
  const bool month = view_ == CalendarView::month;
  const bool timeline = isTimelineView(view_);
  // Hiding the part that holds the keys would send them on along the focus
  // chain, out of the calendar (to the side bar): the part of the new view
  // takes them first.
  QWidget *part = month ? static_cast<QWidget *>(monthSlots_) : timeline ? timelineScroll_ : scroll_;
  if (QWidget *focus = QApplication::focusWidget();
      focus && isAncestorOf(focus) && focus != part && !part->isAncestorOf(focus)) {
    part->setVisible(true);
    part->setFocus(Qt::OtherFocusReason);
  }
  allDay_->setVisible(!month && !timeline);
  divider_->setVisible(!month && !timeline);
  scroll_->setVisible(!month && !timeline);
  monthSlots_->setVisible(month);
  timelineScroll_->setVisible(timeline);
  header_->setVisible(!timeline);
  // Each kind of view has its layer, pointing into the placement that this
  // layout replaces: the layers of the other kinds let go of it first, or a
  // later builder change would rebuild their tiles from freed items.
  // (A month page keeping its day-type layout leaves those layers on it.)
  if (timeline || (month && !keptDay_)) {
    timed_->setAppointments(nullptr, view_, {}, isRtl_);
    // The band's bars are placements of the day-type layout too: a month
    // or timeline page has no band, so it keeps none of them.
    allDayLayout_ = AllDayItemLayout();
    allDay_->setAppointments(nullptr, static_cast<int>(dates_.size()), isRtl_, allDayExpanded_);
  }
  if (!month)
    monthItems_->setAppointments(nullptr, view_, {}, isRtl_);
  if (!timeline)
    timelineItems_->setAppointments(nullptr, view_, {}, isRtl_);
  if (month) {
    relayoutMonth();
    return;
  }
  if (timeline) {
    relayoutTimeline();
    return;
  }
  // The layout kept from before the page showed a month serves when
  // nothing it was made for has changed: its placement, its appointment
  // layer's tiles and cached image are the ones a new layout would make.
  const bool kept = keptDay_ && keptDayLayoutFits();
  if (kept) {
    placement_ = std::move(keptDay_->placement);
    keptDay_.reset();
  } else {
    dropKeptDayLayout();
    placement_ = CalendarPlacement();
    TimeSlotMetrics metrics;
    metrics.timeIntervalHeight = slotHeight_;
    AllDayPlacementOps::updateVisibleAppointments(placement_, *records_, dates_, view_, metrics);
  }
  // Layout in logical units; the children are placed in window pixels.
  const double w = logicalWidth(this);
  header_->setGeometry(toWindow(QRectF(0, 0, w, headerHeight())));
  header_->setHeader(view_, dates_, isRtl_, QStringLiteral("E"), look_);
  updateCollapsedHeight();
  allDay_->setVisibleDates(dates_, view_);
  slots_->resize(toWindow(w), toWindow(24 * slotHeight_));
  tints_->setDates(dates_, isRtl_, look_);
  grid_->setGrid(dates_, 24, slotHeight_, 60, isRtl_);
  now_->setPage(dates_, slotHeight_, 60, false, isRtl_);
  TimedLayerGeometry g;
  g.view = view_;
  g.visibleDates = dates_;
  g.width = w;
  g.height = 24 * slotHeight_;
  g.timeIntervalHeight = slotHeight_;
  g.isRtl = isRtl_;
  if (!kept) {
    timedLayout_.update(g, placement_.timedViews, placement_.visibleAppointments);
    timed_->setAppointments(&timedLayout_, view_, dates_, isRtl_);
  }
  dayLayoutSize_ = logicalSize(this);
  dayLayoutSlotHeight_ = slotHeight_;
  dayLayoutHeaderHeight_ = viewHeaderHeight_;
  placeBand();
  publishAccessibility();
  if (interaction_)
    interaction_->pageLaidOut();
}

void CalendarPage::keepDayLayout() {
  // The layers point into the layout in place, not into an older kept one.
  keptDay_.reset();
  KeptDayLayout k;
  k.view = view_;
  k.dates = dates_;
  k.records = records_;
  k.placement = std::move(placement_);
  placement_ = CalendarPlacement();
  k.isRtl = isRtl_;
  // What the layout was made at: the page may have taken the month's size
  // and header already.
  k.slotHeight = dayLayoutSlotHeight_;
  k.viewHeaderHeight = dayLayoutHeaderHeight_;
  k.size = dayLayoutSize_;
  keptDay_ = std::move(k);
}

bool CalendarPage::keptDayLayoutFits() const {
  const KeptDayLayout &k = *keptDay_;
  return k.view == view_ && k.dates == dates_ && k.records == records_ && k.isRtl == isRtl_ &&
         k.slotHeight == slotHeight_ && k.viewHeaderHeight == viewHeaderHeight_ &&
         k.size == logicalSize(this);
}

void CalendarPage::dropKeptDayLayout() {
  if (!keptDay_)
    return;
  timed_->setAppointments(nullptr, view_, {}, isRtl_);
  allDay_->setAppointments(nullptr, static_cast<int>(dates_.size()), isRtl_, allDayExpanded_);
  timedLayout_ = TimedItemLayout();
  allDayLayout_ = AllDayItemLayout();
  keptDay_.reset();
}

WallTime CalendarPage::minDate() const {
  return context_ ? context_->settings.minDate : calendarMinDate();
}

WallTime CalendarPage::maxDate() const {
  return context_ ? context_->settings.maxDate : calendarMaxDate();
}

MonthItemDisplay CalendarPage::monthDisplay() const {
  return interaction_ ? interaction_->context().settings.monthSettings.appointmentDisplayMode
                      : MonthItemDisplay::appointment;
}

QString CalendarPage::periodName() const {
  if (dates_.empty())
    return QString();
  const QString en = QStringLiteral("en");
  const auto format = [&](WallTime d, const QString &pattern) {
    return CalendarViewOps::getLocalizedString(d, CalendarViewOps::getListFromString(pattern), en);
  };
  const auto day = [&](WallTime d) { return format(d, QStringLiteral("dd MMMM yyyy")); };
  if (view_ == CalendarView::month || view_ == CalendarView::timelineMonth)
    return format(dates_[dates_.size() / 2], QStringLiteral("MMMM yyyy"));
  if (dates_.size() == 1)
    return day(dates_.front());
  return day(dates_.front()) + QStringLiteral(" to ") + day(dates_.back());
}

void CalendarPage::publishAccessibility() {
  setAccessibleName(periodName());
  header_->updateAccessibleEntries();
  allDay_->updateAccessibleEntries();
  slots_->updateAccessibleEntries();
  monthSlots_->updateAccessibleEntries();
  timelineSlots_->updateAccessibleEntries();
}

void CalendarPage::placeBand() {
  const double w = logicalWidth(this);
  const int band = allDayHeight();
  AllDayLayerGeometry ag;
  ag.visibleDates = dates_;
  ag.currentVisibleDates = dates_;
  ag.width = w;
  ag.panelHeight = placement_.allDayPanelExtent;
  ag.painterHeight = band;
  ag.isExpanded = allDayExpanded_ && allDayExpansion() >= 1;
  ag.isRtl = isRtl_;
  allDayLayout_.update(ag, placement_.allDayViews);
  const double header = headerHeight();
  allDay_->setGeometry(toWindow(QRectF(0, header, w, band)));
  allDay_->setExpandState(isAllDayExpandable(), isAllDayExpanding());
  allDay_->setAppointments(&allDayLayout_, static_cast<int>(dates_.size()), isRtl_, allDayExpanded_);
  const double top = header + band;
  scroll_->setGeometry(toWindow(QRectF(0, top, w, std::max(logicalHeight(this) - top, 0.0))));
  // Without rows the band is the line alone under the header; with rows
  // the line covers the band's last pixels above the time slots.
  const double dividerTop = band == 0 ? header : header - 3 + band;
  divider_->setGeometry(toWindow(QRectF(0, dividerTop, w, 2)));
  divider_->raise();
  allDay_->updateAccessibleEntries();
  if (onBandChanged_)
    onBandChanged_();
}

void CalendarPage::relayoutTimeline() {
  constexpr double kTimelineHeader = kTimelineHeaderHeight;
  constexpr double kHourLabels = kTimelineHourLabelsHeight;
  const bool month = view_ == CalendarView::timelineMonth;
  const double slot = timelineSlotWidth();
  const int perDay = month ? 1 : 24;
  const double contentWidth = slot * perDay * static_cast<double>(dates_.size());
  const double h = logicalHeight(this);
  timelineScroll_->setGeometry(rect());
  timelineContent_->resize(toWindow(contentWidth), height());
  timelineHeader_->setGeometry(toWindow(QRectF(0, 0, contentWidth, kTimelineHeader)));
  timelineHeader_->setHeader(dates_, isRtl_, QStringLiteral("EE"), look_, cellBorder_);
  const double labels = month ? 0 : kHourLabels;
  timelineRuler_->setVisible(!month);
  if (!month) {
    timelineRuler_->setGeometry(toWindow(QRectF(0, kTimelineHeader, contentWidth, kHourLabels)));
    timelineRuler_->setRuler(dates_.front(), 24.0 * static_cast<double>(dates_.size()), slot, 60, true,
                             isRtl_);
  }
  const double top = kTimelineHeader + labels;
  const double slotsHeight = std::max(h - top, 0.0);
  timelineSlots_->setGeometry(toWindow(QRectF(0, top, contentWidth, slotsHeight)));
  timelineGrid_->setCellBorderColor(cellBorder_);
  timelineGrid_->setGrid(dates_, perDay, slot, month ? 1440 : 60, isRtl_);
  placement_ = CalendarPlacement();
  placement_.visibleAppointments =
      AppointmentOps::getVisibleAppointments(dates_.front(), dates_.back(), *records_, true);
  AppointmentOps::setAppointmentPositionAndMaxPosition(placement_.timedViews, TimeSlotMetrics{}, view_,
                                                       placement_.visibleAppointments);
  TimedLayerGeometry g;
  g.view = view_;
  g.visibleDates = dates_;
  g.width = contentWidth;
  g.height = slotsHeight;
  g.timeIntervalHeight = slot;
  g.intervalMinutes = month ? 1440 : 60;
  g.isRtl = isRtl_;
  timelineLayout_.update(g, placement_.timedViews, placement_.visibleAppointments);
  timelineItems_->setAppointments(&timelineLayout_, view_, dates_, isRtl_);
  publishAccessibility();
  // The scroll area places its content again only when the scroll moves; a
  // turn of the layout direction (whose start is the content's right end
  // right to left) or a new width must not leave it where it was.
  const QScrollBar *bar = timelineScroll_->horizontalScrollBar();
  const int origin = timelineScroll_->isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
  timelineContent_->move(-origin, 0);
}

void CalendarPage::relayoutMonth() {
  const double w = logicalWidth(this);
  const double header = headerHeight();
  header_->setGeometry(toWindow(QRectF(0, 0, w, header)));
  header_->setHeader(view_, dates_, isRtl_, QStringLiteral("E"), look_);
  const double h = std::max(logicalHeight(this) - header, 0.0);
  monthSlots_->setGeometry(toWindow(QRectF(0, header, w, h)));
  monthGrid_->setDates(dates_, isRtl_);
  placement_ = CalendarPlacement();
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = dates_;
  g.width = w;
  g.height = h;
  // Rows of 18 under a 33-pixel date label; a cell too short for one row
  // offers its appointments through one "more" region.
  g.monthDisplayCount = std::max(static_cast<int>((h / 6.0 - 33) / 18), 0);
  // Cells that show no appointment rows (a screen's compact month) get no
  // boxes and no "more" regions either, as their taps find none.
  if (interaction_)
    g.monthDisplay = interaction_->context().settings.monthSettings.appointmentDisplayMode;
  g.isRtl = isRtl_;
  if (g.monthDisplay == MonthItemDisplay::appointment)
    placement_.visibleAppointments =
        AppointmentOps::getVisibleAppointments(dates_.front(), dates_.back(), *records_, true);
  else
    monthListPending_ = true;
  monthLayout_.update(g, {}, placement_.visibleAppointments);
  monthItems_->setAppointments(&monthLayout_, CalendarView::month, dates_, isRtl_);
  publishAccessibility();
  if (interaction_)
    interaction_->pageLaidOut();
}

} // namespace zarizo

#include "moc_calendar_page.cpp"
