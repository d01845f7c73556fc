#include "auth_screen_fixture.h"

#include "config/database/local_db.h"
#include "features/auth/presentation/email_confirm_screen.h"
#include "features/common/sample/sample_state.h"
#include "features/notification/application/notification_tap.h"
#include "platform/host/preferences_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QTcpServer>

using namespace zarizo;
using namespace zarizo::test;

namespace {

const QString kInvalidCredentials = QStringLiteral("Invalid username or password. Please try again.");
const QString kResetAnswer =
    QStringLiteral("If an account exists for this address, a password reset email has been sent.");

class AuthScreenTest : public SignInWindow {};

TEST_F(AuthScreenTest, SignUpThenConfirmationThenSignInLandsOnTheMainRoute) {
  AuthScreen *screen = openAuthScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(router_->location(), QStringLiteral("/auth"));
  openEmailForm(screen);
  click(screen, QStringLiteral("signup"));
  ASSERT_EQ(screen->view(), AuthFormView::signUp);

  const QString email = QStringLiteral("new.user@example.com");
  type(screen, QStringLiteral("email"), email);
  type(screen, QStringLiteral("password"), kPassword);
  type(screen, QStringLiteral("username"), QStringLiteral(" Ann "));
  click(screen, QStringLiteral("emailColoredButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->confirmScreen() != nullptr; }, 5000));
  const auto account = fake_->userByEmail(email);
  ASSERT_TRUE(account.has_value());
  EXPECT_FALSE(account->confirmed);
  EXPECT_EQ(account->userMetadata.value("username", std::string()), "Ann");

  // Its first try is refused (not confirmed yet) and shows nothing.
  EmailConfirmScreen *confirm = screen->confirmScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return passwordGrants() >= 1 && !confirm->isBusy(); }, 5000));
  EXPECT_FALSE(authStateListenable().value());

