#pragma once

#include "features/auth/presentation/auth_form_validation.h"
#include "features/auth/presentation/login_type.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QStackedLayout;

namespace zarizo {

class AuthButton;
class AuthController;
class AuthInputField;
class AuthBrowserSignIn;
class EmailConfirmScreen;
class HoverText;

// What the sign-in screen reaches outside the backend.
struct AuthScreenServices {
  // The product web site, whose "/terms" and "/privacy" pages the terms text opens.
  QString siteUrl = QStringLiteral("https://zarizo.app");
  // Opens a page in the browser (Utils::launchUrlExternal by default).
  std::function<bool(const QString &)> openLink;
  // Ends the application after the database switch (exit code 0 by default).
  std::function<void()> quitApplication;
};
AuthScreenServices &authScreenServices();

// The sign-in and sign-up screen: Google, Apple and e-mail sign-in, with
// the e-mail sign-in, sign-up and password-reset forms. Credential steps go
// to the backend directly; what follows a sign-in is the auth controller's.
class AuthScreen : public QWidget {
  Q_OBJECT
public:
  enum class ResetResult { unset, failed, sent };

  explicit AuthScreen(QWidget *parent = nullptr);
  ~AuthScreen() override;

  QCoro::Task<void> signInWithGoogle();
  QCoro::Task<void> signInWithApple();
  // Signs in, or signs up in the sign-up form.
  QCoro::Task<void> signInWithEmail();
  QCoro::Task<void> sendPassWordResetEmail();
  // Marks the visible fields; true when they may be sent.
  bool validateInputFields();
  void resetEmailFields();
  void onFailedSignIn(const QString &error);
  void enableDragging();
  void disableDragging();
  // Enter and Tab in the forms; true when the key was handled.
  bool onKeyDown(QKeyEvent *event);

  AuthFormView view() const;
  bool isLoading() const { return loading_; }
  ResetResult resetResult() const { return resetResult_; }
  // The line under the main button, empty when none is shown.
  QString messageLine() const;
  QString fieldError(const QString &key) const;
  // The page shown after a sign-up, while it is shown.
  EmailConfirmScreen *confirmScreen() const;
  AuthBrowserSignIn *browserSignIn() const { return browser_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  AuthButton *loginButton(LoginType type);
  AuthInputField *inputField(const QString &key, bool hidden);
  AuthButton *coloredButton();
  HoverText *hoveringText(const QString &key, const QString &text, std::function<void()> onTap);
  QLabel *tosPrivacy();

  QCoro::Task<void> signInWithBrowser(LoginType type);
  void setLoading(bool loading);
  void refresh();
  void applyTheme();
  void focusField(AuthInputField *field);
  AuthInputField *focusedField() const;
  void pushConfirmScreen(const QString &email, const QString &password);
  void popConfirmScreen();
  void closeEnclosingPopup();
  void switchDatabase();

  std::shared_ptr<AuthController> controller_;
  AuthBrowserSignIn *browser_;

  // Flags and marks of the screen.
  bool loading_ = false;
  bool emailForm_ = false;
  bool signUp_ = false;
  bool reset_ = false;
  AuthFieldMarks marks_;
  bool signInFailed_ = false;
  bool signUpFailed_ = false;
  std::optional<EmailAuthExceptionType> signUpFailure_;
  // The words of the last failure, as the line under the button shows them.
  QString failureLine_;
  QString resetLine_;
  ResetResult resetResult_ = ResetResult::unset;
  std::optional<LoginType> browserPending_;
  bool browserFailed_ = false;
  QString hoveredLink_;

  QStackedLayout *pages_;
  QWidget *formPage_;
  QWidget *strip_;
  QWidget *optionsView_;
  QWidget *formView_;
  QLabel *subtitle_;
  AuthButton *googleButton_;
  AuthButton *appleButton_;
  AuthButton *emailButton_;
  QLabel *browserLine_;
  HoverText *browserCancel_;
  QLabel *optionsTerms_;
  AuthInputField *emailField_;
  AuthInputField *passwordField_;
  AuthInputField *usernameField_;
  AuthButton *mainButton_;
  QLabel *messageLine_;
  QLabel *formTerms_;
  HoverText *signUpSwitch_;
  HoverText *returnLink_;
  HoverText *forgotLink_;
  HoverText *backLink_;
  HoverText *databaseSwitch_;
  EmailConfirmScreen *confirm_ = nullptr;
  Subscription betaSubscription_;
  Subscription authSubscription_;
  QPoint dragStart_;
};

} // namespace zarizo
