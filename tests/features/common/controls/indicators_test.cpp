/*
 * Drives small interface controls directly and reads their state back: spinner, loading bar,
 * stripe painter, foreground and size reporters, app bar, search bar and placeholder. Where a
 * result depends on animation time, the test installs a virtual clock before it builds the
 * control, so it can choose the elapsed milliseconds exactly. Where a result depends on layout,
 * the widget is shown and events are drained before anything is measured. Callbacks append to
 * local lists or counters, which are then compared with the expected sequence.
 */
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/common/controls/loading_bar.h"
#include "features/common/controls/size_reporter.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "support/virtual_clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The defaults give a button with an empty action and no highlight; the cursor checks rely on that
// empty action.
ZarizoAppBarButton item(ControlIcon icon, std::function<void()> onTap = {}, bool highlight = false) {
  ZarizoAppBarButton b;
  b.icon = std::move(icon);
  b.onTap = std::move(onTap);
  b.hightlight = highlight;
  return b;
}

TEST(Spinner, StrokeAndColour) {
  // With only a size given, the arc takes the theme's onPrimary colour. The second spinner passes
  // a colour, which replaces it.
  CustomCircularLoadingIndicator plain(18);
  EXPECT_DOUBLE_EQ(plain.strokeWidth(), 3.0);
  EXPECT_EQ(plain.arcColor(), ThemeContext::onPrimary());
  EXPECT_EQ(plain.sizeHint(), QSize(18, 18));
  CustomCircularLoadingIndicator red(40, QColor(Qt::red));
  EXPECT_EQ(red.arcColor(), QColor(Qt::red));
}

TEST(LoadingBarTest, PhasesAndOutcomeTiming) {
  test::ScopedVirtualClock clock;
  struct Case {
    const char *name;
    bool active;
    std::optional<bool> loading, outcome;
    LoadingBar::Phase phase;
  } cases[] = {
      {"inactive bar stays plain while loading", false, true, std::nullopt, LoadingBar::Phase::plain},
      {"nothing set", true, std::nullopt, std::nullopt, LoadingBar::Phase::plain},
      {"loading shimmers", true, true, std::nullopt, LoadingBar::Phase::shimmer},
      {"loading false without outcome", true, false, std::nullopt, LoadingBar::Phase::outcome},
      {"outcome", true, false, true, LoadingBar::Phase::outcome},
  };
  // A fresh bar per case keeps one row's state out of the next. The rows show that an inactive bar
  // ignores loading, and that loading set to false gives the outcome phase even when no outcome is
  // known.
  for (const auto &c : cases) {
    LoadingBar bar;
    bar.setActive(c.active);
    bar.setLoading(c.loading);
    bar.setOutcome(c.outcome);
    EXPECT_EQ(bar.phase(), c.phase) << c.name;
  }
  LoadingBar bar;
  bar.setActive(true);
  // Without an outcome there is nothing to colour, so the fill is transparent.
  EXPECT_EQ(bar.outcomeFill(), QColor(Qt::transparent));
  bar.setLoading(true);
  // Half the progress after 750 ms fits a linear sweep of 1500 ms, of which the 0.02 tolerance is
  // 30 ms.
  clock->advance(750);
  EXPECT_NEAR(bar.shimmerProgress(), 0.5, 0.02);
  // The outcome is set before loading ends, so it is already known when the bar enters the outcome
  // phase.
  bar.setOutcome(true);
  bar.setLoading(false);
  EXPECT_EQ(bar.outcomeFill(), QColor(0x4C, 0xAF, 0x50));
  struct Step {
    int advance;
    double opacity;
  } steps[] = {{250, 0.5}, {250, 1.0}, {250, 0.5}, {250, 0.0}, {500, 0.0}};
  // The running totals are 250, 500, 750, 1000 and 1500 ms: the opacity climbs to 1 at 500 ms, is
  // back at 0 at 1000 ms and stays there instead of starting again.
  for (const auto &s : steps) {
    clock->advance(s.advance);
    EXPECT_NEAR(bar.outcomeOpacity(), s.opacity, 1e-9);
  }
  bar.setOutcome(false);
  EXPECT_EQ(bar.outcomeFill(), QColor(0xF4, 0x43, 0x36));
  // An explicit colour wins over both the failure and the success fill, so changing the outcome
  // afterwards does not bring green back.
  bar.setOutcomeColor(QColor(Qt::blue));
  EXPECT_EQ(bar.outcomeFill(), QColor(Qt::blue));
  bar.setOutcome(true);
  EXPECT_EQ(bar.outcomeFill(), QColor(Qt::blue));
}

