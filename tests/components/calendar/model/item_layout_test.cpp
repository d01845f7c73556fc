// Rectangles of the appointment layers and the all-day panel, without widgets.
#include "calendar_test_support.h"
#include "components/calendar/model/item_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <cmath>

using namespace zarizo;
using zarizo::test::at;

namespace {

std::shared_ptr<ItemPlacement> placed(CalendarItem *item, int position, int maxPositions, int start = -1,
                                      int end = -1) {
  auto v = std::make_shared<ItemPlacement>();
  v->appointment = item;
  v->reusable = false;
  v->position = position;
  v->maxPositions = maxPositions;
  v->startIndex = start;
  v->endIndex = end;
  return v;
}

void expectRect(const ItemPlacement &v, QRectF expected) {
  ASSERT_TRUE(v.rect.has_value());
  EXPECT_DOUBLE_EQ(v.rect->left(), expected.left());
  EXPECT_DOUBLE_EQ(v.rect->top(), expected.top());
  EXPECT_DOUBLE_EQ(v.rect->width(), expected.width());
  EXPECT_DOUBLE_EQ(v.rect->height(), expected.height());
}

// Three day columns from Wednesday 5 March, 40 px hours.
TimedLayerGeometry threeDays(double width, bool rtl = false) {
  TimedLayerGeometry g;
  g.view = CalendarView::threeDays;
  g.visibleDates = {at(2025, 3, 5), at(2025, 3, 6), at(2025, 3, 7)};
  g.width = width;
  g.height = 960;
  g.timeIntervalHeight = 40;
  g.isRtl = rtl;
  return g;
}

TEST(TimedItemLayoutTest, DayColumnsTable) {
  struct Case {
    const char *name;
    double width;
    bool rtl;
    WallTime start, end;
    int position, maxPositions;
    QRectF expected;
  };
  const std::vector<Case> cases = {
      // C = 100: no padding; the box is one pixel wider than its slot.
      {"no padding at 100", 300, false, at(2025, 3, 6, 9), at(2025, 3, 6, 10), 0, 1, {100, 360, 101, 39}},
      // C = 100.5: the last 10 px of the column stay free.
      {"padding at 100.5", 301.5, false, at(2025, 3, 6, 9), at(2025, 3, 6, 10), 0, 1, {100.5, 360, 91.5, 39}},
      {"overlap widths", 360, false, at(2025, 3, 5, 9), at(2025, 3, 5, 10), 1, 2, {55, 360, 56, 39}},
      {"right to left", 360, true, at(2025, 3, 5, 9), at(2025, 3, 5, 10), 0, 2, {250, 360, 56, 39}},
      // 22:00 to 02:00 stays in its start column, cut at the layer's bottom.
      {"clipped at the bottom", 360, false, at(2025, 3, 5, 22), at(2025, 3, 6, 2), 0, 1, {0, 880, 111, 79}},
      // The second piece of a split starts at midnight.
      {"piece at the top", 360, false, at(2025, 3, 6, 0), at(2025, 3, 6, 1, 30), 0, 1, {120, 0, 111, 59}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CalendarItem> items = {test::item(c.start, c.end)};
    const PlacementList views = {placed(&items[0], c.position, c.maxPositions)};
    TimedItemLayout layout;
    layout.update(threeDays(c.width, c.rtl), views, items);
    expectRect(*views[0], c.expected);
  }
}

TEST(TimedItemLayoutTest, DayColumnsSkipWhatIsNotTheirs) {
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 9, 9), at(2025, 3, 9, 10), "other page"),
                                     test::item(at(2025, 3, 5), at(2025, 3, 5), "all-day", true)};
  const PlacementList views = {placed(&items[0], 0, 1), placed(&items[1], 0, 1)};
  TimedItemLayout layout;
  layout.update(threeDays(360), views, items);
  EXPECT_FALSE(views[0]->rect.has_value());
  EXPECT_FALSE(views[1]->rect.has_value());
}

TEST(TimedItemLayoutTest, HitTestPrefersTheLaterRectangle) {
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 5, 9), at(2025, 3, 5, 12), "under"),
                                     test::item(at(2025, 3, 5, 10), at(2025, 3, 5, 11), "over")};
  const PlacementList views = {placed(&items[0], 0, 1), placed(&items[1], 0, 1)};
  TimedItemLayout layout;
  layout.update(threeDays(360), views, items);
  const auto hit = layout.hitTest(QPointF(10, 420));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->view->appointment->id, QStringLiteral("over"));
  EXPECT_EQ(layout.hitTest(QPointF(10, 370))->view->appointment->id, QStringLiteral("under"));
  EXPECT_FALSE(layout.hitTest(QPointF(10, 10)));
  TimedItemLayout empty;
  EXPECT_FALSE(empty.hitTest(QPointF(0, 0)));
}

