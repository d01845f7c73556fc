#include "features/auth/presentation/auth_browser_sign_in.h"

#include "features/auth/presentation/login_type.h"
#include "features/common/api/oauth_flow.h"
#include "features/common/utils/external_launch.h"
#include "platform/backend/backend_client.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcBrowserSignIn, "zarizo.auth.browser")

void logBrowserSignIn(const QString &text) {
  qCInfo(lcBrowserSignIn).noquote() << text;
}

QUrl redirectWithState(const QString &state) {
  QUrl redirect(QString::fromLatin1(authRedirectUrl));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("state"), state);
  redirect.setQuery(query);
  return redirect;
}

} // namespace

bool isLoginCallbackUrl(const QUrl &url) {
  const QUrl expected(QString::fromLatin1(authRedirectUrl));
  if (url.scheme().compare(expected.scheme(), Qt::CaseInsensitive) != 0)
    return false;
  if (url.host().compare(expected.host(), Qt::CaseInsensitive) != 0)
    return false;
  const QString path = url.path();
  return path.isEmpty() || path == QLatin1String("/");
}

AuthCallbackHub &AuthCallbackHub::instance() {
  static AuthCallbackHub *hub = new AuthCallbackHub;
  return *hub;
}

bool AuthCallbackHub::deliver(const QUrl &url) {
  if (!isLoginCallbackUrl(url)) {
    logBrowserSignIn(QStringLiteral("dropped a callback for another address"));
    return false;
  }
  bool taken = false;
  const QList<AuthBrowserSignIn *> waiting = waiting_;
  for (AuthBrowserSignIn *signIn : waiting)
    if (!taken && signIn->offer(url))
      taken = true;
  if (!taken && !waiting.isEmpty())
    logBrowserSignIn(QStringLiteral("refused a sign-in callback whose state is not ours"));
  Q_EMIT loginCallbackArrived(url);
  return taken;
}

AuthBrowserSignInServices &browserSignInServices() {
  static AuthBrowserSignInServices services{
      [](const QUrl &url) { return Utils::launchUrlExternal(url.toString(QUrl::FullyEncoded)); }};
  return services;
}

AuthBrowserSignIn::AuthBrowserSignIn(QObject *parent) : QObject(parent) {}

AuthBrowserSignIn::~AuthBrowserSignIn() {
  AuthCallbackHub::instance().waiting_.removeAll(this);
  if (timer_)
    Clock::instance().cancelTimer(timer_);
  // A coroutine still suspended here is left suspended: it reads this object
  // when it resumes.
}

QCoro::Task<AuthBrowserSignIn::Outcome> AuthBrowserSignIn::run(QString provider) {
  QPointer<AuthBrowserSignIn> self(this);
  BackendClient *client = BackendClient::instance();
  if (!client || waiting_)
    co_return Outcome::failed;
  state_ = OAuthFlow::generateState();
  answer_.reset();
  cancelled_ = false;
  waiting_ = true;
  AuthCallbackHub::instance().waiting_.append(this);
  const QUrl redirect = redirectWithState(state_);
  auto urlTask = client->auth().getOAuthSignInUrl(provider, redirect.toString(QUrl::FullyEncoded));
  const BackendResult<QUrl> signInUrl = co_await urlTask;
  if (!self)
    co_return Outcome::failed;
  if (!signInUrl) {
    logBrowserSignIn(QStringLiteral("no sign-in address: ") + signInUrl.error().toString());
    endWait();
    co_return Outcome::failed;
  }
  if (waiting_ && !browserSignInServices().openUrl(*signInUrl)) {
    logBrowserSignIn(QStringLiteral("the browser could not be opened"));
    endWait();
    co_return Outcome::failed;
  }
  if (waiting_)
    timer_ = Clock::instance().startTimer(browserSignInServices().timeoutMs, this, [this] {
      timer_ = 0;
      cancelled_ = true;
      endWait();
    });
  co_await WaitAwaiter{this};
  if (!self)
    co_return Outcome::failed;
  if (cancelled_ || !answer_)
    co_return Outcome::cancelled;
  const QUrl answer = *answer_;
  answer_.reset();
  const Result<QString> code = OAuthFlow::readAuthorizationCode(answer, state_);
  state_.clear();
  if (!code) {
    logBrowserSignIn(QStringLiteral("sign-in refused: ") + code.failure().messageText());
    co_return Outcome::failed;
  }
  client = BackendClient::instance();
  if (!client)
    co_return Outcome::failed;
  auto exchange = client->auth().exchangeCodeForSession(code.value());
  const BackendResult<AuthSession> session = co_await exchange;
  if (!self)
    co_return Outcome::failed;
  if (!session) {
    logBrowserSignIn(QStringLiteral("code exchange failed: ") + session.error().toString());
    co_return Outcome::failed;
  }
  co_return Outcome::signedIn;
}

void AuthBrowserSignIn::cancel() {
  if (!waiting_)
    return;
  cancelled_ = true;
  endWait();
}

bool AuthBrowserSignIn::offer(const QUrl &url) {
  if (!waiting_ || state_.isEmpty())
    return false;
  // A callback without our state (an old tab, or a page that forged it) is
  // refused and the wait goes on; readAuthorizationCode checks it again.
  const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
  if (state != state_)
    return false;
  answer_ = url;
  endWait();
  return true;
}

void AuthBrowserSignIn::endWait() {
  if (!waiting_)
    return;
  waiting_ = false;
  AuthCallbackHub::instance().waiting_.removeAll(this);
  if (timer_) {
    Clock::instance().cancelTimer(timer_);
    timer_ = 0;
  }
  if (std::coroutine_handle<> handle = std::exchange(resume_, {})) {
    // Resumed from the event loop, never from inside the caller of cancel or deliver.
    QPointer<AuthBrowserSignIn> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, handle] {
          if (self)
            handle.resume();
        },
        Qt::QueuedConnection);
  }
}

} // namespace zarizo

#include "moc_auth_browser_sign_in.cpp"
