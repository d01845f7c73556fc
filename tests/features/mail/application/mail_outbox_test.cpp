/*
 * Checks that a mail given to the send path goes out once, is handed back to the compose window or
 * stays kept, whatever interrupts it. Tests call `MailAction::sendMail` or a list controller
 * directly; the controller works with a `MailOutbox` over in-memory text, and a `MailRepository`
 * passes the mail to an in-memory Gmail account or to the Graph source talking to a fake HTTP
 * server. Text, clock and mailbox outlive a simulated quit, while outbox and controller are
 * rebuilt. The action services and the sign-in state are process-wide, so the fixture's destructor
 * resets them; tests replace single services only after a start, which would overwrite them.
 */
#include "config/core/global_notifiers.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/application/mail_outbox.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/infrastructure/mail_api_access.h"
#include "features/mail/infrastructure/microsoft_mail_datasource.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QNetworkAccessManager>

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_outbox_test {

const QString ann = QStringLiteral("ann@gmail.com");

// The key-value text kept across "restarts", with its writes counted.
struct DiskText {
  // Empty until the first write, which `kept()` reads as an outbox without entries.
  std::optional<QString> text;
  int writes = 0;
  // Both functions capture `this`, so the DiskText has to outlive every outbox made from it. Two
  // stores from one DiskText see the same text, which is how a second start finds what the first
  // one left.
  OutboxStore store() {
    OutboxStore s;
    // A copy: co_return of a member would move from it.
    s.read = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(text); };
    s.write = [this](QString t) -> QCoro::Task<void> {
      text = std::move(t);
      ++writes;
      co_return;
    };
    return s;
  }
};

// One Gmail account: what it was sent, and the Message-IDs it holds.
class Account : public MailDatasource {
public:
  // Message-IDs in the order the sends were accepted. It is a list, so a mail sent twice shows up
  // as a size of 2; `held` is a set and would hide the duplicate.
  QStringList sent;
  QSet<QString> held;
  bool refuseSend = false;
  // Makes the lookup itself fail, which is a different answer from "not held": the mail may or may
  // not have arrived.
  bool lookupFails = false;
  // A send that takes this long to answer (a slow network).
  int sendTakesMs = 0;
  // The list calls succeed with empty results, so a controller can build its list while the tests
  // look only at sending. They also serve the local store, since one Account is registered under
  // both source types.
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery) override { co_return MailPageMap(); }
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList) override {
    co_return QMap<QString, MailPageMap>();
  }
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString>, QString, MailPageMap) override {
    co_return Unit{};
  }
  // Needs a mail that carries a Gmail message with its raw text, as both are dereferenced
  // unchecked. The id is read from the decoded MIME rather than from the entity, so `sent` shows
  // what really went over the wire.
  QCoro::Task<Result<std::optional<MailEntity>>> send(MailEntity mail, LocalPrefEntity) override {
    if (sendTakesMs > 0) {
      QTimer answer;
      answer.setSingleShot(true);
      answer.start(sendTakesMs);
      co_await answer;
    }
    // Looked at after the wait, so the flag's value at the time of the answer decides. A refused
    // mail is recorded in neither `sent` nor `held`.
    if (refuseSend)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("refused"));
    const QByteArray raw = QByteArray::fromBase64(mail.gmailMessage()->raw->toLatin1());
    // A mail without the header is recorded as an empty string, so the size of `sent` still counts
    // every accepted send.
    const QString id = MimeMessage::parse(raw)->header(QStringLiteral("Message-ID")).value_or(QString());
    sent << id;
    held.insert(id);
    co_return std::optional<MailEntity>(mail);
  }
  QCoro::Task<Result<bool>> hasMessageWithId(QString, QString id, LocalPrefEntity) override {
    if (lookupFails)
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("offline"));
    co_return held.contains(id);
  }
};

// Without an id no Message-ID is added here, which leaves it to the send path to supply one. With
// an id the restart tests know beforehand what to look for.
QByteArray mimeOf(const std::optional<QString> &messageId, bool withAttachment) {
  mime::OutgoingMail out;
  out.from = MimeAddress{QStringLiteral("Ann"), ann};
  out.to = {MimeAddress{std::nullopt, QStringLiteral("bob@example.com")}};
  out.subject = QStringLiteral("Plan");
  out.html = QStringLiteral("<p>See the plan.</p>");
  if (withAttachment)
    out.attachments = {mime::OutgoingFile{
        QStringLiteral("plan.pdf"), QStringLiteral("application/pdf"), {}, QByteArray("%PDF-1.4 plan")}};
  QByteArray bytes = mime::buildMessage(out).bytes();
  // Put in front of the first byte, where the header block begins; the CRLF ends the line so that
  // the built headers follow it as usual.
  if (messageId)
    bytes = "Message-ID: " + messageId->toUtf8() + "\r\n" + bytes;
  return bytes;
}

