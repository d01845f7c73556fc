/*
 * Checks where a chart's parts land, in numbers that can be worked out by hand. scaffoldSpec()
 * gives three bars on a 0..30 axis, and PlotFrame::layout() takes titles and border off a 400 by
 * 200 area to get the plot rectangle and one strip per titled side. The later tests call the steps
 * below that layout directly: making and filtering titles, centring them in their row, placing
 * their text, formatting numbers and mapping the viewport.
 */
#include "chart_test_support.h"
#include "components/chart/chart_utils.h"
#include "components/chart/plot_frame.h"

#include <gtest/gtest.h>

using namespace zarizo;
using zarizo::test::barsSpec;

namespace {

// The time-saved layout: left titles 36, bottom titles 26, a border of 1 on
// top and bottom and 4 (transparent) left and right.
TrendChartSpec scaffoldSpec() {
  TrendChartSpec s = barsSpec({10, 20, 30});
  s.titlesData.leftTitles.sideTitles.showTitles = true;
  s.titlesData.leftTitles.sideTitles.reservedSize = 36;
  s.titlesData.leftTitles.sideTitles.interval = 10;
  // The axis starts at 0, so leaving out the minimum drops that title and keeps 10, 20 and 30.
  s.titlesData.leftTitles.sideTitles.minIncluded = false;
  s.titlesData.bottomTitles.sideTitles.showTitles = true;
  s.titlesData.bottomTitles.sideTitles.reservedSize = 26;
  const ChartBorderSide line{QColor(0, 0, 255), 1};
  // The clear sides still take up their 4 pixels, because the blue top and bottom make the border
  // as a whole visible.
  const ChartBorderSide clear{QColor(0, 0, 0, 0), 4};
  s.borderData.border = ChartBorder{line, clear, line, clear};
  return s;
}

// Gives a pointer into f.strips, so it is valid only while f lives and its strips are unchanged.
// Null means the side has no strip, hence the asserts before use.
const SideLabelStrip *strip(const PlotFrame &f, PlotSide side) {
  for (const SideLabelStrip &s : f.strips)
    if (s.side == side)
      return &s;
  return nullptr;
}

} // namespace

TEST(PlotFrame, PlacesThePlotInsideTitlesAndBorder) {
  const PlotFrame f = PlotFrame::layout(scaffoldSpec(), QSizeF(400, 200), 1);
  // Left is 36 + 4 = 40 and top is the border's 1. Width is 400 - 36 - 4 - 4 = 356, height 200 -
  // 26 - 1 - 1 = 172.
  EXPECT_EQ(f.plotRect, QRectF(40, 1, 356, 172));
  // The box is the plot with its border around it: 356 + 8 by 172 + 2, starting where the left
  // titles end.
  EXPECT_EQ(f.boxRect, QRectF(36, 0, 364, 174));
  ASSERT_TRUE(f.border);

  const SideLabelStrip *left = strip(f, PlotSide::left);
  ASSERT_TRUE(left);
  // A strip runs along the plot and not along the box, so it starts at 1, below the top border,
  // and title positions share the plot's origin.
  EXPECT_EQ(left->rect, QRectF(0, 1, 36, 172));
  const SideLabelStrip *bottom = strip(f, PlotSide::bottom);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->rect, QRectF(40, 174, 356, 26));

  // Back to front: the bottom strip, then the left one; the plot lies above.
  ASSERT_EQ(f.strips.size(), 2u);
  EXPECT_EQ(f.strips[0].side, PlotSide::bottom);
  EXPECT_EQ(f.strips[1].side, PlotSide::left);
}

TEST(PlotFrame, LeftTitlesStandOnTheirValues) {
  const PlotFrame f = PlotFrame::layout(scaffoldSpec(), QSizeF(400, 200), 1);
  const SideLabelStrip *left = strip(f, PlotSide::left);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->titles.size(), 3u) << "no title for the minimum";
  const double values[] = {10, 20, 30};
  // Pixels run downwards over the 172 high plot: 10 of 30 lies at 172 * (1 - 10/30) = 114.67, and
  // the maximum lies at 0.
  const double at[] = {114.67, 57.33, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(left->titles[i].metaData.axisValue, values[i]);
    EXPECT_NEAR(left->titles[i].metaData.axisPixelLocation, at[i], 0.005);
    EXPECT_EQ(left->titles[i].title.text, ChartUtils::formatNumber(0, 30, values[i]));
    // Each title's slot is centred on its position, as wide as the strip.
    EXPECT_NEAR(left->row.childBoxes[i].center().y(), at[i], 0.005);
    EXPECT_EQ(left->row.childBoxes[i].width(), 36);
  }
}

