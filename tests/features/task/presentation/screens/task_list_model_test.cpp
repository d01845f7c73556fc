// The task list's filters, order, groups, drops and time texts, from the
// controller's tasks, on a virtual clock (Sunday 14 December 2025, 08:00).
#include "features/task/presentation/screens/task_list_model.h"
#include "features/task/presentation/screens/task_screen.h"

#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace zarizo::test {
namespace {

// Builds a local date and time. Without an hour it gives midnight, which the all-day cases use for
// both their start and their exclusive end.
QDateTime dt(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Must name the same day as clock_ below: some functions get today as an argument, while the time
// texts are given the clock's now.
const QDate kToday(2025, 12, 14);

// Feeds hand-made tasks to the list functions and compares short text forms of the results. task()
// makes the input, build() runs it through buildTaskListItems with the day keys, and layout()
// turns the items into strings such as "12-14:early", so that a failure shows group and order at
// once. The virtual clock is a member, so each test starts at the same moment.
class TaskListModelTest : public ::testing::Test {
protected:
  // A task as the list controller shows it: edited times set to its own.
  static TaskEntity task(const QString &id, std::optional<QDateTime> start = std::nullopt,
                         std::optional<QDateTime> end = std::nullopt, bool allDay = false,
                         TaskStatus status = TaskStatus::none) {
    TaskEntity t;
    t.id = id;
    t.storedTitle = id;
    t.storedStartAt = start;
    t.storedEndAt = end;
    t.storedIsAllDay = allDay;
    t.status = status;
    // A fixed creation time matters for sorting: taskSorter calls two tasks equal when one of them
    // has none. Tests about order replace it or set updatedAt.
    t.createdAt = dt(2025, 12, 1, 12);
    // Grouping and sorting go by the edited times, so a test that moves an occurrence changes
    // these and can leave the stored ones alone.
    t.editedStartTime = start;
    t.editedEndTime = end;
    t.doNotApplyDateOffset = true;
    return t;
  }
  // Keeps the order of the tasks, so the result can be used for checks on order as well as on
  // content.
  static QStringList ids(const std::vector<TaskEntity> &tasks) {
    QStringList out;
    for (const TaskEntity &t : tasks)
      out << t.idText();
    return out;
  }
  // The empty key stands for Unscheduled and comes first, then the overdue marker, then today up
  // to and including today + days. With 3 that is 14 to 17 December; with 60 it is 61 days, which
  // together with the top button make the 62 items expected of an empty list.
  static std::vector<std::optional<QDate>> dayKeys(int days = 3) {
    std::vector<std::optional<QDate>> keys{std::nullopt, TaskListMarkers::overdue()};
    for (int i = 0; i <= days; ++i)
      keys.push_back(kToday.addDays(i));
    return keys;
  }
  // "group:id" per item, "group:-" for an empty day.
  static QStringList layout(const TaskListItems &items) {
    QStringList out;
    for (const TaskListItem &i : items.items) {
      // These two kinds are written as their bare id and skipped here, before the code below reads
      // a group and a date from the item.
      if (i.kind == TaskListItemKind::topAdd || i.kind == TaskListItemKind::placeholder) {
        out << i.id;
        continue;
      }
      // Only a day group reaches the date, which is dereferenced without a check, so each day item
      // must carry one.
      QString group = i.group == TaskListGroupKind::unscheduled ? QStringLiteral("U")
                      : i.group == TaskListGroupKind::overdue   ? QStringLiteral("O")
                                                                : i.date->toString(QStringLiteral("MM-dd"));
      out << group + QLatin1Char(':') + (i.task ? i.task->idText() : QStringLiteral("-"));
    }
    return out;
  }
  // Builds without a cache, so each call works from the given tasks alone. The default label and
  // option give the full list with completed tasks shown.
  TaskListItems build(const std::vector<TaskEntity> &tasks, TaskLabelEntity label = {},
                      CompletedTaskOptionType option = CompletedTaskOptionType::show, int days = 3) {
    // The input holds a pointer to the keys, so they are kept in a member and not in a temporary.
    keys_ = dayKeys(days);
    TaskListInput in;
    in.tasksOnView = &tasks;
    in.dayKeys = &keys_;
    in.label = label;
    in.completedOption = option;
    in.today = kToday;
    return buildTaskListItems(in);
  }

  // The epoch value is made from local time, so it is 08:00 on kToday in whatever zone the tests
  // run.
  ScopedVirtualClock clock_{dt(2025, 12, 14, 8).toMSecsSinceEpoch()};
  std::vector<std::optional<QDate>> keys_;
};

TEST_F(TaskListModelTest, LabelFiltersFollowTheCompletedOption) {
  TaskEntity red = task(QStringLiteral("red"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10));
  // The same colour as the label "#f44336" further down, with a full alpha byte in front; the
  // colour filter has to match the two forms.
  red.storedBackgroundColor = 0xFFF44336;
  TaskEntity redDone =
      task(QStringLiteral("redDone"), dt(2025, 12, 15, 9), dt(2025, 12, 15, 10), false, TaskStatus::done);
  redDone.storedBackgroundColor = 0xFFF44336;
  const std::vector<TaskEntity> tasks{
      red,
      redDone,
      task(QStringLiteral("open"), dt(2025, 12, 15, 9), dt(2025, 12, 15, 10)),
      task(QStringLiteral("oldDone"), dt(2025, 12, 10, 9), dt(2025, 12, 10, 10), false, TaskStatus::done),
      task(QStringLiteral("undatedDone"), std::nullopt, std::nullopt, false, TaskStatus::done),
      task(QStringLiteral("cancelled"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10), false,
           TaskStatus::cancelled),
      task(QStringLiteral("overdue"), dt(2025, 12, 13, 9), dt(2025, 12, 13, 10)),
      task(QStringLiteral("undated")),
  };
  const TaskLabelEntity all{TaskLabelType::all}, today{TaskLabelType::today},
      completed{TaskLabelType::completed}, color{TaskLabelType::color, QStringLiteral("#f44336")};
  struct Case {
    TaskLabelEntity label;
    CompletedTaskOptionType option;
    QStringList expected;
  };
  // The cancelled task is in none of the expected lists. The completed label ignores the show and
  // hide options, while the colour label obeys them and loses redDone under hide.
  const Case cases[] = {
      // Done tasks of today and later stay, after the open ones; past and undated done ones never.
      {all, CompletedTaskOptionType::show, {"red", "open", "overdue", "undated", "redDone"}},
      {all, CompletedTaskOptionType::hide, {"red", "open", "overdue", "undated"}},
      {all, CompletedTaskOptionType::delete_, {"red", "open", "overdue", "undated"}},
      {today, CompletedTaskOptionType::show, {"red"}},
      {today, CompletedTaskOptionType::hide, {"red"}},
      {completed, CompletedTaskOptionType::show, {"redDone", "oldDone", "undatedDone"}},
      {completed, CompletedTaskOptionType::hide, {"redDone", "oldDone", "undatedDone"}},
      {color, CompletedTaskOptionType::show, {"red", "redDone"}},
      {color, CompletedTaskOptionType::hide, {"red"}},
  };
  // The base list is made once and shared by the cases, as it depends on neither label nor option.
  const std::vector<TaskEntity> base = taskListBase(tasks);
  for (const Case &c : cases) {
    QStringList got = ids(taskListForLabel(base, c.label, c.option, kToday));
    // Tasks the sorter calls equal keep their order; compare as sets where
    // the order is not what the case is about.
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()), QSet<QString>(c.expected.begin(), c.expected.end()))
        << c.label.route().toStdString() << " " << int(c.option);
    if (c.label.type != TaskLabelType::completed) {
      // The set comparison above says nothing about order, so this checks the one position that
      // matters: redDone, where present, comes after the open tasks. Under the completed label
      // there are no open tasks to come after.
      EXPECT_EQ(got.last() == QStringLiteral("redDone"), c.expected.last() == QStringLiteral("redDone"));
    }
  }
}

