/*
 * Exercises the chart's arithmetic, painter and touch lookup directly, without a chart widget. The
 * first tests compare intervals, axis steps, group centres, rod rectangles and tooltip boxes with
 * worked values. The pixel tests paint into an image under the light and the dark theme and read
 * single pixels back. The touch tests ask the painter which rod lies under a point, using
 * positions that either a paint or the first touch works out. PaintInputs points at a shown and a
 * target description, so both must live as long as it is used.
 */
#include "chart_test_support.h"
#include "components/chart/chart_utils.h"
#include "components/chart/trend_painter.h"
#include "config/theme/theme_context.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zarizo;
using zarizo::test::barsSpec;
using zarizo::test::group;
using zarizo::test::rod;

// The results fit one step for each 40 pixels: 37 over 400 pixels gives 3.7, rounded to 5, and 45
// over 156 gives three steps of 15, rounded to 10. With two steps the plain quotient stays, so 50
// over 100 is 25 and not 20. A length too short for one step still gets one, and a range of 0
// gives 1.
TEST(ChartUtils, PickInterval) {
  struct Case {
    double length, range, interval;
  } cases[] = {{400, 1, 0.1}, {100, 50, 25}, {39, 10, 10}, {400, 0, 1}, {400, 37, 5}, {156, 45, 10}};
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(ChartUtils::pickInterval(c.length, c.range), c.interval) << c.length << " " << c.range;
}

// The leading figure goes to 1 up to 1.5, to 2 up to 2.5, to 5 up to 7.5 and to 10 beyond, at the
// value's own power of ten. So 250 becomes 200 and 96 becomes 100. The limits belong to the lower
// step, and a very small value comes back unchanged.
TEST(ChartUtils, RoundInterval) {
  struct Case {
    double in, out;
  } cases[] = {{1.5, 1}, {1.6, 2},   {2.5, 2},    {2.6, 5},       {7.5, 5},    {7.6, 10},
               {17, 20}, {250, 200}, {0.25, 0.2}, {0.0123, 0.01}, {0.15, 0.1}, {0.0000005, 0.0000005},
               {96, 100}};
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(ChartUtils::roundInterval(c.in), c.out) << c.in;
}