TEST(PlotFrame, BottomTitlesStandOnTheGroupCentres) {
  const PlotFrame f = PlotFrame::layout(scaffoldSpec(), QSizeF(400, 200), 1);
  const SideLabelStrip *bottom = strip(f, PlotSide::bottom);
  ASSERT_TRUE(bottom);
  ASSERT_EQ(bottom->titles.size(), 3u);
  // The groups are 10 wide and spread to both ends of the 356 wide plot. The gaps are (356 - 30) /
  // 2 = 163, so the centres are 5, 5 + 10 + 163 = 178 and 351.
  EXPECT_EQ(bottom->titles[0].metaData.axisPixelLocation, 5);
  EXPECT_EQ(bottom->titles[1].metaData.axisPixelLocation, 178);
  EXPECT_EQ(bottom->titles[2].metaData.axisPixelLocation, 351);
  EXPECT_EQ(bottom->titles[2].metaData.axisValue, 2);
  EXPECT_EQ(bottom->row.childBoxes[0].height(), 26);
}

TEST(PlotFrame, ASideWithoutThicknessGetsNoStrip) {
  TrendChartSpec s = scaffoldSpec();
  s.titlesData.leftTitles.sideTitles.reservedSize = 0;
  const PlotFrame f = PlotFrame::layout(s, QSizeF(400, 200), 1);
  EXPECT_FALSE(strip(f, PlotSide::left));
  EXPECT_EQ(f.margin.left, 0);
  // Only the border's 4 remains to the left of the plot.
  EXPECT_EQ(f.plotRect.left(), 4);
}

TEST(PlotFrame, AnInvisibleBorderTakesNoRoom) {
  TrendChartSpec s = scaffoldSpec();
  s.borderData.border = ChartBorder::all({QColor(0, 0, 0, 0), 3});
  const PlotFrame f = PlotFrame::layout(s, QSizeF(400, 200), 1);
  EXPECT_FALSE(f.border);
  // With no border the plot fills the whole box beside the titles: 400 - 36 = 364 by 200 - 26 =
  // 174.
  EXPECT_EQ(f.plotRect, QRectF(36, 0, 364, 174));
}

TEST(PlotFrame, ARangeOfZeroPutsEveryTitleAtTheBottom) {
  TrendChartSpec s = scaffoldSpec();
  // With minY also 0 the range is zero, so a position cannot come from dividing by it. Each title
  // must still get a finite place, here the plot's full height of 172.
  s.maxY = 0;
  s.titlesData.leftTitles.sideTitles.interval = std::nullopt;
  s.titlesData.leftTitles.sideTitles.minIncluded = true;
  const auto titles = SideLabelStrip::makeWidgets(s, PlotSide::left, 172);
  ASSERT_FALSE(titles.empty());
  for (const LabelSlot &t : titles)
    EXPECT_EQ(t.metaData.axisPixelLocation, 172);
}

TEST(SideLabelStrip, KeepsTitlesWithinAPixelOfThePlot) {
  struct Case {
    double position;
    // The range is half open: one pixel before the start is kept, one pixel past the end is not.
    bool kept;
  } cases[] = {{-1, true}, {-1.01, false}, {100.99, true}, {101, false}, {0, true}, {100, true}};
  for (const Case &c : cases)
    EXPECT_EQ(SideLabelStrip::withinPlot(c.position, 100), c.kept) << c.position;
}

