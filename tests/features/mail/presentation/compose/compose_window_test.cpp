#include "compose_fixture.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/application/mail_draft_keeper.h"
#include "features/mail/application/mail_draft_list_controller.h"
#include "features/mail/application/mail_outbox.h"
#include "features/mail/infrastructure/google_mail_datasource.h"
#include "features/mail/infrastructure/mail_api_access.h"
#include "features/mail/infrastructure/microsoft_mail_datasource.h"
#include "features/mail/presentation/compose/mail_draft_list.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/mail_editor_toolbar.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"
#include "features/preference/domain/o_auth_entity.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace zarizo::test {
namespace {

const QString gmail = QStringLiteral("a@gmail.com");
const QString outlook = QStringLiteral("c@outlook.com");

// Gmail's raw text is base64url; either alphabet reads here.
std::optional<MimeMessage> rawMime(QString raw) {
  raw.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
  return MimeMessage::parse(QByteArray::fromBase64(raw.toLatin1()));
}

QCoro::Task<Result<QString>> token(OAuthEntity account) {
  co_return Result<QString>(QStringLiteral("token-") + account.email);
}

OAuthEntity account(const QString &email, OAuthType type) {
  OAuthEntity a;
  a.email = email;
  a.type = type;
  return a;
}

// The compose window over the real mail list, outbox and sources, with the
// Gmail and Graph fakes behind them. The undo window passes on a virtual
// clock. One window (and its editor page) for the whole program.
class ComposeWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    MailEditScreen::autosaveMs = 300;
    window_ = new QWidget;
    window_->resize(1200, 800);
    corner_ = MailInputDraftScreen::install(window_);
    window_->show();
    MailEditScreen *screen = corner_->editScreen();
    waitUntil([screen] { return screen->editor()->isStarted(); }, 30000);
  }
  static void TearDownTestSuite() {
    MailInputDraftScreen::uninstall();
    delete window_;
  }

  ComposeWindowTest() : providers_(server_), wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
    access_.network = &network_;
    access_.endpoints.googleApi = server_.url();
    access_.endpoints.microsoftGraph = server_.url();
    access_.googleHosts = CredentialHosts({server_.url()});
    access_.microsoftHosts = CredentialHosts({server_.url()});
    access_.accessToken = &token;
    access_.labels = [] { return MailLabelMap(); };
    access_.pushRegistry = std::make_shared<CalendarPushRegistry>();
    pref_.mailOAuths =
        QList<OAuthEntity>{account(gmail, OAuthType::google), account(outlook, OAuthType::microsoft)};
    providers_.gmail.insert(gmail, FakeGmailAccount());
    providers_.graph.insert(outlook, FakeMailProviders::graphMailbox());
    auto google = std::make_shared<GoogleMailDatasource>(access_);
    auto graph = std::make_shared<MicrosoftMailDatasource>(access_);
    repository_ =
        std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, google},
                                                                 {DatasourceType::microsoft, graph},
                                                                 {DatasourceType::localStore, google}});
    selection_ = std::make_shared<MailSelectedNotifier>(MailSelectedMap{});
    drafts_ = std::make_shared<MailDraftListController>();
    MailEditScreen::Sources &src = MailEditScreen::sources();
    saved_ = src;
    src.accounts = [this] { return pref_.mailOAuths.value_or(QList<OAuthEntity>()); };
    src.signatures = [] { return QList<MailSignatureEntity>{{1, QStringLiteral("<i>Ann</i>")}}; };
    src.defaultSignatures = [] { return QMap<QString, int>{{gmail, 1}}; };
    src.searchContacts = [](QString) -> QCoro::Task<QList<ConnectionEntity>> { co_return {}; };
    src.keeper = [this] { return keeper_; };
    start();
  }
  ~ComposeWindowTest() override {
    if (screen()->isOpen()) {
      screen()->close(true);
      settle();
    }
    MailEditScreen::sources() = saved_;
    resetMailActionServices();
    authStateListenable().setValue(wasSignedIn_);
  }

  // The list's sleep: a wait still running when its test has ended (the
  // case's last send or discard) wakes to nothing instead of a fixture that
  // is gone. Everything it needs is a parameter, kept in its own frame.
  static QCoro::Task<void> sleepFor(ComposeWindowTest *test, std::weak_ptr<int> alive, qint64 ms) {
    if (test->holdClock_) {
      // The undo window that never passes: the quit comes first.
      co_await qCoro(&test->held_, &QTimer::timeout);
      co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    if (alive.expired())
      co_return;
    test->clock_ = test->clock_.addMSecs(ms);
  }

  // A start of the app over the same outbox text.
  void start() {
    outbox_ = std::make_shared<MailOutbox>(disk());
    MailListEnv env;
    env.preferences = [this] { return pref_; };
    env.user = [this] {
      if (signedOut_)
        return fakeUser();
      UserEntity user;
      user.id = QStringLiteral("user-1");
      return user;
    };
    env.now = [this] { return clock_; };
    env.sleep = [this](qint64 ms) { return sleepFor(this, std::weak_ptr<int>(alive_), ms); };
    env.outbox = outbox_;
    env.keeper = keeper_;
    list_ = std::make_unique<MailListController>(repository_, selection_, env);
    MailActionServices &s = mailActionServices();
    s.mailList = [this] { return list_.get(); };
    s.createMailList = [this] { return list_.get(); };
    s.labelList = [] { return nullptr; };
    s.createLabelList = [] { return nullptr; };
    s.drafts = [this] { return drafts_.get(); };
    s.createDrafts = [this] { return drafts_.get(); };
    s.thread = [](TabType) { return nullptr; };
    s.showToast = [this](const QString &message, const QString &, std::function<void()> action, bool) {
      toasts_ << message;
      lastAction_ = std::move(action);
    };
    s.showCompose = [this](const MailEditValues &values) { reopened_.push_back(values); };
  }
  OutboxStore disk() {
    OutboxStore s;
    s.read = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(diskText_); };
    s.write = [this](QString t) -> QCoro::Task<void> {
      diskText_ = std::move(t);
      co_return;
    };
    return s;
  }
  KeptDraftStore keptDisk() {
    KeptDraftStore s;
    s.read = [this]() -> QCoro::Task<std::optional<QString>> { co_return keptText_; };
    s.write = [this](QString t) { keptText_ = std::move(t); };
    return s;
  }
  QList<ComposedMail> keptOnDisk() const { return MailDraftKeeper::decode(keptText_.value_or(QString())); }
  // The Gmail drafts' MIME texts, in the order they were written.
  QList<MimeMessage> gmailDraftWrites() {
    QList<MimeMessage> out;
    for (const auto &[call, body] : providers_.writes)
      if (call.contains(QStringLiteral("drafts")) && !call.contains(QStringLiteral("send")) &&
          body.contains("message") && body["message"].contains("raw"))
        if (auto m = rawMime(QString::fromStdString(body["message"]["raw"].get<std::string>())))
          out << *m;
    return out;
  }
  static MailEditScreen *screen() { return corner_->editScreen(); }
  // A new mail from the Gmail account, the keys going to its To field.
  static bool openWithTheCursorInTo() {
    MailEditValues v;
    v.from = MailComposeUser{gmail, QString()};
    Utils::showMailEditScreen(v);
    QApplication::setActiveWindow(screen()->window());
    screen()->focusTo(ComposeFocus::to);
    return waitUntil([] {
      return QApplication::focusWidget() == screen()->recipientField(ComposeFocus::to)->textField();
    });
  }
  static void settle(int ms = 300) { runFor(ms); }

  MailEditValues reply(const QString &from) {
    MailEditValues v;
    v.viewTitle = QStringLiteral("Reply to Bob");
    v.from = MailComposeUser{from, QStringLiteral("Ann")};
    v.to = {MailComposeUser{QStringLiteral("bob@example.com"), QStringLiteral("Bob")}};
    v.subject = QStringLiteral("Re: Plan ünïcode");
    v.bodyHtml = QStringLiteral("<br><br><blockquote>See the plan.</blockquote>");
    v.threadId = QStringLiteral("t-1");
    v.inReplyTo = QStringLiteral("<orig@example.com>");
    v.references = {QStringLiteral("<first@example.com>"), QStringLiteral("<orig@example.com>")};
    return v;
  }
  // A reply whose body is `lines` paragraphs, "Line 0" onwards.
  MailEditValues replyOfLines(int lines) {
    MailEditValues v = reply(gmail);
    QString body;
    for (int i = 0; i < lines; ++i)
      body += QStringLiteral("<p>Line %1</p>").arg(i);
    v.bodyHtml = body;
    return v;
  }
  QStringList gmailSends() {
    QStringList out;
    for (const auto &[call, body] : providers_.writes)
      if (call.contains(QStringLiteral("messages/send")) || call.contains(QStringLiteral("drafts/send")))
        out << QString::fromStdString(body.contains("raw") ? body["raw"].get<std::string>()
                                                           : body["message"]["raw"].get<std::string>());
    return out;
  }
  QStringList callsWith(const QString &part) {
    QStringList out;
    for (const QString &c : providers_.calls)
      if (c.contains(part))
        out << c;
    return out;
  }

  static inline QWidget *window_ = nullptr;
  static inline MailInputDraftScreen *corner_ = nullptr;
  QNetworkAccessManager network_;
  FakeHttpServer server_;
  FakeMailProviders providers_;
  MailApiAccess access_;
  LocalPrefEntity pref_;
  std::shared_ptr<MailRepository> repository_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  std::shared_ptr<MailDraftListController> drafts_;
  std::shared_ptr<MailOutbox> outbox_;
  std::unique_ptr<MailListController> list_;
  std::optional<QString> diskText_;
  std::optional<QString> keptText_;
  std::shared_ptr<MailDraftKeeper> keeper_ = std::make_shared<MailDraftKeeper>(keptDisk());
  QDateTime clock_ = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
  QStringList toasts_;
  std::function<void()> lastAction_;
  std::vector<MailEditValues> reopened_;
  MailEditScreen::Sources saved_;
  bool wasSignedIn_;
  bool holdClock_ = false;
  bool signedOut_ = false;
  QTimer held_;
  // Gone with the fixture, so that a sleep that outlives it knows.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

