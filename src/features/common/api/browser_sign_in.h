#pragma once

#include "platform/result/result.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace zarizo {

// The platform's browser sign-in: opens an address in the system browser
// and answers the first callback address of the given scheme, or a Failure
// when the user gave up or the platform timed out.
class BrowserSignIn {
public:
  virtual ~BrowserSignIn() = default;
  virtual QCoro::Task<Result<QUrl>> authenticate(QUrl url, QString callbackScheme) = 0;
};

} // namespace zarizo