// Steps lie on a lattice through the baseline, not through min: a baseline of 5 gives 5, 15, 25. A
// bound is listed when its flag includes it, even off the lattice, as 25 is after 0, 10, 20. An
// excluded bound is left out even on it, and an empty range gives no values.
TEST(AxisSteps, StepValues) {
  struct Case {
    double min;
    bool minIncluded;
    double max;
    bool maxIncluded;
    double baseline, interval;
    std::vector<double> values;
  } cases[] = {
      {0, false, 30, false, 0, 10, {10, 20}},
      {0, false, 25, false, 0, 10, {10, 20}},
      {0, false, 30, false, 5, 10, {5, 15, 25}},
      {0, false, 45, false, 0, 15, {15, 30}},
      {0, true, 25, true, 0, 10, {0, 10, 20, 25}},
      {0, false, 30, true, 0, 10, {10, 20, 30}},
      {0, false, 0, false, 0, 1, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(
        AxisSteps::stepValues(c.min, c.minIncluded, c.max, c.maxIncluded, c.baseline, c.interval).toVector(),
        c.values)
        << c.min << ".." << c.max << " by " << c.interval;

  // Repeated addition, as drawn: nine values, the last not quite 0.9.
  const auto tenths = AxisSteps::stepValues(0, false, 1, false, 0, 0.1).toVector();
  // Adding 0.1 once more gives 0.9999999999999999, which is below 1 but must count as the excluded
  // end and not as a tenth value.
  ASSERT_EQ(tenths.size(), 9u);
  EXPECT_EQ(tenths[2], 0.30000000000000004);
  // This tells repeated addition from multiplication, since 9 × 0.1 would give exactly the double
  // 0.9.
  EXPECT_EQ(tenths.back(), 0.8999999999999999);
}

TEST(TrendChartSpecX, SpaceBetweenPutsTheEndGroupsOnTheEdges) {
  // Three rods of 10 leave 70 of the 100 pixels, shared as two gaps of 35, which puts the middle
  // centre at 10 + 35 + 5 = 50. A single group has no gap to share and stands at the left edge.
  EXPECT_EQ(TrendChartSpecX::groupCentres(barsSpec({1, 1, 1}), 100), (std::vector<double>{5, 50, 95}));
  EXPECT_EQ(TrendChartSpecX::groupCentres(barsSpec({1}), 100), std::vector<double>{5});
  EXPECT_TRUE(TrendChartSpecX::groupCentres(barsSpec({}), 100).empty());
}

TEST(TrendPainter, RodsOfAGroupStandSideBySide) {
  TrendPainter painter;
  // Two rods of 8 with 2 between them are 18 wide. Centred on 50 the group runs from 41 to 59, so
  // the rods' centres are 45 and 55.
  const auto centres = painter.layoutGroupsAndBars({50}, {group(0, {rod(1, 8), rod(1, 8)}, 2)});
  ASSERT_EQ(centres.size(), 1u);
  EXPECT_EQ(centres[0], (std::vector<double>{45, 55}));
  // Two centres for one group cannot be matched up, and the layout throws instead of guessing.
  EXPECT_THROW(painter.layoutGroupsAndBars({1, 2}, {group(0, {rod(1)})}), std::logic_error);
}

TEST(TrendPainter, RodRectangles) {
  TrendPainter painter;
  const QSizeF size(100, 100);
  // The axis 0..10 over 100 pixels makes one unit 10 pixels, so a value v lies at y = 100 - 10v.
  TrendChartSpec spec = barsSpec({0}, 10, 10);
  const PaintInputs holder{&spec, &spec, 1, std::nullopt};
  // A rod of no height is not drawn.
  EXPECT_FALSE(painter.rodRect(50, rod(0, 10, 0), size, holder));
  // A tiny rod is as tall as its corners.
  const auto tiny = painter.rodRect(50, rod(1e-9, 10, 0, 2), size, holder);
  ASSERT_TRUE(tiny);
  EXPECT_DOUBLE_EQ(tiny->bottom(), 100);
  EXPECT_DOUBLE_EQ(tiny->height(), 4);
  // The base is clamped into the range, the end is not.
  const auto below = painter.rodRect(50, rod(5, 10, -5), size, holder);
  ASSERT_TRUE(below);
  EXPECT_DOUBLE_EQ(below->bottom(), 100);
  EXPECT_DOUBLE_EQ(below->top(), 50);
  // The end at 20 is twice the axis maximum: 100 - 200 = -100, far above the plot.
  const auto over = painter.rodRect(50, rod(20, 10, 0), size, holder);
  EXPECT_DOUBLE_EQ(over->top(), -100);
  // A downward rod hangs from its base.
  const auto down = painter.rodRect(50, rod(2, 10, 8, 0), size, holder);
  EXPECT_DOUBLE_EQ(down->top(), 20);
  EXPECT_DOUBLE_EQ(down->bottom(), 80);
  EXPECT_DOUBLE_EQ(down->left(), 45);
  EXPECT_DOUBLE_EQ(down->right(), 55);
}

namespace {
TrendTooltipSpec dollarTooltips(QColor fill) {
  TrendTooltipSpec t;
  t.tooltipBorderRadius = ChartBorderRadius::circular(4);
  // 8 left and right, 6 above and below. The tooltip geometry test counts on both: 16 more than
  // the text in width, and 6 from the box's top to the text.
  t.tooltipPadding = ChartInsets::symmetric(8, 6);
  t.tooltipMargin = 6;
  t.maxContentWidth = 120;
  t.getTooltipItem =
      makeChartCallback<std::optional<TrendTooltipText>(const TrendBarGroup &, int, const TrendBar &, int)>(
          [](const TrendBarGroup &, int, const TrendBar &rod, int) {
            TrendTooltipText text;
            text.text = QStringLiteral("$%1").arg(rod.toY);
            text.textStyle.fontSize = 12;
            text.textStyle.color = QColor(255, 255, 255);
            return std::optional<TrendTooltipText>(text);
          });
  // The colour is captured by value because the callback lives on after this function returns.
  t.getTooltipColor =
      makeChartCallback<QColor(const TrendBarGroup &)>([fill](const TrendBarGroup &) { return fill; });
  return t;
}
} // namespace

TEST(TrendPainter, TooltipsStandOffTheRodEnd) {
  TrendPainter painter;
  const QSizeF size(200, 100);
  TrendChartSpec spec = barsSpec({5}, 10, 10);
  // The axis now runs from -10 to 10, 5 pixels for each unit. The end at 5 lies at y = 25, so the
  // box above ends at 19; the end at -5 lies at 75, so the box below starts at 81.
  spec.minY = -10;
  const PaintInputs holder{&spec, &spec, 1, std::nullopt};
  const TrendTooltipSpec t = dollarTooltips(Qt::black);
  const TrendBar up = rod(5, 10, 0), down = rod(-5, 10, 0);
  const auto above = painter.tooltipGeometry(100, t, spec.barGroups[0], 0, up, 0, size, holder);
  ASSERT_TRUE(above);
  EXPECT_DOUBLE_EQ(above->box.bottom(), painter.getPixelY(5, size, holder) - 6);
  EXPECT_DOUBLE_EQ(above->box.center().x(), 100);
  EXPECT_DOUBLE_EQ(above->textRect.top(), above->box.top() + 6);
  EXPECT_DOUBLE_EQ(above->box.width(), above->textRect.width() + 16);
  const auto below = painter.tooltipGeometry(100, t, spec.barGroups[0], 0, down, 0, size, holder);
  ASSERT_TRUE(below);
  EXPECT_DOUBLE_EQ(below->box.top(), painter.getPixelY(-5, size, holder) + 6);
  EXPECT_DOUBLE_EQ(below->box.center().x(), 100);
  // No item, no tooltip.
  TrendTooltipSpec none = t;
  // An empty callback gives no text to lay out, so there is no box either.
  none.getTooltipItem = {};
  EXPECT_FALSE(painter.tooltipGeometry(100, none, spec.barGroups[0], 0, up, 0, size, holder));
}

// --- pixels ---------------------------------------------------------------

class TrendPainterPixels : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() { ThemeContext::install(); }
  void SetUp() override {
    // The mode is set before the test body runs, since the tests read their expected colours from
    // the theme there.
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
  }
  // The mode is shared by the whole program, so it must not carry over into later tests.
  void TearDown() override { Utils::setThemeMode(ThemeMode::system); }

  // The image starts transparent, so an alpha of 0 means nothing was drawn there. Antialiasing is
  // off by default to keep edge pixels unblended and exactly comparable.
  QImage paint(const TrendChartSpec &spec, QSize size = QSize(200, 100), bool antialias = false) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    PlotCanvas canvas(p, QSizeF(size));
    const PaintInputs holder{&spec, &spec, 1, std::nullopt};
    painter_.paint(canvas, holder);
    return image;
  }
  static TrendGuideLine solidLine(QColor c) { return TrendGuideLine{c, std::nullopt, 1, std::nullopt}; }
  TrendPainter painter_;
};

