#pragma once

#include "features/common/api/credential_hosts.h"
#include "features/common/api/provider_endpoints.h"
#include "features/common/domain/connection_entity.h"
#include "features/preference/api/o_auth_account_service.h"
#include "platform/result/result.h"

#include <QList>
#include <QMap>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

// Imports the contacts of the connected Google and Microsoft accounts into
// the local contacts cache, for address completion.
class ContactsImport {
public:
  struct Sinks {
    // The stored Google contacts sync tokens (e-mail to token) and their store.
    std::function<QMap<QString, std::optional<QString>>()> syncTokens;
    std::function<void(QMap<QString, std::optional<QString>>)> storeSyncTokens;
    // Contacts of one account (its uniqueId()); rows are only added or updated.
    std::function<void(QString uniqueId, QList<ConnectionEntity>)> storeContacts;
  };
  struct Config {
    ProviderEndpoints endpoints;
    QUrl googlePeople{QStringLiteral("https://people.googleapis.com")};
    CredentialHosts googleHosts = CredentialHosts::forProvider(ApiProvider::google);
    CredentialHosts microsoftHosts = CredentialHosts::forProvider(ApiProvider::microsoft);
  };

  static constexpr int googlePageSize = 1000;
  static QString googleContactsScope() {
    return QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly");
  }

  ContactsImport(QNetworkAccessManager *network, Config config, std::shared_ptr<OAuthAccountService> accounts,
                 std::shared_ptr<OAuthAccountStore> store, Sinks sinks);

  // Every Google (then, with microsoft, every Microsoft) mail account, then
  // the calendar accounts whose e-mail is not a mail account of the same
  // provider, one after the other; the first failure ends the run.
  QCoro::Task<Result<Unit>> importGoogle();
  QCoro::Task<Result<Unit>> importMicrosoft();

  // One account, all pages. Stores the contacts and (Google) the first
  // page's next sync token when any contact was found.
  QCoro::Task<Result<QList<ConnectionEntity>>> googleContacts(OAuthEntity account, ConnectedList list);
  QCoro::Task<Result<QList<ConnectionEntity>>> microsoftContacts(OAuthEntity account, ConnectedList list);

private:
  QCoro::Task<Result<Unit>> importAll(OAuthType type);

  QNetworkAccessManager *network_;
  Config config_;
  std::shared_ptr<OAuthAccountService> accounts_;
  std::shared_ptr<OAuthAccountStore> store_;
  Sinks sinks_;
};

} // namespace zarizo
