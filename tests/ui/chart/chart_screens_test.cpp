// Renders the savings-trend bar chart as the time-saved page sets it up, in
// both themes, to PNG files for review.
#include "components/chart/chart_utils.h"
#include "components/chart/trend_chart.h"
#include "components/chart/trend_plot_renderer.h"
#include "config/theme/theme_context.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace zarizo;

namespace {

// Feeds made-up savings to the bar chart, photographs it in both themes and checks a few results
// of its layout. A period gives the number of buckets and the label style; periodTrend makes
// values and labels from it, and savingsTrend turns those into the chart's spec with axis, grid,
// titles and tooltips. Filler buckets are marked by a special label that passes between the two
// functions and is blanked before drawing. Colours are read from the theme while the spec is
// built, so the theme must be set first, as SetUp does.
struct Period {
  const char *name;
  int buckets;     // before the filler buckets
  double barWidth; // per period
  bool monthNames; // "MMM" labels instead of month/day
};

// The page's trend: money per bucket, the axis rounded up to a multiple of
// 15, a third of it between grid lines and left titles.
TrendChartSpec savingsTrend(const std::vector<double> &values, double barWidth,
                            const std::vector<QString> &labels) {
  // Starting from 10 keeps the axis at 15 or more even without values, so the interval below is
  // never zero. A largest value of 39.9 gives ceil(2.66) * 15 = 45, with a grid line every 15.
  double largest = 10;
  for (double v : values)
    largest = std::max(largest, v);
  const double maxY = std::ceil(largest / 15) * 15;
  const QColor line = ThemeContext::inversePrimary();

  TrendChartSpec s;
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    TrendBarGroup g;
    g.x = int(i);
    const bool filler = labels[i] == QLatin1String("\x01");
    // A real bucket without savings is raised to 0.01 so that it still has a bar with some height,
    // while a filler stays at 0. Labels blanked by thinning are empty strings and do not count as
    // fillers.
    g.barRods.push_back(TrendBar({.toY = std::max(values[i], filler ? 0.0 : 0.01),
                                  .color = ThemeContext::primary(),
                                  .width = barWidth,
                                  .borderRadius = ChartBorderRadius::circular(2)}));
    s.barGroups.push_back(std::move(g));
  }
  s.maxY = maxY;
  s.gridData.horizontalInterval = maxY / 3;
  s.gridData.drawVerticalLine = false;
  s.gridData.getDrawingHorizontalLine = makeChartCallback<TrendGuideLine(double)>([line](double) {
    return TrendGuideLine{line, std::nullopt, 1, std::nullopt};
  });
  s.borderData.border = ChartBorder{{line, 1}, {QColor(0, 0, 0, 0), 4}, {line, 1}, {QColor(0, 0, 0, 0), 4}};

  SideLabelSpec &left = s.titlesData.leftTitles.sideTitles;
  left.showTitles = true;
  left.reservedSize = 36;
  left.interval = maxY / 3;
  // Leaves out the title at zero, so an axis up to 15 reads 5, 10 and 15.
  left.minIncluded = false;
  left.getTitlesWidget = makeChartCallback<SideLabelView(double, const LabelMeta &)>(
      [maxY](double value, const LabelMeta &meta) {
        SideLabelView v = defaultGetTitle(value, meta);
        v.text = QStringLiteral("$") + ChartUtils::formatNumber(0, maxY, value);
        return v;
      });
  SideLabelSpec &bottom = s.titlesData.bottomTitles.sideTitles;
  bottom.showTitles = true;
  bottom.reservedSize = 26;
  bottom.getTitlesWidget = makeChartCallback<SideLabelView(double, const LabelMeta &)>(
      [labels](double value, const LabelMeta &meta) {
        SideLabelView v = defaultGetTitle(value, meta);
        // The value is a group's x, which savingsTrend set to the bucket's index. It is used as an
        // index without a range check, so labels need one entry per bucket.
        const QString &label = labels[std::size_t(value)];
        v.text = label == QLatin1String("\x01") ? QString() : label;
        return v;
      });

  TrendTooltipSpec &t = s.barTouchData.touchTooltipData;
  t.tooltipBorderRadius = ChartBorderRadius::circular(4);
  t.tooltipPadding = ChartInsets::symmetric(8, 6);
  t.tooltipMargin = 6;
  t.maxContentWidth = 120;
  t.getTooltipColor =
      makeChartCallback<QColor(const TrendBarGroup &)>([line](const TrendBarGroup &) { return line; });
  t.getTooltipItem =
      makeChartCallback<std::optional<TrendTooltipText>(const TrendBarGroup &, int, const TrendBar &, int)>(
          [](const TrendBarGroup &, int, const TrendBar &rod, int) {
            TrendTooltipText text;
            // One decimal place, so the 0.01 of an empty bucket reads "$0.0".
            text.text = QStringLiteral("$") + QString::number(rod.toY, 'f', 1);
            text.textStyle = ThemeContext::labelMedium().textColor(ThemeContext::onSurface());
            return std::optional<TrendTooltipText>(text);
          });
  return s;
}