TEST_F(ComposeWindowTest, AReplyOpensWithItsValuesAndSignatureAndSendsThroughGmailAsRawMime) {
  Utils::showMailEditScreen(reply(gmail));
  ASSERT_TRUE(screen()->isOpen());
  EXPECT_EQ(screen()->title(), QStringLiteral("Reply to Bob"));
  EXPECT_EQ(screen()->subjectField()->text(), QStringLiteral("Re: Plan ünïcode"));
  ASSERT_EQ(screen()->to().size(), 1);
  EXPECT_TRUE(screen()->initialHtml().startsWith(
      QStringLiteral("<br><br><div id=\"zarizo_signature\"><i>Ann</i></div><br><br><blockquote>")));
  EXPECT_EQ(mailInputDraftEditListener().value().data(), static_cast<QWidget *>(screen()));
  EXPECT_TRUE(corner_->panelGeometry().width() <= 660);
  screen()->sendMail();
  // The page's content is read before the mail goes.
  EXPECT_TRUE(waitUntil([&] { return !screen()->isOpen(); }, 15000));
  ASSERT_TRUE(waitUntil([&] { return !gmailSends().isEmpty(); }, 15000));
  const std::optional<MimeMessage> sent = rawMime(gmailSends().first());
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->subject(), QStringLiteral("Re: Plan ünïcode"));
  ASSERT_EQ(sent->to().size(), 1);
  EXPECT_EQ(sent->to().first().address, QStringLiteral("bob@example.com"));
  EXPECT_TRUE(sent->htmlText().value_or(QString()).contains(QStringLiteral("See the plan.")));
  EXPECT_TRUE(sent->htmlText().value_or(QString()).contains(QStringLiteral("zarizo_signature")));
  EXPECT_EQ(sent->header(QStringLiteral("In-Reply-To")), QStringLiteral("<orig@example.com>"));
  EXPECT_EQ(sent->header(QStringLiteral("References")).value_or(QString()).simplified(),
            QStringLiteral("<first@example.com> <orig@example.com>"));
  EXPECT_EQ(toasts_.first(), QString::fromLatin1(MailAction::sentToast));
}

