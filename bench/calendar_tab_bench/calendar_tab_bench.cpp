// The calendar tab with 1,500 events (300 repeating weekly, 200 moved
// instances of those): switching the calendar from week to month and back
// as a stored view change does, up to the painted frame, with the tab's own
// tiles and month cells; and one refill of the tab's event source followed
// by the exception-date reads the engine makes for every item.
//
//   QT_QPA_PLATFORM=offscreen calendar_tab_bench --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "components/calendar/view/zarizo_calendar.h"
#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/calendar/presentation/screens/calendar_event_tiles.h"
#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <random>

namespace zarizo {
namespace {

CalendarEntity calendar(int i) {
  return CalendarEntity::fromJson(Json{{"id", ("cal" + std::to_string(i % 4)).c_str()},
                                       {"name", "Cal"},
                                       {"email", "me@example.com"},
                                       {"background_color", i % 2 ? "#4caf50" : "#3f51b5"},
                                       {"foreground_color", ""},
                                       {"type", "google"}});
}

std::string iso(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODate).toStdString();
}

// Around the week of 12 March 2025: 1,000 single events over ten weeks, 300
// weekly series and 200 moved instances of the first 200 series.
std::vector<EventEntity> events() {
  std::vector<EventEntity> out;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> dayOf(0, 69), hourOf(0, 21), lengthOf(1, 4);
  const QDateTime base(QDate(2025, 2, 1), QTime(0, 0), Qt::UTC);
  auto timed = [&](const std::string &id, const QDateTime &start, int halfHours) {
    return Json{{"id", id},
                {"summary", id},
                {"status", "confirmed"},
                {"start", {{"dateTime", iso(start)}}},
                {"end", {{"dateTime", iso(start.addSecs(halfHours * 1800))}}}};
  };
  for (int i = 0; i < 1000; ++i) {
    const QDateTime start = base.addDays(dayOf(random)).addSecs(hourOf(random) * 3600);
    out.emplace_back(GcalEvent::fromJson(timed("single" + std::to_string(i), start, lengthOf(random))),
                     std::nullopt, calendar(i), CalendarEntityType::google);
  }
  std::vector<QDateTime> seriesStarts;
  for (int i = 0; i < 300; ++i) {
    const QDateTime start = base.addDays(i % 7).addSecs(hourOf(random) * 3600);
    seriesStarts.push_back(start);
    Json series = timed("series" + std::to_string(i), start, 2);
    series["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;COUNT=12"});
    out.emplace_back(GcalEvent::fromJson(series), std::nullopt, calendar(i), CalendarEntityType::google);
  }
  for (int i = 0; i < 200; ++i) {
    const QDateTime original = seriesStarts[static_cast<std::size_t>(i)].addDays(7 * (1 + i % 8));
    Json moved = timed("moved" + std::to_string(i), original.addSecs(3600), 2);
    moved["recurringEventId"] = "series" + std::to_string(i);
    moved["originalStartTime"] = {{"dateTime", iso(original)}};
    out.emplace_back(GcalEvent::fromJson(moved), std::nullopt, calendar(i), CalendarEntityType::google);
  }
  return out;
}

struct Host {
  EventItemSource source;
  ZarizoCalendar calendar;
  CalendarView view = CalendarView::week;
  QImage image{1120, 820, QImage::Format_ARGB32_Premultiplied};
  Host() {
    source.setEvents(events());
    CalendarParameters p = calendar.parameters();
    p.timeGridSettings.timeIntervalHeight = 60;
    const auto context = [this] {
      EventTileContext c;
      c.wide = true;
      c.view = view;
      return c;
    };
    p.appointmentBuilder = eventTileBuilder(context);
    p.monthCellBuilder = eventMonthCellBuilder(context, {}, [] { return QDate(2025, 3, 1); });
    p.appointmentMonthMoreBuilder = eventMoreTileBuilder();
    calendar.setParameters(p);
    calendar.resize(1120, 820);
    calendar.show();
    calendar.setSource(&source);
    calendar.setDisplayDate(WallTime::fromFields(2025, 3, 12));
  }
  void paint() {
    QPainter painter(&image);
    calendar.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
};

void BM_WeekToMonthToPaintedFrame(benchmark::State &state) {
  Host host;
  host.paint();
  for (auto _ : state) {
    host.view = host.view == CalendarView::week ? CalendarView::month : CalendarView::week;
    host.calendar.setView(host.view);
    host.paint();
  }
}
BENCHMARK(BM_WeekToMonthToPaintedFrame)->Unit(benchmark::kMillisecond);

void BM_SourceRefillWithExceptionReads(benchmark::State &state) {
  const std::vector<EventEntity> list = events();
  EventItemSource source;
  for (auto _ : state) {
    source.setEvents(list);
    std::size_t dates = 0;
    for (int i = 0; i < source.count(); ++i)
      dates += source.skippedOccurrenceDates(i).size();
    benchmark::DoNotOptimize(dates);
  }
}
BENCHMARK(BM_SourceRefillWithExceptionReads)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  return zarizo::runWidgetBenchmarks(argc, argv);
}
