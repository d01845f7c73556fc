// Paints an 84-bar savings trend (grid, side titles, one tooltip) into an
// image, and runs animation frames (tween, layout, paint) between two such
// charts. Both report per-frame times; the medians are what we watch.
#include "components/chart/chart_utils.h"
#include "components/chart/plot_frame.h"
#include "components/chart/trend_painter.h"
#include "config/theme/theme_context.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

using namespace zarizo;

namespace {

constexpr int kBars = 84;
const QSize kBox(536, 156);

TrendChartSpec trend(int seed) {
  const QColor line = ThemeContext::inversePrimary();
  TrendChartSpec s;
  for (int i = 0; i < kBars; ++i) {
    TrendBarGroup g;
    g.x = i;
    g.barRods.push_back(TrendBar({.toY = 2 + std::fmod((i + seed) * 7.3, 40.0),
                                  .color = ThemeContext::primary(),
                                  .width = 4,
                                  .borderRadius = ChartBorderRadius::circular(2)}));
    s.barGroups.push_back(std::move(g));
  }
  s.minY = 0;
  s.maxY = 45;
  s.gridData.horizontalInterval = 15;
  s.gridData.drawVerticalLine = false;
  s.gridData.getDrawingHorizontalLine = makeChartCallback<TrendGuideLine(double)>([line](double) {
    return TrendGuideLine{line, std::nullopt, 1, std::nullopt};
  });
  s.borderData.border = ChartBorder{{line, 1}, {QColor(0, 0, 0, 0), 4}, {line, 1}, {QColor(0, 0, 0, 0), 4}};
  SideLabelSpec &left = s.titlesData.leftTitles.sideTitles;
  left.showTitles = true;
  left.reservedSize = 36;
  left.interval = 15;
  left.minIncluded = false;
  SideLabelSpec &bottom = s.titlesData.bottomTitles.sideTitles;
  bottom.showTitles = true;
  bottom.reservedSize = 26;
  bottom.getTitlesWidget =
      makeChartCallback<SideLabelView(double, const LabelMeta &)>([](double value, const LabelMeta &meta) {
        SideLabelView v = defaultGetTitle(value, meta);
        const int i = int(value);
        v.text = i % 3 == 0 ? QStringLiteral("%1/%2").arg(1 + i / 30).arg(1 + i % 30) : QString();
        return v;
      });
  TrendTooltipSpec &t = s.barTouchData.touchTooltipData;
  t.tooltipBorderRadius = ChartBorderRadius::circular(4);
  t.tooltipPadding = ChartInsets::symmetric(8, 6);
  t.tooltipMargin = 6;
  t.getTooltipColor =
      makeChartCallback<QColor(const TrendBarGroup &)>([line](const TrendBarGroup &) { return line; });
  t.getTooltipItem =
      makeChartCallback<std::optional<TrendTooltipText>(const TrendBarGroup &, int, const TrendBar &, int)>(
          [](const TrendBarGroup &, int, const TrendBar &rod, int) {
            TrendTooltipText text;
            text.text = QStringLiteral("$") + QString::number(rod.toY, 'f', 1);
            text.textStyle = ThemeContext::labelMedium().textColor(ThemeContext::onSurface());
            return std::optional<TrendTooltipText>(text);
          });
  s.barGroups[40].shownTooltips = {0};
  return s;
}

void paintChart(QImage &image, const PlotFrame &frame, TrendPainter &painter, const TrendChartSpec &shown,
                const TrendChartSpec &target) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  frame.paintBelowPlot(p, 1);
  p.translate(frame.plotRect.topLeft());
  PlotCanvas canvas(p, frame.plotRect.size());
  const PaintInputs holder{&shown, &target, 1, std::nullopt};
  painter.paint(canvas, holder);
}

void BM_Paint84Bars(benchmark::State &state) {
  const TrendChartSpec spec = trend(0);
  const PlotFrame frame = PlotFrame::layout(spec, QSizeF(kBox), 1);
  TrendPainter painter;
  QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    paintChart(image, frame, painter, spec, spec);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_Paint84Bars)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_AnimationFrame(benchmark::State &state) {
  const TrendChartSpec from = trend(0), to = trend(5);
  const TrendChartSpecTween tween{from, to};
  TrendPainter painter;
  QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
  int tick = 0;
  for (auto _ : state) {
    const double t = double(tick++ % 60 + 1) / 61;
    const TrendChartSpec shown = tween.transform(t);
    // The titles follow the target; the chart lays them out every frame.
    const PlotFrame frame = PlotFrame::layout(to, QSizeF(kBox), 1);
    paintChart(image, frame, painter, shown, to);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_AnimationFrame)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
