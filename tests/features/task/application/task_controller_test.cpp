#include "task_world.h"

#include "components/controls/button/zarizo_button.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/sample/onboarding_task_content.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/popup_dialog.h"

#include <QApplication>

namespace zarizo::test {
namespace {

class TaskControllerTest : public TaskWorld {};

int count(const std::vector<TaskEntity> &tasks, const QString &id) {
  return static_cast<int>(
      std::count_if(tasks.begin(), tasks.end(), [&](const TaskEntity &t) { return t.idText() == id; }));
}

// A task list can outlive its container (a screen still holds it) and read
// it after a cache read that ended once a signed-in start had replaced that
// container: it reads nothing of the container then.
TEST_F(TaskControllerTest, TheEnvOfAContainerGoneReadsNothingOfIt) {
  auto container = std::make_shared<ProviderContainer>();
  const TaskControllerEnv env = TaskControllerEnv::withDefaults({}, container.get());
  container->dispose();
  EXPECT_FALSE(env.user().isSignedIn());
  EXPECT_EQ(env.deviceId(), QString());
  container.reset();
  EXPECT_FALSE(env.user().isSignedIn());
  EXPECT_EQ(env.deviceId(), QString());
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

// Signed out the home calendar and the task tab run on one sample world:
// the same onboarding tasks, and a delete on one is gone from the other.
TEST_F(TaskControllerTest, SignedOutTheHomeCalendarAndTheTaskTabShareOneSampleWorld) {
  authStateListenable().setValue(false);
  sample_testing::resetSampleState();
  taskActionServices().user = [] { return fakeUser(); };
  // The home calendar keeps a deleted task as cancelled, and draws none such.
  const auto shown = [](const std::vector<TaskEntity> &tasks, const QString &id) {
    return static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [&](const TaskEntity &t) {
      return t.idText() == id && t.status != TaskStatus::cancelled;
    }));
  };
  TaskControllerEnv signedOut = env();
  signedOut.user = [] { return fakeUser(); };
  list_ = std::make_unique<TaskListController>(repository_, signedOut);
  calendar_ = std::make_unique<CalendarTaskListController>(repository_, signedOut);
  awaitTask(list_->refresh());
  awaitTask(calendar_->load(true, Clock::instance().now()));

  QStringList onboarding;
  for (const TaskEntity &t : calendar_->sampleTasks())
    onboarding << t.idText();
  ASSERT_EQ(onboarding.size(), 5);
  for (const QString &id : onboarding) {
    EXPECT_EQ(count(calendar_->tasks(), id), 1) << id.toStdString();
    EXPECT_EQ(count(list_->tasks(), id), 1) << "the task tab lists " << id.toStdString();
  }

  // A sample task both lists show.
  std::optional<TaskEntity> shared;
  for (const TaskEntity &t : calendar_->tasks())
    if (!shared && !t.hasRule() && !t.recurringTaskId && count(list_->tasks(), t.idText()) == 1)
      shared = t;
  ASSERT_TRUE(shared);
  const TaskEntity first = *shared;
  awaitTask(TaskAction::deleteTask(CalendarTaskEditSourceType::fab, TabType::home, first));
  EXPECT_EQ(shown(calendar_->tasks(), first.idText()), 0);
  EXPECT_EQ(count(list_->tasks(), first.idText()), 0) << "the task tab still lists the deleted task";
  EXPECT_TRUE(toasts_.isEmpty()) << toasts_.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(fake_->requestsTo(QStringLiteral("/rest/v1/tasks")).empty());

