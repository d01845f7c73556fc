#include "task_world.h"

namespace zarizo::test {
namespace {

class TaskReminderTest : public TaskWorld {
protected:
  TaskEntity withReminders(TaskEntity t, std::vector<int> minutes) {
    std::vector<TaskEventReminder> list;
    for (int m : minutes)
      list.push_back(TaskEventReminder{QStringLiteral("popup"), m});
    t.reminders = makeSharedList(std::move(list));
    return t;
  }
  std::vector<TaskCalendarReminderRow> rowsOf(const std::vector<TaskEntity> &tasks) {
    return makeCalendar().reminderRows(tasks, user(), QStringLiteral("device-1"), Clock::instance().now());
  }
};

TEST_F(TaskReminderTest, OneOffTaskGivesTheRowsStillAhead) {
  const QDateTime now = Clock::instance().now();
  const TaskEntity soon =
      withReminders(task(QStringLiteral("soon"), now.addSecs(600), now.addSecs(1200)), {5, 15});
  const auto rows = rowsOf({soon});
  ASSERT_EQ(rows.size(), 1u) << "the 15-minute reminder is already past";
  const TaskCalendarReminderRow &r = rows.front();
  EXPECT_EQ(r.id, userId_ + QStringLiteral("soon5"));
  EXPECT_EQ(r.targetDateTime, now.addSecs(300).toUTC());
  EXPECT_EQ(r.targetDateTime.timeSpec(), Qt::UTC);
  EXPECT_EQ(r.calendarId, QStringLiteral("taskCalendarId"));
  EXPECT_EQ(r.provider, QStringLiteral("task"));
  EXPECT_EQ(Utils::decryptSaltedAes(r.title, kTaskPassphrase), QStringLiteral("Task soon"));
  const Json j = r.toJson();
  EXPECT_EQ(j.size(), 17u);
  EXPECT_TRUE(j["target_date_time"].get<std::string>().ends_with("Z"));
}

TEST_F(TaskReminderTest, SeriesGiveOccurrenceRowsWithinTwentyEightDays) {
  const QDateTime now = Clock::instance().now();
  const QDateTime nine = QDateTime(now.date().addDays(1), QTime(9, 0));
  TaskEntity daily =
      withReminders(task(QStringLiteral("daily"), nine, nine.addSecs(1800), "RRULE:FREQ=DAILY"), {30});
  daily.excludedRecurrenceDate = makeSharedList<QDateTime>({nine.addDays(2).toUTC()});
  TaskEntity closed = task(QStringLiteral("closed"), nine.addDays(4), nine.addDays(4).addSecs(1800));
  closed.recurringTaskId = QStringLiteral("daily");
  closed.status = TaskStatus::done;
  const auto rows = rowsOf({daily, closed});

  struct Case {
    const char *name;
    int expectedCount;
  };
  // Days 1..28 ahead (the horizon is included) less the excluded and the done day.
  int within = 0;
  for (int d = 1; d <= 28; ++d)
    if (nine.addDays(d - 1) <= now.addMSecs(CalendarTaskListController::reminderHorizonMs))
      ++within;
  EXPECT_EQ(static_cast<int>(rows.size()), within - 2);
  for (const TaskCalendarReminderRow &r : rows) {
    EXPECT_EQ(r.eventId, QStringLiteral("daily"));
    EXPECT_EQ(r.id, userId_ + QStringLiteral("daily") + QString::number(r.startDate.toMSecsSinceEpoch()) +
                        QStringLiteral("30"));
    EXPECT_NE(r.startDate, nine.addDays(2));
    EXPECT_NE(r.startDate.date(), nine.addDays(4).date());
    EXPECT_EQ(r.endDate, r.startDate.addSecs(1800));
  }

  const struct {
    int startsInDays;
    bool hasRows;
  } horizon[] = {{29, false}, {27, true}};
  for (const auto &h : horizon) {
    const QDateTime s = now.addDays(h.startsInDays);
    const TaskEntity later =
        withReminders(task(QStringLiteral("later"), s, s.addSecs(600), "RRULE:FREQ=DAILY"), {10});
    EXPECT_EQ(!rowsOf({later}).empty(), h.hasRows) << h.startsInDays;
  }
}

TEST_F(TaskReminderTest, AllDayRowsEndOnTheirLastDay) {
  const QDate day = Clock::instance().now().date().addDays(3);
  const struct {
    int days;
    QDate lastDay;
  } cases[] = {{1, day}, {3, day.addDays(2)}};
  for (const auto &c : cases) {
    TaskEntity t = withReminders(
        task(QStringLiteral("allday"), day.startOfDay(), day.addDays(c.days).startOfDay()), {60});
    t.storedIsAllDay = true;
    const auto rows = rowsOf({t});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().endDate, c.lastDay.startOfDay()) << c.days;
  }
}

TEST_F(TaskReminderTest, UploadsKeepTheLatestRowsOfEachKind) {
  BackendJson device = BackendJson::object();
  device["id"] = (userId_ + QStringLiteral("-device-1")).toStdString();
  device["user_id"] = userId_.toStdString();
  device["linked_google_calendars"] = BackendJson::array({"cal-1"});
  device["linked_outlook_mails"] = BackendJson::array();
  fake_->seedRows(QStringLiteral("notifications"), BackendJson::array({device}));
  const TaskNotificationLinks links{device["id"].get<std::string>().c_str(), {QStringLiteral("cal-1")}, {}};

  auto reminderRow = [this](const char *id, const char *calendar) {
    Json r = Json::object();
    r["id"] = id;
    r["user_id"] = userId_.toStdString();
    r["calendar_id"] = calendar;
    return r;
  };
  ReminderUploadWriter &writer = ReminderUploadWriter::instance();
  writer.saveReminders(false, links, {reminderRow("task-a", "taskCalendarId")}, userId_);
  writer.saveReminders(true, links, {reminderRow("event-b", "cal-1")}, userId_);
  writer.saveReminders(false, links, {reminderRow("task-c", "taskCalendarId")}, userId_);
  (void)QTest::qWaitFor([&] { return writer.idle(); }, 3000);
  clock_->advance(ReminderUploadWriter::windowMs);
  (void)QTest::qWaitFor(
      [&] { return writer.idle() && fake_->rows(QStringLiteral("calendar_reminder")).size() == 2; }, 3000);

  QStringList stored;
  for (const BackendJson &r : fake_->rows(QStringLiteral("calendar_reminder")))
    stored << QString::fromStdString(r["id"].get<std::string>());
  stored.sort();
  EXPECT_EQ(stored, (QStringList{QStringLiteral("event-b"), QStringLiteral("task-c")}))
      << "the event rows were not dropped by the task call after them";
}

// Also when the backend stopped taking the session just before: the
// device's row is read and the rows written after the one refresh.
TEST_F(TaskReminderTest, CalendarChangesUploadThisMonthsRowsAfterTheDebounce) {
  BackendJson device = BackendJson::object();
  device["id"] = (userId_ + QStringLiteral("-device-1")).toStdString();
  device["user_id"] = userId_.toStdString();
  device["linked_google_calendars"] = BackendJson::array({"cal-1"});
  fake_->seedRows(QStringLiteral("notifications"), BackendJson::array({device}));
  CalendarTaskListController &calendar = makeCalendar();
  struct Case {
    const char *id;
    bool sessionExpired;
  } cases[] = {{"r1", false}, {"r2", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    if (c.sessionExpired)
      fake_->expireAccessTokens();
    const QString id = QString::fromLatin1(c.id);
    const QDateTime start = Clock::instance().now().addSecs(7200);
    awaitTask(calendar.saveTask(withReminders(task(id, start, start.addSecs(3600)), {15}), std::nullopt,
                                std::nullopt, std::nullopt));
    const auto uploaded = [&] {
      for (const BackendJson &r : fake_->rows(QStringLiteral("calendar_reminder")))
        if (r["id"] == (userId_ + id + QStringLiteral("15")).toStdString())
          return r["calendar_id"] == "taskCalendarId";
      return false;
    };
    (void)QTest::qWaitFor(
        [&] {
          return Debounce::instance().isPending(
              QString::fromLatin1(CalendarTaskListController::reminderDebounceKey));
        },
        3000);
    // The confirmed save may arm the debounce again after the first advance.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          if (Debounce::instance().isPending(
                  QString::fromLatin1(CalendarTaskListController::reminderDebounceKey)))
            clock_->advance(CalendarTaskListController::reminderDebounceMs);
          return uploaded();
        },
        3000));
  }
  EXPECT_EQ(fake_->rows(QStringLiteral("calendar_reminder")).size(), 2u);
}

} // namespace
} // namespace zarizo::test
