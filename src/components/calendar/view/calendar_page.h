#pragma once

#include "components/calendar/model/all_day_placement.h"
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/view_header.h"
#include "components/calendar/view/interaction_frame.h"

#include <QWidget>

#include <functional>
#include <memory>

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

// One page of the pager in a day-type view: its date header, the all-day
// band, and the scrolling time slots with their layers.
class CalendarPage : public QWidget {
  Q_OBJECT
public:
  using Clock = std::function<WallTime()>;
  static constexpr int kHeaderHeight = 38;
  static constexpr double kCollapsedAllDay = 63;
  static constexpr int kMonthHeaderHeight = 24;

  CalendarPage(const Clock &clock, QWidget *parent = nullptr);
  ~CalendarPage() override;

  void setLook(const ViewHeaderLook &look, const QColor &cellBorder);
  // The page's dates and the records to draw on them; the layers are laid
  // out again.
  void setPage(CalendarView view, std::vector<WallTime> dates, const std::vector<CalendarItem> *records,
               bool isRtl);
  void setAllDayExpanded(bool expanded);
  // A tap on a "+N" count asks for the band's state to flip; the owner
  // decides (all pages change together, and the choice is stored).
  void setOnToggleAllDay(std::function<void()> onToggle) { onToggle_ = std::move(onToggle); }
  const std::vector<WallTime> &dates() const { return dates_; }
  // The band's height now; the pager's ruler column matches it.
  int allDayHeight() const;
  double allDayExtent() const { return placement_.allDayPanelExtent; }
  QScrollBar *verticalBar() const;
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
  const CalendarPlacement &placement() const { return placement_; }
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

private:
  void relayout();
  void relayoutMonth();

  Clock clock_;
  std::function<void()> onToggle_;
  CalendarView view_ = CalendarView::week;
  std::vector<WallTime> dates_;
  // Its own copy: placing sorts and annotates the records, and the layouts
  // point into them.
  std::vector<CalendarItem> records_;
  bool isRtl_ = false;
  bool allDayExpanded_ = false;
  ViewHeaderLook look_;
  QColor cellBorder_ = QColor(0xE0, 0xE0, 0xE0);
  CalendarPlacement placement_;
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
  InteractionContext *context_ = nullptr;
  std::unique_ptr<CalendarPageInteraction> interaction_;
};

} // namespace zarizo