TEST(TimedItemLayoutTest, TimelineAcrossPages) {
  TimedLayerGeometry g;
  g.view = CalendarView::timelineWeek;
  g.visibleDates = getVisibleDates(at(2025, 3, 10), {}, 1, 7);
  g.timeIntervalHeight = 60; // one hour is 60 px wide, a day 1,440
  g.width = 7 * 1440;
  g.height = 400;
  std::vector<CalendarItem> items = {
      test::item(at(2025, 3, 8, 9), at(2025, 3, 10, 6), "from the previous page"),
      test::item(at(2025, 3, 16, 20), at(2025, 3, 18, 6), "into the next page"),
      test::item(at(2025, 3, 11, 9), at(2025, 3, 11, 10), "inside")};
  const PlacementList views = {placed(&items[0], 0, 3), placed(&items[1], 1, 3), placed(&items[2], 2, 3)};
  TimedItemLayout layout;
  layout.update(g, views, items);
  expectRect(*views[0], {0, 0, 359, 59});
  // Ends at 23:59:59 of the last date: 23 h 59 min of the day column.
  expectRect(*views[1], {6 * 1440 + 1200, 60, 1439 - 1200 - 1, 59});
  expectRect(*views[2], {1440 + 540, 120, 59, 59});
  g.isRtl = true;
  layout.update(g, views, items);
  expectRect(*views[2], {7 * 1440 - 1440 - 540 - 59, 120, 59, 59});
}

TEST(TimedItemLayoutTest, TimelineMonthGivesACrossMidnightMeetingTwoColumns) {
  TimedLayerGeometry g;
  g.view = CalendarView::timelineMonth;
  g.visibleDates = CalendarDateOps::getCurrentMonthDates(getVisibleDates(at(2025, 3, 1), {}, 7, 42));
  g.timeIntervalHeight = 60;
  g.width = 31 * 60;
  g.height = 200;
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 4, 23), at(2025, 3, 5, 1))};
  const PlacementList views = {placed(&items[0], 1, 2)};
  TimedItemLayout layout;
  layout.update(g, views, items);
  expectRect(*views[0], {3 * 60, 25, 120, 24});
}

struct MonthResult {
  int boxes = 0;
  std::vector<std::pair<int, QRectF>> regions;
  std::optional<LayerHit> hitInRegion;
};

// Cells 700 / 7 = 100 wide and 600 / 6 = 100 high; Monday 17 March is cell 22.
MonthResult monthWith(int appointments, int displayCount, bool rtl = false) {
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = getVisibleDates(at(2025, 3, 1), {}, 7, 42);
  g.width = 700;
  g.height = 600;
  g.monthDisplayCount = displayCount;
  g.isRtl = rtl;
  std::vector<CalendarItem> items;
  for (int i = 0; i < appointments; ++i)
    items.push_back(test::item(at(2025, 3, 17, 9 + i), at(2025, 3, 17, 10 + i), std::to_string(i).c_str()));
  TimedItemLayout layout;
  layout.update(g, {}, items);
  MonthResult out;
  for (const ItemPlacement *v : layout.views()) {
    if (v->rect) {
      ++out.boxes;
      EXPECT_TRUE(std::isfinite(v->rect->height()));
      EXPECT_GE(v->rect->height(), 0);
    }
  }
  out.regions = layout.moreRegions();
  if (!out.regions.empty())
    out.hitInRegion = layout.hitTest(out.regions[0].second.center());
  return out;
}

TEST(TimedItemLayoutTest, MonthBoxesAndMoreRegions) {
  {
    SCOPED_TRACE("three in a cell of three: no region");
    const auto r = monthWith(3, 3);
    EXPECT_EQ(r.boxes, 3);
    EXPECT_TRUE(r.regions.empty());
  }
  {
    SCOPED_TRACE("four in a cell of three: two boxes and a region in the third row");
    const auto r = monthWith(4, 3);
    EXPECT_EQ(r.boxes, 2);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_EQ(r.regions[0].first, 22);
    // Row height (100 - 33) / 3; the region fills the cell's last row.
    const double row = 67.0 / 3;
    EXPECT_DOUBLE_EQ(r.regions[0].second.top(), 300 + 100 - row);
    EXPECT_DOUBLE_EQ(r.regions[0].second.left(), 100);
    EXPECT_DOUBLE_EQ(r.regions[0].second.height(), row - 1);
    ASSERT_TRUE(r.hitInRegion);
    EXPECT_TRUE(r.hitInRegion->isMore());
    EXPECT_EQ(r.hitInRegion->view, nullptr);
  }
  {
    SCOPED_TRACE("a count of 0 draws no box, one region under the date label");
    const auto r = monthWith(2, 0);
    EXPECT_EQ(r.boxes, 0);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_DOUBLE_EQ(r.regions[0].second.top(), 333);
    EXPECT_DOUBLE_EQ(r.regions[0].second.height(), 66);
    EXPECT_TRUE(std::isfinite(r.regions[0].second.height()));
  }
  {
    SCOPED_TRACE("right to left");
    const auto r = monthWith(4, 3, true);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_DOUBLE_EQ(r.regions[0].second.left(), 500);
  }
}