MailEntity composed(const QByteArray &mime) {
  ComposedMail c;
  c.account = MailUserEntity{ann, std::nullopt, MailEntityType::google};
  c.type = MailEntityType::google;
  c.mime = MimeMessage::parse(mime);
  c.subject = QStringLiteral("Plan");
  return MailEntity::fromComposed(c);
}

// `start()` and `quit()` play the life of the app. `outbox_` and `list_` belong to one run, while
// `disk_`, `clock_`, `account_`, `repository_` and `selection_` carry over into the next.
class MailOutboxTest : public ::testing::Test {
protected:
  // The sign-in state is read in the initializer list, before the body overwrites it, so the
  // destructor can put back what earlier tests left.
  MailOutboxTest() : wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
    account_ = std::make_shared<Account>();
    repository_ = std::make_shared<MailRepository>(
        MailRepository::Sources{{DatasourceType::google, account_}, {DatasourceType::localStore, account_}});
    selection_ = std::make_shared<MailSelectedNotifier>(MailSelectedMap{});
  }
  ~MailOutboxTest() override {
    // The services hold lambdas that capture this fixture. The destructor's body runs before the
    // members go, so they are dropped while what they point to still exists.
    resetMailActionServices();
    authStateListenable().setValue(wasSignedIn_);
  }

  // A start of the app: a fresh outbox over the same disk text.
  void start() {
    // A new object, so whatever the previous outbox knew only in memory is lost and just the disk
    // text carries over.
    outbox_ = std::make_shared<MailOutbox>(disk_.store());
    MailListEnv env;
    env.preferences = [] { return LocalPrefEntity(); };
    env.user = [] {
      UserEntity user;
      user.id = QStringLiteral("user-1");
      return user;
    };
    // A virtual clock: a sleep moves it on at once (after one turn of the loop).
    env.now = [this] { return clock_; };
    // The clock moves only when the wait ends: a sleep of 5000 begun at 09:00:00 still reads
    // 09:00:00 until the timer fires, then 09:00:05. The real 1 ms timer lets the event loop turn,
    // so a test can quit or undo while a send is waiting. Overlapping sleeps each add their own
    // time.
    env.sleep = [this](qint64 ms) -> QCoro::Task<void> {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(1);
      co_await timer;
      clock_ = clock_.addMSecs(ms);
    };
    env.outbox = outbox_;
    list_ = std::make_unique<MailListController>(repository_, selection_, env);
    MailActionServices &s = mailActionServices();
    // Looks up `list_` on each call, so after a quit it gives null and after a new start the new
    // controller, not a stale pointer.
    s.mailList = [this] { return list_.get(); };
    s.createMailList = [this] { return list_.get(); };
    s.labelList = [] { return nullptr; };
    s.thread = [](TabType) { return nullptr; };
    // An error toast is recorded with a leading "!", so one list shows both order and kind. The
    // write count is taken at this very moment, which lets a test prove that the disk came before
    // the toast. `lastAction_` keeps just the latest toast's action.
    s.showToast = [this](const QString &message, const QString &, std::function<void()> action, bool error) {
      toasts_ << (error ? QStringLiteral("!") : QString()) + message;
      writesAtToast_ << disk_.writes;
      lastAction_ = std::move(action);
    };
    s.showCompose = [this](const MailEditValues &values) { reopened_.push_back(values); };
  }
  // Destroys the controller even if a send is still waiting in it; the disk text stays as it was.
  void quit() { list_.reset(); }
  // Decodes the disk text instead of asking `outbox_`, so the checks see exactly what a restart
  // would find.
  QList<OutboxEntry> kept() { return MailOutbox::decode(disk_.text.value_or(QStringLiteral("[]"))); }
  void settle() {
    // Runs the event loop for at least 40 ms of real time, enough for a chain of 1 ms virtual
    // sleeps. It waits for no condition, so it also serves to show that something does not happen.
    for (int i = 0; i < 20; ++i)
      QTest::qWait(2);
  }

  bool wasSignedIn_;
  DiskText disk_;
  QDateTime clock_ = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
  std::shared_ptr<Account> account_;
  std::shared_ptr<MailRepository> repository_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  std::shared_ptr<MailOutbox> outbox_;
  std::unique_ptr<MailListController> list_;
  QStringList toasts_;
  // Holds one number per entry of `toasts_`, at the same index.
  QList<int> writesAtToast_;
  std::function<void()> lastAction_;
  std::vector<MailEditValues> reopened_;
  // Used only by the test in which the list controller has to be created on demand.
  bool created_ = false;
};

