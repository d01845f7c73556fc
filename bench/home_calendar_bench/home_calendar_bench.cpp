// The home calendar with 5,000 tasks over two years (200 repeating, 400
// detached occurrences of those) and 1,500 events (300 repeating weekly, 200 moved
// instances): one refill of its source from the task and event lists, as a
// change of either list makes it, followed by the exception-date reads the
// engine makes for every item; and the screen switched from week to month
// and back, as a stored view change does, up to the painted frame, with
// its own tiles and month dots.
//
//   QT_QPA_PLATFORM=offscreen home_calendar_bench --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
#include "components/calendar/view/zarizo_calendar.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_event_merge.h"
#include "features/common/sample/sample_state.h"
#include "features/task/presentation/calendar_items/home_calendar_fill.h"
#include "features/task/presentation/calendar_items/task_item_source.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "platform/state/provider_container.h"
#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <random>
#include <vector>

namespace zarizo {
namespace {

constexpr int kTasks = 5000;
constexpr int kRepeating = 200;
constexpr int kDetached = 400;

const QDate kWeek(2025, 3, 12);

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
EventList events() {
  EventList out;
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
  auto add = [&](const Json &json, int i) {
    out.push_back(std::make_shared<const EventEntity>(GcalEvent::fromJson(json), std::nullopt, calendar(i),
                                                      CalendarEntityType::google));
  };
  for (int i = 0; i < 1000; ++i)
    add(timed("single" + std::to_string(i), base.addDays(dayOf(random)).addSecs(hourOf(random) * 3600),
              lengthOf(random)),
        i);
  std::vector<QDateTime> seriesStarts;
  for (int i = 0; i < 300; ++i) {
    const QDateTime start = base.addDays(i % 7).addSecs(hourOf(random) * 3600);
    seriesStarts.push_back(start);
    Json series = timed("series" + std::to_string(i), start, 2);
    series["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;COUNT=12"});
    add(series, i);
  }
  for (int i = 0; i < 200; ++i) {
    const QDateTime original = seriesStarts[static_cast<std::size_t>(i)].addDays(7 * (1 + i % 8));
    Json moved = timed("moved" + std::to_string(i), original.addSecs(3600), 2);
    moved["recurringEventId"] = "series" + std::to_string(i);
    moved["originalStartTime"] = {{"dateTime", iso(original)}};
    add(moved, i);
  }
  return out;
}

// 5,000 tasks as a user gathers them over two years up to a few months
// ahead of the week of 12 March (about six a day): the first 200 repeat
// (a daily habit of 60 days, three times a week, weekly, monthly), 400
// more are occurrences of those moved and stored as tasks of their own; a
// few are all-day, some done.
std::vector<TaskEntity> tasks() {
  static const char *const rules[] = {"RRULE:FREQ=DAILY;COUNT=60", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR",
                                      "RRULE:FREQ=WEEKLY", "RRULE:FREQ=MONTHLY"};
  std::vector<TaskEntity> out;
  out.reserve(kTasks);
  const QDate first = kWeek.addDays(-600);
  auto seriesStart = [&](int series) {
    return QDateTime(kWeek.addDays(-(series * 37) % 360), QTime(8 + series % 10, (series % 4) * 15));
  };
  for (int i = 0; i < kTasks; ++i) {
    TaskEntity t;
    t.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
    t.ownerId = QStringLiteral("user-1");
    t.storedTitle = QStringLiteral("Task number %1 with a title of usual length").arg(i);
    t.createdAt = first.addDays(-30).startOfDay();
    t.storedBackgroundColor = Constants::taskColors()[i % 12];
    if (i % 9 == 0)
      t.status = TaskStatus::done;
    QDateTime start(first.addDays(i * 731 / kTasks), QTime(7 + i % 12, (i % 4) * 15));
    if (i < kRepeating) {
      start = seriesStart(i);
      t.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(rules[i % 4]));
      t.recurrenceEndAt = QDateTime(QDate(3000, 1, 1), QTime(0, 0));
      t.excludedRecurrenceDate = makeSharedList<QDateTime>({start.addDays(14)});
    } else if (i < kRepeating + kDetached) {
      // Occurrences of series i % 200 one and two weeks after its start,
      // moved an hour on.
      const int series = (i - kRepeating) % kRepeating;
      t.recurringTaskId = QStringLiteral("task-%1").arg(series, 5, 10, QLatin1Char('0'));
      start = seriesStart(series).addDays(7 * (1 + (i - kRepeating) / kRepeating)).addSecs(3600);
    } else if (i % 25 == 0) {
      t.storedIsAllDay = true;
      start = start.date().startOfDay();
    }
    t.storedStartAt = start;
    t.storedEndAt = t.isAllDay() ? start.addDays(1) : start.addSecs(3600);
    out.push_back(std::move(t));
  }
  return out;
}