TEST_P(TrendPainterPixels, FillsRodsAndBackground) {
  const QColor rodColor = ThemeContext::primary();
  const QColor background = ThemeContext::surface();
  TrendChartSpec spec = barsSpec({5, 10}, 20, 10);
  // The rods are replaced to give them a known colour and square corners, keeping just their end
  // values.
  for (TrendBarGroup &g : spec.barGroups)
    g.barRods[0] = rod(g.barRods[0].toY, 20, 0, 0, rodColor);
  spec.backgroundColor = background;
  spec.gridData.drawHorizontalLine = false;
  const QImage image = paint(spec);
  // Rods stand at the edges: 0..20 (half height) and 180..200 (full).
  EXPECT_EQ(image.pixelColor(10, 75), rodColor);
  EXPECT_EQ(image.pixelColor(10, 25), background);
  EXPECT_EQ(image.pixelColor(190, 5), rodColor);
  EXPECT_EQ(image.pixelColor(100, 50), background);
}

TEST_P(TrendPainterPixels, DrawsGridRowsOnTheLattice) {
  const QColor line = ThemeContext::inversePrimary();
  TrendChartSpec spec = barsSpec({}, 10, 30);
  spec.gridData.horizontalInterval = 10;
  spec.gridData.getDrawingHorizontalLine =
      makeChartCallback<TrendGuideLine(double)>([line](double) { return solidLine(line); });
  // Lines at 10 and 20 only: y = 300 - 100k over a 300 high plot, not at the ends.
  const QImage image = paint(spec, QSize(60, 300));
  // A one pixel line exactly between two rows may land on either, so the checks accept both
  // neighbours.
  auto rowHas = [&](int y) { return image.pixelColor(30, y).alpha() > 0; };
  EXPECT_TRUE(rowHas(199) || rowHas(200));
  EXPECT_TRUE(rowHas(99) || rowHas(100));
  EXPECT_FALSE(rowHas(0) || rowHas(1) || rowHas(298) || rowHas(299));
  EXPECT_FALSE(rowHas(150));
}