  // The confirmation link comes back through our callback address.
  QUrl link;
  ASSERT_TRUE(fake_->confirmEmail(email, &link));
  EXPECT_FALSE(AuthCallbackHub::instance().deliver(link));
  ASSERT_TRUE(QTest::qWaitFor([&] { return authStateListenable().value(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return router_->location() == QLatin1String("/"); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup_ || popup_->isClosed(); }, 5000));
}

TEST_F(AuthScreenTest, ReturnFromTheConfirmationKeepsTheSignUpForm) {
  AuthScreen *screen = openAuthScreen();
  openEmailForm(screen);
  click(screen, QStringLiteral("signup"));
  type(screen, QStringLiteral("email"), QStringLiteral("back@example.com"));
  type(screen, QStringLiteral("password"), kPassword);
  type(screen, QStringLiteral("username"), QStringLiteral("Bo"));
  click(screen, QStringLiteral("emailColoredButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->confirmScreen() != nullptr; }, 5000));
  screen->confirmScreen()->findChild<QAbstractButton *>(QStringLiteral("confirmReturn"))->click();
  drainEvents();
  EXPECT_EQ(screen->confirmScreen(), nullptr);
  EXPECT_EQ(screen->view(), AuthFormView::signUp);
  EXPECT_EQ(text(screen, QStringLiteral("email")), QStringLiteral("back@example.com"));
  EXPECT_EQ(text(screen, QStringLiteral("username")), QStringLiteral("Bo"));
}

TEST_F(AuthScreenTest, RefusedCredentialsShowTheServiceErrorUnderTheButton) {
  const struct {
    const char *name;
    bool signUp;
    QString password;
    QString line;
  } cases[] = {
      {"wrong password", false, QStringLiteral("not-the-password"), kInvalidCredentials},
      {"address already registered", true, kPassword,
       QStringLiteral("This email address is already in use. Please log in.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString email = QStringLiteral("known@example.com");
    if (!fake_->userByEmail(email))
      fake_->createUser(email, kPassword);
    AuthScreen *screen = openAuthScreen();
    openEmailForm(screen);
    if (c.signUp) {
      click(screen, QStringLiteral("signup"));
      type(screen, QStringLiteral("username"), QStringLiteral("Kim"));
    }
    type(screen, QStringLiteral("email"), email);
    type(screen, QStringLiteral("password"), c.password);
    click(screen, QStringLiteral("emailColoredButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->messageLine().isEmpty(); }, 5000));
    EXPECT_EQ(screen->messageLine(), c.line);
    EXPECT_TRUE(waitIdle(screen));
    EXPECT_EQ(screen->confirmScreen(), nullptr);
    EXPECT_FALSE(authStateListenable().value());
    EXPECT_EQ(router_->location(), QStringLiteral("/auth"));
    popup_->dismiss();
    drainEvents();
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return analyticsEvents(analytics_).contains(QStringLiteral("login_email_fail")); }, 5000));
}

TEST_F(AuthScreenTest, PasswordResetAnswersAlikeForKnownAndUnknownAddresses) {
  fake_->createUser(QStringLiteral("reset.me@example.com"), kPassword);
  const struct {
    QString email;
    bool mailed;
  } cases[] = {{QStringLiteral("reset.me@example.com"), true}, {QStringLiteral("nobody@example.com"), false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.email.toStdString());
    AuthScreen *screen = openAuthScreen();
    openEmailForm(screen);
    click(screen, QStringLiteral("forgot"));
    ASSERT_EQ(screen->view(), AuthFormView::reset);
    type(screen, QStringLiteral("email"), c.email);
    click(screen, QStringLiteral("emailColoredButton"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen->resetResult() != AuthScreen::ResetResult::unset; }, 5000));
    EXPECT_EQ(screen->messageLine(), kResetAnswer);
    bool mailed = false;
    for (const FakeMail &mail : fake_->mails())
      mailed = mailed || (mail.kind == QLatin1String("recovery") && mail.email == c.email);
    EXPECT_EQ(mailed, c.mailed);
    // Back and again: no line until the next request.
    click(screen, QStringLiteral("returnToSignIn"));
    click(screen, QStringLiteral("forgot"));
    EXPECT_EQ(screen->messageLine(), QString());
    popup_->dismiss();
    drainEvents();
  }
}

TEST_F(AuthScreenTest, FieldsAreCheckedBeforeAnythingIsSent) {
  AuthScreen *screen = openAuthScreen();
  openEmailForm(screen);
  QTest::keyClicks(find<QLineEdit>(screen, QStringLiteral("email")), QStringLiteral("ann@example.com  "));
  EXPECT_EQ(text(screen, QStringLiteral("email")), QStringLiteral("ann@example.com"));

  const struct {
    QString email, password;
    QString emailError, passwordError;
  } cases[] = {
      {QStringLiteral("ann@example"), QStringLiteral("secret"),
       QStringLiteral("Please enter a valid email address."), QString()},
      {QStringLiteral("ann@example.com"), QStringLiteral("12345"), QString(),
       QStringLiteral("Please enter a password that is at least 6 characters long.")},
  };
  for (const auto &c : cases) {
    type(screen, QStringLiteral("email"), c.email);
    type(screen, QStringLiteral("password"), c.password);
    click(screen, QStringLiteral("emailColoredButton"));
    EXPECT_EQ(screen->fieldError(QStringLiteral("email")), c.emailError) << c.email.toStdString();
    EXPECT_EQ(screen->fieldError(QStringLiteral("password")), c.passwordError) << c.password.toStdString();
    EXPECT_FALSE(screen->isLoading());
  }
  drainEvents();
  EXPECT_EQ(passwordGrants(), 0u);

  // Enter in a field sends; six characters are enough.
  type(screen, QStringLiteral("password"), QStringLiteral("123456"));
  QTest::keyClick(find<QLineEdit>(screen, QStringLiteral("password")), Qt::Key_Return);
  EXPECT_TRUE(screen->isLoading());
  EXPECT_TRUE(waitIdle(screen));
  EXPECT_EQ(passwordGrants(), 1u);
  EXPECT_EQ(screen->fieldError(QStringLiteral("password")), QString());
}

TEST_F(AuthScreenTest, TabAndEnterFollowTheForm) {
  AuthScreen *screen = openAuthScreen();
  // Enter in the options view does nothing.
  QTest::keyClick(screen, Qt::Key_Return);
  EXPECT_EQ(screen->view(), AuthFormView::options);

  openEmailForm(screen);
  auto *email = find<QLineEdit>(screen, QStringLiteral("email"));
  auto *password = find<QLineEdit>(screen, QStringLiteral("password"));
  auto *username = find<QLineEdit>(screen, QStringLiteral("username"));
  email->setFocus();
  QTest::keyClick(email, Qt::Key_Tab);
  EXPECT_TRUE(password->hasFocus());
  QTest::keyClick(password, Qt::Key_Tab);
  EXPECT_TRUE(email->hasFocus());

  click(screen, QStringLiteral("signup"));
  email->setFocus();
  QTest::keyClick(email, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(username->hasFocus());
  QTest::keyClick(username, Qt::Key_Tab);
  EXPECT_TRUE(email->hasFocus());

  click(screen, QStringLiteral("signup"));
  click(screen, QStringLiteral("forgot"));
  email->setFocus();
  QTest::keyClick(email, Qt::Key_Tab);
  EXPECT_TRUE(email->hasFocus()); // swallowed in the reset form
  // Enter with no field focused sends nothing.
  email->clearFocus();
  type(screen, QStringLiteral("email"), QStringLiteral("x@example.com"));
  email->clearFocus();
  QTest::keyClick(screen, Qt::Key_Return);
  EXPECT_EQ(screen->resetResult(), AuthScreen::ResetResult::unset);
  EXPECT_FALSE(screen->isLoading());
}

TEST_F(AuthScreenTest, ASlowServiceShowsProgressAndIgnoresASecondTap) {
  fake_->createUser(QStringLiteral("slow@example.com"), kPassword);
  FakeResponse slow =
      FakeResponse::json(R"({"error_code":"invalid_credentials","msg":"Invalid login credentials"})", 400);
  slow.delayMs = 600;
  fake_->scriptOnce("POST", QStringLiteral("/auth/v1/token"), slow);
  AuthScreen *screen = openAuthScreen();
  openEmailForm(screen);
  type(screen, QStringLiteral("email"), QStringLiteral("slow@example.com"));
  type(screen, QStringLiteral("password"), kPassword);
  click(screen, QStringLiteral("emailColoredButton"));
  QTest::qWait(150);
  EXPECT_TRUE(screen->isLoading());
  EXPECT_TRUE(find<AuthButton>(screen, QStringLiteral("emailColoredButton"))->isLoading());
  click(screen, QStringLiteral("emailColoredButton"));
  EXPECT_TRUE(waitIdle(screen));
  EXPECT_EQ(passwordGrants(), 1u);
  EXPECT_EQ(screen->messageLine(), kInvalidCredentials);
}

// A port on 127.0.0.1 that nothing listens on.
QUrl unreachableBackend() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

const QString kNetworkLine =
    QStringLiteral("The server could not be reached. Please check your connection and try again.");
const QString kRateLimitLine = QStringLiteral("Too many requests. Please wait a moment and try again.");

// Each e-mail step against a backend that cannot be reached or refuses:
// the card names the reason, never only the log.
TEST_F(AuthScreenTest, EveryFailedEmailStepNamesItsReasonOnTheCard) {
  const QString gotrue500 = QStringLiteral("Database error querying schema");
  const struct {
    const char *name;
    AuthFormView form;
    bool unreachable;
    const char *path; // the scripted answer's endpoint
    int status;
    QByteArray body;
    QString line;
  } cases[] = {
      {"sign-in, unreachable host", AuthFormView::signIn, true, "", 0, {}, kNetworkLine},
      {"sign-in, 400 invalid credentials", AuthFormView::signIn, false, "/auth/v1/token", 400,
       R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
       kInvalidCredentials},
      {"sign-in, 429", AuthFormView::signIn, false, "/auth/v1/token", 429,
       R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})",
       kRateLimitLine},
      {"sign-in, 500", AuthFormView::signIn, false, "/auth/v1/token", 500,
       R"({"code":500,"error_code":"unexpected_failure","msg":"Database error querying schema"})", gotrue500},
      {"sign-in, unconfirmed address", AuthFormView::signIn, false, "/auth/v1/token", 400,
       R"({"code":400,"error_code":"email_not_confirmed","msg":"Email not confirmed"})",
       QStringLiteral("This email address is pending confirmation. Please check your inbox or resend the "
                      "confirmation email.")},
      {"sign-up, unreachable host", AuthFormView::signUp, true, "", 0, {}, kNetworkLine},
      {"sign-up, 422 weak password", AuthFormView::signUp, false, "/auth/v1/signup", 422,
       R"({"code":422,"error_code":"weak_password","msg":"Password should contain a digit"})",
       QStringLiteral("Password should contain a digit")},
      {"sign-up, 500", AuthFormView::signUp, false, "/auth/v1/signup", 500,
       R"({"code":500,"error_code":"unexpected_failure","msg":"Database error querying schema"})", gotrue500},
      {"reset, unreachable host", AuthFormView::reset, true, "", 0, {}, kNetworkLine},
      {"reset, 500", AuthFormView::reset, false, "/auth/v1/recover", 500,
       R"({"code":500,"error_code":"unexpected_failure","msg":"Database error querying schema"})", gotrue500},
      {"reset, 429", AuthFormView::reset, false, "/auth/v1/recover", 429,
       R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"email rate limit exceeded"})",
       kRateLimitLine},
      // A refusal keeps the neutral line: it must not tell whether the address is known.
      {"reset, 400", AuthFormView::reset, false, "/auth/v1/recover", 400,
       R"({"code":400,"error_code":"validation_failed","msg":"Unable to validate email address"})",
       QStringLiteral("The password reset email could not be sent. Please try again.")},
  };
  fake_->createUser(QStringLiteral("kim@example.com"), kPassword);
  bool pointedAway = false;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unreachable) {
      BackendOptions options;
      options.url = unreachableBackend();
      options.anonKey = fake_->anonKey();
      options.requestTimeoutMs = 5000;
      BackendClient::initialize(options);
      pointedAway = true;
    } else {
      if (std::exchange(pointedAway, false))
        startClient();
      fake_->scriptOnce("POST", QString::fromLatin1(c.path), FakeResponse::json(c.body, c.status));
    }
    AuthScreen *screen = openAuthScreen();
    openEmailForm(screen);
    if (c.form == AuthFormView::signUp) {
      click(screen, QStringLiteral("signup"));
      type(screen, QStringLiteral("username"), QStringLiteral("Kim"));
    }
    if (c.form == AuthFormView::reset)
      click(screen, QStringLiteral("forgot"));
    ASSERT_EQ(screen->view(), c.form);
    type(screen, QStringLiteral("email"), QStringLiteral("kim@example.com"));
    if (c.form != AuthFormView::reset)
      type(screen, QStringLiteral("password"), kPassword);
    click(screen, QStringLiteral("emailColoredButton"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !screen->messageLine().isEmpty() && !screen->isLoading(); }, 8000));
    EXPECT_EQ(screen->messageLine(), c.line);
    EXPECT_FALSE(find<QLabel>(screen, QStringLiteral("messageLine"))->isHidden());
    EXPECT_EQ(screen->confirmScreen(), nullptr);
    EXPECT_FALSE(authStateListenable().value());
    popup_->dismiss();
    drainEvents();
  }
}

} // namespace

