#pragma once

#include "components/calendar/model/all_day_placement.h"
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/appointment_tile.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/view_header.h"
#include "components/calendar/view/interaction_frame.h"
#include "components/controls/clock_animation/clock_animation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QScrollBar;

namespace zarizo {

class AllDayItemLayer;
class CurrentTimeIndicator;
class LayerContainer;
class MonthGridControl;
class SelectionLayer;
class CalendarPageInteraction;
struct InteractionContext;
class TimeGridControl;
class TimedItemLayer;
class TimelineGridControl;
class TimelineHeader;
class TimeRuler;

// One page of the pager in a day-type view: its date header, the all-day
// band, and the scrolling time slots with their layers.
class CalendarPage : public QWidget {
  Q_OBJECT
public:
  using Clock = std::function<WallTime()>;
  // The view header's height when the component is given none (-1): the
  // day-type pages', and the month page's over its weekday names.
  static constexpr double kDefaultHeaderHeight = 60;
  static constexpr double kDefaultMonthHeaderHeight = 25;
  // The band's height when not expanded is the extent capped here.
  static constexpr double kCollapsedAllDay = 84;
  // The band's two animations: its collapsed height following a new extent
  // (the shorter one on a page that was a month page), and expanding.
  static constexpr int kBandHeightMs = 250;
  static constexpr int kBandHeightFromMonthMs = 200;
  static constexpr int kBandExpandMs = 100;
  // A timeline page: the day header, then the hour labels (none in the
  // timeline month), then the slots.
  static constexpr int kTimelineHeaderHeight = 40;
  static constexpr int kTimelineHourLabelsHeight = 30;

  CalendarPage(const Clock &clock, QWidget *parent = nullptr);
  ~CalendarPage() override;

  void setLook(const ViewHeaderLook &look, const QColor &cellBorder);
  // The view header's height (-1: the view's default); taken by the next
  // layout, which the component's new parameters always bring.
  void setViewHeaderHeight(double height) { viewHeaderHeight_ = height; }
  // The header's height on this page's view (the timeline's day header
  // keeps its own).
  double headerHeight() const;
  // The screens' builders; an empty one keeps the page's own look.
  void setBuilders(const AppointmentTileBuilder &appointment, const MonthCellBuilder &monthCell,
                   const MoreTileBuilder &monthMore);
  // The all-day bars' builder (none: the band's own bars).
  void setAllDayBuilder(const AppointmentTileBuilder &builder);
  // The page's dates and the records to draw on them; the layers are laid
  // out again.
  void setPage(CalendarView view, std::vector<WallTime> dates, const std::vector<CalendarItem> *records,
               bool isRtl);
  // The same with records the pages share (none: nothing to draw). With
  // later, the page takes its view, dates and records at once but lays them
  // out only when asked (layOutPending) or resized: a page out of sight
  // leaves its layout until the frame on show is drawn.
  void setPage(CalendarView view, std::vector<WallTime> dates, std::shared_ptr<const PageRecords> records,
               bool isRtl, bool later = false);
  // The layout a setPage with later left to come.
  bool isLayoutPending() const { return layoutPending_; }
  void layOutPending() {
    if (layoutPending_)
      relayout();
  }
  // The dates whose records a page of this view and these dates reads.
  static std::pair<WallTime, WallTime> readRange(CalendarView view, const std::vector<WallTime> &dates);
  // Expands or collapses the band over 100 ms (at once when animate is
  // false: the stored choice when the page starts).
  void setAllDayExpanded(bool expanded);
  void setAllDayExpanded(bool expanded, bool animate);
  // A page out of sight after a move: its band shows the shared choice
  // at once, unless it is still opening or closing towards it.
  void settleAllDay(bool expanded);
  bool isAllDayExpanded() const { return allDayExpanded_; }
  // The page draws exactly these records (as they were given, before
  // placing sorted and annotated its copy).
  bool holdsRecords(const std::vector<CalendarItem> &records) const { return records_->records() == records; }
  // The shared list the page draws.
  const PageRecords::List &recordList() const { return records_->list(); }
  // While held, a new size lays nothing out: the next setPage does.
  void holdLayout(bool held) { layoutHeld_ = held; }
  // Told on every step of the band's height, so the ruler column follows.
  void setOnBandChanged(std::function<void()> onChanged) { onBandChanged_ = std::move(onChanged); }
  // The band's collapsed height now (it follows a new extent over 250 ms,
  // 200 ms on a page that was a month page before) and its expansion 0..1.
  double collapsedAllDayHeight() const { return collapsed_; }
  double allDayExpansion() const;
  // The band has rows beyond its collapsed height and has settled on that
  // height, so it can open; and it is opening or closing now.
  bool isAllDayExpandable() const;
  bool isAllDayExpanding() const;
  // The 2-pixel line under the band (the whole band when it has no rows).
  QWidget *allDayDivider() const { return divider_; }
  // A tap on a "+N" count asks for the band's state to flip; the owner
  // decides (all pages change together, and the choice is stored).
  void setOnToggleAllDay(std::function<void()> onToggle) { onToggle_ = std::move(onToggle); }
  const std::vector<WallTime> &dates() const { return dates_; }
  // The band's height now; the pager's ruler column matches it.
  int allDayHeight() const;
  double allDayExtent() const { return placement_.allDayPanelExtent; }
  const CalendarPlacement &placement() const;
  QScrollBar *verticalBar() const;
  // Timeline pages scroll sideways, moved by code and the wheel only.
  QScrollBar *horizontalBar() const;
  // Logical width of one hour (a day in the timeline month) on a timeline
  // page.
  double timelineSlotWidth() const;
  // Height of one hour in the day-type views; a new one lays the page out
  // again.
  void setSlotHeight(double height);
  double slotHeight() const { return slotHeight_; }
  QWidget *body() const;
  void tickMinute();

