// The calendar tab's appointment tiles and month cells, painted into images.
#include "features/calendar/presentation/screens/calendar_event_tiles.h"

#include "config/theme/theme_context.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

EventTileFacts facts(bool allDay = false) {
  EventTileFacts f;
  f.title = QStringLiteral("Review");
  f.timeText = QStringLiteral("9:30 AM - 10:30 AM");
  f.startText = QStringLiteral("9:30 AM");
  f.inlineStart = QStringLiteral("9:30 AM");
  f.allDay = allDay;
  f.color = QColor(0x1e, 0x88, 0xe5);
  return f;
}

EventTileContext where(CalendarView view, bool side = false, bool wide = true) {
  EventTileContext c;
  c.view = view;
  c.side = side;
  c.wide = wide;
  return c;
}

QImage painted(const EventTile &tile, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  tile.paint(p, QRectF(QPointF(0, 0), size));
  return image;
}

TEST(EventTileColorsTest, LightThemeDarkensPaleAndGreyColours) {
  const struct {
    QColor in;
    bool dark;
    double value;
  } cases[] = {
      {QColor::fromHsvF(0.5, 0.3, 0.9), false, 0.7}, // pale: value 0.7
      {QColor::fromHsvF(0.5, 0.1, 0.8), false, 0.5}, // greyish: value 0.5
      {QColor::fromHsvF(0.5, 0.8, 0.9), false, 0.9}, // saturated stays
      {QColor::fromHsvF(0.5, 0.3, 0.9), true, 0.9},  // the dark theme keeps it
  };
  for (const auto &c : cases)
    EXPECT_NEAR(eventTileColors(c.in, c.dark, false).base.valueF(), c.value, 0.01)
        << c.in.name().toStdString();
  const QColor deep = QColor::fromHsvF(0.6, 0.8, 0.5);
  EXPECT_NEAR(eventTileColors(deep, true, false).fill.alphaF(), 0.3, 0.01);
  EXPECT_NEAR(eventTileColors(deep, false, false).fill.alphaF(), 0.15, 0.01);
  EXPECT_NEAR(eventTileColors(deep, true, false).accent.valueF(), 0.9, 0.01);
  EXPECT_NEAR(eventTileColors(deep, false, false).text.hsvSaturationF(), 0.95, 0.01);
  EXPECT_NEAR(eventTileColors(deep, true, true).text.hsvSaturationF(), 0.1, 0.01);
  EXPECT_NEAR(eventTileColors(deep, true, false).text.hsvSaturationF(), 0.2, 0.01);
}

TEST(EventTileTest, AnswersAndKindsSetFillBorderAndBar) {
  EventTileFacts declined = facts();
  declined.declined = true;
  EventTileFacts request = facts();
  request.request = true;
  EventTileFacts maybe = facts();
  maybe.maybe = true;
  const struct {
    const char *name;
    EventTileFacts event;
    EventTileContext context;
    bool filled, bordered;
    double bar;
    bool barShown;
  } cases[] = {
      {"plain week tile", facts(), where(CalendarView::week), true, false, 2, true},
      {"declined", declined, where(CalendarView::week), false, true, 1, false},
      {"invitation in the week", request, where(CalendarView::week), true, true, 1, false},
      {"invitation in the month", request, where(CalendarView::month), false, false, 2,
       false}, // inline start
      {"timed in the wide month: inline start", facts(), where(CalendarView::month), false, false, 2, false},
      {"all-day in the wide month keeps its fill", facts(true), where(CalendarView::month), true, false, 2,
       true},
      {"compact on the side", facts(), where(CalendarView::month, true), true, false, 4, true},
      {"tentative compact", maybe, where(CalendarView::month, false, false), true, false, 4, true},
  };
  for (const auto &c : cases) {
    const EventTile tile({c.event}, c.context, 1000000);
    EXPECT_EQ(tile.boxColor(c.event).alpha() > 0, c.filled) << c.name;
    EXPECT_EQ(tile.borderColor(c.event).has_value(), c.bordered) << c.name;
    EXPECT_DOUBLE_EQ(tile.barWidth(c.event), c.bar) << c.name;
    EXPECT_EQ(tile.barColor(c.event).alpha() > 0, c.barShown) << c.name;
  }
  const EventTile compact({maybe}, where(CalendarView::month, true), 1000000);
  EXPECT_NEAR(compact.barColor(maybe).alphaF(), 0.85, 0.01);
}

TEST(EventTileTest, PaintedDeclinedTileHasNoFillButAnOutline) {
  EventTileFacts declined = facts();
  declined.declined = true;
  declined.title.clear(); // no text over the sampled pixels
  const QImage plain = painted(EventTile({facts()}, where(CalendarView::week), 1000000), QSize(120, 60));
  const QImage none = painted(EventTile({declined}, where(CalendarView::week), 1000000), QSize(120, 60));
  EXPECT_NE(plain.pixelColor(100, 50), QColor(Qt::white)); // the fill
  EXPECT_EQ(none.pixelColor(100, 50), QColor(Qt::white));
  // The 1-pixel border inside the edge (tiles keep a pixel free on their right).
  EXPECT_NE(none.pixelColor(118, 30), QColor(Qt::white));
}

