/*
 * Runs the thread controller and the draft list controller against a fake account whose answers
 * take a chosen time. Writing a thread into the shared selection notifier makes the controller ask
 * the repository, which passes the question to the fake; the tests then turn the event loop until
 * the fake's count of answers goes up. Edits change the shown mails directly and are compared with
 * what the account sends. The fake looks up a thread's mails after its delay, so they have to be
 * in place before that delay ends.
 */
#include "features/mail/application/mail_draft_list_controller.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "support/await_task.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The mail goes through GmailMessage::fromJson instead of being filled in by hand, so its labels
// and time arrive in the form the parser gives them.
MailEntity gmail(const QString &id, const QString &threadId, const QStringList &labels, qint64 seconds) {
  MailEntityFields fields;
  fields.gmailMessage =
      GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(id, threadId, labels, "Hi", seconds)));
  fields.hostEmail = QStringLiteral("a@gmail.com");
  return MailEntity(fields);
}

// A mail without an id becomes an empty string, so the result has one entry per mail and positions
// can be compared.
QStringList ids(const QList<MailEntity> &mails) {
  QStringList out;
  for (const MailEntity &mail : mails)
    out << mail.id().value_or(QString());
  return out;
}

// Answers each thread after its own delay, and counts the questions.
class SlowThreads : public MailDatasource {
public:
  // A thread with no entry here waits 0 ms, the value QMap gives for an absent int.
  QMap<QString, int> delayMs;
  QMap<QString, QList<MailEntity>> threads;
  int attachmentCalls = 0;
  // Goes up after the delay, not when the question is asked, so a test can wait on it to know that
  // an answer was given.
  int answered = 0;

  // The delay is read when the question comes, the mails after the wait. An unknown thread gets an
  // empty list as a success, not a failure.
  QCoro::Task<Result<QList<MailEntity>>> fetchThreads(std::optional<QString>, std::optional<QString>,
                                                      LocalPrefEntity, QString threadId) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs.value(threadId)));
    ++answered;
    co_return threads.value(threadId);
  }
  // Ignores its arguments and answers with one fixed entry, so a caller that did ask the account
  // shows both in the counter and in a map that is not empty.
  QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>> getAttachments(QStringList, QString, QString,
                                                                               LocalPrefEntity) override {
    ++attachmentCalls;
    co_return QMap<QString, std::optional<QByteArray>>{{QStringLiteral("x"), QByteArray("bytes")}};
  }
};

class MailThreadTest : public ::testing::Test {
protected:
  MailThreadTest()
      : source_(std::make_shared<SlowThreads>()),
        repository_(
            std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, source_}})),
        selection_(
            std::make_shared<MailSelectedNotifier>(MailSelectedMap{{TabType::mail, MailSelectedEntity{}}})) {
    // The controller gets closures over the fixture, not values, so changing pref_ or signedIn_
    // later in a test reaches a controller that is already built.
    env_.preferences = [this] { return pref_; };
    env_.signedIn = [this] { return signedIn_; };
    // Present by default; an empty optional makes the controller refuse edits as unauthorized.
    pref_ = LocalPrefEntity();
  }

  // Copies the whole map, changes one tab and sets it back in one go, so the other tabs keep their
  // selection and listeners see a single change.
  void select(TabType tab, const QString &threadId) {
    MailSelectedMap map = selection_->state();
    MailSelectedEntity selected;
    selected.threadId = threadId;
    selected.hostEmail = QStringLiteral("a@gmail.com");
    selected.type = MailEntityType::google;
    map[tab] = selected;
    selection_->setValue(map);
  }

  // Must stay ahead of repository_: members are initialised in the order they are declared, and
  // the repository is built from this pointer.
  std::shared_ptr<SlowThreads> source_;
  std::shared_ptr<MailRepository> repository_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  MailThreadListEnv env_;
  std::optional<LocalPrefEntity> pref_;
  bool signedIn_ = true;
};

// t1 answers after 150 ms and t2 after 10 ms, so the thread selected first is answered last. If
// the controller took answers as they arrive, "old" would end up in place of "new".
TEST_F(MailThreadTest, AnAnswerForAThreadNoLongerSelectedIsDropped) {
  source_->threads.insert("t1", {gmail("old", "t1", {"INBOX"}, 100)});
  source_->threads.insert("t2", {gmail("new", "t2", {"INBOX"}, 100)});
  source_->delayMs.insert("t1", 150);
  source_->delayMs.insert("t2", 10);
  MailThreadListController controller(repository_, TabType::mail, selection_, env_);
  select(TabType::mail, "t1");
  select(TabType::mail, "t2");
  // Both answers came, the stale one last.
  for (int i = 0; i < 200 && source_->answered < 2; ++i)
    QTest::qWait(10);
  // Without this check the test could pass merely because the answer for t1 was still on its way
  // when the list was read. The wait gives up after about 2 seconds.
  ASSERT_EQ(source_->answered, 2);
  EXPECT_EQ(ids(controller.mails()), QStringList{"new"});
  EXPECT_EQ(mailThreadSuccessListener().value(), true);
}

