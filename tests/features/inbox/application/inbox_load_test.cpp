/*
 * Drives the inbox list controller through whole loads on a virtual clock: cached day first, then
 * pages from the accounts, then linked tasks and triage, both signed in and signed out. The
 * fixture supplies an in-memory store and scripted mail pages; make() builds the controller from
 * them, settle() lets ready coroutines run, and advancing the clock releases those that wait.
 * Tables cover which rows may be shown while a source still pages, which new mails and chats enter
 * the day, and what one local change does to the others. The last tests read the sample data
 * itself, checking that suggested slots, people and accounts agree with the sample messages.
 * Listeners, sample state, clock and lookups are shared by the process, so tests put them into a
 * known state before use.
 */
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/sample_state.h"
#include "features/inbox/application/inbox_list_controller.h"
#include "features/inbox/application/inbox_sample.h"
#include "features/mail/application/mail_sample.h"
#include "features/mail/domain/gmail_message.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/application/message_sample_data.h"
#include "features/preference/domain/fake_local_pref.h"
#include "features/task/application/task_controller_base.h"
#include "platform/json/json.h"
#include "platform/json/json_view.h"
#include "support/await_task.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zarizo {
namespace {

const QString kA = QStringLiteral("a@example.com");
const QString kB = QStringLiteral("b@example.com");

// Local store and backend table in one, recording what is written.
class MemorySource : public InboxDatasource {
public:
  // A day without an entry makes fetchInbox throw, which differs from a day stored with an empty
  // list.
  std::map<QDate, InboxFetchListEntity> days;
  std::vector<InboxConfigEntity> configs;
  int cacheWrites = 0;
  int configSaves = 0;
  bool failConfigSaves = false;
  QCoro::Task<InboxFetchListEntity> fetchInbox(QDate day) override {
    const auto it = days.find(day);
    // Thrown inside a coroutine, so it reaches the caller when the task is awaited, not at the
    // call.
    if (it == days.end())
      throw InboxDatasourceUnimplemented();
    co_return it->second;
  }
  QCoro::Task<void> cacheInboxLists(InboxFetchListEntity list, QDate day) override {
    ++cacheWrites;
    days[day] = std::move(list);
    co_return;
  }
  QCoro::Task<std::vector<InboxConfigEntity>> fetchInboxConfig(std::optional<QStringList>,
                                                               std::optional<QDate>, QString) override {
    co_return configs;
  }
  QCoro::Task<void> saveInboxConfig(std::vector<InboxConfigEntity>) override {
    // Counted before the failure, so an attempt that fails shows up as well.
    ++configSaves;
    if (failConfigSaves)
      throw InboxDatasourceUnimplemented();
    co_return;
  }
  QCoro::Task<std::vector<InboxSuggestionEntity>> fetchInboxSuggestions(std::vector<InboxEntity>) override {
    co_return std::vector<InboxSuggestionEntity>{};
  }
  QCoro::Task<void> cacheInboxSuggestions(std::vector<InboxSuggestionEntity>) override { co_return; }
};

// Builds a mail as Gmail's JSON and sends it through the real parser, so tests depend on the same
// fields as a fetched mail. A page token says that the account has more to give after this page;
// nullopt marks its last page.
MailEntity gmail(const QString &host, const QString &id, const QDateTime &at, QStringList labels,
                 std::optional<QString> pageToken = std::nullopt,
                 const QString &subject = QStringLiteral("Hello")) {
  Json headers = Json::array();
  headers.push_back({{"name", "Subject"}, {"value", subject.toStdString()}});
  headers.push_back({{"name", "From"}, {"value", "Bob <bob@example.com>"}});
  // The header and internalDate come from the same moment, so either one puts the mail on the same
  // day.
  headers.push_back({{"name", "Date"}, {"value", at.toString(Qt::RFC2822Date).toStdString()}});
  Json labelJson = Json::array();
  for (const QString &l : labels)
    labelJson.push_back(l.toStdString());
  // The thread has the mail's own id, so each mail is a thread by itself. Gmail sends internalDate
  // as text in milliseconds, hence the string.
  const Json message = {{"id", id.toStdString()},
                        {"threadId", id.toStdString()},
                        {"labelIds", labelJson},
                        {"snippet", "snippet"},
                        {"internalDate", std::to_string(at.toMSecsSinceEpoch())},
                        {"payload", {{"mimeType", "text/plain"}, {"headers", headers}}}};
  MailEntityFields fields;
  fields.type = MailEntityType::google;
  fields.hostEmail = host;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(message));
  fields.pageToken = std::move(pageToken);
  return MailEntity(std::move(fields));
}

// A bare mail row without title, labels or config; the cut-off looks at account, time and token.
InboxEntity mailRowAt(const QString &host, const QString &id, const QDateTime &at,
                      std::optional<QString> token = std::nullopt) {
  InboxEntity row;
  row.id = inbox_ids::mailRowId(MailEntityType::google, host, id);
  LinkedMailEntity m;
  m.hostMail = host;
  m.messageId = id;
  m.threadId = id;
  m.date = at;
  m.pageToken = std::move(token);
  row.linkedMail = m;
  return row;
}

// Every chat row sits in channel C1, so rows of one team differ in source only by `dm`.
InboxEntity chatRowAt(const QString &team, bool dm, const QString &ts, const QDateTime &at,
                      std::optional<QString> token = std::nullopt) {
  InboxEntity row;
  row.id = inbox_ids::messageRowId(team, QStringLiteral("C1"), ts);
  LinkedMessageEntity m;
  m.teamId = team;
  m.channelId = QStringLiteral("C1");
  m.messageId = ts;
  m.date = at;
  m.isDm = dm;
  m.pageToken = std::move(token);
  row.linkedMessage = m;
  return row;
}

const QDateTime kNine(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime);

// Rows as loaded, and which of them may be shown. A row with a token comes from a page that has a
// successor.
struct CutCase {
  const char *name;
  std::vector<InboxEntity> rows;
  bool searchRule;
  QStringList shownIds; // newest first
  bool ableToLoadMore;
};

class CutOffTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutOffTest, RowsOlderThanASourceStillPagingWait) {
  const CutCase &c = GetParam();
  QStringList shown;
  // Both functions under test are static and take just the rows and the rule, so this needs
  // neither controller nor clock.
  for (const InboxEntity &r : InboxListController::availableRows(c.rows, c.searchRule))
    shown << r.messageId();
  EXPECT_EQ(shown, c.shownIds);
  EXPECT_EQ(InboxListController::ableToLoadMore(c.rows, c.searchRule), c.ableToLoadMore);
}

// A source that still pages may yet deliver rows as new as its oldest one, so anything older has
// to wait. In "chat_sources_by_day" the direct messages page on from 9:01 and the channel row of
// 8:59 waits. In "search_pages_by_the_oldest_row" the 8:59 row has the token itself; the limit is
// then 8:59 and both rows show. Even a row 400 days old comes before one without a time.
INSTANTIATE_TEST_SUITE_P(
    Inbox, CutOffTest,
    ::testing::Values(
        CutCase{"no_rows", {}, false, {}, false},
        CutCase{"every_source_on_its_last_page",
                {mailRowAt(kA, "a1", kNine.addSecs(60)), mailRowAt(kB, "b1", kNine)},
                false,
                {"a1", "b1"},
                false},
        // b still pages with its oldest row at 9:00: a's 8:00 row waits.
        CutCase{"one_account_pages",
                {mailRowAt(kA, "a1", kNine.addSecs(3600)), mailRowAt(kA, "a2", kNine.addSecs(-3600)),
                 mailRowAt(kB, "b1", kNine.addSecs(1800), "p2"), mailRowAt(kB, "b2", kNine, "p2")},
                false,
                {"a1", "b1", "b2"},
                true},
        CutCase{"row_at_the_cut_off_stays",
                {mailRowAt(kA, "a1", kNine), mailRowAt(kB, "b1", kNine, "p2")},
                false,
                {"a1", "b1"},
                true},
        // Under the day rule a source with one row off its last page is done.
        CutCase{"a_source_with_an_untokened_row_is_done",
                {mailRowAt(kA, "a1", kNine.addSecs(60), "p2"), mailRowAt(kA, "a2", kNine),
                 mailRowAt(kB, "b1", kNine.addSecs(-60))},
                false,
                {"a1", "a2", "b1"},
                false},
        // Direct messages and channels page apart by day, together in a search.
        CutCase{"chat_sources_by_day",
                {chatRowAt("T", true, "1", kNine.addSecs(60), "2"),
                 chatRowAt("T", false, "2", kNine.addSecs(-60))},
                false,
                {"1"},
                true},
        CutCase{"search_pages_by_the_oldest_row",
                {chatRowAt("T", true, "1", kNine.addSecs(60)),
                 chatRowAt("T", false, "2", kNine.addSecs(-60), "2")},
                true,
                {"1", "2"},
                true},
        // The order shown: newest first, rows of one time in the order given,
        // a row without a time after every row with one.
        CutCase{"oldest_first_comes_newest_first",
                {mailRowAt(kA, "a1", kNine), mailRowAt(kA, "a2", kNine.addSecs(60)),
                 mailRowAt(kA, "a3", kNine.addSecs(120))},
                false,
                {"a3", "a2", "a1"},
                false},
        CutCase{"rows_of_one_time_keep_their_order",
                {mailRowAt(kA, "a1", kNine), mailRowAt(kB, "b1", kNine.addSecs(60)),
                 mailRowAt(kA, "a2", kNine), mailRowAt(kB, "b2", kNine.addSecs(60)),
                 mailRowAt(kA, "a3", kNine)},
                false,
                {"b1", "b2", "a1", "a2", "a3"},
                false},
        CutCase{"rows_added_at_the_end_take_their_places",
                {mailRowAt(kA, "a1", kNine.addSecs(300)), mailRowAt(kA, "a2", kNine.addSecs(200)),
                 mailRowAt(kA, "a3", kNine.addSecs(100)), mailRowAt(kB, "b1", kNine.addSecs(200)),
                 mailRowAt(kB, "b2", kNine.addSecs(400)), mailRowAt(kB, "b3", kNine)},
                false,
                {"b2", "a1", "a2", "b1", "a3", "b3"},
                false},
        CutCase{"a_row_without_a_time_comes_last",
                {mailRowAt(kA, "a1", QDateTime()), mailRowAt(kA, "a2", kNine.addSecs(-86400 * 400)),
                 mailRowAt(kA, "a3", kNine)},
                false,
                {"a3", "a2", "a1"},
                false}),
    [](const auto &info) { return std::string(info.param.name); });

