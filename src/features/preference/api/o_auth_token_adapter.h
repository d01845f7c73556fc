#pragma once

#include "features/common/api/api_provider.h"
#include "features/common/api/credential_hosts.h"
#include "features/common/api/token_refresher.h"
#include "features/preference/domain/o_auth_entity.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace zarizo {

// Glue between the stored accounts and the token machinery: the preference
// controller stores what these functions return.
namespace OAuthTokens {

enum class AccountList { mail, calendar, none };

ApiProvider apiProviderOf(OAuthType type); // google, microsoft, else slack

// "mail_<email>_OAuthType.google": one key per account and list, so the same
// account in the mail and the calendar list refreshes on its own.
QString accountKey(const OAuthEntity &account, AccountList list);

// Nothing when the account holds no readable {"type", "data", "expiry"} map.
std::optional<TokenAccount> tokenAccount(const OAuthEntity &account, AccountList list,
                                         const QStringList &scopes);

// Entries with the account's e-mail and type take the new tokens, and lose
// their re-authorisation mark.
QList<OAuthEntity> withGrant(QList<OAuthEntity> accounts, const OAuthEntity &account,
                             const TokenGrant &grant);

// Entries with the account's e-mail, type and team id get the mark set or
// cleared.
QList<OAuthEntity> withNeedReAuth(QList<OAuthEntity> accounts, const OAuthEntity &account, bool needReAuth);

// The headers that carry the account's credentials: a bearer token for
// Google and Microsoft; Slack's token plus its "d" cookie for a web sign-in.
Credentials credentialsOf(const OAuthEntity &account);

} // namespace OAuthTokens

} // namespace zarizo