LocalPrefEntity prefs() {
  LocalPrefEntity p;
  OAuthEntity account;
  account.email = QStringLiteral("me@example.com");
  account.type = OAuthType::google;
  p.calendarOAuths = QList<OAuthEntity>{account};
  p.hiddenTaskColorsOnHomeTab = QStringList{};
  return p;
}

struct Data {
  std::vector<TaskEntity> tasks = zarizo::tasks();
  EventList events = zarizo::events();
  LocalPrefEntity prefs = zarizo::prefs();
  UserEntity user;
  std::vector<TaskEntity> items() const {
    HomeCalendarFillInput input;
    input.tasks = &tasks;
    input.events = &events;
    input.prefs = &prefs;
    input.user = &user;
    return homeCalendarItems(input);
  }
};

const Data &data() {
  static const Data d;
  return d;
}

void BM_RefillWithExceptionReads(benchmark::State &state) {
  const Data &d = data();
  TaskItemSource source;
  std::size_t dates = 0;
  for (auto _ : state) {
    source.setTasks(d.items());
    for (int i = 0; i < source.count(); ++i)
      dates += source.skippedOccurrenceDates(i).size();
    benchmark::DoNotOptimize(dates);
  }
  state.counters["items"] = source.count();
}
BENCHMARK(BM_RefillWithExceptionReads)->Unit(benchmark::kMillisecond);

// The screen itself, signed out (no account is reached), its source
// holding the bench data on the week of 12 March (moved by the sample
// offset, as every date is drawn signed out).
struct Host {
  std::shared_ptr<ProviderContainer> container = std::make_shared<ProviderContainer>();
  Subscription keepAuth;
  std::unique_ptr<TaskCalendarScreen> screen;
  QImage image{1200, 860, QImage::Format_ARGB32_Premultiplied};
  TaskCalendarType type = TaskCalendarType::week;
  Host() {
    authStateListenable().setValue(false);
    keepAuth = container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container.get());
    screen = std::make_unique<TaskCalendarScreen>(TabType::home);
    screen->resize(1200, 860);
    screen->show();
    // The sample lists arrive after the first frames; the bench data
    // replaces them once they have.
    QElapsedTimer waited;
    waited.start();
    while (screen->dataSource().tasks().empty() && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    screen->setCalendarType(TaskCalendarType::week);
    // Signed out, tasks and events are drawn moved by the sample offset.
    screen->moveCalendar(QDateTime(kWeek, QTime(9, 0)).addMSecs(dateOffset().count()));
    screen->dataSource().setTasks(data().items());
    paint();
  }
  ~Host() {
    screen.reset();
    keepAuth.cancel();
    setCurrentContainer(nullptr);
  }
  void paint() {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    screen->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
};

// One switch up to its painted frame: the work timed (and the one function
// an instruction count needs to name).
[[gnu::noinline]] void switchAndPaint(Host &host) {
  host.type = host.type == TaskCalendarType::week ? TaskCalendarType::month : TaskCalendarType::week;
  host.screen->setCalendarType(host.type);
  host.paint();
}

// Each switch is one frame: its median, its 95th percentile and the worst
// (the first switch to the month included, as a session's first is).
void BM_WeekToMonthToPaintedFrame(benchmark::State &state) {
  Host host;
  std::vector<double> frames;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    switchAndPaint(host);
    frames.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::sort(frames.begin(), frames.end());
  state.counters["items"] = host.screen->dataSource().count();
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
  state.counters["max_ms"] = frames.back();
}
BENCHMARK(BM_WeekToMonthToPaintedFrame)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  return zarizo::runWidgetBenchmarks(argc, argv);
}