TEST_F(MailOutboxTest, ASendIsOnDiskBeforeItsToastAndGoesOnceAfterTheWindow) {
  start();
  // No Message-ID is passed in, so the checks below show that one is filled in before the mail
  // goes out. The await runs through the whole undo window on the virtual clock.
  awaitTask(MailAction::sendMail(composed(mimeOf(std::nullopt, false)), mimeOf(std::nullopt, false)));
  ASSERT_EQ(toasts_, QStringList{MailAction::sentToast});
  // The first toast is the "sent" one; a count of 0 would mean the user was told before the mail
  // was stored.
  EXPECT_GE(writesAtToast_.first(), 1);
  ASSERT_EQ(account_->sent.size(), 1);
  // The Message-ID it was given is the one it went out with.
  EXPECT_TRUE(account_->sent.first().startsWith(QLatin1Char('<')));
  EXPECT_TRUE(account_->sent.first().endsWith(QStringLiteral("@gmail.com>")));
  EXPECT_TRUE(kept().isEmpty());
}

// What a quit leaves in the outbox, and what the next start does with it.
struct RestartCase {
  const char *name;
  bool sending; // the request was made before the quit
  bool held;    // the account already holds the Message-ID
  bool lookupFails;
  // Counts the sends accepted since the account was made; the quit itself must have sent nothing.
  int sentAfterRestart;
  int keptAfterRestart;
};

class MailOutboxRestart : public MailOutboxTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(MailOutboxRestart, AStartSendsWhatTheQuitLeftExactlyOnce) {
  const RestartCase &c = GetParam();
  const QString id = QStringLiteral("<plan-1@gmail.com>");
  const QByteArray mime = mimeOf(id, false);
  if (c.sending) {
    // Writes by hand what a quit in the middle of a request leaves: an entry whose last field, the
    // sending mark, is true. Whether the account got the mail is set separately through `held`.
    disk_.text = MailOutbox::encode({OutboxEntry{id, composed(mime), mime, clock_, true}});
  } else {
    // Quit inside the undo window: the controller goes while the send waits.
    start();
    // Started but not awaited by the test. Everything comes in as a parameter because parameters
    // live in the coroutine's frame, while captures would die with the temporary lambda at the end
    // of this statement. A QCoro task starts at once, so the send has run up to its first wait
    // when the next line is reached.
    [](MailListController *list, MailEntity mail, QByteArray m) -> QCoro::Task<void> {
      auto sending = list->send(mail, m);
      co_await std::move(sending);
    }(list_.get(), composed(mime), mime);
    // The event loop has not turned since the send began, so the entry was written before the undo
    // window started to run.
    ASSERT_EQ(kept().size(), 1);
    quit();
    // Gives the interrupted sleep time to end with its controller gone; the mail must not go out
    // from there.
    settle();
    ASSERT_TRUE(account_->sent.isEmpty());
  }
  if (c.held)
    account_->held.insert(id);
  account_->lookupFails = c.lookupFails;
  // Nothing asks for a send here: building the controller over the kept text has to be enough to
  // get the mail moving.
  start();
  settle();
  EXPECT_EQ(account_->sent.size(), c.sentAfterRestart);
  EXPECT_EQ(kept().size(), c.keptAfterRestart);
  // A second start finds nothing more to send.
  account_->lookupFails = false;
  quit();
  start();
  settle();
  // Only a mail that was kept and is not held may go out now. For the failed lookup that is 0 + 1
  // = 1, because the lookup now answers "not held"; for the undo window it stays 1 + 0 = 1.
  EXPECT_EQ(account_->sent.size(), c.sentAfterRestart + (c.keptAfterRestart && !c.held ? 1 : 0));
}

