#include "support/network_guard.h"

#include "platform/state/notifier.h"

#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include <gtest/gtest.h>

namespace zarizo {
// The application's signed-in flag, in a program that links the
// application; a program without it is signed out throughout.
ValueNotifier<bool> &authStateListenable() __attribute__((weak));
} // namespace zarizo

namespace zarizo::test {

namespace {

QMutex g_mutex;
QStringList g_caught;

bool signedIn() {
  return &authStateListenable != nullptr && authStateListenable().value();
}

// Asked by Qt, on the thread making it, for every request of every access
// manager and every socket connection that has no proxy of its own.
class GuardFactory : public QNetworkProxyFactory {
public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
    const QUrl url = query.url();
    const QString scheme = url.isValid() ? url.scheme() : QString();
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : query.peerHostName();
    if (signedIn() || !NetworkGuard::leaves(scheme, host))
      return {QNetworkProxy(QNetworkProxy::NoProxy)};
    // A request names its address; a connection only its host and port.
    const QString target = url.isValid() && !scheme.isEmpty()
                               ? url.toString()
                               : QStringLiteral("%1:%2").arg(host).arg(query.peerPort());
    {
      QMutexLocker lock(&g_mutex);
      g_caught.append(target);
    }
    // Port 9 of this machine: nothing listens, so the request fails at once.
    return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
  }
};

class GuardListener : public ::testing::EmptyTestEventListener {
public:
  void OnTestStart(const ::testing::TestInfo &) override {
    // What an earlier test left on its way out is that test's.
    const QStringList earlier = NetworkGuard::takeCaught();
    if (!earlier.isEmpty())
      std::fprintf(stderr, "Signed out, a request left the machine after its test ended: %s\n",
                   earlier.join(QStringLiteral(", ")).toLocal8Bit().constData());
  }
  // Listed after the result printer, so this runs before it prints the
  // test's verdict.
  void OnTestEnd(const ::testing::TestInfo &) override {
    for (const QString &target : NetworkGuard::takeCaught())
      ADD_FAILURE() << "Signed out, a request left the machine: " << target.toStdString();
  }
};

} // namespace

bool NetworkGuard::leaves(const QString &scheme, const QString &host) {
  if (host.isEmpty())
    return false;
  static const QStringList local{QStringLiteral("file"), QStringLiteral("qrc"), QStringLiteral("data"),
                                 QStringLiteral("about"), QStringLiteral("blob")};
  if (local.contains(scheme.toLower()))
    return false;
  return host != QLatin1String("127.0.0.1");
}

QStringList NetworkGuard::takeCaught() {
  QMutexLocker lock(&g_mutex);
  QStringList out;
  out.swap(g_caught);
  return out;
}

void NetworkGuard::install() {
  // Owned by Qt from here on.
  QNetworkProxyFactory::setApplicationProxyFactory(new GuardFactory);
  ::testing::UnitTest::GetInstance()->listeners().Append(new GuardListener);
}

} // namespace zarizo::test