// Bars over several days take their rows before the one-day ones: a cell's
// lower rows can then be empty while its bars above show, and a bar pushed
// past the last row on one day is hidden on every day it covers.
TEST(TimedItemLayoutTest, AMonthCellOffersMoreExactlyWhenItHidesOneOfItsBars) {
  struct Bar {
    int firstDay, lastDay; // March 2025
  };
  const struct {
    const char *name;
    std::vector<Bar> bars;
    std::map<int, int> hidden; // day of March -> bars it does not draw; any other day offers none
  } cases[] = {
      {"one day over its rows", {{17, 17}, {17, 17}, {17, 17}, {17, 17}}, {{17, 2}}},
      {"one day filling its rows", {{17, 17}, {17, 17}, {17, 17}}, {}},
      // Monday and Tuesday hold rows 1 and 2; the two bars from Tuesday take
      // rows 3 and 4 on Tuesday and Wednesday alike.
      {"bars pushed down by the day before", {{17, 18}, {17, 18}, {18, 19}, {18, 19}}, {{18, 2}, {19, 2}}},
      // The week-long bar keeps row 1: only the busy Wednesday hides any.
      {"a busy day under a week-long bar", {{17, 21}, {19, 19}, {19, 19}, {19, 19}}, {{19, 2}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TimedLayerGeometry g;
    g.view = CalendarView::month;
    g.visibleDates = getVisibleDates(at(2025, 3, 1), {}, 7, 42);
    g.width = 700;
    g.height = 600;
    g.monthDisplayCount = 3;
    std::vector<CalendarItem> items;
    int n = 0;
    for (const Bar &b : c.bars) {
      CalendarItem item =
          test::item(at(2025, 3, b.firstDay, 9), at(2025, 3, b.lastDay, 10), std::to_string(n++).c_str());
      item.isSpanned = b.firstDay != b.lastDay;
      items.push_back(std::move(item));
    }
    TimedItemLayout layout;
    layout.update(g, {}, items);
    std::map<int, int> offered; // day -> undrawn bars of a cell with a region
    for (const auto &[cell, region] : layout.moreRegions()) {
      const int day = g.visibleDates[static_cast<std::size_t>(cell)].day();
      const auto bars = layout.cellViews().find(cell);
      ASSERT_NE(bars, layout.cellViews().end());
      offered[day] = static_cast<int>(std::count_if(bars->second.begin(), bars->second.end(),
                                                    [](const ItemPlacement *v) { return !v->rect; }));
      // The region is the cell's last row, which no drawn bar of it takes.
      for (const ItemPlacement *v : bars->second)
        if (v->rect) {
          EXPECT_FALSE(v->rect->intersects(region)) << day;
        }
    }
    EXPECT_EQ(offered, c.hidden);
    // Every cell that hides a bar offers it.
    for (const auto &[cell, bars] : layout.cellViews())
      if (std::any_of(bars.begin(), bars.end(), [](const ItemPlacement *v) { return !v->rect; })) {
        EXPECT_TRUE(offered.count(g.visibleDates[static_cast<std::size_t>(cell)].day())) << cell;
      }
  }
}

TEST(TimedItemLayoutTest, RightToLeftMonthBoxEndsAtTheRightEdge) {
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = getVisibleDates(at(2025, 3, 1), {}, 7, 42);
  g.width = 700;
  g.height = 600;
  g.isRtl = true;
  // Sunday 9 March (first column) to Monday 10 March.
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 9, 9), at(2025, 3, 10, 10))};
  TimedItemLayout layout;
  layout.update(g, {}, items);
  ASSERT_EQ(layout.views().size(), 1u);
  const QRectF r = *layout.views()[0]->rect;
  EXPECT_DOUBLE_EQ(r.right(), 700);
  EXPECT_DOUBLE_EQ(r.width(), 201);
  g.monthDisplay = MonthItemDisplay::none;
  layout.update(g, {}, items);
  EXPECT_TRUE(layout.views().empty());
  EXPECT_FALSE(layout.hitTest(r.center()));
}