// taskSorter gives -1, 0 or 1. Status decides first, then the edited start if both tasks have one,
// then the last change, which is the update time or else the creation time.
TEST_F(TaskListModelTest, SorterPutsOpenFirstThenEditedStartThenLastChange) {
  const auto mk = [](const char *id, std::optional<QDateTime> start, TaskStatus s,
                     std::optional<QDateTime> created, std::optional<QDateTime> updated) {
    // A dated task gets an end one hour after its start; an undated one gets neither. The creation
    // time set by task() is then overwritten, possibly with none.
    TaskEntity t = task(QString::fromLatin1(id), start,
                        start ? std::optional<QDateTime>(start->addSecs(3600)) : std::nullopt);
    t.status = s;
    t.createdAt = created;
    t.updatedAt = updated;
    return t;
  };
  const QDateTime c1 = dt(2025, 12, 1), c2 = dt(2025, 12, 2);
  struct Case {
    const char *name;
    TaskEntity a, b;
    int expected;
  };
  // Two results are easy to misread. In "earlier change first" a was updated on 2 December and b
  // created then, so their last changes are equal and the result is 0. In "no creation time" b
  // starts two hours earlier, yet the result is still 0, because the missing time ends the
  // comparison before the starts count.
  const Case cases[] = {
      {"done after open", mk("a", dt(2025, 12, 14, 9), TaskStatus::done, c1, {}),
       mk("b", dt(2025, 12, 14, 10), TaskStatus::none, c1, {}), 1},
      {"open before done", mk("a", dt(2025, 12, 14, 11), TaskStatus::none, c1, {}),
       mk("b", dt(2025, 12, 14, 10), TaskStatus::done, c1, {}), -1},
      {"no creation time: equal", mk("a", dt(2025, 12, 14, 11), TaskStatus::none, {}, {}),
       mk("b", dt(2025, 12, 14, 9), TaskStatus::none, c1, {}), 0},
      {"earlier start first", mk("a", dt(2025, 12, 14, 9), TaskStatus::none, c2, {}),
       mk("b", dt(2025, 12, 14, 10), TaskStatus::none, c1, {}), -1},
      {"same start: earlier change first", mk("a", dt(2025, 12, 14, 9), TaskStatus::none, c1, c2),
       mk("b", dt(2025, 12, 14, 9), TaskStatus::none, c2, {}), 0},
      {"same start: update wins over creation",
       mk("a", dt(2025, 12, 14, 9), TaskStatus::none, c1, dt(2025, 12, 3)),
       mk("b", dt(2025, 12, 14, 9), TaskStatus::none, c2, {}), 1},
      {"one undated: by change", mk("a", std::nullopt, TaskStatus::none, c1, {}),
       mk("b", dt(2025, 12, 14, 9), TaskStatus::none, c2, {}), -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(taskSorter(c.a, c.b), c.expected) << c.name;
    // Swapping the arguments must flip the sign, or the order of two tasks would depend on which
    // one comes first in the call.
    EXPECT_EQ(taskSorter(c.b, c.a), -c.expected) << c.name << " (reversed)";
  }
}

// An undated task changed between two tasks of one day is no reason to
// list the day out of time order, in whatever order the tasks come.
TEST_F(TaskListModelTest, ADayListsItsTasksByStartInEveryInputOrder) {
  // The change times form a circle for taskSorter: early goes before late by start, late (changed
  // on the 3rd) before undated (4th), and undated before early (5th). No order satisfies all three
  // pairs, so a single sort over all tasks could leave the day out of time order.
  TaskEntity late = task(QStringLiteral("late"), dt(2025, 12, 14, 15), dt(2025, 12, 14, 16));
  late.updatedAt = dt(2025, 12, 3);
  TaskEntity early = task(QStringLiteral("early"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10));
  early.updatedAt = dt(2025, 12, 5);
  TaskEntity undated = task(QStringLiteral("undated"));
  undated.updatedAt = dt(2025, 12, 4);
  std::vector<TaskEntity> tasks{late, undated, early};
  // next_permutation stops after the last order in its sequence, so the tasks must start out
  // sorted by the same comparison for the loop to visit all 3! = 6 orders.
  std::sort(tasks.begin(), tasks.end(),
            [](const TaskEntity &a, const TaskEntity &b) { return a.idText() < b.idText(); });
  do {
    QStringList got = layout(build(tasks));
    // Drops the top button and the other days, which are not what the test is about.
    got = got.filter(QRegularExpression(QStringLiteral("^(U|12-14):")));
    EXPECT_EQ(got, (QStringList{"U:undated", "12-14:early", "12-14:late"}))
        << ids(tasks).join(QLatin1Char(' ')).toStdString();
  } while (std::next_permutation(tasks.begin(), tasks.end(), [](const TaskEntity &a, const TaskEntity &b) {
    return a.idText() < b.idText();
  }));
}

TEST_F(TaskListModelTest, GroupsListTasksUnderEveryDayTheyBelongTo) {
  TaskEntity series = task(QStringLiteral("series"), dt(2025, 12, 14, 7), dt(2025, 12, 14, 8));
  series.rrule =
      std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY")));
  // The parent with the rule is in the list beside its occurrences. All three tasks carry the id
  // "series", yet the layout has it once on the 14th and once on the 15th.
  std::vector<TaskEntity> tasks{series};
  for (int d : {14, 15}) {
    TaskEntity o = series;
    o.recurringTaskId = QStringLiteral("series");
    o.editedStartTime = dt(2025, 12, d, 7);
    o.editedEndTime = dt(2025, 12, d, 8);
    tasks.push_back(o);
  }
  // This task lasts four hours and is listed under its start day alone, although it ends after
  // midnight.
  tasks.push_back(task(QStringLiteral("night"), dt(2025, 12, 14, 22), dt(2025, 12, 15, 2)));
  // Thirty hours, from the 14th at 20:00 to the 16th at 02:00, so it is listed under three days,
  // the last one included.
  tasks.push_back(task(QStringLiteral("long"), dt(2025, 12, 14, 20), dt(2025, 12, 16, 2)));
  tasks.push_back(task(QStringLiteral("overdueDone"), dt(2025, 12, 12, 9), dt(2025, 12, 12, 10), false,
                       TaskStatus::done));
  const TaskListItems items = build(tasks);
  // Unscheduled and Overdue have no tasks and leave no trace, while the empty 17 December keeps an
  // item of its own.
  EXPECT_EQ(layout(items), (QStringList{"topAddTask", "12-14:series", "12-14:long", "12-14:night",
                                        // the long task started the day before, so it comes first
                                        "12-15:long", "12-15:series", "12-16:long", "12-17:-"}));
  // One item per day of the long task, one per occurrence, each its own id.
  QSet<QString> seen;
  for (const TaskListItem &i : items.items)
    EXPECT_TRUE(!seen.contains(i.id)) << i.id.toStdString(), seen.insert(i.id);
  // The item's id continues after the task's id, which is why layout() prints the task's id and
  // not the item's.
  EXPECT_TRUE(items.items[1].id.startsWith(QStringLiteral("series@")));

  const TaskListItems completed = build(tasks, {TaskLabelType::completed});
  // Under the completed label the done task of 12 December stands in today's group, and neither
  // the top button nor the empty days appear.
  EXPECT_EQ(layout(completed), (QStringList{"12-14:overdueDone"}));
  const TaskListItems empty = build({}, {TaskLabelType::today});
  // A label without tasks gives a single placeholder, whose text depends on the label.
  EXPECT_EQ(layout(empty), (QStringList{"placeholder"}));
  EXPECT_EQ(empty.items[0].placeholderText, QStringLiteral("No tasks today"));
  EXPECT_EQ(build({}, {TaskLabelType::completed}).items[0].placeholderText,
            QStringLiteral("No completed tasks"));
  // No tasks: the top button, no Unscheduled or Overdue, every day with its footer.
  EXPECT_EQ(layout(build({}, {}, CompletedTaskOptionType::show, 60)).size(), 62);
}

// A list built through a kept cache equals one built afresh after every
// edit, and reads only the tasks that changed.
TEST_F(TaskListModelTest, KeptCacheGivesTheFreshListAndReadsOnlyChangedTasks) {
  TaskEntity series = task(QStringLiteral("series"), dt(2025, 12, 14, 7), dt(2025, 12, 14, 8));
  series.rrule =
      std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY")));
  std::vector<TaskEntity> tasks{series};
  for (int d : {14, 15, 16}) {
    TaskEntity o = series;
    // Here the occurrences have ids of their own, unlike in the grouping test, so each can be
    // edited and removed as a separate task.
    o.id = QStringLiteral("series-%1").arg(d);
    o.recurringTaskId = QStringLiteral("series");
    o.editedStartTime = dt(2025, 12, d, 7);
    o.editedEndTime = dt(2025, 12, d, 8);
    tasks.push_back(o);
  }
  tasks.push_back(task(QStringLiteral("a"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10)));
  tasks.push_back(task(QStringLiteral("long"), dt(2025, 12, 14, 20), dt(2025, 12, 16, 2)));
  tasks.push_back(task(QStringLiteral("loose")));
  tasks.push_back(task(QStringLiteral("old"), dt(2025, 12, 10, 9), dt(2025, 12, 10, 10)));
  using Edit = std::function<void(std::vector<TaskEntity> &)>;
  // The edits pile up: the cases run in this order on one vector, so an index means the position
  // left by the edits before it. Adding, moving or dropping a case changes what the later ones
  // touch.
  const struct Case {
    const char *name;
    Edit edit;
    TaskLabelEntity label;
    // How many tasks the kept cache may read again. Inserting in front shifts all positions but
    // costs one read, so a task must be recognised by more than its place; removing a task or
    // changing the label costs none.
    int reads;
  } cases[] = {
      {"nothing changed", [](auto &) {}, {}, 0},
      {"a title", [](auto &t) { t[4].storedTitle = QStringLiteral("renamed"); }, {}, 1},
      {"a day",
       [](auto &t) { t[4].editedStartTime = dt(2025, 12, 15, 9), t[4].editedEndTime = dt(2025, 12, 15, 10); },
       {},
       1},
      {"done", [](auto &t) { t[2].status = TaskStatus::done; }, {}, 1},
      {"a task in front",
       [](auto &t) { t.insert(t.begin(), task(QStringLiteral("first"), dt(2025, 12, 14, 6))); },
       {},
       1},
      {"a task gone", [](auto &t) { t.erase(t.begin() + 3); }, {}, 0},
      {"another label", [](auto &) {}, {TaskLabelType::completed}, 0},
      {"today's label",
       [](auto &t) { t.back().storedTitle = QStringLiteral("x"); },
       {TaskLabelType::today},
       1},
      {"the long task shorter", [](auto &t) { t[6].editedEndTime = dt(2025, 12, 14, 23); }, {}, 1},
  };
  TaskListCache cache;
  const auto keys = dayKeys(3);
  // Sees the edited tasks through the captured reference. Given a null cache it builds afresh,
  // which is the result the kept cache is measured against.
  const auto buildWith = [&](TaskListCache *kept, const TaskLabelEntity &label) {
    TaskListInput in;
    in.tasksOnView = &tasks;
    in.cache = kept;
    in.dayKeys = &keys;
    in.label = label;
    in.today = kToday;
    return buildTaskListItems(in);
  };
  // Fills the cache before the first case, so that "nothing changed" can expect zero reads.
  buildWith(&cache, {});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.edit(tasks);
    // readTasks() is a running total, so each case looks at the difference.
    const int before = cache.readTasks();
    const TaskListItems kept = buildWith(&cache, c.label);
    const TaskListItems fresh = buildWith(nullptr, c.label);
    EXPECT_EQ(cache.readTasks() - before, c.reads);
    EXPECT_EQ(layout(kept), layout(fresh));
    // Stops here if the sizes differ, since the loop below uses one index for both lists.
    ASSERT_EQ(kept.items.size(), fresh.items.size());
    for (std::size_t i = 0; i < kept.items.size(); ++i) {
      EXPECT_EQ(kept.items[i].id, fresh.items[i].id);
      if (kept.items[i].task) {
        // layout() shows ids and groups only; a stale copy with an old title would slip through
        // without comparing the whole tasks.
        EXPECT_TRUE(*kept.items[i].task == *fresh.items[i].task) << kept.items[i].id.toStdString();
      }
    }
  }
}

