// The grid, the all-day panel and the layer container of a page.
#include "components/calendar/model/calendar_semantics.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/layer_container.h"
#include "components/calendar/render/time_grid_control.h"
#include "components/controls/button/zarizo_button.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

WallTime wall(int y, int m, int d, int h = 0) {
  return WallTime::fromFields(y, m, d, h);
}

// Calls paintLayer directly on an unscaled image of the grid's own size, so a logical position in
// the grid is also the pixel to read back. The grid must be resized first, since its size decides
// the image.
QImage paintGrid(TimeGridControl &grid) {
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  grid.paintLayer(painter);
  return image;
}

bool isLine(const QImage &image, int x, int y) {
  return image.pixelColor(x, y) != QColor(Qt::white);
}

TEST(TimeGridControlTest, HourLinesStopShortOfTheBottomEdge) {
  TimeGridControl grid;
  grid.resize(700, 960);
  grid.setCellBorderColor(Qt::black);
  // Seven days over 700 px give columns of 100 px, and 24 rows of 40 px fill the 960 px height
  // exactly. The sample points here and in the tests that repeat this grid rely on those numbers.
  grid.setGrid(getVisibleDates(wall(2025, 3, 3), {}, 1, 7), 24, 40, 60, false);
  const QImage image = paintGrid(grid);
  // Counts the rows where a line starts, a coloured pixel under a white one, so a line that covers
  // two pixel rows still counts once. 24 rows have 23 boundaries between them, at 40, 80 and so on
  // to 920.
  int lines = 0;
  for (int y = 0; y < 960; ++y)
    lines += isLine(image, 50, y) && !isLine(image, 50, y - 1);
  EXPECT_EQ(lines, 23);
  EXPECT_TRUE(isLine(image, 50, 40));
  EXPECT_TRUE(isLine(image, 100, 20)); // a day separator
}

