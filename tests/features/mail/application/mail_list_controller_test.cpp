#include "config/core/global_notifiers.h"
#include "features/mail/application/mail_list_controller.h"
#include "support/await_task.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_list_test {

const QString ann = QStringLiteral("ann@gmail.com");
const QString bob = QStringLiteral("bob@gmail.com");

MailEntity listed(const QString &email, const QString &id, qint64 seconds,
                  const QStringList &labels = {"INBOX"}, std::optional<QString> pageToken = std::nullopt) {
  MailEntityFields fields;
  const GmailMessage message =
      GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(id, "t-" + id, labels, "Hi", seconds)));
  fields.gmailMessage = message;
  fields.gmailThreads = QList<GmailMessage>{message};
  fields.hostEmail = email;
  fields.pageToken = std::move(pageToken);
  return MailEntity(fields);
}

MailFetchResultEntity page(QList<MailEntity> mails, std::optional<QString> next = std::nullopt,
                           bool rateLimited = false) {
  MailFetchResultEntity p;
  p.messages = std::move(mails);
  p.nextPageToken = next;
  p.hasMore = next.has_value();
  if (rateLimited)
    p.isRateLimited = true;
  return p;
}

QStringList ids(const QList<MailEntity> &mails) {
  QStringList out;
  for (const MailEntity &m : mails)
    out << m.id().value_or(QString());
  return out;
}

// Scripted list answers, each after its delay; cache writes recorded.
class ListSource : public MailDatasource {
public:
  struct Answer {
    std::optional<MailPageMap> pages; // nothing: a failure
    int delayMs = 0;
  };
  std::function<Answer(const MailListQuery &)> answer = [](const MailListQuery &) {
    return Answer{MailPageMap()};
  };
  std::vector<std::pair<QString, MailPageMap>> cached;
  std::vector<MailListQuery> asked;
  bool refuse = false;
  std::vector<std::pair<QString, std::optional<QString>>> emptied;

  QCoro::Task<Result<Unit>> change(MailChange, QList<MailEntity>, LocalPrefEntity) override {
    if (refuse)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("refused"));
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> deleteLabels(QString labelId, LocalPrefEntity,
                                         std::optional<QString> email) override {
    emptied.push_back({labelId, email});
    if (refuse)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("refused"));
    co_return Unit{};
  }
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList) override {
    co_return QMap<QString, MailPageMap>();
  }
  QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap>) override {
    co_return Unit{};
  }

  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery query) override {
    asked.push_back(query);
    const Answer a = answer(query);
    co_await QCoro::sleepFor(std::chrono::milliseconds(a.delayMs));
    if (!a.pages)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("offline"));
    co_return *a.pages;
  }
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString> email, QString labelId,
                                           MailPageMap pages) override {
    cached.push_back({labelId + u'_' + email.value_or(QStringLiteral("null")), pages});
    co_return Unit{};
  }
};

class MailListTest : public ::testing::Test {
protected:
  MailListTest()
      : remote_(std::make_shared<ListSource>()), local_(std::make_shared<ListSource>()),
        repository_(std::make_shared<MailRepository>(MailRepository::Sources{
            {DatasourceType::google, remote_}, {DatasourceType::localStore, local_}})),
        selection_(
            std::make_shared<MailSelectedNotifier>(MailSelectedMap{{TabType::mail, MailSelectedEntity{}}})),
        wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
    user_.id = QStringLiteral("user-1");
    env_.preferences = [] { return LocalPrefEntity(); };
    env_.user = [this] { return user_; };
    mailListSuccessListener().setValue(std::nullopt);
    // The cache reads back what was last written.
    local_->answer = [this](const MailListQuery &) {
      return ListSource::Answer{local_->cached.empty() ? MailPageMap() : local_->cached.back().second};
    };
  }
  ~MailListTest() override { authStateListenable().setValue(wasSignedIn_); }

  void waitFor(const std::function<bool()> &done) {
    for (int i = 0; i < 300 && !done(); ++i)
      QTest::qWait(5);
  }

  std::shared_ptr<ListSource> remote_, local_;
  std::shared_ptr<MailRepository> repository_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  MailListEnv env_;
  UserEntity user_;
  bool wasSignedIn_;
};

