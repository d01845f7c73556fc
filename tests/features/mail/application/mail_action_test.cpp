/*
 * Runs mail actions against an in-memory account and checks what the user would see: label
 * counters, the open conversation, the list size, the drafts and the toasts. The fixture builds
 * real list, label and thread controllers over one fake datasource, then points the global action
 * services at them. A test sets whether the account accepts or refuses, awaits an action, and
 * compares a snapshot from before with one from after. The services, the sign-in flag and the
 * success listeners are process-wide, so the fixture sets them before each test and its destructor
 * resets the services and the flag. Two toast tests use the standard toast with a virtual clock,
 * and the draft tests catch the values handed to the compose window.
 */
#include "components/controls/toast/toast_service.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/mail/application/mail_action.h"
#include "support/await_task.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_action_test {

// The fixture's page and counters are keyed by this address, and seen() looks them up under it, so
// mails built for these checks carry it as their host.
const QString ann = QStringLiteral("ann@gmail.com");

// The thread id is derived from the mail id: listed("m1", ...) belongs to thread "t-m1", which is
// the thread the fixture selects. The single message serves both as the mail and as its whole
// thread.
MailEntity listed(const QString &id, const QStringList &labels) {
  MailEntityFields fields;
  const GmailMessage message = GmailMessage::fromJson(
      JsonView(FakeMailProviders::gmailMessage(id, "t-" + id, labels, "Hi", 1700000000)));
  fields.gmailMessage = message;
  fields.gmailThreads = QList<GmailMessage>{message};
  fields.hostEmail = ann;
  return MailEntity(fields);
}

MailLabelEntity counter(const char *id, qint64 total, qint64 unread) {
  GmailLabel l;
  l.id = QString::fromLatin1(id);
  l.messagesTotal = total;
  l.messagesUnread = unread;
  return MailLabelEntity(l, std::nullopt);
}

// One account whose changes are accepted or refused, with a list and labels.
class Account : public MailDatasource {
public:
  // Read by change() and deleteLabels() alone. Fetches and cache writes succeed whatever it holds.
  bool refuse = false;
  // The first change is refused, the ones after it (a re-report) accepted.
  bool refuseOnce = false;
  MailPageMap pages;
  MailLabelMap labels;
  // Returns a copy, so the maps set up by the fixture stay as they are and a later fetch gives the
  // starting data again.
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery) override { co_return MailPageMap(pages); }
  QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity) override {
    co_return MailLabelMap(labels);
  }
  QCoro::Task<Result<Unit>> change(MailChange, QList<MailEntity>, LocalPrefEntity) override {
    // The answer is taken before the flag is cleared, otherwise the first change would already be
    // accepted. Only refuse is cleared: refuseOnce stays on, so a test gets another single refusal
    // by setting refuse again.
    const bool refused = refuse;
    if (refuseOnce)
      refuse = false;
    if (refused)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("refused"));
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> deleteLabels(QString, LocalPrefEntity, std::optional<QString>) override {
    // refuseOnce has no effect here: label deletions are refused for as long as refuse is set.
    if (refuse)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("refused"));
    co_return Unit{};
  }
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList) override {
    co_return QMap<QString, MailPageMap>();
  }
  // Cache writes are accepted and dropped, so they cannot alter what later fetches return.
  QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap>) override {
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString>, QString, MailPageMap) override {
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> cacheLabels(MailLabelMap) override { co_return Unit{}; }
};

