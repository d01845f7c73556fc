/*
 * Translates between the OAuth accounts kept in the preferences and what token refreshing and
 * request headers need. tokenAccount turns a stored account into refresh input under a key from
 * accountKey; once new tokens arrive, withGrant writes them into a copy of the account list, and
 * withNeedReAuth sets or clears the mark in the same way. The functions share no state: lists come
 * in by value and the changed copy goes back, so nothing is saved until the caller stores the
 * result.
 */
#include "features/preference/api/o_auth_token_adapter.h"

namespace zarizo {

ApiProvider OAuthTokens::apiProviderOf(OAuthType type) {
  switch (type) {
  case OAuthType::google:
    return ApiProvider::google;
  case OAuthType::microsoft:
    return ApiProvider::microsoft;
  default:
    return ApiProvider::slack;
  }
}

// AccountList::none leaves the kind empty, so its key starts with the underscore and differs from
// the mail and calendar keys of the same account.
QString OAuthTokens::accountKey(const OAuthEntity &account, AccountList list) {
  const QString kind = list == AccountList::mail       ? QStringLiteral("mail")
                       : list == AccountList::calendar ? QStringLiteral("calendar")
                                                       : QString();
  return kind + u'_' + account.email + QStringLiteral("_OAuthType.") + OAuthTypeX::name(account.type);
}

std::optional<TokenAccount> OAuthTokens::tokenAccount(const OAuthEntity &account, AccountList list,
                                                      const QStringList &scopes) {
  const std::optional<ProviderToken> token = ProviderToken::fromJson(account.accessToken);
  if (!token)
    return std::nullopt;
  return TokenAccount{accountKey(account, list), *token, account.refreshToken, scopes};
}

QList<OAuthEntity> OAuthTokens::withGrant(QList<OAuthEntity> accounts, const OAuthEntity &account,
                                          const TokenGrant &grant) {
  for (OAuthEntity &entry : accounts) {
    if (entry.email != account.email || entry.type != account.type)
      continue;
    OAuthEntity::Changes changes;
    changes.accessToken = grant.accessToken.toJson();
    // A provider may renew the access token without sending a new refresh token; an empty one must
    // not wipe the stored one, or the next refresh would have nothing to present.
    changes.refreshToken = grant.refreshToken.isEmpty() ? entry.refreshToken : grant.refreshToken;
    changes.needReAuth = false;
    entry = entry.copyWith(changes);
  }
  return accounts;
}

QList<OAuthEntity> OAuthTokens::withNeedReAuth(QList<OAuthEntity> accounts, const OAuthEntity &account,
                                               bool needReAuth) {
  for (OAuthEntity &entry : accounts) {
    // The team id keeps two Slack workspaces under one e-mail apart, so only the affected one is
    // marked.
    if (entry.email != account.email || entry.type != account.type || entry.teamId() != account.teamId())
      continue;
    OAuthEntity::Changes changes;
    changes.needReAuth = needReAuth;
    entry = entry.copyWith(changes);
  }
  return accounts;
}

Credentials OAuthTokens::credentialsOf(const OAuthEntity &account) {
  const Json &map = account.accessToken;
  if (account.type == OAuthType::google || account.type == OAuthType::microsoft) {
    const std::optional<ProviderToken> token = ProviderToken::fromJson(map);
    return token ? Credentials::bearer(token->data) : Credentials();
  }
  const auto text = [&map](const char *key) -> std::optional<QString> {
    if (map.is_object() && map.contains(key) && map[key].is_string())
      return QString::fromStdString(map[key].get<std::string>());
    return std::nullopt;
  };
  const std::optional<QString> token = text("access_token");
  if (!token)
    return Credentials();
  return Credentials::slack(*token, text("cookie"));
}

} // namespace zarizo
