// The task tab's list with 5,000 tasks in view (200 daily series over 60
// days and their one-off tasks): regrouping after a label switch or one
// changed task, and scrolling the rows one frame at a time offscreen.
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/theme/theme_context.h"
#include "features/task/presentation/screens/task_list_element_widget.h"
#include "features/task/presentation/screens/task_list_model.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace zarizo;

namespace {

constexpr int kSeries = 200;
constexpr int kDays = 60;
constexpr int kTotal = 5000;

struct World {
  World() {
    const QDate today = QDate::currentDate();
    const auto &palette = Constants::taskColors();
    const auto rule = std::make_shared<const RecurrenceRule>(
        RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=3")));
    for (int s = 0; s < kSeries; ++s) {
      TaskEntity master;
      master.id = QStringLiteral("series-%1").arg(s);
      master.storedTitle = QStringLiteral("Series task %1").arg(s);
      master.rrule = rule;
      master.createdAt = QDateTime(today.addDays(-10), QTime(8, 0));
      master.storedBackgroundColor = palette[std::size_t(s) % palette.size()];
      master.storedStartAt = QDateTime(today, QTime(7 + s % 10, (s % 4) * 15));
      master.storedEndAt = master.storedStartAt->addSecs(3600);
      master.doNotApplyDateOffset = true;
      tasks.push_back(master);
      for (int d = s % 3; d < kDays; d += 3) {
        TaskEntity o = master;
        o.recurringTaskId = master.id;
        o.editedStartTime = QDateTime(today.addDays(d), master.storedStartAt->time());
        o.editedEndTime = o.editedStartTime->addSecs(3600);
        tasks.push_back(o);
      }
    }
    for (int i = 0; int(tasks.size()) < kTotal + kSeries; ++i) {
      TaskEntity t;
      t.id = QStringLiteral("task-%1").arg(i);
      t.storedTitle = QStringLiteral("One-off task %1 with a longer title").arg(i);
      t.createdAt = QDateTime(today.addDays(-5), QTime(9, 0)).addSecs(i);
      t.storedBackgroundColor = palette[std::size_t(i) % palette.size()];
      if (i % 10 != 0) {
        t.storedStartAt = QDateTime(today.addDays(i % kDays), QTime(9 + i % 8, 0));
        t.storedEndAt = t.storedStartAt->addSecs(1800 * (1 + i % 3));
        t.editedStartTime = t.storedStartAt;
        t.editedEndTime = t.storedEndAt;
      }
      t.doNotApplyDateOffset = true;
      tasks.push_back(t);
    }
    keys = {std::nullopt, TaskListMarkers::overdue()};
    for (int d = 0; d <= kDays; ++d)
      keys.push_back(today.addDays(d));
  }
  TaskListItems build(const TaskLabelEntity &label) const {
    TaskListInput in;
    in.tasksOnView = &tasks;
    // Kept between builds, as the list screen keeps it.
    in.cache = &cache;
    in.dayKeys = &keys;
    in.label = label;
    in.today = QDate::currentDate();
    return buildTaskListItems(in);
  }
  std::vector<TaskEntity> tasks;
  std::vector<std::optional<QDate>> keys;
  mutable TaskListCache cache;
};

double median(std::vector<double> &v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(benchmark::State &state, std::vector<double> &ms) {
  state.counters["median_ms"] = median(ms);
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
}

void BM_RegroupAfterLabelSwitch(benchmark::State &state) {
  World world;
  const TaskLabelEntity labels[] = {{TaskLabelType::all},
                                    {TaskLabelType::color, QStringLiteral("#f44336")},
                                    {TaskLabelType::today},
                                    {TaskLabelType::completed}};
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TaskListItems items = world.build(labels[i++ % 4]);
    benchmark::DoNotOptimize(items.items.size());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, ms);
}
BENCHMARK(BM_RegroupAfterLabelSwitch)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_RegroupAfterOneChangedTask(benchmark::State &state) {
  World world;
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    TaskEntity &t = world.tasks[std::size_t(kSeries * 10 + i++ % 1000)];
    t.storedTitle = QStringLiteral("changed %1").arg(i);
    const auto start = std::chrono::steady_clock::now();
    TaskListItems items = world.build({TaskLabelType::all});
    benchmark::DoNotOptimize(items.items.size());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, ms);
}
BENCHMARK(BM_RegroupAfterOneChangedTask)->Iterations(200)->Unit(benchmark::kMillisecond);

void frame(VirtualListView *list, int offset) {
  list->setScrollOffset(offset);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(list->window(), QEvent::UpdateRequest);
}

// The real rows of All Tasks, scrolled top to bottom 44 pixels a frame.
void BM_ScrollOneFrameAtATime(benchmark::State &state) {
  World world;
  const TaskListItems items = world.build({TaskLabelType::all});
  std::vector<ListDetailEntry> entries;
  for (const TaskListItem &item : items.items) {
    ListDetailEntry e;
    e.id = item.id;
    e.builder = [item](bool selected) -> QWidget * {
      TaskListElementParams p;
      p.item = item;
      p.isSelected = selected;
      p.hideFooter = !item.isGroupList();
      return new TaskListElementWidget(p);
    };
    entries.push_back(std::move(e));
  }
  ListDetailLayoutOptions o;
  o.items = std::move(entries);
  o.breakpoint = 560;
  o.detailsWidth = 280;
  o.estimatedRowHeight = 44;
  ListDetailLayout layout(std::move(o));
  layout.resize(1000, 720);
  layout.show();
  QCoreApplication::processEvents();
  VirtualListView *list = layout.list();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    list->setScrollOffset(0);
    for (int offset = 0; offset <= list->maxScrollOffset(); offset += 44) {
      const auto start = std::chrono::steady_clock::now();
      frame(list, offset);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  state.counters["frames"] = double(ms.size());
  report(state, ms);
  state.counters["built_rows"] = list->builtRowCount();
}
BENCHMARK(BM_ScrollOneFrameAtATime)->Iterations(1)->Unit(benchmark::kMillisecond);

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