class MailActionTest : public ::testing::Test {
protected:
  // The previous sign-in value is saved in the initializer, before the body overwrites it, so the
  // destructor can put it back for tests that run later in the same process.
  MailActionTest() : wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
    account_ = std::make_shared<Account>();
    // The same object stands behind both the Google source and the local store, so one pair of
    // flags and one set of maps govern both.
    repository_ = std::make_shared<MailRepository>(
        MailRepository::Sources{{DatasourceType::google, account_}, {DatasourceType::localStore, account_}});
    // The mail starts unread and in the inbox, without SPAM or STARRED. The expected counter moves
    // in the tests follow from these labels.
    mail_ = listed("m1", {"INBOX", "UNREAD"});
    MailFetchResultEntity page;
    page.messages = {mail_};
    account_->pages.insert(ann, page);
    // Each pair is total and unread. INBOX begins at 10/4, SPAM at 2/0 and STARRED at 1/0; the
    // counters are set independently of the page, which lists one mail.
    account_->labels.insert(ann, {counter("INBOX", 10, 4), counter("SPAM", 2, 0), counter("STARRED", 1, 0)});
    UserEntity user;
    user.id = QStringLiteral("user-1");
    MailListEnv listEnv;
    listEnv.preferences = [] { return LocalPrefEntity(); };
    listEnv.user = [user] { return user; };
    MailSelectedEntity selected;
    // Must match the thread id that listed() derives from "m1", so that the open conversation is
    // the one holding the mail the actions change.
    selected.threadId = QStringLiteral("t-m1");
    selected.hostEmail = ann;
    selected.type = MailEntityType::google;
    selected.threads = std::make_shared<const QList<MailEntity>>(QList<MailEntity>{mail_});
    selection_ = std::make_shared<MailSelectedNotifier>(MailSelectedMap{{TabType::mail, selected}});
    // Cleared before the list controller exists, because the listener is global: a true left by an
    // earlier test would end the wait below before this controller has loaded. The label listener
    // is cleared for the same reason.
    mailListSuccessListener().setValue(std::nullopt);
    list_ = std::make_unique<MailListController>(repository_, selection_, listEnv);
    MailLabelListEnv labelEnv;
    labelEnv.preferences = [] { return LocalPrefEntity(); };
    labelEnv.signedIn = [] { return true; };
    mailLabelSuccessListener().setValue(std::nullopt);
    labels_ = std::make_unique<MailLabelListController>(repository_, labelEnv);
    MailThreadListEnv threadEnv;
    threadEnv.preferences = [] { return LocalPrefEntity(); };
    threadEnv.signedIn = [] { return false; };
    thread_ = std::make_unique<MailThreadListController>(repository_, TabType::mail, selection_, threadEnv);
    // Runs the event loop until both the list and the labels report success, so that tests start
    // from loaded controllers. The wait is bounded at 200 rounds of 5 ms, about one second.
    for (int i = 0;
         i < 200 && (mailListSuccessListener().value() != true || mailLabelSuccessListener().value() != true);
         ++i)
      QTest::qWait(5);

    MailActionServices &s = mailActionServices();
    // Looked up on each call, so a test can flip withList_ between actions and make the mail list
    // unavailable without rebuilding anything.
    s.mailList = [this] { return withList_ ? list_.get() : nullptr; };
    s.labelList = [this] { return labels_.get(); };
    s.thread = [this](TabType tab) { return tab == TabType::mail ? thread_.get() : nullptr; };
    s.drafts = [this] { return &drafts_; };
    // Records toasts instead of drawing them. An error gets a leading "!", so comparing the text
    // also checks the kind of toast, and the button's action is kept for a test to press later.
    s.showToast = [this](const QString &message, const QString &, std::function<void()> action, bool error) {
      toasts_ << (error ? QStringLiteral("!") : QString()) + message;
      lastAction_ = std::move(action);
    };
    // Work meant for after the next frame runs at once, so no test has to wait for painting.
    s.afterFrame = [](std::function<void()> fn) { fn(); };
  }
  ~MailActionTest() override {
    // The service lambdas capture this fixture. The destructor body runs before the members are
    // destroyed, so the globals let go of the controllers while these still exist.
    resetMailActionServices();
    authStateListenable().setValue(wasSignedIn_);
  }

  // One snapshot of what the controllers show, each counter as total and unread. The defaulted
  // comparison covers every field, so a single EXPECT_EQ proves a full rollback, and PrintTo makes
  // a mismatch readable in the test output.
  struct Seen {
    std::pair<qint64, qint64> inbox, spam, starred;
    QStringList threadLabels;
    int listed;
    bool operator==(const Seen &) const = default;
    friend void PrintTo(const Seen &s, std::ostream *os) {
      *os << "inbox " << s.inbox.first << "/" << s.inbox.second << " spam " << s.spam.first << "/"
          << s.spam.second << " starred " << s.starred.first << "/" << s.starred.second << " thread ["
          << s.threadLabels.join(',').toStdString() << "] listed " << s.listed;
    }
  };
  Seen seen() {
    // Let the queued counter edits run.
    for (int i = 0; i < 10; ++i)
      QTest::qWait(2);
    // A label that is not there gives -1/-1, which keeps a vanished counter apart from one that
    // fell to 0/0.
    const auto count = [this](const char *id) {
      for (const MailLabelEntity &l : labels_->labels().value(ann))
        if (l.id() == QString::fromLatin1(id))
          return std::pair<qint64, qint64>{l.total(), l.unread()};
      return std::pair<qint64, qint64>{-1, -1};
    };
    QStringList threadLabels = thread_->mails().isEmpty()
                                   ? QStringList()
                                   : thread_->mails().first().labelIds().value_or(QStringList());
    // Sorted so that a rollback which puts a label back at another position still compares equal.
    threadLabels.sort();
    return {count("INBOX"), count("SPAM"), count("STARRED"), threadLabels,
            int(list_->lists().value(ann).messages.size())};
  }

  bool wasSignedIn_;
  std::shared_ptr<Account> account_;
  std::shared_ptr<MailRepository> repository_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  MailEntity mail_ = listed("x", {});
  std::unique_ptr<MailListController> list_;
  std::unique_ptr<MailLabelListController> labels_;
  std::unique_ptr<MailThreadListController> thread_;
  MailDraftListController drafts_;
  QStringList toasts_;
  // The button action of the latest toast, replaced by each new one, and empty if that toast had
  // none.
  std::function<void()> lastAction_;
  bool withList_ = true;
};

