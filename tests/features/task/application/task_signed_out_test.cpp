/*
 * Edits tasks through TaskAction while signed out and checks that two live lists, the home
 * calendar and the task tab, agree afterwards. SetUp resets the shared sample state and then loads
 * both controllers over one repository. The tests take an occurrence from the tab with standUps,
 * turn it into the form home uses with onHome where the edit starts there, run the action and read
 * both lists back with homeStatusAt and tabStatusAt. The answer to the scope question comes from
 * scope_ and dismissScope_, so these must be set before the action that asks.
 */
#include "task_world.h"

#include "features/common/sample/sample_state.h"

#include <algorithm>

namespace zarizo::test {
namespace {

// Signed out, with the home calendar's and the task tab's lists both alive
// on the sample world, as the app holds them.
class SignedOutTaskTest : public TaskWorld {
protected:
  // The order matters: the sign-out and the two resets come before the controllers are built and
  // loaded, so neither list can pick up edits left by an earlier test.
  void SetUp() override {
    TaskWorld::SetUp();
    authStateListenable().setValue(false);
    sample_testing::resetSampleState();
    signedOutTaskChanges().clear();
    // The same fake user is given to the services TaskAction uses and to the environment of the
    // controllers, so both sides of a save name one owner.
    taskActionServices().user = [] { return fakeUser(); };
    signedOut_ = env();
    signedOut_.user = [] { return fakeUser(); };
    // Stands in for the scope popup. It counts the question before looking at dismissScope_, so a
    // closed popup is counted too, and it reads scope_ when asked, so a test may change the answer
    // between two saves. An empty result means the popup was closed.
    signedOut_.askRecurringScope = [this]() -> QCoro::Task<std::optional<RecurringTaskEditType>> {
      ++scopeAsked_;
      if (dismissScope_)
        co_return std::nullopt;
      co_return std::optional<RecurringTaskEditType>(scope_);
    };
    list_ = std::make_unique<TaskListController>(repository_, signedOut_);
    calendar_ = std::make_unique<CalendarTaskListController>(repository_, signedOut_);
    // Both lists are loaded before the test body runs, because standUps and onHome read what the
    // controllers hold and fetch nothing themselves.
    awaitTask(list_->refresh());
    awaitTask(calendar_->load(true, Clock::instance().now()));
  }
  // The edits are dropped here as well as in SetUp, since they live outside the fixture and would
  // otherwise reach tests of other fixtures.
  void TearDown() override {
    signedOutTaskChanges().clear();
    sample_testing::resetSampleState();
    TaskWorld::TearDown();
  }

  // The sample "Morning stand-up notes" occurrences the task tab shows, by start.
  std::vector<TaskEntity> standUps() const {
    std::vector<TaskEntity> out;
    for (const TaskEntity &t : list_->tasksOnView())
      if (t.recurringTaskId == QStringLiteral("sample-task-02"))
        out.push_back(t);
    // Sorting lets the tests pick an occurrence by index. The comparison dereferences
    // editedStartTime, so a matching task has to carry one.
    std::sort(out.begin(), out.end(), [](const TaskEntity &a, const TaskEntity &b) {
      return *a.editedStartTime < *b.editedStartTime;
    });
    return out;
  }
  // The occurrence as the home calendar hands it over: the series, shown at
  // the occurrence's times.
  TaskEntity onHome(const TaskEntity &occurrence) const {
    const auto tasks = calendar_->tasks();
    const auto series = std::find_if(tasks.begin(), tasks.end(), [](const TaskEntity &t) {
      return t.idText() == QStringLiteral("sample-task-02");
    });
    EXPECT_NE(series, tasks.end());
    TaskEntity shown = *series;
    // The copy keeps the id of the series and only borrows the occurrence's times, so an action
    // given this task has to work out from the times which day is meant.
    shown.editedStartTime = occurrence.editedStartTime;
    shown.editedEndTime = occurrence.editedEndTime;
    return shown;
  }
  // The status of the home calendar's own row for the occurrence at start,
  // if it has one.
  std::optional<TaskStatus> homeStatusAt(const QDateTime &start) const {
    // A row counts as the calendar's own when it points back to the series through
    // recurringTaskId. An empty result means no such row exists, which differs from
    // TaskStatus::none, where the row is there but not ticked.
    for (const TaskEntity &t : calendar_->tasks())
      if (t.recurringTaskId == QStringLiteral("sample-task-02") && t.startAt() == start)
        return t.status;
    return std::nullopt;
  }
  // Compares the shown start, not the stored one, so occurrences made up from the series are found
  // as well as rows stored for a single day.
  std::optional<TaskStatus> tabStatusAt(const QDateTime &start) const {
    for (const TaskEntity &t : standUps())
      if (t.editedStartTime == start)
        return t.status;
    return std::nullopt;
  }