TEST_F(ComposeWindowTest, APanelClosedBeforeItWasDrawnIsDrawnWhenItOpensAgain) {
  QWidget *panel = window_->findChild<QWidget *>(QStringLiteral("composePanel"));
  ASSERT_TRUE(panel);
  // The panel's app bar as the window shows it, against the panel drawn
  // on its own (clear of the rounded corner).
  const auto drawn = [&] {
    const QRect bar(20, 0, panel->width() - 40, 40);
    const QPoint at = panel->mapTo(window_, bar.topLeft());
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(window_->winId(), at.x(), at.y(), bar.width(), bar.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return shown == panel->grab(bar).toImage().convertToFormat(QImage::Format_RGB32);
  };
  Utils::showMailEditScreen({});
  screen()->close(true);
  settle();
  MailEditValues v;
  v.subject = QStringLiteral("Drawn");
  Utils::showMailEditScreen(v);
  EXPECT_TRUE(waitUntil(drawn));
}

TEST_F(ComposeWindowTest, AGraphMailGoesOutAsGraphJson) {
  Utils::showMailEditScreen(reply(outlook));
  EXPECT_EQ(screen()->from().type, MailEntityType::microsoft);
  screen()->sendMail();
  ASSERT_TRUE(waitUntil([&] { return !callsWith(QStringLiteral("send")).isEmpty(); }, 15000))
      << providers_.calls.join(QLatin1Char('\n')).toStdString();
  bool found = false;
  for (const auto &[call, body] : providers_.writes)
    if (body.dump().find("Re: Plan") != std::string::npos &&
        body.dump().find("bob@example.com") != std::string::npos)
      found = true;
  EXPECT_TRUE(found) << providers_.calls.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(gmailSends().isEmpty());
}

TEST_F(ComposeWindowTest, SendWithoutRecipientsDoesNothing) {
  MailEditValues v = reply(gmail);
  v.to.clear();
  v.cc = {MailComposeUser{QStringLiteral("c@example.com"), QString()}};
  Utils::showMailEditScreen(v);
  screen()->sendMail();
  EXPECT_TRUE(screen()->isOpen());
  settle();
  EXPECT_TRUE(callsWith(QStringLiteral("send")).isEmpty());
}

TEST_F(ComposeWindowTest, UndoKeepsTheMailFromGoingAndReopensIt) {
  mailActionServices().showToast = [this](const QString &message, const QString &,
                                          std::function<void()> action, bool) {
    toasts_ << message;
    if (action)
      action(); // Undo at once, inside the window
  };
  Utils::showMailEditScreen(reply(gmail));
  screen()->addAttachment(MailComposeFile{QStringLiteral("f-1"), QStringLiteral("notes.txt"), QString(),
                                          QStringLiteral("text/plain"), QByteArray("the notes")});
  screen()->sendMail();
  ASSERT_TRUE(waitUntil([&] { return !reopened_.empty(); }, 5000));
  settle(500);
  EXPECT_TRUE(gmailSends().isEmpty());
  // Everything the window held comes back: the reply's title, recipients,
  // subject, body, file and what it answers.
  const MailEditValues &back = reopened_.back();
  EXPECT_EQ(back.viewTitle, QStringLiteral("Reply to Bob"));
  EXPECT_EQ(back.subject, QStringLiteral("Re: Plan ünïcode"));
  ASSERT_EQ(back.to.size(), 1u);
  EXPECT_EQ(back.to.front().address, QStringLiteral("bob@example.com"));
  EXPECT_TRUE(back.bodyHtml.value_or(QString()).contains(QStringLiteral("See the plan.")));
  ASSERT_EQ(back.attachments.size(), 1u);
  EXPECT_EQ(back.attachments.front().data, QByteArray("the notes"));
  EXPECT_EQ(back.threadId, QStringLiteral("t-1"));
  EXPECT_EQ(back.inReplyTo, QStringLiteral("<orig@example.com>"));
  EXPECT_TRUE(back.restored);

  // Given back and closed unchanged, it is kept as a draft with its file.
  Utils::showMailEditScreen(back);
  ASSERT_EQ(screen()->attachments().size(), 1u);
  screen()->close(false);
  ASSERT_TRUE(waitUntil([&] { return !gmailDraftWrites().isEmpty(); }, 10000));
  EXPECT_EQ(gmailDraftWrites().last().attachments().size(), 1);
}

// Send holds a mail with a recipient that is no address and says which;
// the warning follows the mending and the mail goes once all are addresses.
TEST_F(ComposeWindowTest, RecipientsThatAreNoAddressHoldTheSendAndAreNamed) {
  ASSERT_TRUE(openWithTheCursorInTo());
  for (const char *typed : {"dana", "notanemail,", "bob@example.com,"}) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
    if (!QString::fromLatin1(typed).endsWith(QLatin1Char(',')))
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  ASSERT_EQ(screen()->to().size(), 3);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(screen()->isOpen());
  EXPECT_FALSE(toasts_.contains(QString::fromLatin1(MailAction::sentToast)));
  EXPECT_TRUE(screen()->notice().contains(QStringLiteral("\"dana\""))) << screen()->notice().toStdString();
  EXPECT_TRUE(screen()->notice().contains(QStringLiteral("\"notanemail\"")))
      << screen()->notice().toStdString();
  EXPECT_FALSE(screen()->notice().contains(QStringLiteral("bob@"))) << screen()->notice().toStdString();
  if (const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR"); !dir.isEmpty())
    screen()->grab().save(dir + QStringLiteral("/compose-not-addresses.png"));

  screen()->removeRecipient(ComposeFocus::to, 0);
  EXPECT_EQ(screen()->notice(), QStringLiteral("Not sent: \"notanemail\" is not an e-mail address."));
  screen()->removeRecipient(ComposeFocus::to, 0);
  EXPECT_TRUE(screen()->notice().isEmpty()) << screen()->notice().toStdString();
  screen()->sendMail();
  EXPECT_TRUE(waitUntil([&] { return !screen()->isOpen(); }, 15000));
  // "Mail sent" follows once the outbox holds the mail, a moment after the close.
  EXPECT_TRUE(waitUntil([&] { return toasts_.contains(QString::fromLatin1(MailAction::sentToast)); }, 15000));
}

// Discard takes one click and offers Undo, which gives the mail back; the
// mail given back is a draft again once its window closes.
TEST_F(ComposeWindowTest, DiscardOffersUndoThatGivesTheMailBack) {
  MailEditValues v = reply(gmail);
  v.draftId = QStringLiteral("d-2");
  v.prevMessageId = QStringLiteral("m-2");
  Utils::showMailEditScreen(v);
  screen()->deleteDraft();
  EXPECT_FALSE(screen()->isOpen());
  ASSERT_TRUE(toasts_.contains(QStringLiteral("Draft discarded")))
      << toasts_.join(QLatin1Char('|')).toStdString();
  ASSERT_TRUE(lastAction_);
  lastAction_();
  ASSERT_EQ(reopened_.size(), 1u);
  const MailEditValues &back = reopened_.back();
  EXPECT_EQ(back.viewTitle, QStringLiteral("Reply to Bob"));
  EXPECT_EQ(back.subject, QStringLiteral("Re: Plan ünïcode"));
  ASSERT_EQ(back.to.size(), 1u);
  EXPECT_TRUE(back.bodyHtml.value_or(QString()).contains(QStringLiteral("See the plan.")));
  EXPECT_FALSE(back.draftId) << "the discarded draft is gone; a new one is made";
  const int savesBefore = int(gmailDraftWrites().size());
  Utils::showMailEditScreen(back);
  screen()->close(false);
  ASSERT_TRUE(waitUntil([&] { return int(gmailDraftWrites().size()) > savesBefore; }, 10000));
  EXPECT_EQ(gmailDraftWrites().last().subject(), QStringLiteral("Re: Plan ünïcode"));
}

// A reply put aside opens again under its title, not as a new message.
TEST_F(ComposeWindowTest, AReplyDraftOpensAgainUnderItsTitle) {
  Utils::showMailEditScreen(reply(gmail));
  screen()->subjectField()->setText(QStringLiteral("Re: Plan, changed"));
  Q_EMIT screen()->subjectField()->textEdited(screen()->subjectField()->text());
  screen()->close(false);
  ASSERT_TRUE(
      waitUntil([&] { return !drafts_->drafts().isEmpty() && drafts_->drafts().first().draftId(); }, 10000));
  MailAction::openDraft(drafts_->drafts().first(), true);
  ASSERT_EQ(reopened_.size(), 1u);
  EXPECT_EQ(reopened_.back().viewTitle, QStringLiteral("Reply to Bob"));
}

TEST_F(ComposeWindowTest, AQuitInTheUndoWindowStillSendsOnceAfterTheRestart) {
  holdClock_ = true;
  Utils::showMailEditScreen(reply(gmail));
  screen()->sendMail();
  ASSERT_TRUE(waitUntil(
      [&] { return MailOutbox::decode(diskText_.value_or(QStringLiteral("[]"))).size() == 1; }, 5000));
  list_.reset(); // the quit, before the window has passed
  holdClock_ = false;
  // What the old process still had waiting ends with it.
  held_.start(0);
  settle(50);
  start();
  auto sending = list_->sendDue();
  awaitTask(std::move(sending));
  ASSERT_TRUE(waitUntil([&] { return gmailSends().size() == 1; }, 15000));
  settle();
  EXPECT_EQ(gmailSends().size(), 1);
}

TEST_F(ComposeWindowTest, EditsAreSavedAsOneDraftAndTheCloseUpdatesIt) {
  corner_->draftList()->watch(drafts_.get());
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  EXPECT_EQ(screen()->title(), QStringLiteral("New Message"));
  screen()->addRecipient(ComposeFocus::to,
                         MailUserEntity{QStringLiteral("bob@example.com"), std::nullopt, {}});
  ASSERT_TRUE(waitUntil([&] { return providers_.gmail[gmail].drafts.size() == 1; }, 5000))
      << "the autosave never came";
  screen()->subjectField()->setText(QStringLiteral("Later"));
  Q_EMIT screen()->subjectField()->textEdited(QStringLiteral("Later"));
  ASSERT_TRUE(waitUntil([&] { return screen()->draftId().has_value(); }, 5000));
  screen()->close(false); // Escape: the draft joins the banner
  ASSERT_TRUE(waitUntil([&] { return callsWith(QStringLiteral("PUT")).size() >= 1; }, 5000))
      << providers_.calls.join(QLatin1Char('\n')).toStdString();
  settle();
  EXPECT_EQ(providers_.gmail[gmail].drafts.size(), 1) << "one draft, updated, never a second";
  ASSERT_EQ(drafts_->drafts().size(), 1);
  EXPECT_EQ(corner_->draftList()->titles(), QStringList{QStringLiteral("Later")});
  corner_->draftList()->watch(nullptr);
}

// Signed out the sample accounts save nowhere: closing an edited window
// puts the draft in the banner without a word of failure, no service hears
// of it, and the banner opens it again with what was typed.
TEST_F(ComposeWindowTest, SignedOutAClosedDraftWaitsInTheBannerAndOpensAgain) {
  signedOut_ = true;
  start();
  corner_->draftList()->watch(drafts_.get());
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  screen()->subjectField()->setFocus();
  QTest::keyClicks(screen()->subjectField(), QStringLiteral("Offline plan"));
  ASSERT_TRUE(screen()->isEdited());
  screen()->close(false);
  ASSERT_TRUE(waitUntil([&] { return drafts_->drafts().size() == 1; }, 5000));
  settle();
  EXPECT_TRUE(toasts_.isEmpty()) << toasts_.join(u'|').toStdString();
  EXPECT_TRUE(callsWith(QStringLiteral("drafts")).isEmpty() &&
              callsWith(QStringLiteral("messages/")).isEmpty())
      << providers_.calls.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(drafts_->drafts().size(), 1);
  const std::optional<QString> id = drafts_->drafts().front().draftId();
  EXPECT_TRUE(id.has_value());
  EXPECT_EQ(corner_->draftList()->titles(), QStringList{QStringLiteral("Offline plan")});
  auto *open = corner_->draftList()->findChild<QAbstractButton *>(QStringLiteral("draftOpen"));
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  settle();
  ASSERT_EQ(reopened_.size(), 1u);
  EXPECT_EQ(reopened_.front().subject, QStringLiteral("Offline plan"));
  EXPECT_EQ(reopened_.front().draftId, id);
  corner_->draftList()->watch(nullptr);
}

// A recipient that is no address never reaches a MIME header, yet the draft
// in the banner opens again with it, marked as before, next to the others.
TEST_F(ComposeWindowTest, ADraftFromTheBannerOpensWithEveryRecipientAsTyped) {
  corner_->draftList()->watch(drafts_.get());
  for (const bool signedOut : {true, false}) {
    SCOPED_TRACE(signedOut ? "signed out" : "signed in");
    signedOut_ = signedOut;
    start();
    drafts_->clear();
    reopened_.clear();
    ASSERT_TRUE(openWithTheCursorInTo());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ann@example.com,not an address"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plans"));
    ASSERT_EQ(screen()->subject(), QStringLiteral("Plans"));
    const auto addresses = [] {
      QStringList out;
      for (const MailUserEntity &u : screen()->to())
        out << u.address;
      return out;
    };
    ASSERT_EQ(addresses(), (QStringList{"ann@example.com", "not an address"}));
    screen()->close(false);
    ASSERT_TRUE(waitUntil(
        [&] { return drafts_->drafts().size() == 1 && drafts_->drafts().front().draftId(); }, 5000));
    settle();
    auto *open = corner_->draftList()->findChild<QAbstractButton *>(QStringLiteral("draftOpen"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    ASSERT_TRUE(waitUntil([&] { return reopened_.size() == 1; }));

    Utils::showMailEditScreen(reopened_.front());
    ASSERT_TRUE(waitUntil([] { return screen()->isOpen(); }));
    EXPECT_EQ(addresses(), (QStringList{"ann@example.com", "not an address"}));
    EXPECT_EQ(screen()->subject(), QStringLiteral("Plans"));
    const struct {
      const char *text;
      bool marked;
    } chips[] = {{"ann@example.com", false}, {"not an address", true}};
    for (const auto &c : chips) {
      QLabel *label = nullptr;
      for (QLabel *l : screen()->recipientField(ComposeFocus::to)->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == QString::fromLatin1(c.text))
          label = l;
      ASSERT_NE(label, nullptr) << c.text;
      EXPECT_EQ(label->parentWidget()->property("invalidAddress").toBool(), c.marked) << c.text;
    }
    screen()->close(true);
    settle();
  }
  corner_->draftList()->watch(nullptr);
}

TEST_F(ComposeWindowTest, ABlankBodyKeepsOtherEditsAndASecondComposeSavesTheFirst) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  screen()->subjectField()->setText(QStringLiteral("Kept"));
  Q_EMIT screen()->subjectField()->textEdited(QStringLiteral("Kept"));
  // The editor reports an emptied body.
  evalIn(screen()->editorController(),
         QStringLiteral("$('#summernote-2').trigger('summernote.change', [' ']); true"));
  ASSERT_TRUE(waitUntil([] { return screen()->editorHtml().has_value(); }));
  EXPECT_TRUE(screen()->isEdited());
  Utils::showMailEditScreen(reply(gmail));
  EXPECT_EQ(screen()->subjectField()->text(), QStringLiteral("Re: Plan ünïcode"));
  ASSERT_TRUE(waitUntil([&] { return providers_.gmail[gmail].drafts.size() == 1; }, 5000))
      << "the first window's edits were dropped";
}

TEST_F(ComposeWindowTest, DiscardRemovesTheDraftWithoutSavingIt) {
  FakeGmailAccount &box = providers_.gmail[gmail];
  Json draft = Json::object();
  draft["id"] = "d-1";
  draft["message"] = FakeMailProviders::gmailMessage(QStringLiteral("m-d"), QStringLiteral("t-d"), {"DRAFT"});
  box.drafts << draft;
  MailEditValues v = reply(gmail);
  v.draftId = QStringLiteral("d-1");
  v.prevMessageId = QStringLiteral("m-d");
  v.fromDraftBanner = true;
  Utils::showMailEditScreen(v);
  screen()->deleteDraft();
  EXPECT_FALSE(screen()->isOpen());
  ASSERT_TRUE(waitUntil([&] { return providers_.gmail[gmail].drafts.isEmpty(); }, 5000));
  settle();
  EXPECT_TRUE(callsWith(QStringLiteral("PUT")).isEmpty());
  EXPECT_TRUE(drafts_->drafts().isEmpty());
}

TEST_F(ComposeWindowTest, DroppedFilesAreReadAndSentAndAMissingOneIsNamed) {
  QTemporaryDir dir;
  QFile a(dir.filePath(QStringLiteral("notes.txt")));
  a.open(QIODevice::WriteOnly);
  a.write("plain notes");
  a.close();
  Utils::showMailEditScreen(reply(gmail));
  screen()->addFiles({a.fileName(), dir.filePath(QStringLiteral("gone.pdf"))});
  ASSERT_TRUE(waitUntil([] { return screen()->attachments().size() == 1; }));
  EXPECT_EQ(screen()->attachments().front().mimeType, QStringLiteral("text/plain"));
  EXPECT_TRUE(screen()->notice().contains(QStringLiteral("gone.pdf"))) << screen()->notice().toStdString();
  screen()->sendMail();
  ASSERT_TRUE(waitUntil([&] { return !gmailSends().isEmpty(); }, 15000));
  const std::optional<MimeMessage> sent = rawMime(gmailSends().first());
  ASSERT_TRUE(sent);
  bool attached = false;
  for (const MimePart *part : sent->allParts())
    if (part->fileName == QLatin1String("notes.txt") && part->bytes == QByteArray("plain notes"))
      attached = true;
  EXPECT_TRUE(attached);
}

TEST_F(ComposeWindowTest, SendWaitsForAttachmentDownloadsAndNamesTheFailedOnes) {
  auto gate = std::make_shared<QTimer>();
  gate->setSingleShot(true);
  auto asked = std::make_shared<bool>(false);
  MailEditScreen::sources().fetchAttachments =
      [gate, asked](QStringList, QString, QString, MailEntityType) -> MailEditScreen::Sources::FetchTask {
    *asked = true;
    co_await qCoro(gate.get(), &QTimer::timeout);
    QMap<QString, std::optional<QByteArray>> out;
    out.insert(QStringLiteral("f-1"), QByteArray("%PDF one"));
    out.insert(QStringLiteral("f-2"), std::nullopt);
    co_return out;
  };
  MailEditValues v = reply(gmail);
  v.prevMessageId = QStringLiteral("m-1");
  v.attachments = {MailComposeFile{"f-1", "one.pdf", "", "application/pdf", {}},
                   MailComposeFile{"f-2", "two.pdf", "", "application/pdf", {}}};
  Utils::showMailEditScreen(v);
  ASSERT_TRUE(*asked);
  screen()->sendMail();
  EXPECT_TRUE(screen()->isOpen()) << "the send went before the files";
  gate->start(0);
  ASSERT_TRUE(waitUntil([] { return screen()->notice().contains(QStringLiteral("two.pdf")); }));
  EXPECT_TRUE(screen()->isOpen()) << "a failed file is named before anything goes";
  ASSERT_EQ(screen()->attachments().size(), 1u);
  screen()->sendMail();
  ASSERT_TRUE(waitUntil([&] { return !gmailSends().isEmpty(); }, 15000));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST_F(ComposeWindowTest, AQuitRightAfterAnEditKeepsItAndTheNextStartSavesItAsADraft) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  screen()->addRecipient(ComposeFocus::to,
                         MailUserEntity{QStringLiteral("bob@example.com"), std::nullopt, {}});
  screen()->subjectField()->setText(QStringLiteral("Last words"));
  Q_EMIT screen()->subjectField()->textEdited(QStringLiteral("Last words"));
  // The quit comes before the autosave: nothing of the event loop runs.
  screen()->keepForExit();
  const std::optional<QString> onDisk = keptText_;
  ASSERT_EQ(keptOnDisk().size(), 1);
  EXPECT_EQ(keptOnDisk().first().subject, QStringLiteral("Last words"));

  // The old process ends without its saves reaching the account.
  screen()->close(true);
  ASSERT_TRUE(waitUntil([&] { return providers_.gmail[gmail].drafts.size() == 1; }, 5000));
  settle();
  providers_.gmail[gmail].drafts.clear();
  providers_.writes.clear();
  keptText_ = onDisk;
  keeper_ = std::make_shared<MailDraftKeeper>(keptDisk());
  start(); // the mail list's start saves what was kept
  ASSERT_TRUE(waitUntil([&] { return providers_.gmail[gmail].drafts.size() == 1; }, 5000));
  auto again = list_->saveKeptDrafts(); // a second start of the list meanwhile
  awaitTask(std::move(again));
  settle();
  ASSERT_EQ(providers_.gmail[gmail].drafts.size(), 1);
  const QList<MimeMessage> written = gmailDraftWrites();
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written.first().subject(), QStringLiteral("Last words"));
  ASSERT_EQ(written.first().to().size(), 1);
  EXPECT_EQ(written.first().to().first().address, QStringLiteral("bob@example.com"));
  EXPECT_TRUE(keptOnDisk().isEmpty()) << "a saved draft is not saved again at the next start";
}

