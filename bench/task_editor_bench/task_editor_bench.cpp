// Opens the task popup on an occurrence of a repeating task and measures
// the time to its first painted frame offscreen; builds the end-time list
// of the time popup and scrolls it through, one painted frame per row.
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/popup_dialog.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace zarizo;

namespace {

double median(std::vector<double> &v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the posted layout work, then paints the widget into an image: an
// offscreen window that is never exposed would skip the paint otherwise.
void paintNow(QWidget *widget) {
  QCoreApplication::sendPostedEvents();
  static QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
  widget->render(&image);
}

TaskEntity occurrence() {
  TaskEntity t;
  t.id = QStringLiteral("series");
  t.storedTitle = QStringLiteral("Weekly planning with the whole team");
  t.description = QStringLiteral("Agenda in the shared folder");
  t.storedStartAt = QDateTime(QDate(2025, 9, 1), QTime(9, 30));
  t.storedEndAt = QDateTime(QDate(2025, 9, 1), QTime(10, 15));
  t.rrule =
      std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString("RRULE:FREQ=WEEKLY;BYDAY=MO,TH"));
  t.reminders = makeSharedList<TaskEventReminder>({TaskEventReminder{QStringLiteral("push"), 10}});
  t.doNotApplyDateOffset = true;
  t.editedStartTime = QDateTime(QDate(2025, 12, 8), QTime(9, 30));
  t.editedEndTime = QDateTime(QDate(2025, 12, 8), QTime(10, 15));
  return t;
}

void BM_OpenPopupOnAnOccurrence(benchmark::State &state) {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  Utils::setMainContext(&window);
  const TaskEntity task = occurrence();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TaskSimpleCreateParams p;
    p.tabType = TabType::home;
    p.task = task;
    p.selectedDate = *task.editedStartTime;
    auto *popup = new TaskSimpleCreateWidget(p, &window);
    popup->state().isCancelled = true;
    popup->move(200, 80);
    popup->show();
    paintNow(popup);
    times.push_back(msSince(start));
    delete popup;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  Utils::setMainContext(nullptr);
  state.counters["median_ms_to_first_frame"] = median(times);
  state.counters["max_ms_to_first_frame"] = *std::max_element(times.begin(), times.end());
}
BENCHMARK(BM_OpenPopupOnAnOccurrence)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_BuildAndScrollEndTimeList(benchmark::State &state) {
  QWidget window;
  window.resize(400, 400);
  window.show();
  const QDateTime start(QDate(2025, 12, 8), QTime(20, 0));
  std::vector<double> builds, frames;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    auto *list = new CalendarDesktopTimeListSimpleCreate(true, start.addSecs(3600), start,
                                                         start.addSecs(3600), {}, &window);
    list->setGeometry(0, 0, 180, 200);
    list->show();
    paintNow(list);
    builds.push_back(msSince(began));
    QScrollBar *bar = list->verticalScrollBar();
    for (int offset = 0; offset <= bar->maximum(); offset += 36) {
      const auto frameStart = std::chrono::steady_clock::now();
      bar->setValue(offset);
      paintNow(list);
      frames.push_back(msSince(frameStart));
    }
    delete list;
  }
  state.counters["scroll_frames"] = double(frames.size()) / double(state.iterations());
  state.counters["median_ms_build_and_first_frame"] = median(builds);
  state.counters["median_ms_per_scroll_frame"] = median(frames);
  state.counters["max_ms_per_scroll_frame"] = *std::max_element(frames.begin(), frames.end());
}
BENCHMARK(BM_BuildAndScrollEndTimeList)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  Popups::install();
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
