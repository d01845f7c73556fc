/*
 * Builds and runs the sign-in screen: an options view, one set of fields shared by the sign-in,
 * sign-up and reset forms, and a confirm page stacked over them. Handlers change a few flags and
 * call refresh(), which derives the view from them, sets visibility, texts and errors, and ends in
 * applyTheme() for the colours. The requests are coroutines that use loading_ as their common lock
 * and check after waiting that the screen still exists. Success goes to the auth controller, and
 * the enclosing popup is closed when the auth state reports signed in.
 */
#include "features/auth/presentation/auth_screen.h"

#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/auth_browser_sign_in.h"
#include "features/auth/presentation/auth_controls.h"
#include "features/auth/presentation/email_confirm_screen.h"
#include "features/common/analytics/log_event.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/external_launch.h"
#include "features/common/utils/popup_dialog.h"
#include "l10n/app_localizations.h"
#include "platform/backend/backend_client.h"
#include "platform/host/preferences_store.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcAuthScreen, "zarizo.auth.screen")

void logAuthScreen(const QString &text) {
  qCWarning(lcAuthScreen).noquote() << text;
}

QString colorCss(const QColor &c) {
  return c.name(QColor::HexArgb);
}

// The service refused the credentials (as opposed to no answer, or a
// service that is unwell).
bool isAuthRefusal(const BackendError &error) {
  // A 422 for a taken address counts as a refusal; status 0, used here when there is no client,
  // and 5xx do not. The result only picks the wording of the feedback report, as both kinds are
  // shown on the form.
  return error.status >= 400 && error.status < 500;
}

bool isEnterKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

AuthScreenServices &authScreenServices() {
  // Built on the first call and returned by reference, so what a caller assigns to these members
  // is what later clicks use. exit(0) asks the event loop to end and then returns, so code after
  // quitApplication() still runs.
  static AuthScreenServices services{QStringLiteral("https://zarizo.app"),
                                     [](const QString &url) { return Utils::launchUrlExternal(url); },
                                     [] { QCoreApplication::exit(0); }};
  return services;
}