TEST_F(ComposeWindowTest, WhatAnAccountConfirmedOrWasSentIsNoLongerKept) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  screen()->addRecipient(ComposeFocus::to,
                         MailUserEntity{QStringLiteral("bob@example.com"), std::nullopt, {}});
  EXPECT_EQ(keptOnDisk().size(), 0) << "nothing is written on every keystroke";
  ASSERT_TRUE(waitUntil([&] { return providers_.gmail[gmail].drafts.size() == 1; }, 5000));
  // The account has the draft once its answer is in: then nothing of it is
  // kept (the answer may still be on its way when the fake server has it).
  EXPECT_TRUE(waitUntil([&] { return keptOnDisk().isEmpty(); }, 10000)) << "a saved draft is not kept";
  screen()->subjectField()->setText(QStringLiteral("More"));
  Q_EMIT screen()->subjectField()->textEdited(QStringLiteral("More"));
  screen()->keepForExit();
  ASSERT_EQ(keptOnDisk().size(), 1);
  ASSERT_TRUE(keptOnDisk().first().draftId.has_value()) << "a kept edit updates the saved draft";
  screen()->sendMail();
  // A send waits for a draft save still on its way (a loaded machine).
  EXPECT_TRUE(waitUntil([&] { return keptOnDisk().isEmpty(); }, 10000))
      << "the outbox holds a sent mail, not the keeper";
  ASSERT_TRUE(waitUntil([&] { return !callsWith(QStringLiteral("drafts/send")).isEmpty(); }, 15000));
  settle();
  EXPECT_TRUE(keptOnDisk().isEmpty());
}

