/*
 * Exercises the inbox list controller from merging single rows up to saving, triaging and caching
 * a day. The larger fixture joins a fake backend, a local database in a fresh folder and the
 * repository over both, signs a user in and sets the current day; tests then publish rows with
 * updateState and watch rows(), the toasts and the ids sent for triage. Cache writes are started
 * without being awaited, so drain() has to run before the database is read or torn down. The merge
 * and mail-edit tables need none of this and work on plain rows.
 */
#include "config/database/local_db.h"
#include "features/inbox/application/inbox_list_controller.h"
#include "features/inbox/infrastructure/db_inbox_datasource.h"
#include "features/inbox/infrastructure/openai_inbox_datasource.h"
#include "features/inbox/infrastructure/supabase_inbox_datasource.h"
#include "features/mail/application/mail_action.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeBackend;
using test::FakeCall;
using test::FakeResponse;

const QDate kDay(2026, 12, 15);
// Local time, so that this moment falls on kDay in whatever zone the test runs.
const QDateTime kAt(kDay, QTime(9, 0), Qt::LocalTime);

// Makes a Gmail row whose message, thread, row and config ids all come from `n`, so two calls with
// the same `n` describe the same mail. The config starts unread, and `updatedAt` may be left out
// to get a state without a time.
InboxEntity row(const QString &n, std::optional<QDateTime> updatedAt,
                const QString &title = QStringLiteral("t")) {
  LinkedMailEntity mail;
  mail.title = title;
  mail.hostMail = QStringLiteral("ada@example.com");
  mail.fromName = QStringLiteral("Bob");
  mail.messageId = n;
  mail.threadId = n;
  mail.date = kAt;
  InboxEntity item;
  item.id = inbox_ids::mailRowId(MailEntityType::google, mail.hostMail, n);
  item.title = title;
  mail.encrypted = true; // what every written linked mail says
  item.linkedMail = mail;
  InboxConfigEntity c;
  c.id = inbox_ids::mailConfigId(QStringLiteral("u"), MailEntityType::google, n);
  c.userId = QStringLiteral("u");
  c.dateTime = kAt;
  c.updatedAt = updatedAt;
  c.isRead = false;
  item.config = c;
  return item;
}

// Two states of one mail, timed in seconds after kAt, where an empty time means a state that was
// never stamped.
struct MergeCase {
  const char *name;
  std::optional<int> publishedAt; // seconds after kAt of the shown state
  std::optional<int> incomingAt;
  bool incomingStateWins;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, NewerOrUntimedStateWinsAndTheMailIsAlwaysFresh) {
  const MergeCase &c = GetParam();
  const auto at = [](std::optional<int> s) {
    return s ? std::optional<QDateTime>(kAt.addSecs(*s)) : std::nullopt;
  };
  // The shown state is read and the incoming one unread, so isRead of the merged row tells which
  // state won.
  InboxEntity shown = row(QStringLiteral("m1"), at(c.publishedAt), QStringLiteral("old"));
  shown.config->isRead = true;
  InboxEntity incoming = row(QStringLiteral("m1"), at(c.incomingAt), QStringLiteral("new"));
  incoming.linkedMail->labelIds = QStringList{QStringLiteral("UNREAD")};
  const InboxEntity merged = InboxListController::mergeRow(shown, incoming);
  // For "incoming_older" the shown state is stamped 60 and the incoming one 0, so the shown state
  // wins and the row stays read.
  EXPECT_EQ(merged.config->isRead,
            c.incomingStateWins ? std::optional<bool>(false) : std::optional<bool>(true));
  // Labels belong to the mail, not to the user's state, so they come from the incoming row even
  // when its state loses.
  EXPECT_EQ(merged.linkedMail->labelIds, incoming.linkedMail->labelIds);
}