AuthScreen::AuthScreen(QWidget *parent) : QWidget(parent), browser_(new AuthBrowserSignIn(this)) {
  setObjectName(QStringLiteral("authScreen"));
  setFocusPolicy(Qt::ClickFocus);
  // Without a provider container controller_ stays empty, and the sign-in paths below test it
  // before they call it.
  if (ProviderContainer *container = currentContainer())
    controller_ = container->read(authControllerProvider);

  pages_ = new QStackedLayout(this);
  formPage_ = new QWidget(this);
  pages_->addWidget(formPage_);

  auto *page = new QVBoxLayout(formPage_);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  strip_ = new QWidget(formPage_);
  strip_->setObjectName(QStringLiteral("dragStrip"));
  strip_->setFixedHeight(40);
  // The strip's mouse events come to eventFilter(), which turns a drag into a window move and a
  // click into a loss of focus.
  strip_->installEventFilter(this);
  page->addWidget(strip_);

  auto *centre = new QWidget(formPage_);
  centre->setMaximumWidth(800);
  auto *column = new QVBoxLayout(centre);
  column->setContentsMargins(24, 0, 24, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new ZarizoLogo(centre), 0, Qt::AlignHCenter);
  column->addSpacing(28);

  // Options view.
  optionsView_ = new QWidget(centre);
  auto *options = new QVBoxLayout(optionsView_);
  options->setContentsMargins(0, 0, 0, 0);
  options->setSpacing(12);
  subtitle_ = new QLabel(zarizo::tr().login_subtitle_first() + QLatin1Char('\n') +
                             zarizo::tr().login_subtitle_second(),
                         optionsView_);
  subtitle_->setAlignment(Qt::AlignCenter);
  subtitle_->setWordWrap(true);
  subtitle_->setFixedWidth(360);
  options->addWidget(subtitle_, 0, Qt::AlignHCenter);
  options->addSpacing(16);
  // loginButton() parents to optionsView_, and inputField() and coloredButton() to formView_, so
  // each view has to exist before its builders are called.
  googleButton_ = loginButton(LoginType::google);
  appleButton_ = loginButton(LoginType::apple);
  emailButton_ = loginButton(LoginType::email);
  for (AuthButton *button : {googleButton_, appleButton_, emailButton_})
    options->addWidget(button, 0, Qt::AlignHCenter);
  browserLine_ = new QLabel(optionsView_);
  browserLine_->setObjectName(QStringLiteral("browserLine"));
  browserLine_->setAlignment(Qt::AlignCenter);
  browserLine_->setWordWrap(true);
  browserLine_->setFixedWidth(360);
  options->addWidget(browserLine_, 0, Qt::AlignHCenter);
  browserCancel_ =
      hoveringText(QStringLiteral("browserCancel"), zarizo::tr().cancel(), [this] { browser_->cancel(); });
  options->addWidget(browserCancel_, 0, Qt::AlignHCenter);
  options->addSpacing(8);
  optionsTerms_ = tosPrivacy();
  options->addWidget(optionsTerms_, 0, Qt::AlignHCenter);
  column->addWidget(optionsView_);

  // Forms.
  formView_ = new QWidget(centre);
  auto *form = new QVBoxLayout(formView_);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(12);
  emailField_ = inputField(QStringLiteral("email"), false);
  passwordField_ = inputField(QStringLiteral("password"), true);
  usernameField_ = inputField(QStringLiteral("username"), false);
  for (AuthInputField *field : {emailField_, passwordField_, usernameField_})
    form->addWidget(field, 0, Qt::AlignHCenter);
  form->addSpacing(4);
  mainButton_ = coloredButton();
  form->addWidget(mainButton_, 0, Qt::AlignHCenter);
  messageLine_ = new QLabel(formView_);
  messageLine_->setObjectName(QStringLiteral("messageLine"));
  messageLine_->setAlignment(Qt::AlignCenter);
  messageLine_->setWordWrap(true);
  // It may carry the service's own words: never read as markup.
  messageLine_->setTextFormat(Qt::PlainText);
  messageLine_->setFixedWidth(360);
  form->addWidget(messageLine_, 0, Qt::AlignHCenter);
  formTerms_ = tosPrivacy();
  form->addWidget(formTerms_, 0, Qt::AlignHCenter);
  // Both ways of switching end in resetEmailFields(), so what was typed or had failed in one form
  // does not show up in the other.
  signUpSwitch_ = hoveringText(QStringLiteral("signup"), QString(), [this] {
    if (signUp_) {
      signUp_ = false;
    } else {
      logAnalyticsEvent(QStringLiteral("login_email_signup"));
      signUp_ = true;
    }
    resetEmailFields();
  });
  returnLink_ = hoveringText(QStringLiteral("return"), zarizo::tr().login_return_to_options(), [this] {
    logAnalyticsEvent(QStringLiteral("login_email_return_options"));
    emailForm_ = false;
    resetEmailFields();
  });
  forgotLink_ = hoveringText(QStringLiteral("forgot"), zarizo::tr().login_forgot_password(), [this] {
    logAnalyticsEvent(QStringLiteral("login_email_forgot_password"));
    // The fields are not cleared, so an address typed for sign-in is carried into the reset form.
    // The link shows on the sign-in form only, where signUp_ is false; view() tests signUp_ before
    // reset_ and relies on that.
    reset_ = true;
    refresh();
  });
  backLink_ = hoveringText(QStringLiteral("returnToSignIn"), zarizo::tr().login_back_to_sign_in(), [this] {
    // The old result is dropped together with the flag, or the next visit to the reset form would
    // open with the last answer's line.
    reset_ = false;
    resetResult_ = ResetResult::unset;
    resetLine_.clear();
    refresh();
  });
  for (HoverText *link : {signUpSwitch_, returnLink_, forgotLink_, backLink_})
    form->addWidget(link, 0, Qt::AlignHCenter);
  column->addWidget(formView_);

  databaseSwitch_ = hoveringText(QStringLiteral("databaseSwitch"), QString(), [this] { switchDatabase(); });
  column->addSpacing(16);
  column->addWidget(databaseSwitch_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  page->addWidget(centre, 1, Qt::AlignHCenter);
  auto *bottom = new QWidget(formPage_);
  // Same height as the drag strip at the top, so the centred column sits in the middle of the
  // screen.
  bottom->setFixedHeight(40);
  page->addWidget(bottom);

  // The screen filters its own events too, so onKeyDown() also runs for a key press that reaches
  // the screen itself; the edits get the same filter in inputField().
  installEventFilter(this);
  betaSubscription_ =
      Constants::isBetaBuildNotifier().listen([this](const bool &, const bool &) { refresh(); });
  authSubscription_ = authStateListenable().listen([this](const bool &, const bool &signedIn) {
    // Signed in: this screen has done its work.
    if (signedIn)
      closeEnclosingPopup();
  });
  ThemeContext::onChanged(this, [this] { applyTheme(); });
  // These come last: both touch widgets made throughout the constructor and would meet unset
  // pointers any earlier.
  applyTheme();
  refresh();
}

AuthScreen::~AuthScreen() = default;

// --- builders ---------------------------------------------------------------------------

AuthButton *AuthScreen::loginButton(LoginType type) {
  auto *button = new AuthButton(AuthButton::Kind::outlined, LoginTypeX::getTitle(type), optionsView_);
  button->setLoginType(type);
  button->setObjectName(QStringLiteral("login_") + LoginTypeX::providerName(type));
  if (type == LoginType::email)
    button->setObjectName(QStringLiteral("login_email"));
  // Google and Apple need no loading test here, since signInWithBrowser() makes it itself. The
  // tasks they return are dropped; a QCoro coroutine runs on without its task object, which is why
  // it has to guard against a destroyed screen.
  connect(button, &QAbstractButton::clicked, this, [this, type] {
    switch (type) {
    case LoginType::google:
      signInWithGoogle();
      break;
    case LoginType::apple:
      signInWithApple();
      break;
    case LoginType::email:
      if (loading_)
        return;
      emailForm_ = true;
      refresh();
      // Focus moves after refresh(): until then formView_ is hidden, and an edit inside it would
      // not get the focus right away.
      focusField(emailField_);
      break;
    }
  });
  return button;
}

AuthInputField *AuthScreen::inputField(const QString &key, bool hidden) {
  auto *field = new AuthInputField(key, hidden, formView_);
  // The filter sees Tab and Enter before the line edit does, which lets onKeyDown() choose the
  // next field itself.
  field->edit()->installEventFilter(this);
  return field;
}

AuthButton *AuthScreen::coloredButton() {
  auto *button = new AuthButton(AuthButton::Kind::colored, QString(), formView_);
  button->setObjectName(QStringLiteral("emailColoredButton"));
  connect(button, &QAbstractButton::clicked, this, [this] {
    if (reset_)
      sendPassWordResetEmail();
    else
      signInWithEmail();
  });
  return button;
}

HoverText *AuthScreen::hoveringText(const QString &key, const QString &text, std::function<void()> onTap) {
  auto *link = new HoverText(text, this);
  link->setObjectName(key);
  connect(link, &HoverText::clicked, this, [onTap = std::move(onTap)] { onTap(); });
  return link;
}

QLabel *AuthScreen::tosPrivacy() {
  auto *label = new QLabel(this);
  label->setObjectName(QStringLiteral("tosPrivacy"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setFixedWidth(360);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // With external links off, Qt hands the href to linkActivated instead of opening it. The href is
  // just "terms" or "privacy" and is appended to siteUrl after a slash.
  label->setOpenExternalLinks(false);
  connect(label, &QLabel::linkActivated, this, [](const QString &which) {
    authScreenServices().openLink(authScreenServices().siteUrl + QLatin1Char('/') + which);
  });
  connect(label, &QLabel::linkHovered, this, [this](const QString &which) {
    // An empty name arrives when the pointer leaves the link. Both terms labels share
    // hoveredLink_, and applyTheme() rebuilds their text with or without the underline.
    hoveredLink_ = which;
    applyTheme();
  });
  return label;
}

// --- state ------------------------------------------------------------------------------

AuthFormView AuthScreen::view() const {
  // While emailForm_ is false the other two flags have no effect. With it set, sign-up wins over
  // reset, and sign-in is what is left.
  if (!emailForm_)
    return AuthFormView::options;
  if (signUp_)
    return AuthFormView::signUp;
  if (reset_)
    return AuthFormView::reset;
  return AuthFormView::signIn;
}

QString AuthScreen::messageLine() const {
  // isHidden() looks at the label's own flag; isVisible() would also be false while a parent is
  // hidden or the window is not yet shown.
  return messageLine_->isHidden() ? QString() : messageLine_->text();
}

QString AuthScreen::fieldError(const QString &key) const {
  for (AuthInputField *field : {emailField_, passwordField_, usernameField_})
    if (field->edit()->objectName() == key)
      return field->error();
  return {};
}

EmailConfirmScreen *AuthScreen::confirmScreen() const {
  return confirm_;
}

void AuthScreen::setLoading(bool loading) {
  loading_ = loading;
  refresh();
}

bool AuthScreen::validateInputFields() {
  marks_ = validateAuthFields(view(), emailField_->text(), passwordField_->text(), usernameField_->text());
  refresh();
  return marks_.accepted;
}

void AuthScreen::resetEmailFields() {
  for (AuthInputField *field : {emailField_, passwordField_, usernameField_})
    field->setText(QString());
  marks_ = AuthFieldMarks{};
  signInFailed_ = false;
  signUpFailed_ = false;
  signUpFailure_.reset();
  failureLine_.clear();
  refresh();
}

void AuthScreen::onFailedSignIn(const QString &error) {
  if (!controller_) {
    logAuthScreen(QStringLiteral("sign-in failed with no auth state to tell: ") + error);
    return;
  }
  controller_->onSignInFailed(error);
}

// --- e-mail -----------------------------------------------------------------------------

QCoro::Task<void> AuthScreen::signInWithEmail() {
  // Turns null when the screen is destroyed. It is tested after a co_await and before a member is
  // touched, because the screen can go away while the coroutine waits.
  QPointer<AuthScreen> self(this);
  // Validation comes first, so a press during a running request still updates the marks but sends
  // nothing.
  if (!validateInputFields() || loading_)
    co_return;
  setLoading(true);
  logAnalyticsEvent(QStringLiteral("onboarding_email"));
  // Copied before the first wait: the links are not turned off while the request runs, and a
  // change of signUp_ must not file the failure under the other form.
  const bool signUp = signUp_;
  const QString email = emailField_->text().trimmed();
  const QString password = passwordField_->text().trimmed();
  const QString username = usernameField_->text().trimmed();
  std::optional<BackendError> failure;
  bool refused = false;

  BackendClient *client = BackendClient::instance();
  if (!client) {
    // Status 0 makes this a failure without an answer, so refused stays false and the form still
    // shows a line.
    failure = BackendError::make(0, QString::fromLatin1(BackendError::kNetwork),
                                 QStringLiteral("The backend is not connected"));
  } else if (signUp) {
    BackendJson data = BackendJson::object();
    data["username"] = username.toStdString();
    auto request = client->auth().signUp(email, password, data, QString::fromLatin1(authRedirectUrl));
    const BackendResult<AuthResponse> answer = co_await request;
    if (!self)
      co_return;
    if (!answer) {
      failure = answer.error();
      refused = isAuthRefusal(*failure);
    } else if (answer->user && answer->user->identities().empty()) {
      // The service's answer for an address that already has an account.
      failure = BackendError::make(422, QStringLiteral("email_exists"), QStringLiteral("emailExists"));
      // Set by hand because the service reported success here, so isAuthRefusal() was not asked.
      refused = true;
    } else {
      logAnalyticsEvent(QStringLiteral("signup_email_waiting_confirm"));
      pushConfirmScreen(email, password);
    }
  } else {
    auto request = client->auth().signInWithPassword(email, password);
    const BackendResult<AuthSession> session = co_await request;
    if (!self)
      co_return;
    if (!session) {
      failure = session.error();
      refused = isAuthRefusal(*failure);
    } else if (std::shared_ptr<AuthController> controller = controller_) {
      auto success = controller->onSignInSuccess();
      // Nothing here closes the screen; that follows from the auth state the constructor listens
      // to.
      co_await success;
      if (!self)
        co_return;
    }
  }

  if (failure) {
    const QString flag = signUp ? QStringLiteral("true") : QStringLiteral("false");
    // Every failure is named on the card; a log line alone leaves the user
    // looking at a form that seems to have ignored them.
    if (signUp) {
      signUpFailed_ = true;
      // refresh() shows failureLine_ first; signUpFailure_ serves only when that line is empty.
      signUpFailure_ = EmailAuthExceptionTypeX::fromCode(failure->code);
      failureLine_ = EmailAuthFailureX::signUpLine(*failure);
    } else {
      signInFailed_ = true;
      failureLine_ = EmailAuthFailureX::signInLine(*failure);
    }
    refresh();
    // Both branches tell the controller the same thing; only the feedback text differs, with "on
    // AuthException" in front for a refusal.
    if (refused) {
      onFailedSignIn(failure->toString());
      Utils::reportAutoFeedback(QStringLiteral("on AuthException / isOnSignupWithEmail ") + flag +
                                QStringLiteral(" / ") + failure->toString());
    } else {
      onFailedSignIn(failure->toString());
      Utils::reportAutoFeedback(QStringLiteral("isOnSignupWithEmail ") + flag + QStringLiteral(" / ") +
                                failure->toString());
    }
    logAuthScreen(QStringLiteral("e-mail sign-in failed: ") + failure->toString());
    logAnalyticsEvent(QStringLiteral("login_email_fail"));
  }
  // Each return since setLoading(true) was for a destroyed screen, so a living one gets here and
  // is unlocked, after a failure as well.
  if (self)
    setLoading(false);
}

QCoro::Task<void> AuthScreen::sendPassWordResetEmail() {
  QPointer<AuthScreen> self(this);
  if (!validateInputFields() || loading_)
    co_return;
  setLoading(true);
  const QString email = emailField_->text().trimmed();
  std::shared_ptr<AuthController> controller = controller_;
  // With no controller the failure is shown through an empty resetLine_, which refresh() replaces
  // by its general reset message.
  if (!controller) {
    resetResult_ = ResetResult::failed;
    resetLine_.clear();
  } else {
    // The answer is the same whether or not the address has an account.
    auto request = controller->sendPasswordResetEmail(email);
    const PasswordResetAnswer answer = co_await request;
    if (!self)
      co_return;
    // The two parts of the answer are used separately: requested picks sent or failed, while error
    // only supplies the wording, which refresh() shows for a failure.
    resetResult_ = answer.requested ? ResetResult::sent : ResetResult::failed;
    resetLine_ = answer.error ? EmailAuthFailureX::resetLine(*answer.error) : QString();
  }
  setLoading(false);
}

// --- browser ----------------------------------------------------------------------------

QCoro::Task<void> AuthScreen::signInWithGoogle() {
  auto run = signInWithBrowser(LoginType::google);
  co_await run;
}

QCoro::Task<void> AuthScreen::signInWithApple() {
  auto run = signInWithBrowser(LoginType::apple);
  co_await run;
}

QCoro::Task<void> AuthScreen::signInWithBrowser(LoginType type) {
  QPointer<AuthScreen> self(this);
  if (loading_)
    co_return;
  // browserPending_ names the button that spins and makes the waiting line and the cancel link
  // visible. It is set before setLoading() because that refreshes at once.
  browserPending_ = type;
  browserFailed_ = false;
  setLoading(true);
  logAnalyticsEvent(type == LoginType::google ? QStringLiteral("onboarding_google")
                                              : QStringLiteral("onboarding_apple"));
  auto run = browser_->run(LoginTypeX::providerName(type));
  refresh();
  const AuthBrowserSignIn::Outcome outcome = co_await run;
  if (!self)
    co_return;
  // An outcome that is neither signedIn nor failed leaves no message: the options come back as
  // they were.
  if (outcome == AuthBrowserSignIn::Outcome::signedIn) {
    if (std::shared_ptr<AuthController> controller = controller_) {
      auto success = controller->onSignInSuccess();
      co_await success;
      if (!self)
        co_return;
    }
  } else if (outcome == AuthBrowserSignIn::Outcome::failed) {
    browserFailed_ = true;
    logAuthScreen(QStringLiteral("browser sign-in did not complete"));
  }
  // Cleared before setLoading(false), whose refresh() then hides the waiting line; the other way
  // round it would stay on screen.
  browserPending_.reset();
  setLoading(false);
}

// --- pages ------------------------------------------------------------------------------

void AuthScreen::pushConfirmScreen(const QString &email, const QString &password) {
  // At most one confirm page exists: the former is dropped before confirm_ is overwritten, or it
  // would stay in the stack with nothing pointing to it.
  popConfirmScreen();
  confirm_ = new EmailConfirmScreen(email, password, controller_, this);
  connect(confirm_, &EmailConfirmScreen::returnRequested, this, [this] { popConfirmScreen(); });
  connect(confirm_, &EmailConfirmScreen::confirmed, this, [this] { popConfirmScreen(); });
  pages_->addWidget(confirm_);
  pages_->setCurrentWidget(confirm_);
}

void AuthScreen::popConfirmScreen() {
  if (!confirm_)
    return;
  pages_->setCurrentWidget(formPage_);
  pages_->removeWidget(confirm_);
  // removeWidget() only takes the page out of the layout; it is still a child of the screen and
  // has to be hidden. This may run from the page's own signal, so the page is deleted later, once
  // its emit has returned.
  confirm_->hide();
  confirm_->deleteLater();
  confirm_ = nullptr;
}

void AuthScreen::closeEnclosingPopup() {
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *popup = qobject_cast<PopupDialog *>(w)) {
      popup->dismiss();
      return;
    }
}

void AuthScreen::switchDatabase() {
  PreferencesStore &store = PreferencesStore::instance();
  store.setBool(QStringLiteral("useDebugDb"), !useDebugDb());
  // sync() comes before quitting so that the choice is there for the next start.
  store.sync();
  // The next start opens the other database: what this one still has queued
  // is written now or never.
  flushCacheBeforeExit();
  authScreenServices().quitApplication();
}

// --- painting and the view --------------------------------------------------------------

void AuthScreen::refresh() {
  // Works from the flags and sets each property outright instead of toggling it, so it may be
  // called after any change and more than once. A handler that changes a flag without calling it
  // leaves the old view on screen.
  const AuthFormView current = view();
  const AppLocalizations &t = zarizo::tr();
  optionsView_->setVisible(current == AuthFormView::options);
  formView_->setVisible(current != AuthFormView::options);

  // Both spinners are turned off first, so only the pending button can be left spinning.
  for (AuthButton *button : {googleButton_, appleButton_})
    button->setLoading(false);
  if (browserPending_)
    (*browserPending_ == LoginType::google ? googleButton_ : appleButton_)->setLoading(loading_);
  const bool waitingForBrowser = browserPending_.has_value();
  browserLine_->setVisible(waitingForBrowser || browserFailed_);
  browserLine_->setText(waitingForBrowser ? t.login_waiting_browser() : t.login_browser_failed());
  browserLine_->setProperty("isError", !waitingForBrowser);
  browserCancel_->setVisible(waitingForBrowser);

  const bool isSignUp = current == AuthFormView::signUp;
  const bool isReset = current == AuthFormView::reset;
  emailField_->setHint(isSignUp ? t.login_email_hint_signup() : t.login_email_hint());
  passwordField_->setHint(isSignUp ? t.login_password_hint_signup() : t.login_password_hint());
  usernameField_->setHint(t.login_username_hint());
  passwordField_->setVisible(!isReset);
  usernameField_->setVisible(isSignUp);
  emailField_->setError(marks_.email == FieldMark::invalid ? t.login_error_email() : QString());
  passwordField_->setError(marks_.password == FieldMark::invalid ? t.login_error_password() : QString());
  usernameField_->setError(marks_.username == FieldMark::invalid ? t.login_error_username() : QString());

  mainButton_->setText(isSignUp  ? t.login_sign_up()
                       : isReset ? t.login_send_reset_email()
                                 : t.login_log_in());
  // loading_ is also set during a browser sign-in, which starts from the options view; the test of
  // the view keeps this button from spinning for that.
  mainButton_->setLoading(loading_ && current != AuthFormView::options);
  mainButton_->update();

  // Each form shows its own failure, so a failed sign-in does not appear under sign-up or reset. A
  // line left empty hides the label.
  QString line;
  bool lineIsError = true;
  if (isReset) {
    if (resetResult_ == ResetResult::failed)
      line = resetLine_.isEmpty() ? t.login_reset_failed() : resetLine_;
    if (resetResult_ == ResetResult::sent) {
      line = t.login_reset_requested();
      lineIsError = false;
    }
  } else if (isSignUp) {
    if (signUpFailed_)
      line = !failureLine_.isEmpty() ? failureLine_
             : signUpFailure_        ? EmailAuthExceptionTypeX::getMessage(*signUpFailure_)
                                     : t.login_error_unknown();
  } else if (signInFailed_) {
    line = failureLine_.isEmpty() ? t.login_invalid_credentials() : failureLine_;
  }
  messageLine_->setText(line);
  messageLine_->setVisible(!line.isEmpty());
  // The property carries the choice of colour to applyTheme(), which reads it at the end of this
  // method; setting it changes nothing by itself.
  messageLine_->setProperty("isError", lineIsError);

  formTerms_->setVisible(isSignUp);
  signUpSwitch_->setText(isSignUp ? t.login_have_account() : t.login_no_account());
  signUpSwitch_->setVisible(!isReset);
  returnLink_->setVisible(current == AuthFormView::signIn);
  forgotLink_->setVisible(current == AuthFormView::signIn);
  backLink_->setVisible(isReset);

  databaseSwitch_->setVisible(Constants::isBetaBuild());
  databaseSwitch_->setText(useDebugDb() ? t.login_use_production_db() : t.login_use_beta_db());
  applyTheme();
}

void AuthScreen::applyTheme() {
  const AppLocalizations &t = zarizo::tr();
  const QString onSurface = colorCss(ThemeContext::onSurface());
  subtitle_->setFont(ThemeContext::bodyLarge().toFont(font()));
  subtitle_->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(onSurface));
  auto lineStyle = [](QLabel *label) {
    const bool error = label->property("isError").toBool();
    label->setFont(ThemeContext::bodyMedium().toFont(label->font()));
    label->setStyleSheet(QStringLiteral("color:%1; background:transparent;")
                             .arg(colorCss(error ? ThemeContext::error() : ThemeContext::primary())));
  };
  lineStyle(messageLine_);
  lineStyle(browserLine_);
  for (HoverText *link : {signUpSwitch_, returnLink_, forgotLink_, backLink_, browserCancel_}) {
    link->setFont(ThemeContext::bodyMedium().toFont(font()));
    link->setTextColor(ThemeContext::primary());
  }
  databaseSwitch_->setFont(ThemeContext::bodyMedium().toFont(font()));
  databaseSwitch_->setTextColor(ThemeContext::error());
  for (AuthInputField *field : {emailField_, passwordField_, usernameField_})
    field->applyTheme();

  auto link = [&](const QString &key, const QString &text) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:%3;\">%4</a>")
        .arg(key, colorCss(ThemeContext::primary()),
             hoveredLink_ == key ? QStringLiteral("underline") : QStringLiteral("none"),
             text.toHtmlEscaped());
  };
  // The translated texts are escaped before they join the markup. arg() with several values fills
  // the places in one pass, so a "%1" inside a translation is not replaced in turn.
  const QString terms =
      QStringLiteral("<span style=\"color:%1;\">%2%3%4%5%6</span>")
          .arg(colorCss(ThemeContext::onSurface()), t.login_terms_prefix().toHtmlEscaped(),
               link(QStringLiteral("terms"), t.login_terms_of_service()), t.login_terms_and().toHtmlEscaped(),
               link(QStringLiteral("privacy"), t.login_privacy_policy()),
               t.login_terms_suffix().toHtmlEscaped());
  for (QLabel *label : {optionsTerms_, formTerms_}) {
    label->setFont(ThemeContext::bodySmall().toFont(font()));
    label->setText(terms);
  }
  update();
}