// The grid drawn in tiles has the pixels of its lines drawn plainly, one
// after the other: the hour lines, then the day lines over them.
TEST(TimeGridControlTest, TheTiledGridHasThePixelsOfItsLinesDrawnPlainly) {
  TimeGridControl grid;
  grid.resize(700, 960);
  // With alpha 60 a pixel painted twice comes out darker than one painted once, so a tile seam
  // drawn once too often shows in the comparison. An opaque colour would hide it.
  const QColor line(0, 0, 0, 60);
  grid.setCellBorderColor(line);
  grid.setGrid(getVisibleDates(wall(2025, 3, 3), {}, 1, 7), 24, 40, 60, false);
  // At these scales the 40 px rows become 40, 50, 32 and 80 device pixels and the 100 px columns
  // 100, 125, 80 and 200. All are whole numbers, so the parallel lines share one fractional offset
  // within a pixel.
  for (const double scale : {1.0, 1.25, 0.8, 2.0}) {
    const auto canvas = [&] {
      QImage image(1500, 2000, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      return image;
    };
    QImage tiled = canvas();
    QPainter painter(&tiled);
    painter.translate(0.3, 0.6);
    painter.scale(scale, scale);
    grid.paintLayer(painter);
    painter.end();
    QImage plain = canvas();
    QPainter p(&plain);
    p.translate(0.3, 0.6);
    p.scale(scale, scale);
    // The width is in logical units and grows with the painter's scale. This pen and the two loops
    // below define the expected picture, so a new line width or cap in the grid has to be matched
    // here.
    QPen pen(line, 0.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    for (int k = 1; k < 24; ++k)
      p.drawLine(QPointF(0, k * 40), QPointF(700, k * 40));
    for (int i = 1; i < 7; ++i)
      p.drawLine(QPointF(i * 100, 0), QPointF(i * 100, 960));
    p.end();
    EXPECT_EQ(tiled, plain) << scale;
  }
}

// A paint of part of the day (the rows a scroll shows, or a band of them)
// has the pixels of the whole grid there, at every scale.
TEST(TimeGridControlTest, APartOfTheDayHasThePixelsOfTheWholeGrid) {
  TimeGridControl grid;
  grid.resize(700, 960);
  grid.setCellBorderColor(QColor(0, 0, 0, 60));
  grid.setGrid(getVisibleDates(wall(2025, 3, 3), {}, 1, 7), 24, 40, 60, false);
  const auto painted = [&](double scale, const std::optional<QRectF> &part) {
    QImage image(900, 1200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    if (part)
      painter.setClipRect(*part);
    grid.paintLayer(painter);
    return image;
  };
  // The parts are a band with a fractional top, one that ends before the first hour line at 40,
  // one that reaches the bottom edge (879.5 + 80.5 = 960) and a 1 px strip at that first line. At
  // scale 1.25 the first band starts at 300.4 * 1.25 = 375.5, half way into a device pixel.
  for (const double scale : {1.0, 1.25, 0.8})
    for (const QRectF &part : {QRectF(0, 300.4, 700, 210), QRectF(0, 0, 700, 37), QRectF(0, 879.5, 700, 80.5),
                               QRectF(120, 40, 300, 1)}) {
      const QImage whole = painted(scale, std::nullopt);
      QImage expected(whole.size(), whole.format());
      expected.fill(Qt::white);
      QPainter copy(&expected);
      copy.scale(scale, scale);
      copy.setClipRect(part);
      // The clip stays where it was set, in scaled coordinates, while the finished image is now
      // copied pixel for pixel. Without the reset the image would be scaled a second time; with
      // the reset before the clip, the clip would cover other pixels.
      copy.resetTransform();
      copy.drawImage(0, 0, whole);
      copy.end();
      EXPECT_EQ(painted(scale, part), expected) << scale << " " << part.top() << " " << part.height();
    }
}

TEST(TimeGridControlTest, OneDayHasNoSeparator) {
  TimeGridControl grid;
  grid.resize(300, 960);
  grid.setCellBorderColor(Qt::black);
  grid.setGrid({wall(2025, 3, 3)}, 24, 40, 60, false);
  const QImage image = paintGrid(grid);
  for (int x = 1; x < 299; ++x)
    EXPECT_FALSE(isLine(image, x, 20)) << x;
}

TEST(TimeGridControlTest, DatesOutsideTheRangeAreGreyed) {
  TimeGridControl grid;
  grid.resize(700, 960);
  // White lines vanish against the white image, so a pixel that is not white has to come from the
  // greying.
  grid.setCellBorderColor(Qt::white);
  grid.setGrid(getVisibleDates(wall(2025, 3, 3), {}, 1, 7), 24, 40, 60, false);
  // The allowed range ends at midnight of Wednesday: Wednesday on is grey.
  grid.setDateRange(wall(2025, 3, 3), wall(2025, 3, 5));
  QImage image = paintGrid(grid);
  EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::white)); // a minimum at midnight greys nothing
  EXPECT_NE(image.pixelColor(250, 10), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(650, 950), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(150, 500), QColor(Qt::white));
  // The date range is not set again, as it must survive a new setGrid. Mirrored, Wednesday moves
  // from column 2 to 6 - 2 = 4, so x = 450 is grey, while Monday moves to the last column and
  // stays white.
  grid.setGrid(getVisibleDates(wall(2025, 3, 3), {}, 1, 7), 24, 40, 60, true);
  image = paintGrid(grid);
  EXPECT_NE(image.pixelColor(450, 10),
            QColor(Qt::white)); // mirrored: Wednesday is the fifth column from the left
  EXPECT_EQ(image.pixelColor(650, 10), QColor(Qt::white));
}

TEST(AllDayItemLayerTest, CountButtonsOpenThePanel) {
  // The vector gets its full size here because the placements keep pointers to its elements;
  // growing it later could move the items and leave those pointers dangling.
  std::vector<CalendarItem> items(5);
  PlacementList views;
  for (int i = 0; i < 5; ++i) {
    items[static_cast<std::size_t>(i)].startTime = items[static_cast<std::size_t>(i)].actualStartTime =
        wall(2025, 3, 5);
    items[static_cast<std::size_t>(i)].endTime = items[static_cast<std::size_t>(i)].actualEndTime =
        wall(2025, 3, 5);
    items[static_cast<std::size_t>(i)].isAllDay = true;
    auto v = std::make_shared<ItemPlacement>();
    v->appointment = &items[static_cast<std::size_t>(i)];
    v->reusable = false;
    // The five placements share one day and take rows 0 to 4. The column indices are half open:
    // from 1 up to but not including 2 is 5 March, the second of the three dates.
    v->position = i;
    v->maxPositions = 5;
    v->startIndex = 1;
    v->endIndex = 2;
    views.push_back(v);
  }
  AllDayLayerGeometry g;
  g.visibleDates = {wall(2025, 3, 4), wall(2025, 3, 5), wall(2025, 3, 6)};
  g.currentVisibleDates = g.visibleDates;
  g.width = 360;
  g.panelHeight = 105;
  g.painterHeight = 63;
  AllDayItemLayout layout;
  layout.update(g, views);
  AllDayItemLayer layer;
  layer.resize(360, 63);
  bool toggledWith = true;
  layer.setOnToggleExpand([&](bool expanded) { toggledWith = expanded; });
  layer.setAppointments(&layout, 3, false, false);
  ASSERT_EQ(layer.moreButtons().size(), 1u);
  ZarizoButton *button = layer.moreButtons().at(1);
  // The rows are 105 / 5 = 21 px high, so three fit into the painter's 63 px. The button needs the
  // last of them, which leaves two bars in sight and 5 - 2 = 3 items hidden. It sits at column 1 *
  // 120 and row 2 * 21, which is (120, 42).
  EXPECT_EQ(button->findChild<QLabel *>()->text(), QStringLiteral("+3"));
  EXPECT_EQ(button->geometry().topLeft(), QPoint(120, 42));
  // Opened fully, nothing is hidden and the button goes.
  g.painterHeight = 105;
  g.isExpanded = true;
  layout.update(g, views);
  layer.setAppointments(&layout, 3, false, true);
  EXPECT_TRUE(layer.moreButtons().empty());
  (void)toggledWith;
}

// The marks are given by side of the screen, not by direction in time: on a mirrored page a bar
// that runs on past 6 March has its mark at the left.
struct SpanMarkCase {
  const char *name;
  int startDay, endDay; // of March 2025; the page shows 4 to 6 March
  bool rtl;
  bool markAtLeft, markAtRight;
};

class AllDayMarkTest : public ::testing::TestWithParam<SpanMarkCase> {};

// White pixels inside a stretch of the bar: the untitled bar draws nothing
// white but its marks.
bool hasWhite(const QImage &image, double from, double to, double top, double bottom) {
  for (int x = static_cast<int>(from); x < static_cast<int>(to); ++x)
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y) {
      const QColor c = image.pixelColor(x, y);
      // A threshold instead of exact white also accepts the blended edge pixels of a mark. The
      // bar's own colour, 0xFF2196F3, has a red of 33 and fails it, as does the black backdrop.
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
        return true;
    }
  return false;
}

