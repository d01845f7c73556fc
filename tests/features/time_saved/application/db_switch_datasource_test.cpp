#include "config/database/local_db.h"
#include "features/time_saved/infrastructure/db_user_action_switch_datasource.h"
#include "platform/json/json.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

class DbSwitchSource : public ::testing::Test {
protected:
  void SetUp() override {
    const QString folder = test::freshDir(QStringLiteral("switch-store"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    source_ = std::make_unique<DbUserActionSwitchDatasource>([this]() -> LocalDb & { return *db_; });
  }
  void store(const QString &text) {
    awaitTask(
        db_->computeCacheWithDatabaseWithArg(cache::Entries{{DbUserActionSwitchDatasource::cacheKey, text}}));
    awaitTask(db_->flushCache());
  }
  std::vector<UserActionSwitchCountEntity> fetch() {
    return awaitTask(source_->fetchUserActionSwitchList(QDateTime::currentDateTime(), std::nullopt));
  }

  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::unique_ptr<DbUserActionSwitchDatasource> source_;
};

TEST_F(DbSwitchSource, ReadsTheCachedCountsAndNothingWithoutAnEntry) {
  EXPECT_TRUE(fetch().empty());
  store(QStringLiteral(R"([{"count": 3, "total_low_focus_duration": 12.5,
      "prev_action": {"id": "a", "type": "task", "identifier": "sam@example.com"},
      "next_action": {"id": "b", "type": "calendar", "o_auth_type": "google"}}])"));
  const auto list = fetch();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].count, 3);
  EXPECT_DOUBLE_EQ(list[0].totalLowFocusDuration, 12.5);
  EXPECT_EQ(list[0].prevAction.type, UserActionType::task);
}

// Deeper than the JSON reader takes, in a member the record never reads.
TEST_F(DbSwitchSource, AnEntryNestedTooDeepFailsToRead) {
  const std::string deep = std::string(json::maxDepth + 1, '[') + std::string(json::maxDepth + 1, ']');
  store(QString::fromStdString(R"([{"count": 3, "total_low_focus_duration": 12.5, "extra": )" + deep + R"(,
      "prev_action": {"id": "a", "type": "task"}, "next_action": {"id": "b", "type": "calendar"}}])"));
  EXPECT_THROW(fetch(), JsonFormatError);
}

TEST_F(DbSwitchSource, AnEntryThatDoesNotReadFailsAndNothingIsStoredHere) {
  store(QStringLiteral(R"({"count": 3})"));
  EXPECT_THROW(fetch(), JsonFormatError);
  EXPECT_THROW(awaitTask(source_->saveUserActionSwitch(UserActionSwitchEntity{})),
               LocalSwitchStoreUnsupported);
}

} // namespace
} // namespace zarizo