  // A task made on the home calendar (say from a triage popup) before the
  // task tab was ever opened is listed there once it is.
  list_.reset();
  const QDate today = Clock::instance().now().date();
  TaskEntity made =
      task(QStringLiteral("made-here"), QDateTime(today, QTime(15, 0)), QDateTime(today, QTime(15, 30)));
  made.ownerId = QStringLiteral("fake");
  made.doNotApplyDateOffset = true;
  EXPECT_TRUE(
      awaitTask(TaskAction::upsertTask(CalendarTaskEditSourceType::inboxSuggestion, TabType::home, made)));
  EXPECT_EQ(count(calendar_->tasks(), made.idText()), 1);
  list_ = std::make_unique<TaskListController>(repository_, signedOut);
  awaitTask(list_->refresh());
  EXPECT_EQ(count(list_->tasks(), made.idText()), 1) << "the task tab does not list the task made on home";
  EXPECT_EQ(count(list_->tasks(), first.idText()), 0) << "the deleted task came back";
  // And a rebuilt home list keeps both changes.
  awaitTask(calendar_->load(true, Clock::instance().now()));
  EXPECT_EQ(count(calendar_->tasks(), made.idText()), 1);
  EXPECT_EQ(shown(calendar_->tasks(), first.idText()), 0);
  signedOutTaskChanges().clear();
  sample_testing::resetSampleState();
}

// Signed out, saving a change to one occurrence of a repeating task asks
// which occurrences it is for, in the popup the user answers, and saves.
TEST_F(TaskControllerTest, SignedOutAChangeToARepeatingTaskAsksItsScopeAndIsSaved) {
  authStateListenable().setValue(false);
  QWidget window;
  window.resize(1000, 700);
  window.show();
  QApplication::setActiveWindow(&window);
  Utils::setMainContext(&window);
  TaskControllerEnv signedOut = env();
  signedOut.user = [] { return fakeUser(); };
  signedOut.askRecurringScope = {}; // the one the app has
  list_ = std::make_unique<TaskListController>(repository_, signedOut);
  awaitTask(list_->refresh());
  const QDate today = Clock::instance().now().date();
  TaskEntity series = task(QStringLiteral("series"), QDateTime(today, QTime(9, 0)),
                           QDateTime(today, QTime(9, 30)), "RRULE:FREQ=DAILY");
  series.ownerId.reset();
  series.doNotApplyDateOffset = true; // made in this run
  list_->updateState(true, {series}, Clock::instance().now());
  const auto found =
      std::find_if(list_->tasksOnView().begin(), list_->tasksOnView().end(), [&](const TaskEntity &t) {
        return t.editedStartTime && t.editedStartTime->date() == today.addDays(1);
      });
  ASSERT_NE(found, list_->tasksOnView().end());
  const TaskEntity occurrence = *found;
  TaskChanges renamed;
  renamed.title = QStringLiteral("Renamed series");

  auto saving = list_->saveTask(occurrence.copyWith(renamed), occurrence, occurrence.editedEndTime,
                                occurrence.editedStartTime);
  RecurrenceEditConfirmPopup *popup = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (popup = window.findChild<RecurrenceEditConfirmPopup *>()); }, 3000))
      << "no scope was asked";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
  QWidget *all = popup->rowButtons()[2];
  // The overlay that holds the popup shows itself on the next turn of the
  // event loop; clicks go to the window at a point, as a person's do.
  ASSERT_TRUE(QTest::qWaitFor([&] { return all->isVisible() && popup->okButton()->isVisible(); }, 3000));
  const auto clickOn = [](QWidget *w) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {},
                      w->mapTo(w->window(), w->rect().center()));
  };
  clickOn(all);
  EXPECT_EQ(popup->selectedRow(), 2);
  clickOn(popup->okButton());
  EXPECT_TRUE(awaitTask(std::move(saving))) << "the change was not saved";
  int renamedCount = 0;
  for (const TaskEntity &t : list_->tasksOnView())
    renamedCount += t.storedTitle == QStringLiteral("Renamed series") ? 1 : 0;
  EXPECT_GT(renamedCount, 1) << "every occurrence takes the new title";
  Utils::setMainContext(nullptr);
}

} // namespace
} // namespace zarizo::test
