#include "features/common/task_domain/task_entity.h"

#include "config/core/global_notifiers.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

const char *kRow =
    R"({"id":"t1","owner_id":"u1","title":"Plan","description":"","created_at":"2025-09-10T08:00:00.000Z",
 "updated_at":null,"start_at":"2025-09-13T06:00:00+02:00","end_at":"2025-09-13T07:00:00.000Z","rrule":"RRULE:FREQ=DAILY;COUNT=3",
 "linked_mails":[],"linked_messages":[],"status":"archived","recurrence_end_at":null,"background_color":"#f44336"})";

class TaskEntityTest : public ::testing::Test {
protected:
  void SetUp() override { Utils::setEncryptionPassphrase(QStringLiteral("test-passphrase")); }
};

TEST_F(TaskEntityTest, LocalAndBackendFormsOfTheRow) {
  const TaskEntity task = TaskEntity::fromJson(Json::parse(kRow), true);
  EXPECT_EQ(task.storedTitle, QStringLiteral("Plan"));
  EXPECT_EQ(task.status, TaskStatus::none) << "an unknown status reads as none";
  EXPECT_EQ(task.storedStartAt->toUTC(), QDateTime(QDate(2025, 9, 13), QTime(4, 0), Qt::UTC));

  const Json local = task.toJson(true);
  std::vector<std::string> keys;
  for (auto it = local.begin(); it != local.end(); ++it)
    keys.push_back(it.key());
  const std::vector<std::string> expected{"id",
                                          "owner_id",
                                          "title",
                                          "description",
                                          "created_at",
                                          "updated_at",
                                          "start_at",
                                          "end_at",
                                          "is_all_day",
                                          "rrule",
                                          "recurring_task_id",
                                          "linked_event",
                                          "linked_mails",
                                          "linked_messages",
                                          "status",
                                          "recurrence_end_at",
                                          "excluded_recurrence_date",
                                          "edited_recurrence_task_ids",
                                          "reminders",
                                          "background_color"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(local["title"], "Plan");
  EXPECT_TRUE(local["description"].is_null()) << "the empty text is written as null";
  EXPECT_TRUE(local["is_all_day"].is_null());
  EXPECT_EQ(local["start_at"], "2025-09-13T04:00:00.000Z");
  EXPECT_EQ(local["rrule"], "RRULE:FREQ=DAILY;COUNT=3");
  EXPECT_EQ(local["reminders"], Json::array()) << "a read task always has its lists";
  EXPECT_EQ(local["background_color"], "#f44336");

  const Json a = task.toJson(false);
  const Json b = task.toJson(false);
  EXPECT_NE(a["title"], "Plan");
  EXPECT_NE(a["title"], b["title"]) << "every encryption is salted";
  EXPECT_EQ(TaskEntity::fromJson(a, false).storedTitle, QStringLiteral("Plan"));
}

TEST_F(TaskEntityTest, ConstructedTaskWritesAbsentListsAsNull) {
  TaskEntity task;
  task.id = QStringLiteral("t2");
  const Json j = task.toJson(true);
  EXPECT_TRUE(j["reminders"].is_null());
  EXPECT_TRUE(j["excluded_recurrence_date"].is_null());
  EXPECT_EQ(j["linked_mails"], Json::array());
  EXPECT_EQ(TaskEntity::fromJson(j, true).toJson(true)["reminders"], Json::array());
}

TEST_F(TaskEntityTest, BadRowsThrow) {
  const char *rows[] = {R"({"id":5})", R"({"id":"x","start_at":"yesterday"})",
                        R"({"id":"x","rrule":"RRULE:FREQ=SOMETIMES"})",
                        R"({"id":"x","title":"not-ciphertext"})", R"({"id":"x","linked_event":7})"};
  for (const char *row : rows)
    EXPECT_ANY_THROW(TaskEntity::fromJson(Json::parse(row), false)) << row;
}

TEST_F(TaskEntityTest, CopyRulesAndEquality) {
  const TaskEntity task = TaskEntity::fromJson(Json::parse(kRow), true);
  TaskChanges none;
  const TaskEntity same = task.copyWith(none);
  EXPECT_EQ(same, task);
  EXPECT_TRUE(same.doNotApplyDateOffset);

  TaskChanges removeRule;
  removeRule.rrule = RecurrenceRule::fromString("RRULE:FREQ=WEEKLY");
  removeRule.removeRrule = true;
  EXPECT_FALSE(task.copyWith(removeRule).hasRule());

  TaskEntity detached = task;
  detached.recurringTaskId = QStringLiteral("series");
  TaskChanges keep;
  EXPECT_EQ(detached.copyWith(keep).recurringTaskId, QStringLiteral("series"));
  keep.removeRecurringTaskId = true;
  EXPECT_FALSE(detached.copyWith(keep).recurringTaskId);

  EXPECT_FALSE(TaskEntity::fromJson(Json::parse(kRow), true) == TaskEntity::fromJson(Json::parse(kRow), true))
      << "lists compare by identity, so two readings differ";
}

} // namespace
} // namespace zarizo
