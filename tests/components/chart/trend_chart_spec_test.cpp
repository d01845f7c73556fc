/*
 * Checks the chart description as a value: what is limited on construction, what equality
 * compares, how copyWith() and interpolation derive a new description, and which value range the
 * rods span. The charts come from barsSpec(), group() and rod(), on a 0..30 axis unless a test
 * changes it. Several interpolation checks use t = 0.5, where a blended number is simply the mean
 * of its two ends.
 */
#include "chart_test_support.h"
#include "components/chart/chart_utils.h"
#include "components/chart/trend_chart_spec.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zarizo;
using zarizo::test::barsSpec;
using zarizo::test::group;
using zarizo::test::rod;

TEST(TrendBarGroup, WidthIsTheRodsWithTheirGaps) {
  EXPECT_EQ(group(0, {}).width(), 0);
  // The gap counts only between rods: 4 + 2 + 6 = 12 here, while the single rod below has none.
  EXPECT_EQ(group(0, {rod(1, 4), rod(1, 6)}, 2).width(), 12);
  EXPECT_EQ(group(0, {rod(1, 4)}, 2).width(), 4);
}

// For a width of 4 the limit is 2. If either part of a radius exceeds it, both parts become 2, so
// {1, 3} turns into {2, 2} and not {1, 2}.
TEST(TrendBar, CornersAreLimitedToHalfTheWidthWhenMade) {
  struct Case {
    ChartRadius given;
    ChartRadius stored;
  } cases[] = {
      {{5, 5}, {2, 2}}, {{1, 3}, {2, 2}}, {{3, 1}, {2, 2}}, {{1, 1}, {1, 1}}, {{2, 2}, {2, 2}},
  };
  for (const Case &c : cases) {
    TrendBar bar({.toY = 1, .color = Qt::red, .width = 4, .borderRadius = ChartBorderRadius::all(c.given)});
    EXPECT_EQ(bar.borderRadius, ChartBorderRadius::all(c.stored)) << c.given.x << "," << c.given.y;
  }
  // Each corner on its own.
  TrendBar mixed({.toY = 1, .color = Qt::red, .width = 4, .borderRadius = {{5, 5}, {1, 1}, {1, 3}, {0, 0}}});
  EXPECT_EQ(mixed.borderRadius, (ChartBorderRadius{{2, 2}, {1, 1}, {2, 2}, {0, 0}}));
}

TEST(TrendBar, OutlineIsAtMostHalfTheWidth) {
  TrendBar wide({.toY = 1, .color = Qt::red, .width = 10, .borderSide = ChartBorderSide{Qt::blue, 7}});
  // 7 is cut to half of 10. The colour is left alone.
  EXPECT_EQ(wide.borderSide.width, 5);
  EXPECT_EQ(wide.borderSide.color, QColor(Qt::blue));
  TrendBar thin({.toY = 1, .color = Qt::red, .width = 10, .borderSide = ChartBorderSide{Qt::blue, 3}});
  EXPECT_EQ(thin.borderSide.width, 3);
  TrendBar none({.toY = 1, .color = Qt::red, .width = 10});
  EXPECT_EQ(none.borderSide.width, 0);
  EXPECT_EQ(none.borderSide.strokeAlign, -1);
}

