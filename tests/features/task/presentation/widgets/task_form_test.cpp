// The full task form: its values, and what Save writes.
#include "features/task/application/task_world.h"
#include "features/task/presentation/widgets/mobile_task_edit_widget.h"

#include "config/theme/theme_context.h"

namespace zarizo::test {
namespace {

MobileTaskEditState form(MobileTaskEditParams p, const QDateTime &now, UserEntity user = {}) {
  user.id = QStringLiteral("user-1");
  return MobileTaskEditState(std::move(p), std::move(user), now, RuleWordingEn::create());
}

TEST(TaskForm, TheSuggestedTitleIsTheHintAndTheSavedTitle) {
  MobileTaskEditParams p;
  p.selectedDate = at(2025, 12, 8, 10, 7);
  p.titleHint = QStringLiteral("Reply to Ada");
  MobileTaskEditState s = form(p, at(2025, 12, 8, 10, 7));
  EXPECT_TRUE(s.isSavable());
  EXPECT_EQ(s.startDate, at(2025, 12, 8, 10, 15));
  EXPECT_EQ(s.endDate, at(2025, 12, 8, 11, 15));
  s.setTitle(QStringLiteral("x"));
  EXPECT_FALSE(s.titleMaxLines);
  s.setTitle(QString());
  EXPECT_EQ(s.titleMaxLines, 1);
  EXPECT_EQ(s.titleHint, QStringLiteral("Reply to Ada"));
  const auto request = s.saveRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->task.storedTitle, QStringLiteral("Reply to Ada"));
  EXPECT_EQ(request->task.status, TaskStatus::none);
  EXPECT_FALSE(request->options.originalTask);

