#pragma once

#include "features/preference/api/account_connector.h"
#include "features/preference/api/slack_web_sign_in_state.h"
#include "platform/web/web_view.h"

#include <QList>
#include <QNetworkCookie>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace zarizo {

// The in-app browser window of the Slack web sign-in. It runs on a private,
// memory-only browser profile, so the Slack session cookie never reaches a
// cookie file: it leaves the window only inside the session handed to the
// connection flow, which keeps it in the (sealed) preference record.
// The browser engine is loaded with the first window; when it cannot be,
// the window ends at once as if closed.
class SlackAuthBrowser : public QWidget {
  Q_OBJECT
public:
  struct Settings {
    QUrl signInPage{QStringLiteral("https://slack.com/signin")};
    QString slackHost{QStringLiteral("app.slack.com")};
    QByteArray userAgent{"Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36"};
  };

  explicit SlackAuthBrowser(Settings settings, QWidget *parent = nullptr);
  ~SlackAuthBrowser() override;

  const std::optional<SlackWebSignIn::Outcome> &outcome() const { return outcome_; }

Q_SIGNALS:
  void finished();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void handle();
  void end(SlackWebSignIn::Outcome outcome);

  Settings settings_;
  SlackWebSignInState state_;
  WebView *view_ = nullptr;
  QTimer poll_;
  QList<QNetworkCookie> cookies_;
  std::optional<SlackWebSignIn::Outcome> outcome_;
};

// SlackWebSignIn over a SlackAuthBrowser window per attempt.
class SlackAuthBrowserSignIn : public SlackWebSignIn {
public:
  explicit SlackAuthBrowserSignIn(SlackAuthBrowser::Settings settings = {})
      : settings_(std::move(settings)) {}
  QCoro::Task<Outcome> signIn() override;

private:
  SlackAuthBrowser::Settings settings_;
};

} // namespace zarizo