TEST(SideLabelRowLayout, CentresTitlesOfDifferentHeightsOnTheirOwnPositions) {
  TextStyle small, large;
  small.fontSize = 10;
  large.fontSize = 30;
  std::vector<LabelSlot> slots(2);
  // The pair is the axis value and its pixel position: value 1 at 20, value 2 at 80.
  slots[0].metaData = {1, 20};
  slots[0].title.meta.axisSide = PlotSide::left;
  slots[0].title.text = QStringLiteral("1");
  slots[0].title.style = small;
  slots[1].metaData = {2, 80};
  slots[1].title.meta.axisSide = PlotSide::left;
  slots[1].title.text = QStringLiteral("2");
  slots[1].title.style = large;
  const auto row = SideLabelRowLayout::layout(Qt::Vertical, slots, QSizeF(36, 100), 1);
  ASSERT_EQ(row.childBoxes.size(), 2u);
  EXPECT_LT(row.childBoxes[0].height(), row.childBoxes[1].height());
  // The taller second title must not push the first one away: both centres stay at the given
  // positions, whatever the heights.
  EXPECT_DOUBLE_EQ(row.childBoxes[0].center().y(), 20);
  EXPECT_DOUBLE_EQ(row.childBoxes[1].center().y(), 80);
}

TEST(SideLabelView, DefaultTitlesHugThePlotFromEachSide) {
  const QRectF box(0, 0, 60, 40);
  struct Case {
    PlotSide side;
    std::function<void(const QRectF &)> check;
  } cases[] = {
      {PlotSide::left,
       [&](const QRectF &r) {
         // The gap of 8 lies on the side facing the plot. Left titles end at 60 - 8 = 52, top
         // titles at 40 - 8 = 32, while right and bottom titles start at 8. On the other axis the
         // text is centred.
         EXPECT_DOUBLE_EQ(r.right(), 52);
         EXPECT_DOUBLE_EQ(r.center().y(), 20);
       }},
      {PlotSide::right,
       [&](const QRectF &r) {
         EXPECT_DOUBLE_EQ(r.left(), 8);
         EXPECT_DOUBLE_EQ(r.center().y(), 20);
       }},
      {PlotSide::top,
       [&](const QRectF &r) {
         EXPECT_DOUBLE_EQ(r.bottom(), 32);
         EXPECT_DOUBLE_EQ(r.center().x(), 30);
       }},
      {PlotSide::bottom,
       [&](const QRectF &r) {
         EXPECT_DOUBLE_EQ(r.top(), 8);
         EXPECT_DOUBLE_EQ(r.center().x(), 30);
       }},
  };
  for (const Case &c : cases) {
    const SideLabelView view = defaultGetTitle(12.5, LabelMeta{QStringLiteral("12.5"), c.side, 0});
    EXPECT_EQ(view.text, QStringLiteral("12.5"));
    EXPECT_EQ(view.space, 8);
    c.check(view.textRect(box, 1));
  }
}

// The range sets the decimals: 12.5 shows one on 0..30, 0.012 shows three on 0..0.05. The K suffix
// is chosen before rounding, so 999.96 gives "1000" and not "1K". A value that rounds to zero
// loses its minus sign.
TEST(ChartUtils, FormatNumber) {
  struct Case {
    double min, max, value;
    const char *text;
  } cases[] = {
      {0, 30, 10, "10"},        {0, 30, 12.5, "12.5"},  {0, 30, 1500, "1.5K"},     {0, 30, 2000, "2K"},
      {0, 30, 2500000, "2.5M"}, {0, 30, 3e9, "3B"},     {0, 30, -7, "-7"},         {0, 30, -0.01, "0"},
      {0, 30, 999.96, "1000"},  {0, 0.5, 0.25, "0.25"}, {0, 0.05, 0.012, "0.012"}, {0, 0, 3, "3"},
      {0, 30, -1500, "-1.5K"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ChartUtils::formatNumber(c.min, c.max, c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(ViewportMath, IdentityKeepsTheRectangle) {
  const QRectF r(10, 20, 30, 40);
  EXPECT_EQ(ViewportMath::axisAlignedBoundingBox(ViewportMath::transformViewport(QMatrix4x4(), r)), r);
  QMatrix4x4 twice;
  // The viewport is mapped back through the inverse of the transform, so doubling the scale halves
  // the numbers: (10, 20, 30, 40) becomes (5, 10, 15, 20).
  twice.scale(2, 2);
  EXPECT_EQ(ViewportMath::axisAlignedBoundingBox(ViewportMath::transformViewport(twice, r)),
            QRectF(5, 10, 15, 20));
}