TEST(Stripes, GeometryAndRepaint) {
  // Fifty tops from -200 to below 200 fit an even step of 8, which would put the last one at -200
  // + 49 * 8 = 192.
  const auto tops = DiagonalStripesPainter::stripeTops(10);
  ASSERT_FALSE(tops.empty());
  EXPECT_DOUBLE_EQ(tops.front(), -200);
  EXPECT_LT(tops.back(), 200);
  EXPECT_EQ(tops.size(), 50u); // 5 per unit of height
  // At angle 0 the area shows horizontal bands 4 high every 8 units.
  DiagonalStripesPainter p{0, 4, 4, QColor(Qt::black), QColor(Qt::white)};
  QImage image(40, 40, QImage::Format_ARGB32);
  QPainter painter(&image);
  p.paint(painter, image.size());
  // Ending the painter finishes the drawing before the pixels are read.
  painter.end();
  // Black covers rows 0 to 3, white rows 4 to 7, and row 9 lies in the next black band.
  EXPECT_EQ(image.pixelColor(5, 1), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(5, 9), QColor(Qt::black));
  // At 30 degrees no corner is left uncovered by the pattern's range.
  DiagonalStripesPainter tilted{M_PI / 6, 4, 4, QColor(Qt::black), QColor(Qt::white)};
  QImage t(60, 30, QImage::Format_ARGB32);
  QPainter tp(&t);
  tilted.paint(tp, t.size());
  tp.end();
  // Eight neighbouring pixels are sampled from each of five points. Points at x 0 step right and
  // the others step left, so the samples stay inside the image. Only a minimum of black is
  // required, because the exact place of a tilted band's edge does not matter here.
  int black = 0;
  for (QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 29), QPoint(59, 29), QPoint(30, 15)})
    for (int dx = 0; dx < 8; ++dx)
      black += t.pixelColor(std::clamp(corner.x() + (corner.x() ? -dx : dx), 0, 59), corner.y()) ==
               QColor(Qt::black);
  EXPECT_GT(black, 5);
  // A different angle calls for a repaint, while a change of the stripe sizes alone, from 4 to 8,
  // does not.
  EXPECT_TRUE(tilted.shouldRepaint(p));
  EXPECT_FALSE(p.shouldRepaint(DiagonalStripesPainter{0, 8, 8, QColor(Qt::black), QColor(Qt::white)}));
}

TEST(ForegroundWatcherTest, ReportsOnlyChanges) {
  std::vector<std::pair<bool, bool>> calls;
  QObject owner;
  // The second flag is true on the first report only. Inactive then hidden is background both
  // times, and the repeated active is still foreground, so five state changes give three calls.
  ForegroundWatcher w(&owner, [&](bool fg, bool initial) { calls.emplace_back(fg, initial); });
  w.onApplicationStateChanged(Qt::ApplicationActive);
  w.onApplicationStateChanged(Qt::ApplicationInactive);
  w.onApplicationStateChanged(Qt::ApplicationHidden);
  w.onApplicationStateChanged(Qt::ApplicationActive);
  w.onApplicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}, {true, false}}));
}

TEST(SizeReporterTest, ReportsChangesOnly) {
  QWidget w;
  w.resize(10, 10);
  w.show();
  std::vector<double> heights;
  // The first 10 reports the starting size. Resizing to the same 10 by 10 adds nothing, the wider
  // size reports 10 again, and the taller one reports 30.
  new HeightReporter(&w, [&](double h) { heights.push_back(h); });
  test::drainEvents();
  w.resize(10, 10);
  w.resize(20, 10); // width alone also reports
  w.resize(20, 30);
  test::drainEvents();
  EXPECT_EQ(heights, (std::vector<double>{10, 10, 30}));
}