// The values after the name are sending, held, lookupFails, sent and kept. When the lookup fails,
// sending could make a duplicate and dropping could lose the mail, so 0 are sent and 1 is kept.
// The names become part of the test names, where GoogleTest accepts only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Quits, MailOutboxRestart,
    ::testing::Values(RestartCase{"InTheUndoWindow", false, false, false, 1, 0},
                      RestartCase{"WhileSendingAndTheAccountHasIt", true, true, false, 0, 0},
                      RestartCase{"WhileSendingAndTheAccountLacksIt", true, false, false, 1, 0},
                      RestartCase{"WhileSendingAndTheLookupFails", true, false, true, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MailOutboxTest, UndoNeverSendsAndReopensTheMailWithItsAttachment) {
  start();
  // Runs the action before the toast call returns, the earliest moment an undo can come. An empty
  // action would throw `std::bad_function_call`, so each toast shown in this test has to bring
  // one.
  mailActionServices().showToast = [this](const QString &message, const QString &,
                                          std::function<void()> action, bool) {
    toasts_ << message;
    action(); // Undo at once, inside the window
  };
  const QByteArray mime = mimeOf(std::nullopt, true);
  awaitTask(MailAction::sendMail(composed(mime), mime));
  // Leaves time for a send that the undo failed to stop, so the empty `sent` below means
  // something.
  settle();
  EXPECT_TRUE(account_->sent.isEmpty());
  EXPECT_TRUE(kept().isEmpty());
  ASSERT_EQ(reopened_.size(), 1u);
  EXPECT_EQ(reopened_.front().subject, QStringLiteral("Plan"));
  ASSERT_EQ(reopened_.front().to.size(), 1u);
  EXPECT_EQ(reopened_.front().to.front().address, QStringLiteral("bob@example.com"));
  ASSERT_EQ(reopened_.front().attachments.size(), 1u);
  EXPECT_EQ(reopened_.front().attachments.front().name, QStringLiteral("plan.pdf"));
  // The content comes back along with the name, so the reopened mail can be sent again complete.
  EXPECT_EQ(reopened_.front().attachments.front().data, QByteArray("%PDF-1.4 plan"));
}

TEST_F(MailOutboxTest, AFailedSendStaysInTheOutboxSaysSoAndRetryHandsItBackWithItsAttachment) {
  start();
  account_->refuseSend = true;
  const QByteArray mime = mimeOf(std::nullopt, true);
  awaitTask(MailAction::sendMail(composed(mime), mime));
  // The first toast appears before the request is tried, so a refusal adds a second one rather
  // than replacing it.
  EXPECT_EQ(toasts_, (QStringList{MailAction::sentToast, QStringLiteral("!") + MailAction::sendFailedToast}));
  ASSERT_EQ(kept().size(), 1);
  // The refusal does not clear the mark, so on disk the entry looks just like one whose request
  // was cut off by a quit.
  EXPECT_TRUE(kept().first().sending);
  ASSERT_TRUE(lastAction_);
  // This is the action of the failure toast, as it came last. It takes the entry out of the outbox
  // and sends nothing itself.
  lastAction_(); // Retry: the compose window takes it over
  settle();
  EXPECT_TRUE(kept().isEmpty());
  ASSERT_EQ(reopened_.size(), 1u);
  EXPECT_EQ(reopened_.front().attachments.size(), 1u);
}

// A failed mail stays in the outbox, which tries it again at the next list
// build while the failure's Retry is still on screen: whichever comes first
// sends it, and the other adds no second copy.
struct RetryAfterResendCase {
  const char *name;
  bool resendFails;
  bool retryDuringResend; // Retry pressed while the resend waits for its answer
  // The total over first try, resend and Retry, checked again after one more `sendDue()`.
  int sent;
  // True only where the mail is still unsent when Retry is pressed.
  bool reopened;
};

class MailOutboxRetry : public MailOutboxTest, public ::testing::WithParamInterface<RetryAfterResendCase> {};

TEST_P(MailOutboxRetry, AFailedMailTriedAgainIsSentAtMostOnce) {
  const RetryAfterResendCase &c = GetParam();
  start();
  account_->refuseSend = true;
  const QByteArray mime = mimeOf(std::nullopt, false);
  awaitTask(MailAction::sendMail(composed(mime), mime));
  ASSERT_EQ(toasts_.last(), QStringLiteral("!") + MailAction::sendFailedToast);
  // Copied, because any later toast overwrites `lastAction_`, and a resend that fails again could
  // show one.
  const std::function<void()> retry = lastAction_;
  ASSERT_TRUE(retry);

  account_->refuseSend = c.resendFails;
  // With 50 ms to the answer, the resend is still open when Retry is pressed a few lines on.
  account_->sendTakesMs = c.retryDuringResend ? 50 : 0;
  bool resent = false;
  // Runs up to the send's wait and then returns here. It later writes through `done`, so the test
  // body has to outlast it; the 100 ms wait after Retry covers the 50 ms answer.
  [](MailListController *list, bool *done) -> QCoro::Task<void> {
    co_await list->sendDue();
    *done = true;
  }(list_.get(), &resent);
  if (c.retryDuringResend) {
    // The account records a mail only once it answers, so nothing is sent yet and the entry is
    // still on disk.
    EXPECT_TRUE(account_->sent.isEmpty());
    EXPECT_EQ(kept().size(), 1);
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return resent; }));
    // A failure again keeps the one entry it had.
    EXPECT_EQ(kept().size(), c.resendFails ? 1 : 0);
  }
  retry();
  QTest::qWait(100);
  settle();

  EXPECT_EQ(account_->sent.size(), c.sent);
  EXPECT_EQ(reopened_.size(), c.reopened ? 1u : 0u);
  // Holds in all three cases, as the entry leaves either through an accepted send or through the
  // compose window.
  EXPECT_TRUE(kept().isEmpty());
  // Nothing is left for a later build to send.
  account_->refuseSend = false;
  account_->sendTakesMs = 0;
  // The account accepts everything again, so an entry left behind would go out now and raise the
  // count.
  awaitTask(list_->sendDue());
  settle();
  EXPECT_EQ(account_->sent.size(), c.sent);
}

