/*
 * Drives a TrendChart inside a window with synthetic mouse events and a virtual clock, and checks
 * what comes back. A test hands the chart a description, sends events straight to its plot, and
 * reads the outcome from the touched tooltips, the plot's shown and target data, the recorded
 * event kinds or grabbed pixels. Time moves when a test advances the clock, so animations and long
 * presses can be stopped at chosen moments. Tests that look at painting or visibility show the
 * window and drain pending events first.
 */
#include "chart_test_support.h"
#include "components/chart/trend_chart.h"
#include "components/chart/trend_plot_renderer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <cmath>

using namespace zarizo;
using zarizo::test::barsSpec;
using zarizo::test::rod;

class TrendChartTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ThemeContext::install(); }
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(500, 300);
    // The window is the parent and deletes the chart, so chart_ is a plain pointer that must not
    // outlive window_.
    chart_ = new TrendChart(window_.get());
    // No titles or border: the plot is the chart's whole box.
    chart_->setGeometry(50, 50, 200, 100);
  }
  // Three 10 wide rods on a 0..20 axis over a 200 × 100 plot: at x 0..10,
  // 95..105 and 190..200.
  void setBars(std::vector<double> values, int durationMs = 0) {
    TrendChartSpec spec = barsSpec(values, 10, 20);
    spec.barTouchData.touchTooltipData.getTooltipItem = tooltipItem_;
    spec.barTouchData.touchCallback = owner_;
    chart_->setData(spec, durationMs);
  }
  TrendPlotRenderer *plot() { return chart_->plot(); }
  // Positions are in the plot's own widget pixels, not the window's. No button is held, which is
  // what sets a hover apart from drag().
  void hover(QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, plot()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(plot(), &move);
  }
  void press(QPointF at) {
    QMouseEvent e(QEvent::MouseButtonPress, at, plot()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(plot(), &e);
  }
  // The move itself has no button of its own, but the left one is reported as held.
  void drag(QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, plot()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(plot(), &e);
  }
  // Qt reports the buttons held after the event, so the left button is named as the cause and the
  // held set is empty.
  void release(QPointF at) {
    QMouseEvent e(QEvent::MouseButtonRelease, at, plot()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(plot(), &e);
  }
  void leave() {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(plot(), &e);
  }
  // Maps a group index to the indexes of its rods whose tooltips show: {1, {0}} is the first rod
  // of the second group.
  std::map<int, std::vector<int>> touched() const { return chart_->touchedTooltips(); }
  using Touched = std::map<int, std::vector<int>>;

  // Members are destroyed in reverse order, so window_ takes the chart down while the clock, the
  // event list and both callbacks still exist.
  test::ScopedVirtualClock clock_;
  std::vector<TrendEventKind> events_;
  TrendTouchCallback owner_ =
      makeChartCallback<void(const TrendPointerEvent &, const std::optional<TrendHitResult> &)>(
          [this](const TrendPointerEvent &e, const std::optional<TrendHitResult> &) {
            events_.push_back(e.kind);
          });
  // Held once: a callback made anew is another callback, and the chart
  // would take every build for a new description.
  ChartCallback<std::optional<TrendTooltipText>(const TrendBarGroup &, int, const TrendBar &, int)>
      tooltipItem_ = makeChartCallback<std::optional<TrendTooltipText>(const TrendBarGroup &, int,
                                                                       const TrendBar &, int)>(
          [](const TrendBarGroup &, int, const TrendBar &r, int) {
            return std::optional<TrendTooltipText>(TrendTooltipText{QString::number(r.toY)});
          });
  std::unique_ptr<QWidget> window_;
  TrendChart *chart_ = nullptr;
};

TEST_F(TrendChartTest, FillsAnUnsetRangeFromTheRods) {
  TrendChartSpec spec = barsSpec({4, 9});
  // This rod runs from -3 up to 4, so the lowest value comes from a rod's start and not from its
  // end.
  spec.barGroups[0].barRods[0] = rod(4, 10, -3);
  spec.minY = kUnsetBound;
  spec.maxY = 50;
  chart_->setData(spec, 0);
  EXPECT_EQ(chart_->prepared().minY, -3);
  EXPECT_EQ(chart_->prepared().maxY, 50) << "a bound the owner set stays";
  spec.maxY = kUnsetBound;
  chart_->setData(spec, 0);
  EXPECT_EQ(chart_->prepared().maxY, 9);
  // With no rods to take a range from, both bounds come out as 0.
  chart_->setData(TrendChartSpec{}, 0);
  EXPECT_EQ(chart_->prepared().minY, 0);
  EXPECT_EQ(chart_->prepared().maxY, 0);
}

TEST_F(TrendChartTest, HoverShowsTheTooltipOfTheRodUnderThePointer) {
  setBars({10, 15, 20});
  // The middle rod's value is 15 of 20, so it covers y 25..100 and the point lies inside it.
  hover({100, 80});
  EXPECT_EQ(touched(), (Touched{{1, {0}}}));
  EXPECT_EQ(plot()->data().barGroups[1].shownTooltips, std::vector<int>{0});
  hover({195, 80});
  EXPECT_EQ(touched(), (Touched{{2, {0}}})) << "the tooltip moves to the other rod";
  // x = 50 is 40 pixels from the first rod and 45 from the middle one, well outside either.
  hover({50, 80});
  EXPECT_TRUE(touched().empty()) << "empty plot area hides it";
  // A tooltip is brought up again first, or leaving would have nothing to hide.
  hover({5, 80});
  leave();
  EXPECT_TRUE(touched().empty()) << "leaving the chart hides it";
  EXPECT_EQ(events_.back(), TrendEventKind::pointerExit) << "the owner's listener hears every event";
}

TEST_F(TrendChartTest, TapsPansAndLongPresses) {
  setBars({10, 15, 20});
  // The clock stands still between press and release, so this cannot turn into a long press.
  press({100, 80});
  release({100, 80});
  EXPECT_EQ(touched(), (Touched{{1, {0}}})) << "a tap that comes up on a rod shows its tooltip";
  // Both gestures start on the press. The pan is cancelled before the tap is reported as complete.
  EXPECT_EQ(events_, (std::vector<TrendEventKind>{TrendEventKind::panDown, TrendEventKind::tapDown,
                                                  TrendEventKind::panCancel, TrendEventKind::tapUp}));

  events_.clear();
  press({5, 80});
  // One pixel more than the drag distance makes the press a pan. With a distance of 10 the pointer
  // ends at y = 69, still on the first rod, which covers 50..100.
  drag({5, 80.0 - QApplication::startDragDistance() - 1});
  EXPECT_EQ(touched(), (Touched{{0, {0}}}));
  release({30, 80});
  EXPECT_TRUE(touched().empty()) << "the end of a pan hides it";
  EXPECT_EQ(events_, (std::vector<TrendEventKind>{TrendEventKind::panDown, TrendEventKind::tapDown,
                                                  TrendEventKind::tapCancel, TrendEventKind::panStart,
                                                  TrendEventKind::panUpdate, TrendEventKind::panEnd}));

  events_.clear();
  press({195, 80});
  // The pointer rests for 20 ms longer than the hold interval, which starts the long press.
  clock_->advance(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 20);
  EXPECT_EQ(events_.back(), TrendEventKind::longPressStart);
  // One pixel is too short for a pan, but once a long press has begun such a move is reported as
  // part of it.
  drag({196, 80});
  EXPECT_EQ(events_.back(), TrendEventKind::longPressMoveUpdate);
  release({196, 80});
  EXPECT_EQ(events_.back(), TrendEventKind::longPressEnd);
  EXPECT_TRUE(touched().empty()) << "releasing a long press hides it";
}

TEST_F(TrendChartTest, ADescriptionThatChangesAnimatesOnTheClock) {
  setBars({10, 10, 10}, 200);
  // Repeating the first description starts one animation between equal values. Advancing 250 ms
  // outlasts its 200 ms, so the change to 20 below starts from a settled 10.
  setBars({10, 10, 10}, 200);
  clock_->advance(250);
  setBars({20, 20, 20}, 200);
  EXPECT_TRUE(chart_->isAnimating());
  // 96 of 200 ms is 48 % of the run. An even run from 10 to 20 would be at 14.8, and the wide
  // limits leave room for the frame at which the value was last set.
  clock_->advance(96);
  const double mid = plot()->data().barGroups[0].barRods[0].toY;
  EXPECT_GT(mid, 12);
  EXPECT_LT(mid, 18);
  EXPECT_EQ(plot()->targetData().barGroups[0].barRods[0].toY, 20) << "the target is there at once";
  clock_->advance(200);
  EXPECT_FALSE(chart_->isAnimating());
  EXPECT_EQ(plot()->data().barGroups[0].barRods[0].toY, 20);
}

TEST_F(TrendChartTest, AZeroDurationShowsTheNewValueAtOnce) {
  setBars({10, 10, 10});
  setBars({5, 6, 7});
  EXPECT_FALSE(chart_->isAnimating());
  EXPECT_EQ(plot()->data().barGroups[2].barRods[0].toY, 7);
}

TEST_F(TrendChartTest, RepaintsOnlyWhenTheDescriptionChangesByValue) {
  setBars({10, 15, 20});
  window_->show();
  test::drainEvents();
  // Painting here gets outstanding paints into the count before it is taken as the baseline.
  plot()->repaint();
  const int painted = plot()->paintCount();
  setBars({10, 15, 20});
  test::drainEvents();
  EXPECT_EQ(plot()->paintCount(), painted);
  setBars({10, 15, 19});
  test::drainEvents();
  plot()->repaint(); // an update pending now paints here at the latest
  EXPECT_GT(plot()->paintCount(), painted);
}

TEST_F(TrendChartTest, ATooltipThatLeavesTheChartIsDrawnOnTheWindowLayer) {
  setBars({10, 15, 20});
  window_->show();
  test::drainEvents();
  // The middle rod ends at y = 100 - 15 / 20 × 100 = 25, so y = 30 is just inside it.
  hover({100, 30});
  QWidget *layer = nullptr;
  for (QWidget *w : window_->findChildren<QWidget *>())
    if (w->objectName() == QLatin1String("zarizoPointerFreeLayer"))
      layer = w;
  ASSERT_TRUE(layer);
  QWidget *tooltip = nullptr;
  // The visible direct child of the layer is taken as the tooltip. Its geometry is relative to the
  // layer and the chart's to the window, so comparing their tops counts on both parents starting
  // at the same point.
  for (QWidget *w : layer->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
    if (w->isVisible())
      tooltip = w;
  ASSERT_TRUE(tooltip);
  // The 20 high rod reaches to the chart's top: its bubble stands above it.
  EXPECT_LT(tooltip->geometry().top(), chart_->geometry().top());
  const QImage shot = window_->grab().toImage();
  // Counts the pixels in the chart's columns above its top that differ from the window's corner
  // pixel, which stands for the plain background.
  int inked = 0;
  for (int y = 0; y < chart_->geometry().top(); ++y)
    for (int x = chart_->geometry().left(); x < chart_->geometry().right(); ++x)
      inked += shot.pixelColor(x, y) != shot.pixelColor(0, 0);
  EXPECT_GT(inked, 20) << "the bubble shows above the chart";
  leave();
  EXPECT_FALSE(tooltip->isVisible());
}

TEST_F(TrendChartTest, ThePlotTracksTheMouseOnlyWhileShown) {
  window_->show();
  test::drainEvents();
  EXPECT_TRUE(plot()->validForMouseTracker());
  // The chart is hidden, not the plot, so the plot has to follow its parent's visibility.
  chart_->hide();
  EXPECT_FALSE(plot()->validForMouseTracker());
  chart_->show();
  EXPECT_TRUE(plot()->validForMouseTracker());
}

TEST_F(TrendChartTest, ATouchAfterTheChartIsGoneChangesNothing) {
  setBars({10, 15, 20});
  // This copy keeps the handler callable after the chart is deleted. If it were the owner's
  // callback itself, the call below would add a pointerHover to events_.
  const TrendTouchCallback handler = chart_->prepared().barTouchData.touchCallback;
  ASSERT_TRUE(handler);
  delete chart_;
  // Deleting a child widget removes it from its parent, so window_ does not delete it again.
  // Clearing the pointer keeps later code from using it.
  chart_ = nullptr;
  events_.clear();
  (*handler)(TrendPointerEvent{TrendEventKind::pointerHover, QPointF(1, 1)}, std::nullopt);
  EXPECT_TRUE(events_.empty());
}

TEST_F(TrendChartTest, PreparedDescriptionsCompareEqualAcrossBuilds) {
  setBars({10, 15, 20});
  // A copy is needed: a reference could end up comparing the second description with itself.
  const TrendChartSpec first = chart_->prepared();
  setBars({10, 15, 20});
  EXPECT_EQ(chart_->prepared(), first);
}

TEST_F(TrendChartTest, ATitleOnTheTopEdgeShowsBeyondTheChartBox) {
  TrendChartSpec spec = barsSpec({10, 15, 20}, 10, 20);
  spec.titlesData.leftTitles.sideTitles.showTitles = true;
  spec.titlesData.leftTitles.sideTitles.reservedSize = 36;
  spec.titlesData.leftTitles.sideTitles.interval = 10;
  chart_->setData(spec, 0);
  window_->show();
  test::drainEvents();
  // The title of 20 is centred on the plot's top edge, half of it above.
  QWidget *layer = nullptr;
  // The layer is found by place, as a visible sibling overlapping the chart. A child of the chart
  // would be clipped to the chart's box and could not show above it.
  for (QWidget *w : window_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
    if (w != chart_ && w->isVisible() && w->geometry().intersects(chart_->geometry()))
      layer = w;
  ASSERT_TRUE(layer);
  EXPECT_LT(layer->geometry().top(), chart_->geometry().top());
  const QImage shot = window_->grab().toImage();
  int inked = 0;
  // Looks at a strip 8 pixels high above the chart and 36 wide, the space reserved for the left
  // titles.
  for (int y = chart_->geometry().top() - 8; y < chart_->geometry().top(); ++y)
    for (int x = chart_->geometry().left(); x < chart_->geometry().left() + 36; ++x)
      inked += shot.pixelColor(x, y) != shot.pixelColor(0, 0);
  EXPECT_GT(inked, 0);

  // Without titles on the edge nothing is needed beside the chart.
  spec.titlesData.leftTitles.sideTitles.showTitles = false;
  // The layer is expected to be hidden rather than deleted, since the pointer found above is used
  // again.
  chart_->setData(spec, 0);
  EXPECT_FALSE(layer->isVisible());
}

TEST_F(TrendChartTest, LaysOutAndHitsInLogicalPixelsUnderZoom) {
  setAppZoomFactor(2);
  setBars({10, 15, 20});
  // 200 × 100 window pixels are 100 × 50 logical ones: rods at 0..10,
  // 45..55 and 90..100, the last one up to the top.
  EXPECT_EQ(plot()->logicalSize(), QSizeF(100, 50));
  // Mouse positions stay in window pixels: (195, 4) is (97.5, 2) in logical ones, on the last rod.
  hover({195, 4});
  EXPECT_EQ(touched(), (Touched{{2, {0}}}));
  // This is logical (60, 30), 5 away from the middle rod's edge at 55 and so beyond the 4 pixel
  // touch margin.
  hover({120, 60});
  EXPECT_TRUE(touched().empty());
  hover({100, 60});
  EXPECT_EQ(touched(), (Touched{{1, {0}}}));
  // The zoom is set for the whole application, so it goes back to 1 here, which also checks that
  // the layout follows.
  setAppZoomFactor(1);
  EXPECT_EQ(plot()->logicalSize(), QSizeF(200, 100));
}

TEST_F(TrendChartTest, TheFirstDescriptionShowsWithoutAnimating) {
  setBars({10, 15, 20}, 200);
  EXPECT_FALSE(chart_->isAnimating());
  EXPECT_EQ(plot()->data().barGroups[2].barRods[0].toY, 20);
  // The first tween ends at the owner's description as given, so the same
  // description once more runs one animation between look-alike values.
  setBars({10, 15, 20}, 200);
  EXPECT_TRUE(chart_->isAnimating());
  clock_->advance(100);
  EXPECT_EQ(plot()->data().barGroups[2].barRods[0].toY, 20);
}