TEST_P(TrendPainterPixels, DashesGridLines) {
  const QColor line = ThemeContext::onSurface();
  QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    PlotCanvas canvas(p, QSizeF(40, 20));
    // The pen is 2 wide, so a line at y = 10 covers rows 9 and 10. Qt's default square cap would
    // lengthen a dash by half the pen's width at both ends and narrow the gaps.
    QPen pen(line, 2);
    pen.setCapStyle(Qt::FlatCap);
    // The lengths are pixels, whereas QPen's own dash patterns count in pen widths: 8 must come
    // out as 8 here, not 16.
    canvas.drawDashedLine({0, 10}, {40, 10}, pen, std::vector<int>{8, 4});
    canvas.drawDashedLine({0, 4}, {40, 4}, pen, std::nullopt);
  }
  // 8 on, 4 off, from the start.
  for (int x : {1, 7, 13, 19, 25, 31, 37})
    EXPECT_EQ(image.pixelColor(x, 10), line) << x;
  // The pattern repeats after 12 pixels, leaving gaps at 8..12, 20..24 and 32..36. The samples
  // keep off the ends of the gaps.
  for (int x : {9, 10, 21, 22, 33, 34})
    EXPECT_EQ(image.pixelColor(x, 10).alpha(), 0) << x;
  for (int x = 0; x < 40; ++x)
    EXPECT_EQ(image.pixelColor(x, 4), line) << "solid at " << x;
}

TEST_P(TrendPainterPixels, RoundsRodCorners) {
  const QColor rodColor = ThemeContext::primary();
  TrendChartSpec spec = barsSpec({10}, 20, 10);
  // With a radius of 8 the top left arc is centred on (8, 8). Even the near corner of pixel (0,
  // 0), at (1, 1), is about 9.9 away, so antialiasing leaves it fully transparent. Column 10 lies
  // on the flat part between the arcs.
  spec.barGroups[0].barRods[0] = rod(10, 20, 0, 8, rodColor);
  spec.gridData.drawHorizontalLine = false;
  const QImage image = paint(spec, QSize(200, 100), true);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the top left arc";
  EXPECT_EQ(image.pixelColor(19, 99).alpha(), 0) << "outside the bottom right arc";
  EXPECT_EQ(image.pixelColor(10, 1), rodColor);
  EXPECT_EQ(image.pixelColor(1, 50), rodColor);
}