// --- all-day panel ----------------------------------------------------------

struct Panel {
  std::vector<CalendarItem> items;
  PlacementList views;
};

Panel oneDay(int count) {
  Panel p;
  p.items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    p.items.push_back(test::item(at(2025, 3, 5), at(2025, 3, 5), std::to_string(i).c_str(), true));
  for (int i = 0; i < count; ++i)
    p.views.push_back(placed(&p.items[static_cast<std::size_t>(i)], i, count, 0, 1));
  return p;
}

AllDayLayerGeometry panel(double painterHeight, double panelHeight, bool expanded = false) {
  AllDayLayerGeometry g;
  g.visibleDates = {at(2025, 3, 5), at(2025, 3, 6), at(2025, 3, 7)};
  g.currentVisibleDates = g.visibleDates;
  g.width = 360;
  g.panelHeight = panelHeight;
  g.painterHeight = painterHeight;
  g.isExpanded = expanded;
  return g;
}

TEST(AllDayItemLayoutTest, CollapsedRows) {
  for (const auto &[count, drawn] : std::vector<std::pair<int, int>>{{5, 3}, {4, 4}}) {
    SCOPED_TRACE(count);
    Panel p = oneDay(count);
    AllDayItemLayout layout;
    layout.update(panel(63, count * 21.0), p.views);
    int shown = 0;
    for (const auto &v : p.views)
      shown += !v->rect->isEmpty();
    EXPECT_EQ(shown, drawn);
    layout.update(panel(count * 21.0, count * 21.0, true), p.views);
    for (const auto &v : p.views)
      EXPECT_FALSE(v->rect->isEmpty());
  }
}

TEST(AllDayItemLayoutTest, OverflowCounts) {
  Panel p = oneDay(5);
  AllDayItemLayout layout;
  layout.update(panel(70, 84), p.views);
  EXPECT_TRUE(layout.moreCounts().empty());
  layout.update(panel(70, 84.5), p.views);
  ASSERT_EQ(layout.moreCounts().size(), 1u);
  EXPECT_EQ(layout.moreCounts().at(0), 3);
}

TEST(AllDayItemLayoutTest, BarEdgesBothDirections) {
  Panel p = oneDay(1);
  AllDayItemLayout layout;
  layout.update(panel(21, 21), p.views);
  expectRect(*p.views[0], {0, 0, 111, 20});
  AllDayLayerGeometry rtl = panel(21, 21);
  rtl.isRtl = true;
  layout.update(rtl, p.views);
  expectRect(*p.views[0], {250, 0, 110, 20});
}

TEST(AllDayItemLayoutTest, SwipeOffsetsOnTheThreePages) {
  // A next page (10 ... 12 March) whose bar starts there and covers three columns.
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 10), at(2025, 3, 12), "bar", true)};
  PlacementList views = {placed(&items[0], 0, 1, 0, 3)};
  AllDayLayerGeometry next = panel(21, 21);
  next.visibleDates = {at(2025, 3, 10), at(2025, 3, 11), at(2025, 3, 12)};
  next.isCurrentView = false;
  AllDayItemLayout layout;
  next.dragOffset = -60; // |O| < C: one column long (C - P + 1)
  layout.update(next, views);
  EXPECT_DOUBLE_EQ(views[0]->rect->width(), 111);
  next.dragOffset = -180; // O = -1.5 C: a trim of 3 C + O = 1.5 C
  layout.update(next, views);
  EXPECT_DOUBLE_EQ(views[0]->rect->width(), 351 - 180);

  // The previous page (2 ... 4 March) with a two-column bar.
  std::vector<CalendarItem> earlier = {test::item(at(2025, 3, 2), at(2025, 3, 3), "earlier", true)};
  PlacementList previousViews = {placed(&earlier[0], 0, 1, 0, 2)};
  AllDayLayerGeometry previous = panel(21, 21);
  previous.visibleDates = {at(2025, 3, 2), at(2025, 3, 3), at(2025, 3, 4)};
  previous.isCurrentView = false;
  previous.dragOffset = 100;
  layout.update(previous, previousViews);
  EXPECT_DOUBLE_EQ(previousViews[0]->rect->left(), 120); // shifted by (s - t + 1) C = -C
  previous.dragOffset = 300;
  layout.update(previous, previousViews);
  // Past (N - t + 1) C the shift is (s - N) C + O = -60.
  EXPECT_DOUBLE_EQ(previousViews[0]->rect->left(), 60);
  // The current page: a bar from the previous page moving right.
  std::vector<CalendarItem> current = {test::item(at(2025, 3, 3), at(2025, 3, 6), "running in", true)};
  PlacementList currentViews = {placed(&current[0], 0, 1, 0, 2)};
  AllDayLayerGeometry here = panel(21, 21);
  here.dragOffset = 100;
  layout.update(here, currentViews);
  // s = 0 and O > 0: d = -2 C, |d| >= O, so the bar shifts by O.
  EXPECT_DOUBLE_EQ(currentViews[0]->rect->left(), -100);
  here.dragOffset = 0;
  layout.update(here, currentViews);
  EXPECT_DOUBLE_EQ(currentViews[0]->rect->left(), 0);
}

