#include "features/common/api/system_browser_sign_in.h"

#include <QDesktopServices>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// Named, not anonymous: a coroutine frame holds one.
namespace browser_sign_in {

// What one waiting sign-in listens on. Each waits on its own, and is told
// at most once: a signal awaiter is queued, so a second emission would reach
// an awaiter whose coroutine has moved on.
class CallbackWaiter : public QObject {
  Q_OBJECT
public:
  CallbackWaiter(const SystemBrowserSignIn *owner, QString scheme)
      : owner(owner), scheme(std::move(scheme)) {}
  const SystemBrowserSignIn *owner;
  const QString scheme;
  std::optional<QUrl> answer;

Q_SIGNALS:
  void done();
};

} // namespace browser_sign_in

namespace {
using browser_sign_in::CallbackWaiter;

// The sign-ins waiting for a callback, oldest first.
std::vector<QPointer<CallbackWaiter>> &waiting() {
  static std::vector<QPointer<CallbackWaiter>> list;
  return list;
}

QStringList &claimedSchemes() {
  static QStringList schemes;
  return schemes;
}

// Takes the waiter off the list and tells it once.
void finish(CallbackWaiter *waiter, std::optional<QUrl> answer) {
  std::erase(waiting(), QPointer<CallbackWaiter>(waiter));
  waiter->answer = std::move(answer);
  Q_EMIT waiter->done();
}

} // namespace

SystemBrowserSignIn::SystemBrowserSignIn(int timeoutMs, QObject *parent)
    : QObject(parent), timeoutMs_(timeoutMs) {}

SystemBrowserSignIn::~SystemBrowserSignIn() {
  for (const QPointer<CallbackWaiter> &waiter : std::vector(waiting()))
    if (waiter && waiter->owner == this)
      finish(waiter, std::nullopt);
}

void SystemBrowserSignIn::setClaimedSchemes(const QStringList &schemes) {
  claimedSchemes() = schemes;
}

bool SystemBrowserSignIn::deliverCallback(const QUrl &callback) {
  std::erase_if(waiting(), [](const QPointer<CallbackWaiter> &waiter) { return waiter.isNull(); });
  for (const QPointer<CallbackWaiter> &waiter : waiting())
    if (callback.scheme().compare(waiter->scheme, Qt::CaseInsensitive) == 0) {
      finish(waiter, callback);
      return true;
    }
  return false;
}

QCoro::Task<Result<QUrl>> SystemBrowserSignIn::authenticate(QUrl url, QString callbackScheme) {
  const QStringList &claimed = claimedSchemes();
  if (callbackScheme.isEmpty() ||
      (!claimed.isEmpty() && !claimed.contains(callbackScheme, Qt::CaseInsensitive)))
    co_return Failure::badRequest(
        StackTrace::current(),
        QStringLiteral("The sign-in's answer can't reach this program: the address scheme \"%1\" is not "
                       "registered for it")
            .arg(callbackScheme));
  if (!QDesktopServices::openUrl(url))
    co_return Failure::badRequest(StackTrace::current(), QStringLiteral("The browser could not be opened"));
  QPointer<SystemBrowserSignIn> self(this);
  auto waiter = std::make_unique<CallbackWaiter>(this, callbackScheme);
  waiting().push_back(waiter.get());
  auto arriving = qCoro(waiter.get(), &CallbackWaiter::done, std::chrono::milliseconds(timeoutMs_));
  const bool told = (co_await arriving).has_value();
  std::erase(waiting(), QPointer<CallbackWaiter>(waiter.get()));
  if (!told)
    co_return Failure::empty(StackTrace::current(), QStringLiteral("The sign-in timed out"));
  if (!waiter->answer || !self)
    co_return Failure::empty(StackTrace::current(), QStringLiteral("The sign-in was abandoned"));
  co_return *waiter->answer;
}

} // namespace zarizo

#include "moc_system_browser_sign_in.cpp"
#include "system_browser_sign_in.moc"