TEST_P(TrendPainterPixels, OutlinesRodsWithTheirDashes) {
  const QColor fill = ThemeContext::primary();
  const QColor outline = ThemeContext::error();
  TrendChartSpec spec = barsSpec({10}, 40, 10);
  spec.gridData.drawHorizontalLine = false;
  spec.barGroups[0].barRods[0] = TrendBar({.toY = 10,
                                           .color = fill,
                                           .width = 40,
                                           .borderDashArray = std::vector<int>{4, 4},
                                           .borderSide = ChartBorderSide{outline, 2}});
  const QImage image = paint(spec);
  // The left edge is stroked bottom to top, dashed: some rows on, some off.
  int on = 0, off = 0;
  // Dashes of 4 on and 4 off over 80 rows come to about 40 each way. Asking for more than 20
  // leaves room for where the dashes begin.
  for (int y = 10; y < 90; ++y)
    (image.pixelColor(0, y) == outline ? on : off)++;
  EXPECT_GT(on, 20);
  EXPECT_GT(off, 20);
  EXPECT_EQ(image.pixelColor(20, 50), fill);
}

TEST_P(TrendPainterPixels, PaintsTheTooltipOfATouchedRod) {
  const QColor bubble = ThemeContext::inverseSurface();
  TrendChartSpec spec = barsSpec({2, 5, 3}, 20, 10);
  spec.gridData.drawHorizontalLine = false;
  spec.barTouchData.touchTooltipData = dollarTooltips(bubble);
  // Painted before a tooltip is switched on, so the bubble's pixels can be shown to come from
  // shownTooltips alone.
  const QImage plain = paint(spec);
  spec.barGroups[1].shownTooltips = {0};
  const QImage touched = paint(spec);

  const PaintInputs holder{&spec, &spec, 1, std::nullopt};
  // The middle rod's value 5 ends at y = 50, so the box ends at 44. The shadow is sampled 3 pixels
  // lower, at 47, still above the rod, which therefore cannot supply that colour.
  const auto g = painter_.tooltipGeometry(100, spec.barTouchData.touchTooltipData, spec.barGroups[1], 1,
                                          spec.barGroups[1].barRods[0], 0, QSizeF(200, 100), holder);
  ASSERT_TRUE(g);
  // Inside the box, beside the text: the bubble's colour.
  const QPoint pad(int(g->box.left()) + 3, int(g->box.center().y()));
  EXPECT_EQ(touched.pixelColor(pad), bubble);
  EXPECT_EQ(plain.pixelColor(pad).alpha(), 0);
  // The text shows in its own colour somewhere in its rectangle.
  bool text = false;
  for (int y = int(g->textRect.top()); y < int(g->textRect.bottom()) && !text; ++y)
    for (int x = int(g->textRect.left()); x < int(g->textRect.right()) && !text; ++x)
      text = touched.pixelColor(x, y) != bubble;
  EXPECT_TRUE(text);
  // The shadow falls below the box.
  EXPECT_GT(touched.pixelColor(int(g->box.center().x()), int(g->box.bottom()) + 3).alpha(), 0);
}

INSTANTIATE_TEST_SUITE_P(Themes, TrendPainterPixels, ::testing::Values(Brightness::light, Brightness::dark));

// --- touch ------------------------------------------------------------------

namespace {
struct TouchWorld {
  // Two 10 wide rods from 0 to 10 on a 100 × 100 plot: at x 0..10 and 90..100.
  TrendChartSpec spec = barsSpec({10, 10}, 10, 20);
  TrendPainter painter;
  QSizeF size{100, 100};
  // Built anew on each call with pointers to this object's spec, so a test may change spec between
  // touches.
  PaintInputs holder() const { return {&spec, &spec, 1, std::nullopt}; }
  std::optional<TrendHit> at(QPointF p) { return painter.handleTouch(p, size, holder()); }
};
} // namespace

// The first rod covers x 0..10 and y 50..100, so its zone reaches to x = 14 and from y = 46 to
// 104. The limit itself still hits, and half a pixel further misses. A group of -1 stands for no
// hit.
TEST(TrendTouch, HitsWithinFourPixelsOfARod) {
  TouchWorld w;
  struct Case {
    QPointF at;
    int group;
  } cases[] = {
      {{14, 75}, 0},   {{14.5, 75}, -1}, {{86, 75}, 1},    {{85.5, 75}, -1}, {{5, 46}, 0},
      {{5, 45.5}, -1}, {{5, 104}, 0},    {{5, 104.5}, -1}, {{50, 75}, -1},
  };
  for (const Case &c : cases) {
    const auto hit = w.at(c.at);
    EXPECT_EQ(hit ? hit->touchedBarGroupIndex : -1, c.group) << c.at.x() << "," << c.at.y();
  }
}

