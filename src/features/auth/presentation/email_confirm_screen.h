#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace zarizo {

class AuthButton;
class AuthController;
class LoadingSpinner;

// Shown after an e-mail sign-up: waits until the address is confirmed and
// then signs in. It tries when first shown, whenever the application comes
// back to the foreground, and when the confirmation link comes back to us.
// It never shows an error.
class EmailConfirmScreen : public QWidget {
  Q_OBJECT
public:
  EmailConfirmScreen(QString email, QString password, std::shared_ptr<AuthController> controller,
                     QWidget *parent = nullptr);
  ~EmailConfirmScreen() override;

  QCoro::Task<void> singInWithEmail();
  bool isBusy() const { return busy_; }
  const QString &email() const { return email_; }

Q_SIGNALS:
  // "Return to login options": back to the sign-up form as it was.
  void returnRequested();
  // Signed in: every page above the first one closes.
  void confirmed();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void applyTheme();
  void runAfterNextFrame();

  QString email_;
  QString password_;
  std::shared_ptr<AuthController> controller_;
  bool busy_ = false;
  bool shownOnce_ = false;
  LoadingSpinner *spinner_;
  QWidget *label_;
  AuthButton *returnButton_;
};

} // namespace zarizo
