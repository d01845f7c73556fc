// The inline add row against the fake backend, signed in, on a virtual clock.
#include "features/task/application/task_world.h"
#include "features/task/presentation/screens/task_list_add_task_widget.h"
#include "features/task/presentation/screens/task_list_model.h"

#include "config/theme/theme_context.h"
#include "platform/fonts/emoji_presentation.h"
#include "support/emoji_faces.h"
#include "support/emoji_typing.h"

#include "components/recurrence/rule_wording.h"
#include "config/core/providers.h"
#include "platform/state/provider_container.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

namespace zarizo::test {
namespace {

// Drives the inline add row through direct calls such as onKeyDown, setTime and saveTask, then
// checks what reached the fake backend or the calendar. A save does not run inside the call that
// asks for it, so the tests advance the virtual clock and call settle() before they count writes
// or search the tasks. Tests that depend on reminder defaults hand user() to the task action
// services before they build a row.
class AddTaskRowTest : public TaskWorld {
protected:
  void SetUp() override {
    TaskWorld::SetUp();
    ThemeContext::install();
    makeList();
    makeCalendar();
  }
  // Requests other than GET count as writes, so reloading tasks does not change the number. The
  // count is a running total, so a test that has saved before must compare it with a value taken
  // earlier.
  int taskWrites() const {
    int n = 0;
    for (const FakeRequest &r : fake_->requestsTo(QStringLiteral("/rest/v1/tasks")))
      if (r.method != "GET")
        ++n;
    return n;
  }
  // Thirty rounds of 5 ms let real events and replies finish. This does not move clock_, so a
  // delayed save needs clock_->advance() first.
  void settle() {
    for (int i = 0; i < 30; ++i) {
      drainEvents();
      QTest::qWait(5);
    }
  }
  // Changes just the two reminder defaults of the base user, to values that cannot be confused:
  // 900 minutes for all-day tasks and 10 for timed ones.
  UserEntity user() const {
    UserEntity u = TaskWorld::user();
    u.defaultAllDayTaskReminderType = TaskReminderOptionType::fifteenHoursBefore;
    u.defaultTaskReminderType = TaskReminderOptionType::tenMinutesBefore;
    return u;
  }
};

TEST_F(AddTaskRowTest, EnterTwiceSavesOneTaskAndCloses) {
  // Set before the row is built, because the row already holds its default reminder right after
  // construction.
  taskActionServices().user = [this] { return user(); };
  int closed = 0;
  // The overdue marker as date is what makes this the top row; the start becomes today, not the
  // marker's date.
  TaskListAddTaskWidget row(
      {.date = TaskListMarkers::overdueDateTime(), .color = {}, .onClose = [&] { ++closed; }});
  EXPECT_TRUE(row.isTopAddTaskWidget());
  // The top row starts on today, all day, with the all-day default reminder.
  EXPECT_EQ(row.start(), Clock::instance().now().date().startOfDay());
  EXPECT_TRUE(row.isAllDay());
  ASSERT_EQ(row.reminders().size(), 1);
  // Fifteen hours are 15 * 60 = 900 minutes.
  EXPECT_EQ(row.reminders()[0].minutes, 900);
  // Enter on an empty title is taken and saves nothing.
  EXPECT_TRUE(row.onKeyDown(Qt::Key_Return, Qt::NoModifier));
  // Gives a wrongly scheduled save time to run, so that the zero below means something.
  clock_->advance(100);
  settle();
  EXPECT_EQ(taskWrites(), 0);
  row.setTitle(QStringLiteral("Call the bank"));
  const int before = taskWrites();
  EXPECT_TRUE(row.onKeyDown(Qt::Key_Return, Qt::NoModifier));
  // The second Enter comes 20 ms after the first, while the save is still pending. It is taken as
  // well, yet the two lead to one write and one onClose call.
  clock_->advance(20);
  EXPECT_TRUE(row.onKeyDown(Qt::Key_Enter, Qt::NoModifier));
  clock_->advance(60);
  settle();
  EXPECT_EQ(taskWrites() - before, 1);
  EXPECT_EQ(closed, 1);
  // Shift+Enter belongs to the description (a new line), Escape closes.
  EXPECT_FALSE(row.onKeyDown(Qt::Key_Return, Qt::ShiftModifier, true));
  EXPECT_TRUE(row.onKeyDown(Qt::Key_Escape, Qt::NoModifier));
  // onClose counts once for the save and once for Escape, since the row object lives on after it
  // asks to be closed.
  EXPECT_EQ(closed, 2);
}

TEST_F(AddTaskRowTest, ClosingBeforeTheSaveRunsSavesNothing) {
  const int before = taskWrites();
  {
    // The inner block destroys the row before the clock moves, so the pending save must end with
    // its row.
    TaskListAddTaskWidget row({.date = {}, .color = {}, .onClose = {}});
    row.setTitle(QStringLiteral("Never saved"));
    row.saveTask();
  }
  clock_->advance(100);
  settle();
  EXPECT_EQ(taskWrites(), before);
}

TEST_F(AddTaskRowTest, SetTimeTakesTheNextQuarterHourAndTheDefaultLength) {
  taskActionServices().user = [this] { return user(); };
  struct Case {
    QTime now;
    QTime start, end;
  };
  // The start is the next quarter strictly after now: 10:07 gives 10:15, 10:59 rolls over to
  // 11:00, and 10:00 moves on to 10:15 instead of staying.
  const Case cases[] = {{QTime(10, 7), QTime(10, 15), QTime(11, 15)},
                        {QTime(10, 59), QTime(11, 0), QTime(12, 0)},
                        {QTime(10, 0), QTime(10, 15), QTime(11, 15)}};
  // Differs from the clock's 6 December, which shows that the date comes from the row and only the
  // time of day from now.
  const QDate day(2025, 12, 9);
  for (const Case &c : cases) {
    clock_->setNow(QDateTime(QDate(2025, 12, 6), c.now).toMSecsSinceEpoch());
    TaskListAddTaskWidget row({.date = day.startOfDay(), .color = {}, .onClose = {}});
    row.setTime();
    EXPECT_EQ(row.start(), QDateTime(day, c.start)) << c.now.toString().toStdString();
    EXPECT_EQ(row.end(), QDateTime(day, c.end)) << c.now.toString().toStdString();
    EXPECT_FALSE(row.isAllDay());
    EXPECT_EQ(row.getEndTimeDescription(), QStringLiteral("1h"));
    // A new start keeps the length.
    row.setStartDateTime(QDateTime(day, QTime(14, 0)));
    EXPECT_EQ(row.end(), QDateTime(day, QTime(15, 0)));
    // Removing the time goes back to all day at midnight.
    row.removeTime();
    EXPECT_EQ(row.start(), day.startOfDay());
    EXPECT_TRUE(row.isAllDay());
    EXPECT_FALSE(row.end());
  }
}

TEST_F(AddTaskRowTest, EndLabelsAndEndBeforeStart) {
  const QDate day(2025, 12, 9);
  TaskListAddTaskWidget row({.date = day.startOfDay(), .color = {}, .onClose = {}});
  // Gives the row a timed start, which the dereference of row.start() below needs.
  row.setTime();
  struct Case {
    QDateTime end;
    const char *label;
  };
  const QDateTime start = *row.start();
  // Parts that are zero are left out: two days and 15 minutes read "2d 15m" without hours, and an
  // end equal to the start gives an empty label.
  const Case cases[] = {{start.addSecs(90 * 60), "1h 30m"},
                        {start.addDays(2).addSecs(15 * 60), "2d 15m"},
                        {start.addSecs(45 * 60), "45m"},
                        {start, ""}};
  for (const Case &c : cases) {
    row.setEndDateTime(c.end);
    EXPECT_EQ(row.getEndTimeDescription(), QString::fromLatin1(c.label));
  }
  // An end before the start moves the start to the end less the default length.
  row.setEndDateTime(start.addSecs(-3600));
  // One hour back for the new end and one more for the default length make 7200 seconds.
  EXPECT_EQ(row.start(), start.addSecs(-7200));
}

TEST_F(AddTaskRowTest, SavedTaskTakesTheRemindersOfItsAllDayFlag) {
  taskActionServices().user = [this] { return user(); };
  const QDate day(2025, 12, 9);
  struct Case {
    bool timed;
    int minutes;
    bool allDay;
  };
  for (const Case c : {Case{false, 900, true}, Case{true, 10, false}}) {
    TaskListAddTaskWidget row({.date = day.startOfDay(), .color = {}, .onClose = {}});
    if (c.timed)
      row.setTime();
    row.setTitle(c.timed ? QStringLiteral("timed") : QStringLiteral("all day"));
    row.saveTask();
    clock_->advance(60);
    settle();
    bool found = false;
    // The two cases use different titles, so the task saved by the first cannot match in the
    // second.
    for (const TaskEntity &t : calendar_->tasks())
      if (t.title() == row.title()) {
        found = true;
        ASSERT_TRUE(t.reminders && t.reminders->size() == 1);
        EXPECT_EQ((*t.reminders)[0].minutes, c.minutes);
        EXPECT_EQ(t.isAllDay(), c.allDay);
        if (c.allDay) {
          // An all-day end is exclusive: a task on 9 December ends at midnight of the 10th.
          EXPECT_EQ(t.endAt(), day.addDays(1).startOfDay());
        }
      }
    // Without this check a save that never arrived would pass, as the loop would compare nothing.
    EXPECT_TRUE(found) << c.timed;
  }
}
} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// An emoji typed with the emoji variation selector into the new task's
// title draws from the colour emoji face while it is typed.
TEST_F(AddTaskRowTest, TypedEmojiPresentationSequencesTakeTheColourFace) {
  const QString colour = EmojiPresentation::colourFamily();
  if (colour.isEmpty())
    GTEST_SKIP() << "no colour emoji face installed";
  TaskListAddTaskWidget row({.date = {}, .color = {}, .onClose = {}});
  row.resize(600, 200);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  row.titleField()->setFocus();
  typeCodePoints(row.titleField(), QString::fromUtf8("Sun \u2600\uFE0F and mail \u2709\uFE0F"));
  const QString text = row.titleField()->toPlainText();
  // Each emoji counts as one sequence together with its selector, so the text holds two.
  ASSERT_EQ(emojiSequencesIn(text).size(), 2);
  for (const auto &[from, length] : emojiSequencesIn(text)) {
    SCOPED_TRACE(text.mid(from, length).toStdString());
    // A list of one family means that the whole sequence, selector included, is drawn from a
    // single face.
    EXPECT_EQ(facesOf(*row.titleField()->document(), from, length), QStringList{colour});
  }
}

// The repeat chip shows its rule's text, as wide as the text up to the
// chip's limit, and ends a longer one in an ellipsis.
TEST_F(AddTaskRowTest, TheRepeatChipShowsItsRule) {
  ProviderContainer container;
  // The wording read below and the row should use the same container, so it is made current before
  // the row is built.
  setCurrentContainer(&container);
  const auto &wording = container.read(ruleWordingEnProvider);
  TaskListAddTaskWidget row({.date = Clock::instance().now(), .color = {}, .onClose = {}});
  row.resize(640, 200);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  for (const char *rule : {"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY;BYDAY=MO,FR",
                           "RRULE:FREQ=MONTHLY;BYDAY=2TU;INTERVAL=3;COUNT=12"}) {
    SCOPED_TRACE(rule);
    const RecurrenceRule r = RecurrenceRule::fromString(QString::fromLatin1(rule));
    row.setRule(r);
    settle();
    QWidget *chip = row.control(QStringLiteral("repeat"));
    ASSERT_NE(chip, nullptr);
    QLabel *label = nullptr;
    for (QLabel *l : chip->findChildren<QLabel *>())
      if (l->text() == r.toText(*wording))
        label = l;
    ASSERT_NE(label, nullptr) << "the chip does not hold the rule's text";
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    // A short text must fit in full, while a long one need only fill the limit: with a limit of
    // 200, a text of 80 needs 80 and one of 300 needs 200.
    EXPECT_GE(label->width(), std::min(textWidth, label->maximumWidth())) << label->width();
    EXPECT_GT(label->visibleRegion().boundingRect().width(), 0);
    QWidget *remove = row.control(QStringLiteral("removeRepeat"));
    ASSERT_NE(remove, nullptr);
    // Both rectangles are mapped into the row's coordinates, as positions relative to different
    // parents cannot be compared.
    const QRect removeAt(remove->mapTo(&row, QPoint(0, 0)), remove->size());
    const QRect labelAt(label->mapTo(&row, QPoint(0, 0)), label->size());
    EXPECT_FALSE(removeAt.intersects(labelAt)) << "the remove button lies over the rule's text";
    const QRect chipAt(chip->mapTo(&row, QPoint(0, 0)), chip->size());
    EXPECT_TRUE(chipAt.contains(labelAt.united(removeAt))) << "the chip cuts its content";
  }
  row.hide();
  // The container is a local, so the global pointer to it is cleared before it goes out of scope.
  setCurrentContainer(nullptr);
}

} // namespace
} // namespace zarizo::test
