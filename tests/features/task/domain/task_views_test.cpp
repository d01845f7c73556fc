#include "features/common/task_domain/task_entity.h"
#include "features/common/task_domain/task_types.h"

#include "config/core/global_notifiers.h"
#include "features/common/sample/sample_state.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zarizo {
namespace {

// These cases run in a zone with daylight-saving changes.
const bool kBerlin = [] {
  qputenv("TZ", "Europe/Berlin");
  tzset();
  return true;
}();

QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

TaskEntity timed(const QDateTime &start, const QDateTime &end) {
  TaskEntity t;
  t.id = QStringLiteral("t");
  t.storedStartAt = start;
  t.storedEndAt = end;
  return t;
}

class TaskViewsTest : public ::testing::Test {
protected:
  void SetUp() override { authStateListenable().setValue(true); }
  void TearDown() override { authStateListenable().setValue(false); }
};

TEST_F(TaskViewsTest, ReminderOptionTitles) {
  using O = TaskReminderOptionType;
  struct Case {
    O option;
    bool allDay;
    const char *title;
  } cases[] = {
      {O::none, false, "None"},
      {O::atTheStart, false, "At the start of event"},
      {O::fiveMinutesBefore, false, "5 minutes before"},
      {O::thirtyMinutesBefore, false, "30 minutes before"},
      {O::hourBefore, false, "1 hour before"},
      {O::dayBefore, false, "1 day before"},
      {O::custom, false, "Custom..."},
      {O::fifteenHoursBefore, true, "1 day before at 9:00 AM"},
      {O::nineHoursAfter, true, "On day of event at 9:00 AM"},
      {O::fiveMinutesBefore, true, "1 day before at 11:55 PM"},
      {O::dayBefore, true, "1 day before at midnight"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TaskReminderOptionTypeX::getSelectionOptionTitle(c.option, c.allDay),
              QString::fromLatin1(c.title))
        << TaskReminderOptionTypeX::name(c.option).toStdString() << (c.allDay ? " all-day" : " timed");
}

TEST_F(TaskViewsTest, DaysOfATaskAcrossTheClockChange) {
  // 26 October 2025 has 25 hours here: stepping by 24 hours would give that
  // day twice.
  const TaskEntity task = timed(local(2025, 10, 25, 22), local(2025, 10, 27, 1));
  const QList<QDate> expected{QDate(2025, 10, 25), QDate(2025, 10, 26), QDate(2025, 10, 27)};
  EXPECT_EQ(task.editedDateOnlyList(), expected);
}

TEST_F(TaskViewsTest, LongTasksAndOccurrenceIdentities) {
  struct Case {
    QDateTime start, end;
    bool allDay;
    bool isLong;
  } cases[] = {
      {local(2025, 9, 13, 22), local(2025, 9, 14, 23, 30), false, true},
      {local(2025, 9, 13, 22), local(2025, 9, 14, 21), false, false},
      {local(2025, 9, 13), local(2025, 9, 16), true, false},
  };
  for (const Case &c : cases) {
    TaskEntity t = timed(c.start, c.end);
    t.storedIsAllDay = c.allDay;
    EXPECT_EQ(t.isLongDurationTask(), c.isLong) << c.start.toString().toStdString();
  }
  TaskEntity occurrence = timed(local(2025, 9, 13, 9), local(2025, 9, 13, 10));
  occurrence.rrule = std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString("RRULE:FREQ=DAILY"));
  occurrence.editedStartTime = local(2025, 9, 15, 9);
  EXPECT_EQ(occurrence.getEditedUniqueId(), QStringLiteral("t@2025-09-15 09:00:00.000"));
  const TaskEntity longOne = timed(local(2025, 9, 13, 22), local(2025, 9, 15, 1));
  EXPECT_EQ(longOne.getEditedUniqueId(local(2025, 9, 14, 12)), QStringLiteral("t@2025-09-14 00:00:00.000"));
}

TEST_F(TaskViewsTest, PlainTaskFacadeAndTimes) {
  const TaskEntity task = timed(local(2025, 9, 13, 9), local(2025, 9, 13, 10, 30));
  EXPECT_EQ(task.calendarId(), QStringLiteral("taskCalendarId"));
  EXPECT_EQ(task.calendarType(), QStringLiteral("task"));
  EXPECT_EQ(task.calendarMail(), QStringLiteral("task"));
  EXPECT_FALSE(task.conferenceLink());
  EXPECT_EQ(task.getTimeString(local(2025, 9, 13)), QStringLiteral("9 AM - 10:30 AM"));
  const TaskEntity twoDays = timed(local(2025, 9, 13, 9), local(2025, 9, 14, 10));
  EXPECT_EQ(twoDays.getTimeString(local(2025, 9, 13)),
            QStringLiteral("Sat, Sep 13, 2025 \u2022 9 AM - Sun, Sep 14, 2025 \u2022 10 AM"));
  TaskEntity nothing;
  EXPECT_EQ(nothing.startDate(), taskNoDate());
  EXPECT_TRUE(nothing.isUnscheduled());
  EXPECT_TRUE(nothing.isInDay());
  EXPECT_EQ(nothing.uniqueId(), QString());
}

TEST_F(TaskViewsTest, SignedOutTimesCarryTheSampleOffset) {
  const TaskEntity task = timed(QDateTime(QDate(2025, 9, 13), QTime(6, 0), Qt::UTC), local(2025, 9, 13, 9));
  EXPECT_EQ(*task.startAt(), task.storedStartAt->toLocalTime());
  authStateListenable().setValue(false);
  EXPECT_EQ(task.startAt()->toMSecsSinceEpoch(),
            task.storedStartAt->toMSecsSinceEpoch() + dateOffset().count());
  TaskChanges none;
  EXPECT_EQ(*task.copyWith(none).startAt(), *task.storedStartAt) << "a copy shows its stored time";
}

TEST_F(TaskViewsTest, LabelRoutes) {
  EXPECT_EQ((TaskLabelEntity{TaskLabelType::color, QStringLiteral("#f44336")}.route()),
            QStringLiteral("color#f44336"));
  EXPECT_EQ(TaskLabelEntity{}.route(), QStringLiteral("all"));
}

// The stored colour names keep their mixed spelling; alpha plays no part;
// a colour outside the palette is named by its hex text.
TEST(TaskColorNameTest, PaletteNamesAndTheHexFallback) {
  const struct {
    QColor color;
    const char *name;
  } cases[] = {
      {QColor(0xF4, 0x43, 0x36), "Red"},        {QColor(0xFF, 0x57, 0x22), "Deep orange"},
      {QColor(0xFF, 0x98, 0x00), "orange"},     {QColor(0xFF, 0xEB, 0x3B), "yellow"},
      {QColor(0x8B, 0xC3, 0x4A), "lightGreen"}, {QColor(0x4C, 0xAF, 0x50), "green"},
      {QColor(0x00, 0x96, 0x88), "teal"},       {QColor(0x03, 0xA9, 0xF4), "lightBlue"},
      {QColor(0x3F, 0x51, 0xB5), "indigo"},     {QColor(0x67, 0x3A, 0xB7), "deepPurple"},
      {QColor(0x9C, 0x27, 0xB0), "purple"},     {QColor(0x79, 0x55, 0x48), "brown"},
      {QColor(0xF4, 0x43, 0x36, 0x80), "Red"},  {QColor(0x12, 0x34, 0x56), "#123456"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TaskColorName::name(c.color), QString::fromLatin1(c.name)) << c.name;
}

} // namespace
} // namespace zarizo
