#pragma once

#include "features/common/api/browser_sign_in.h"

#include <QUrlQuery>

#include <functional>

namespace zarizo::test {

// Plays the user in the system browser: answers the callback address a
// provider would send, built from the authorization address it was given.
class FakeBrowserSignIn : public BrowserSignIn {
public:
  enum class Mode { approve, wrongState, noState, cancel };

  Mode mode = Mode::approve;
  // Extra query items of the callback (Slack's "email" and "token").
  QList<QPair<QString, QString>> extra;
  QUrl lastAuthorization;
  QString lastScheme;

  QCoro::Task<Result<QUrl>> authenticate(QUrl url, QString callbackScheme) override {
    lastAuthorization = url;
    lastScheme = callbackScheme;
    if (mode == Mode::cancel)
      co_return Failure::empty(StackTrace::current(), QStringLiteral("The user closed the browser"));
    const QUrlQuery sent(url);
    QUrlQuery answer;
    answer.addQueryItem(QStringLiteral("code"), QStringLiteral("code-1"));
    if (mode == Mode::approve)
      answer.addQueryItem(QStringLiteral("state"), sent.queryItemValue(QStringLiteral("state")));
    else if (mode == Mode::wrongState)
      answer.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    for (const auto &[key, value] : extra)
      answer.addQueryItem(key, value);
    QUrl callback(callbackScheme + QStringLiteral("://auth"));
    callback.setQuery(answer);
    co_return callback;
  }
};

} // namespace zarizo::test
