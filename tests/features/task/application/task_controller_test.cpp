#include "task_world.h"

namespace zarizo::test {
namespace {

class TaskControllerTest : public TaskWorld {};

int count(const std::vector<TaskEntity> &tasks, const QString &id) {
  return static_cast<int>(
      std::count_if(tasks.begin(), tasks.end(), [&](const TaskEntity &t) { return t.idText() == id; }));
}

TEST_F(TaskControllerTest, RealtimeInsertFromAnotherDeviceAppearsOnce) {
  seed({task(QStringLiteral("mine"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  TaskListController &list = makeList();
  CalendarTaskListController &calendar = makeCalendar();
  awaitTask(list.refresh());

  // The other device's row arrives while both controllers are loading; the
  // answers were computed before it and must not take it away.
  auto listLoad = list.refresh();
  auto calendarLoad = calendar.load(false, Clock::instance().now());
  const TaskEntity remote = task(QStringLiteral("remote"), at(2025, 12, 9, 9), at(2025, 12, 9, 10));
  TaskRowChange insert{TaskRowChange::Kind::insert, remote, remote.idText()};
  list.applyRowChange(insert);
  calendar.applyRowChange(insert);
  TaskRowChange echo{TaskRowChange::Kind::update, remote, remote.idText()};
  list.applyRowChange(echo);
  calendar.applyRowChange(echo);
  awaitTask(std::move(listLoad));
  awaitTask(std::move(calendarLoad));

  EXPECT_EQ(count(list.tasks(), QStringLiteral("remote")), 1);
  EXPECT_EQ(count(list.tasksOnView(), QStringLiteral("remote")), 1);
  EXPECT_EQ(count(calendar.tasks(), QStringLiteral("remote")), 1);
  EXPECT_EQ(count(list.tasks(), QStringLiteral("mine")), 1);

  // A removal from elsewhere stays removed after the next answer too.
  auto again = list.refresh();
  list.applyRowChange(TaskRowChange{TaskRowChange::Kind::remove, std::nullopt, QStringLiteral("mine")});
  awaitTask(std::move(again));
  EXPECT_EQ(count(list.tasks(), QStringLiteral("mine")), 0);
}

TEST_F(TaskControllerTest, TheCachedMonthNeverReplacesARowThatArrivedWhileItWasRead) {
  seed({task(QStringLiteral("mine"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  awaitTask(makeCalendar().load(false, Clock::instance().now()));
  drainEvents();

  // The next start reads the cache; the channel's row lands before the read answers.
  CalendarTaskListController &calendar = makeCalendar();
  auto reading = calendar.initializeLocalData();
  const TaskEntity remote = task(QStringLiteral("remote"), at(2025, 12, 9, 9), at(2025, 12, 9, 10));
  calendar.applyRowChange(TaskRowChange{TaskRowChange::Kind::insert, remote, remote.idText()});
  awaitTask(std::move(reading));
  EXPECT_EQ(count(calendar.tasks(), QStringLiteral("remote")), 1);
}

TEST_F(TaskControllerTest, RefreshDuringALoadNeverEmptiesTheList) {
  seed({task(QStringLiteral("once"), at(2025, 12, 8, 9), at(2025, 12, 8, 10)),
        task(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 10), "RRULE:FREQ=DAILY"),
        task(QStringLiteral("someday"), std::nullopt, std::nullopt),
        task(QStringLiteral("later"), at(2026, 2, 20, 9), at(2026, 2, 20, 10))});
  TaskListController &list = makeList();
  awaitTask(list.refresh());
  ASSERT_EQ(list.tasks().size(), 3u);

  std::vector<std::size_t> sizes;
  auto watch = list.listen([&](const TaskListState &, const TaskListState &next) {
    sizes.push_back(next.hasValue() ? next.value().size() : 0);
  });
  auto more = list.getMoreTasks();
  auto refresh = list.refresh();
  awaitTask(std::move(more));
  awaitTask(std::move(refresh));
  for (std::size_t n : sizes)
    EXPECT_GE(n, 3u) << "no publication lost the first window";
  QStringList got = ids(list.tasks());
  got.sort();
  // The refresh ran after the load it met, and starts the window at today again.
  EXPECT_EQ(got, (QStringList{QStringLiteral("once"), QStringLiteral("series"), QStringLiteral("someday")}));
}

TEST_F(TaskControllerTest, SeriesExpandIntoStableOccurrencesOfTheWindow) {
  TaskEntity series =
      task(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 9, 30), "RRULE:FREQ=DAILY");
  series.excludedRecurrenceDate = makeSharedList<QDateTime>({at(2025, 12, 8, 9).toUTC()});
  TaskListController &list = makeList();
  list.setFetchedDays(QDate(2025, 12, 6), QDate(2025, 12, 12));
  list.updateState(true, {series}, Clock::instance().now());

  std::vector<QDateTime> starts;
  for (const TaskEntity &t : list.tasksOnView())
    starts.push_back(*t.editedStartTime);
  // From the first fetched day up to (not including) the last one's midnight,
  // without the excluded day.
  const std::vector<QDateTime> expected{at(2025, 12, 6, 9), at(2025, 12, 7, 9), at(2025, 12, 9, 9),
                                        at(2025, 12, 10, 9), at(2025, 12, 11, 9)};
  EXPECT_EQ(starts, expected);
  const QStringList before = ids(list.tasksOnView());
  list.updateState(true, {series}, Clock::instance().now());
  EXPECT_EQ(ids(list.tasksOnView()), before) << "recomputing keeps the occurrence ids";
}

TEST_F(TaskControllerTest, SignedOutListsRunOnSampleTasks) {
  authStateListenable().setValue(false);
  TaskControllerEnv signedOut = env();
  signedOut.user = [] { return fakeUser(); };
  TaskListController list(repository_, signedOut);
  awaitTask(list.refresh());
  EXPECT_FALSE(list.tasks().empty());
  for (const TaskEntity &t : list.tasks())
    EXPECT_FALSE(t.linkedEvent) << t.idText().toStdString();

  CalendarTaskListController calendar(repository_, signedOut);
  awaitTask(calendar.load(true, Clock::instance().now()));
  int linked = 0;
  for (const TaskEntity &t : calendar.tasks())
    linked += t.linkedEvent ? 1 : 0;
  EXPECT_EQ(linked, 1) << "only the task tied to the sample event keeps it";
  EXPECT_EQ(calendar.sampleTasks().size(), 5u);

  // Signed out, a delete on the home calendar stays local.
  const TaskEntity first = calendar.tasks().front();
  EXPECT_TRUE(awaitTask(calendar.saveTask(std::nullopt, first, first.endAt(), first.startAt())));
  EXPECT_TRUE(fake_->requestsTo(QStringLiteral("/rest/v1/tasks")).empty());
}

TEST_F(TaskControllerTest, TickingAnOccurrenceStoresItAsADoneTaskOfItsOwn) {
  seed({task(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 10), "RRULE:FREQ=DAILY")});
  TaskListController &list = makeList();
  awaitTask(list.refresh());
  const TaskEntity occurrence =
      *std::find_if(list.tasksOnView().begin(), list.tasksOnView().end(),
                    [](const TaskEntity &t) { return t.editedStartTime == at(2025, 12, 7, 9); });
  awaitTask(TaskAction::toggleStatus(occurrence.editedStartTime, occurrence.editedEndTime, TabType::task,
                                     occurrence, {}, true));
  const auto done = row(occurrence.idText());
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["status"], "done");
  EXPECT_TRUE((*done)["rrule"].is_null());
  EXPECT_EQ((*done)["recurring_task_id"], "series");
  EXPECT_EQ(sounds_, 1);
  EXPECT_EQ(toasts_, QStringList{QString::fromLatin1(TaskActionTexts::markedDone)});
}

TEST_F(TaskControllerTest, WidgetTickMarksTheMatchingOccurrenceDone) {
  seed({task(QStringLiteral("series"), at(2025, 12, 1, 9), at(2025, 12, 1, 10), "RRULE:FREQ=DAILY"),
        task(QStringLiteral("once"), at(2025, 12, 9, 9), at(2025, 12, 9, 10))});
  TaskListController &list = makeList();
  awaitTask(list.refresh());
  const TaskEntity occurrence =
      *std::find_if(list.tasksOnView().begin(), list.tasksOnView().end(),
                    [](const TaskEntity &t) { return t.editedStartTime == at(2025, 12, 10, 9); });
  const qint64 s = occurrence.editedStartTime->toMSecsSinceEpoch();
  const qint64 e = occurrence.editedEndTime->toMSecsSinceEpoch();
  const struct {
    const char *name;
    qint64 start, end;
    bool writes;
  } cases[] = {{"moved since the widget's data was written", s + 3'600'000, e + 3'600'000, false},
               {"the shown occurrence", s, e, true}};
  for (const auto &c : cases) {
    awaitTask(
        list.toggleTaskStatusOnBackground(occurrence.idText(), QStringLiteral("series"), c.start, c.end));
    EXPECT_EQ(row(occurrence.idText()).has_value(), c.writes) << c.name;
  }
  EXPECT_EQ((*row(occurrence.idText()))["status"], "done");
  EXPECT_EQ((*row(QStringLiteral("series")))["edited_recurrence_task_ids"],
            Json::array({occurrence.idText().toStdString()}));
  awaitTask(list.toggleTaskStatusOnBackground(QStringLiteral("once"), QString(), 0, 0));
  EXPECT_EQ((*row(QStringLiteral("once")))["status"], "done");
}

} // namespace
} // namespace zarizo::test