// The editor page reports its content again while the draft's save is on
// its way (it does as it settles, later on a loaded machine): the saved
// draft still ends the kept copy once its answer is in.
TEST_F(ComposeWindowTest, AContentReportWhileTheSaveIsOnItsWayStillEndsTheKeptCopy) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  server_.holdAnswers(true);
  screen()->addRecipient(ComposeFocus::to,
                         MailUserEntity{QStringLiteral("bob@example.com"), std::nullopt, {}});
  ASSERT_TRUE(waitUntil([&] { return providers_.gmail[gmail].drafts.size() == 1; }, 15000));
  ASSERT_EQ(keptOnDisk().size(), 1) << "kept while the save is on its way";
  for (int report = 0; report < 2; ++report) {
    bool ran = false;
    screen()->editorController()->evaluateJavascriptWithResult(
        QStringLiteral(
            "var e = $('#summernote-2'); e.trigger('summernote.change', [e.summernote('code')]); 1"),
        [&](const QVariant &, const QString &) { ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran && screen()->editorHtml().has_value(); }, 15000));
    settle(50);
  }
  server_.holdAnswers(false);
  EXPECT_TRUE(waitUntil([&] { return keptOnDisk().isEmpty(); }, 15000)) << "a saved draft is not kept";
  screen()->close(true);
  settle();
}

TEST(MailDraftKeeper, EntriesReadBackAndDamagedOnesAreDropped) {
  const auto mime = [](const QString &subject) {
    mime::OutgoingMail out;
    out.from = MimeAddress{QStringLiteral("Ann"), QStringLiteral("a@gmail.com")};
    out.subject = subject;
    out.html = QStringLiteral("<p>Hi</p>");
    return mime::buildMessage(out);
  };
  ComposedMail google;
  google.messageId = QStringLiteral("m-1");
  google.account =
      MailUserEntity{QStringLiteral("a@gmail.com"), QStringLiteral("Ann"), MailEntityType::google};
  google.mime = mime(QStringLiteral("Plan ünïcode \"quoted\""));
  google.subject = QStringLiteral("Plan ünïcode \"quoted\"");
  google.threadId = QStringLiteral("t-1");
  google.draftHtml = QStringLiteral("<p>Hi</p>\n");
  ComposedMail graph;
  graph.messageId = QStringLiteral("m-2");
  graph.draftId = QStringLiteral("d-2");
  graph.type = MailEntityType::microsoft;
  graph.account = MailUserEntity{QStringLiteral("c@outlook.com"), std::nullopt, MailEntityType::microsoft};
  graph.mime = mime(QString());
  const QList<ComposedMail> back = MailDraftKeeper::decode(MailDraftKeeper::encode({google, graph}));
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[0].subject, google.subject);
  EXPECT_EQ(back[0].draftHtml, google.draftHtml);
  EXPECT_EQ(back[0].threadId, google.threadId);
  EXPECT_EQ(back[0].account.name, QStringLiteral("Ann"));
  EXPECT_EQ(back[0].mime->bytes(), google.mime->bytes());
  EXPECT_EQ(back[1].type, MailEntityType::microsoft);
  EXPECT_EQ(back[1].draftId, QStringLiteral("d-2"));
  EXPECT_FALSE(back[1].account.name.has_value());
  for (const char *damaged : {"", "{}", "[1]", "[{\"messageId\":\"m\"}]", "not json"})
    EXPECT_TRUE(MailDraftKeeper::decode(QString::fromLatin1(damaged)).isEmpty()) << damaged;
}

TEST(MailDraftKeeper, ARunKeepsTheLastRunsEntriesItHasNotReleased) {
  std::optional<QString> disk;
  KeptDraftStore store;
  store.read = [&disk]() -> QCoro::Task<std::optional<QString>> { co_return disk; };
  store.write = [&disk](QString t) { disk = std::move(t); };
  const auto mail = [](const QString &id) {
    ComposedMail m;
    m.messageId = id;
    m.account = MailUserEntity{QStringLiteral("a@gmail.com"), std::nullopt, MailEntityType::google};
    m.mime = mime::buildMessage(mime::OutgoingMail{});
    return m;
  };
  {
    MailDraftKeeper last(store);
    last.keep(mail(QStringLiteral("old-1")));
    last.keep(mail(QStringLiteral("old-2")));
    awaitTask(last.kept());
  }
  MailDraftKeeper next(store);
  next.release(QStringLiteral("old-1")); // before the stored entries were read
  next.keep(mail(QStringLiteral("new")));
  const QList<ComposedMail> kept = awaitTask(next.kept());
  QStringList ids;
  for (const ComposedMail &m : kept)
    ids << *m.messageId;
  EXPECT_EQ(ids, (QStringList{QStringLiteral("old-2"), QStringLiteral("new")}));
  QStringList onDisk;
  for (const ComposedMail &m : MailDraftKeeper::decode(disk.value_or(QString())))
    onDisk << *m.messageId;
  EXPECT_EQ(onDisk, ids);
}

TEST_F(ComposeWindowTest, TheSubjectRowIsPlainTextAwayFromItsInput) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  screen()->focusTo(ComposeFocus::to);
  ASSERT_TRUE(waitUntil([] { return screen()->focusType() == ComposeFocus::to; }));
  EXPECT_TRUE(screen()->subjectText()->isVisible());
  EXPECT_FALSE(screen()->subjectField()->isVisible());
  EXPECT_EQ(screen()->subjectText()->text(), QStringLiteral("Subject")) << "the placeholder";
  // A press on the line goes to the input.
  QTest::mouseClick(screen()->subjectText(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] {
    return screen()->focusType() == ComposeFocus::subject && screen()->subjectField()->isVisible();
  }));
  EXPECT_FALSE(screen()->subjectText()->isVisible());
  QTest::keyClicks(screen()->subjectField(), QStringLiteral("Plans"));
  EXPECT_TRUE(screen()->isEdited());
  screen()->focusTo(ComposeFocus::to);
  ASSERT_TRUE(waitUntil([] { return screen()->subjectText()->isVisible(); }));
  EXPECT_EQ(screen()->subjectText()->text(), QStringLiteral("Plans"));
}

TEST_F(ComposeWindowTest, TheAppBarNamesItsKeysAndShowsDiscardOnlyForADraft) {
  const auto button = [](const char *name) -> ZarizoButton * {
    for (ZarizoButton *b : screen()->appBar()->itemButtons())
      if (b->objectName() == QLatin1String(name))
        return b;
    return nullptr;
  };
  Utils::showMailEditScreen(reply(gmail));
  ASSERT_TRUE(button("composeSend"));
  ASSERT_TRUE(button("composeClose"));
  EXPECT_FALSE(button("composeDiscard"));
  EXPECT_TRUE(button("composeClose")->tooltipPlainText().contains(QStringLiteral("Close")))
      << button("composeClose")->tooltipPlainText().toStdString();
  EXPECT_FALSE(button("composeSend")->options()->shortcuts.empty());
  EXPECT_FALSE(button("composeSend")->tooltipPlainText().isEmpty());
  MailEditValues v = reply(gmail);
  v.draftId = QStringLiteral("d-9");
  Utils::showMailEditScreen(v);
  ASSERT_TRUE(button("composeDiscard"));
  EXPECT_TRUE(button("composeDiscard")->tooltipPlainText().contains(QStringLiteral("Discard Draft")));
  EXPECT_EQ(button("composeDiscard")->options()->shortcuts.front().subkeys.size(), 1) << "Delete too";
  screen()->close(true);
  settle();
}