TEST(AppBar, TitleInsetsAndPulse) {
  test::ScopedVirtualClock clock;
  struct Case {
    const char *name;
    bool leading, trailing;
    int titleLeft, titleRightGap;
  } cases[] = {
      {"no items", false, false, 17, 21},
      {"one leading, one trailing", true, true, 5 + 38 + 1, 38 + 9 + 1},
  };
  // With one item on each side the title starts at 5 + 38 + 1 = 44 and ends 38 + 9 + 1 = 48 before
  // the right edge. Without items the two gaps are 17 and 21.
  for (const auto &c : cases) {
    std::vector<ZarizoAppBarButton> leading, trailing;
    if (c.leading)
      leading.push_back(item(ControlIcon::plus(), [] {}));
    if (c.trailing)
      trailing.push_back(item(ControlIcon::more()));
    ZarizoAppBar bar(leading, QStringLiteral("Inbox"), trailing);
    bar.resize(400, 47);
    bar.show();
    test::drainEvents();
    // Removing the label's own margins leaves the text area, so the check holds for insets made by
    // margins as well as by position.
    const QRect title = bar.titleLabel()->geometry().marginsRemoved(bar.titleLabel()->contentsMargins());
    EXPECT_EQ(title.left(), c.titleLeft) << c.name;
    // QRect::right() is the last column inside the rectangle, one less than its true edge, hence
    // the + 1.
    EXPECT_EQ(400 - (title.right() + 1), c.titleRightGap) << c.name;
    EXPECT_EQ(bar.height(), 47);
    EXPECT_FALSE(bar.isPulsing());
  }
  // One highlighted trailing item is enough to start the pulse, even before the bar is shown.
  ZarizoAppBar pulsing({}, QStringLiteral("Mail"), {item(ControlIcon::plus(), {}, true)});
  EXPECT_TRUE(pulsing.isPulsing());
  clock->advance(512); // the first tick at or after 500 ms
  // Comparing rgba() looks at 8 bits per channel, so a blended colour need not match in QColor's
  // finer internal precision.
  EXPECT_EQ(pulsing.pulseColor().rgba(), ThemeContext::primary().rgba());
  ASSERT_EQ(pulsing.itemButtons().size(), 1u);
  // Cursors: a leading item without an action shows the arrow.
  ZarizoAppBar cursors({item(ControlIcon::plus())}, QStringLiteral("x"), {item(ControlIcon::plus())});
  // Leading items come first in itemButtons(), then trailing ones. Neither item here has an
  // action, yet the trailing one still shows the hand.
  EXPECT_EQ(cursors.itemButtons()[0]->effectiveCursor(), Qt::ArrowCursor);
  EXPECT_EQ(cursors.itemButtons()[1]->effectiveCursor(), Qt::PointingHandCursor);
  EXPECT_EQ(cursors.itemButtons()[0]->surface()->width(), 32);
}

TEST(SearchBar, CloseButtonAndSpinner) {
  ValueNotifier<std::optional<bool>> loading;
  QLineEdit own;
  struct Case {
    const char *name;
    bool dismissible;
    QString text;
    bool close;
  } cases[] = {
      {"dismissible", true, QString(), true},
      {"not dismissible, empty", false, QString(), false},
      {"not dismissible with text", false, QStringLiteral("abc"), true},
  };
  // The field's text is set before the bar is built, so each case checks the state at
  // construction. The field is declared outside the loop because the options hold only its
  // address.
  for (const auto &c : cases) {
    own.setText(c.text);
    ZarizoSearchBarOptions o;
    o.isDismissible = c.dismissible;
    o.controller = &own;
    ZarizoSearchBar bar(loading, o);
    EXPECT_EQ(bar.closeButton() != nullptr, c.close) << c.name;
  }
  int closes = 0;
  std::vector<QString> changes;
  ZarizoSearchBarOptions o;
  o.onChanged = [&](const QString &t) { changes.push_back(t); };
  o.onClose = [&] { ++closes; };
  ZarizoSearchBar bar(loading, o);
  bar.show();
  // The notifier starts without a value, which counts as not loading. Setting it to true shows the
  // spinner at once, with no events drained in between.
  EXPECT_FALSE(bar.showsSpinner());
  loading.setValue(true);
  EXPECT_TRUE(bar.showsSpinner());
  // Keys arrive one at a time, so onChanged reports each intermediate text and not just the final
  // one.
  QTest::keyClicks(bar.field(), QStringLiteral("hi"));
  EXPECT_EQ(changes, (std::vector<QString>{QStringLiteral("h"), QStringLiteral("hi")}));
  bar.closeButton()->onTap();
  EXPECT_EQ(closes, 1);
}

TEST(Placeholder, ButtonOpensTheIntegrationSettings) {
  int opened = 0;
  IntegrationPlaceHolder::setOpenIntegrationSettings([&] { ++opened; });
  std::unique_ptr<IntegrationPlaceHolder> mail(IntegrationPlaceHolder::forTab(TabType::mail));
  mail->show();
  test::drainEvents();
  // This sends a real mouse click to the button's surface, so the route from click to handler is
  // tested too, unlike a direct onTap() call.
  QTest::mouseClick(mail->button()->surface(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(opened, 1);
  // The handler is shared by all placeholders and captures a local variable by reference, so it
  // must be replaced before the test returns.
  IntegrationPlaceHolder::setOpenIntegrationSettings({});
}

} // namespace