// Fixture for whole loads. Time moves only when a test advances clock_, and one MemorySource plays
// both the local store and the backend, so its counters see every write.
class InboxLoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before make(), so that the controller starts out on virtual time.
    Clock::setInstance(&clock_);
    clock_.setNow(QDateTime(kDay, QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
    source_ = std::make_shared<MemorySource>();
    // The two listeners belong to the process. Cleared here, a value seen later must come from
    // this test's load.
    inboxListLoadingListener().setValue(std::nullopt);
    inboxListSuccessListener().setValue(std::nullopt);
  }
  void TearDown() override {
    // The controller goes first, while the clock it may be waiting on is still installed; the real
    // clock returns last, before clock_ is destroyed.
    controller_.reset();
    authStateListenable().setValue(false);
    Clock::setInstance(nullptr);
  }
  // Builds the controller. The linked-task, linked-event and signed-out-task functions are taken
  // over at this moment, so a test has to assign them beforehand. user_ and pages_ are read
  // through the fixture at each call and may change later.
  void make(bool signedIn) {
    // The records shift sample dates while the process is signed out.
    authStateListenable().setValue(signedIn);
    auto repo = std::make_shared<InboxRepository>(
        InboxRepository::Sources{{DatasourceType::localStore, source_}, {DatasourceType::supabase, source_}});
    InboxListController::Services s;
    s.repository = repo;
    s.isSignedIn = [signedIn] { return signedIn; };
    s.userId = [] { return QStringLiteral("u1"); };
    s.user = [this] { return user_; };
    // Only account a is connected, though a scripted page may also hold mails of b.
    s.mailAccounts = [] {
      OAuthEntity a;
      a.email = kA;
      return QList<OAuthEntity>{a};
    };
    // Records the request, waits 100 ms of virtual time and hands out the next scripted page. When
    // the pages run out it answers with an empty map, which ends the paging.
    s.sources.fetchMails = [this](InboxMailFetch f) -> QCoro::Task<Result<MailPageMap>> {
      mailFetches_.push_back(f);
      co_await delay(100);
      if (pages_.empty())
        co_return MailPageMap{};
      MailPageMap page = pages_.front();
      pages_.erase(pages_.begin());
      co_return page;
    };
    s.sources.fetchLinkedTasks = linkedTasks_;
    s.sources.fetchLinkedEvents = linkedEvents_;
    s.sources.signedOutTasks = signedOutTasks_;
    s.hasPreferences = [] { return true; };
    controller_ = std::make_unique<InboxListController>(std::move(s));
  }
  // Lets ready coroutines run on without moving the clock. Several turns are needed, because one
  // continuation may post the next.
  void settle() {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }
  // The ids after the cut-off, as the user sees them. rows() also holds the rows that still wait.
  QStringList shownIds() const {
    QStringList out;
    for (const InboxEntity &r : controller_->availableInboxes())
      out << r.messageId();
    return out;
  }

  static inline const QDate kDay{2026, 3, 2};
  test::VirtualClock clock_;
  std::shared_ptr<MemorySource> source_;
  std::unique_ptr<InboxListController> controller_;
  std::vector<InboxMailFetch> mailFetches_;
  std::vector<MailPageMap> pages_;
  UserEntity user_;
  // Empty unless a test assigns them before make(). The types follow InboxSources, so a changed
  // signature needs no edit here.
  decltype(InboxSources::fetchLinkedTasks) linkedTasks_;
  decltype(InboxSources::fetchLinkedEvents) linkedEvents_;
  decltype(InboxSources::signedOutTasks) signedOutTasks_;
};

// One answer of the mail source, with a page for each account. Whether an account continues is
// said by the tokens on its mails, not by the page.
MailPageMap pageOf(std::initializer_list<std::pair<QString, QList<MailEntity>>> accounts) {
  MailPageMap out;
  for (const auto &[host, mails] : accounts) {
    MailFetchResultEntity page;
    page.messages = mails;
    out.insert(host, page);
  }
  return out;
}

TEST_F(InboxLoadTest, DayPaintsTheCacheThenPagesOncePerSecondUntilEverySourceEnds) {
  make(true);
  const QDateTime at(kDay, QTime(10, 0), Qt::LocalTime);
  InboxFetchListEntity cached;
  cached.inboxes = {mailRowAt(kA, "old", at.addSecs(-7200))};
  source_->days[kDay] = cached;
  // First answer: a1 at 10:00 with a token, b1 at 9:50 without. Second answer: a2 at 9:00 without
  // a token, which ends account a.
  pages_ = {pageOf({{kA, {gmail(kA, "a1", at, {"INBOX"}, "p2")}},
                    {kB, {gmail(kB, "b1", at.addSecs(-600), {"INBOX"})}}}),
            pageOf({{kA, {gmail(kA, "a2", at.addSecs(-3600), {"INBOX"})}}})};
  // Not awaited: the load stands still at each delay until the test moves the clock.
  auto loading = controller_->refresh(at);
  settle();
  // The cache is on screen before any source answers.
  EXPECT_EQ(shownIds(), QStringList{"old"});
  EXPECT_EQ(inboxListLoadingListener().value(), std::optional<bool>(true));
  // Exactly the delay of the fake mail source, so its first answer arrives now.
  clock_.advance(100);
  settle();
  // a still pages (its oldest row at 10:00), so b's older row waits.
  EXPECT_EQ(shownIds(), QStringList{"a1"});
  // Both fetched rows are held although only a1 is shown, and the cached row has been replaced.
  EXPECT_EQ(controller_->rows().size(), 2u);
  EXPECT_EQ(inboxListLoadingListener().value(), std::optional<bool>(true));
  ASSERT_EQ(mailFetches_.size(), 1u);
  // The first request carries no token map at all, which asks for the first page of every account.
  EXPECT_FALSE(mailFetches_[0].pageTokens);
  // The window is the local calendar day.
  EXPECT_EQ(mailFetches_[0].startDate, kDay.startOfDay());
  EXPECT_EQ(mailFetches_[0].endDate, kDay.addDays(1).startOfDay());
  // 999 ms bring no second request and one more does, so the pause between pages is exactly one
  // second.
  clock_.advance(999);
  settle();
  EXPECT_EQ(mailFetches_.size(), 1u);
  clock_.advance(1);
  settle();
  ASSERT_EQ(mailFetches_.size(), 2u);
  ASSERT_TRUE(mailFetches_[1].pageTokens);
  // Account a continues at "p2". Account b gave its last page, so it has no token to continue
  // from.
  EXPECT_EQ(mailFetches_[1].pageTokens->value(kA), std::optional<QString>("p2"));
  EXPECT_EQ(mailFetches_[1].pageTokens->value(kB), std::optional<QString>());
  clock_.advance(100);
  settle();
  // No source pages any more, so the cut-off is gone and the rows stand by time: 10:00, 9:50,
  // 9:00.
  EXPECT_EQ(shownIds(), (QStringList{"a1", "b1", "a2"}));
  EXPECT_EQ(inboxListLoadingListener().value(), std::optional<bool>(false));
  EXPECT_EQ(inboxListSuccessListener().value(), std::optional<bool>(true));
  EXPECT_EQ(controller_->separators().size(), 2u);
  // Five idle seconds without a third request show that the paging has really stopped.
  clock_.advance(5000);
  EXPECT_EQ(mailFetches_.size(), 2u);
}