// The mail controllers can outlive their container (a screen still holds
// one) and read it after a wait that ended once a sign-out disposed and freed
// it: they read nothing of it then.
TEST_F(MailListTest, TheEnvsOfAContainerGoneReadNothingOfIt) {
  auto container = std::make_shared<ProviderContainer>();
  const MailListEnv list = MailListEnv::withDefaults({}, container.get());
  const MailLabelListEnv labels = MailLabelListEnv::withDefaults({}, container.get());
  const MailThreadListEnv thread = MailThreadListEnv::withDefaults({}, container.get());
  for (int freed = 0; freed < 2; ++freed) {
    SCOPED_TRACE(freed ? "freed" : "disposed");
    if (freed)
      container.reset();
    else
      container->dispose();
    EXPECT_FALSE(list.user().isSignedIn());
    EXPECT_FALSE(list.preferences().has_value());
    EXPECT_FALSE(labels.preferences().has_value());
    EXPECT_FALSE(thread.preferences().has_value());
  }
}

TEST_F(MailListTest, TheCachedListShowsFirstThenTheNetworkAnswerWhichIsCached) {
  local_->answer = [](const MailListQuery &) {
    return ListSource::Answer{MailPageMap{{ann, page({listed(ann, "cached", 100)})}}};
  };
  remote_->answer = [](const MailListQuery &) {
    return ListSource::Answer{MailPageMap{{ann, page({listed(ann, "fresh", 200)}, QStringLiteral("p2"))}},
                              80};
  };
  MailListController controller(repository_, selection_, env_);
  waitFor([&] { return !controller.lists().isEmpty(); });
  EXPECT_EQ(ids(controller.lists().value(ann).messages), QStringList{"cached"});
  waitFor([&] { return mailListSuccessListener().value() == true; });
  EXPECT_EQ(ids(controller.lists().value(ann).messages), QStringList{"fresh"});
  EXPECT_TRUE(controller.isAbleToLoadMore());
  ASSERT_FALSE(local_->cached.empty());
  EXPECT_EQ(local_->cached.back().first, QStringLiteral("INBOX_null"));
  EXPECT_EQ(ids(local_->cached.back().second.value(ann).messages), QStringList{"fresh"});
}