TEST_F(TaskListModelTest, DropMovesByCalendarDaysAndKeepsWhatItDoesNotChange) {
  // Carries an excluded date, a series id and an update time, so the cases that use it can show
  // that a drop leaves these fields as they were.
  TaskEntity excluded = task(QStringLiteral("timed"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10));
  excluded.excludedRecurrenceDate = makeSharedList(std::vector<QDateTime>{dt(2025, 12, 20, 9)});
  excluded.recurringTaskId = QStringLiteral("series-1");
  excluded.updatedAt = dt(2025, 12, 10, 8);
  struct Case {
    const char *name;
    TaskEntity task;
    std::optional<QDate> from;
    std::optional<QDate> target;
    std::optional<QDateTime> start, end;
    bool allDay;
  };
  // The shift is the number of days from the source group to the target. The three-day task goes
  // from the 14th to the 20th, so its end moves from the 17th to the 23rd; the overdue one goes
  // from the 11th to the 14th and stays at 14:00. A task without dates has nothing to shift and
  // becomes an all-day task ending at the next midnight.
  const Case cases[] = {
      {"unscheduled onto tomorrow", task(QStringLiteral("u")), std::nullopt, QDate(2025, 12, 15),
       dt(2025, 12, 15), dt(2025, 12, 16), true},
      {"9-10 today onto the day after tomorrow", excluded, kToday, QDate(2025, 12, 16), dt(2025, 12, 16, 9),
       dt(2025, 12, 16, 10), false},
      {"onto Unscheduled", excluded, kToday, std::nullopt, std::nullopt, std::nullopt, false},
      {"three-day all-day keeps its days",
       task(QStringLiteral("three"), dt(2025, 12, 14), dt(2025, 12, 17), true), kToday, QDate(2025, 12, 20),
       dt(2025, 12, 20), dt(2025, 12, 23), true},
      {"overdue onto today", task(QStringLiteral("late"), dt(2025, 12, 11, 14), dt(2025, 12, 11, 15)),
       QDate(2025, 12, 11), kToday, dt(2025, 12, 14, 14), dt(2025, 12, 14, 15), false},
      {"own group", excluded, kToday, kToday, dt(2025, 12, 14, 9), dt(2025, 12, 14, 10), false},
  };
  for (const Case &c : cases) {
    // The target comes before the source in the argument list; both are optional dates, so
    // swapping them would still compile.
    const TaskMove m = moveTaskToDate(c.task, c.target, c.from, QStringLiteral("owner"));
    EXPECT_EQ(m.task.storedStartAt, c.start) << c.name;
    EXPECT_EQ(m.task.storedEndAt, c.end) << c.name;
    // A drop onto Unscheduled has no target and takes both times away; the all-day flag is not
    // checked for it.
    if (c.target) {
      EXPECT_EQ(m.task.isAllDay(), c.allDay) << c.name;
    }
    // The tasks start without this owner, so the value shows that the move fills in the one it is
    // given.
    EXPECT_EQ(m.task.ownerId, QStringLiteral("owner")) << c.name;
    EXPECT_EQ(m.task.excludedRecurrenceDate, c.task.excludedRecurrenceDate) << c.name;
    EXPECT_EQ(m.task.recurringTaskId, c.task.recurringTaskId) << c.name;
    EXPECT_EQ(m.task.updatedAt, c.task.updatedAt) << c.name;
  }
}