TEST(TrendFrameSpec, VisibilityNeedsAWidthAndAColourSomewhere) {
  const QColor clear(0, 0, 0, 0), opaque(10, 20, 30);
  struct Case {
    ChartBorder border;
    bool visible;
  } cases[] = {
      {ChartBorder::all({opaque, 0}), false},
      {ChartBorder::all({clear, 0}), false},
      {ChartBorder::all({clear, 1}), false},
      {ChartBorder::all({opaque, 1}), true},
      // The colour need not be on the side that has the width.
      {ChartBorder{{clear, 1}, {opaque, 0}, {clear, 0}, {clear, 0}}, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ((TrendFrameSpec{true, c.border}.isVisible()), c.visible);
}

TEST(Lerp, IntegersRoundHalfAwayFromZero) {
  struct Case {
    int a, b;
    double t;
    // 1.5 goes to 2, -1.5 to -2 and 2.5 to 3, so halves move outwards on both sides of zero and
    // not to the nearest even number.
    int expected;
  } cases[] = {{1, 2, 0.5, 2}, {-1, -2, 0.5, -2}, {0, 10, 0.25, 3},
               {0, 10, 0, 0},  {0, 10, 1, 10},    {3, 3, 0.7, 3}};
  for (const Case &c : cases)
    EXPECT_EQ(lerpInt(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
}

TEST(Lerp, GroupListsOfDifferentLengthsTakeTheEndLength) {
  const TrendChartSpec three = barsSpec({10, 10, 10});
  const TrendChartSpec five = barsSpec({20, 20, 20, 20, 20});

  // The first three groups have a partner and meet at (10 + 20) / 2 = 15. The last two have none
  // at the start and appear at once with their end values.
  const auto grown = lerpTrendGroups(three.barGroups, five.barGroups, 0.5);
  ASSERT_EQ(grown.size(), 5u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(grown[i].barRods[0].toY, 15) << i;
  for (int i = 3; i < 5; ++i)
    EXPECT_EQ(grown[i], five.barGroups[i]) << i;

  // Groups beyond the end's length are dropped at once, even halfway through.
  const auto shrunk = lerpTrendGroups(five.barGroups, three.barGroups, 0.5);
  ASSERT_EQ(shrunk.size(), 3u);
  for (const TrendBarGroup &g : shrunk)
    EXPECT_EQ(g.barRods[0].toY, 15);
}

TEST(Lerp, AMissingListGivesTheEndList) {
  const std::optional<std::vector<int>> none;
  const std::optional<std::vector<int>> dashes = std::vector<int>{8, 4};
  // With one list missing there is nothing to blend, so t plays no part and the end wins, even
  // when the end is the missing one. Two lists blend item by item: {8, 4} and {2, 2} give {5, 3}.
  EXPECT_EQ(lerpIntList(none, dashes, 0.5), dashes);
  EXPECT_EQ(lerpIntList(dashes, none, 0.5), none);
  EXPECT_EQ(lerpIntList(dashes, std::optional<std::vector<int>>(std::vector<int>{2, 2}), 0.5),
            (std::vector<int>{5, 3}));
}

// An unset bound must not turn into a number halfway through, or the chart would briefly use an
// axis range that nobody set.
TEST(Lerp, ABoundThatIsNaNOnEitherSideStaysNaN) {
  TrendChartSpec set = barsSpec({1});
  TrendChartSpec unset = set;
  unset.maxY = kUnsetBound;
  EXPECT_TRUE(std::isnan(TrendChartSpec::lerp(set, unset, 0.5).maxY));
  EXPECT_TRUE(std::isnan(TrendChartSpec::lerp(unset, set, 0.5).maxY));
  EXPECT_EQ(TrendChartSpec::lerp(set, set, 0.5).maxY, 30);
}

TEST(Lerp, InterpolatedRodsAreNormalisedAgain) {
  // Halfway between a 20 wide rod with corners 10 and a 4 wide one with
  // corners 2, the rod is 12 wide: corners of 6 fit exactly.
  const TrendBar a = rod(10, 20, 0, 10), b = rod(10, 4, 0, 2);
  // Both ends already sit at their own limit, 10 for a width of 20 and 2 for 4. The result is
  // limited by its blended width of 12, not by either end's.
  const TrendBar mid = TrendBar::lerp(a, b, 0.5);
  EXPECT_EQ(mid.width, 12);
  EXPECT_EQ(mid.borderRadius, ChartBorderRadius::circular(6));
}

TEST(Lerp, TouchAndAlignmentComeFromTheEnd) {
  TrendChartSpec a = barsSpec({1}), b = barsSpec({3});
  b.barTouchData.touchTooltipData.tooltipMargin = 9;
  b.groupsSpace = 20;
  const TrendChartSpec mid = TrendChartSpec::lerp(a, b, 0.5);
  // Touch settings are taken whole from the end, while the group space is blended: the default of
  // 16 and 20 give 18.
  EXPECT_EQ(mid.barTouchData, b.barTouchData);
  EXPECT_EQ(mid.groupsSpace, 18);
  EXPECT_EQ(mid.barGroups[0].barRods[0].toY, 2);
}

TEST(TrendChartSpecTween, GivesItsEndsExactly) {
  TrendChartSpec a = barsSpec({1, 2}), b = barsSpec({3, 4, 5});
  TrendChartSpecTween tween{a, b};
  // The ends have two and three groups. Blending lists takes the end's length, so equality with a
  // at 0 needs the start itself and not a blend.
  EXPECT_EQ(tween.transform(0), a);
  EXPECT_EQ(tween.transform(1), b);
  EXPECT_EQ(tween.transform(0.5).barGroups[1].barRods[0].toY, 3);
}

TEST(TrendPoint, EqualityIgnoresErrorRangesAndMatchesNullSpots) {
  EXPECT_EQ(TrendPoint::nullSpot(), TrendPoint::nullSpot());
  TrendPoint withErrors{1, 2, std::make_pair(0.0, 1.0), std::make_pair(3.0, 4.0)};
  EXPECT_EQ(withErrors, (TrendPoint{1, 2}));
  EXPECT_NE((TrendPoint{1, 2}), (TrendPoint{1, 3}));
  // NaN differs from itself, so a point with one unset coordinate is not equal even to its twin.
  // Only the null spot is matched as a special case.
  EXPECT_NE((TrendPoint{kUnsetBound, 2}), (TrendPoint{kUnsetBound, 2}));
  // Equal points must hash alike, so the error ranges stay out of the hash as well.
  EXPECT_EQ(qHash(withErrors), qHash(TrendPoint{1, 2}));
  EXPECT_EQ((TrendPoint{1, 2}).toString(), QStringLiteral("(1, 2, null, null)"));
}

TEST(TrendChartSpec, EqualityFollowsValuesAndCallbackIdentity) {
  const TrendChartSpec a = barsSpec({1, 2});
  TrendChartSpec b = barsSpec({1, 2});
  EXPECT_EQ(a, b) << "the defaults share their callbacks";
  b.minX = 5; // fixed for bars; not compared
  EXPECT_EQ(a, b);

  // Callbacks compare by identity, not by what they return. A copy shares its source's callback
  // and stays equal, while each new makeChartCallback() result differs.
  TrendChartSpec other = a;
  other.gridData.getDrawingHorizontalLine =
      makeChartCallback<TrendGuideLine(double)>([](double) { return TrendGuideLine{}; });
  EXPECT_NE(a, other) << "a fresh callback is another callback";
  TrendChartSpec same = other;
  EXPECT_EQ(other, same);

  TrendChartSpec unsetA = a, unsetB = a;
  // Unset bounds count as equal here, although NaN == NaN is false. A plain comparison would make
  // such a spec differ from its own copy.
  unsetA.maxY = unsetB.maxY = kUnsetBound;
  EXPECT_EQ(unsetA, unsetB);

  TrendChartSpec direction = a;
  direction.barTouchData.touchTooltipData.direction = TooltipSide::top;
  EXPECT_EQ(a, direction) << "the tooltip direction does not take part";
}

TEST(TrendChartSpec, CopyWithReplacesOnlyWhatIsGiven) {
  const TrendChartSpec a = barsSpec({1, 2});
  const TrendChartSpec bounds = a.copyWith({.minY = -1, .maxY = 9});
  EXPECT_EQ(bounds.minY, -1);
  EXPECT_EQ(bounds.maxY, 9);
  EXPECT_EQ(bounds.barGroups, a.barGroups);
  // An empty list is a given value and replaces the groups. Only a field left out keeps the old
  // value.
  const TrendChartSpec groups = a.copyWith({.barGroups = std::vector<TrendBarGroup>{}});
  EXPECT_TRUE(groups.barGroups.empty());
  EXPECT_EQ(groups.maxY, a.maxY);
  const TrendBarGroup g = a.barGroups[0].copyWith({.shownTooltips = std::vector<int>{0}});
  EXPECT_EQ(g.shownTooltips, std::vector<int>{0});
  EXPECT_EQ(g.barRods, a.barGroups[0].barRods);
}

TEST(TrendChartSpec, EnumerationsReadAsTypeAndValue) {
  EXPECT_EQ(toString(PlotSide::bottom), QStringLiteral("PlotSide.bottom"));
  EXPECT_EQ(toString(BarSpread::spaceBetween), QStringLiteral("BarSpread.spaceBetween"));
  // The text reads "auto" although the enumerator is called automatic, since auto is a keyword in
  // C++.
  EXPECT_EQ(toString(TooltipSide::automatic), QStringLiteral("TooltipSide.auto"));
}

TEST(TrendBounds, ValueBoundsSpanEveryRod) {
  using Bounds = std::pair<double, double>;
  EXPECT_EQ(TrendBounds::valueBounds({}), Bounds(0, 0));
  EXPECT_EQ(TrendBounds::valueBounds({group(0, {}), group(1, {})}), Bounds(0, 0));
  // Both ends of a rod count: the lowest start is -2 and the highest end is 5.
  EXPECT_EQ(TrendBounds::valueBounds({group(0, {rod(5, 4, 0)}), group(1, {rod(3, 4, -2)})}), Bounds(-2, 5));
  // A group without rods is skipped and adds no 0, so the lower bound is 2.
  EXPECT_EQ(TrendBounds::valueBounds({group(0, {}), group(1, {rod(7, 4, 2)})}), Bounds(2, 7));
  // One unset rod end makes both bounds NaN, even though the other rod has ordinary values.
  const auto nan = TrendBounds::valueBounds({group(0, {rod(5)}), group(1, {rod(kUnsetBound)})});
  EXPECT_TRUE(std::isnan(nan.first));
  EXPECT_TRUE(std::isnan(nan.second));
}
