// The calendar model's placement passes on dense data: a week page of 2,000
// appointments (100 of them series) through the visible pass, the all-day
// placement and the overlap columns, and 1,500 appointments of a month page
// through the month rows. Also the cost of reading start times on the
// device's clock with and without TZ set.
//
//   calendar_layout_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "components/calendar/model/all_day_placement.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/month_row_ops.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <random>

namespace zarizo {
namespace {

const TimeSlotMetrics kMetrics{40, 20, 16};

// The fixed seed gives the same 2,000 appointments on every call, so runs can be compared. Indexes
// ending in 5 are all-day, 200 in all, and 10 of those fall among the series.
AppointmentItemSource weekSource() {
  std::mt19937 random(3);
  AppointmentItemSource source;
  const WallTime monday = WallTime::fromFields(2025, 3, 10);
  for (int i = 0; i < 2000; ++i) {
    const bool series = i < 100;
    const bool allDay = i % 10 == 5;
    // A series starts 30 days before the Monday, on 8 February, so it reaches the measured week
    // only through its recurrence rule. The others start on one of the week's seven days.
    const WallTime day = monday.plusDays(series ? -30 : static_cast<int>(random() % 7));
    // Timed starts lie on quarter hours from 08:00 to 17:45 (39 * 15 minutes after 08:00); an
    // all-day item keeps midnight.
    const WallTime start =
        allDay ? day : day.plusSeconds((8 * 60 + static_cast<int>(random() % 40) * 15) * 60);
    // The remainder is taken before the multiplication, so a timed length is 15 to 120 minutes in
    // steps of 15. An all-day end lies 0 to 2 days after its start.
    const WallTime end = allDay ? start.plusDays(static_cast<int>(random() % 3))
                                : start.plusSeconds((15 + random() % 8 * 15) * 60);
    QString rule;
    if (series)
      rule = i % 2 ? QStringLiteral("FREQ=DAILY") : QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR");
    source.appointments.emplace_back(start, end, allDay, QStringLiteral("Appointment %1").arg(i), 0xFF2196F3u,
                                     rule, noExceptionDates(), QString(), QString::number(i));
  }
  return source;
}

void BM_WeekPlacement(benchmark::State &state) {
  // The records point back into the source, so it has to stay alive as long as they are used.
  const AppointmentItemSource source = weekSource();
  std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
  const std::vector<WallTime> week = getVisibleDates(WallTime::fromFields(2025, 3, 10), {}, 1, 7);
  // Declared outside the loop: from the second iteration on, the update works on a placement that
  // already holds the previous result.
  CalendarPlacement placement;
  for (auto _ : state) {
    AllDayPlacementOps::updateVisibleAppointments(placement, records, week, CalendarView::week, QString(),
                                                  kMetrics);
    benchmark::DoNotOptimize(placement.allDayPanelExtent);
  }
  // Read after the timing from the last update. A count of zero here would show that the time
  // above was measured on no real work.
  state.counters["visible"] = static_cast<double>(placement.visibleAppointments.size());
  state.counters["timed"] = static_cast<double>(placement.timedViews.size());
  state.counters["allDay"] = static_cast<double>(placement.allDayViews.size());
}
BENCHMARK(BM_WeekPlacement)->Unit(benchmark::kMillisecond);

// The visible pass alone (the first step of the week placement).
void BM_WeekVisiblePass(benchmark::State &state) {
  const AppointmentItemSource source = weekSource();
  std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
  for (auto _ : state) {
    // The range takes in the measured week and the weeks before and after it, 21 dates, so each
    // series has to be expanded over all three.
    auto visible = AppointmentOps::getVisibleAppointments(
        WallTime::fromFields(2025, 3, 3), WallTime::fromFields(2025, 3, 23), records, QString(), false);
    benchmark::DoNotOptimize(visible.size());
  }
}
BENCHMARK(BM_WeekVisiblePass)->Unit(benchmark::kMillisecond);

void BM_MonthRows(benchmark::State &state) {
  std::mt19937 random(5);
  AppointmentItemSource source;
  for (int i = 0; i < 1500; ++i) {
    // The day number runs from 23 to 64, so this relies on fromFields carrying days past the end
    // of February: 64 becomes 5 April, the last of 42 days from 23 February.
    const WallTime day = WallTime::fromFields(2025, 2, 23 + static_cast<int>(random() % 42));
    const bool allDay = i % 4 == 0;
    const WallTime start = allDay ? day : day.plusSeconds(static_cast<int>(random() % 24) * 3600);
    // A timed item starting at 23:00 can last three hours and end at 02:00 the next day, so some
    // of them cross midnight.
    const WallTime end = allDay ? start.plusDays(static_cast<int>(random() % 4))
                                : start.plusSeconds(3600 * (1 + static_cast<int>(random() % 3)));
    source.appointments.emplace_back(start, end, allDay, QStringLiteral("Month %1").arg(i));
  }
  std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
  const std::vector<WallTime> month = getVisibleDates(WallTime::fromFields(2025, 3, 1), {}, 7, 42);
  // The visible pass runs once, before the loop, so that only the month rows are timed.
  std::vector<CalendarItem> visible =
      AppointmentOps::getVisibleAppointments(month.front(), month.back(), records, QString(), true);
  PlacementList views;
  for (auto _ : state) {
    // The cells start empty in each iteration, while the views are carried over from one to the
    // next and counted after the loop.
    MonthCellMap cells;
    MonthRowOps::updateAppointmentDetails(visible, views, month, cells, 0, 41);
    benchmark::DoNotOptimize(cells.size());
  }
  state.counters["bars"] = static_cast<double>(views.size());
}
BENCHMARK(BM_MonthRows)->Unit(benchmark::kMillisecond);

// 20,000 start times read on the device's clock. Arg 0: TZ unset (the zone
// comes from /etc/localtime), 1: TZ set. The engine's path through QTimeZone
// should cost the same either way; libc's local time is shown beside it.
void setTz(bool set) {
  if (set)
    setenv("TZ", "Europe/Berlin", 1);
  else
    unsetenv("TZ");
  // The order matters: the environment changes first, then libc reads TZ again, and only then does
  // DeviceZone refresh.
  tzset();
  DeviceZone::refresh();
}

std::vector<qint64> instants() {
  std::vector<qint64> out;
  const qint64 base = QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  // Steps of 37 minutes reach from March 2025 to late July 2026, so the times cover both summer
  // and winter offsets. The cast comes before the product because 19,999 * 37 * 60 * 1000 is about
  // 44 billion, too much for an int.
  for (int i = 0; i < 20000; ++i)
    out.push_back(base + static_cast<qint64>(i) * 37 * 60 * 1000);
  return out;
}

void BM_StartTimesThroughTheEngine(benchmark::State &state) {
  // The zone is set and the instants are built before the loop, so neither is part of the timing.
  setTz(state.range(0) != 0);
  const std::vector<qint64> ms = instants();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (qint64 m : ms)
      sum += DeviceZone::wallClock(QDateTime::fromMSecsSinceEpoch(m, Qt::UTC)).secs;
    benchmark::DoNotOptimize(sum);
  }
  // TZ belongs to the whole process; unsetting it keeps the Berlin zone from leaking into the
  // benchmarks that run later.
  setTz(false);
}
BENCHMARK(BM_StartTimesThroughTheEngine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StartTimesThroughLibc(benchmark::State &state) {
  setTz(state.range(0) != 0);
  const std::vector<qint64> ms = instants();
  for (auto _ : state) {
    std::int64_t sum = 0;
    // Summing the hour makes the loop use each converted local time.
    for (qint64 m : ms)
      sum += QDateTime::fromMSecsSinceEpoch(m, Qt::LocalTime).time().hour();
    benchmark::DoNotOptimize(sum);
  }
  setTz(false);
}
BENCHMARK(BM_StartTimesThroughLibc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zarizo

// No Qt application object is created here, so a benchmark that builds a widget cannot be added to
// this program as it stands.
BENCHMARK_MAIN();