TEST_F(ComposeWindowTest, AReopenedDraftIsSentAsThatDraft) {
  Json draft = Json::object();
  draft["id"] = "d-7";
  draft["message"] = FakeMailProviders::gmailMessage(QStringLiteral("m-7"), QStringLiteral("t-7"), {"DRAFT"});
  providers_.gmail[gmail].drafts << draft;
  MailEditValues v = reply(gmail);
  v.draftId = QStringLiteral("d-7");
  v.prevMessageId = QStringLiteral("m-7");
  Utils::showMailEditScreen(v);
  screen()->sendMail();
  ASSERT_TRUE(waitUntil([&] { return !callsWith(QStringLiteral("drafts/send")).isEmpty(); }, 15000))
      << providers_.calls.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(callsWith(QStringLiteral("messages/send")).isEmpty());
  EXPECT_TRUE(providers_.gmail[gmail].drafts.isEmpty());
}

TEST_F(ComposeWindowTest, TabInToMakesTheTypedAddressARecipientAndMovesOn) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  screen()->focusTo(ComposeFocus::to);
  ASSERT_TRUE(waitUntil([] { return screen()->focusType() == ComposeFocus::to; }));
  QLineEdit *field = screen()->recipientField(ComposeFocus::to)->textField();
  field->setText(QStringLiteral("dana@example.com"));
  EXPECT_TRUE(screen()->handleKey(Qt::Key_Tab, Qt::NoModifier));
  ASSERT_EQ(screen()->to().size(), 1);
  EXPECT_EQ(screen()->to().first().address, QStringLiteral("dana@example.com"));
  EXPECT_EQ(screen()->focusType(), ComposeFocus::subject);
  EXPECT_TRUE(screen()->handleKey(Qt::Key_Backtab, Qt::ShiftModifier));
  EXPECT_EQ(screen()->focusType(), ComposeFocus::to);
  EXPECT_TRUE(screen()->handleKey(Qt::Key_Escape, Qt::NoModifier, true)) << "reported, not acted on";
  EXPECT_TRUE(screen()->isOpen());
}

// Keys go to whatever widget has the focus, as the platform delivers them.
void typeIntoFocus(const QString &text) {
  for (const QChar c : text) {
    QWidget *w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w, QString(c));
  }
}

TEST_F(ComposeWindowTest, LettersTypedRightAfterTabLandInTheNextField) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  Utils::showMailEditScreen(v);
  QApplication::setActiveWindow(screen()->window());
  screen()->focusTo(ComposeFocus::to);
  ASSERT_TRUE(waitUntil(
      [] { return QApplication::focusWidget() == screen()->recipientField(ComposeFocus::to)->textField(); }));
  typeIntoFocus(QStringLiteral("dana@example.com"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // No event loop turn between the keys: a person types on at once.
  typeIntoFocus(QStringLiteral("Plans"));
  EXPECT_EQ(screen()->subjectField()->text(), QStringLiteral("Plans"));
  ASSERT_EQ(screen()->to().size(), 1);
  EXPECT_EQ(screen()->to().first().address, QStringLiteral("dana@example.com"));
  screen()->close(true);
  settle();
}

TEST_F(ComposeWindowTest, RecipientsEndAtCommaSemicolonEnterAndASpaceAfterAnAddressAndANonAddressIsMarked) {
  struct Case {
    const char *name;
    const char *typed; // '\n' stands for Enter
    QStringList addresses;
    QList<bool> marked;
    QStringList names = {}; // "" for none; unchecked when empty
  } cases[] = {
      {"spaces stay in one recipient", "not an address\n", {QStringLiteral("not an address")}, {true}},
      {"comma and semicolon end one each",
       "ann@example.com,bo@example.org;",
       {QStringLiteral("ann@example.com"), QStringLiteral("bo@example.org")},
       {false, false}},
      {"a lone word", "dana\n", {QStringLiteral("dana")}, {true}},
      {"a space ends a whole address only",
       "ann@example.com not yet\n",
       {QStringLiteral("ann@example.com"), QStringLiteral("not yet")},
       {false, true}},
      {"a name and its address",
       "Jane Roe <jane@x.example>\n",
       {QStringLiteral("jane@x.example")},
       {false},
       {QStringLiteral("Jane Roe")}},
      {"a comma inside a quoted name",
       "\"Doe, John\" <john@x.example>, bo@example.org;",
       {QStringLiteral("john@x.example"), QStringLiteral("bo@example.org")},
       {false, false},
       {QStringLiteral("Doe, John"), QString()}},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(openWithTheCursorInTo()) << c.name;
    for (const QChar ch : QString::fromUtf8(c.typed)) {
      if (ch == QLatin1Char('\n'))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      else
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    }
    QStringList addresses;
    for (const MailUserEntity &u : screen()->to())
      addresses << u.address;
    EXPECT_EQ(addresses, c.addresses) << c.name;

    for (int i = 0; i < c.marked.size(); ++i)
      EXPECT_EQ(!isMailAddress(addresses.value(i)), c.marked[i]) << c.name << i;
    if (!c.names.isEmpty()) {
      QStringList names;
      for (const MailUserEntity &u : screen()->to())
        names << u.name.value_or(QString());
      EXPECT_EQ(names, c.names) << c.name;
    }
    screen()->close(true);
    settle();
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST_F(ComposeWindowTest, TheCaretStaysInViewAsItMovesThroughALongBody) {
  const MailEditValues v = replyOfLines(80);
  Utils::showMailEditScreen(v);
  QScrollBar *bar = screen()->findChild<QScrollArea *>(QStringLiteral("composeScroll"))->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 300; }, 10000)) << "the body never grew";
  const auto caretAt = [&](int paragraph) {
    evalIn(screen()->editorController(),
           QStringLiteral("(function(){var n=document.querySelectorAll('.note-editable p')[%1];"
                          "var r=document.createRange();"
                          "r.setStart(n.firstChild,2);r.collapse(true);var s=window.getSelection();"
                          "s.removeAllRanges();s.addRange(r);return true;})()")
               .arg(paragraph));
  };
  caretAt(0);
  settle(200);
  caretAt(1);
  settle(200);
  EXPECT_EQ(bar->value(), 0);
  caretAt(79);
  ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }, 5000)) << "the caret left the view";
  caretAt(0);
  EXPECT_TRUE(waitUntil([&] { return bar->value() < 400; }, 5000)) << bar->value();
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// A long body is drawn only where the window shows it: the web view is as
// tall as the visible area, the page inside it scrolled to the part shown.
TEST_F(ComposeWindowTest, ALongBodyScrollsInsideAViewNoTallerThanTheWindow) {
  const MailEditValues v = replyOfLines(300);
  Utils::showMailEditScreen(v);
  auto *area = screen()->findChild<QScrollArea *>(QStringLiteral("composeScroll"));
  QScrollBar *bar = area->verticalScrollBar();
  RichMailEditor *editor = screen()->editor();
  // The page's own measure until the editor has it too (scripts run in
  // order: a report on its way is in before this one answers).
  ASSERT_TRUE(waitUntil(
      [&] {
        const double doc = evalIn(screen()->editorController(), QStringLiteral("zarizoHeight()")).toDouble();
        return doc > 3000 && editor->docHeight() == doc;
      },
      10000))
      << "the body never grew";
  // The body takes the focus a moment after the opening.
  ASSERT_TRUE(waitUntil([] { return screen()->focusType() == ComposeFocus::body; }));
  settle(100);
  QWidget *view = editor->pageView()->widget();
  EXPECT_LE(view->height(), area->viewport()->height());
  const auto pageTop = [&] {
    return evalIn(screen()->editorController(), QStringLiteral("document.scrollingElement.scrollTop"))
        .toInt();
  };
  const auto lastLineInView = [&] {
    const double bottom = evalIn(screen()->editorController(),
                                 QStringLiteral("document.querySelector('.note-editable p:last-of-type')"
                                                ".getBoundingClientRect().bottom"))
                              .toDouble();
    return bottom > 0 && bottom <= view->height();
  };
  const int editorTop = editor->mapTo(area->widget(), QPoint(0, 0)).y();
  const auto viewAt = [&] { return view->mapTo(area->viewport(), QPoint(0, 0)).y(); };
  // The header in sight: the page at its top, under the header.
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(pageTop(), 0);
  EXPECT_EQ(viewAt(), editorTop);
  // Halfway down, the view fills the visible area and the page is scrolled
  // by as much as the body is.
  bar->setValue(editorTop + 2000);
  EXPECT_TRUE(waitUntil([&] { return pageTop() == 2000; }, 5000)) << pageTop();
  EXPECT_EQ(viewAt(), 0);
  // At the end the page shows its last line over the end of the body.
  bar->setValue(bar->maximum());
  EXPECT_TRUE(waitUntil([&] { return pageTop() > 2000 && pageTop() == editor->viewTop(); }, 5000))
      << pageTop() << " for " << editor->viewTop();
  EXPECT_LE(viewAt(), 0);
  EXPECT_EQ(viewAt() + view->height(), editor->mapTo(area->viewport(), QPoint(0, editor->height())).y());
  EXPECT_TRUE(lastLineInView());
  // A scroll the page makes itself (the caret kept in sight) moves the area.
  evalIn(screen()->editorController(), QStringLiteral("document.scrollingElement.scrollTop = 300; true"));
  EXPECT_TRUE(waitUntil([&] { return bar->value() == editorTop + 300; }, 5000)) << bar->value();
  EXPECT_EQ(pageTop(), 300);
  EXPECT_EQ(viewAt(), 0);
  // The next opening starts at the top of its mail.
  screen()->close(true);
  settle();
  Utils::showMailEditScreen(v);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(waitUntil([&] { return pageTop() == 0; }, 5000)) << pageTop();
}