TEST(AllDayItemLayoutTest, BarReachingIntoTheCurrentPageIsDrawnOnlyThere) {
  // Friday 7 March to Tuesday 11 March, current page Wednesday 5 ... Friday 7.
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 7, 9), at(2025, 3, 11, 9), "trip")};
  PlacementList views = {placed(&items[0], 0, 1, 2, 3)};
  AllDayLayerGeometry next = panel(21, 21);
  next.visibleDates = {at(2025, 3, 8), at(2025, 3, 9), at(2025, 3, 10)};
  next.isCurrentView = false;
  AllDayItemLayout layout;
  layout.update(next, views);
  EXPECT_TRUE(layout.views().empty());
  layout.update(panel(21, 21), views);
  EXPECT_EQ(layout.views().size(), 1u);
}

} // namespace

namespace {

TEST(TimedItemLayoutTest, VisibleHeightEndsWhereAnOverlappingAppointmentStarts) {
  // 09:00-11:00 and, in the same column range, 09:45-10:15 (30 px below at
  // 40 px hours); 09:00-10:00 on the next day is another day.
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 5, 9), at(2025, 3, 5, 11), "long"),
                                     test::item(at(2025, 3, 5, 9, 45), at(2025, 3, 5, 10, 15), "inside"),
                                     test::item(at(2025, 3, 6, 9), at(2025, 3, 6, 10), "other day")};
  const PlacementList views = {placed(&items[0], 0, 1), placed(&items[1], 0, 1), placed(&items[2], 0, 1)};
  TimedItemLayout layout;
  layout.update(threeDays(360), views, items);
  EXPECT_DOUBLE_EQ(layout.visibleHeightOf(*views[0]), 30);
  EXPECT_DOUBLE_EQ(layout.visibleHeightOf(*views[1]), views[1]->rect->height());
  EXPECT_DOUBLE_EQ(layout.visibleHeightOf(*views[2]), views[2]->rect->height());
}

TEST(TimedItemLayoutTest, AllVisibleHeightsAtOnceAreEachViewsOwn) {
  // Two days each with an appointment cut short by a later one in its
  // columns, one beside them in other columns, and one 09:30 start on each
  // day: a view is cut by its own day's starts only.
  std::vector<CalendarItem> items = {test::item(at(2025, 3, 5, 9), at(2025, 3, 5, 12), "long"),
                                     test::item(at(2025, 3, 5, 10), at(2025, 3, 5, 11), "inside"),
                                     test::item(at(2025, 3, 5, 9, 30), at(2025, 3, 5, 13), "beside"),
                                     test::item(at(2025, 3, 6, 8), at(2025, 3, 6, 11), "next long"),
                                     test::item(at(2025, 3, 6, 9, 30), at(2025, 3, 6, 10), "next inside"),
                                     test::item(at(2025, 3, 7, 9), at(2025, 3, 7, 10), "alone")};
  const PlacementList views = {placed(&items[0], 0, 2), placed(&items[1], 0, 2), placed(&items[2], 1, 2),
                               placed(&items[3], 0, 1), placed(&items[4], 0, 1), placed(&items[5], 0, 1)};
  TimedItemLayout layout;
  layout.update(threeDays(360), views, items);
  const std::vector<double> heights = layout.visibleHeights();
  ASSERT_EQ(heights.size(), layout.views().size());
  for (std::size_t i = 0; i < heights.size(); ++i)
    EXPECT_DOUBLE_EQ(heights[i], layout.visibleHeightOf(*layout.views()[i])) << i;
  // 40 px hours: long is cut at 10:00, next long at 09:30.
  EXPECT_DOUBLE_EQ(layout.visibleHeightOf(*views[0]), 40);
  EXPECT_DOUBLE_EQ(layout.visibleHeightOf(*views[3]), 60);
}

} // namespace