TEST_F(InboxLoadTest, AnAnswerForADayAlreadyLeftIsDropped) {
  make(true);
  const QDateTime at(kDay, QTime(10, 0), Qt::LocalTime);
  pages_ = {pageOf({{kA, {gmail(kA, "a1", at, {"INBOX"})}}})};
  // Starts as true, so the false expected below has to come from load() itself.
  bool applied = true;
  auto loading = [&]() -> QCoro::Task<void> {
    applied = co_await controller_->load(at, std::nullopt, true);
  }();
  settle();
  // The day changes while the mail request is still in its 100 ms wait.
  controller_->setCurrent(kDay.addDays(1), std::nullopt);
  clock_.advance(100);
  settle();
  EXPECT_FALSE(applied);
  EXPECT_TRUE(controller_->rows().empty());
  // The newer load sets the indicators; this one leaves them.
  EXPECT_EQ(inboxListLoadingListener().value(), std::optional<bool>(true));
}

TEST_F(InboxLoadTest, ControllerGoneWhileLoadingResumesIntoNothing) {
  make(true);
  pages_ = {pageOf({{kA, {gmail(kA, "a1", kNine, {"INBOX"}, "p2")}}})};
  auto loading = controller_->refresh(QDateTime(kDay, QTime(8, 0), Qt::LocalTime));
  settle();
  // Destroys the controller while its load waits for the mail source, and the page to come would
  // even ask for another one.
  controller_.reset();
  // Long enough for the mail answer and several further pages, so whatever the load left waiting
  // wakes up now.
  clock_.advance(5000);
  settle();
  // There is no state left to compare; the test passes by getting here without a crash.
  SUCCEED();
}

// One new mail against the account's filter. Without a `filter` the account has no entry in the
// user's map, which is not the same as an entry saying `none`.
struct UpsertCase {
  const char *name;
  std::optional<MailInboxFilterType> filter;
  QStringList labels;
  int dayShift;
  bool added;
};

// The load fixture is already a test class, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class UpsertMailTest : public InboxLoadTest, public ::testing::WithParamInterface<UpsertCase> {};

TEST_P(UpsertMailTest, TheAccountsFilterAndTheShownDayDecide) {
  const UpsertCase &c = GetParam();
  if (c.filter)
    user_.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{{kA, *c.filter}};
  // Label_1 is set in every case, also where the filter does not ask for labels, so the table
  // shows that it counts only for the label filter.
  user_.mailInboxFilterLabelIds = QMap<QString, QStringList>{{kA, {QStringLiteral("Label_1")}}};
  make(true);
  controller_->setCurrent(kDay, std::nullopt);
  const QDateTime at(kDay.addDays(c.dayShift), QTime(10, 0), Qt::LocalTime);
  controller_->upsertMailInboxLocally({gmail(kA, "n1", at, c.labels)});
  EXPECT_EQ(controller_->rows().size(), c.added ? 1u : 0u);
  if (c.added) {
    // The new row gets a config for the signed-in user at once, under the id that a later read
    // mark will use.
    EXPECT_EQ(controller_->rows()[0].config->id, inbox_ids::mailConfigId("u1", MailEntityType::google, "n1"));
    EXPECT_EQ(controller_->rows()[0].title, QStringLiteral("Hello"));
  }
}