// Keys as the page reports them while the body has focus.
// Key presses as the page gets them: a Ctrl (17) stays down for the keys
// after it, as a held key does.
void pageKeys(MailEditScreen *screen, const QList<int> &codes) {
  QString script = QStringLiteral("(function(){zarizoPressedKeys=[];");
  bool ctrl = false;
  for (int code : codes) {
    ctrl = ctrl || code == 17;
    script +=
        QStringLiteral("$('.note-editable').trigger($.Event('keydown',{keyCode:%1,which:%1,ctrlKey:%2}));")
            .arg(code)
            .arg(ctrl ? QStringLiteral("true") : QStringLiteral("false"));
  }
  script += QStringLiteral("return true;})()");
  evalIn(screen->editorController(), script);
}

// One key press in the body, with the page's held keys left as they are;
// whether the page kept the key from the text.
bool pageSwallows(MailEditScreen *screen, int code, bool ctrl) {
  return evalIn(screen->editorController(),
                QStringLiteral("(function(){var e=$.Event('keydown',{keyCode:%1,which:%1,ctrlKey:%2});"
                               "$('.note-editable').trigger(e);return e.isDefaultPrevented();})()")
                    .arg(code)
                    .arg(ctrl ? QStringLiteral("true") : QStringLiteral("false")))
      .toBool();
}