// One row of the action table. An action that reverses another needs setup to bring the mail into
// the state it reverses; the rest start from the fixture's mail as it is.
struct ActionCase {
  const char *name;
  std::function<QCoro::Task<void>(QList<MailEntity>)> act;
  // Null leaves the row out of the accepted pass, so nothing is checked there about its toast.
  const char *toast;  // after an accepted change
  const char *failed; // after a refused one, which was taken back
  // What puts the mail in the state the action undoes (accepted).
  std::function<QCoro::Task<void>(QList<MailEntity>)> setup = {};
};

TEST_F(MailActionTest, EveryActionShowsAtOnceAndARefusalPutsEveryControllerBack) {
  const std::vector<ActionCase> cases{
      {"spam", [](auto m) { return MailAction::spam(m); }, MailAction::spamToast,
       MailAction::spamFailedToast},
      {"trash", [](auto m) { return MailAction::trash(m); }, MailAction::trashToast,
       MailAction::trashFailedToast},
      {"archive", [](auto m) { return MailAction::archive(m); }, MailAction::archiveToast,
       MailAction::archiveFailedToast},
      {"pin", [](auto m) { return MailAction::pin(m); }, nullptr, MailAction::pinFailedToast},
      {"read", [](auto m) { return MailAction::read(m); }, nullptr, MailAction::readFailedToast},
      {"unread", [](auto m) { return MailAction::unread(m); }, nullptr, MailAction::unreadFailedToast,
       [](auto m) { return MailAction::read(m); }},
      {"unspam", [](auto m) { return MailAction::unspam(m); }, nullptr, MailAction::unspamFailedToast,
       [](auto m) { return MailAction::spam(m); }},
      {"untrash", [](auto m) { return MailAction::untrash(m); }, nullptr, MailAction::untrashFailedToast,
       [](auto m) { return MailAction::trash(m); }},
      {"unarchive", [](auto m) { return MailAction::unarchive(m); }, nullptr,
       MailAction::unarchiveFailedToast, [](auto m) { return MailAction::archive(m); }},
      {"unpin", [](auto m) { return MailAction::unpin(m); }, nullptr, MailAction::unpinFailedToast,
       [](auto m) { return MailAction::pin(m); }},
  };
  // Each action is tried twice: once with a refusing account, and once with no mail list to act
  // on. Both must leave the snapshot as it was, but only the refusal may show a toast.
  for (const ActionCase &c : cases) {
    for (const bool withList : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (withList ? " refused" : " without a mail list"));
      // Setup has to go through, so the list is put back and refusing is turned off first. The
      // previous round may have left either the other way.
      withList_ = true;
      if (c.setup) {
        account_->refuse = false;
        awaitTask(c.setup({mail_}));
      }
      withList_ = withList;
      // Armed after setup and before the action, so that the refusal hits the action under test.
      // With refuseOnce on, later changes are accepted, which lets the rollback's re-report
      // succeed.
      account_->refuse = true;
      account_->refuseOnce = true;
      // Taken after setup, so the state to return to is the one setup made, for example already
      // read in the "unread" row.
      const Seen before = seen();
      toasts_.clear();
      awaitTask(c.act({mail_}));
      EXPECT_EQ(seen(), before);
      // Said when an account refused, since the list already showed the change.
      EXPECT_EQ(toasts_,
                withList ? QStringList{QStringLiteral("!") + QString::fromLatin1(c.failed)} : QStringList());
      account_->refuseOnce = false;
      if (c.setup) { // back to the start for the next case
        withList_ = true;
        account_->refuse = false;
        // The action itself reverses its setup: an accepted "unspam" undoes the "spam" done before
        // it. Without this step the next row would begin from a changed mail and shifted counters.
        awaitTask(c.act({mail_}));
      }
    }
  }
  withList_ = true;
  account_->refuse = false;
  // The accepted pass runs spam, trash and archive one after another on the same mail without
  // undoing them, so it checks the toast texts and not the counters.
  for (const ActionCase &c : cases) {
    if (!c.toast)
      continue;
    SCOPED_TRACE(c.name);
    toasts_.clear();
    awaitTask(c.act({mail_}));
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_EQ(toasts_.first(), QString::fromLatin1(c.toast));
  }
  // A refused delete puts the list back as well, and says so.
  toasts_.clear();
  // refuseOnce was switched off in the loop above, so this refusal lasts until it is cleared
  // below.
  account_->refuse = true;
  awaitTask(MailAction::deleteMails({mail_}));
  EXPECT_EQ(toasts_, QStringList{QStringLiteral("!") + QString::fromLatin1(MailAction::deleteFailedToast)});
  account_->refuse = false;
}