// A tie goes to the shown state, so an answer that repeats the same time changes nothing. A state
// without a time cannot be compared, and then the incoming one wins, whichever side lacks the
// time.
INSTANTIATE_TEST_SUITE_P(Inbox, MergeTest,
                         ::testing::Values(MergeCase{"incoming_older", 60, 0, false},
                                           MergeCase{"equal_times", 60, 60, false},
                                           MergeCase{"incoming_newer", 0, 60, true},
                                           MergeCase{"shown_missing_time", std::nullopt, 0, true},
                                           MergeCase{"incoming_missing_time", 0, std::nullopt, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs the controller against a fake backend, a real local database and a fake triage function,
// with a user signed in.
class InboxControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    fake_.defineTable(QStringLiteral("inbox_config"));
    fake_.onFunction(QString::fromLatin1(OpenAiInboxDatasource::functionName), [this](const FakeCall &call) {
      const std::string content = call.body.at("input").at(0).at("content").get<std::string>();
      // The rows stand in the prompt as a JSON array that starts a line. For a prompt ending in
      // "text\n[{...}]", rfind gives the position of the line break, and the 1 added moves on to
      // the bracket. Without such a line, npos + 1 is 0 and the whole text is parsed.
      const BackendJson items = BackendJson::parse(content.substr(content.rfind("\n[") + 1));
      BackendJson suggestions = BackendJson::array();
      for (const BackendJson &item : items) {
        // Adds up over all calls in a test, so an id sent twice would appear twice.
        triaged_.push_back(QString::fromStdString(item.at("id").get<std::string>()));
        suggestions.push_back({{"id", item.at("id")},
                               {"summary", "s"},
                               {"reason", "urgent"},
                               {"reasoned_body", nullptr},
                               {"date_type", "task"},
                               {"target_date", nullptr},
                               {"duration", nullptr},
                               {"is_asap", false},
                               {"is_date_only", false}});
      }
      // The suggestions are dumped to a string inside the "text" field, so the reader has to parse
      // JSON a second time to get at them.
      const BackendJson answer = {
          {"status", "completed"},
          {"output",
           BackendJson::array(
               {{{"type", "message"},
                 {"content",
                  BackendJson::array({{{"type", "output_text"},
                                       {"text", BackendJson{{"suggestions", suggestions}}.dump()}}})}}})}};
      return FakeResponse::json(QByteArray::fromStdString(answer.dump()));
    });
    BackendOptions options;
    options.url = fake_.url();
    options.anonKey = fake_.anonKey();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    fake_.createUser(QStringLiteral("ada@example.com"), QStringLiteral("Corr3ct-Horse-Battery"));
    ASSERT_TRUE(awaitTask(client.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                           QStringLiteral("Corr3ct-Horse-Battery")))
                    .ok());
    // Taken from the signed-in session, because mine() must build rows that belong to this very
    // user.
    userId_ = client.auth().currentUser()->id();
    const QString folder = test::freshDir(QStringLiteral("inbox-controller-db"));
    // FileOnly keeps the keys in the test's folder and leaves the system's keyring alone.
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    // The datasource below keeps this bare pointer, so the database must outlive the controller
    // that holds the repository; TearDown resets them in that order.
    LocalDb *db = db_.get();
    auto repo = std::make_shared<InboxRepository>(
        InboxRepository::Sources{{DatasourceType::supabase, std::make_shared<SupabaseInboxDatasource>()},
                                 {DatasourceType::openai, std::make_shared<OpenAiInboxDatasource>()},
                                 {DatasourceType::localStore,
                                  std::make_shared<DbInboxDatasource>([db]() -> LocalDb & { return *db; })}});
    controller_ = std::make_unique<InboxListController>(InboxListController::Services{
        repo, [] { return true; }, [this] { return userId_; }, [this](const QString &m) { toasts_ << m; }});
    // updateState accepts only answers for the current day and query, so the tests need this set
    // first.
    controller_->setCurrent(kDay, std::nullopt);
  }
  // Lets the cache writes started without waiting reach the database.
  void drain() {
    // Finished pool work may hand its result to the event loop, and that may start more pool work.
    // One turn is therefore not enough.
    for (int i = 0; i < 5; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
    awaitTask(db_->flushCache());
  }
  // Pending writes are finished first, then the controller goes, then the database it uses, and
  // the backend client last.
  void TearDown() override {
    drain();
    controller_.reset();
    db_.reset();
    BackendClient::disposeInstance();
  }

  // row() writes a fixed user id. Both the user id and the config id derived from it are replaced,
  // since changing one alone would leave them at odds.
  InboxEntity mine(const QString &n) {
    InboxEntity r = row(n, kAt);
    r.config->userId = userId_;
    r.config->id = inbox_ids::mailConfigId(userId_, MailEntityType::google, n);
    return r;
  }

  FakeBackend fake_;
  QString userId_;
  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::unique_ptr<InboxListController> controller_;
  QStringList toasts_;
  QStringList triaged_;
};

TEST_F(InboxControllerTest, AnswerForAnotherDayOrQueryIsDropped) {
  InboxFetchListEntity list;
  list.inboxes = {mine(QStringLiteral("m1"))};
  // Right query, wrong day. The next call has the right day and the wrong query, and only the
  // third matches both.
  controller_->updateState(list, std::nullopt, kDay.addDays(-1));
  EXPECT_TRUE(controller_->rows().empty());
  controller_->updateState(list, QStringLiteral("invoice"), kDay);
  EXPECT_TRUE(controller_->rows().empty());
  controller_->updateState(list, std::nullopt, kDay);
  EXPECT_EQ(controller_->rows().size(), 1u);
}

TEST_F(InboxControllerTest, StoredTriageIsNeverResent) {
  InboxFetchListEntity list;
  list.inboxes = {mine(QStringLiteral("m1")), mine(QStringLiteral("m2"))};
  controller_->updateState(list, std::nullopt, kDay);
  awaitTask(controller_->setInboxSuggestions({list.inboxes[0]}, kDay, std::nullopt));
  EXPECT_EQ(triaged_, QStringList{list.inboxes[0].id});
  // The second pass can only skip m1 if its suggestion is already stored.
  awaitTask(db_->flushCache());
  // A second pass over both rows asks only about the one never triaged.
  awaitTask(controller_->setInboxSuggestions(list.inboxes, kDay, std::nullopt));
  // The list is cumulative: m1 from the first pass and m2 from the second. A resend would make it
  // m1, m1, m2.
  EXPECT_EQ(triaged_, (QStringList{list.inboxes[0].id, list.inboxes[1].id}));
  ASSERT_EQ(controller_->rows().size(), 2u);
  for (const InboxEntity &r : controller_->rows())
    ASSERT_TRUE(r.suggestion) << r.id.toStdString();
  EXPECT_TRUE(toasts_.isEmpty());
}

TEST_F(InboxControllerTest, FailedSaveRestoresOnlyRowsNotChangedSince) {
  InboxFetchListEntity list;
  list.inboxes = {mine(QStringLiteral("m1")), mine(QStringLiteral("m2"))};
  controller_->updateState(list, std::nullopt, kDay);
  // Only the next save fails, with a 503; later requests are answered normally.
  fake_.scriptOnce("POST", QStringLiteral("/rest/v1/inbox_config"),
                   FakeResponse::json(R"({"message":"down"})", 503));
  std::vector<InboxConfigEntity> marks;
  for (const InboxEntity &r : list.inboxes)
    marks.push_back(r.config->copyWith({.isRead = true, .updatedAt = kAt.addSecs(10)}));
  // Not awaited yet, so the checks below see the rows while the save is still under way.
  auto saving = controller_->updateInboxConfig(marks);
  // Published at once, before the backend answers.
  EXPECT_EQ(controller_->rows()[0].config->isRead, std::optional<bool>(true));
  // Meanwhile another device marks m2 deleted (after our save was stamped).
  controller_->updateInboxConfigLocally(
      marks[1].copyWith({.isDeleted = true, .updatedAt = Clock::instance().now().addSecs(60)}));
  EXPECT_FALSE(awaitTask(std::move(saving)));
  // m1 still carries the state this save published, so it goes back to unread.
  EXPECT_EQ(controller_->rows()[0].config->isRead, std::optional<bool>(false));
  EXPECT_EQ(controller_->rows()[1].config->isDeleted, std::optional<bool>(true));
  // The later change to m2 was built from the read mark, so it is both read and deleted. Restoring
  // m2 would have lost both.
  EXPECT_EQ(controller_->rows()[1].config->isRead, std::optional<bool>(true));
  // One message for the failed save, not one for each of its two rows.
  EXPECT_EQ(toasts_.size(), 1);
}

TEST_F(InboxControllerTest, DayListIsCachedAndReadBack) {
  InboxFetchListEntity list;
  list.inboxes = {mine(QStringLiteral("m1"))};
  controller_->updateState(list, std::nullopt, kDay);
  drain();
  // The write was started without waiting; give it a few turns to land.
  for (int i = 0; i < 50; ++i) {
    // Leaves the loop once the day's entry is found. After 50 tries the loop simply ends, and the
    // size check below reports the loss.
    if (!awaitTask(db_->computeFetchWithDatabaseWithArg(QStringList{DbInboxDatasource::listKey(kDay)}))
             .empty())
      break;
    drain();
  }
  // A separate datasource on the same database, so the answer cannot come from the controller's
  // memory.
  DbInboxDatasource local([this]() -> LocalDb & { return *db_; });
  const InboxFetchListEntity cached = awaitTask(local.fetchInbox(kDay));
  ASSERT_EQ(cached.inboxes.size(), 1u);
  EXPECT_EQ(cached.inboxes[0], list.inboxes[0]);
}

// One call of a mail hook and what it should leave behind. `hookField` is a pointer to a member,
// so each case can name the hook it calls.
struct MailEditCase {
  const char *name;
  std::function<void(const QStringList &)> MailInboxRows::*hookField;
  std::optional<QStringList> labelsBefore;
  std::optional<QStringList> labelsAfter; // of the matching row; nullopt with removed
  bool removed;
  std::optional<bool> pinnedAfter;
};

class MailEditTest : public ::testing::TestWithParam<MailEditCase> {};

TEST_P(MailEditTest, MailActionsReachTheMatchingRowsOnly) {
  const MailEditCase &c = GetParam();
  // Signed out and without a repository: these edits touch only the rows in memory.
  InboxListController controller(InboxListController::Services{nullptr, [] { return false; }, {}, {}});
  controller.setCurrent(kDay, std::nullopt);
  InboxEntity hit = row(QStringLiteral("m1"), kAt);
  hit.linkedMail->labelIds = c.labelsBefore;
  InboxEntity other = row(QStringLiteral("m2"), kAt);
  other.linkedMail->labelIds = QStringList{QStringLiteral("INBOX")};
  controller.updateState(InboxFetchListEntity{{hit, other}, {}}, std::nullopt, kDay);
  installInboxMailHooks([&controller] { return &controller; });
  (mailActionServices().inbox.*(c.hookField))(QStringList{QStringLiteral("m1")});
  // The hooks hold a reference to the local controller, so they must be gone before it is.
  resetMailActionServices();
  ASSERT_EQ(controller.rows().size(), c.removed ? 1u : 2u);
  // The last row is m2 in either case: the only one left after a removal, the second one
  // otherwise.
  EXPECT_EQ(controller.rows().back().linkedMail->labelIds, other.linkedMail->labelIds);
  if (c.removed)
    return;
  EXPECT_EQ(controller.rows()[0].linkedMail->labelIds, c.labelsAfter);
  EXPECT_EQ(controller.rows()[0].isPinned, c.pinnedAfter);
}

// Pinning appends STARRED unless it is there already, and unpinning takes it out. Reading and
// unreading do the same with UNREAD but leave isPinned unset. A mail without a label list does not
// gain one.
INSTANTIATE_TEST_SUITE_P(
    Inbox, MailEditTest,
    ::testing::Values(
        MailEditCase{
            "remove", &MailInboxRows::removeMailLocally, QStringList{"INBOX"}, std::nullopt, true, {}},
        MailEditCase{"pin", &MailInboxRows::pinMailLocally, QStringList{"INBOX"},
                     QStringList{"INBOX", "STARRED"}, false, true},
        MailEditCase{"pin_twice_keeps_one_star", &MailInboxRows::pinMailLocally, QStringList{"STARRED"},
                     QStringList{"STARRED"}, false, true},
        MailEditCase{"unpin", &MailInboxRows::unpinMailLocally, QStringList{"STARRED", "INBOX"},
                     QStringList{"INBOX"}, false, false},
        MailEditCase{"read", &MailInboxRows::readMailLocally, QStringList{"UNREAD", "INBOX"},
                     QStringList{"INBOX"}, false, std::nullopt},
        MailEditCase{"unread", &MailInboxRows::unreadMailLocally, QStringList{"INBOX"},
                     QStringList{"INBOX", "UNREAD"}, false, std::nullopt},
        MailEditCase{"no_label_list_keeps_none", &MailInboxRows::unreadMailLocally, std::nullopt,
                     std::nullopt, false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zarizo