TEST_F(ComposeWindowTest, KeysReportedByTheBodySendOrCloseTheMenuFirst) {
  Utils::showMailEditScreen(reply(gmail));
  evalIn(screen()->editorController(),
         QStringLiteral("$('#summernote-2').trigger('summernote.focus'); true"));
  ASSERT_TRUE(waitUntil([] { return screen()->focusType() == ComposeFocus::body; }));
  // Escape with the colour menu open closes only the menu.
  ZarizoButton *colour = screen()->findChild<MailEditorToolbar *>()->button(QStringLiteral("colors"));
  ASSERT_TRUE(colour);
  colour->onTap();
  ASSERT_TRUE(waitUntil([] { return screen()->findChild<MailEditorToolbar *>()->isMenuShown(); }));
  pageKeys(screen(), {27});
  EXPECT_TRUE(waitUntil([] { return !screen()->findChild<MailEditorToolbar *>()->isMenuShown(); }));
  EXPECT_TRUE(screen()->isOpen());
  // Ctrl (standing in for Command) and Enter send.
  pageKeys(screen(), {17, 13});
  EXPECT_TRUE(waitUntil([] { return !screen()->isOpen(); }));
  ASSERT_TRUE(waitUntil([&] { return !gmailSends().isEmpty(); }, 15000));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

QString bodyOf(MailEditScreen *screen) {
  return evalIn(screen->editorController(), QStringLiteral("$('#summernote-2').summernote('code')"))
      .toString();
}

TEST_F(ComposeWindowTest, SignaturesReplaceTheirElementOrAreAppendedOnce) {
  MailEditValues v = reply(gmail);
  v.bodyHtml = QStringLiteral("<p>Body</p>");
  v.from = MailComposeUser{outlook, QString()}; // no default signature
  Utils::showMailEditScreen(v);
  ASSERT_TRUE(waitUntil([] { return bodyOf(screen()).contains(QStringLiteral("Body")); }));
  EXPECT_FALSE(bodyOf(screen()).contains(QStringLiteral("zarizo_signature")));
  screen()->pickSignature(1);
  ASSERT_TRUE(waitUntil([] { return bodyOf(screen()).contains(QStringLiteral("<i>Ann</i>")); }));
  EXPECT_TRUE(screen()->isEdited());
  screen()->pickSignature(1);
  settle(200);
  EXPECT_EQ(bodyOf(screen()).count(QStringLiteral("zarizo_signature")), 1) << "never a second signature";
  screen()->pickSignature(-1); // "None"
  ASSERT_TRUE(waitUntil([] { return !bodyOf(screen()).contains(QStringLiteral("<i>Ann</i>")); }));
  EXPECT_TRUE(bodyOf(screen()).contains(QStringLiteral("id=\"zarizo_signature\"")));
  EXPECT_TRUE(bodyOf(screen()).contains(QStringLiteral("Body")));
}

// Subjects, names and file names come from mails and from other people:
// text that looks like markup is shown as written, never drawn as markup.
TEST_F(ComposeWindowTest, MailTextIsShownAsWrittenNeverAsMarkup) {
  QTemporaryDir dir;
  MailEditValues v;
  v.from = MailComposeUser{gmail, QStringLiteral("Ann")};
  v.to = {MailComposeUser{QStringLiteral("bob@example.com"), QStringLiteral("<b>Bob</b> <i>&amp;</i> co")}};
  v.subject = QStringLiteral("<img src=x> <b>Plans</b>");
  v.prevMessageId = QStringLiteral("m-1"); // a forward, with the mail's file
  v.attachments = {MailComposeFile{"f-1", "<u>report</u>.pdf", "", "application/pdf", QByteArray("%PDF")}};
  Utils::showMailEditScreen(v);
  screen()->addFiles({dir.filePath(QStringLiteral("<b>gone<b>.pdf"))});
  ASSERT_TRUE(waitUntil([] { return screen()->notice().contains(QStringLiteral("<b>gone<b>.pdf")); }));
  screen()->focusTo(ComposeFocus::to);
  ASSERT_TRUE(waitUntil([] { return screen()->subjectText()->isVisible(); }));

  // The label that shows the text, under the widget that holds it.
  const auto labelUnder = [](QWidget *holder, const QString &text) -> QLabel * {
    if (auto *label = qobject_cast<QLabel *>(holder))
      return label;
    for (QLabel *label : holder ? holder->findChildren<QLabel *>() : QList<QLabel *>())
      if (label->text() == text)
        return label;
    return nullptr;
  };
  const struct {
    const char *name;
    QWidget *holder;
    QString text;
  } cases[] = {
      {"subject row", screen()->subjectText(), QStringLiteral("<img src=x> <b>Plans</b>")},
      {"recipient chip", screen()->recipientField(ComposeFocus::to),
       QStringLiteral("<b>Bob</b> <i>&amp;</i> co (bob@example.com)")},
      {"attachment chip", screen()->findChild<QWidget *>(QStringLiteral("attachment0")),
       QStringLiteral("<u>report</u>.pdf")},
      {"failure notice", screen()->findChild<QWidget *>(QStringLiteral("composeNotice")),
       QStringLiteral("Not attached (download failed): <b>gone<b>.pdf")},
  };
  for (const auto &c : cases) {
    QLabel *label = labelUnder(c.holder, c.text);
    ASSERT_NE(label, nullptr) << c.name;
    EXPECT_EQ(label->text(), c.text) << c.name;
    EXPECT_TRUE(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
        << c.name << ": the text is drawn as markup";
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// The page never scrolls for the wheel itself: the window does, and the
// page follows it.
TEST_F(ComposeWindowTest, AWheelOverTheBodyScrollsTheWindow) {
  const MailEditValues v = replyOfLines(300);
  Utils::showMailEditScreen(v);
  auto *area = screen()->findChild<QScrollArea *>(QStringLiteral("composeScroll"));
  QScrollBar *bar = area->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 3000; }, 10000)) << "the body never grew";
  ASSERT_TRUE(waitUntil([] { return screen()->focusType() == ComposeFocus::body; }));
  bar->setValue(1000);
  // The engine takes its input on a widget of its own inside the view.
  QWidget *input = screen()->editor()->pageView()->widget();
  for (QWidget *w : input->findChildren<QWidget *>())
    if (w->isVisible() && w->focusPolicy() != Qt::NoFocus)
      input = w;
  const auto pageTop = [&] {
    return evalIn(screen()->editorController(), QStringLiteral("document.scrollingElement.scrollTop"))
        .toInt();
  };
  for (const int delta : {120, -120}) {
    const int before = bar->value();
    const QPoint at(100, 100);
    QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(input, &wheel);
    EXPECT_EQ(bar->value() < before, delta > 0) << delta << ": " << before << " to " << bar->value();
    EXPECT_NE(bar->value(), before) << delta;
    EXPECT_TRUE(waitUntil([&] { return pageTop() == screen()->editor()->viewTop(); }, 5000))
        << delta << ": " << pageTop() << " for " << screen()->editor()->viewTop();
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// Ctrl+Enter sends and closes the window before Ctrl is let go; the next
// window's body must take a, c and v as letters, and Ctrl+A, C and V as
// the shortcuts they are.
TEST_F(ComposeWindowTest, AfterCtrlEnterTheNextBodyTakesEveryLetter) {
  const auto focusBody = [] {
    evalIn(screen()->editorController(),
           QStringLiteral("$('#summernote-2').trigger('summernote.focus'); true"));
    return waitUntil([] { return screen()->focusType() == ComposeFocus::body; });
  };
  Utils::showMailEditScreen(reply(gmail));
  ASSERT_TRUE(focusBody());
  pageKeys(screen(), {17, 13});
  ASSERT_TRUE(waitUntil([] { return !screen()->isOpen(); }));
  ASSERT_TRUE(waitUntil([&] { return !gmailSends().isEmpty(); }, 15000));

  Utils::showMailEditScreen(reply(gmail));
  ASSERT_TRUE(focusBody());
  for (const int letter : {65, 67, 86})
    EXPECT_FALSE(pageSwallows(screen(), letter, false)) << letter;
  // A Ctrl the page missed going up is dropped at the next key without it.
  evalIn(screen()->editorController(), QStringLiteral("zarizoPressedKeys=[91]; true"));
  EXPECT_FALSE(pageSwallows(screen(), 65, false));
  for (const int letter : {65, 67, 86})
    EXPECT_TRUE(pageSwallows(screen(), letter, true)) << letter;
  screen()->close(true);
  settle();
}

// A press on the page below a short text puts the caret in the text, so the
// keys typed next are the body's.
TEST_F(ComposeWindowTest, APressBelowTheTextPutsTheCaretInTheBody) {
  Utils::showMailEditScreen(reply(gmail));
  ASSERT_TRUE(waitUntil([] { return screen()->editor()->isStarted(); }));
  screen()->focusTo(ComposeFocus::subject);
  ASSERT_TRUE(waitUntil([] { return screen()->focusType() == ComposeFocus::subject; }));
  const QString script = QStringLiteral(
      "(function(){var ed=document.querySelector('.note-editable');var b=ed.getBoundingClientRect();"
      "var y=b.bottom+40;if(y>=document.documentElement.clientHeight)return 'no room below the text';"
      "var t=document.elementFromPoint(20,y)||document.body;"
      "t.dispatchEvent(new "
      "MouseEvent('mousedown',{bubbles:true,cancelable:true,clientX:20,clientY:y,button:0}));"
      "var s=window.getSelection();"
      "return document.activeElement===ed&&s.rangeCount>0&&ed.contains(s.getRangeAt(0).startContainer)"
      "?'in the body':'elsewhere';})()");
  EXPECT_EQ(evalIn(screen()->editorController(), script).toString(), QStringLiteral("in the body"));
  screen()->close(true);
  settle();
}

// Recipient chips are drawn as chips: 26 high, 6-pixel corners, the scrim
// colour (surface tint in the dark theme), a text that is no address ringed
// in the error colour, and a name shown with its address.
TEST_F(ComposeWindowTest, RecipientChipsAreDrawnInTheirColoursAndANonAddressIsRinged) {
  MailEditValues v;
  v.from = MailComposeUser{gmail, QString()};
  v.to = {MailComposeUser{QStringLiteral("bob@example.com"), QStringLiteral("Bob")},
          MailComposeUser{QStringLiteral("not an address"), QString()}};
  Utils::showMailEditScreen(v);
  screen()->focusTo(ComposeFocus::to);
  ChipInputField *field = screen()->recipientField(ComposeFocus::to);
  ASSERT_TRUE(waitUntil([&] { return field && field->isVisible() && field->tags().size() == 2; }));
  settle();
  const QList<QWidget *> chips = field->tags();
  QStringList texts;
  for (QWidget *chip : chips)
    for (QLabel *label : chip->findChildren<QLabel *>())
      texts << label->text();
  EXPECT_EQ(texts, (QStringList{"Bob (bob@example.com)", "not an address"}));
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <=
           12;
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ThemeContext::setPlatformBrightnessOverride(dark ? Brightness::dark : Brightness::light);
    const QColor fill = dark ? ThemeContext::surfaceTint() : ThemeContext::scrim();
    for (int i = 0; i < chips.size(); ++i) {
      SCOPED_TRACE(i);
      QWidget *chip = chips[i];
      EXPECT_EQ(chip->height(), 26);
      QImage picture(chip->size(), QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      chip->render(&picture, {}, {}, QWidget::DrawWindowBackground);
      // Inside the box, left of the text.
      EXPECT_TRUE(near(picture.pixelColor(4, 13), fill)) << picture.pixelColor(4, 13).name().toStdString();
      // The corner is rounded away; a square box would fill it. A 6-pixel
      // corner still covers (3, 3).
      EXPECT_FALSE(near(picture.pixelColor(0, 0), fill)) << picture.pixelColor(0, 0).name().toStdString();
      EXPECT_TRUE(near(picture.pixelColor(3, 3), fill) || i == 1)
          << picture.pixelColor(3, 3).name().toStdString();
      const bool ringed = near(picture.pixelColor(chip->width() / 2, 0), ThemeContext::colorScheme().error);
      EXPECT_EQ(ringed, i == 1);
      if (!dark && i == 1)
        picture.save(QStringLiteral("/tmp/zarizo-recipient-chip.png"));
    }
  }
  ThemeContext::setPlatformBrightnessOverride(std::nullopt);
  screen()->close(true);
  settle();
}

// Attachment chips run from the left of their strip and wrap.
TEST_F(ComposeWindowTest, AttachmentChipsStartAtTheLeftAndWrap) {
  MailEditValues v = reply(gmail);
  v.prevMessageId = QStringLiteral("m-1");
  for (int i = 0; i < 4; ++i)
    v.attachments.push_back(MailComposeFile{QStringLiteral("f-%1").arg(i),
                                            QStringLiteral("file%1.pdf").arg(i), QString(),
                                            QStringLiteral("application/pdf"), QByteArray("%PDF")});
  Utils::showMailEditScreen(v);
  QWidget *strip = screen()->findChild<QWidget *>(QStringLiteral("composeAttachments"));
  ASSERT_TRUE(waitUntil([&] { return strip && strip->isVisible(); }));
  settle();
  QList<QRect> boxes;
  for (int i = 0; i < 4; ++i) {
    QWidget *chip = screen()->findChild<QWidget *>(QStringLiteral("attachment%1").arg(i));
    ASSERT_NE(chip, nullptr) << i;
    boxes << QRect(chip->mapTo(strip, QPoint()), chip->size());
  }
  EXPECT_EQ(boxes[0].left(), 16);
  EXPECT_EQ(boxes[1].left(), 16 + 180 + 8);
  EXPECT_EQ(boxes[1].top(), boxes[0].top());
  // The panel is 660 wide at most: three chips to a row, the fourth below the first.
  EXPECT_EQ(boxes[3].left(), 16);
  EXPECT_EQ(boxes[3].top(), boxes[0].bottom() + 1 + 8);
  screen()->close(true);
  settle();
}

} // namespace
} // namespace zarizo::test