// A read mail marked unread counts once more in the inbox's unread counter,
// and a refused mark takes it back; a mail already unread adds nothing.
TEST_F(MailActionTest, MarkingReadMailsUnreadRaisesTheInboxCounterByThoseThatWereRead) {
  // Neither of these two carries UNREAD, while mail_ does, so only two of the three mails handed
  // over count.
  const MailEntity read = listed("r1", {"INBOX"});
  const MailEntity alsoRead = listed("r2", {"INBOX"});
  const auto inboxNow = [this] { return seen().inbox; };
  const std::pair<qint64, qint64> start = inboxNow();
  awaitTask(MailAction::unread({read, alsoRead, mail_}));
  // The inbox goes from 10/4 to 10/6: two mails become unread and the total stays.
  EXPECT_EQ(inboxNow(), (std::pair<qint64, qint64>{start.first, start.second + 2}));
  account_->refuse = true;
  account_->refuseOnce = true;
  awaitTask(MailAction::unread({read}));
  // The refused mark must leave the counter at 6. A raise that was not taken back would show here
  // as 7.
  EXPECT_EQ(inboxNow(), (std::pair<qint64, qint64>{start.first, start.second + 2}));
  account_->refuseOnce = false;
  account_->refuse = false;
}

// The toasts as the app shows them: a trash or an archive keeps its Undo on
// screen for the whole undo window, not the few seconds of a plain toast.
TEST_F(MailActionTest, TrashAndArchiveToastsStayForTheWholeUndoWindow) {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  Utils::setMainContext(&window);
  // A copy of the fixture's services is kept while a reset brings back the standard ones. The
  // standard showToast is then put into the copy, so the actions still reach the fixture's
  // controllers but draw real toasts in the window.
  const MailActionServices fixture = mailActionServices();
  resetMailActionServices();
  const auto standardToast = mailActionServices().showToast;
  mailActionServices() = fixture;
  mailActionServices().showToast = standardToast;
  const struct {
    const char *name;
    std::function<QCoro::Task<void>(QList<MailEntity>)> act;
  } cases[] = {
      {"trash", [](auto m) { return MailAction::trash(m); }},
      {"archive", [](auto m) { return MailAction::archive(m); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case. Time moves only through advance(), so the long undo window passes
    // without real waiting.
    test::ScopedVirtualClock clock;
    // The number of slots before the action is the index the new toast will get. It is read again
    // for each case, so earlier toasts do not matter.
    const int index = ToastService::slotCount();
    awaitTask(c.act({mail_}));
    ASSERT_EQ(ToastService::slotCount(), index + 1);
    clock->advance(0); // the first frame
    // One millisecond before sendDelayMs has passed, the toast must still be there at full
    // opacity, not already fading.
    clock->advance(MailListController::sendDelayMs - 1);
    EXPECT_TRUE(ToastService::isShown(index));
    EXPECT_EQ(ToastService::opacity(index), 1);
    // The first millisecond completes sendDelayMs and 300 more follow; by then the toast must be
    // gone.
    clock->advance(1 + 300);
    EXPECT_FALSE(ToastService::isShown(index));
    ToastService::hideToast(index);
  }
  // The window is a local of this test, so the global pointer to it is cleared before it goes out
  // of scope.
  Utils::setMainContext(nullptr);
}

// A failed send is told seconds after Send, when the user may look
// elsewhere: its Retry stays well past a plain toast's few seconds.
TEST_F(MailActionTest, AFailedSendsRetryStaysLongEnoughToBeReached) {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  Utils::setMainContext(&window);
  // Brings back the standard services, since this test calls showToast directly and needs none of
  // the fixture's controllers.
  resetMailActionServices();
  test::ScopedVirtualClock clock;
  const int index = ToastService::slotCount();
  mailActionServices().showToast(
      QString::fromLatin1(MailAction::sendFailedToast), QString::fromLatin1(MailAction::retrySendButton),
      [] {}, true);
  ASSERT_EQ(ToastService::slotCount(), index + 1);
  clock->advance(0); // the first frame
  clock->advance(MailAction::failureActionStayMs - 1);
  EXPECT_TRUE(ToastService::isShown(index));
  EXPECT_EQ(ToastService::opacity(index), 1);
  // Ties the two durations together: shortening the failure stay to twice the standard one or less
  // fails here, even if the timing checks around it still pass.
  EXPECT_GT(MailAction::failureActionStayMs, 2 * ToastService::standardStayMs);
  clock->advance(1 + 300);
  EXPECT_FALSE(ToastService::isShown(index));
  ToastService::hideToast(index);
  Utils::setMainContext(nullptr);
}

TEST_F(MailActionTest, AnAcceptedSpamMovesTheCountersAndUndoReportsItNotSpam) {
  awaitTask(MailAction::spam({mail_}));
  const Seen after = seen();
  // The mail is unread, so spam rises from 2/0 to 3/1. In the inbox only the unread count falls,
  // from 4 to 3, and the total stays at 10.
  EXPECT_EQ(after.spam, (std::pair<qint64, qint64>{3, 1}));
  EXPECT_EQ(after.inbox, (std::pair<qint64, qint64>{10, 3}));
  EXPECT_TRUE(after.threadLabels.contains(QStringLiteral("SPAM")));
  // Calling an empty std::function throws, so the test stops here if the toast brought no Undo.
  ASSERT_TRUE(lastAction_);
  lastAction_();
  // The action returns nothing to await, so the event loop is given time to finish the undo before
  // the counters are read.
  QTest::qWait(20);
  EXPECT_EQ(seen().spam, (std::pair<qint64, qint64>{2, 0}));
  EXPECT_EQ(MailAction::trashToastOf(3), QStringLiteral("3 mails moved to trash"));
}

// The toast counts what the user picked: a conversation handed over with each
// of its messages is one mail moved, two conversations are two.
TEST_F(MailActionTest, TrashCountsConversationsNotTheirMessages) {
  // Unlike listed(), this takes the thread id as its own argument, so several messages can share
  // one conversation.
  const auto inThread = [](const char *id, const char *thread) {
    MailEntityFields fields;
    const GmailMessage message = GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(
        QString::fromLatin1(id), QString::fromLatin1(thread), {QStringLiteral("INBOX")}, "Hi", 1700000000)));
    fields.gmailMessage = message;
    fields.gmailThreads = QList<GmailMessage>{message};
    fields.hostEmail = ann;
    return MailEntity(fields);
  };
  struct Case {
    QList<MailEntity> mails;
    QString toast;
  };
  // a1 and a2 share "ta", which makes one mail and the singular text. b1 is alone in "tb" while c1
  // and c2 share "tc", so three messages count as two.
  for (const Case &c :
       {Case{{inThread("a1", "ta"), inThread("a2", "ta")}, QStringLiteral("Mail moved to trash")},
        Case{{inThread("b1", "tb"), inThread("c1", "tc"), inThread("c2", "tc")},
             QStringLiteral("2 mails moved to trash")}}) {
    toasts_.clear();
    awaitTask(MailAction::trash(c.mails));
    EXPECT_EQ(toasts_, QStringList{c.toast});
  }
}