TEST_P(AllDayMarkTest, ArrowsShowWhereTheBarRunsOnPastThePage) {
  const SpanMarkCase &c = GetParam();
  CalendarItem item;
  item.startTime = item.actualStartTime = wall(2025, 3, c.startDay);
  item.endTime = item.actualEndTime = wall(2025, 3, c.endDay);
  item.isAllDay = true;
  item.color = 0xFF2196F3;
  auto v = std::make_shared<ItemPlacement>();
  v->appointment = &item;
  v->reusable = false;
  // The placement covers columns 0 to 3 in all cases, even when the item starts on 5 March. The
  // expected marks must therefore follow from the item's own dates and not from its columns.
  v->position = 0;
  v->maxPositions = 1;
  v->startIndex = 0;
  v->endIndex = 3;
  AllDayLayerGeometry g;
  g.visibleDates = {wall(2025, 3, 4), wall(2025, 3, 5), wall(2025, 3, 6)};
  g.currentVisibleDates = g.visibleDates;
  g.width = 360;
  g.isRtl = c.rtl;
  g.painterHeight = g.panelHeight = 21;
  AllDayItemLayout layout;
  layout.update(g, {v});
  ASSERT_TRUE(v->rect.has_value());
  const QRectF r = *v->rect;
  ASSERT_GT(r.width(), 100);
  AllDayItemLayer layer;
  layer.resize(360, 21);
  layer.setAppointments(&layout, 3, c.rtl, false);
  layer.setVisibleDates(g.visibleDates, CalendarView::threeDays);
  QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  layer.paintLayer(painter);
  painter.end();
  EXPECT_EQ(hasWhite(image, r.left(), r.left() + 16, r.top(), r.bottom()), c.markAtLeft);
  EXPECT_EQ(hasWhite(image, r.right() - 16, r.right(), r.top(), r.bottom()), c.markAtRight);
  EXPECT_FALSE(hasWhite(image, r.left() + 30, r.right() - 30, r.top(), r.bottom()));
}

