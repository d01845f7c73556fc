#include "features/common/api/system_browser_sign_in.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <vector>

namespace zarizo {

namespace {
// The sign-ins waiting for a callback, newest last.
std::vector<QPointer<SystemBrowserSignIn>> &waitingSignIns() {
  static std::vector<QPointer<SystemBrowserSignIn>> waiting;
  return waiting;
}
} // namespace

SystemBrowserSignIn::SystemBrowserSignIn(int timeoutMs, QObject *parent)
    : QObject(parent), timeoutMs_(timeoutMs) {}

bool SystemBrowserSignIn::deliverCallback(const QUrl &callback) {
  bool taken = false;
  for (const QPointer<SystemBrowserSignIn> &signIn : std::vector(waitingSignIns()))
    if (signIn) {
      Q_EMIT signIn->callbackArrived(callback);
      taken = true;
    }
  return taken;
}

QCoro::Task<Result<QUrl>> SystemBrowserSignIn::authenticate(QUrl url, QString callbackScheme) {
  if (!QDesktopServices::openUrl(url))
    co_return Failure::badRequest(StackTrace::current(), QStringLiteral("The browser could not be opened"));
  QPointer<SystemBrowserSignIn> self(this);
  waitingSignIns().push_back(self);
  std::optional<QUrl> answer;
  for (;;) {
    auto arriving = qCoro(this, &SystemBrowserSignIn::callbackArrived, std::chrono::milliseconds(timeoutMs_));
    const std::optional<QUrl> callback = co_await arriving;
    if (!self)
      co_return Failure::empty(StackTrace::current(), QStringLiteral("The sign-in was abandoned"));
    if (!callback)
      break;
    if (callback->scheme().compare(callbackScheme, Qt::CaseInsensitive) == 0) {
      answer = *callback;
      break;
    }
  }
  std::erase(waitingSignIns(), self);
  if (!answer)
    co_return Failure::empty(StackTrace::current(), QStringLiteral("The sign-in timed out"));
  co_return *answer;
}

} // namespace zarizo

#include "moc_system_browser_sign_in.cpp"