// An edit made while the thread is on its way holds when the answer comes:
// the account was asked for the thread before it took the edit.
TEST_F(MailThreadTest, EditsMadeWhileTheThreadIsAskedForHoldOverItsAnswer) {
  const struct {
    const char *name;
    // ASSERT_ macros return from the function they stand in, so the lambdas return void, and a
    // failure there ends the lambda but not the loop that called it.
    std::function<void(MailThreadListController &)> edits;
    // The first answer brings both messages unread and not pinned, so a differing value proves
    // that the edit held. For an edit of t2 the expected values are those of the answer.
    bool unreadAfter, pinnedAfter;
  } cases[] = {
      {"read", [](auto &c) { ASSERT_TRUE(c.read({"t1"}).isRight()); }, false, false},
      {"readThenTakenBack",
       [](auto &c) {
         ASSERT_TRUE(c.read({"t1"}).isRight());
         ASSERT_TRUE(c.unread({"t1"}).isRight());
       },
       true, false},
      {"pinned", [](auto &c) { ASSERT_TRUE(c.pin({"t1"}).isRight()); }, true, true},
      {"anotherThread", [](auto &c) { ASSERT_TRUE(c.read({"t2"}).isRight()); }, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The fake is shared by the rows; with the count of the row before, the wait below would end
    // at once.
    source_->answered = 0;
    source_->threads.insert(
        "t1", {gmail("m1", "t1", {"INBOX", "UNREAD"}, 100), gmail("m2", "t1", {"INBOX", "UNREAD"}, 200)});
    source_->delayMs.insert("t1", 100);
    // Clears the thread chosen in the row before, so the new controller starts with nothing
    // selected and choosing t1 is a change it has to act on.
    selection_->setValue(MailSelectedMap{{TabType::mail, MailSelectedEntity{}}});
    MailThreadListController controller(repository_, TabType::mail, selection_, env_);
    select(TabType::mail, "t1");
    // No event loop turn lies between the selection and this call, so the edit is made before any
    // mail of t1 has arrived.
    c.edits(controller);
    for (int i = 0; i < 300 && source_->answered < 1; ++i)
      QTest::qWait(10);
    ASSERT_EQ(source_->answered, 1);
    ASSERT_EQ(controller.mails().size(), 2);
    // Edits name a thread, so both of its messages must carry the result.
    for (const MailEntity &mail : controller.mails()) {
      EXPECT_EQ(mail.isUnread(), c.unreadAfter) << mail.id()->toStdString();
      EXPECT_EQ(mail.isPinned(), c.pinnedAfter) << mail.id()->toStdString();
    }
    // A later answer is taken as it comes.
    source_->delayMs.insert("t1", 0);
    // Now the account itself says read and not pinned. After the "readThenTakenBack" and "pinned"
    // rows this differs from what was held, so it shows that held edits end with the answer they
    // were waiting for.
    source_->threads.insert("t1", {gmail("m1", "t1", {"INBOX"}, 100), gmail("m2", "t1", {"INBOX"}, 200)});
    ASSERT_TRUE(awaitTask(controller.loadThread()).isRight());
    EXPECT_FALSE(controller.mails().first().isUnread());
    EXPECT_FALSE(controller.mails().first().isPinned());
  }
}

TEST_F(MailThreadTest, TheThreadIsUniqueByMessageAndOldestFirst) {
  // Set a day ahead of the clock so that the dated messages lie before it; the undated one is
  // expected behind them.
  const QDateTime now = QDateTime::currentDateTime().addDays(1);
  MailEntityFields undated;
  undated.gmailMessage = GmailMessage();
  undated.gmailMessage->id = QStringLiteral("undated");
  // Message b comes twice, at 500 and at 100. The order a, b shows that the first copy is kept:
  // with the one at 100, b would stand before a at 200.
  const QList<MailEntity> arranged = MailThreadListController::arranged(
      {gmail("b", "t", {}, 500), gmail("a", "t", {}, 200), MailEntity(undated), gmail("b", "t", {}, 100)},
      now);
  EXPECT_EQ(ids(arranged), (QStringList{"a", "b", "undated"}));
}

TEST_F(MailThreadTest, LocalEditsTouchOnlyTheShownThreadAndKeepLabelsSorted) {
  source_->threads.insert("t1", {gmail("m1", "t1", {"UNREAD", "INBOX"}, 100), gmail("m2", "t1", {}, 200)});
  MailThreadListController controller(repository_, TabType::mail, selection_, env_);
  select(TabType::mail, "t1");
  for (int i = 0; i < 200 && source_->answered < 1; ++i)
    QTest::qWait(10);
  ASSERT_EQ(controller.mails().size(), 2);
  ASSERT_TRUE(controller.spam({"other"}).isRight());
  // Labels keep the order they arrived in until an edit touches the message; an edit for another
  // thread does not sort them.
  EXPECT_EQ(controller.mails()[0].labelIds(), (QStringList{"UNREAD", "INBOX"}));
  ASSERT_TRUE(controller.spam({"t1"}).isRight());
  // The edit adds SPAM and sorts, and leaves INBOX in place: UNREAD, INBOX becomes INBOX, SPAM,
  // UNREAD.
  EXPECT_EQ(controller.mails()[0].labelIds(), (QStringList{"INBOX", "SPAM", "UNREAD"}));
  EXPECT_EQ(controller.mails()[1].labelIds(), QStringList{"SPAM"});
  ASSERT_TRUE(controller.read({"t1"}).isRight());
  EXPECT_EQ(controller.mails()[0].labelIds(), (QStringList{"INBOX", "SPAM"}));

  // m1 is already listed, so the newcomer is ignored and does not overwrite the edited labels.
  controller.addMailLocal(gmail("m1", "t1", {"CHANGED"}, 300));
  EXPECT_EQ(controller.mails()[0].labelIds(), (QStringList{"INBOX", "SPAM"}));
  // A mail of another thread, here t9, is not taken into the shown one.
  controller.addMailLocal(gmail("m3", "t9", {}, 300));
  EXPECT_EQ(controller.mails().size(), 2);
  // Takes a message id, unlike the edits above, which take thread ids.
  controller.removeMailLocal("m2");
  EXPECT_EQ(ids(controller.mails()), QStringList{"m1"});

  // With no preferences the edit fails before the shown mails are changed, so a refused pin leaves
  // no star behind.
  pref_.reset();
  const Result<Unit> refused = controller.pin({"t1"});
  ASSERT_TRUE(refused.isLeft());
  EXPECT_TRUE(refused.failure().isUnauthorized());
  EXPECT_FALSE(controller.mails().first().isPinned());
}

TEST_F(MailThreadTest, SignedOutAttachmentsAreEmptyWithoutAskingTheAccount) {
  signedIn_ = false;
  MailThreadListController controller(repository_, TabType::inbox, selection_, env_);
  // Had the fake been asked, it would have sent bytes for "x"; signed out, the controller gives an
  // empty map as a success instead.
  const auto bytes = awaitTask(controller.fetchAttachments({"x"}, gmail("m1", "t1", {}, 1)));
  ASSERT_TRUE(bytes.isRight());
  EXPECT_TRUE(bytes.value().isEmpty());
  EXPECT_EQ(source_->attachmentCalls, 0);
}

TEST(MailDraftListTest, DraftsAreAddedNewestFirstRemovedByKeyAndReplacedOnlyWhenStillListed) {
  MailDraftListController drafts;
  // This draft has a draft id but no message id, while the next one has a message id but no draft
  // id, so both kinds of key are in play.
  MailEntityFields withId;
  withId.gmailMessage = GmailMessage();
  withId.gmailMessage->threadId = QStringLiteral("t1");
  withId.draftId = QStringLiteral("r-1");
  const MailEntity first(withId);
  const MailEntity second = gmail("m2", "t2", {"DRAFT"}, 1);
  drafts.add(first);
  drafts.add(second);
  EXPECT_EQ(drafts.drafts(), (QList<MailEntity>{second, first}));

  // Built from the same fields, yet replace does not take it for the listed draft: the entity that
  // was added has to be handed in, not one made to look like it.
  const MailEntity equalCopy(withId);
  const MailEntity saved = gmail("m9", "t1", {"DRAFT"}, 2);
  drafts.replace(equalCopy, saved);
  EXPECT_EQ(drafts.drafts(), (QList<MailEntity>{second, first}));
  // The saved mail takes the position of the draft it replaces and does not move to the front.
  drafts.replace(first, saved);
  EXPECT_EQ(drafts.drafts(), (QList<MailEntity>{second, saved}));

  drafts.remove(gmail("other", "t2", {}, 3)); // no draft id: the same thread goes
  EXPECT_EQ(drafts.drafts(), QList<MailEntity>{saved});
  drafts.clear();
  EXPECT_TRUE(drafts.drafts().isEmpty());
}

} // namespace
} // namespace zarizo::test
