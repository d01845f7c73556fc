#include "config/core/first_frame_holds.h"
#include "config/database/local_db.h"
#include "features/inbox/infrastructure/db_inbox_datasource.h"
#include "features/inbox/infrastructure/supabase_inbox_datasource.h"
#include "features/inbox/repository/inbox_repository.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zarizo {
namespace {

using test::FakeBackend;

class ZoneScope {
public:
  explicit ZoneScope(const char *zone) : old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (old_.isEmpty())
      qunsetenv("TZ");
    else
      qputenv("TZ", old_);
    tzset();
  }

private:
  QByteArray old_;
};

InboxConfigEntity config(const QString &id, const QString &user, const QDateTime &at) {
  InboxConfigEntity c;
  c.id = id;
  c.userId = user;
  c.dateTime = at;
  c.isRead = true;
  return c;
}

class InboxStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    fake_.defineTable(QStringLiteral("inbox_config"));
    BackendOptions options;
    options.url = fake_.url();
    options.anonKey = fake_.anonKey();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    fake_.createUser(QStringLiteral("ada@example.com"), QStringLiteral("Corr3ct-Horse-Battery"));
    ASSERT_TRUE(awaitTask(client.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                           QStringLiteral("Corr3ct-Horse-Battery")))
                    .ok());
    userId_ = client.auth().currentUser()->id();
    const QString folder = test::freshDir(QStringLiteral("inbox-db"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    repo_ = std::make_unique<InboxRepository>(
        InboxRepository::Sources{{DatasourceType::supabase, std::make_shared<SupabaseInboxDatasource>()},
                                 {DatasourceType::localStore,
                                  std::make_shared<DbInboxDatasource>([db]() -> LocalDb & { return *db; })}});
  }
  void TearDown() override {
    repo_.reset();
    db_.reset();
    BackendClient::disposeInstance();
  }

  FakeBackend fake_;
  QString userId_;
  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::unique_ptr<InboxRepository> repo_;
};

TEST_F(InboxStateTest, DayWindowEndsAtTheNextLocalMidnightAcrossAClockChange) {
  ZoneScope zone("Europe/Berlin");
  const QDate changeDay(2026, 10, 25); // 25 hours long in Berlin
  const auto [start, end] = SupabaseInboxDatasource::dayWindow(changeDay);
  EXPECT_EQ(start.secsTo(end), 25 * 3600);
  struct Row {
    const char *id;
    QDateTime at;
    bool inDay;
  };
  const std::vector<Row> rows{
      {"before", QDateTime(changeDay, QTime(0, 0), Qt::LocalTime).addSecs(-1), false},
      {"first", QDateTime(changeDay, QTime(0, 0), Qt::LocalTime), true},
      {"late", QDateTime(changeDay, QTime(23, 30), Qt::LocalTime), true},
      {"next", QDateTime(changeDay.addDays(1), QTime(0, 0), Qt::LocalTime), false},
  };
  std::vector<InboxConfigEntity> configs;
  for (const Row &r : rows)
    configs.push_back(config(userId_ + QLatin1Char('_') + QLatin1String(r.id), userId_, r.at));
  ASSERT_TRUE(awaitTask(repo_->saveInboxConfig(configs)).isRight());
  EXPECT_EQ(fake_.requestsTo(QStringLiteral("/rest/v1/inbox_config")).size(), 1u); // one upsert for all rows
  auto got = awaitTask(repo_->fetchInboxConfig(userId_, std::nullopt, changeDay));
  ASSERT_TRUE(got.isRight());
  QStringList ids;
  for (const auto &c : got.value())
    ids << c.id;
  for (const Row &r : rows)
    EXPECT_EQ(ids.contains(userId_ + QLatin1Char('_') + QLatin1String(r.id)), r.inDay) << r.id;
}

TEST_F(InboxStateTest, AnotherUsersRowIsRefusedAndNothingIsStored) {
  const QDateTime at(QDate(2026, 12, 15), QTime(9, 0), Qt::LocalTime);
  auto saved = awaitTask(
      repo_->saveInboxConfig({config(QStringLiteral("eve_mail_google_m1"), QStringLiteral("eve"), at)}));
  EXPECT_TRUE(saved.isLeft());
  EXPECT_TRUE(fake_.rows(QStringLiteral("inbox_config")).empty());
}