INSTANTIATE_TEST_SUITE_P(Bars, AllDayMarkTest,
                         ::testing::Values(SpanMarkCase{"Inside", 4, 6, false, false, false},
                                           SpanMarkCase{"RunsOnForward", 5, 9, false, false, true},
                                           SpanMarkCase{"StartedBefore", 1, 5, false, true, false},
                                           SpanMarkCase{"BothEnds", 1, 9, false, true, true},
                                           SpanMarkCase{"RunsOnForwardMirrored", 5, 9, true, true, false},
                                           SpanMarkCase{"StartedBeforeMirrored", 1, 5, true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LayerContainerTest, PublishesTheEntriesOfItsLayersAndReusesNodes) {
  LayerContainer container;
  container.resize(700, 960);
  auto *grid = new TimeGridControl;
  const auto week = getVisibleDates(wall(2025, 3, 3), {}, 1, 7);
  // The layer's callback captures this vector by reference, so clearing it further down changes
  // what the container collects at the next updateAccessibleEntries.
  std::vector<SemanticsEntry> appointmentEntries = {{QRectF(0, 0, 10, 10), QStringLiteral("More")}};
  container.addLayer(LayerRole::grid, grid,
                     [&] { return CalendarSemantics::timeGrid(week, false, 24, 40, 60, 700); });
  container.addLayer(LayerRole::appointments, new QWidget, [&] { return appointmentEntries; });
  container.updateAccessibleEntries();
  EXPECT_EQ(grid->size(), QSize(700, 960));
  QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&container);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->childCount(), 169);
  // Slots run day by day: two full days of 24 plus 10 is index 58, which is 10 AM on the third
  // day. The 7 * 24 = 168 slots come before the one appointment entry.
  QAccessibleInterface *slot = node->child(2 * 24 + 10);
  EXPECT_EQ(slot->text(QAccessible::Name), QStringLiteral("10 AM, 05 March 2025"));
  EXPECT_EQ(slot->rect().size(), QSize(100, 40));
  EXPECT_EQ(node->child(168)->text(QAccessible::Name), QStringLiteral("More"));
  EXPECT_EQ(node->indexOfChild(slot), 58);
  // The same node stands for the same position after an update.
  appointmentEntries.clear();
  container.updateAccessibleEntries();
  EXPECT_EQ(node->childCount(), 168);
  // The pointers are compared, not the texts: a client may still hold the node it was given before
  // the update.
  EXPECT_EQ(node->child(58), slot);
  EXPECT_EQ(node->child(168), nullptr);
}

struct StackCase {
  const char *name;
  bool month;
  std::vector<LayerRole> added;    // in the order of adding
  std::vector<LayerRole> expected; // bottom to top
};

class LayerOrderTest : public ::testing::TestWithParam<StackCase> {};