TEST(TrendTouch, TheHitCarriesTheRodValueAndItsPixel) {
  TouchWorld w;
  const auto hit = w.at({92, 60});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->spot, (TrendPoint{1, 10}));
  // The offset is the middle of the rod's end, x = 95 and y = 50 for value 10 of 20, not the place
  // that was touched.
  EXPECT_EQ(hit->offset, QPointF(95, 50));
  EXPECT_EQ(hit->touchedRodDataIndex, 0);
  EXPECT_EQ(hit->touchedStackItemIndex, -1);
  EXPECT_EQ(hit->touchedRodData, w.spec.barGroups[1].barRods[0]);
}

TEST(TrendTouch, ARodOfNoHeightIsStillFound) {
  TouchWorld w;
  w.spec.barGroups[0].barRods[0] = rod(0, 10, 0);
  // The rod has shrunk to a line at y = 100, and the margin of 4 still gives it a zone from 96 to
  // 104, though rodRect() yields nothing to draw for such a rod.
  EXPECT_TRUE(w.at({5, 97}));
  EXPECT_FALSE(w.at({5, 95.5}));
}

TEST(TrendTouch, TheEarlierOfOverlappingRodsWins) {
  TouchWorld w;
  // Rods at 0..10 and 18..28: their zones meet at x = 14.
  w.spec = barsSpec({10, 10, 10}, 10, 20);
  // Three rods of 10 in 46 pixels leave two gaps of 8, so 10 + 4 and 18 - 4 are the same x.
  w.size = QSizeF(46, 100);
  const auto hit = w.at({14, 75});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->touchedBarGroupIndex, 0);
  const auto inGroup = [&] {
    w.spec = TrendChartSpec{};
    // The painter is called without the chart that fills in unset bounds, so both are given here.
    w.spec.minY = 0;
    w.spec.maxY = 20;
    // With no space between them the rods touch at x = 10, which is in the zones of both.
    w.spec.barGroups = {group(0, {rod(10, 10), rod(10, 10)}, 0)};
    return w.at({10, 75});
  }();
  ASSERT_TRUE(inGroup);
  EXPECT_EQ(inGroup->touchedRodDataIndex, 0);
}

TEST(TrendTouch, AHoverBeforeThePaintFindsTheSameRod) {
  TouchWorld before;
  ASSERT_FALSE(before.painter.positions());
  // Nothing has been painted yet, so the touch itself has to work out the positions and leave them
  // in the painter.
  const auto early = before.at({92, 60});
  EXPECT_TRUE(before.painter.positions());

  TouchWorld after;
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  // The image is never read, so it is left unfilled; the paint is there for the positions it
  // stores.
  QPainter p(&image);
  PlotCanvas canvas(p, after.size);
  const PaintInputs holder = after.holder();
  after.painter.paint(canvas, holder);
  EXPECT_EQ(early, after.at({92, 60}));
}

TEST(TrendTouch, PositionsWithoutARodInTheTargetAreSkipped) {
  TouchWorld w;
  const TrendChartSpec shown = barsSpec({10, 10, 10}, 10, 20);
  const TrendChartSpec target = barsSpec({10}, 10, 20);
  // Shown and target differ while groups are added or removed. An index found among the shown rods
  // must exist in the target before its rod is read, so a touch on the third group finds nothing.
  const PaintInputs holder{&shown, &target, 1, std::nullopt};
  EXPECT_FALSE(w.painter.handleTouch({95, 75}, w.size, holder)) << "the third shown group has no target";
  EXPECT_TRUE(w.painter.handleTouch({5, 75}, w.size, holder));
  const TrendChartSpec empty = barsSpec({}, 10, 20);
  const PaintInputs none{&shown, &empty, 1, std::nullopt};
  EXPECT_FALSE(w.painter.handleTouch({5, 75}, w.size, none));
}