TEST_F(MailActionTest, ARefusedEmptyingKeepsTheDraftsAndCountersAndSaysSo) {
  drafts_.add(listed("d1", {"DRAFT"}));
  // refuseOnce stays off, so the whole emptying is refused, whichever of the account's calls it
  // goes through.
  account_->refuse = true;
  const Seen before = seen();
  awaitTask(MailAction::deleteAll(QStringLiteral("DRAFT")));
  EXPECT_EQ(seen(), before);
  EXPECT_EQ(drafts_.drafts().size(), 1);
  EXPECT_EQ(toasts_, QStringList{QStringLiteral("!") + MailAction::deleteAllFailedToast});
  account_->refuse = false;
  // The same call with an accepting account does clear the drafts, which shows that the draft kept
  // above was kept because of the refusal.
  awaitTask(MailAction::deleteAll(QStringLiteral("DRAFT")));
  EXPECT_TRUE(drafts_.drafts().isEmpty());
}

// A saved Outlook draft with one of each kind of recipient and a file.
MailEntity savedDraft(std::optional<QString> draftId) {
  OutlookMailMessage m;
  m.id = QStringLiteral("o-d1");
  m.conversationId = QStringLiteral("cv-d1");
  m.subject = QStringLiteral("Plan");
  m.body = GraphItemBody{QStringLiteral("html"), QStringLiteral("<p>Draft text</p>")};
  // The sender is the same address as the host account set below. Carol and Dan have names while
  // Bob and Eve have only an address, so both forms of recipient are covered.
  m.from = GraphRecipient{GraphEmailAddress{QStringLiteral("Carol"), QStringLiteral("carol@outlook.com")}};
  m.toRecipients =
      QList<GraphRecipient>{GraphRecipient{GraphEmailAddress{std::nullopt, QStringLiteral("bob@x.org")}}};
  m.ccRecipients = QList<GraphRecipient>{
      GraphRecipient{GraphEmailAddress{QStringLiteral("Dan"), QStringLiteral("dan@x.org")}}};
  m.bccRecipients =
      QList<GraphRecipient>{GraphRecipient{GraphEmailAddress{std::nullopt, QStringLiteral("eve@x.org")}}};
  GraphFileAttachment file;
  file.id = QStringLiteral("a1");
  file.name = QStringLiteral("plan.pdf");
  file.contentType = QStringLiteral("application/pdf");
  file.isInline = false;
  // The attachment content is held as base64 text. The compose values must carry the decoded
  // bytes, which the open test checks against "%PDF".
  file.contentBytes = QString::fromLatin1(QByteArray("%PDF").toBase64());
  m.attachments = QList<GraphFileAttachment>{file};
  MailEntityFields fields;
  fields.msMessage = m;
  fields.type = MailEntityType::microsoft;
  fields.hostEmail = QStringLiteral("carol@outlook.com");
  // Absent or empty, this id keeps the draft from being opened, as the cases at the end of the
  // file show.
  fields.draftId = std::move(draftId);
  return MailEntity(fields);
}