TEST_F(InboxStateTest, IdListAbsentOrEmptyAsksNothing) {
  for (const std::optional<QStringList> &ids :
       {std::optional<QStringList>(), std::optional<QStringList>(QStringList())}) {
    auto got = awaitTask(repo_->fetchInboxConfig(userId_, ids));
    ASSERT_TRUE(got.isRight());
    EXPECT_TRUE(got.value().empty());
  }
  EXPECT_TRUE(fake_.requestsTo(QStringLiteral("/rest/v1/inbox_config")).empty());
}

TEST_F(InboxStateTest, DayListRoundTripDropsADamagedItem) {
  const QDate day(2026, 12, 15);
  auto none = awaitTask(repo_->fetchCachedInboxes(day));
  ASSERT_TRUE(none.isRight());
  EXPECT_TRUE(none.value().inboxes.empty());

  InboxFetchListEntity list;
  InboxEntity a;
  a.id = QStringLiteral("a");
  a.title = QStringLiteral("A");
  InboxEntity b = a;
  b.id = QStringLiteral("b");
  list.inboxes = {a, b};
  list.separator = {QDateTime(day, QTime(8, 0), Qt::LocalTime)};
  OrderedJson json = list.toJson();
  json["inboxes"][0].erase("title");
  awaitTask(db_->computeCacheWithDatabaseWithArg(
      cache::Entries{{DbInboxDatasource::listKey(day), QString::fromStdString(json.dump())}}));
  awaitTask(db_->flushCache());
  auto read = awaitTask(repo_->fetchCachedInboxes(day));
  ASSERT_TRUE(read.isRight());
  ASSERT_EQ(read.value().inboxes.size(), 1u);
  EXPECT_EQ(read.value().inboxes[0].id, QStringLiteral("b"));
  EXPECT_EQ(read.value().separator, list.separator);
  EXPECT_EQ(DbInboxDatasource::listKey(QDate(2024, 3, 5)), QStringLiteral("inbox_list_3/5/2024"));
}

TEST_F(InboxStateTest, ADayListNestedTooDeepFailsToRead) {
  const QDate day(2026, 12, 15);
  const std::string deep = std::string(json::maxDepth + 1, '[') + std::string(json::maxDepth + 1, ']');
  awaitTask(db_->computeCacheWithDatabaseWithArg(cache::Entries{
      {DbInboxDatasource::listKey(day), QString::fromStdString(R"({"inboxes":[],"extra":)" + deep + "}")}}));
  awaitTask(db_->flushCache());
  EXPECT_FALSE(awaitTask(repo_->fetchCachedInboxes(day)).isRight());
}