// The label filter wants both the chosen label and INBOX; either one alone is not enough. An
// account without an entry behaves like `all`, which still wants INBOX. A mail of the day before
// stays out whatever its labels.
INSTANTIATE_TEST_SUITE_P(
    Inbox, UpsertMailTest,
    ::testing::Values(
        UpsertCase{"none", MailInboxFilterType::none, {"INBOX"}, 0, false},
        UpsertCase{"labels_with_label_and_inbox",
                   MailInboxFilterType::withSpecificLables,
                   {"INBOX", "Label_1"},
                   0,
                   true},
        UpsertCase{"labels_with_label_only", MailInboxFilterType::withSpecificLables, {"Label_1"}, 0, false},
        UpsertCase{"labels_without_label", MailInboxFilterType::withSpecificLables, {"INBOX"}, 0, false},
        UpsertCase{"all_inbox", MailInboxFilterType::all, {"INBOX"}, 0, true},
        UpsertCase{"all_without_inbox", MailInboxFilterType::all, {"UNREAD"}, 0, false},
        UpsertCase{"no_entry_inbox", std::nullopt, {"INBOX"}, 0, true},
        UpsertCase{"no_entry_without_inbox", std::nullopt, {"SENT"}, 0, false},
        UpsertCase{"no_entry_other_day", std::nullopt, {"INBOX"}, -1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InboxLoadTest, AShownMailThatLostInboxDisappearsAndAnotherDaysMailStaysOut) {
  make(true);
  controller_->setCurrent(kDay, std::nullopt);
  const QDateTime at(kDay, QTime(10, 0), Qt::LocalTime);
  controller_->upsertMailInboxLocally({gmail(kA, "n1", at, {"INBOX"})});
  ASSERT_EQ(controller_->rows().size(), 1u);
  // The same mail again, now without INBOX. The upsert does not just skip it but takes the shown
  // row away.
  controller_->upsertMailInboxLocally({gmail(kA, "n1", at, {"ARCHIVE"})});
  EXPECT_TRUE(controller_->rows().empty());
}

// One local change among four shown mails (m3 and m4 of the same minute).
struct LocalChangeCase {
  const char *name;
  // Receives 10:00 of the shown day, the base of the four mails' times, so a change can meet an
  // existing mail's minute exactly.
  std::function<void(InboxListController &, const QDateTime &at)> change;
  QStringList rowsAfter;  // in the published order
  QStringList shownAfter; // newest first
  QString changed;        // the one row that may differ from before
};

class LocalChangeTest : public InboxLoadTest, public ::testing::WithParamInterface<LocalChangeCase> {};

TEST_P(LocalChangeTest, OneRowChangesAndTheOtherRowsStayAsTheyWere) {
  const LocalChangeCase &c = GetParam();
  make(true);
  controller_->setCurrent(kDay, std::nullopt);
  const QDateTime at(kDay, QTime(10, 0), Qt::LocalTime);
  // The mails stand at 10:03, 10:02, 10:01 and 10:01. They are added one by one, newest first, so
  // the published order and the shown order begin alike.
  controller_->upsertMailInboxLocally({gmail(kA, "m1", at.addSecs(180), {"INBOX"})});
  controller_->upsertMailInboxLocally({gmail(kA, "m2", at.addSecs(120), {"INBOX"})});
  controller_->upsertMailInboxLocally({gmail(kA, "m3", at.addSecs(60), {"INBOX"})});
  controller_->upsertMailInboxLocally({gmail(kA, "m4", at.addSecs(60), {"INBOX"})});
  const std::vector<InboxEntity> before = controller_->rows();
  ASSERT_EQ(before.size(), 4u);
  std::vector<std::pair<InboxFetchListEntity, InboxFetchListEntity>> published;
  // Subscribed after the four inserts, so only what the change under test publishes is recorded.
  const Subscription sub = controller_->stateNotifier().listen(
      [&](const InboxFetchListEntity &previous, const InboxFetchListEntity &next) {
        published.emplace_back(previous, next);
      });

  c.change(*controller_, at);

  QStringList rows;
  for (const InboxEntity &r : controller_->rows()) {
    rows << r.messageId();
    // Only the comparison is skipped for the changed row; its place in the list is still checked
    // below.
    if (r.messageId() == c.changed)
      continue;
    const auto was = std::find_if(before.begin(), before.end(),
                                  [&](const InboxEntity &b) { return b.messageId() == r.messageId(); });
    // A row that was not there before is allowed only if the case names it as changed, as with m5.
    ASSERT_NE(was, before.end()) << r.messageId().toStdString();
    EXPECT_EQ(r, *was) << r.messageId().toStdString();
    EXPECT_EQ(r.title, was->title) << r.messageId().toStdString();
  }
  EXPECT_EQ(rows, c.rowsAfter);
  EXPECT_EQ(shownIds(), c.shownAfter);
  // Listeners get the whole day before and after.
  if (!published.empty()) {
    // The first pair's old state and the last pair's new state are compared, so the check holds
    // even if one change publishes more than once. A change that publishes nothing has no pair to
    // look at.
    EXPECT_EQ(published.front().first.inboxes, before);
    EXPECT_EQ(published.back().second.inboxes, controller_->rows());
  }
}

// A read mark as another device would send it. Its id is built from the same user, mail type and
// message id as the config of the shown row, and that is how the two find each other.
InboxConfigEntity readMark(const QString &messageId) {
  InboxConfigEntity c;
  c.id = inbox_ids::mailConfigId(QStringLiteral("u1"), MailEntityType::google, messageId);
  c.userId = QStringLiteral("u1");
  c.isRead = true;
  // Noon of the shown day, where the virtual clock stands.
  c.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::LocalTime);
  return c;
}

// A replaced row goes to the end of the published list, while a read mark leaves its row in place.
// Rows of the same time are shown in published order, so a replacement can also change what the
// user sees.
INSTANTIATE_TEST_SUITE_P(
    Inbox, LocalChangeTest,
    ::testing::Values(
        LocalChangeCase{"read_elsewhere",
                        [](InboxListController &c, const QDateTime &) {
                          c.updateInboxConfigLocally(readMark(QStringLiteral("m2")));
                        },
                        {"m1", "m2", "m3", "m4"},
                        {"m1", "m2", "m3", "m4"},
                        "m2"},
        LocalChangeCase{"relabelled",
                        [](InboxListController &c, const QDateTime &at) {
                          // m3 and m4 share 10:01. Replacing m3 puts it behind m4 in the list, and
                          // with equal times the shown order follows.
                          c.upsertMailInboxLocally({gmail(kA, "m3", at.addSecs(60), {"INBOX", "STARRED"})});
                        },
                        {"m1", "m2", "m4", "m3"},
                        {"m1", "m2", "m4", "m3"},
                        "m3"},
        LocalChangeCase{
            "removed",
            [](InboxListController &c, const QDateTime &) { c.removeMailInboxLocally(QStringLiteral("m2")); },
            {"m1", "m3", "m4"},
            {"m1", "m3", "m4"},
            ""},
        LocalChangeCase{"left_the_inbox",
                        [](InboxListController &c, const QDateTime &at) {
                          // Same mail and time, but INBOX is missing, so this upsert acts as a
                          // removal.
                          c.upsertMailInboxLocally({gmail(kA, "m1", at.addSecs(180), {"ARCHIVE"})});
                        },
                        {"m2", "m3", "m4"},
                        {"m2", "m3", "m4"},
                        ""},
        LocalChangeCase{"new_of_the_same_minute",
                        [](InboxListController &c, const QDateTime &at) {
                          // A third mail at 10:01 is appended and so comes after m3 and m4 in both
                          // orders.
                          c.upsertMailInboxLocally({gmail(kA, "m5", at.addSecs(60), {"INBOX"})});
                        },
                        {"m1", "m2", "m3", "m4", "m5"},
                        {"m1", "m2", "m3", "m4", "m5"},
                        "m5"},
        LocalChangeCase{"another_day_changes_nothing",
                        [](InboxListController &c, const QDateTime &at) {
                          // A mail of the next day is no row of the shown day, so neither order
                          // may change.
                          c.upsertMailInboxLocally({gmail(kA, "m6", at.addDays(1), {"INBOX"})});
                        },
                        {"m1", "m2", "m3", "m4"},
                        {"m1", "m2", "m3", "m4"},
                        ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The JSON that RawTaskLinkedEvent takes, always with summary "E", so a changed title stands out
// in the tests.
Json googleEvent(const QString &id) {
  return {{"calendarType", "google"},
          {"googleEvent", {{"id", id.toStdString()}, {"summary", "E"}}},
          {"calendar", {{"id", "cal"}, {"email", "a@example.com"}}}};
}

// A task made from one mail of account a. With an `eventId` it also has a calendar event; without
// one, linkedEvent stays null.
TaskEntity linkedTask(const QString &id, const QString &mailId, std::optional<QString> eventId) {
  TaskEntity t;
  t.id = id;
  LinkedMailEntity m;
  m.hostMail = kA;
  m.messageId = mailId;
  t.linkedMails = makeSharedList(std::vector<LinkedMailEntity>{m});
  if (eventId)
    t.linkedEvent = std::make_shared<RawTaskLinkedEvent>(googleEvent(*eventId));
  return t;
}

TEST_F(InboxLoadTest, LinkedTasksFollowTheirOwnEventOnly) {
  make(true);
  // Linked tasks are kept under the id of the row they were made from; all three tasks here share
  // m1.
  const QString key = inbox_ids::mailRowId(MailEntityType::google, kA, "m1");
  controller_->upsertLinkedTaskForInbox(linkedTask("t1", "m1", QStringLiteral("e1")));
  controller_->upsertLinkedTaskForInbox(linkedTask("t2", "m1", QStringLiteral("e2")));
  controller_->upsertLinkedTaskForInbox(linkedTask("t3", "m1", std::nullopt));
  ASSERT_EQ(controller_->linkedTasksNotifier().value().at(key).size(), 3u);
  // Upserting the same task replaces it in place.
  controller_->upsertLinkedTaskForInbox(linkedTask("t1", "m1", QStringLiteral("e1")));
  EXPECT_EQ(controller_->linkedTasksNotifier().value().at(key).size(), 3u);

  Json moved = googleEvent("e1");
  moved["googleEvent"]["summary"] = "Moved";
  // Only the task whose event has the same id takes the new title: t1 changes, t2 keeps "E" and t3
  // stays without an event.
  controller_->upsertLinkedEventForInbox(std::make_shared<RawTaskLinkedEvent>(moved));
  const auto &list = controller_->linkedTasksNotifier().value().at(key);
  EXPECT_EQ(list[0].linkedEvent->title(), std::optional<QString>("Moved"));
  EXPECT_EQ(list[1].linkedEvent->title(), std::optional<QString>("E"));
  EXPECT_FALSE(list[2].linkedEvent);

  // Deleting an event removes the whole task that hangs on it, not just the link. t3 has no event
  // and is untouched.
  controller_->deleteLinkedEventForInbox(std::make_shared<RawTaskLinkedEvent>(googleEvent("e2")));
  QStringList left;
  // Looked up anew instead of through `list`, because the deletion has published another value
  // since.
  for (const TaskEntity &t : controller_->linkedTasksNotifier().value().at(key))
    left << *t.id;
  EXPECT_EQ(left, (QStringList{"t1", "t3"}));
  controller_->deleteLinkedTaskForInbox(linkedTask("t3", "m1", std::nullopt));
  EXPECT_EQ(controller_->linkedTasksNotifier().value().at(key).size(), 1u);
}

TEST_F(InboxLoadTest, ALoadEndsWithTheLinkedTasksWhoseEventsStillStand) {
  const QString rowId = inbox_ids::mailRowId(MailEntityType::google, kA, "a1");
  QStringList askedMailKeys;
  // Assigned before make(), which takes the function over.
  linkedTasks_ = [&](QStringList mailKeys,
                     QStringList) -> QCoro::Task<Result<std::map<QString, std::vector<TaskEntity>>>> {
    askedMailKeys = mailKeys;
    // Three tasks on one mail: one without an event, one whose event still stands and one whose
    // event is gone.
    co_return std::map<QString, std::vector<TaskEntity>>{
        {rowId,
         {linkedTask("plain", "a1", std::nullopt), linkedTask("kept", "a1", QStringLiteral("e1")),
          linkedTask("cancelled", "a1", QStringLiteral("e2"))}}};
  };
  // The calendar answers e1 only (e2 was cancelled and is left out).
  linkedEvents_ =
      [](std::shared_ptr<const TaskLinkedEvent>,
         QStringList ids) -> QCoro::Task<Result<std::vector<std::shared_ptr<const TaskLinkedEvent>>>> {
    std::vector<std::shared_ptr<const TaskLinkedEvent>> out;
    // Answers only if e1 was asked for, so the load has to pass on the ids found in the tasks.
    if (ids.contains(QStringLiteral("e1"))) {
      Json fresh = googleEvent("e1");
      fresh["googleEvent"]["summary"] = "Fresh";
      out.push_back(std::make_shared<RawTaskLinkedEvent>(fresh));
    }
    co_return out;
  };
  make(true);
  const QDateTime at(kDay, QTime(10, 0), Qt::LocalTime);
  pages_ = {pageOf({{kA, {gmail(kA, "a1", at, {"INBOX"})}}})};
  auto loading = controller_->refresh(at);
  settle();
  clock_.advance(100);
  settle();
  // The key for a mail is the account, a colon and the message id; one loaded mail gives one key.
  EXPECT_EQ(askedMailKeys, QStringList{kA + ":a1"});
  const auto &map = controller_->linkedTasksNotifier().value();
  ASSERT_EQ(map.count(rowId), 1u);
  QStringList ids;
  for (const TaskEntity &t : map.at(rowId))
    ids << *t.id;
  // "plain" needs no event and stays, "kept" had its event answered, and "cancelled" goes because
  // e2 did not come back.
  EXPECT_EQ(ids, (QStringList{"plain", "kept"}));
  // The event in the kept task is the one the calendar just gave, not the copy the task arrived
  // with.
  EXPECT_EQ(map.at(rowId)[1].linkedEvent->title(), std::optional<QString>("Fresh"));
}

TEST_F(InboxLoadTest, ChatTasksAreKeptUnderTheChatRowId) {
  TaskEntity t;
  t.id = QStringLiteral("t1");
  LinkedMessageEntity m;
  m.teamId = QStringLiteral("T1");
  m.channelId = QStringLiteral("C9");
  m.messageId = QStringLiteral("17.5");
  m.isDm = true;
  t.linkedMessages = makeSharedList(std::vector<LinkedMessageEntity>{m});
  // The key is made of team, channel and message. It equals the id of the chat's inbox row, so the
  // row can find its tasks.
  EXPECT_EQ(InboxListController::linkedTaskKey(t), inbox_ids::messageRowId("T1", "C9", "17.5"));
  // A task linked to neither mail nor chat gets an empty key.
  EXPECT_TRUE(InboxListController::linkedTaskKey(TaskEntity{}).isEmpty());
}

// One new chat message against the user's filter. Without a `filter` the default for its kind
// applies, which differs between direct messages and channels.
struct ChatCase {
  const char *name;
  bool dm;
  std::optional<MessageInboxFilterType> filter;
  bool mentionsMe;
  bool accountConnected;
  bool added;
};

class UpsertChatTest : public InboxLoadTest, public ::testing::WithParamInterface<ChatCase> {};

TEST_P(UpsertChatTest, DirectMessagesDefaultToAllAndChannelsToMentions) {
  const ChatCase &c = GetParam();
  const QString team = QStringLiteral("T1");
  OAuthEntity account;
  account.email = QStringLiteral("sam@example.com");
  if (c.filter) {
    // The filter is kept under the team id directly followed by the account's email, with nothing
    // in between.
    const QMap<QString, MessageInboxFilterType> f{{team + account.email, *c.filter}};
    // Direct messages and channels have separate maps, so the filter must go into the one that
    // belongs to the channel's kind.
    if (c.dm)
      user_.messageDmInboxFilterTypes = f;
    else
      user_.messageChannelInboxFilterTypes = f;
  }
  make(true);
  SlackMessageChannelEntity slack;
  slack.id = QStringLiteral("C7");
  slack.isIm = c.dm;
  slack.isChannel = !c.dm;
  // "UME" is also the id that the message text mentions, which makes that mention one of the user.
  const MessageChannelEntity channel(slack, team, QStringLiteral("UME"), QStringLiteral("general"));
  SlackMessageEntity p;
  p.user = QStringLiteral("UBOB");
  p.team = team;
  p.channel = QStringLiteral("C7");
  // A Slack timestamp is whole seconds, a dot and six digits. It also decides the day, here 11:00
  // on the shown one.
  p.ts = QString::number(QDateTime(kDay, QTime(11, 0), Qt::LocalTime).toSecsSinceEpoch()) +
         QStringLiteral(".000100");
  p.text = c.mentionsMe ? QStringLiteral("<@UME> look") : QStringLiteral("look");
  const MessageEntity message(p);
  // The sender becomes known the way a load makes it known.
  SlackMessageMemberEntity bob;
  bob.id = QStringLiteral("UBOB");
  SlackMessageMemberProfileEntity profile;
  profile.displayName = QStringLiteral("Bob");
  bob.profile = profile;
  const QList<MessageMemberEntity> known{MessageMemberEntity(bob)};
  // Built by hand instead of by make(), because this test needs chat accounts and a member source,
  // and no repository.
  InboxListController::Services s;
  s.isSignedIn = [] { return true; };
  s.userId = [] { return QStringLiteral("u1"); };
  s.user = [this] { return user_; };
  // The account is matched through its team, whose id must be the message's "T1". Without a
  // connected account the list is empty, and the message belongs to nobody.
  s.chatAccounts = [account, team, c] {
    if (!c.accountConnected)
      return QList<OAuthEntity>{};
    OAuthEntity a = account;
    MessageTeamEntity t;
    t.slackTeam = Json{{"id", team.toStdString()}};
    a.team = t;
    return QList<OAuthEntity>{a};
  };
  s.sources.fetchMembers = [known](QString, QStringList,
                                   bool) -> QCoro::Task<Result<QList<MessageMemberEntity>>> {
    co_return known;
  };
  controller_ = std::make_unique<InboxListController>(std::move(s));
  controller_->setCurrent(kDay, std::nullopt);
  // Awaited before the upsert, so the sender is already known when the row is decided on.
  awaitTask(controller_->loadMembersAndGroupsAndEmojis({channel}, {message}));
  controller_->upsertMessageInboxLocally(message, channel);
  EXPECT_EQ(controller_->rows().size(), c.added ? 1u : 0u);
}

// Without a filter, a direct message enters as it is, while a channel message needs a mention. An
// explicit filter overrides both: `none` keeps out even a mention. Without the account nothing
// enters, although the message does mention the user.
INSTANTIATE_TEST_SUITE_P(
    Inbox, UpsertChatTest,
    ::testing::Values(
        ChatCase{"dm_default_all", true, std::nullopt, false, true, true},
        ChatCase{"dm_none", true, MessageInboxFilterType::none, true, true, false},
        ChatCase{"dm_mentions_without_mention", true, MessageInboxFilterType::mentions, false, true, false},
        ChatCase{"channel_default_mentions_without_mention", false, std::nullopt, false, true, false},
        ChatCase{"channel_default_mentions_with_mention", false, std::nullopt, true, true, true},
        ChatCase{"channel_all", false, MessageInboxFilterType::all, false, true, true},
        ChatCase{"no_account", true, std::nullopt, true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// One signed-out view of the samples. A null `query` loads a day; otherwise the search runs and
// `dayShift` plays no part.
struct SampleCase {
  const char *name;
  int dayShift; // from the day the sample clock stands on (ignored by a search)
  const char *query;
  QStringList ids;
};

class SampleInboxTest : public InboxLoadTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleInboxTest, SignedOutDaysAndSearchesComeFromTheSamplesAndWriteNothing) {
  const SampleCase &c = GetParam();
  // The sample rows are placed relative to the clock, so a fixed moment is what makes the expected
  // ids hold.
  clock_.setNow(QDateTime(QDate(2025, 12, 6), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
  // Sample edits outlive a test, so they are reset before the samples are read and again at the
  // end.
  sample_testing::resetSampleState();
  make(false);
  if (c.query) {
    auto s = controller_->search(QString::fromLatin1(c.query));
  } else {
    auto r =
        controller_->refresh(QDateTime(QDate(2025, 12, 6).addDays(c.dayShift), QTime(8, 0), Qt::LocalTime));
  }
  settle();
  clock_.advance(1000);
  settle();
  QStringList ids;
  for (const InboxEntity &r : controller_->availableInboxes())
    ids << r.messageId();
  EXPECT_EQ(ids, c.ids);
  // Signed out, a load must leave no trace: no cached day, no saved config and no request to a
  // mail source.
  EXPECT_EQ(source_->cacheWrites, 0);
  EXPECT_EQ(source_->configSaves, 0);
  EXPECT_TRUE(mailFetches_.empty());
  // Gives the triage time of its own after the rows are already checked.
  clock_.advance(2000);
  settle();
  // The sample triage reaches the rows it names.
  if (!c.query && !ids.isEmpty()) {
    // One row with a suggestion is enough, since the samples do not name every message.
    bool any = false;
    for (const InboxEntity &r : controller_->rows())
      any = any || r.suggestion != nullptr;
    EXPECT_TRUE(any);
  }
  sample_testing::resetSampleState();
}

// A search is not bound to a day: "budget" finds one of today's rows and two of yesterday's.
// "invoice" and "INVOICE" give the same mail, and "Billing" finds it by its sender. A day 30 days
// back has no samples and gives an empty list, as does a word that occurs nowhere.
INSTANTIATE_TEST_SUITE_P(
    Inbox, SampleInboxTest,
    ::testing::Values(
        SampleCase{"today",
                   0,
                   nullptr,
                   {"m_0120_01", "o_0119_01", "m_0118_02b", "m_0909_10", "m_0909_09", "1757520000.000000"}},
        SampleCase{"yesterday",
                   -1,
                   nullptr,
                   {"1757503200.000020", "1757495700.000015", "m_0908_08", "m_0908_07", "1757432700.000045"}},
        SampleCase{"a_day_without_samples", -30, nullptr, {}},
        SampleCase{"search", 0, "budget", {"o_0119_01", "1757503200.000020", "m_0908_07"}},
        SampleCase{"search_by_subject", 0, "invoice", {"m_0909_10"}},
        SampleCase{"search_by_sender", 0, "Billing", {"m_0909_10"}},
        SampleCase{"search_ignores_case", 0, "INVOICE", {"m_0909_10"}},
        SampleCase{"search_without_match", 0, "zebra", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Signed out, the day's sample rows are published by the load itself, with
// no time passing: the home inbox is whole with the window's first frame
// instead of blank for a second at every start.
TEST_F(InboxLoadTest, SignedOutTheDayIsShownWithoutTimePassing) {
  clock_.setNow(QDateTime(QDate(2025, 12, 6), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
  sample_testing::resetSampleState();
  make(false);
  auto r = controller_->refresh(QDateTime(QDate(2025, 12, 6), QTime(8, 0), Qt::LocalTime));
  // Only pending events run here. The clock is not advanced anywhere in this test, so a load that
  // waits for a timer would show nothing.
  settle();
  QStringList ids;
  for (const InboxEntity &row : controller_->availableInboxes())
    ids << row.messageId();
  EXPECT_EQ(ids, (QStringList{"m_0120_01", "o_0119_01", "m_0118_02b", "m_0909_10", "m_0909_09",
                              "1757520000.000000"}));
  // The indicators must be finished too, or the window would show its rows together with a loading
  // sign.
  EXPECT_EQ(inboxListLoadingListener().value(), std::optional<bool>(false));
  EXPECT_EQ(inboxListSuccessListener().value(), std::optional<bool>(true));
  sample_testing::resetSampleState();
}

// Signed out, a row counts the sample task made from it and the tasks this
// run made from it, without a backend to ask.
TEST_F(InboxLoadTest, SignedOutARowCountsTheSampleTaskLinkedToIt) {
  const QDate day(2025, 12, 6);
  clock_.setNow(QDateTime(day, QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
  sample_testing::resetSampleState();
  // Tasks changed in this run are kept for the whole process; one left by another test would spoil
  // the counts.
  signedOutTaskChanges().clear();
  std::optional<TaskEntity> linked;
  // Finds the sample task by the mail it was made from, so the test does not depend on the task's
  // own id.
  for (const TaskEntity &t : signedOutTasks(day))
    if (t.linkedMails && !t.linkedMails->empty() && t.linkedMails->front().messageId == "m_0120_01")
      linked = t;
  ASSERT_TRUE(linked) << "no sample task is linked to the launch checklist mail";
  const QString row = InboxListController::linkedTaskKey(*linked);
  // A row without linked tasks may have no entry at all, which counts as zero.
  const auto count = [&] {
    const auto &map = controller_->linkedTasksNotifier().value();
    const auto it = map.find(row);
    return it == map.end() ? 0 : int(it->second.size());
  };
  const auto load = [&] {
    auto r = controller_->refresh(QDateTime(day, QTime(8, 0), Qt::LocalTime));
    settle();
    clock_.advance(1000);
    settle();
  };

  // Calls signedOutTasks(day) again for every load, so a task added between two loads is seen. It
  // must be assigned before make().
  signedOutTasks_ = [day] { return signedOutTasks(day); };
  make(false);
  load();
  EXPECT_EQ(count(), 1);

  // A copy made in this run counts too, also after the inbox is loaded anew.
  TaskEntity copy = *linked;
  // The changes are kept by task id. Under a new id the copy stands beside the sample task instead
  // of replacing it.
  copy.id = QStringLiteral("copy-of-the-checklist-task");
  signedOutTaskChanges()[*copy.id] = copy;
  load();
  // The sample task and its copy. Three would mean that the second load had added to the first
  // one's result.
  EXPECT_EQ(count(), 2);
  signedOutTaskChanges().clear();
  sample_testing::resetSampleState();
}

// Signed out, the inbox's own load shares the sample people with every
// conversation view: one opened from the inbox names them before the chat
// tab was ever shown.
TEST_F(InboxLoadTest, SignedOutTheInboxLoadSharesTheSamplePeople) {
  clock_.setNow(QDateTime(QDate(2025, 12, 6), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
  sample_testing::resetSampleState();
  // Another test may have filled the shared lookup already; emptied, it can only be filled by this
  // load.
  messageLookups().members.clear();
  make(false);
  auto r = controller_->refresh(QDateTime(QDate(2025, 12, 6), QTime(8, 0), Qt::LocalTime));
  settle();
  clock_.advance(1000);
  settle();
  // Asks for every sample person, not just for those who wrote a row of this day.
  for (const MessageMemberEntity &m : message_sample::sampleMembers())
    EXPECT_TRUE(getMemberFromUserId(messageLookups().members, m.id())) << m.id().toStdString();
  sample_testing::resetSampleState();
}

// A chat source continues from its deepest page, and chat page numbers are
// numbers: page "10" lies past page "9".
TEST_F(InboxLoadTest, ChatPagingContinuesFromTheDeepestPageByNumber) {
  make(true);
  std::vector<InboxChatFetch> chatFetches;
  InboxListController::Services s;
  s.isSignedIn = [] { return true; };
  s.userId = [] { return QStringLiteral("u1"); };
  s.user = [this] { return user_; };
  s.hasPreferences = [] { return true; };
  // Records the request and answers with an empty page; the test looks only at what was asked for.
  s.sources.fetchChats = [&chatFetches](InboxChatFetch f) -> QCoro::Task<Result<MessageFetchResultEntity>> {
    chatFetches.push_back(f);
    co_return MessageFetchResultEntity{};
  };
  controller_ = std::make_unique<InboxListController>(std::move(s));
  controller_->setCurrent(kDay, std::nullopt);
  const QDateTime at(kDay, QTime(10, 0), Qt::LocalTime);
  InboxFetchListEntity shown;
  // The row with "10" is neither the newest nor the oldest, and as text "9" would be the greatest.
  // Only a comparison by number picks the right page.
  shown.inboxes = {chatRowAt("T", true, "1", at, "9"), chatRowAt("T", true, "2", at.addSecs(-60), "10"),
                   chatRowAt("T", true, "3", at.addSecs(-120), "2")};
  controller_->updateState(shown, std::nullopt, kDay, true, true);
  awaitTask(controller_->loadMore());
  ASSERT_EQ(chatFetches.size(), 1u);
  ASSERT_TRUE(chatFetches[0].pageTokens);
  // Direct messages of a team are paged under "dm" followed by the team id, here "dmT".
  EXPECT_EQ(chatFetches[0].pageTokens->value(QStringLiteral("dmT")), QStringLiteral("10"));
}

// Signed out there is no store for what the user does in the inbox: a
// deleted or read row stays so (never undone by a save that cannot happen),
// also after a search is closed and the day is built again.
// Signed out, the inbox reads the sample mailbox as the mail tab left it: a
// mail archived or trashed there is no inbox row after the next load.
TEST_F(InboxLoadTest, SignedOutMailTheMailTabMovedOutOfTheInboxLeavesIt) {
  clock_.setNow(QDateTime(QDate(2025, 12, 6), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
  sample_testing::resetSampleState();
  ProviderContainer container;
  // The inbox load is not handed the container, so it can share the mail tab's edits only through
  // the current one.
  setCurrentContainer(&container);
  make(false);
  const auto load = [this] {
    auto r = controller_->refresh(QDateTime(QDate(2025, 12, 6), QTime(8, 0), Qt::LocalTime));
    settle();
    clock_.advance(1000);
    settle();
    return shownIds();
  };
  // Shows that the invoice mail is in the inbox to begin with; without this, its absence later
  // would prove nothing.
  ASSERT_TRUE(load().contains(QStringLiteral("m_0909_10")));
  const std::shared_ptr<SampleMailEdits> edits = container.read(sampleMailEditsProvider);
  const MailPageMap inbox = sampleMailPages(QStringLiteral("INBOX"), edits.get());
  // Collects all mails of the two conversations, because a label change has to reach the whole
  // thread.
  QList<MailEntity> invoice, budget;
  for (const MailFetchResultEntity &page : inbox)
    for (const MailEntity &row : page.messages) {
      if (row.threadId() == QStringLiteral("m_0909_10"))
        invoice = *row.threads();
      if (row.threadId() == QStringLiteral("o_conv_budget"))
        budget = *row.threads();
    }
  // An empty list would make the edits below do nothing, so both conversations must have been
  // found.
  ASSERT_FALSE(invoice.isEmpty());
  ASSERT_FALSE(budget.isEmpty());
  edits->removeLabels(invoice, {QStringLiteral("INBOX")}); // archived
  // The test only adds TRASH here and does not ask for INBOX to be taken off, so trashing by
  // itself has to be enough.
  edits->addLabels(budget, {QStringLiteral("TRASH")});     // trashed
  const QStringList after = load();
  EXPECT_FALSE(after.contains(QStringLiteral("m_0909_10")));
  // The budget conversation is shown in the inbox under the id of one of its messages.
  EXPECT_FALSE(after.contains(QStringLiteral("o_0119_01")));
  // A mail nobody touched must remain, so an inbox that came back empty would not pass.
  EXPECT_TRUE(after.contains(QStringLiteral("m_0120_01")));
  // The container is local to this test, so it must stop being the current one before it is
  // destroyed.
  setCurrentContainer(nullptr);
  sample_testing::resetSampleState();
}

TEST_F(InboxLoadTest, SignedOutReadAndDeletedRowsStayAcrossASearchAndItsClosing) {
  clock_.setNow(QDateTime(QDate(2025, 12, 6), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
  sample_testing::resetSampleState();
  source_->failConfigSaves = true; // what any save signed out would meet
  make(false);
  auto r = controller_->refresh(QDateTime(QDate(2025, 12, 6), QTime(8, 0), Qt::LocalTime));
  settle();
  clock_.advance(1000);
  settle();
  const QStringList today = shownIds();
  ASSERT_EQ(today, QStringList({"m_0120_01", "o_0119_01", "m_0118_02b", "m_0909_10", "m_0909_09",
                                "1757520000.000000"}));
  // Builds the config that the window would send for a row: the existing one with `changes`
  // applied, or a new one if the row has none yet.
  const auto configFor = [this](const QString &messageId, InboxConfigEntity::Changes changes) {
    for (const InboxEntity &row : controller_->rows())
      if (row.messageId() == messageId) {
        InboxConfigEntity c = row.config.value_or(InboxConfigEntity{});
        if (!row.config) {
          // Without a config yet, the id has to be derived from the row, so that later loads find
          // the same state again.
          c.id = inbox_ids::configIdOf(row, QStringLiteral("u1"));
          c.userId = QStringLiteral("u1");
          c.dateTime = row.inboxDatetime();
        }
        // Ties the config to its row by the row's own id.
        changes.inboxUniqueId = row.id;
        return c.copyWith(changes);
      }
    // ASSERT macros return without a value and cannot be used in a lambda that returns a config,
    // so the failure is recorded and an empty config goes back.
    ADD_FAILURE() << "no row " << messageId.toStdString();
    return InboxConfigEntity{};
  };
  // Gives nullopt both for a missing row and for a row without state, so the tests assert that
  // there is a value before they use it.
  const auto stateOf = [this](const QString &messageId) -> std::optional<InboxConfigEntity> {
    for (const InboxEntity &row : controller_->rows())
      if (row.messageId() == messageId)
        return row.config;
    return std::nullopt;
  };
  InboxConfigEntity::Changes deleted;
  deleted.isDeleted = true;
  InboxConfigEntity::Changes read;
  read.isRead = true;
  // The update reports success although nothing can be stored. The store is set to throw, so a
  // save that was tried would have failed.
  EXPECT_TRUE(
      awaitTask(controller_->updateInboxConfig({configFor(QStringLiteral("m_0909_10"), deleted),
                                                configFor(QStringLiteral("1757520000.000000"), read)})));
  settle();
  clock_.advance(1000);
  settle();
  ASSERT_TRUE(stateOf(QStringLiteral("m_0909_10")));
  EXPECT_EQ(stateOf(QStringLiteral("m_0909_10"))->isDeleted, true);
  EXPECT_EQ(stateOf(QStringLiteral("1757520000.000000"))->isRead, true);
  // No save was even attempted; attempts are counted before they fail.
  EXPECT_EQ(source_->configSaves, 0);

  auto s = controller_->search(QStringLiteral("budget"));
  settle();
  clock_.advance(1000);
  settle();
  // The search has really replaced the list, so the day below must have been built again and not
  // just left standing.
  ASSERT_NE(shownIds(), today);
  // Closing the search: the day comes back from the samples, and the user's changes have to be
  // laid over it once more.
  auto back = controller_->loadCachedInbox();
  settle();
  clock_.advance(1000);
  settle();
  // The day is back, as the user left it.
  EXPECT_EQ(shownIds(), today);
  ASSERT_TRUE(stateOf(QStringLiteral("m_0909_10")));
  EXPECT_EQ(stateOf(QStringLiteral("m_0909_10"))->isDeleted, true);
  EXPECT_EQ(stateOf(QStringLiteral("1757520000.000000"))->isRead, true);
  EXPECT_EQ(source_->cacheWrites, 0);
  sample_testing::resetSampleState();
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// The words of the sample message a suggestion names, and when the sample
// shows that message.
struct SampleWords {
  QString text;
  QDate shownDay;
};

// Finds the sample message behind a suggestion id by reading the mock asset directly, apart from
// the code that shows samples. Two kinds of id are known, Gmail mails and Slack messages; any
// other id, or a message the asset does not hold, gives nullopt.
std::optional<SampleWords> sampleWordsOf(const QString &suggestionId) {
  const QString mailPrefix = QStringLiteral("mail_google_sam@zarizo.example_");
  AssetBundle &assets = AssetBundle::instance();
  if (suggestionId.startsWith(mailPrefix)) {
    // What follows the prefix is used twice: as the name of the thread's file and as the id of the
    // message to look for in it.
    const QString id = suggestionId.mid(mailPrefix.size());
    const Json thread =
        json::parse(assets.loadBytes(QStringLiteral("assets/mock/mail/gmail/threads/%1.json").arg(id)));
    for (const Json &m : thread["messages"]) {
      // A thread file may hold several messages, and the suggestion speaks of only one of them.
      if (QString::fromStdString(m["id"].get<std::string>()) != id)
        continue;
      // Snippet and subject are joined, since the day or hour may be named in either.
      QString text = QString::fromStdString(m["snippet"].get<std::string>());
      for (const Json &h : m["payload"]["headers"])
        if (h["name"] == "Subject")
          text += QStringLiteral(" ") + QString::fromStdString(h["value"].get<std::string>());
      const qint64 sent = std::stoll(m["internalDate"].get<std::string>());
      // Moved by the samples' offset but never past the present moment: a mail that would land
      // later today is shown as of now.
      const qint64 shown = std::min(sent + mailDateOffset().count(), Clock::instance().nowMs());
      return SampleWords{text, QDateTime::fromMSecsSinceEpoch(shown).date()};
    }
    return std::nullopt;
  }
  // message_slack_<workspace>_<conversation>_<ts>
  const QStringList parts = suggestionId.split(QLatin1Char('_'));
  // A chat id such as "message_slack_W_C_12.5" splits into five parts: W and C give the file, and
  // 12.5 is the message's timestamp.
  if (parts.size() != 5 || parts[0] != QLatin1String("message"))
    return std::nullopt;
  const Json page =
      json::parse(assets.loadBytes(QStringLiteral("assets/mock/chat/%1/%2.json").arg(parts[2], parts[3])));
  for (const Json &m : page["messages"])
    if (QString::fromStdString(m["ts"].get<std::string>()) == parts[4]) {
      // Seconds with a fraction become whole milliseconds: "1757503200.000020" gives
      // 1757503200000. The offset is then asked for this very moment, as chats do not all share
      // one.
      const qint64 sent = qint64(parts[4].toDouble() * 1000);
      return SampleWords{QString::fromStdString(m["text"].get<std::string>()),
                         QDateTime::fromMSecsSinceEpoch(sent + chatDateOffsetFor(sent).count()).date()};
    }
  return std::nullopt;
}

// "3 PM", "at 10" (a morning hour), "noon".
std::optional<QTime> namedTime(const QString &text) {
  // The hour modulo 12 plus 12 for PM handles both twelves: "3 PM" is 15:00, "12 PM" is 12:00 and
  // "12 AM" is 0:00. A time of this kind wins over an "at 10" elsewhere in the text, because it is
  // looked for first.
  static const QRegularExpression pm(QStringLiteral("\\b(\\d{1,2}) ?(AM|PM)\\b"));
  static const QRegularExpression at(QStringLiteral("\\bat (\\d{1,2})\\b(?! ?[AP]M)"));
  if (const auto m = pm.match(text); m.hasMatch())
    return QTime(m.captured(1).toInt() % 12 + (m.captured(2) == QLatin1String("PM") ? 12 : 0), 0);
  if (const auto m = at.match(text); m.hasMatch())
    return QTime(m.captured(1).toInt(), 0);
  if (text.contains(QStringLiteral("noon")))
    return QTime(12, 0);
  return std::nullopt;
}

// The day words of a text, as days after the day it was written: "tomorrow"
// 1, "in 14 days" or "within 14 days" 14, "today" 0; nullopt without any.
// A weekday name is no day a sample can keep (the shifts move the samples
// by any number of days): it reads as -1, which no slot matches.
std::optional<int> namedDays(const QString &text) {
  // The checks run in order and the first hit decides: a weekday, then a number of days, then
  // "tomorrow", then "today". So "today, or within 14 days" reads as 14.
  static const QRegularExpression within(QStringLiteral("\\b(?:in|within) (\\d+) days\\b"));
  static const QRegularExpression weekday(
      QStringLiteral("\\b(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  const QString lower = text.toLower();
  // Tried first, so a weekday makes the text unusable even when it also says "tomorrow".
  if (weekday.match(text).hasMatch())
    return -1;
  if (const auto m = within.match(lower); m.hasMatch())
    return m.captured(1).toInt();
  if (lower.contains(QStringLiteral("tomorrow")))
    return 1;
  if (lower.contains(QStringLiteral("today")))
    return 0;
  return std::nullopt;
}

// Every sample slot, read as a new user would at several hours of the day:
// the mails and chats are placed back from the moment of the launch, so a
// message lands on today or an earlier day depending on the hour. A slot
// lands at the time its message names, on the day the message's words give
// from the day the message is shown ("tomorrow" the day after, "within 14
// days" two weeks on, a time without a day word the same day); a day-only
// slot belongs to a message that names no time. The summary is read beside
// the slot's own day: it names the slot's time, and no day of its own.
class SampleSlotsAt : public ::testing::TestWithParam<QTime> {};

TEST_P(SampleSlotsAt, EverySlotLandsWhereItsMessageSaysSo) {
  const QTime launch = GetParam();
  test::VirtualClock clock;
  Clock::setInstance(&clock);
  // Set before the samples are read, because their dates are shifted only while signed out.
  authStateListenable().setValue(false);
  clock.setNow(QDateTime(QDate(2025, 12, 6), launch, Qt::LocalTime).toMSecsSinceEpoch());
  sample_testing::resetSampleState();
  const std::vector<InboxSuggestionEntity> all = awaitTask(inbox_sample::suggestions());
  // With too few suggestions the loop would check next to nothing and still pass.
  ASSERT_GE(all.size(), 5u);
  for (const InboxSuggestionEntity &s : all) {
    // Names the suggestion in every failure below, as the checks are the same for all of them.
    SCOPED_TRACE(s.id.toStdString());
    const std::optional<SampleWords> words = sampleWordsOf(s.id);
    ASSERT_TRUE(words) << "the suggestion names no sample message";
    // A suggestion to act at once names no slot, so there is no day or hour to compare.
    if (s.is_asap.value_or(false))
      continue;
    ASSERT_TRUE(s.target_date);
    // The shown day is a local date, so the slot has to be read in local time as well.
    const QDateTime slot = s.target_date->toLocalTime();
    const std::string seen = words->text.toStdString() + " (shown " +
                             words->shownDay.toString(Qt::ISODate).toStdString() + "), slot " +
                             slot.toString(Qt::ISODate).toStdString();
    const std::optional<int> days = namedDays(words->text);
    // A message shown on 6 December that says "tomorrow" needs a slot on the 7th; without any day
    // word the slot stays on the 6th.
    EXPECT_EQ(slot.date(), words->shownDay.addDays(days.value_or(0))) << seen;
    const std::optional<QTime> time = namedTime(words->text);
    if (s.is_date_only.value_or(false)) {
      EXPECT_FALSE(time) << "a day-only slot for a message that names a time: " << seen;
      // A day-only slot is kept as midnight, and the flag tells it apart from a slot at 0:00.
      EXPECT_EQ(slot.time(), QTime(0, 0)) << seen;
    } else {
      ASSERT_TRUE(time) << "a slot at an hour its message does not name: " << seen;
      EXPECT_EQ(slot.time(), *time) << seen;
    }
    const QString summary = s.summary.value_or(QString());
    EXPECT_FALSE(namedDays(summary)) << "the summary names a day of its own: " << summary.toStdString();
    // A summary may leave the hour out, but one that it names has to be the slot's. For a day-only
    // slot that is midnight, so naming another hour fails there.
    if (const std::optional<QTime> said = namedTime(summary)) {
      EXPECT_EQ(*said, slot.time()) << summary.toStdString();
    }
  }
  sample_testing::resetSampleState();
  // The clock is a local of this test, so the process must let go of it before the test ends.
  Clock::setInstance(nullptr);
}

// Half an hour after midnight, a message placed only an hour back already belongs to yesterday,
// while at 23:30 most of a day lies behind the launch. The hours between cover the ordinary cases.
INSTANTIATE_TEST_SUITE_P(Inbox, SampleSlotsAt,
                         ::testing::Values(QTime(0, 30), QTime(6, 0), QTime(9, 0), QTime(10, 59),
                                           QTime(11, 0), QTime(12, 0), QTime(15, 0), QTime(23, 30)),
                         [](const auto &info) {
                           // Test names may hold only letters, digits and underscores, so the time
                           // is written without a colon, as in "0030".
                           return info.param.toString(QStringLiteral("HHmm")).toStdString();
                         });

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// Every person a sample conversation names (author, mention, the other side
// of a direct message) is a sample member, every tab's sample people are the
// same ones, and every account the time-saved sample names is a sample
// account.
TEST(SampleWorld, EveryPersonAndAccountASampleRecordNamesExists) {
  QSet<QString> people;
  // Id and name are joined into one string, so comparing the two lists also finds a person who has
  // another name or place in one of them.
  QStringList names;
  for (const MessageMemberEntity &m : message_sample::sampleMembers()) {
    people << m.id();
    names << m.id() + QLatin1Char('=') + m.displayName().value_or(QString());
  }
  QStringList inboxNames;
  for (const MessageMemberEntity &m : inbox_sample::members())
    inboxNames << m.id() + QLatin1Char('=') + m.displayName().value_or(QString());
  EXPECT_EQ(inboxNames, names) << "the inbox has people of its own";

  static const QRegularExpression mention(QStringLiteral("<@(U[0-9A-Z]+)>"));
  QStringList unknown;
  int messages = 0;
  // Walks the files in the source tree, so a conversation is checked even if no sample channel
  // leads to it.
  QDirIterator it(test::sourcePath(QStringLiteral("assets/mock/chat")), {QStringLiteral("*.json")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json page = json::parse(file.readAll());
    for (const Json &m : page["messages"]) {
      ++messages;
      // A message without a "user" field is allowed; it just names no author.
      if (m.contains("user") && !people.contains(QString::fromStdString(m["user"].get<std::string>())))
        unknown << QString::fromStdString(m["user"].get<std::string>()) + QStringLiteral(" in ") +
                       file.fileName().section(QLatin1Char('/'), -2);
      // One text can mention several people, so each match is looked up.
      if (m.contains("text"))
        for (auto hit = mention.globalMatch(QString::fromStdString(m["text"].get<std::string>()));
             hit.hasNext();)
          if (const QString id = hit.next().captured(1); !people.contains(id))
            unknown << id + QStringLiteral(" mentioned in ") + file.fileName().section(QLatin1Char('/'), -2);
    }
  }
  // A wrong path would find no files and leave `unknown` empty, so a minimum number of messages is
  // asked for.
  EXPECT_GT(messages, 10);
  for (const auto &list : message_sample::sampleChannels())
    for (const MessageChannelEntity &c : list)
      if (const std::optional<QString> other = c.slackChannel() ? c.slackChannel()->user : std::nullopt;
          other && !people.contains(*other))
        unknown << *other + QStringLiteral(" in the direct message ") + c.id();
  // Everything unknown is collected first and reported together, so one run shows all the records
  // to correct.
  EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QStringLiteral("\n")).toStdString();

  // The time-saved sample moves between the sample user's own task list,
  // mail accounts and workspaces.
  QSet<QString> accounts{QString::fromLatin1(SampleIdentity::userEmail)};
  // Mail accounts are known by their address and workspaces by their team name, because the
  // sample's identifiers use both forms.
  for (const OAuthEntity &a : fakeLocalPref().mailOAuths.value_or(QList<OAuthEntity>()))
    accounts << a.email;
  for (const OAuthEntity &a : fakeLocalPref().messengerOAuths.value_or(QList<OAuthEntity>()))
    if (a.teamName())
      accounts << *a.teamName();
  QFile daily(test::sourcePath(QStringLiteral("assets/mock/time_saved/daily.json")));
  ASSERT_TRUE(daily.open(QIODevice::ReadOnly));
  const Json sample = json::parse(daily.readAll());
  QStringList strangers;
  // Each pair has a side left and a side moved to. A side without an identifier names no account
  // and is passed over.
  for (const Json &pair : sample["pairs"])
    for (const char *side : {"prev_action", "next_action"})
      if (pair[side].contains("identifier"))
        if (const QString id = QString::fromStdString(pair[side]["identifier"].get<std::string>());
            !accounts.contains(id))
          strangers << id;
  // The same account may occur in many pairs; each stranger is named once in the message.
  strangers.removeDuplicates();
  EXPECT_TRUE(strangers.isEmpty()) << strangers.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace zarizo
