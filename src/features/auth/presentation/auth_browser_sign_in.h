#pragma once

#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <coroutine>
#include <functional>
#include <optional>

namespace zarizo {

// The process-wide meeting point of sign-in callback addresses: the browser
// hands them to a second process, which forwards them here.
class AuthCallbackHub : public QObject {
  Q_OBJECT
public:
  static AuthCallbackHub &instance();
  // True when a browser sign-in that is waiting took the address as its
  // answer. Every address to the sign-in redirect is announced as well.
  bool deliver(const QUrl &url);

Q_SIGNALS:
  // An address to the sign-in redirect arrived (taken or not).
  void loginCallbackArrived(const QUrl &url);

private:
  friend class AuthBrowserSignIn;
  AuthCallbackHub() = default;
  QList<class AuthBrowserSignIn *> waiting_;
};

// Whether url goes to the sign-in redirect (scheme, host and path alike).
bool isLoginCallbackUrl(const QUrl &url);

struct AuthBrowserSignInServices {
  // Opens the address in the user's browser; false when it could not.
  std::function<bool(const QUrl &)> openUrl;
  // How long to wait for the browser before giving up.
  int timeoutMs = 10 * 60 * 1000;
};
// The process-wide services (Utils::launchUrlExternal by default).
AuthBrowserSignInServices &browserSignInServices();

// One sign-in through the backend's OAuth page in the system browser. The
// redirect carries a fresh state of ours; the backend client keeps the PKCE
// verifier. Only a callback with our state is taken; the code it holds is
// exchanged for the session.
class AuthBrowserSignIn : public QObject {
  Q_OBJECT
public:
  enum class Outcome { signedIn, cancelled, failed };

  explicit AuthBrowserSignIn(QObject *parent = nullptr);
  ~AuthBrowserSignIn() override;

  // provider is "google" or "apple". Answers once the browser came back (or
  // the wait was cancelled or timed out).
  QCoro::Task<Outcome> run(QString provider);
  void cancel();
  bool isWaiting() const { return waiting_; }
  // The state the pending sign-in expects (empty while none is pending).
  const QString &expectedState() const { return state_; }

private:
  friend class AuthCallbackHub;
  struct WaitAwaiter {
    AuthBrowserSignIn *self;
    bool await_ready() const noexcept { return !self->waiting_; }
    void await_suspend(std::coroutine_handle<> handle) const { self->resume_ = handle; }
    void await_resume() const noexcept {}
  };
  // Takes url when it answers this sign-in; other addresses are refused.
  bool offer(const QUrl &url);
  void endWait();

  QString state_;
  std::optional<QUrl> answer_;
  bool waiting_ = false;
  bool cancelled_ = false;
  Clock::TimerId timer_ = 0;
  std::coroutine_handle<> resume_;
};

} // namespace zarizo