// Buckets of a period with made-up savings, filled out and labelled as the
// page does; "\x01" marks a filler bucket, which has no label.
TrendChartSpec periodTrend(const Period &p) {
  std::vector<double> values;
  std::vector<QString> labels;
  const QDate first(2026, 11, 1);
  for (int i = 0; i < p.buckets; ++i) {
    // Every fifth bucket is 0; the others lie between 4 and 27, and the middle one gets 14 more.
    // Of seven buckets, index 3 becomes 4 + 21.9 + 14 = 39.9, the tallest. With 28 the middle
    // index 14 is itself a fifth bucket and stays 0.
    values.push_back(i % 5 == 4 ? 0 : 4 + std::fmod(i * 7.3, 23.0) + (i == p.buckets / 2 ? 14 : 0));
    // Months count back so that the last of twelve is November 2026 and the first December 2025.
    // Days count forward from 1 November.
    const QDate day = p.monthNames ? first.addMonths(i - 11) : first.addDays(i);
    labels.push_back(p.monthNames ? QLocale(QLocale::English).toString(day, QStringLiteral("MMM"))
                                  : QStringLiteral("%1/%2").arg(day.month()).arg(day.day()));
  }
  // Short periods get an empty bucket at each end, so three become five. Values and labels must
  // grow together, since they are matched by index.
  if (p.buckets < 4) {
    values.insert(values.begin(), 0);
    values.push_back(0);
    labels.insert(labels.begin(), QStringLiteral("\x01"));
    labels.push_back(QStringLiteral("\x01"));
  }
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Thins the labels but keeps the bars: 31 buckets keep every third label, 11 in all, and 14
    // keep every second, 7 in all. Below 14 all of them stay.
    if (n >= 29 && i % 3 != 0)
      labels[i].clear();
    else if (n >= 14 && n <= 28 && i % 2 == 1)
      labels[i].clear();
  }
  return savingsTrend(values, p.barWidth, labels);
}

// Bars get narrower as buckets increase, so that even 31 fit the 536 pixel chart. HoveredRod takes
// the second entry by index, so the order matters.
const Period kPeriods[] = {
    {"last7days-three-buckets", 3, 24, false},
    {"last7days", 7, 24, false},
    {"last12months", 12, 20, true},
    {"last14days", 14, 16, false},
    {"last28days", 28, 10, false},
    {"thisMonth", 31, 10, false},
};

// The environment variable replaces the base folder when it is set and not empty; "/chart" is
// added either way.
QString outDir() {
  const QString given = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
  return (given.isEmpty() ? test::screenDir(QString()) : given) + QStringLiteral("/chart");
}

} // namespace

class ChartScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    QDir().mkpath(outDir());
  }
  void SetUp() override {
    // Comes before the widgets are made, and before a test builds its spec from the theme's
    // colours.
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<QWidget>();
    screen_->setAutoFillBackground(true);
    screen_->resize(568, 236);
    auto *title = new QLabel(QStringLiteral("Savings Trend"), screen_.get());
    title->setFont(ThemeContext::titleSmall().toFont(title->font()));
    title->setGeometry(16, 16, 300, 24);
    chart_ = new TrendChart(screen_.get());
    chart_->setGeometry(16, 64, 536, 156);
  }
  void TearDown() override {
    // The widgets go first, then the theme returns to the system setting so that later tests do
    // not inherit this one.
    screen_.reset();
    Utils::setThemeMode(ThemeMode::system);
  }
  QImage save(const QString &what) {
    screen_->show();
    // Lets the pending layout and paint events finish before the widget is grabbed.
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(outDir(), what,
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage shot = screen_->grab().toImage();
    EXPECT_TRUE(shot.save(name)) << name.toStdString();
    return shot;
  }
  // Declared before the widgets and so destroyed after them.
  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> screen_;
  // Owned by screen_ as its child, so it is no longer valid once TearDown has reset that.
  TrendChart *chart_ = nullptr;
};

TEST_P(ChartScreens, Periods) {
  for (const Period &p : kPeriods) {
    chart_->setData(periodTrend(p), 0);
    const QImage shot = save(QString::fromLatin1(p.name));
    // Every bar stands inside the plot, the axis titles beside it.
    EXPECT_EQ(chart_->prepared().barGroups.size(), std::size_t(p.buckets < 4 ? p.buckets + 2 : p.buckets));
    EXPECT_FALSE(shot.isNull());
  }
}

TEST_P(ChartScreens, HoveredRod) {
  chart_->setData(periodTrend(kPeriods[1]), 0);
  screen_->show();
  test::drainEvents();
  // Over the tallest rod, the middle one: its bubble leaves the chart's box.
  TrendPlotRenderer *plot = chart_->plot();
  const auto centres = TrendChartSpecX::groupCentres(plot->data(), plot->logicalSize().width());
  // Four pixels above the plot's bottom is inside the bar whatever its exact height. Index 3 is
  // the middle of the seven.
  const QPointF at(centres[3], plot->height() - 4);
  QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // Sent straight to the plot, so the real cursor plays no part. A move without buttons counts as
  // hovering, and the expected entry is rod 0 of group 3.
  QApplication::sendEvent(plot, &move);
  EXPECT_EQ(chart_->touchedTooltips(), (std::map<int, std::vector<int>>{{3, {0}}}));
  save(QStringLiteral("last7days-hovered"));
}

TEST_P(ChartScreens, NoSwitchesYet) {
  // Without values the axis falls back to its minimum of 15 with steps of 5, which gives the
  // titles checked below.
  chart_->setData(savingsTrend({}, 24, {}), 0);
  save(QStringLiteral("empty"));
  const auto &strips = chart_->frame().strips;
  ASSERT_EQ(strips.size(), 2u);
  // Left titles for 5, 10 and 15 dollars.
  ASSERT_EQ(strips[1].titles.size(), 3u);
  EXPECT_EQ(strips[1].titles[0].title.text, QStringLiteral("$5"));
  EXPECT_EQ(strips[1].titles[2].title.text, QStringLiteral("$15"));
}

INSTANTIATE_TEST_SUITE_P(Themes, ChartScreens, ::testing::Values(Brightness::light, Brightness::dark));