  // The home calendar asks for the scope a moment after the change.
  template <class T> T afterTheScopeDelay(QCoro::Task<T> task) {
    // A QCoro task starts running when it is called, so the action is already waiting when the
    // clock moves. Awaiting it first would leave the wait before the scope question standing.
    clock_->advance(400);
    return awaitTask(std::move(task));
  }

  TaskControllerEnv signedOut_;
  bool dismissScope_ = false;
  // Counts closed popups as well as answered ones.
  int scopeAsked_ = 0;
};

// Makes a round trip: tick on home, rebuild the tab, untick on the tab, with both lists checked
// after each change.
TEST_F(SignedOutTaskTest, ATickOnAnOccurrenceIsKeptAndBothListsShowIt) {
  const std::vector<TaskEntity> occurrences = standUps();
  ASSERT_GE(occurrences.size(), 3u);
  const TaskEntity later = occurrences[2];
  const QDateTime start = *later.editedStartTime;

  // The day is named by the first two arguments, while the task itself is the series as home shows
  // it.
  awaitTask(
      TaskAction::toggleStatus(later.editedStartTime, later.editedEndTime, TabType::home, onHome(later)));
  EXPECT_TRUE(toasts_.isEmpty()) << toasts_.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(homeStatusAt(start), TaskStatus::done) << "the home calendar lost the tick";
  EXPECT_EQ(tabStatusAt(start), TaskStatus::done) << "the task tab does not show the tick made on home";
  // Expecting none, not just something other than done, also proves that the neighbouring
  // occurrence is still listed.
  EXPECT_EQ(tabStatusAt(*occurrences[1].editedStartTime), TaskStatus::none)
      << "another occurrence was ticked";
  // If the tick stored a row for the day and the series went on drawing that day too, the count
  // would grow by one.
  EXPECT_EQ(standUps().size(), occurrences.size()) << "the ticked occurrence is shown once";

  // The task tab, left and opened again, is built anew from the samples.
  list_ = std::make_unique<TaskListController>(repository_, signedOut_);
  awaitTask(list_->refresh());
  EXPECT_EQ(tabStatusAt(start), TaskStatus::done) << "the tick is gone after switching tabs";

  // And back, from the task tab.
  std::optional<TaskEntity> ticked;
  // The row is looked up again because the earlier copies still carry the status from before the
  // tick, and toggling one of those would not be an untick.
  for (const TaskEntity &t : standUps())
    if (t.editedStartTime == start)
      ticked = t;
  ASSERT_TRUE(ticked);
  awaitTask(TaskAction::toggleStatus(ticked->editedStartTime, ticked->editedEndTime, TabType::task, *ticked));
  EXPECT_TRUE(toasts_.isEmpty()) << toasts_.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(tabStatusAt(start), TaskStatus::none);
  // The expected value is none and not an empty result: the row that the tick gave the home
  // calendar stays after the untick.
  EXPECT_EQ(homeStatusAt(start), TaskStatus::none) << "the home calendar does not show the task tab's untick";
  // Neither the tick nor the untick may reach the backend while signed out.
  EXPECT_TRUE(fake_->requestsTo(QStringLiteral("/rest/v1/tasks")).empty());
}

TEST_F(SignedOutTaskTest, AnOccurrenceMovedOnHomeAloneIsSavedAndListed) {
  const std::vector<TaskEntity> occurrences = standUps();
  ASSERT_GE(occurrences.size(), 3u);
  const TaskEntity later = occurrences[1];
  const TaskEntity shown = onHome(later);
  // Both ends move by 3600 seconds, so the occurrence keeps its length and starts one hour later.
  TaskChanges moved;
  moved.startAt = later.editedStartTime->addSecs(3600);
  moved.endAt = later.editedEndTime->addSecs(3600);
  scope_ = RecurringTaskEditType::thisTaskOnly;
  TaskUpsertOptions o;
  // The original is the series at the occurrence's old times, and the selected dates repeat those
  // times. Together they tell the save which day to take out of the series.
  o.originalTask = shown;
  o.selectedStartDate = later.editedStartTime;
  o.selectedEndDate = later.editedEndTime;
  EXPECT_TRUE(afterTheScopeDelay(
      TaskAction::upsertTask(CalendarTaskEditSourceType::drag, TabType::home, shown.copyWith(moved), o)));
  EXPECT_TRUE(toasts_.isEmpty()) << toasts_.join(QLatin1Char('|')).toStdString();
  // Only the presence of a row is checked here. The optional is true for any status, none
  // included.
  EXPECT_TRUE(homeStatusAt(*moved.startAt)) << "the home calendar lost the moved occurrence";
  EXPECT_TRUE(tabStatusAt(*moved.startAt)) << "the task tab does not show the moved occurrence";
  EXPECT_FALSE(tabStatusAt(*later.editedStartTime)) << "the occurrence is still at its old time";
}

// The task tab's pane stores one of its days alone: the occurrence it made
// up for that day becomes a row the home calendar draws too, while the
// series gives the day up on both.
TEST_F(SignedOutTaskTest, AnOccurrenceChangedAloneOnTheTaskTabIsShownOnHome) {
  // Both cases run in the same world without a reset between them, so the second takes a different
  // occurrence from the one the first has already changed.
  const struct {
    const char *name;
    int occurrence;
    bool allDay;
  } cases[] = {{"a new time", 2, false}, {"all day", 3, true}};
  scope_ = RecurringTaskEditType::thisTaskOnly;
  for (const auto &c : cases) {
    const std::vector<TaskEntity> occurrences = standUps();
    ASSERT_GT(occurrences.size(), static_cast<size_t>(c.occurrence)) << c.name;
    const TaskEntity later = occurrences[c.occurrence];
    const QDate day = later.editedStartTime->date();
    // As the pane builds it: the day's copy with its own dates.
    TaskEntity edited = later;
    edited.storedIsAllDay = c.allDay;
    edited.storedStartAt = c.allDay ? QDateTime(day, QTime(0, 0)) : QDateTime(day, QTime(11, 45));
    // An all-day task ends at midnight of the following day: for the 10th it runs from the 10th at
    // 0:00 to the 11th at 0:00.
    edited.storedEndAt = c.allDay ? QDateTime(day.addDays(1), QTime(0, 0)) : QDateTime(day, QTime(12, 0));
    // With the shown times cleared, the stored times set above are the ones that count. Left in
    // place, they would still name the old slot.
    edited.editedStartTime.reset();
    edited.editedEndTime.reset();
    edited.doNotApplyDateOffset = true;
    TaskUpsertOptions o;
    o.originalTask = later;
    o.selectedStartDate = later.editedStartTime;
    o.selectedEndDate = later.editedEndTime;
    EXPECT_TRUE(afterTheScopeDelay(
        TaskAction::upsertTask(CalendarTaskEditSourceType::drag, TabType::task, edited, o)))
        << c.name;
    EXPECT_TRUE(toasts_.isEmpty()) << c.name << ": " << toasts_.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(homeStatusAt(*edited.storedStartAt)) << c.name << ": the home calendar lost the occurrence";
    EXPECT_TRUE(tabStatusAt(*edited.storedStartAt)) << c.name << ": the task tab lost the occurrence";
    EXPECT_FALSE(tabStatusAt(*later.editedStartTime)) << c.name << ": still at its old time on the task tab";
    const TaskEntity series = onHome(later);
    ASSERT_TRUE(series.excludedRecurrenceDate) << c.name;
    // The count must be exactly one: zero would leave the old time drawn on home, and two would
    // mean the day was excluded twice.
    EXPECT_EQ(std::count(series.excludedRecurrenceDate->begin(), series.excludedRecurrenceDate->end(),
                         later.editedStartTime->toUTC()),
              1)
        << c.name << ": the series still draws the old time on home";
  }
}

TEST_F(SignedOutTaskTest, ARepeatingTaskMadeOnHomeIsListedInTheTaskTabsDays) {
  const QDate today = Clock::instance().now().date();
  TaskEntity made = task(QStringLiteral("made-on-home"), QDateTime(today, QTime(18, 0)),
                         QDateTime(today, QTime(18, 30)), "RRULE:FREQ=DAILY;COUNT=3");
  made.ownerId = QStringLiteral("fake");
  made.doNotApplyDateOffset = true;
  EXPECT_TRUE(awaitTask(TaskAction::upsertTask(CalendarTaskEditSourceType::fab, TabType::home, made)));
  // Reads list_ anew at each call, so the same lambda also serves after the controller has been
  // replaced below.
  const auto days = [&] {
    QList<QDate> out;
    for (const TaskEntity &t : list_->tasksOnView())
      if (t.recurringTaskId == made.id)
        out << t.editedStartTime->date();
    std::sort(out.begin(), out.end());
    return out;
  };
  // COUNT=3 includes the first day, so a task made on the 8th is listed on the 8th, 9th and 10th.
  EXPECT_EQ(days(), (QList<QDate>{today, today.addDays(1), today.addDays(2)}));
  // A new controller has none of the old one's memory, so the task must come from what the save
  // left outside it.
  list_ = std::make_unique<TaskListController>(repository_, signedOut_);
  awaitTask(list_->refresh());
  EXPECT_EQ(days().size(), 3) << "gone after switching tabs";
}

// The task tab's pane stores a day of the series as that day: a colour
// saved for all tasks, after the scope popup was once closed, is the
// series' colour on both lists.
TEST_F(SignedOutTaskTest, AColourSavedForAllTasksFromTheTaskTabReachesTheSeries) {
  const TaskEntity later = standUps().at(2);
  TaskChanges green;
  green.backgroundColor = 0xFF4CAF50;
  TaskUpsertOptions o;
  o.originalTask = later;
  o.selectedStartDate = later.editedStartTime;
  o.selectedEndDate = later.editedEndTime;
  // Only the colour differs from the original; the copy still has the times of one occurrence,
  // which must not become the times of the series.
  const TaskEntity edited = later.copyWith(green);
  dismissScope_ = true;
  // A closed popup makes the save return false. The same edit is then sent again with an answer.
  EXPECT_FALSE(
      afterTheScopeDelay(TaskAction::upsertTask(CalendarTaskEditSourceType::drag, TabType::task, edited, o)));
  dismissScope_ = false;
  scope_ = RecurringTaskEditType::allTasks;
  EXPECT_TRUE(
      afterTheScopeDelay(TaskAction::upsertTask(CalendarTaskEditSourceType::drag, TabType::task, edited, o)));
  // One question for each attempt: closing the popup is not remembered as an answer for the next
  // save.
  EXPECT_EQ(scopeAsked_, 2);
  EXPECT_EQ(onHome(later).storedBackgroundColor, std::optional<quint32>(0xFF4CAF50));
  for (const TaskEntity &t : standUps())
    EXPECT_EQ(t.storedBackgroundColor, std::optional<quint32>(0xFF4CAF50))
        << t.editedStartTime->toString(Qt::ISODate).toStdString();
}

// Closing the scope popup (Cancel, Escape) is a choice not to save: no toast
// tells of a failure, and nothing changed.
TEST_F(SignedOutTaskTest, ClosingTheScopePopupIsNoFailure) {
  const TaskEntity later = standUps().at(1);
  const TaskEntity shown = onHome(later);
  dismissScope_ = true;
  // Copies of both lists from before the cases. As neither case may change anything, they serve
  // for both.
  const std::vector<TaskEntity> homeBefore = calendar_->tasks();
  const std::vector<TaskEntity> tabBefore = list_->tasks();
  const struct {
    const char *name;
    std::function<void()> act;
  } cases[] = {
      {"an edit",
       [&] {
         TaskChanges renamed;
         renamed.title = QStringLiteral("Renamed");
         TaskUpsertOptions o;
         o.originalTask = shown;
         o.selectedStartDate = later.editedStartTime;
         o.selectedEndDate = later.editedEndTime;
         // Toasts are switched on so that the check for an empty toast list means something; with
         // them off it would pass for a failed save too.
         o.showToast = true;
         EXPECT_FALSE(afterTheScopeDelay(TaskAction::upsertTask(CalendarTaskEditSourceType::editOriginal,
                                                                TabType::home, shown.copyWith(renamed), o)));
       }},
      {"a delete",
       [&] {
         afterTheScopeDelay(
             TaskAction::deleteTask(CalendarTaskEditSourceType::editOriginal, TabType::home, shown, true));
       }},
  };
  for (const auto &c : cases) {
    toasts_.clear();
    const int asked = scopeAsked_;
    c.act();
    // Proves that the action got as far as the popup. One that gave up earlier would also leave
    // the lists and the toasts untouched.
    EXPECT_EQ(scopeAsked_, asked + 1) << c.name;
    EXPECT_TRUE(toasts_.isEmpty()) << c.name << ": " << toasts_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(calendar_->tasks(), homeBefore) << c.name;
    EXPECT_EQ(list_->tasks(), tabBefore) << c.name;
  }
}

} // namespace
} // namespace zarizo::test
