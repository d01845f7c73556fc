#pragma once

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/month_row_ops.h"

#include <QPointF>
#include <QRectF>

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zarizo {

// The rectangles of one page's appointment layer, computed without widgets:
// day columns, timeline rows, timeline-month spans and month boxes with
// their "more" regions. The views are the placement's own records; a
// rectangle is written into each drawn one.
struct TimedLayerGeometry {
  CalendarView view = CalendarView::week;
  std::vector<WallTime> visibleDates;
  double width = 0;
  double height = 0;
  // One slot's height (day views) or width (timeline views).
  double timeIntervalHeight = 40;
  int intervalMinutes = 60;
  bool isRtl = false;
  MonthItemDisplay monthDisplay = MonthItemDisplay::appointment;
  int monthDisplayCount = 3;
};

// What a point of the layer hits: a drawn appointment, or a month cell's
// "more" region (no appointment).
struct LayerHit {
  ItemPlacement *view = nullptr;
  int moreCell = -1;
  QRectF moreRegion;
  bool isMore() const { return moreCell >= 0; }
};

class TimedItemLayout {
public:
  // Month pages rebuild their bars from `visible`; the other pages take the
  // timed views that touch their dates.
  void update(const TimedLayerGeometry &geometry, const PlacementList &timedViews,
              std::vector<CalendarItem> &visible);
  std::optional<LayerHit> hitTest(QPointF point) const;

  const std::vector<ItemPlacement *> &views() const { return views_; }
  const std::vector<std::pair<int, QRectF>> &moreRegions() const { return moreRegions_; }
  const MonthCellMap &cellViews() const { return cellViews_; }

  static bool touchesDates(const CalendarItem &item, const std::vector<WallTime> &dates);
  // The room a drawn appointment has before another one of its day whose
  // columns overlap its own starts inside it (its own height otherwise).
  double visibleHeightOf(const ItemPlacement &view) const;
  // visibleHeightOf for every view, in the order of views(): each compared
  // with the views of its own day only.
  std::vector<double> visibleHeights() const;
  // The drawn views of each day (by day number), and visibleHeightOf one
  // view compared with those of its day only: the height of a few views
  // without finding every one's.
  using DayViews = std::unordered_map<std::int64_t, std::vector<const ItemPlacement *>>;
  DayViews viewsByDay() const;
  static double visibleHeightAmong(const ItemPlacement &view, const DayViews &days);

private:
  void placeDayViews(const TimedLayerGeometry &g);
  void placeTimelineViews(const TimedLayerGeometry &g);
  void placeTimelineMonthViews(const TimedLayerGeometry &g);
  void placeMonthViews(const TimedLayerGeometry &g, std::vector<CalendarItem> &visible);

  std::vector<ItemPlacement *> views_;
  PlacementList monthViews_; // owned on month pages
  MonthCellMap cellViews_;
  std::vector<std::pair<int, QRectF>> moreRegions_;
  bool monthBoxes_ = false;
};

// The all-day panel of a day-type page: bars 20 px high in rows 21 px apart,
// hidden rows, "+N" counts per overfull column, and the shift and trim of
// bars while the user swipes between pages.
struct AllDayLayerGeometry {
  std::vector<WallTime> visibleDates;
  std::vector<WallTime> currentVisibleDates;
  bool isCurrentView = true;
  double width = 0;
  double panelHeight = 0;   // the full height of all rows
  double painterHeight = 0; // the present height (collapsed, opening or open)
  bool isExpanded = false;
  bool isRtl = false;
  double dragOffset = 0;
};

class AllDayItemLayout {
public:
  void update(const AllDayLayerGeometry &geometry, const PlacementList &allDayViews);
  std::optional<LayerHit> hitTest(QPointF point) const;

  const std::vector<ItemPlacement *> &views() const { return views_; }
  // Column -> hidden appointments.
  const std::map<int, int> &moreCounts() const { return moreCounts_; }
  const std::map<int, std::vector<ItemPlacement *>> &cellViews() const { return cellViews_; }

private:
  std::vector<ItemPlacement *> views_;
  std::map<int, std::vector<ItemPlacement *>> cellViews_;
  std::map<int, int> moreCounts_;
};

} // namespace zarizo
