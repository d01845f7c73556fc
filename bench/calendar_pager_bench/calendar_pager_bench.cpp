// The calendar component's paging: a move forward of a week view holding
// 2,000 appointments (new dates for the page that comes in, placement and
// an offscreen repaint), and one Shift+wheel step with its repaint.
//
//   QT_QPA_PLATFORM=offscreen calendar_pager_bench --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/zarizo_calendar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <random>

namespace zarizo {
namespace {

// 2,000 appointments over roughly ten weeks around March 2025.
AppointmentItemSource busySource() {
  AppointmentItemSource s;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> dayOf(0, 69), hourOf(0, 22), lengthOf(1, 4);
  for (int i = 0; i < 2000; ++i) {
    const WallTime start =
        addDays(WallTime::fromFields(2025, 2, 1), dayOf(random)).plusSeconds(hourOf(random) * 3600);
    const WallTime end = start.plusSeconds(lengthOf(random) * 1800);
    s.appointments.emplace_back(start, end, i % 40 == 0, QStringLiteral("Item %1").arg(i), 0xFF1E88E5,
                                QString(), noExceptionDates(), QString(), QStringLiteral("id%1").arg(i));
  }
  return s;
}

struct Host {
  AppointmentItemSource source = busySource();
  ZarizoCalendar calendar;
  QImage image{1040, 720, QImage::Format_ARGB32_Premultiplied};
  Host() {
    calendar.resize(1040, 720);
    calendar.setSource(&source);
    calendar.setDisplayDate(WallTime::fromFields(2025, 3, 12));
  }
  void paint() {
    QPainter painter(&image);
    calendar.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
};

void BM_WeekForwardMove(benchmark::State &state) {
  Host host;
  host.paint();
  int moves = 0;
  for (auto _ : state) {
    // Back and forth, so the dates stay among the appointments.
    if (++moves % 8 < 4)
      host.calendar.forward();
    else
      host.calendar.backward();
    host.paint();
  }
}
BENCHMARK(BM_WeekForwardMove)->Unit(benchmark::kMillisecond);

void BM_ShiftWheelStep(benchmark::State &state) {
  Host host;
  host.paint();
  int steps = 0;
  for (auto _ : state) {
    const int angle = ++steps % 8 < 4 ? -120 : 120;
    QWheelEvent wheel(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&host.calendar, &wheel);
    host.paint();
  }
}
BENCHMARK(BM_ShiftWheelStep)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
