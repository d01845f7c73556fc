// The schedule list with 3,000 appointments (100 of them weekly series):
// building the first screen (fill, first items, an offscreen repaint), and
// scrolling a year of weeks one frame at a time (each frame scrolls 40
// logical pixels and repaints; weeks are built as they come into view).
//
//   QT_QPA_PLATFORM=offscreen calendar_schedule_bench --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/schedule_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "widget_bench_main.h"
#include <random>

namespace zarizo {
namespace {

WallTime now() {
  return WallTime::fromFields(2025, 3, 12, 10);
}

// 2,900 single appointments over the year around March 2025 and 100 weekly
// series through it.
AppointmentItemSource busySource() {
  AppointmentItemSource s;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> dayOf(0, 400), hourOf(0, 22), lengthOf(1, 4);
  for (int i = 0; i < 3000; ++i) {
    const bool series = i < 100;
    const WallTime start = addDays(WallTime::fromFields(2025, 1, 1), series ? i % 60 : dayOf(random))
                               .plusSeconds(hourOf(random) * 3600);
    const WallTime end = start.plusSeconds(lengthOf(random) * 1800);
    s.appointments.emplace_back(start, end, i % 40 == 0, QStringLiteral("Item %1").arg(i), 0xFF1E88E5,
                                series ? QStringLiteral("FREQ=WEEKLY;COUNT=60") : QString(),
                                noExceptionDates(), QString(), QStringLiteral("id%1").arg(i));
  }
  return s;
}

struct Host {
  AppointmentItemSource source = busySource();
  std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
  ScheduleList list{&now};
  QImage image{1040, 720, QImage::Format_ARGB32_Premultiplied};
  Host() {
    list.resize(1040, 720);
    list.show(); // offscreen, as on screen
    list.setRecords(&records);
  }
  void paint() {
    QPainter painter(&image);
    list.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
};

void BM_ScheduleFirstScreen(benchmark::State &state) {
  Host host;
  for (auto _ : state) {
    host.list.reset(WallTime::fromFields(2025, 3, 12));
    host.paint();
  }
}
BENCHMARK(BM_ScheduleFirstScreen)->Unit(benchmark::kMillisecond);

void BM_ScheduleScrollFrame(benchmark::State &state) {
  Host host;
  host.list.reset(WallTime::fromFields(2025, 3, 12));
  host.paint();
  const double start = host.list.offset();
  for (auto _ : state) {
    host.list.scrollBy(40);
    host.paint();
    // A year of weeks, then again from a fresh list (its weeks unbuilt).
    if (host.list.currentDate() > WallTime::fromFields(2026, 3, 12)) {
      state.PauseTiming();
      host.list.reset(WallTime::fromFields(2025, 3, 12));
      host.list.setOffset(start);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_ScheduleScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  return zarizo::runWidgetBenchmarks(argc, argv);
}