namespace {

TEST_F(AuthScreenTest, TheDatabaseSwitchShowsOnBetaBuildsAndFlipsTheStoredChoice) {
  int quits = 0;
  LocalDb &db = localDb(test::freshDir(QStringLiteral("switch-db")), false);
  // What the cache still had queued when the process was told to end.
  QStringList queuedAtQuit{QStringLiteral("<not asked>")};
  authScreenServices().quitApplication = [&] {
    ++quits;
    queuedAtQuit = db.cache().pendingKeys();
  };
  const struct {
    bool beta;
    bool debugDb;
    QString label;
  } cases[] = {{false, false, QString()},
               {true, false, QStringLiteral("Use Beta DB")},
               {true, true, QStringLiteral("Use Production DB")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    Constants::isBetaBuild(c.beta);
    setUseDebugDb(c.debugDb);
    AuthScreen *screen = openAuthScreen();
    auto *toggle = find<QLabel>(screen, QStringLiteral("databaseSwitch"));
    EXPECT_EQ(!toggle->isHidden(), c.beta);
    if (c.beta) {
      EXPECT_EQ(toggle->text(), c.label);
      const int before = quits;
      // A change just before the switch, made while an earlier write runs,
      // so it waits to be batched.
      for (int i = 0; i < 2; ++i)
        awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("warm"), QStringLiteral("[]")}}));
      awaitTask(
          db.computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[\"kept\"]")}}));
      ASSERT_TRUE(db.cache().pendingKeys().contains(QStringLiteral("tasks")));
      click(screen, QStringLiteral("databaseSwitch"));
      EXPECT_TRUE(queuedAtQuit.isEmpty()) << "written before the switch ends the process";
      EXPECT_EQ(awaitTask(db.computeFetchWithDatabaseWithArg({QStringLiteral("tasks")})).size(), 1u);
      EXPECT_EQ(PreferencesStore::instance().getBool(QStringLiteral("useDebugDb")), !c.debugDb);
      EXPECT_EQ(quits, before + 1);
      // The switch takes effect at the next start.
      EXPECT_EQ(useDebugDb(), c.debugDb);
    }
    popup_->dismiss();
    drainEvents();
  }
  Constants::isBetaBuild(false);
  setUseDebugDb(false);
  PreferencesStore::instance().remove(QStringLiteral("useDebugDb"));
  authScreenServices().quitApplication = [] { QCoreApplication::exit(0); };
}

} // namespace

namespace {

// A sign-out lands on the signed-out page with nothing left of the
// previous session's navigation: no tab it had open, no tapped notification
// waiting to open its item.
TEST_F(AuthScreenTest, ReturningToTheSignedOutPageClearsTheTabAndThePendingNotification) {
  authStateListenable().setValue(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return router_->location() == QLatin1String("/"); }, 5000));
  tabNotifier().setValue(TabType::mail);
  pendingNotificationPayload().setValue(NotificationPayload{{QStringLiteral("type"), QStringLiteral("gmail")},
                                                            {QStringLiteral("threadId"), "t1"}});

  authStateListenable().setValue(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return router_->location() == QLatin1String("/auth"); }, 5000));
  EXPECT_EQ(tabNotifier().value(), TabType::home);
  EXPECT_FALSE(pendingNotificationPayload().value().has_value());
}

} // namespace
