#include "task_world.h"

namespace zarizo::test {
namespace {

QString utcRuleTime(const QDateTime &t) {
  return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

std::vector<BackendJson> others(const std::vector<BackendJson> &rows, const char *id) {
  std::vector<BackendJson> out;
  for (const BackendJson &r : rows)
    if (r.value("id", std::string()) != id)
      out.push_back(r);
  return out;
}

struct EditCase {
  const char *name;
  RecurringTaskEditType scope;
  const char *rule;
  QDate occurrenceDay; // the shown occurrence the user changed
  int moveDays;        // and how far it was moved (one hour later as well)
  bool failFirstWrite;
  std::function<void(const std::vector<BackendJson> &rows, const BackendJson &series,
                     const TaskEntity &occurrence)>
      check;
};

class RecurringEditTest : public TaskWorld, public ::testing::WithParamInterface<EditCase> {};

TEST_P(RecurringEditTest, ScopesWriteTheirRows) {
  const EditCase &c = GetParam();
  // Monday 8 December 2025, 09:00 to 10:00.
  seed({task(QStringLiteral("series"), at(2025, 12, 8, 9), at(2025, 12, 8, 10), c.rule)});
  TaskListController &list = makeList();
  awaitTask(list.refresh());
  const auto found =
      std::find_if(list.tasksOnView().begin(), list.tasksOnView().end(), [&](const TaskEntity &t) {
        return t.editedStartTime && t.editedStartTime->date() == c.occurrenceDay;
      });
  ASSERT_NE(found, list.tasksOnView().end());
  const TaskEntity occurrence = *found;

  TaskChanges moved;
  moved.startAt = occurrence.editedStartTime->addDays(c.moveDays).addSecs(3600);
  moved.endAt = occurrence.editedEndTime->addDays(c.moveDays).addSecs(3600);
  if (c.failFirstWrite)
    fake_->scriptOnce("POST", QStringLiteral("/rest/v1/tasks"),
                      FakeResponse::json(R"({"message":"boom"})", 500));
  scope_ = c.scope;
  const bool ok = awaitTask(list.saveTask(occurrence.copyWith(moved), occurrence, occurrence.editedEndTime,
                                          occurrence.editedStartTime));
  EXPECT_EQ(ok, !c.failFirstWrite);
  const auto series = row(QStringLiteral("series"));
  ASSERT_TRUE(series);
  c.check(fake_->rows(QStringLiteral("tasks")), *series, occurrence);
}

const EditCase kCases[] = {
    {"FollowingFromTheFourthOfACountedSeries", RecurringTaskEditType::thisAndFollowingTasks,
     "RRULE:FREQ=DAILY;COUNT=10", QDate(2025, 12, 11), 0, false,
     [](const std::vector<BackendJson> &rows, const BackendJson &series, const TaskEntity &) {
       EXPECT_EQ(series["rrule"], "RRULE:FREQ=DAILY;COUNT=3");
       ASSERT_EQ(rows.size(), 2u);
       const BackendJson fresh = others(rows, "series").front();
       EXPECT_EQ(fresh["rrule"], "RRULE:FREQ=DAILY;COUNT=10");
       EXPECT_EQ(fresh["start_at"], record_json::isoUtc(at(2025, 12, 11, 10)).toStdString());
       EXPECT_TRUE(fresh["recurring_task_id"].is_null());
     }},
    {"FollowingFromTheFirstOccurrenceEndsTheOldSeries", RecurringTaskEditType::thisAndFollowingTasks,
     "RRULE:FREQ=WEEKLY;BYDAY=MO", QDate(2025, 12, 8), 0, false,
     [](const std::vector<BackendJson> &rows, const BackendJson &series, const TaskEntity &) {
       EXPECT_EQ(series["status"], "cancelled");
       EXPECT_EQ(series["end_at"], series["start_at"]);
       ASSERT_EQ(rows.size(), 2u);
       EXPECT_EQ(others(rows, "series").front()["rrule"], "RRULE:FREQ=WEEKLY;BYDAY=MO");
     }},
    {"FollowingOnAnOpenSeriesEndsItAtThePreviousOccurrence", RecurringTaskEditType::thisAndFollowingTasks,
     "RRULE:FREQ=WEEKLY;BYDAY=MO", QDate(2025, 12, 22), 0, false,
     [](const std::vector<BackendJson> &, const BackendJson &series, const TaskEntity &) {
       EXPECT_EQ(QString::fromStdString(series["rrule"].get<std::string>()),
                 QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=") + utcRuleTime(at(2025, 12, 15, 9)) +
                     QStringLiteral(";BYDAY=MO"));
     }},
    {"AllMovesTheSeriesToTheNewWeekday", RecurringTaskEditType::allTasks, "RRULE:FREQ=WEEKLY;BYDAY=MO",
     QDate(2025, 12, 15), 2, false,
     [](const std::vector<BackendJson> &rows, const BackendJson &series, const TaskEntity &) {
       ASSERT_EQ(rows.size(), 1u);
       EXPECT_EQ(series["rrule"], "RRULE:FREQ=WEEKLY;BYDAY=WE");
       EXPECT_EQ(series["start_at"], record_json::isoUtc(at(2025, 12, 10, 10)).toStdString());
     }},
    {"ThisOnlyDetachesTheOccurrence", RecurringTaskEditType::thisTaskOnly, "RRULE:FREQ=WEEKLY;BYDAY=MO",
     QDate(2025, 12, 15), 0, false,
     [](const std::vector<BackendJson> &rows, const BackendJson &series, const TaskEntity &occurrence) {
       ASSERT_EQ(rows.size(), 2u);
       const BackendJson detached = others(rows, "series").front();
       EXPECT_EQ(detached["id"], occurrence.idText().toStdString()) << "it keeps the id it was shown under";
       EXPECT_EQ(detached["recurring_task_id"], "series");
       EXPECT_TRUE(detached["rrule"].is_null());
       EXPECT_EQ(series["excluded_recurrence_date"],
                 Json::array({record_json::isoUtc(at(2025, 12, 15, 9)).toStdString()}));
       EXPECT_EQ(series["edited_recurrence_task_ids"], Json::array({occurrence.idText().toStdString()}));
     }},
    {"AFailedNewSeriesLeavesTheOldOneWhole", RecurringTaskEditType::thisAndFollowingTasks,
     "RRULE:FREQ=DAILY;COUNT=10", QDate(2025, 12, 11), 0, true,
     [](const std::vector<BackendJson> &rows, const BackendJson &series, const TaskEntity &) {
       ASSERT_EQ(rows.size(), 1u);
       EXPECT_EQ(series["rrule"], "RRULE:FREQ=DAILY;COUNT=10");
       EXPECT_EQ(series["status"], "none");
     }},
};

INSTANTIATE_TEST_SUITE_P(Scopes, RecurringEditTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EditCase> &info) { return info.param.name; });

} // namespace
} // namespace zarizo::test