// A network that fails before the device has read its page (a connection
// cut at once), or whose account did not answer, leaves that page on screen
// and on the device; one that answers first is not overwritten by the
// device's older page.
TEST_F(MailListTest, TheCachedListShowsWhenTheNetworkFailsBeforeItIsReadAndNeverOverANewerAnswer) {
  const struct {
    const char *name;
    std::optional<MailPageMap> network;
    QStringList shown;
  } cases[] = {
      {"failed first", std::nullopt, {"cached"}},
      {"unanswered first", MailPageMap{{ann, page({}, std::nullopt, true)}}, {"cached"}},
      {"answered first", MailPageMap{{ann, page({listed(ann, "fresh", 200)})}}, {"fresh"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mailListSuccessListener().setValue(std::nullopt);
    local_->answer = [](const MailListQuery &) {
      return ListSource::Answer{MailPageMap{{ann, page({listed(ann, "cached", 100)})}}, 60};
    };
    remote_->answer = [&c](const MailListQuery &) { return ListSource::Answer{c.network, 0}; };
    MailListController controller(repository_, selection_, env_);
    waitFor([&] { return mailListSuccessListener().value().has_value(); });
    ASSERT_EQ(mailListSuccessListener().value(), c.network.has_value());
    local_->cached.clear();
    QTest::qWait(150);
    EXPECT_EQ(ids(controller.lists().value(ann).messages), c.shown);
    for (const auto &[key, written] : local_->cached)
      EXPECT_EQ(ids(written.value(ann).messages), c.shown) << key.toStdString();
  }
}

TEST_F(MailListTest, ANextPageIsAppendedPerAccountWithItsOwnToken) {
  remote_->answer = [](const MailListQuery &q) {
    if (!q.pageToken)
      return ListSource::Answer{MailPageMap{{ann, page({listed(ann, "a1", 300)}, QStringLiteral("a-next"))},
                                            {bob, page({listed(bob, "b1", 250)})}}};
    return ListSource::Answer{MailPageMap{{ann, page({listed(ann, "a2", 100)})}}};
  };
  MailListController controller(repository_, selection_, env_);
  waitFor([&] { return mailListSuccessListener().value() == true; });
  awaitTask(controller.loadMore());
  ASSERT_EQ(remote_->asked.size(), 2u);
  EXPECT_EQ(remote_->asked.back().pageToken->value(ann), QStringLiteral("a-next"));
  EXPECT_EQ(ids(controller.lists().value(ann).messages), (QStringList{"a1", "a2"}));
  EXPECT_EQ(ids(controller.lists().value(bob).messages), QStringList{"b1"});
  EXPECT_FALSE(controller.isAbleToLoadMore());
}

TEST_F(MailListTest, AnAccountWhosePageFailedKeepsWhatItShowedAndItsCachedList) {
  int call = 0;
  remote_->answer = [&call](const MailListQuery &) {
    if (call++ == 0)
      return ListSource::Answer{
          MailPageMap{{ann, page({listed(ann, "a1", 300)})}, {bob, page({listed(bob, "b1", 200)})}}};
    return ListSource::Answer{
        MailPageMap{{ann, page({}, std::nullopt, true)}, {bob, page({listed(bob, "b2", 400)})}}};
  };
  MailListController controller(repository_, selection_, env_);
  waitFor([&] { return mailListSuccessListener().value() == true; });
  awaitTask(controller.refresh());
  EXPECT_EQ(ids(controller.lists().value(ann).messages), QStringList{"a1"});
  EXPECT_EQ(ids(controller.lists().value(bob).messages), QStringList{"b2"});
  EXPECT_EQ(ids(local_->cached.back().second.value(ann).messages), QStringList{"a1"});
}

TEST_F(MailListTest, AStaleSearchAnswerIsDropped) {
  remote_->answer = [](const MailListQuery &q) {
    if (!q.q)
      return ListSource::Answer{MailPageMap{}};
    const QString id = *q.q;
    return ListSource::Answer{MailPageMap{{ann, page({listed(ann, id, 100)})}},
                              id == QLatin1String("slow") ? 80 : 5};
  };
  MailListController controller(repository_, selection_, env_);
  waitFor([&] { return mailListSuccessListener().value() == true; });
  controller.setIsSearch(true);
  auto slow = controller.search(std::nullopt, QStringLiteral("INBOX"), false, QStringLiteral("slow"));
  auto fast = controller.search(std::nullopt, QStringLiteral("INBOX"), false, QStringLiteral("fast"));
  awaitTask(std::move(fast));
  awaitTask(std::move(slow));
  EXPECT_EQ(ids(controller.lists().value(ann).messages), QStringList{"fast"});

  auto closed = controller.search(std::nullopt, QStringLiteral("INBOX"), false, QStringLiteral("slow"));
  controller.setIsSearch(false);
  awaitTask(std::move(closed));
  EXPECT_EQ(ids(controller.lists().value(ann).messages), QStringList{"fast"});
  EXPECT_TRUE(std::none_of(local_->cached.begin(), local_->cached.end(),
                           [](const auto &c) { return c.second.contains(ann); }));
}

struct EditCase {
  const char *name;
  QString shown;
  std::function<QCoro::Task<bool>(MailListController &, QList<MailEntity>)> op;
  bool refused;
  bool listedAfter;        // the mail is in the list shown afterwards
  QStringList labelsAfter; // its labels, when listed
};

TEST_F(MailListTest, EditsShowAtOnceAndARefusalPutsTheListBack) {
  using C = MailListController;
  const std::vector<EditCase> cases{
      {"trashFromInbox", "INBOX", [](C &c, auto m) { return c.trashThreads(m); }, false, false, {}},
      {"trashRefused",
       "INBOX",
       [](C &c, auto m) { return c.trashThreads(m); },
       true,
       true,
       {"INBOX", "UNREAD"}},
      {"spamFromSpamStays",
       "SPAM",
       [](C &c, auto m) { return c.spamThreads(m); },
       false,
       true,
       {"INBOX", "UNREAD", "SPAM"}},
      {"archiveFromInbox", "INBOX", [](C &c, auto m) { return c.archiveThreads(m); }, false, false, {}},
      {"archiveFromAll", "ALL", [](C &c, auto m) { return c.archiveThreads(m); }, false, true, {"UNREAD"}},
      {"archiveFromLabel",
       "Label_1",
       [](C &c, auto m) { return c.archiveThreads(m); },
       false,
       true,
       {"UNREAD"}},
      {"archiveFromLabelRefused",
       "Label_1",
       [](C &c, auto m) { return c.archiveThreads(m); },
       true,
       true,
       {"UNREAD", "INBOX"}},
      {"readRefused", "ALL", [](C &c, auto m) { return c.readThreads(m); }, true, true, {"INBOX", "UNREAD"}},
      {"pin",
       "ALL",
       [](C &c, auto m) { return c.pinThreads(m); },
       false,
       true,
       {"INBOX", "UNREAD", "STARRED"}},
  };
  for (const EditCase &c : cases) {
    SCOPED_TRACE(c.name);
    MailSelectedEntity selected;
    selected.labelId = c.shown;
    selection_->setValue(MailSelectedMap{{TabType::mail, selected}});
    mailListSuccessListener().setValue(std::nullopt);
    local_->cached.clear();
    remote_->refuse = false;
    const MailEntity mail = listed(ann, "m1", 100, {"INBOX", "UNREAD"});
    remote_->answer = [&](const MailListQuery &) {
      return ListSource::Answer{MailPageMap{{ann, page({mail})}}};
    };
    MailListController controller(repository_, selection_, env_);
    waitFor([&] { return mailListSuccessListener().value() == true; });
    ASSERT_EQ(controller.lists().value(ann).messages.size(), 1);
    remote_->refuse = c.refused;
    EXPECT_EQ(awaitTask(c.op(controller, {mail})), !c.refused);
    const QList<MailEntity> after = controller.lists().value(ann).messages;
    ASSERT_EQ(after.size(), c.listedAfter ? 1 : 0);
    if (c.listedAfter) {
      EXPECT_EQ(after.first().labelIds(), c.labelsAfter);
    }
  }
}

// An Outlook conversation's messages as the thread view hands them to an
// action: each alone, without the conversation its row is listed with.
TEST_F(MailListTest, AnOutlookRowTakenOutAndPutBackShowsAgainFromItsBareMessages) {
  const QString me = QStringLiteral("me@outlook.com");
  repository_ = std::make_shared<MailRepository>(
      MailRepository::Sources{{DatasourceType::microsoft, remote_}, {DatasourceType::localStore, local_}});
  QList<OutlookMailMessage> conversation;
  for (const char *at : {"2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z"})
    conversation << OutlookMailMessage::fromJson(
                        JsonView(FakeMailProviders::graphMessage(
                            QStringLiteral("m%1").arg(conversation.size()), QStringLiteral("c1"),
                            QStringLiteral("id-inbox"), true, false, QStringLiteral("Hello"),
                            QString::fromLatin1(at))))
                        .copyWith(QStringList{QStringLiteral("INBOX")});
  const auto mail = [&](const OutlookMailMessage &m, bool asListed) {
    MailEntityFields fields;
    fields.type = MailEntityType::microsoft;
    fields.hostEmail = me;
    fields.msMessage = m;
    if (asListed)
      fields.msThreads = conversation;
    return MailEntity(fields);
  };
  const QList<MailEntity> rows{mail(conversation[1], true), mail(conversation[0], true)};
  const QList<MailEntity> bare{mail(conversation[0], false), mail(conversation[1], false)};
  const auto shown = [](const MailListController &c) { return ids(MailListController::getMails(c.lists())); };

  MailSelectedEntity selected;
  selected.labelId = QStringLiteral("INBOX");
  selection_->setValue(MailSelectedMap{{TabType::mail, selected}});
  remote_->answer = [&](const MailListQuery &) { return ListSource::Answer{MailPageMap{{me, page(rows)}}}; };
  MailListController controller(repository_, selection_, env_);
  waitFor([&] { return mailListSuccessListener().value() == true; });
  ASSERT_EQ(shown(controller), QStringList{"m1"});

  // Refused: the row is back, dated as before.
  remote_->refuse = true;
  EXPECT_FALSE(awaitTask(controller.archiveThreads(bare)));
  EXPECT_EQ(shown(controller), QStringList{"m1"});
  // Archived, then undone: the row comes back too.
  remote_->refuse = false;
  EXPECT_TRUE(awaitTask(controller.archiveThreads(bare)));
  EXPECT_EQ(shown(controller), QStringList{});
  EXPECT_TRUE(awaitTask(controller.unarchiveThreads(bare)));
  EXPECT_EQ(shown(controller), QStringList{"m1"});
}

// A row stands for its whole thread: read or pinned from the thread view,
// which hands over the thread's own messages, the row reads as the thread
// does, in the list shown and in the list cached.
TEST_F(MailListTest, AThreadsMessagesChangedShowOnItsRow) {
  using C = MailListController;
  const auto message = [](const QString &id, const QStringList &labels, qint64 seconds) {
    return GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(id, "t1", labels, "Hi", seconds)));
  };
  const struct {
    const char *name;
    QStringList rowLabels; // the listed, newest message's own labels
    QStringList given;     // the messages handed over
    std::function<QCoro::Task<bool>(C &, QList<MailEntity>)> op;
    bool unreadAfter, pinnedAfter;
  } cases[] = {
      {"allRead",
       {"INBOX", "UNREAD"},
       {"m1", "m2", "m3"},
       [](C &c, auto m) { return c.readThreads(m); },
       false,
       false},
      {"earlierOnesRead",
       {"INBOX"},
       {"m1", "m2"},
       [](C &c, auto m) { return c.readThreads(m); },
       false,
       false},
      {"oneLeftUnread", {"INBOX"}, {"m1"}, [](C &c, auto m) { return c.readThreads(m); }, true, false},
      {"earlierOnePinned", {"INBOX"}, {"m1"}, [](C &c, auto m) { return c.pinThreads(m); }, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<GmailMessage> thread{message("m1", {"INBOX", "UNREAD"}, 100),
                                     message("m2", {"INBOX", "UNREAD"}, 200),
                                     message("m3", c.rowLabels, 300)};
    MailEntityFields fields;
    fields.gmailMessage = thread.last();
    fields.gmailThreads = thread;
    fields.hostEmail = ann;
    const MailEntity row(fields);
    QList<MailEntity> given;
    const QList<MailEntity> messages = *row.threads();
    for (const MailEntity &m : messages)
      if (c.given.contains(*m.id()))
        given << m;
    MailSelectedEntity selected;
    selected.labelId = QStringLiteral("INBOX");
    selection_->setValue(MailSelectedMap{{TabType::mail, selected}});
    mailListSuccessListener().setValue(std::nullopt);
    local_->cached.clear();
    remote_->answer = [&](const MailListQuery &) {
      return ListSource::Answer{MailPageMap{{ann, page({row})}}};
    };
    C controller(repository_, selection_, env_);
    waitFor([&] { return mailListSuccessListener().value() == true; });
    ASSERT_EQ(controller.lists().value(ann).messages.size(), 1);
    ASSERT_TRUE(controller.lists().value(ann).messages.first().isUnread());
    EXPECT_TRUE(awaitTask(c.op(controller, given)));
    const MailEntity after = controller.lists().value(ann).messages.first();
    EXPECT_EQ(after.isUnread(), c.unreadAfter);
    EXPECT_EQ(after.isPinned(), c.pinnedAfter);
    EXPECT_EQ(after.threads()->size(), 3);
  }
}

TEST_F(MailListTest, EmptyingALabelEmptiesOnlyTheAccountShownAndARefusalBringsTheListBack) {
  MailSelectedEntity selected;
  selected.labelId = QStringLiteral("TRASH");
  selected.email = ann;
  selection_->setValue(MailSelectedMap{{TabType::mail, selected}});
  remote_->answer = [](const MailListQuery &) {
    return ListSource::Answer{MailPageMap{{ann, page({listed(ann, "t1", 100, {"TRASH"})})}}};
  };
  OAuthEntity account;
  account.email = ann;
  env_.preferences = [account] {
    LocalPrefEntity pref;
    pref.mailOAuths = QList<OAuthEntity>{account};
    return pref;
  };
  MailListController controller(repository_, selection_, env_);
  waitFor([&] { return mailListSuccessListener().value() == true; });
  ASSERT_EQ(controller.lists().value(ann).messages.size(), 1);
  remote_->refuse = true;
  EXPECT_FALSE(awaitTask(controller.deleteAllMailsInLabel(QStringLiteral("TRASH"))));
  EXPECT_EQ(controller.lists().value(ann).messages.size(), 1);
  remote_->refuse = false;
  EXPECT_TRUE(awaitTask(controller.deleteAllMailsInLabel(QStringLiteral("TRASH"))));
  EXPECT_TRUE(controller.lists().value(ann).messages.isEmpty());
  ASSERT_EQ(remote_->emptied.size(), 2u);
  EXPECT_EQ(remote_->emptied.back(), (std::pair<QString, std::optional<QString>>{"TRASH", ann}));
}

struct CutCase {
  const char *name;
  QString label;
  MailPageMap lists;
  QStringList expected;
};

class MailListCutOff : public ::testing::TestWithParam<CutCase> {};

TEST_P(MailListCutOff, MailsOlderThanWhereAnAccountStillPagesWait) {
  const bool wasSignedIn = authStateListenable().value();
  authStateListenable().setValue(true);
  MailListController::label() = GetParam().label;
  MailListController::email().reset();
  EXPECT_EQ(ids(MailListController::getMails(GetParam().lists)), GetParam().expected);
  authStateListenable().setValue(wasSignedIn);
}

MailEntity undated(const QString &email, const QString &id) {
  MailEntityFields fields;
  GmailMessage message;
  message.id = id;
  message.threadId = "t-" + id;
  message.labelIds = QStringList{"INBOX"};
  fields.gmailMessage = message;
  fields.gmailThreads = QList<GmailMessage>{message};
  fields.hostEmail = email;
  return MailEntity(fields);
}

const QString tok = QStringLiteral("next");

INSTANTIATE_TEST_SUITE_P(
    CutOff, MailListCutOff,
    ::testing::Values(
        CutCase{"twoPaging",
                "INBOX",
                {{ann, page({listed(ann, "a9", 900, {"INBOX"}, tok), listed(ann, "a5", 500, {"INBOX"}, tok)},
                            tok)},
                 {bob, page({listed(bob, "b8", 800, {"INBOX"}, tok), listed(bob, "b3", 300, {"INBOX"}, tok)},
                            tok)}},
                {"a9", "b8"}},
        CutCase{"onePaging",
                "INBOX",
                {{ann, page({listed(ann, "a9", 900, {"INBOX"}, tok), listed(ann, "a5", 500, {"INBOX"}, tok)},
                            tok)},
                 {bob, page({listed(bob, "b8", 800), listed(bob, "b3", 300)})}},
                {"a9", "b8"}},
        CutCase{"nonePaging",
                "INBOX",
                {{ann, page({listed(ann, "a9", 900), listed(ann, "a5", 500)})},
                 {bob, page({listed(bob, "b8", 800), listed(bob, "b3", 300)})}},
                {"a9", "b8", "a5", "b3"}},
        CutCase{"labelFilters",
                "SENT",
                {{ann, page({listed(ann, "s1", 900, {"SENT"}), listed(ann, "i1", 950, {"INBOX"})})}},
                {"s1"}},
        CutCase{"unreadTakesAll",
                "UNREAD",
                {{ann, page({listed(ann, "x", 900, {"SENT"}), listed(ann, "y", 950, {"INBOX"})})}},
                {"y", "x"}},
        CutCase{
            "noDateNeverListed", "INBOX", {{ann, page({undated(ann, "u"), listed(ann, "d", 100)})}}, {"d"}},
        CutCase{"equalDatesById",
                "INBOX",
                {{ann, page({listed(ann, "a1", 500), listed(ann, "a3", 500), listed(ann, "a0", 400)})},
                 {bob, page({listed(bob, "b2", 500)})}},
                {"b2", "a3", "a1", "a0"}},
        CutCase{"equalDatesIgnoreInputOrder",
                "INBOX",
                {{ann, page({listed(ann, "a3", 500), listed(ann, "a0", 400), listed(ann, "a1", 500)})},
                 {bob, page({listed(bob, "b2", 500)})}},
                {"b2", "a3", "a1", "a0"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Signed out, sample mails dated past now are all shown at now: one shared
// instant, so the order falls to the ids and stays put between rebuilds.
TEST(MailListTies, SampleMailsCappedAtNowKeepOneOrder) {
  const bool wasSignedIn = authStateListenable().value();
  authStateListenable().setValue(false);
  MailListController::label() = QStringLiteral("INBOX");
  MailListController::email().reset();
  const qint64 future = 4'000'000'000;
  const struct {
    const char *name;
    MailPageMap lists;
  } cases[] = {
      {"asListed",
       {{ann, page({listed(ann, "s1", future), listed(ann, "s2", future + 60)})},
        {bob, page({listed(bob, "s3", future + 120)})}}},
      {"reversed",
       {{ann, page({listed(ann, "s2", future + 60), listed(ann, "s1", future)})},
        {bob, page({listed(bob, "s3", future + 120)})}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (int rebuild = 0; rebuild < 3; ++rebuild)
      EXPECT_EQ(ids(MailListController::getMails(c.lists)), (QStringList{"s3", "s2", "s1"}));
  }
  authStateListenable().setValue(wasSignedIn);
}

} // namespace mail_list_test
} // namespace zarizo::test
