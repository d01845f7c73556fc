#pragma once

#include "features/common/api/provider_endpoints.h"
#include "features/common/api/token_refresher.h"
#include "features/preference/api/o_auth_token_adapter.h"
#include "features/preference/domain/o_auth_entity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

// The three stored account lists.
enum class ConnectedList { calendar, mail, messenger };

// Where the connected accounts live (the preference record). Writes are
// published at once and stored by the owner.
class OAuthAccountStore {
public:
  virtual ~OAuthAccountStore() = default;
  // Nothing while the record is not loaded.
  virtual std::optional<QList<OAuthEntity>> accounts(ConnectedList list) const = 0;
  virtual void storeAccounts(ConnectedList list, QList<OAuthEntity> accounts) = 0;
};

struct OAuthAccountServiceConfig {
  ProviderEndpoints endpoints;
  // Google's installed-application client (sent with an empty secret).
  QString googleClientId;
  // Microsoft's public client (no secret is ever sent).
  QString microsoftClientId;
  CredentialHosts googleHosts = CredentialHosts::forProvider(ApiProvider::google);
  CredentialHosts microsoftHosts = CredentialHosts::forProvider(ApiProvider::microsoft);
};

// Valid access tokens for the stored Google and Microsoft accounts, and the
// broken-grant bookkeeping of every provider. One refresh runs per account
// and list, however many callers ask; a refreshed grant is written into the
// account's list at once, which also clears its re-authorisation mark.
class OAuthAccountService {
public:
  OAuthAccountService(QNetworkAccessManager *network, OAuthAccountServiceConfig config,
                      std::shared_ptr<OAuthAccountStore> store);
  ~OAuthAccountService();

  // The account's token, refreshed first when it runs out within a minute.
  // A refused grant marks the account and answers an unauthorized failure.
  QCoro::Task<Result<ProviderToken>> validToken(OAuthEntity account, ConnectedList list, QStringList scopes);

  // After an answer of a Google or Microsoft API: a broken grant
  // ("invalid_grant") marks the stored account; a refused access token
  // changes nothing (it was renewed, and a refused renewal marks the
  // account); any other answer clears an earlier mark. Answers whether it
  // was broken.
  bool checkAuthNotWork(const OAuthEntity &account, ConnectedList list, int httpStatus,
                        const QByteArray &body);
  // The same for an answer of Slack (its "ok" and "error").
  bool checkSlackAuthNotWork(const OAuthEntity &account, bool ok, const std::optional<QString> &error);

  // For RequestProxy: the key is the Slack account's uniqueId().
  std::function<void(const QString &accountKey, bool broken)> slackGrantObserver();

  // Sets or clears the mark on every entry of the list with the account's
  // e-mail, type and workspace; stores only when something changed.
  void markNeedReAuth(const OAuthEntity &account, ConnectedList list, bool needReAuth);

private:
  struct Known {
    OAuthEntity account;
    ConnectedList list;
  };
  void writeBack(const QString &key, const TokenGrant &grant);
  // Lets a call refused with this token be repeated with a renewed one.
  void rememberRenewable(const ProviderToken &token, const TokenAccount &account, OAuthType type);
  QCoro::Task<std::optional<QString>> renew(TokenAccount account, OAuthType type, QString refused);
  void markByKey(const QString &key);
  TokenRefresher &refresherFor(OAuthType type);

  std::shared_ptr<OAuthAccountStore> store_;
  std::unique_ptr<TokenRefresher> google_;
  std::unique_ptr<TokenRefresher> microsoft_;
  QHash<QString, Known> known_;
  // Read after each wait of a renewal: false once this service is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

OAuthTokens::AccountList tokenListOf(ConnectedList list);

} // namespace zarizo
