// The settings window's costs a user feels, signed out on the sample
// preferences, offscreen: the window's content on each page (but the legal
// ones) up to its painted frame; the time-zone picker building its rows
// from every zone; and one keystroke of filtering them. Each reports its
// median.
#include "app_text_drawn.h"
#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"
#include "shell/settings/preference_screen.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/timezone_picker_widget.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zarizo;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A frame's median, 95th percentile and worst.
void reportFrames(benchmark::State &state, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  state.counters["median_ms"] = v[v.size() / 2];
  state.counters["p95_ms"] = v[v.size() * 95 / 100];
  state.counters["max_ms"] = v.back();
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void drain() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// A signed-out container with the sample preferences and a window to open
// the settings over, for the benchmark's life.
struct World {
  World() {
    container = std::make_unique<ProviderContainer>();
    keep.push_back(container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {}));
    keep.push_back(
        container->listen(localPrefControllerProvider,
                          [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {}));
    // The calendar lists, as the running application keeps them listened
    // from its start: a page showing the default calendar reads them and
    // would otherwise make (and, as it goes, drop) the controller itself.
    keep.push_back(container->listen(calendarListControllerProvider,
                                     [](const CalendarListState &, const CalendarListState &) {}));
    setCurrentContainer(container.get());
    host.resize(1000, 700);
    host.show();
    // The pointer where it is when the window is opened by a click: on the
    // gear at the foot of the sidebar, below the window, not over any of
    // its buttons (which would take a hover and a tooltip at each opening).
    QCursor::setPos(host.mapToGlobal(QPoint(20, 680)));
    Utils::setMainContext(&host);
    drain();
  }
  ~World() {
    Utils::setMainContext(nullptr);
    keep.clear();
    setCurrentContainer(nullptr);
  }
  std::unique_ptr<ProviderContainer> container;
  std::vector<Subscription> keep;
  QWidget host;
};

// The window's content as the settings popup holds it, at its size, up to
// its painted frame. Out of line, so a profiler can collect it alone.
[[gnu::noinline]] PreferenceScreen *openSettingsFrame(PreferenceScreenType type, QWidget &host) {
  auto *screen = new PreferenceScreen(type, nullptr, &host);
  screen->setGeometry(0, 0, 640, 560);
  screen->show();
  QCoreApplication::sendPostedEvents();
  host.repaint();
  return screen;
}

void BM_OpenSettingsOnEachPage(benchmark::State &state) {
  const auto type = PreferenceScreenType(state.range(0));
  World world;
  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    PreferenceScreen *screen = openSettingsFrame(type, world.host);
    frames.push_back(msSince(start));
    state.PauseTiming();
    delete screen;
    drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  if (!frames.empty())
    reportFrames(state, frames);
}

// A picker opened again in the same session: the rows come from the ones
// kept since the first opening.
void BM_TimezonePickerRowsFromEveryZone(benchmark::State &state) {
  ThemeContext::install();
  (void)timezoneItemsInForceAt(Clock::instance().now());
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TimezonePickerWidget picker(std::nullopt, [](const std::optional<QString> &) {});
    times.push_back(msSince(start));
    benchmark::DoNotOptimize(picker.allTimezones().size());
  }
  reportFrames(state, times);
}
BENCHMARK(BM_TimezonePickerRowsFromEveryZone)->Iterations(30)->Unit(benchmark::kMillisecond);

// The first picker of a session (or the first after an offset change):
// every zone's offset read from the database. The frame is the picker's
// making; zones_ms is how long after it the zones are listed.
void BM_TimezonePickerFirstOpening(benchmark::State &state) {
  std::vector<double> times;
  std::vector<double> zones;
  for (auto _ : state) {
    clearTimezoneItemsCache();
    const auto start = std::chrono::steady_clock::now();
    TimezonePickerWidget picker(std::nullopt, [](const std::optional<QString> &) {});
    times.push_back(msSince(start));
    state.PauseTiming();
    const auto made = std::chrono::steady_clock::now();
    while (picker.allTimezones().empty())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    zones.push_back(msSince(made));
    state.ResumeTiming();
    benchmark::DoNotOptimize(picker.allTimezones().size());
  }
  reportFrames(state, times);
  state.counters["zones_ms"] = median(zones);
}
BENCHMARK(BM_TimezonePickerFirstOpening)->Iterations(30)->Unit(benchmark::kMillisecond);

// One keystroke in a shown picker at its popup size: the filtering and the
// visible rows showing the new zones, painted.
void BM_TimezonePickerFilterPerKeystroke(benchmark::State &state) {
  TimezonePickerWidget picker(std::nullopt, [](const std::optional<QString> &) {});
  picker.resize(180, 400);
  picker.show();
  while (picker.allTimezones().empty())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  drain();
  const QStringList typed{QStringLiteral("n"),       QStringLiteral("ne"),       QStringLiteral("new"),
                          QStringLiteral("new "),    QStringLiteral("new y"),    QStringLiteral("new yo"),
                          QStringLiteral("new yor"), QStringLiteral("new york"), QStringLiteral("gmt+9"),
                          QStringLiteral("europe"),  QStringLiteral("")};
  std::vector<double> times;
  std::vector<double> rows;
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    picker.setQuery(typed[i++ % typed.size()]);
    rows.push_back(msSince(start));
    picker.repaint();
    times.push_back(msSince(start));
  }
  reportFrames(state, times);
  // The filtering and the rows taking their zones, before the paint.
  state.counters["rows_ms"] = median(rows);
}
BENCHMARK(BM_TimezonePickerFilterPerKeystroke)->Iterations(220)->Unit(benchmark::kMillisecond);

// The filtering alone, without the list building its visible rows anew.
void BM_TimezoneFilterAlone(benchmark::State &state) {
  const std::vector<TimezoneItem> all = buildTimezoneItems(QDateTime::currentDateTime());
  const QStringList typed{QStringLiteral("n"), QStringLiteral("new"), QStringLiteral("new york"),
                          QStringLiteral("gmt+9"), QStringLiteral("europe")};
  std::vector<double> times;
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(filterTimezones(all, typed[i++ % typed.size()]).size());
    times.push_back(msSince(start));
  }
  state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_TimezoneFilterAlone)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  KeyRegistry::instance().install();
  Analytics::setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:9/")));
  for (PreferenceScreenType type :
       {PreferenceScreenType::general, PreferenceScreenType::home, PreferenceScreenType::calendar,
        PreferenceScreenType::notification, PreferenceScreenType::mail, PreferenceScreenType::chat,
        PreferenceScreenType::integration})
    benchmark::RegisterBenchmark(("BM_OpenSettingsOnEachPage/" + std::to_string(int(type))).c_str(),
                                 BM_OpenSettingsOnEachPage)
        ->Arg(int(type))
        ->Iterations(40)
        ->Unit(benchmark::kMillisecond);
  drawAppTextOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