void AuthScreen::paintEvent(QPaintEvent *) {
  // The dialog colour sets the option buttons and fields (outline colour)
  // apart; inside a popup it follows the card's rounded corners.
  bool inPopup = false;
  for (QWidget *w = parentWidget(); w && !inPopup; w = w->parentWidget())
    inPopup = qobject_cast<PopupDialog *>(w) != nullptr;
  const DialogThemeData &dialog = ThemeContext::theme().dialogTheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dialog.background.isValid() ? dialog.background : ThemeContext::background());
  const double radius = inPopup ? dialog.radius : 0;
  p.drawRoundedRect(QRectF(rect()), radius, radius);
}

// --- keyboard, focus and the drag strip -------------------------------------------------

void AuthScreen::focusField(AuthInputField *field) {
  field->edit()->setFocus(Qt::OtherFocusReason);
}

AuthInputField *AuthScreen::focusedField() const {
  for (AuthInputField *field : {emailField_, passwordField_, usernameField_})
    if (field->edit()->hasFocus())
      return field;
  return nullptr;
}

bool AuthScreen::onKeyDown(QKeyEvent *event) {
  // The Enter key of the number pad carries KeypadModifier, which is masked out so that it counts
  // as unmodified.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  const AuthFormView current = view();
  if (isEnterKey(key) && mods == Qt::NoModifier) {
    // Enter submits only from a field, yet on the other views and widgets it is consumed all the
    // same once it comes here.
    if (current != AuthFormView::options && focusedField()) {
      if (current == AuthFormView::reset)
        sendPassWordResetEmail();
      else
        signInWithEmail();
    }
    return true;
  }
  const bool tab = key == Qt::Key_Tab && mods == Qt::NoModifier;
  // Shift+Tab normally arrives as Key_Backtab with Shift held; Key_Tab with Shift is taken as
  // well.
  const bool shiftTab = (key == Qt::Key_Backtab || key == Qt::Key_Tab) && mods == Qt::ShiftModifier;
  if (!tab && !shiftTab)
    return false;
  AuthInputField *focused = focusedField();
  // Sign-up goes round three fields: Tab from username returns to e-mail, and Shift+Tab from
  // e-mail goes to username.
  if (current == AuthFormView::signUp && focused) {
    if (tab)
      focusField(focused == emailField_      ? passwordField_
                 : focused == passwordField_ ? usernameField_
                                             : emailField_);
    else
      focusField(focused == emailField_      ? usernameField_
                 : focused == passwordField_ ? emailField_
                                             : passwordField_);
  } else if (current == AuthFormView::signIn && focused) {
    focusField(focused == emailField_ ? passwordField_ : emailField_);
  }
  // Tab is consumed even when no field was changed, as on the options or reset view, so Qt's own
  // focus chain does not run for it.
  return true;
}