  MobileTaskEditParams bare;
  bare.selectedDate = at(2025, 12, 8, 10);
  MobileTaskEditState untitled = form(bare, at(2025, 12, 8, 10));
  EXPECT_FALSE(untitled.isSavable());
  EXPECT_FALSE(untitled.saveRequest());
}

TEST(TaskForm, AOneDayAllDayRangeSavesToTheNextMidnight) {
  MobileTaskEditParams p;
  p.isAllDay = true;
  p.startDate = at(2025, 12, 8);
  p.endDate = at(2025, 12, 9);
  p.selectedDate = at(2025, 12, 8);
  p.title = QStringLiteral("Day off");
  MobileTaskEditState s = form(p, at(2025, 12, 6, 9));
  EXPECT_EQ(s.endDate, at(2025, 12, 8));
  const auto request = s.saveRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(*request->task.storedEndAt, at(2025, 12, 9));
  EXPECT_EQ(request->options.selectedEndDate, at(2025, 12, 9));
  EXPECT_EQ(request->task.recurrenceEndAt, at(2025, 12, 8));
}

TEST(TaskForm, LengthsAllDayAndMovesOfATimedTask) {
  UserEntity user;
  user.defaultAllDayTaskReminderType = TaskReminderOptionType::nineHoursAfter;
  MobileTaskEditParams p;
  p.selectedDate = at(2025, 12, 8, 10);
  p.startDate = at(2025, 12, 8, 10);
  p.endDate = at(2025, 12, 8, 11);
  std::vector<bool> allDayReports;
  p.onAllDayChanged = [&](bool v) { allDayReports.push_back(v); };
  MobileTaskEditState s = form(p, at(2025, 12, 8, 9), user);
  EXPECT_EQ(s.selectedLength(), 60);
  s.chooseLength(90);
  EXPECT_EQ(s.endDate, at(2025, 12, 8, 11, 30));
  EXPECT_EQ(MobileTaskEditState::lengthText(75), QStringLiteral("1h 15m"));
  EXPECT_EQ(MobileTaskEditState::lengthText(45), QStringLiteral("45m"));
  EXPECT_EQ(MobileTaskEditState::lengthText(120), QStringLiteral("2h"));
  s.setStartDateTime(at(2025, 12, 9, 14));
  EXPECT_EQ(s.endDate, at(2025, 12, 9, 15, 30)) << "the length is kept";
  s.setEndDateTime(at(2025, 12, 9, 13));
  EXPECT_EQ(s.startDate, at(2025, 12, 9, 12));
  EXPECT_TRUE(s.reminders.isEmpty());
  s.toggleAllDay();
  EXPECT_EQ(s.startDate, at(2025, 12, 9));
  ASSERT_EQ(s.reminders.size(), 1) << "the all-day default replaces the reminders";
  EXPECT_EQ(s.reminders[0].minutes, -540);
  EXPECT_EQ(s.reminderMenuOptions().size(), 2u);
  s.toggleAllDay();
  EXPECT_EQ(s.startDate, at(2025, 12, 9, 12));
  EXPECT_EQ(s.endDate, at(2025, 12, 9, 13));
  EXPECT_EQ(allDayReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(s.chooseReminder(TaskReminderOptionType::tenMinutesBefore));
  EXPECT_FALSE(s.chooseReminder(TaskReminderOptionType::tenMinutesBefore));
  EXPECT_EQ(s.reminders.last(), (EventReminderEntity{QStringLiteral("popup"), 10}));
}

TEST(TaskForm, AnUnscheduledTaskHasNoDatesAndSetDateStartsAllDayAtMidnight) {
  ScopedVirtualClock clock(QDateTime(QDate(2025, 12, 8), QTime(10, 7)).toMSecsSinceEpoch());
  MobileTaskEditParams p;
  p.selectedDate = at(2025, 12, 8, 10);
  p.title = QStringLiteral("Someday");
  p.isAllDay = true;
  MobileTaskEditState s = form(p, at(2025, 12, 8, 10, 7));
  s.setRule(RecurrenceRule::fromString("RRULE:FREQ=DAILY;COUNT=3"));
  s.setUnscheduled();
  auto request = s.saveRequest();
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->task.storedStartAt);
  EXPECT_FALSE(request->task.storedEndAt);
  EXPECT_EQ(request->task.recurrenceEndAt, at(3000, 1, 1));
  s.setDate();
  EXPECT_FALSE(s.isUnscheduled);
  EXPECT_EQ(s.startDate, at(2025, 12, 8));
  EXPECT_EQ(s.endDate, at(2025, 12, 9));
  request = s.saveRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(*request->task.storedStartAt, at(2025, 12, 8));
  EXPECT_EQ(*request->task.storedEndAt, at(2025, 12, 10));
  EXPECT_EQ(request->task.recurrenceEndAt, at(2025, 12, 10)) << "the last of three daily occurrences";

  MobileTaskEditParams timed;
  timed.selectedDate = at(2025, 12, 8, 10);
  MobileTaskEditState t = form(timed, at(2025, 12, 8, 10, 7));
  t.setUnscheduled();
  t.setDate();
  EXPECT_EQ(t.startDate, at(2025, 12, 8, 10, 15));
  EXPECT_EQ(t.endDate, at(2025, 12, 8, 11, 15));
}

class TaskFormSaveTest : public TaskWorld {
protected:
  void SetUp() override {
    TaskWorld::SetUp();
    ThemeContext::install();
  }
};

TEST_F(TaskFormSaveTest, ALinkedMailSavesWithAToastAndARefusalKeepsTheForm) {
  makeCalendar();
  MobileTaskEditParams p;
  p.selectedDate = at(2025, 12, 8, 9);
  p.startDate = at(2025, 12, 8, 9);
  p.endDate = at(2025, 12, 8, 10);
  p.sourceType = CalendarTaskEditSourceType::mail;
  p.tabType = TabType::mail;
  LinkedMailEntity mail;
  mail.title = QStringLiteral("Quarterly numbers");
  mail.hostMail = QStringLiteral("ada@example.com");
  mail.messageId = QStringLiteral("m-1");
  p.linkedMail = mail;
  MobileTaskEditWidget w(p);
  w.state().setTitle(QStringLiteral("Answer the numbers"));
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/tasks"),
                    FakeResponse::json(R"({"message":"boom"})", 500));
  awaitTask(w.save());
  EXPECT_EQ(toasts_, QStringList{QString::fromLatin1(TaskActionTexts::saveFailed)});
  EXPECT_FALSE(w.isSaving());
  EXPECT_EQ(w.state().title, QStringLiteral("Answer the numbers")) << "the input is still there";
  EXPECT_FALSE(row(w.state().taskId));
  awaitTask(w.save());
  const auto stored = row(w.state().taskId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(toasts_.last(), QString::fromLatin1(TaskActionTexts::created));
  EXPECT_EQ((*stored)["linked_mails"].size(), 1u);
}

} // namespace
} // namespace zarizo::test