// The values after the name are resendFails, retryDuringResend, sent and reopened. While the
// resend is open, Retry must leave the mail to it: 1 sent, none reopened. Once the resend has
// failed too, Retry finds the entry and hands it back: 0 sent, 1 reopened.
INSTANTIATE_TEST_SUITE_P(
    Sends, MailOutboxRetry,
    ::testing::Values(RetryAfterResendCase{"AfterTheResendWent", false, false, 1, false},
                      RetryAfterResendCase{"WhileTheResendIsOnItsWay", false, true, 1, false},
                      RetryAfterResendCase{"AfterTheResendFailedToo", true, false, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A reply sent from the global tab's thread view shows up there at once,
// previewed by its own new text, not by the mail it quotes.
TEST_F(MailOutboxTest, ASentReplyJoinsTheGlobalTabsThreadPreviewedByItsNewText) {
  start();
  const QString threadId = QStringLiteral("t-plan");
  const MailEntity earlier(
      MailEntityFields{.gmailMessage = GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(
                           QStringLiteral("m0"), threadId, {QStringLiteral("INBOX")}))),
                       .hostEmail = ann});
  MailSelectedEntity selected;
  selected.threadId = threadId;
  selected.hostEmail = ann;
  selected.type = MailEntityType::google;
  selected.threads = std::make_shared<const QList<MailEntity>>(QList<MailEntity>{earlier});
  // Set before the thread controller is built, which then starts out with the one earlier mail.
  selection_->setValue(MailSelectedMap{{TabType::global, selected}});
  MailThreadListEnv threadEnv;
  threadEnv.preferences = [] { return LocalPrefEntity(); };
  threadEnv.signedIn = [] { return false; };
  MailThreadListController global(repository_, TabType::global, selection_, threadEnv);
  ASSERT_EQ(global.mails().size(), 1);
  QList<TabType> asked;
  // Captures locals of this test by reference, so it may be called only while the test body runs.
  // The other tabs give null, as for a thread that is not open, and the send has to cope with
  // that.
  mailActionServices().thread = [&](TabType tab) -> MailThreadListController * {
    asked << tab;
    return tab == TabType::global ? &global : nullptr;
  };

  mime::OutgoingMail out;
  out.from = MimeAddress{QStringLiteral("Ann"), ann};
  out.to = {MimeAddress{std::nullopt, QStringLiteral("bob@example.com")}};
  out.subject = QStringLiteral("Re: Plan");
  // The quoted part carries text of its own, so a preview taken from the whole body would differ
  // from the expected one.
  out.html = QStringLiteral("<div>Sounds good, see you there.</div><div class=\"gmail_quote\">"
                            "<div class=\"gmail_attr\">On Mon, Bob wrote:</div>"
                            "<blockquote>Shall we meet at ten?</blockquote></div>");
  const QByteArray mime = mime::buildMessage(out).bytes();
  ComposedMail c;
  c.account = MailUserEntity{ann, std::nullopt, MailEntityType::google};
  c.mime = MimeMessage::parse(mime);
  c.subject = out.subject;
  // Ties the reply to the open thread; the subject alone does not.
  c.threadId = threadId;
  awaitTask(MailAction::sendMail(MailEntity::fromComposed(c), mime));

  // Each tab is asked once, in this order, and a null from the first three does not end the
  // search.
  EXPECT_EQ(asked, (QList<TabType>{TabType::mail, TabType::home, TabType::inbox, TabType::global}));
  ASSERT_EQ(global.mails().size(), 2);
  ASSERT_TRUE(global.mails().last().gmailMessage());
  EXPECT_EQ(global.mails().last().gmailMessage()->snippet, QStringLiteral("Sounds good, see you there."));
}

TEST_F(MailOutboxTest, SendMailWithoutAListControllerCreatesOne) {
  start();
  // Gives null although `start()` has already built `list_`, until the create call below flips
  // `created_`.
  mailActionServices().mailList = [this]() -> MailListController * {
    return created_ ? list_.get() : nullptr;
  };
  mailActionServices().createMailList = [this] {
    created_ = true;
    return list_.get();
  };
  awaitTask(MailAction::sendMail(composed(mimeOf(std::nullopt, false)), mimeOf(std::nullopt, false)));
  EXPECT_TRUE(created_);
  EXPECT_EQ(account_->sent.size(), 1);
}

// The restart over the Graph source and a fake Graph mailbox: the kept
// mail is known there by the internetMessageId it was created with.
struct GraphRestartCase {
  const char *name;
  bool sending;      // the request was made before the quit
  const char *found; // what the mailbox holds under the id: "", "draft" or "sent"
  // Counts only what the restart adds, not what the mailbox holds in total.
  int sentAfterRestart;
};

class GraphOutboxRestart : public MailOutboxTest, public ::testing::WithParamInterface<GraphRestartCase> {
protected:
  // The base constructor has already made a Gmail repository; this one replaces it before any
  // controller is built. Endpoint, token and mailbox are filled in before the datasource that uses
  // them. `account_` stays on as the local store.
  GraphOutboxRestart() : providers_(server_) {
    access_.network = &network_;
    access_.endpoints.microsoftGraph = server_.url();
    access_.microsoftHosts = CredentialHosts({server_.url()});
    access_.accessToken = [](OAuthEntity account) -> QCoro::Task<Result<QString>> {
      co_return Result<QString>(QStringLiteral("token-") + account.email);
    };
    access_.labels = [] { return MailLabelMap(); };
    access_.pushRegistry = std::make_shared<CalendarPushRegistry>();
    providers_.graph.insert(carol, FakeMailProviders::graphMailbox());
    repository_ = std::make_shared<MailRepository>(MailRepository::Sources{
        {DatasourceType::microsoft, std::make_shared<MicrosoftMailDatasource>(access_)},
        {DatasourceType::localStore, account_}});
  }
  // Differs from `start()` in its preferences, which list carol's Microsoft account, and in
  // setting only the list services. Tests that go through `MailAction::sendMail` therefore install
  // their own toast.
  void startGraph() {
    outbox_ = std::make_shared<MailOutbox>(disk_.store());
    MailListEnv env;
    env.preferences = [] {
      OAuthEntity account;
      account.email = carol;
      account.type = OAuthType::microsoft;
      LocalPrefEntity pref;
      pref.mailOAuths = QList<OAuthEntity>{account};
      return pref;
    };
    env.user = [] {
      UserEntity user;
      user.id = QStringLiteral("user-1");
      return user;
    };
    env.now = [this] { return clock_; };
    env.sleep = [this](qint64 ms) -> QCoro::Task<void> {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(1);
      co_await timer;
      clock_ = clock_.addMSecs(ms);
    };
    env.outbox = outbox_;
    list_ = std::make_unique<MailListController>(repository_, selection_, env);
    MailActionServices &s = mailActionServices();
    s.mailList = [this] { return list_.get(); };
    s.createMailList = [this] { return list_.get(); };
  }
  static MailEntity graphComposed(const QByteArray &mime) {
    ComposedMail c;
    c.account = MailUserEntity{carol, std::nullopt, MailEntityType::microsoft};
    c.type = MailEntityType::microsoft;
    c.mime = MimeMessage::parse(mime);
    c.subject = QStringLiteral("Plan");
    return MailEntity::fromComposed(c);
  }
  // Messages of the mailbox under `id`: sent ones, or drafts.
  int held(const QString &id, bool draft) const {
    int n = 0;
    // Absent fields fall back to defaults: a message without an id matches no real one, and one
    // without `isDraft` counts as sent.
    for (const Json &m : providers_.graph.value(carol).messages)
      if (QString::fromStdString(m.value("internetMessageId", std::string())) == id &&
          m.value("isDraft", false) == draft)
        ++n;
    return n;
  }
  void settleLonger() {
    // Waits 5 ms a round, up to 50 rounds while something is kept, as the requests go through a
    // real HTTP server. At least 10 rounds run even with an empty outbox, so that an unwanted
    // second send has time to show.
    for (int i = 0; i < 50 && (!kept().isEmpty() || i < 10); ++i)
      QTest::qWait(5);
  }

  static inline const QString carol = QStringLiteral("carol@outlook.com");
  QNetworkAccessManager network_;
  // Has to stay above `providers_`, which is constructed from it; members are built in the order
  // they are declared.
  FakeHttpServer server_;
  FakeMailProviders providers_;
  MailApiAccess access_;
};

TEST_P(GraphOutboxRestart, AStartSendsWhatTheQuitLeftExactlyOnce) {
  const GraphRestartCase &c = GetParam();
  const QString id = QStringLiteral("<plan-7@outlook.com>");
  const QByteArray mime = mimeOf(id, false);
  const QString found = QString::fromLatin1(c.found);
  if (!found.isEmpty()) {
    // Puts into the mailbox what the cut-off request had achieved: a message under the same id,
    // either in the sent folder or still a draft.
    Json message = FakeMailProviders::graphMessage(
        QStringLiteral("o-kept"), QStringLiteral("cv-kept"),
        found == QLatin1String("sent") ? QStringLiteral("id-sentitems") : QStringLiteral("id-drafts"));
    message["internetMessageId"] = id.toStdString();
    message["isDraft"] = found == QLatin1String("draft");
    providers_.graph[carol].messages << message;
  }
  if (c.sending) {
    disk_.text = MailOutbox::encode({OutboxEntry{id, graphComposed(mime), mime, clock_, true}});
  } else {
    startGraph();
    [](MailListController *list, MailEntity mail, QByteArray m) -> QCoro::Task<void> {
      auto sending = list->send(mail, m);
      co_await std::move(sending);
    }(list_.get(), graphComposed(mime), mime);
    ASSERT_EQ(kept().size(), 1);
    // An id already in the MIME is kept as it is; a fresh one could not be found in the mailbox
    // after a restart.
    EXPECT_EQ(kept().first().messageId, id);
    quit();
    settle();
  }
  // The baseline is 1 when the mail had already gone out, so an expected 0 there means a total
  // that stays at 1.
  const int sentBefore = held(id, false);
  startGraph();
  settleLonger();
  EXPECT_EQ(held(id, false) - sentBefore, c.sentAfterRestart) << c.name;
  EXPECT_TRUE(kept().isEmpty()) << c.name;
  // A second start sends nothing more.
  quit();
  startGraph();
  settleLonger();
  EXPECT_EQ(held(id, false) - sentBefore, c.sentAfterRestart) << c.name;
}

// A mail goes out through Graph as a draft that is then sent, so a quit can fall before, between
// or after the two. A draft found under the id still has to be sent, giving 1; a sent mail must
// not go again, giving 0.
INSTANTIATE_TEST_SUITE_P(Quits, GraphOutboxRestart,
                         ::testing::Values(GraphRestartCase{"InTheUndoWindow", false, "", 1},
                                           GraphRestartCase{"WhileSendingAndTheMailWentOut", true, "sent", 0},
                                           GraphRestartCase{"WhileSendingBeforeTheSend", true, "draft", 1},
                                           GraphRestartCase{"WhileSendingBeforeTheDraft", true, "", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The outbox keeps what a reply answers: sent after a quit, it still starts
// from the answered message and lands in its conversation.
TEST_F(GraphOutboxRestart, AReplyKeptOverAQuitGoesOutInTheConversationItAnswers) {
  providers_.graph[carol].messages << FakeMailProviders::graphMessage(
      QStringLiteral("o-0"), QStringLiteral("cv-plan"), QStringLiteral("id-inbox"));
  const QString id = QStringLiteral("<plan-8@outlook.com>");
  const QByteArray mime = mimeOf(id, false);
  MailEntityFields fields = graphComposed(mime).fields();
  fields.answers = MailAnswer{QStringLiteral("o-0"), MailAnswerKind::reply};
  // The mark is false, as after a quit inside the undo window, and the answered message is part of
  // what gets encoded.
  disk_.text = MailOutbox::encode({OutboxEntry{id, MailEntity(fields), mime, clock_, false}});
  startGraph();
  settleLonger();
  EXPECT_TRUE(kept().isEmpty());
  // Shows that the reply was started from the answered message, which is what places it in that
  // conversation.
  EXPECT_TRUE(providers_.calls.contains(QStringLiteral("POST /me/messages/o-0/createReply")));
  ASSERT_EQ(held(id, false), 1);
  for (const Json &m : providers_.graph.value(carol).messages)
    if (QString::fromStdString(m.value("internetMessageId", std::string())) == id) {
      EXPECT_EQ(m.value("conversationId", std::string()), "cv-plan");
    }
}

// A reply whose answered mail Graph no longer holds does not go out as a
// new conversation: it fails, says so, and Retry hands the text back still
// answering that mail.
TEST_F(GraphOutboxRestart, AReplyThatCannotStartFailsAndRetryHandsBackItsText) {
  startGraph();
  mailActionServices().showToast = [this](const QString &message, const QString &,
                                          std::function<void()> action, bool error) {
    toasts_ << (error ? QStringLiteral("!") : QString()) + message;
    lastAction_ = std::move(action);
  };
  mailActionServices().showCompose = [this](const MailEditValues &values) { reopened_.push_back(values); };
  const QByteArray mime = mimeOf(QStringLiteral("<plan-9@outlook.com>"), false);
  MailEntityFields fields = graphComposed(mime).fields();
  // The fake mailbox is empty, so this id matches nothing. The kind is forward, which lets the
  // check below see that it comes back unchanged.
  fields.answers = MailAnswer{QStringLiteral("o-gone"), MailAnswerKind::forward};
  awaitTask(MailAction::sendMail(MailEntity(fields), mime));
  EXPECT_EQ(toasts_, (QStringList{MailAction::sentToast, QStringLiteral("!") + MailAction::sendFailedToast}));
  // No message at all, so not even a draft was left behind by the failed start.
  EXPECT_TRUE(providers_.graph.value(carol).messages.isEmpty());
  ASSERT_EQ(kept().size(), 1);
  ASSERT_TRUE(lastAction_);
  lastAction_();
  settle();
  EXPECT_TRUE(kept().isEmpty());
  ASSERT_EQ(reopened_.size(), 1u);
  EXPECT_EQ(reopened_.front().bodyHtml, QStringLiteral("<p>See the plan.</p>"));
  EXPECT_EQ(reopened_.front().answerKind, MailAnswerKind::forward);
  EXPECT_EQ(reopened_.front().prevMessageId, QStringLiteral("o-gone"));
}

// An Outlook reply shows in its open thread as soon as it went, as a Gmail
// one does: it belongs to the conversation it answers.
TEST_F(GraphOutboxRestart, ASentOutlookReplyJoinsItsOpenThread) {
  startGraph();
  mailActionServices().showToast = [](const QString &, const QString &, std::function<void()>, bool) {};
  const QString conversation = QStringLiteral("cv-plan");
  // The open thread is known by its Graph conversation id, and the reply below is given the same
  // value as its `threadId`.
  const MailEntity earlier(
      MailEntityFields{.msMessage = OutlookMailMessage::fromJson(JsonView(FakeMailProviders::graphMessage(
                           QStringLiteral("o-0"), conversation, QStringLiteral("id-inbox")))),
                       .type = MailEntityType::microsoft,
                       .hostEmail = carol});
  MailSelectedEntity selected;
  selected.threadId = conversation;
  selected.hostEmail = carol;
  selected.type = MailEntityType::microsoft;
  selected.threads = std::make_shared<const QList<MailEntity>>(QList<MailEntity>{earlier});
  selection_->setValue(MailSelectedMap{{TabType::global, selected}});
  MailThreadListEnv threadEnv;
  threadEnv.preferences = [] { return LocalPrefEntity(); };
  threadEnv.signedIn = [] { return false; };
  MailThreadListController global(repository_, TabType::global, selection_, threadEnv);
  ASSERT_EQ(global.mails().size(), 1);
  mailActionServices().thread = [&](TabType tab) -> MailThreadListController * {
    return tab == TabType::global ? &global : nullptr;
  };

  mime::OutgoingMail out;
  out.from = MimeAddress{QStringLiteral("Carol"), carol};
  out.to = {MimeAddress{std::nullopt, QStringLiteral("bob@example.com")}};
  out.subject = QStringLiteral("Re: Plan");
  out.html = QStringLiteral("<p>Sounds good.</p>");
  const QByteArray mime = mime::buildMessage(out).bytes();
  ComposedMail c;
  c.account = MailUserEntity{carol, QStringLiteral("Carol"), MailEntityType::microsoft};
  c.type = MailEntityType::microsoft;
  c.mime = MimeMessage::parse(mime);
  c.subject = out.subject;
  c.threadId = conversation;
  awaitTask(MailAction::sendMail(MailEntity::fromComposed(c), mime));

  ASSERT_EQ(global.mails().size(), 2);
  // Read from the mail that joined the thread, so it shows the new text and not the earlier
  // message.
  EXPECT_EQ(global.mails().last().html(), QStringLiteral("<p>Sounds good.</p>"));
  EXPECT_EQ(global.mails().last().from()->address, carol);
}

TEST_F(GraphOutboxRestart, AGraphMailGoesOutUnderTheMessageIdItIsKeptBy) {
  startGraph();
  const QByteArray mime = mimeOf(std::nullopt, false);
  QString keptAs;
  // The callback reports the id under which the mail is kept. As the MIME brings none, that id was
  // made up on the way.
  EXPECT_TRUE(awaitTask(list_->send(graphComposed(mime), mime, [&](const QString &id) { keptAs = id; })));
  ASSERT_TRUE(keptAs.startsWith(QLatin1Char('<'))) << keptAs.toStdString();
  EXPECT_EQ(held(keptAs, false), 1);
  // A draft still present under the id would mean that a copy was sent and the draft itself stayed
  // behind.
  EXPECT_EQ(held(keptAs, true), 0);
}

} // namespace mail_outbox_test
} // namespace zarizo::test
