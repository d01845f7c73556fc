// The calendar component's paging: a move forward of a week view holding
// 2,000 appointments (new dates for the page that comes in, placement and
// an offscreen repaint), and every frame of Shift+wheel steps (the slide
// and the date move at its end) with its repaint.
//
//   QT_QPA_PLATFORM=offscreen calendar_pager_bench --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "platform/async/clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>

#include <QPointer>

#include <chrono>
#include <map>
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
    // Shown (offscreen), as on screen: a hidden widget's every move counts as
    // a resize when it is rendered, which would lay the pages out each frame.
    calendar.show();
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

// A clock the bench steps one 16 ms frame at a time, so a wheel step's
// slide runs frame by frame without waiting for real time.
class FrameClock final : public Clock {
public:
  qint64 nowMs() const override { return now_; }
  TimerId startTimer(int ms, QObject *context, std::function<void()> fn) override {
    const TimerId id = next_++;
    timers_.emplace(
        id, Timer{now_ + std::max(0, ms), QPointer<QObject>(context), context != nullptr, std::move(fn)});
    return id;
  }
  void cancelTimer(TimerId id) override { timers_.erase(id); }
  void frame() {
    now_ += 16;
    for (;;) {
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= now_ && (due == timers_.end() || it->second.due < due->second.due))
          due = it;
      if (due == timers_.end())
        return;
      Timer t = std::move(due->second);
      timers_.erase(due);
      if (!t.hadContext || t.context)
        t.fn();
    }
  }

private:
  struct Timer {
    qint64 due;
    QPointer<QObject> context;
    bool hadContext;
    std::function<void()> fn;
  };
  qint64 now_ = 1'741'771'800'000; // 12 March 2025
  TimerId next_ = 1;
  std::map<TimerId, Timer> timers_;
};

// Every frame of Shift+wheel steps: the wheel event on the first frame of a
// step, each slide tick, and the last one that moves the dates; all with
// their repaint. The slowest frame is reported as max_frame_ms.
void BM_ShiftWheelStep(benchmark::State &state) {
  FrameClock clock;
  Clock::setInstance(&clock);
  {
    Host host;
    host.paint();
    int steps = 0;
    double slowest = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      if (!host.calendar.isHorizontalScrolling()) {
        const int angle = ++steps % 8 < 4 ? -120 : 120;
        QWheelEvent wheel(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&host.calendar, &wheel);
      }
      clock.frame();
      host.paint();
      slowest = std::max(
          slowest,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["max_frame_ms"] = slowest;
  }
  Clock::setInstance(nullptr);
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