TEST(EventTileTest, PaintedTentativeTileIsStriped) {
  EventTileFacts maybe = facts();
  maybe.maybe = true;
  maybe.title.clear();
  maybe.startText.clear();
  const QImage image = painted(EventTile({maybe}, where(CalendarView::week), 1000000), QSize(120, 60));
  std::set<QRgb> colours;
  for (int x = 20; x < 110; ++x)
    colours.insert(image.pixel(x, 55));
  EXPECT_GE(colours.size(), 2u);
}

TEST(EventTileTest, JoinButtonsByKindAndSize) {
  EventTileFacts linked = facts();
  linked.joinLink = QStringLiteral("https://meet.example/abc");
  const struct {
    const char *name;
    EventTileContext context;
    QSizeF size;
    bool button;
  } cases[] = {
      {"week tile wide and high enough", where(CalendarView::week), {120, 40}, true},
      {"exactly 100 wide", where(CalendarView::week), {100, 40}, false},
      {"exactly 32 high", where(CalendarView::week), {120, 32}, false},
      {"full month tile", where(CalendarView::month), {200, 40}, false},
      {"compact tiles always", where(CalendarView::month, true), {60, 20}, true},
  };
  for (const auto &c : cases) {
    const EventTile tile({linked}, c.context, 1000000);
    const std::optional<QRectF> area = tile.joinButtonArea(QRectF(QPointF(10, 10), c.size), 0);
    EXPECT_EQ(area.has_value(), c.button) << c.name;
    if (area && !tile.compact()) {
      EXPECT_EQ(*area, QRectF(10 + c.size.width() - 32, 10, 32, 32)) << c.name;
    }
  }
  EXPECT_FALSE(EventTile({facts()}, where(CalendarView::week), 1000000).joinButtonArea({0, 0, 200, 80}, 0));
}

TEST(EventTileTest, ATileLowerThanOneLineShowsNoText) {
  const EventTile tile({facts()}, where(CalendarView::week), 1000000);
  const double line = QFontMetricsF(ThemeContext::textTheme().bodyMedium.toFont()).height();
  EXPECT_FALSE(tile.showsText(QRectF(0, 0, 100, line - 1)));
  EXPECT_TRUE(tile.showsText(QRectF(0, 0, 100, line)));
  EXPECT_EQ(tile.lineCount(QRectF(0, 0, 100, line)), 1);
  EXPECT_GE(tile.lineCount(QRectF(0, 0, 100, 10 * line)), 8);
  // The view's height left caps the lines too.
  const EventTile low({facts()}, where(CalendarView::week), 3 * line);
  EXPECT_LE(low.lineCount(QRectF(0, 0, 100, 10 * line)), 2);
}

TEST(EventTileTest, EqualSharesOfTheWidth) {
  const EventTile tile({facts(), facts(), facts()}, where(CalendarView::week), 1000000);
  EXPECT_EQ(tile.share(QRectF(0, 0, 90, 20), 1), QRectF(30, 0, 30, 20));
}

TEST(EventMonthCellTest, DaysOutsideTheMonthAreFaded) {
  const QDate march(2026, 3, 1);
  auto cells =
      eventMonthCellBuilder([] { return where(CalendarView::month); }, {}, [march] { return march; });
  const auto paint = [&](const QDate &d) {
    QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    cells(WallTime::fromFields(d.year(), d.month(), d.day()), {})->paint(p, QRectF(0, 0, 80, 60));
    return image;
  };
  // A Saturday in and out of the month: the weekend tint at full and at 20 %.
  const QColor inside = paint(QDate(2026, 3, 14)).pixelColor(40, 40);
  const QColor outside = paint(QDate(2026, 4, 11)).pixelColor(40, 40);
  EXPECT_NE(inside, QColor(Qt::white));
  EXPECT_LT(std::abs(outside.red() - 255) + std::abs(outside.green() - 255) + std::abs(outside.blue() - 255),
            std::abs(inside.red() - 255) + std::abs(inside.green() - 255) + std::abs(inside.blue() - 255));
}

TEST(EventMonthCellTest, CompactCellsDrawOneDotPerEvent) {
  auto cells = eventMonthCellBuilder([] { return where(CalendarView::month, true); },
                                     [](const QDate &) {
                                       return std::vector<QColor>{QColor(Qt::red), QColor(Qt::red)};
                                     },
                                     [] { return QDate(2026, 3, 1); });
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  cells(WallTime::fromFields(2026, 3, 10), {})->paint(p, QRectF(0, 0, 40, 40));
  p.end();
  int redColumns = 0;
  bool inDot = false;
  for (int y = 0; y < 40 && redColumns == 0; ++y) {
    int runs = 0;
    inDot = false;
    for (int x = 0; x < 40; ++x) {
      const QColor c = image.pixelColor(x, y);
      const bool red = c.red() > 150 && c.green() < 120 && c.blue() < 120;
      if (red && !inDot)
        ++runs;
      inDot = red;
    }
    if (runs == 2)
      redColumns = runs;
  }
  EXPECT_EQ(redColumns, 2);
}

} // namespace
} // namespace zarizo
