// 5,000 cached tasks, 200 of them repeating, read from the local cache into
// the task list controller, with the repeating ones expanded over a month.
#include "config/core/global_notifiers.h"
#include "config/database/local_db.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/infrastructure/db_task_datasource.h"
#include "platform/keyring/keyring.h"
#include "signed_in_bench_main.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zarizo;

namespace {

constexpr int kTasks = 5000;
constexpr int kRepeating = 200;

std::vector<TaskEntity> sampleTasks(const QDate &today) {
  static const char *const rules[] = {"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR",
                                      "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15",
                                      "RRULE:FREQ=DAILY;INTERVAL=2;COUNT=40"};
  std::vector<TaskEntity> tasks;
  tasks.reserve(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    TaskEntity t;
    t.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
    t.ownerId = QStringLiteral("user-1");
    t.storedTitle = QStringLiteral("Task number %1 with a title of usual length").arg(i);
    t.description =
        i % 3 ? std::nullopt : std::optional<QString>(QStringLiteral("Notes for the task, a line or two."));
    t.createdAt = today.addDays(-30).startOfDay();
    t.updatedAt = t.createdAt;
    const QDateTime start =
        QDateTime(today.addDays(i % 60 - (i < kRepeating ? 20 : 0)), QTime(8 + i % 10, 0));
    t.storedStartAt = start;
    t.storedEndAt = start.addSecs(3600);
    if (i < kRepeating) {
      t.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(rules[i % 4]));
      t.recurrenceEndAt = QDateTime(QDate(3000, 1, 1), QTime(0, 0));
      t.excludedRecurrenceDate = makeSharedList<QDateTime>({start.addDays(7).toUTC()});
    } else {
      t.recurrenceEndAt = t.storedEndAt;
    }
    t.storedBackgroundColor = Constants::taskColors()[i % 12];
    t.reminders = makeSharedList<TaskEventReminder>({TaskEventReminder{QStringLiteral("popup"), 10}});
    tasks.push_back(std::move(t));
  }
  return tasks;
}

void BM_LoadCachedWindowIntoListController(benchmark::State &state) {
  QTemporaryDir dir;
  auto keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-bench"), dir.path(), Keyring::Backend::FileOnly);
  auto db = std::make_unique<LocalDb>(dir.path() + QStringLiteral("/bench.sqlite"), keyring);
  LocalDb *raw = db.get();
  const QDate today = QDate::currentDate();
  awaitTask(db->computeCacheWithDatabaseWithArg(
      {{QStringLiteral("tasks"), DbTaskDatasource::encodeTasks(sampleTasks(today))}}));
  awaitTask(db->flushCache());

  TaskRepository::Sources sources;
  sources[DatasourceType::localStore] =
      std::make_shared<DbTaskDatasource>([raw]() -> LocalDb & { return *raw; });
  auto repository =
      std::make_shared<TaskRepository>(std::move(sources), [](const QString &, const TaskEntity &) {});
  TaskControllerEnv env;
  env.user = [] {
    UserEntity u;
    u.id = QStringLiteral("user-1");
    return u;
  };
  env.deviceId = [] { return QStringLiteral("device-1"); };

  std::size_t shown = 0;
  for (auto _ : state) {
    TaskListController controller(repository, env);
    auto cached =
        awaitTask(repository->fetchTasks(std::nullopt, today.addDays(30).startOfDay(), QString(), true));
    controller.setFetchedDays(today, today.addDays(30));
    controller.updateState(true, std::move(cached).value(), QDateTime::currentDateTime());
    shown = controller.tasksOnView().size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["tasks_on_view"] = static_cast<double>(shown);
}
// The read runs on the database thread and the decoding on a worker: the CPU
// figure is every thread's, so that wall time over it shows waiting alone.
BENCHMARK(BM_LoadCachedWindowIntoListController)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The parts of the load above, one by one.
void BM_ReadCachedText(benchmark::State &state) {
  QTemporaryDir dir;
  auto keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-bench"), dir.path(), Keyring::Backend::FileOnly);
  LocalDb db(dir.path() + QStringLiteral("/bench.sqlite"), keyring);
  awaitTask(db.computeCacheWithDatabaseWithArg(
      {{QStringLiteral("tasks"), DbTaskDatasource::encodeTasks(sampleTasks(QDate::currentDate()))}}));
  awaitTask(db.flushCache());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        awaitTask(db.computeFetchWithDatabaseWithArg(QStringList{QStringLiteral("tasks")})));
}
BENCHMARK(BM_ReadCachedText)->Unit(benchmark::kMillisecond);

void BM_DecodeCachedText(benchmark::State &state) {
  const QString text = DbTaskDatasource::encodeTasks(sampleTasks(QDate::currentDate()));
  for (auto _ : state)
    benchmark::DoNotOptimize(DbTaskDatasource::decodeTasks(text));
  state.counters["bytes"] = static_cast<double>(text.toUtf8().size());
}
BENCHMARK(BM_DecodeCachedText)->Unit(benchmark::kMillisecond);

void BM_ControllerStateAndMonthExpansion(benchmark::State &state) {
  const QDate today = QDate::currentDate();
  const std::vector<TaskEntity> tasks =
      DbTaskDatasource::decodeTasks(DbTaskDatasource::encodeTasks(sampleTasks(today)));
  auto repository =
      std::make_shared<TaskRepository>(TaskRepository::Sources{}, [](const QString &, const TaskEntity &) {});
  TaskControllerEnv env;
  env.user = [] {
    UserEntity u;
    u.id = QStringLiteral("user-1");
    return u;
  };
  for (auto _ : state) {
    TaskListController controller(repository, env);
    controller.setFetchedDays(today, today.addDays(30));
    controller.updateState(true, tasks, QDateTime::currentDateTime());
    benchmark::DoNotOptimize(controller.tasksOnView().size());
  }
}
BENCHMARK(BM_ControllerStateAndMonthExpansion)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return zarizo::runSignedInBenchmarks(argc, argv);
}