TEST_F(TaskListModelTest, DropAcrossADaylightSavingChangeKeepsTheTimeOfDay) {
  // The time zone belongs to the whole process, so the old value is kept to be put back at the
  // end.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  // Makes the C library read the new zone. It has to happen before dt() builds the local times
  // below.
  tzset();
  // 9:00 on the Friday before the March change, moved to the Monday after.
  const TaskEntity t = task(QStringLiteral("dst"), dt(2026, 3, 27, 9), dt(2026, 3, 27, 10, 30));
  // Clocks go forward on Sunday 29 March 2026. Adding three times 24 hours to Friday 9:00 would
  // land on Monday 10:00, so the move has to count calendar days.
  const TaskMove m = moveTaskToDate(t, QDate(2026, 3, 30), QDate(2026, 3, 27), std::nullopt);
  EXPECT_EQ(m.task.storedStartAt->time(), QTime(9, 0));
  EXPECT_EQ(m.task.storedEndAt->time(), QTime(10, 30));
  EXPECT_EQ(m.task.storedStartAt->date(), QDate(2026, 3, 30));
  // The two days from the 28th to the 30th include the 23-hour Sunday; start and end must both
  // still fall on midnight after the move.
  const TaskEntity allDay = task(QStringLiteral("dstAllDay"), dt(2026, 3, 28), dt(2026, 3, 30), true);
  const TaskMove a = moveTaskToDate(allDay, QDate(2026, 3, 29), QDate(2026, 3, 28), std::nullopt);
  EXPECT_EQ(a.task.storedStartAt, dt(2026, 3, 29));
  EXPECT_EQ(a.task.storedEndAt, dt(2026, 3, 31));
  // qgetenv gives an empty value for a variable that is not set, and in that case the variable is
  // removed again instead of being set to nothing.
  if (oldTz.isEmpty())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  // Without a second call later tests in this process could go on using the Berlin zone.
  tzset();
}