void AuthScreen::enableDragging() {
  // windowHandle() is null until the window has a native handle, and then nothing moves.
  // startSystemMove() leaves the rest of the drag to the window system.
  if (QWindow *handle = window()->windowHandle())
    handle->startSystemMove();
}

// The window system ends a move it has taken over, so there is nothing to undo here.
void AuthScreen::disableDragging() {}

bool AuthScreen::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Escape is passed on untouched, so whatever encloses the screen can still act on it.
    if (key->key() != Qt::Key_Escape && onKeyDown(key))
      return true;
  }
  if (watched == strip_) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Global coordinates, so the distance is not affected by the window moving under the
      // pointer.
      dragStart_ = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
      break;
    case QEvent::MouseMove:
      // Below startDragDistance() the press still counts as a click; from that distance on the
      // window moves.
      if ((static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) &&
          (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - dragStart_).manhattanLength() >=
              QApplication::startDragDistance())
        enableDragging();
      break;
    case QEvent::MouseButtonRelease:
      disableDragging();
      // A release close to the press is a click: it takes the focus from a widget inside this
      // screen and leaves a focus elsewhere in the application alone.
      if ((static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - dragStart_).manhattanLength() <
          QApplication::startDragDistance())
        if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
          focus->clearFocus();
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AuthScreen::mousePressEvent(QMouseEvent *event) {
  // A tap outside the fields takes the focus away from them.
  if (AuthInputField *field = focusedField())
    field->edit()->clearFocus();
  QWidget::mousePressEvent(event);
}

} // namespace zarizo

#include "moc_auth_screen.cpp"
