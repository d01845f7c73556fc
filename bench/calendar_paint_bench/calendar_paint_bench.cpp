// Painting a week page's appointment layer: a full repaint of 300 visible
// appointments drawn by tiles into an image, and the repaint of a hover,
// which draws the cached content and one outline.
//
//   QT_QPA_PLATFORM=offscreen calendar_paint_bench --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "components/calendar/model/all_day_placement.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/text_painter_cache.h"
#include "components/calendar/render/timed_item_layer.h"
#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <random>

namespace zarizo {
namespace {

// What a screen's builder might hand back: a filled box with its title.
class TitleTile final : public AppointmentTile {
public:
  TitleTile(QString title, QColor color) : title_(std::move(title)), color_(color) {}
  void paint(QPainter &p, const QRectF &r) const override {
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(r, 2, 2);
    static const QFont font = [] {
      QFont f;
      f.setPixelSize(12);
      return f;
    }();
    const int lines = std::max(1, static_cast<int>((r.height() - 3) / 15));
    const auto &text = TextPainterCache::instance().layout(title_, font, std::max(r.width() - 6, 0.0), lines);
    p.setPen(Qt::white);
    TextPainterCache::instance().draw(p, text, r.topLeft() + QPointF(3, 3));
  }

private:
  QString title_;
  QColor color_;
};

struct WeekPage {
  // The items point back into their source, as the calendar's items point
  // into the data source the screen keeps: it lives as long as the page.
  AppointmentItemSource source;
  std::vector<CalendarItem> records;
  CalendarPlacement placement;
  TimedItemLayout layout;
  TimedItemLayer layer;
  std::vector<WallTime> week = getVisibleDates(WallTime::fromFields(2025, 3, 10), {}, 1, 7);

  WeekPage() {
    std::mt19937 random(9);
    for (int i = 0; i < 300; ++i) {
      const WallTime start = week[static_cast<std::size_t>(random() % 7)].plusSeconds(
          (7 * 60 + static_cast<int>(random() % 48) * 15) * 60);
      source.appointments.emplace_back(start, start.plusSeconds((30 + random() % 6 * 15) * 60), false,
                                       QStringLiteral("Appointment number %1").arg(i), 0xFF2196F3u);
    }
    records = AppointmentOps::generateCalendarItems(source, QString());
    AllDayPlacementOps::updateVisibleAppointments(placement, records, week, CalendarView::week, QString(),
                                                  TimeSlotMetrics{});
    TimedLayerGeometry g;
    g.view = CalendarView::week;
    g.visibleDates = week;
    g.width = 1120;
    g.height = 960;
    layout.update(g, placement.timedViews, placement.visibleAppointments);
    layer.resize(1120, 960);
    layer.setTileBuilder([](const AppointmentBuildInfo &info) -> std::unique_ptr<AppointmentTile> {
      const auto &a = std::any_cast<const Appointment &>(info.appointments.front());
      return std::make_unique<TitleTile>(a.subject, QColor::fromRgba(a.color));
    });
    layer.setAppointments(&layout, CalendarView::week, week, false);
  }
};

void BM_WeekFullRepaint(benchmark::State &state) {
  WeekPage page;
  QImage image(1120, 960, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    page.layer.invalidateContent();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    page.layer.paintLayer(painter);
  }
  state.counters["drawn"] = static_cast<double>(page.layout.views().size());
}
BENCHMARK(BM_WeekFullRepaint)->Unit(benchmark::kMillisecond);

void BM_WeekHoverRepaint(benchmark::State &state) {
  WeekPage page;
  QImage image(1120, 960, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&image);
    page.layer.paintLayer(painter);
  }
  const CalendarItem *hovered = page.layout.views()[page.layout.views().size() / 2]->appointment;
  bool on = false;
  for (auto _ : state) {
    on = !on;
    page.layer.setHoverKey(on ? TimedItemLayer::hoverKeyOf(*hovered) : QString());
    QPainter painter(&image);
    page.layer.paintLayer(painter);
  }
}
BENCHMARK(BM_WeekHoverRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  return zarizo::runWidgetBenchmarks(argc, argv);
}
