// The month grid's cells and the month boxes' default painting.
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/timed_item_layer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

std::vector<WallTime> march() {
  return getVisibleDates(WallTime::fromFields(2025, 3, 1), {}, 7, 42);
}

TEST(MonthGridControlTest, CellsRowByRowAndMirrored) {
  MonthGridControl grid;
  grid.resize(700, 600);
  grid.setDates(march(), false);
  EXPECT_EQ(grid.cellRect(0), QRectF(0, 0, 100, 100));
  EXPECT_EQ(grid.cellRect(7), QRectF(0, 100, 100, 100));
  EXPECT_EQ(grid.cellRect(41), QRectF(600, 500, 100, 100));
  grid.setDates(march(), true);
  EXPECT_EQ(grid.cellRect(0), QRectF(600, 0, 100, 100));
  EXPECT_EQ(grid.cellRect(7), QRectF(600, 100, 100, 100));
  // Seven cell widths that do not add up exactly still make rows of seven.
  grid.resize(233, 600);
  grid.setDates(march(), false);
  EXPECT_DOUBLE_EQ(grid.cellRect(7).left(), 0);
  EXPECT_DOUBLE_EQ(grid.cellRect(14).top(), 200);
}

TEST(MonthGridControlTest, EveryDateGetsItsCell) {
  MonthGridControl grid;
  grid.resize(700, 600);
  std::vector<WallTime> asked;
  grid.setCellBuilder([&](WallTime d) -> std::unique_ptr<MonthCellTile> {
    asked.push_back(d);
    struct Cell : MonthCellTile {
      void paint(QPainter &p, const QRectF &r) const override {
        p.fillRect(r.adjusted(1, 1, -1, -1), Qt::green);
      }
    };
    return std::make_unique<Cell>();
  });
  grid.setDates(march(), false);
  EXPECT_EQ(asked.size(), 42u);
  QImage image(700, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  grid.paintLayer(painter);
  EXPECT_EQ(image.pixelColor(650, 550), QColor(Qt::green));
}

// The darkest and lightest pixels inside a box.
std::pair<int, int> lightnessRange(const QImage &image, QRect box) {
  int darkest = 255, lightest = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const int l = image.pixelColor(x, y).lightness();
      darkest = std::min(darkest, l);
      lightest = std::max(lightest, l);
    }
  return {darkest, lightest};
}

TEST(MonthBoxesTest, TitleColourFollowsTheFillsLuminance) {
  std::vector<CalendarItem> items(2);
  const quint32 colors[] = {0xFFFFF59D, 0xFF0D47A1}; // pale yellow, dark blue
  for (int i = 0; i < 2; ++i) {
    CalendarItem &item = items[static_cast<std::size_t>(i)];
    item.startTime = item.actualStartTime = WallTime::fromFields(2025, 3, 17 + i * 7, 9);
    item.endTime = item.actualEndTime = WallTime::fromFields(2025, 3, 17 + i * 7, 10);
    item.exactStartTime = item.actualStartTime;
    item.exactEndTime = item.actualEndTime;
    item.subject = QStringLiteral("Meeting");
    item.id = QString::number(i);
    item.color = colors[i];
  }
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = march();
  g.width = 700;
  g.height = 600;
  TimedItemLayout layout;
  layout.update(g, {}, items);
  TimedItemLayer layer;
  layer.resize(700, 600);
  layer.setAppointments(&layout, CalendarView::month, march(), false);
  QImage image(700, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  layer.paintLayer(painter);
  painter.end();
  ASSERT_EQ(layout.views().size(), 2u);
  const auto pale = lightnessRange(image, layout.views()[0]->rect->toRect().adjusted(8, 2, -8, -2));
  const auto dark = lightnessRange(image, layout.views()[1]->rect->toRect().adjusted(8, 2, -8, -2));
  EXPECT_LT(pale.first, 80);   // black text on pale yellow
  EXPECT_GT(dark.second, 200); // white text on dark blue
}

} // namespace
} // namespace zarizo
