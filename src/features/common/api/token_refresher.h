#pragma once

#include "features/common/api/api_provider.h"
#include "features/common/api/credentialed_http.h"
#include "features/common/api/provider_token.h"
#include "platform/result/result.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

// The token endpoint of one provider and this application's client there.
struct TokenEndpoint {
  ApiProvider provider = ApiProvider::google;
  QUrl url;
  QString clientId;
  // Google's installed-application client sends an empty secret; Microsoft's
  // public client sends none.
  std::optional<QString> clientSecret;
  CredentialHosts hosts;
};

// The account as a caller holds it.
struct TokenAccount {
  // One key per stored account and list ("mail_<email>_google"...).
  QString key;
  ProviderToken accessToken;
  QString refreshToken;
  QStringList scopes;
};

// Hands out a valid access token per account, refreshing it before it runs
// out. Every caller of one account shares one refresh: callers arriving while
// it runs wait for it, and later callers with the stale token get the one
// already fetched, so a rotated refresh token is never used twice.
class TokenRefresher : public QObject {
  Q_OBJECT
public:
  // Called once per successful refresh: store the grant into the account
  // and clear its re-authorisation mark.
  using WriteBack = std::function<void(const QString &key, const TokenGrant &grant)>;
  // Called when the provider refused the grant itself.
  using MarkNeedReAuth = std::function<void(const QString &key)>;

  TokenRefresher(QNetworkAccessManager *network, TokenEndpoint endpoint, WriteBack writeBack,
                 MarkNeedReAuth markNeedReAuth, QObject *parent = nullptr);
  ~TokenRefresher() override;

  // A token is refreshed this long before its expiry, so a request started
  // just before it does not fail halfway.
  static constexpr qint64 refreshMarginMs = 60'000;

  bool needsRefresh(const ProviderToken &token) const;

  // The account's valid access token. A refused grant is an unauthorized
  // failure (the account is marked); other failures are bad requests.
  QCoro::Task<Result<ProviderToken>> validToken(TokenAccount account);

  // A token the provider refused before its expiry: the token to repeat the
  // call with. The calls refused together share one refresh; one whose
  // token was replaced since gets the new one without a refresh of its own.
  QCoro::Task<Result<ProviderToken>> renewRefused(TokenAccount account, QString refused);

private:
  struct Pending;
  QCoro::Task<Result<ProviderToken>> sharedRefresh(TokenAccount account);
  // Answers the callers waiting on pending.
  QCoro::Task<void> runRefresh(TokenAccount account, std::shared_ptr<Pending> pending);
  QCoro::Task<Result<TokenGrant>> requestRefresh(TokenAccount account);
  Result<TokenGrant> readAnswer(const QString &key, const HttpAnswer &answer, const QString &previousRefresh,
                                qint64 startMs);

  CredentialedHttp http_;
  TokenEndpoint endpoint_;
  WriteBack writeBack_;
  MarkNeedReAuth markNeedReAuth_;
  std::map<QString, std::shared_ptr<Pending>> inFlight_;
  QHash<QString, TokenGrant> latest_;
};

// Reads a token endpoint's answer. A refresh keeps previousRefresh when the
// provider did not rotate it; without one a missing "refresh_token" fails.
// broken (when given) tells whether the provider refused the grant.
Result<TokenGrant> readTokenAnswer(ApiProvider provider, const HttpAnswer &answer,
                                   const std::optional<QString> &previousRefresh, qint64 startMs,
                                   bool *broken);

// The authorization-code exchange of a browser sign-in, with its PKCE
// verifier; the code goes only to the provider's token host.
QCoro::Task<Result<TokenGrant>> exchangeAuthorizationCode(QNetworkAccessManager *network,
                                                          TokenEndpoint endpoint, QString code,
                                                          QString redirectUri, QString codeVerifier,
                                                          QStringList scopes);

// Signals the end of one shared refresh to the callers waiting for it.
class TokenRefreshSignal : public QObject {
  Q_OBJECT
Q_SIGNALS:
  void done();
};

} // namespace zarizo