TEST_F(TaskListModelTest, HighlightMarksTheHoveredGroupButNotOverdueOrTheSourceDay) {
  const QDate tomorrow = kToday.addDays(1);
  struct Case {
    const char *name;
    // An empty hover means that no drag is going on, so hovering over Unscheduled needs its marker
    // date. An empty from means that the task was dragged out of Unscheduled.
    std::optional<QDate> hover, from;
    TaskListGroupKind group;
    std::optional<QDate> row;
    // Three answers: empty without a drag, true for the group to highlight, false for a group that
    // is not highlighted during a drag.
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"no drag", std::nullopt, kToday, TaskListGroupKind::day, tomorrow, std::nullopt},
      {"hovered group", tomorrow, kToday, TaskListGroupKind::day, tomorrow, true},
      {"another group", tomorrow, kToday, TaskListGroupKind::day, kToday.addDays(2), false},
      {"own group", kToday, kToday, TaskListGroupKind::day, kToday, false},
      {"overdue hovered", TaskListMarkers::overdue(), kToday, TaskListGroupKind::overdue,
       TaskListMarkers::overdue(), false},
      {"unscheduled hovered", TaskListMarkers::unscheduled(), kToday, TaskListGroupKind::unscheduled,
       TaskListMarkers::unscheduled(), true},
      {"from unscheduled", tomorrow, std::nullopt, TaskListGroupKind::day, tomorrow, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(taskListIsDropTarget(c.hover, c.from, c.group, c.row), c.expected) << c.name;
}

TEST_F(TaskListModelTest, TimeTextsNameTheDayTimeAndLength) {
  struct Case {
    TaskEntity task;
    int defaultMinutes;
    const char *expected;
  };
  // The length is shown only when it differs from the default: 30 minutes give "(30m)" against a
  // default of 60 and nothing against 30. The year appears for a date outside the current one, an
  // all-day task shows its day alone, and a task that ends on another day shows its end in place
  // of a length.
  const Case cases[] = {
      {task(QStringLiteral("a"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 9, 30)), 60, "Today, 9 AM (30m)"},
      {task(QStringLiteral("b"), dt(2025, 12, 16, 14, 30), dt(2025, 12, 16, 15, 30)), 60, "Dec 16, 2:30 PM"},
      {task(QStringLiteral("c"), dt(2025, 12, 13), dt(2025, 12, 14), true), 60, "Yesterday"},
      {task(QStringLiteral("d"), dt(2026, 1, 5, 10), dt(2026, 1, 5, 11, 30)), 60,
       "Jan 5, 2026, 10 AM (1h 30m)"},
      {task(QStringLiteral("e"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 9, 30)), 30, "Today, 9 AM"},
      {task(QStringLiteral("f"), dt(2025, 12, 14, 8), dt(2025, 12, 15, 14)), 60,
       "Today, 8 AM to Dec 15, 2 PM"},
      {task(QStringLiteral("g")), 60, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(taskListTimeText(c.task, Clock::instance().now(), c.defaultMinutes),
              QString::fromUtf8(c.expected));
  // Minutes alone stay without an hour part, and 120 minutes read "2h" without a zero for the
  // minutes.
  EXPECT_EQ(taskListDurationText(45), QStringLiteral("45m"));
  EXPECT_EQ(taskListDurationText(120), QStringLiteral("2h"));
}

TEST_F(TaskListModelTest, SideBarEntriesFollowTheCompletedOptionAndCountTodaysOpenTasks) {
  TaskEntity series = task(QStringLiteral("series"), dt(2025, 12, 14, 7), dt(2025, 12, 14, 8));
  series.rrule =
      std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY")));
  // Each task but the first breaks one condition for the badge: done, cancelled, from yesterday,
  // undated, or a series parent. The parent is open and starts today, yet it is not counted.
  const std::vector<TaskEntity> tasks{
      task(QStringLiteral("open"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10)),
      task(QStringLiteral("done"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10), false, TaskStatus::done),
      task(QStringLiteral("cancelled"), dt(2025, 12, 14, 9), dt(2025, 12, 14, 10), false,
           TaskStatus::cancelled),
      task(QStringLiteral("late"), dt(2025, 12, 13, 9), dt(2025, 12, 13, 10)),
      task(QStringLiteral("undated")),
      series,
  };
  // The checks below go by position: Today must stay second and the colour label last.
  const std::vector<TaskLabelEntity> labels{{TaskLabelType::all},
                                            {TaskLabelType::today},
                                            {TaskLabelType::completed},
                                            {TaskLabelType::color, QStringLiteral("#f44336")}};
  struct Case {
    CompletedTaskOptionType option;
    QStringList titles;
  };
  // Only the delete option removes the Completed entry. As it stands after Today, index 1 still
  // means Today in each case.
  const Case cases[] = {
      {CompletedTaskOptionType::show, {"All Tasks", "Today", "Completed", "Red"}},
      {CompletedTaskOptionType::hide, {"All Tasks", "Today", "Completed", "Red"}},
      {CompletedTaskOptionType::delete_, {"All Tasks", "Today", "Red"}},
  };
  for (const Case &c : cases) {
    const std::vector<SidePaneItem> items = TaskSideBar::entries(labels, tasks, c.option, kToday);
    QStringList titles;
    for (const SidePaneItem &i : items)
      titles << i.label();
    EXPECT_EQ(titles, c.titles);
    // Only the open, dated, not overdue task of today counts.
    EXPECT_EQ(items[1].badgeCount, 1);
    // All Tasks carries no badge at all, which is not the same as a badge of zero.
    EXPECT_FALSE(items[0].badgeCount.has_value());
    EXPECT_TRUE(items.back().compact.value_or(false));
    EXPECT_EQ(items.back().tileHeight, 25);
    // The route joins the label's type and its colour text, so that each colour gets a route of
    // its own.
    EXPECT_EQ(items.back().route, QStringLiteral("color#f44336"));
  }
}

} // namespace
} // namespace zarizo::test
