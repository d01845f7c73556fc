// Painting of the appointment layer, read back from image pixels.
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/text_painter_cache.h"
#include "components/calendar/render/timed_item_layer.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>

namespace zarizo {
namespace {

WallTime at(int y, int m, int d, int h = 0, int mi = 0) {
  return WallTime::fromFields(y, m, d, h, mi);
}

CalendarItem item(WallTime start, WallTime end, const char *id, quint32 color) {
  CalendarItem i;
  i.startTime = i.actualStartTime = start;
  i.endTime = i.actualEndTime = end;
  i.exactStartTime = start;
  i.exactEndTime = end;
  i.id = QString::fromLatin1(id);
  i.subject = QStringLiteral("Meeting");
  i.color = color;
  return i;
}

struct Page {
  std::vector<CalendarItem> items;
  PlacementList views;
  TimedItemLayout layout;
  TimedLayerGeometry geometry;
  TimedItemLayer layer;

  Page() {
    geometry.view = CalendarView::threeDays;
    geometry.visibleDates = {at(2025, 3, 5), at(2025, 3, 6), at(2025, 3, 7)};
    geometry.width = 300;
    geometry.height = 960;
    layer.resize(300, 960);
  }
  void place() {
    views.clear();
    for (auto &i : items) {
      auto v = std::make_shared<ItemPlacement>();
      v->appointment = &i;
      v->reusable = false;
      v->position = 0;
      v->maxPositions = 1;
      views.push_back(v);
    }
    layout.update(geometry, views, items);
    layer.setAppointments(&layout, geometry.view, geometry.visibleDates, false);
  }
  QImage paint() {
    QImage image(300, 960, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer.paintLayer(painter);
    return image;
  }
};

TEST(TimedItemLayerTest, FillsEachRectangleInItsColour) {
  Page page;
  page.items = {item(at(2025, 3, 5, 9), at(2025, 3, 5, 10), "a", 0xFF2196F3),
                item(at(2025, 3, 6, 12), at(2025, 3, 6, 14), "b", 0xFFF44336)};
  page.place();
  const QImage image = page.paint();
  // 9:00 is 360 px down in 40 px hours; sample inside, away from the title.
  EXPECT_EQ(image.pixelColor(80, 390).rgba(), 0xFF2196F3u);
  EXPECT_EQ(image.pixelColor(180, 540).rgba(), 0xFFF44336u);
  EXPECT_EQ(image.pixelColor(80, 300).alpha(), 0);
}

TEST(TimedItemLayerTest, HoverOutlinesOneOccurrenceOnlyFromTheCachedContent) {
  Page page;
  // Two occurrences of one series: one id, two starts.
  page.items = {item(at(2025, 3, 5, 9), at(2025, 3, 5, 10), "series", 0xFF2196F3),
                item(at(2025, 3, 6, 9), at(2025, 3, 6, 10), "series", 0xFF2196F3)};
  int built = 0;
  page.layer.setTileBuilder([&](const AppointmentBuildInfo &) -> std::unique_ptr<AppointmentTile> {
    ++built;
    struct Fill : AppointmentTile {
      void paint(QPainter &p, const QRectF &r) const override { p.fillRect(r, Qt::white); }
    };
    return std::make_unique<Fill>();
  });
  page.place();
  EXPECT_EQ(built, 0); // tiles are made when the layer is first painted
  const QImage before = page.paint();
  EXPECT_EQ(built, 2);
  page.layer.setHoverKey(TimedItemLayer::hoverKeyOf(page.items[1]));
  EXPECT_TRUE(page.layer.contentCached());
  const QImage hovered = page.paint();
  EXPECT_EQ(built, 2); // no new tiles for a hover
  // The outline runs 2 px inside the left edge of the hovered box only.
  EXPECT_NE(hovered.pixelColor(102, 380), before.pixelColor(102, 380));
  EXPECT_EQ(hovered.pixelColor(2, 380), before.pixelColor(2, 380));
  page.layer.setHoverKey(QString());
  EXPECT_EQ(page.paint(), before);
}

TEST(TimedItemLayerTest, ZeroSizedRectanglesGetNoOutline) {
  Page page;
  page.geometry.width = 3; // columns of 1 px: boxes of width 0
  page.items = {item(at(2025, 3, 5, 9), at(2025, 3, 5, 10), "a", 0xFF2196F3)};
  page.place();
  page.layer.setHoverKey(TimedItemLayer::hoverKeyOf(page.items[0]));
  const QImage image = page.paint();
  for (int y = 350; y < 410; ++y)
    EXPECT_EQ(image.pixelColor(1, y).alpha(), 0) << y;
}

TEST(TimedItemLayerTest, TitlesAreLaidOutAgainForANewSize) {
  TextPainterCache &cache = TextPainterCache::instance();
  cache.clear();
  QFont font;
  font.setPixelSize(12);
  const QString title = QStringLiteral("A title long enough to wrap in a narrow box");
  const auto &narrow = cache.layout(title, font, 60, 4);
  const QSizeF narrowSize = narrow.size;
  cache.layout(title, font, 60, 4);
  EXPECT_EQ(cache.size(), 1);
  const auto &wide = cache.layout(title, font, 600, 4);
  EXPECT_EQ(cache.size(), 2);
  EXPECT_LT(wide.size.height(), narrowSize.height());
}

TEST(TimedItemLayerTest, AHeldLayoutSurvivesTheCacheGrowing) {
  // The ruler holds a label's layout while it lays out the second-zone one.
  TextPainterCache &cache = TextPainterCache::instance();
  cache.clear();
  QFont font;
  font.setPixelSize(12);
  const auto &held = cache.layout(QStringLiteral("8AM"), font, 60, 1);
  const QSizeF size = held.size;
  const int runs = static_cast<int>(held.runs.size());
  for (int i = 0; i < 2000; ++i)
    cache.layout(QString::number(i), font, 60, 1);
  EXPECT_EQ(&cache.layout(QStringLiteral("8AM"), font, 60, 1), &held);
  EXPECT_EQ(held.size, size);
  EXPECT_EQ(static_cast<int>(held.runs.size()), runs);
}

TEST(TimedItemLayerTest, MoreRegionsGetTheirOwnTiles) {
  std::vector<CalendarItem> items;
  for (int i = 0; i < 5; ++i)
    items.push_back(
        item(at(2025, 3, 17, 9 + i), at(2025, 3, 17, 10 + i), std::to_string(i).c_str(), 0xFF2196F3));
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = getVisibleDates(at(2025, 3, 1), {}, 7, 42);
  g.width = 700;
  g.height = 600;
  TimedItemLayout layout;
  layout.update(g, {}, items);
  TimedItemLayer layer;
  layer.resize(700, 600);
  WallTime askedDay;
  int askedHidden = -1;
  std::size_t askedCount = 0;
  layer.setMoreTileBuilder([&](WallTime day, const std::vector<AppointmentBuildInfo> &infos,
                               int hidden) -> std::unique_ptr<AppointmentTile> {
    askedDay = day;
    askedHidden = hidden;
    askedCount = infos.size();
    return nullptr;
  });
  layer.setAppointments(&layout, CalendarView::month, g.visibleDates, false);
  layer.tileCount(); // makes the tiles
  EXPECT_EQ(askedDay, at(2025, 3, 17));
  EXPECT_EQ(askedCount, 5u);
  // (600 / 6 - 33) / 18 = 3 rows fit: 5 - 3 + 1 = 3 hidden.
  EXPECT_EQ(askedHidden, 3);
}

TEST(TimedItemLayerTest, AMoreTileCountsTheBarsItsCellDoesNotDraw) {
  // Two bars from Monday 17 March fill that day's first rows; the two from
  // Tuesday are pushed to rows 3 and 4 and show on neither Tuesday nor
  // Wednesday, where nothing else lies.
  std::vector<CalendarItem> items;
  for (const auto &[first, last] :
       {std::pair(17, 18), std::pair(17, 18), std::pair(18, 19), std::pair(18, 19)}) {
    CalendarItem bar =
        item(at(2025, 3, first, 9), at(2025, 3, last, 10), std::to_string(items.size()).c_str(), 0xFF2196F3);
    bar.isSpanned = true;
    items.push_back(std::move(bar));
  }
  TimedLayerGeometry g;
  g.view = CalendarView::month;
  g.visibleDates = getVisibleDates(at(2025, 3, 1), {}, 7, 42);
  g.width = 700;
  g.height = 600;
  g.monthDisplayCount = 3;
  TimedItemLayout layout;
  layout.update(g, {}, items);
  TimedItemLayer layer;
  layer.resize(700, 600);
  std::map<int, int> hidden; // day of March -> count
  layer.setMoreTileBuilder([&](WallTime day, const std::vector<AppointmentBuildInfo> &,
                               int count) -> std::unique_ptr<AppointmentTile> {
    hidden[day.day()] = count;
    return nullptr;
  });
  layer.setAppointments(&layout, CalendarView::month, g.visibleDates, false);
  layer.tileCount();
  EXPECT_EQ(hidden, (std::map<int, int>{{18, 2}, {19, 2}}));
}

TEST(TimedItemLayerTest, NothingDrawnWithoutAppointments) {
  Page page;
  page.place();
  const QImage image = page.paint();
  QImage empty(300, 960, QImage::Format_ARGB32_Premultiplied);
  empty.fill(Qt::transparent);
  EXPECT_EQ(image, empty);
}

} // namespace
} // namespace zarizo

#include "components/calendar/render/timeline_header.h"

namespace zarizo {
namespace {

// A day's appointments in a scroll area 200 high over the layer's 960: a
// fresh cache holds the part in sight, and the screen either side that is
// added once the frame is drawn shows the same pixels as one drawing of it
// all (scrolled within it, nothing is drawn again).
struct ScrolledPage {
  Page page;
  QScrollArea area;
  int built = 0;
  ScrolledPage() {
    for (int h = 0; h < 24; ++h)
      for (int d = 0; d < 3; ++d)
        page.items.push_back(item(at(2025, 3, 5 + d, h), at(2025, 3, 5 + d, h, 50), h % 2 ? "odd" : "even",
                                  h % 3 ? 0xFF2196F3 : 0x804CAF50));
    page.layer.setTileBuilder([this](const AppointmentBuildInfo &info) -> std::unique_ptr<AppointmentTile> {
      ++built;
      struct Tile : AppointmentTile {
        QString text;
        void paint(QPainter &p, const QRectF &r) const override {
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(Qt::NoPen);
          p.setBrush(QColor(0x80, 0x40, 0xC0, 0xA0));
          p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
          p.setPen(Qt::black);
          p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
        }
      };
      auto tile = std::make_unique<Tile>();
      tile->text = QString::number(info.bounds.top());
      return tile;
    });
    page.place();
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidget(&page.layer);
    area.resize(300, 200);
    area.show();
  }
  ~ScrolledPage() { area.takeWidget(); }
  QImage frame(int scroll) {
    area.verticalScrollBar()->setValue(scroll);
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    area.render(&image);
    return image;
  }
};

TEST(TimedItemLayerTest, AFreshCacheHoldsThePartInSightAndTheRestComesAfterTheFrame) {
  ScrolledPage later;
  later.frame(400);
  EXPECT_EQ(later.page.layer.cachedArea(), QRectF(0, 400, 300, 200));
  EXPECT_EQ(later.built, 18); // 10:00 ... 15:00 on 3 days reach into 398 ... 602
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(later.page.layer.cachedArea(), QRectF(0, 200, 300, 600));
  const int built = later.built;
  for (int scroll : {200, 250, 473, 600}) {
    const QImage shown = later.frame(scroll);
    EXPECT_TRUE(later.page.layer.cachedArea().contains(QRectF(0, scroll, 300, 200))) << scroll;
    ScrolledPage fresh;
    EXPECT_EQ(shown, fresh.frame(scroll)) << scroll;
  }
  EXPECT_EQ(later.built, built); // drawn from the cache
  // New appointments drop the part still to come with the cache.
  later.frame(0);
  later.page.place();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(later.page.layer.contentCached());
}

// A layer that gives its cache back draws the same pixels next, the part
// in sight first.
TEST(TimedItemLayerTest, AReleasedCacheIsDrawnAgainWithTheSamePixels) {
  ScrolledPage later;
  const QImage before = later.frame(400);
  ASSERT_TRUE(later.page.layer.contentCached());
  later.page.layer.releaseCache();
  EXPECT_FALSE(later.page.layer.contentCached());
  // The rest a paint left for after its frame is not added to nothing.
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(later.page.layer.contentCached());
  EXPECT_EQ(later.frame(400), before);
  EXPECT_EQ(later.page.layer.cachedArea(), QRectF(0, 400, 300, 200));
}

// Hours scrolled into sight before the rest is added (a page shown again
// a little further on) add only the rows the cache lacks to it, with the
// pixels of one drawing of it all; a part apart from the cached one is
// drawn anew on its own.
TEST(TimedItemLayerTest, HoursScrolledInBesideTheCachedPartAddTheRowsTheCacheLacks) {
  ScrolledPage later;
  later.frame(400);
  const int built = later.built;
  for (int scroll : {430, 370}) {
    const QImage shown = later.frame(scroll);
    ScrolledPage fresh;
    EXPECT_EQ(shown, fresh.frame(scroll)) << scroll;
  }
  EXPECT_EQ(later.page.layer.cachedArea(), QRectF(0, 370, 300, 260));
  EXPECT_EQ(later.built, built + 3); // 9:00 on 3 days reach into 370 ... 400
  later.frame(800);
  EXPECT_EQ(later.page.layer.cachedArea(), QRectF(0, 760, 300, 200));
  QCoreApplication::sendPostedEvents();
  ScrolledPage fresh;
  EXPECT_EQ(later.frame(700), fresh.frame(700));
}

TEST(TimelineHeaderTest, DayLabelsStickToTheLeftEdgeAndNeverCrossTheirDaysEnd) {
  // Seven days of 1000 px; every label group is 100 wide.
  const std::vector<double> groups(7, 100);
  const struct {
    double scroll;
    std::size_t first;
    double firstStart, nextStart;
  } cases[] = {
      {0, 0, 0, 1000},     // at rest: each label at its day's start
      {450, 0, 450, 1000}, // day 0 half gone: its label at the viewport's edge
      {950, 0, 900, 1000}, // day 0 nearly gone: its label pushed back to end at 1000
      {1200, 1, 1200, 2000},
  };
  for (const auto &c : cases) {
    const auto starts = timelineStickyLabelStarts(7000, c.scroll, groups);
    for (std::size_t i = 0; i < c.first; ++i)
      EXPECT_FALSE(starts[i].has_value()) << c.scroll;
    ASSERT_TRUE(starts[c.first].has_value()) << c.scroll;
    EXPECT_DOUBLE_EQ(*starts[c.first], c.firstStart) << c.scroll;
    EXPECT_DOUBLE_EQ(*starts[c.first + 1], c.nextStart) << c.scroll;
  }
}

} // namespace
} // namespace zarizo