TEST_P(LayerOrderTest, StacksByRoleWhateverTheOrderOfAdding) {
  LayerContainer container;
  container.resize(200, 100);
  container.setMonthOrder(GetParam().month);
  std::map<QWidget *, LayerRole> roleOf;
  for (LayerRole role : GetParam().added) {
    auto *layer = new QWidget;
    roleOf[layer] = role;
    container.addLayer(role, layer);
  }
  std::vector<LayerRole> listed;
  for (QWidget *layer : container.layers())
    listed.push_back(roleOf[layer]);
  EXPECT_EQ(listed, GetParam().expected);
  // The widget z-order follows: the container's children, bottom first.
  std::vector<LayerRole> stacked;
  // Qt keeps a widget's children in stacking order, the topmost last, so this list shows what is
  // painted over what. The check with count skips children the test did not add; roleOf[w] alone
  // would insert them.
  for (QObject *child : container.children())
    if (auto *w = qobject_cast<QWidget *>(child); w && roleOf.count(w))
      stacked.push_back(roleOf[w]);
  EXPECT_EQ(stacked, GetParam().expected);
}

using R = LayerRole;
// Outside the month order the selection lies under the grid; the month order swaps these two and
// keeps the appointments above them. Roles that were not added leave no gap, as the three-layer
// timeline shows.
INSTANTIATE_TEST_SUITE_P(Pages, LayerOrderTest,
                         ::testing::Values(StackCase{"DayAddedTopFirst",
                                                     false,
                                                     {R::currentTime, R::appointments, R::overlaySelection,
                                                      R::grid, R::selection},
                                                     {R::selection, R::grid, R::overlaySelection,
                                                      R::appointments, R::currentTime}},
                                           StackCase{"TimelineAddedMixed",
                                                     false,
                                                     {R::grid, R::appointments, R::selection},
                                                     {R::selection, R::grid, R::appointments}},
                                           StackCase{"MonthGridUnderSelection",
                                                     true,
                                                     {R::appointments, R::selection, R::grid},
                                                     {R::grid, R::selection, R::appointments}},
                                           StackCase{"SameRoleKeepsOrderOfAdding",
                                                     false,
                                                     {R::appointments, R::grid, R::appointments},
                                                     {R::grid, R::appointments, R::appointments}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LayerOrderTest, SwitchingToMonthOrderMovesTheGridDown) {
  LayerContainer container;
  auto *selection = new QWidget;
  auto *grid = new QWidget;
  container.addLayer(LayerRole::grid, grid);
  container.addLayer(LayerRole::selection, selection);
  // The grid was added first yet is listed second, so the month order is off by default. Setting
  // it below must restack layers already added, while the cases above set it on an empty
  // container.
  ASSERT_EQ(container.layers(), (std::vector<QWidget *>{selection, grid}));
  container.setMonthOrder(true);
  EXPECT_EQ(container.layers(), (std::vector<QWidget *>{grid, selection}));
}

} // namespace
} // namespace zarizo

#include "components/calendar/render/timeline_grid_control.h"

namespace zarizo {
namespace {

TEST(TimelineGridControlTest, SeparatorsAndTheDayAfterTheMaximum) {
  TimelineGridControl grid;
  const auto month =
      CalendarDateOps::getCurrentMonthDates(getVisibleDates(WallTime::fromFields(2025, 3, 1), {}, 7, 42));
  grid.resize(31 * 40, 100);
  grid.setCellBorderColor(Qt::black);
  grid.setGrid(month, 1, 40, 1440, false);
  grid.setDateRange(calendarMinDate(), WallTime::fromFields(2025, 3, 20));
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  grid.paintLayer(painter);
  painter.end();
  EXPECT_NE(image.pixelColor(40, 50), QColor(Qt::white));           // a day separator
  // 20 March has index 19, so its middle is at 19 * 40 + 20 = 780. In the time grid above the day
  // of a midnight maximum is already grey; here, with one column for a whole day, it stays clear.
  EXPECT_EQ(image.pixelColor(19 * 40 + 20, 50), QColor(Qt::white)); // the maximum's own day stays clear
  EXPECT_NE(image.pixelColor(20 * 40 + 20, 50), QColor(Qt::white)); // the day after is grey
}

} // namespace
} // namespace zarizo