struct OpenDraftCase {
  const char *name;
  std::optional<QString> draftId;
  bool fromBanner;
  bool opens;
};

// Inherits the whole fixture, so each parameter gets its own controllers, services and empty draft
// list.
class OpenDraft : public MailActionTest, public ::testing::WithParamInterface<OpenDraftCase> {};

TEST_P(OpenDraft, ContinuesASavedDraftInTheComposeWindowAndTakesItOffTheBanner) {
  const OpenDraftCase &c = GetParam();
  std::vector<MailEditValues> opened;
  // Catches the compose values in a local instead of opening a window. The lambda refers to that
  // local, so it may be called only while the test body runs.
  mailActionServices().showCompose = [&](const MailEditValues &v) { opened.push_back(v); };
  const MailEntity draft = savedDraft(c.draftId);
  drafts_.add(draft);
  MailAction::openDraft(draft, c.fromBanner);
  // An assertion rather than an expectation, because front() below needs an element.
  ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << c.name;
  // An opened draft leaves the draft list even when it was opened from the mail list, and one that
  // could not be opened stays there.
  EXPECT_EQ(drafts_.drafts().size(), c.opens ? 0 : 1) << c.name;
  if (!c.opens)
    return;
  const MailEditValues &v = opened.front();
  ASSERT_TRUE(v.from);
  EXPECT_EQ(v.from->address, QStringLiteral("carol@outlook.com"));
  EXPECT_EQ(v.from->name, QStringLiteral("Carol"));
  ASSERT_EQ(v.to.size(), 1u);
  EXPECT_EQ(v.to.front().address, QStringLiteral("bob@x.org"));
  ASSERT_EQ(v.cc.size(), 1u);
  EXPECT_EQ(v.cc.front().name, QStringLiteral("Dan"));
  ASSERT_EQ(v.bcc.size(), 1u);
  EXPECT_EQ(v.bcc.front().address, QStringLiteral("eve@x.org"));
  EXPECT_EQ(v.subject, QStringLiteral("Plan"));
  EXPECT_EQ(v.bodyHtml, QStringLiteral("<p>Draft text</p>"));
  ASSERT_EQ(v.attachments.size(), 1u);
  EXPECT_EQ(v.attachments.front().name, QStringLiteral("plan.pdf"));
  EXPECT_EQ(v.attachments.front().data, QByteArray("%PDF"));
  // The draft's own message id and its conversation id travel with the values, next to the draft
  // id.
  EXPECT_EQ(v.prevMessageId, QStringLiteral("o-d1"));
  EXPECT_EQ(v.threadId, QStringLiteral("cv-d1"));
  EXPECT_EQ(v.draftId, c.draftId);
  EXPECT_EQ(v.fromDraftBanner, c.fromBanner);
}

