#pragma once

#include "features/common/api/browser_sign_in.h"

#include <QObject>

namespace zarizo {

// The browser sign-in through the system browser. The callback address
// reaches the application through its registered URL schemes; whoever
// receives such an address (the host program) hands it to deliverCallback.
// Only an address of the scheme a sign-in waits for ends it.
class SystemBrowserSignIn : public QObject, public BrowserSignIn {
  Q_OBJECT
public:
  explicit SystemBrowserSignIn(int timeoutMs = 10 * 60 * 1000, QObject *parent = nullptr);

  QCoro::Task<Result<QUrl>> authenticate(QUrl url, QString callbackScheme) override;

  // Answers whether a sign-in was waiting for this address's scheme.
  static bool deliverCallback(const QUrl &callback);

Q_SIGNALS:
  void callbackArrived(const QUrl &callback);

private:
  int timeoutMs_;
};

} // namespace zarizo
