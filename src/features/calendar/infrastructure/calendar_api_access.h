#pragma once

// What the Google and Graph calendar sources need from the rest of the
// application: the network, where the providers live, which hosts may see
// an account's token, a valid token per account, and where to report
// whether a provider's answer means the account's grant broke.

#include "features/common/api/credential_hosts.h"
#include "features/common/api/credentialed_http.h"
#include "features/common/api/provider_endpoints.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

struct CalendarApiAccess {
  QNetworkAccessManager *network = nullptr;
  ProviderEndpoints endpoints;
  CredentialHosts googleHosts = CredentialHosts::forProvider(ApiProvider::google);
  CredentialHosts microsoftHosts = CredentialHosts::forProvider(ApiProvider::microsoft);
  // The account's access token, refreshed when due.
  std::function<QCoro::Task<Result<QString>>(OAuthEntity)> accessToken;
  // Called after each provider call with whether it showed a broken grant
  // (the account is then marked for re-authorisation; false clears a mark).
  // Not called for a refused access token: the sender renewed it, and only
  // a refused renewal marks the account.
  std::function<void(const OAuthEntity &, bool broken)> grantChecked;
  // The provider's connection flow with the source's scopes; without one a
  // source connects nothing.
  std::function<QCoro::Task<Result<OAuthEntity>>(OAuthType type, QStringList scopes)> connect;
};

// Runs access.connect for the type, or answers nothing when none is wired.
QCoro::Task<Result<std::optional<OAuthEntity>>> connectCalendarAccount(CalendarApiAccess access,
                                                                       OAuthType type, QStringList scopes);

namespace calendar_http {
// "key=value&..." with every value percent-encoded (keys are our constants).
QString query(const QList<QPair<QString, QString>> &items);
// The failure of an answer with an error status, naming the provider's message.
Failure statusFailure(const QString &what, const HttpAnswer &answer);
bool isSuccess(const HttpAnswer &answer);
} // namespace calendar_http

// Stands in for an unwired token source: every call fails, nothing is sent.
QCoro::Task<Result<QString>> missingAccessToken(OAuthEntity account);

namespace calendar_http {} // namespace calendar_http

} // namespace zarizo