// A draft opens under the title it was written under; one without (the
// account's own copy) is named from its subject, or is a new message.
TEST_F(MailActionTest, ADraftOpensUnderItsTitle) {
  struct Case {
    const char *subject;
    std::optional<QString> written;
    std::optional<QString> title;
  } cases[] = {
      {"Re: Plan", QStringLiteral("Reply to Bob"), QStringLiteral("Reply to Bob")},
      {"Re: Plan", std::nullopt, QStringLiteral("Reply to bob@x.org")},
      {"Fwd: Plan", std::nullopt, QStringLiteral("Forward")},
      {"Plan", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    // Works on a copy of the fields, changes subject and title, and builds a new mail from it, so
    // each row starts from the same saved draft.
    MailEntityFields f = savedDraft(QStringLiteral("d-1")).fields();
    f.msMessage->subject = QString::fromLatin1(c.subject);
    f.draftTitle = c.written;
    EXPECT_EQ(MailAction::draftValuesOf(MailEntity(f), false).viewTitle, c.title) << c.subject;
  }
}

// The first two cases differ only in where the draft is opened from. The last two check that a
// missing id and an empty one are treated alike. The names become part of the test names, where
// GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drafts, OpenDraft,
                         ::testing::Values(OpenDraftCase{"FromTheBanner", QStringLiteral("d-1"), true, true},
                                           OpenDraftCase{"FromTheList", QStringLiteral("d-1"), false, true},
                                           OpenDraftCase{"WithoutDraftId", std::nullopt, true, false},
                                           OpenDraftCase{"WithAnEmptyDraftId", QString(), true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace mail_action_test
} // namespace zarizo::test