  // --- pointer interactions (taps, hover, resizing) ---
  // The pager hands every page the shared context once; the resize
  // overlay lives in overlayParent (it paints over the ruler too).
  void attachInteraction(InteractionContext &context, QWidget *overlayParent);
  CalendarPageInteraction *interaction() const { return interaction_.get(); }
  void addInteractionLayers(SelectionLayer *daySelection, QWidget *dayHover, SelectionLayer *monthSelection,
                            QWidget *monthHover);
  PageFrame frame() const;
  CalendarView view() const { return view_; }
  const TimedItemLayout &itemLayout() const;
  const AllDayItemLayout &allDayLayout() const { return allDayLayout_; }
  TimedItemLayer *itemLayer() const;
  AllDayItemLayer *allDayLayer() const { return allDay_; }
  ViewHeader *viewHeader() const { return header_; }
  SelectionLayer *selectionLayer() const;
  void toggleAllDay() {
    if (onToggle_)
      onToggle_();
  }

protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void relayout();
  // The page's name and its layers' entries for a screen reader, after a
  // layout.
  void publishAccessibility();
  QString periodName() const;
  WallTime minDate() const;
  WallTime maxDate() const;
  MonthItemDisplay monthDisplay() const;
  void relayoutMonth();
  void relayoutTimeline();
  // The band's height from the extent and the two animations, then the
  // band and the time slots placed under it.
  void updateCollapsedHeight();
  void placeBand();
  void onBandTick();
  // Keeps the day-type layout in place (with its layers' tiles and cached
  // image) for a page turning into a month page, so that a switch back to
  // the same dates and records shows it again instead of laying it out and
  // painting it anew.
  void keepDayLayout();
  // The kept layout serves a day-type layout of the page as it is now.
  bool keptDayLayoutFits() const;
  // The layers and layouts let go of the kept layout, then it is dropped.
  void dropKeptDayLayout();

  Clock clock_;
  QWidget *divider_;
  std::function<void()> onToggle_;
  std::function<void()> onBandChanged_;
  std::unique_ptr<ClockAnimation> bandHeight_;
  std::unique_ptr<ClockAnimation> expander_;
  double collapsed_ = 0;
  double previousCollapsed_ = 0;
  bool placingBand_ = false;
  bool everLaidOut_ = false;
  bool everShown_ = false;
  // Set while the pager places a page it is about to fill anew.
  bool layoutHeld_ = false;
  // Dates and records taken whose layout has not been made yet.
  bool layoutPending_ = false;
  CalendarView view_ = CalendarView::week;
  std::vector<WallTime> dates_;
  // Never changed once given (placing sorts and annotates its own copies
  // of the drawn ones, and the layouts point into those).
  std::shared_ptr<const PageRecords> records_;
  bool isRtl_ = false;
  double slotHeight_ = 40;
  double viewHeaderHeight_ = -1;
  bool allDayExpanded_ = false;
  ViewHeaderLook look_;
  QColor cellBorder_ = QColor(0xE0, 0xE0, 0xE0);
  // A month page whose cells show no rows chooses its appointments only
  // when asked (a tap, the calendar's state): its layout needs none.
  mutable CalendarPlacement placement_;
  mutable bool monthListPending_ = false;
  // A month page's day-type layout, laid out before it turned: the
  // placement the day layouts (left in place, as the appointment and
  // all-day layers are) point into, and what that layout was made for.
  // The records are kept with it, so nothing it points to goes away; new
  // records or dates, a new size, slot or header height, new builders or a
  // new look lay the page out anew.
  struct KeptDayLayout {
    CalendarView view = CalendarView::week;
    std::vector<WallTime> dates;
    std::shared_ptr<const PageRecords> records;
    CalendarPlacement placement;
    bool isRtl = false;
    double slotHeight = 0;
    double viewHeaderHeight = 0;
    QSizeF size;
  };
  std::optional<KeptDayLayout> keptDay_;
  // The size, slot and header height the day-type layout in place was made
  // at.
  QSizeF dayLayoutSize_;
  double dayLayoutSlotHeight_ = 0;
  double dayLayoutHeaderHeight_ = 0;
  TimedItemLayout timedLayout_;
  AllDayItemLayout allDayLayout_;
  ViewHeader *header_;
  AllDayItemLayer *allDay_;
  QScrollArea *scroll_;
  LayerContainer *slots_;
  TodayHighlightLayer *tints_;
  TimeGridControl *grid_;
  TimedItemLayer *timed_;
  CurrentTimeIndicator *now_;
  // The month page: its own pile, grid under selection and appointments.
  LayerContainer *monthSlots_;
  MonthGridControl *monthGrid_;
  TimedItemLayer *monthItems_;
  TimedItemLayout monthLayout_;
  // The timeline page: header, hour labels and slots side by side in time.
  QScrollArea *timelineScroll_;
  QWidget *timelineContent_;
  TimelineHeader *timelineHeader_;
  TimeRuler *timelineRuler_;
  LayerContainer *timelineSlots_;
  TimelineGridControl *timelineGrid_;
  TimedItemLayer *timelineItems_;
  TimedItemLayout timelineLayout_;
  InteractionContext *context_ = nullptr;
  std::unique_ptr<CalendarPageInteraction> interaction_;
};

} // namespace zarizo
