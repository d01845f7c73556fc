#pragma once

#include "features/common/api/browser_sign_in.h"

#include <QObject>
#include <QStringList>

namespace zarizo {

// The browser sign-in through the system browser. The callback address
// reaches the application through its registered URL schemes; whoever
// receives such an address (the host program) hands it to deliverCallback.
// Only an address of the scheme a sign-in waits for ends it, and each
// address ends one sign-in at most (the one waiting longest for its scheme):
// several sign-ins may wait at once, also through the same object.
class SystemBrowserSignIn : public QObject, public BrowserSignIn {
  Q_OBJECT
public:
  explicit SystemBrowserSignIn(int timeoutMs = 10 * 60 * 1000, QObject *parent = nullptr);
  // Sign-ins still waiting end as abandoned.
  ~SystemBrowserSignIn() override;

  QCoro::Task<Result<QUrl>> authenticate(QUrl url, QString callbackScheme) override;

  // Answers whether a sign-in was waiting for this address's scheme.
  static bool deliverCallback(const QUrl &callback);

  // The schemes the program receives addresses of. Once set (not empty), a
  // sign-in on any other scheme fails at once: its answer could never arrive.
  static void setClaimedSchemes(const QStringList &schemes);

private:
  int timeoutMs_;
};

} // namespace zarizo
