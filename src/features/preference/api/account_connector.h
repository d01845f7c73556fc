#pragma once

#include "features/common/api/browser_sign_in.h"
#include "features/common/api/credential_hosts.h"
#include "features/common/api/provider_endpoints.h"
#include "features/common/api/request_proxy.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/result/result.h"

#include <QList>
#include <QNetworkCookie>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

struct AccountConnectorConfig {
  ProviderEndpoints endpoints;
  QUrl googlePeople{QStringLiteral("https://people.googleapis.com")};
  QString googleClientId; // installed-application client, empty secret
  QString googleAudience; // the web client id
  QString microsoftClientId;
  QString slackClientId;
  // The backend's "slack_auth" function, which receives Slack's redirect and
  // must send `state` back to the app with the e-mail and token.
  QUrl slackRedirect;
  // The backend's address (its public storage holds the Microsoft picture).
  QUrl backendUrl;
  CredentialHosts googleHosts = CredentialHosts::forProvider(ApiProvider::google);
  CredentialHosts microsoftHosts = CredentialHosts::forProvider(ApiProvider::microsoft);
  CredentialHosts slackHosts = CredentialHosts::forProvider(ApiProvider::slack);
};

// What a Slack web sign-in read from the signed-in page.
struct SlackWebSession {
  QString teamId;
  QString userId;
  QString apiToken;
  QList<QNetworkCookie> cookies;
};

// The in-app browser window of the Slack web sign-in. Answers the session,
// or nothing when the user closed the window; `fallback` is set when the
// redirect page was reached but the page's data could not be read in time.
class SlackWebSignIn {
public:
  struct Outcome {
    std::optional<SlackWebSession> session;
    bool fallback = false;
  };
  virtual ~SlackWebSignIn() = default;
  virtual QCoro::Task<Outcome> signIn() = 0;
};

// Connects a Google, Microsoft or Slack account: browser sign-in with PKCE
// (S256) and a random state checked on return, code exchange, profile. The
// result is the new account; nothing is stored here.
class AccountConnector {
public:
  // Optional steps that need the backend.
  struct Hooks {
    // Public address of the account's notification picture (absent when none
    // could be made). kind: "gmail", "gcal", "outlook" or "slack".
    std::function<QCoro::Task<std::optional<QString>>(QString kind, QString name,
                                                      std::optional<QString> image)>
        notificationImage;
    // The backend's "use_slack_app_to_integrate" flag; without a hook, or when
    // no web sign-in window is given, the app OAuth runs.
    std::function<QCoro::Task<Result<bool>>()> useSlackApp;
  };

  // proxy: the one the Slack Web API calls go through; without one, a
  // proxy of this connector's own over config.slackHosts.
  AccountConnector(QNetworkAccessManager *network, AccountConnectorConfig config,
                   std::shared_ptr<BrowserSignIn> browser, Hooks hooks = {},
                   std::shared_ptr<SlackWebSignIn> slackWeb = nullptr,
                   std::shared_ptr<const RequestProxy> proxy = nullptr);

  // kind: "mail" or "calendar" (chooses the notification picture).
  QCoro::Task<Result<OAuthEntity>> connectGoogle(QStringList scopes, QString kind);
  QCoro::Task<Result<OAuthEntity>> connectMicrosoft(QStringList scopes);
  // Web sign-in or app OAuth as the backend flag says; forceAppAuth skips
  // the web sign-in. A fallback of the web window runs the app OAuth.
  QCoro::Task<Result<OAuthEntity>> connectSlack(bool forceAppAuth = false);
  QCoro::Task<Result<OAuthEntity>> connectSlackApp();
  // The account of a web sign-in session: its "d" cookie is kept only in
  // the account's token map (never in a cookie jar, never logged).
  QCoro::Task<Result<OAuthEntity>> handleSlackTokenWithCookie(SlackWebSession session);

  // "<backend>/storage/v1/object/public/logo/microsoft_default.png".
  QString microsoftDefaultImage() const;

private:
  QCoro::Task<std::optional<QString>> notificationImage(QString kind, QString name,
                                                        std::optional<QString> image) const;

  QNetworkAccessManager *network_;
  AccountConnectorConfig config_;
  std::shared_ptr<BrowserSignIn> browser_;
  Hooks hooks_;
  std::shared_ptr<SlackWebSignIn> slackWeb_;
  std::shared_ptr<const RequestProxy> proxy_;
};

} // namespace zarizo