// A read started at start is what the day's next fetch gets, unless the
// day differs, the list was written since or the first frame is shown:
// then the fetch reads what is stored now. The stored list is replaced
// behind the data source after the start, so a fetch that read again shows
// "stored".
TEST_F(InboxStateTest, AReadStartedAtStartIsTakenOnlyByTheStartsOwnFetch) {
  const QDate day(2026, 12, 15);
  const auto listOf = [](const char *id) {
    InboxEntity row;
    row.id = QString::fromLatin1(id);
    row.title = row.id;
    InboxFetchListEntity list;
    list.inboxes = {row};
    return list;
  };
  const auto store = [&](const QDate &on, const char *id) {
    awaitTask(db_->computeCacheWithDatabaseWithArg(cache::Entries{
        {DbInboxDatasource::listKey(on), QString::fromStdString(listOf(id).toJson().dump())}}));
    awaitTask(db_->flushCache());
  };
  enum class Between { nothing, otherDayAsked, writtenThroughTheSource, firstFrameShown, queuedWrite };
  struct Case {
    const char *name;
    Between between;
    const char *fetched;
  };
  const Case cases[] = {
      {"taken", Between::nothing, "started"},
      {"another day asked first", Between::otherDayAsked, "stored"},
      {"written since", Between::writtenThroughTheSource, "written"},
      {"after the first frame", Between::firstFrameShown, "stored"},
      // Queued before the start: nothing starts, the fetch sees the write.
      {"a write still queued", Between::queuedWrite, "queued"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FirstFrameHolds::reset();
    store(day, "started");
    auto local = std::make_shared<DbInboxDatasource>([db = db_.get()]() -> LocalDb & { return *db; });
    InboxRepository repo({{DatasourceType::localStore, local}});
    if (c.between == Between::queuedWrite)
      awaitTask(db_->computeCacheWithDatabaseWithArg(cache::Entries{
          {DbInboxDatasource::listKey(day), QString::fromStdString(listOf("queued").toJson().dump())}}));
    local->startReadingInbox(day);
    if (c.between != Between::queuedWrite)
      store(day, "stored");
    switch (c.between) {
    case Between::otherDayAsked:
      ASSERT_TRUE(awaitTask(repo.fetchCachedInboxes(day.addDays(1))).isRight());
      break;
    case Between::writtenThroughTheSource:
      awaitTask(repo.cacheInboxLists(listOf("written"), day));
      break;
    case Between::firstFrameShown:
      FirstFrameHolds::close();
      break;
    default:
      break;
    }
    const Result<InboxFetchListEntity> read = awaitTask(repo.fetchCachedInboxes(day));
    ASSERT_TRUE(read.isRight());
    ASSERT_EQ(read.value().inboxes.size(), 1u);
    EXPECT_EQ(read.value().inboxes[0].id, QString::fromLatin1(c.fetched));
    // Taken once: the next fetch reads again.
    const Result<InboxFetchListEntity> again = awaitTask(repo.fetchCachedInboxes(day));
    ASSERT_TRUE(again.isRight());
    ASSERT_EQ(again.value().inboxes.size(), 1u);
    EXPECT_NE(again.value().inboxes[0].id, QStringLiteral("started"));
  }
  FirstFrameHolds::reset();
}

// A started read that fails fails the fetch as a read asked then would.
TEST_F(InboxStateTest, AStartedReadOfADamagedListFailsTheFetch) {
  const QDate day(2026, 12, 15);
  for (const char *text : {"{not json", "[1, 2]"}) {
    SCOPED_TRACE(text);
    FirstFrameHolds::reset();
    awaitTask(db_->computeCacheWithDatabaseWithArg(
        cache::Entries{{DbInboxDatasource::listKey(day), QString::fromLatin1(text)}}));
    awaitTask(db_->flushCache());
    auto local = std::make_shared<DbInboxDatasource>([db = db_.get()]() -> LocalDb & { return *db; });
    InboxRepository repo({{DatasourceType::localStore, local}});
    local->startReadingInbox(day);
    EXPECT_TRUE(awaitTask(repo.fetchCachedInboxes(day)).isLeft());
  }
  FirstFrameHolds::reset();
}

TEST_F(InboxStateTest, StoredSuggestionsReplaceEveryColumnAndReadUnknownNamesSafely) {
  InboxEntity item;
  item.id = QStringLiteral("mail_google_a@x_m1");
  InboxSuggestionEntity first;
  first.id = item.id;
  first.summary = QStringLiteral("Pay");
  first.reason = InboxSuggestionReason::urgent;
  first.target_date = QDateTime(QDate(2026, 12, 16), QTime(10, 0, 5, 700), Qt::LocalTime);
  first.date_type = InboxSuggestionDateType::task;
  first.duration = 30;
  ASSERT_TRUE(awaitTask(repo_->cacheInboxSuggestions({first})).isRight());
  auto got = awaitTask(repo_->fetchInboxSuggestions({item}, true));
  ASSERT_TRUE(got.isRight());
  ASSERT_EQ(got.value().suggestions.size(), 1u);
  EXPECT_EQ(got.value().suggestions[0].target_date->time(), QTime(10, 0, 5)); // whole seconds kept

  InboxSuggestionEntity second;
  second.id = item.id;
  second.reason = InboxSuggestionReason::need_review;
  ASSERT_TRUE(awaitTask(repo_->cacheInboxSuggestions({second})).isRight());
  got = awaitTask(repo_->fetchInboxSuggestions({item}, true));
  ASSERT_EQ(got.value().suggestions.size(), 1u);
  const InboxSuggestionEntity &s = got.value().suggestions[0];
  EXPECT_EQ(s.reason, InboxSuggestionReason::need_review);
  EXPECT_FALSE(s.summary.has_value());
  EXPECT_FALSE(s.target_date.has_value());
  EXPECT_FALSE(s.date_type.has_value());
  EXPECT_FALSE(s.duration.has_value());

  InboxEntity unknown;
  unknown.id = QStringLiteral("never");
  got = awaitTask(repo_->fetchInboxSuggestions({unknown}, true));
  EXPECT_TRUE(got.value().suggestions.empty());
}

} // namespace
} // namespace zarizo
