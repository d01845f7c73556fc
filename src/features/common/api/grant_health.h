#pragma once

#include "features/common/api/api_provider.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zarizo {

// Whether a provider's answer means the stored grant no longer works, so the
// account must be connected again. Decided from the provider's own error
// codes and the HTTP status, never from words in a message: a refused
// connection or a 403 on one mailbox must not mark the account.
namespace GrantHealth {

// The error code a provider put in an answer body: OAuth's "error" text
// ("invalid_grant"), Google's API error status or first reason, Graph's
// "error.code", Slack's "error" when "ok" is not true.
std::optional<QString> errorCode(ApiProvider provider, const QByteArray &body);

// Google and Microsoft: "invalid_grant", the token endpoint refusing the
// refresh token. Slack: exactly one of "invalid_auth",
// "not_allowed_token_type", "not_authed", "token_expired", "token_revoked"
// (its tokens cannot be refreshed here).
bool isBroken(ApiProvider provider, int httpStatus, const std::optional<QString> &errorCode);

// Google and Microsoft: the access token was refused (HTTP 401, "invalid_token",
// Google's "UNAUTHENTICATED", Graph's "InvalidAuthenticationToken"). Such a
// call is repeated with a renewed token; only a refused renewal says the
// grant is broken.
bool isRefusedToken(ApiProvider provider, int httpStatus, const std::optional<QString> &errorCode);

inline bool isBrokenAnswer(ApiProvider provider, int httpStatus, const QByteArray &body) {
  return isBroken(provider, httpStatus, errorCode(provider, body));
}

// What an API answer says of the grant: nothing for a refused access token
// (the renewal decides), else whether it is broken.
std::optional<bool> verdictOf(ApiProvider provider, int httpStatus, const QByteArray &body);

} // namespace GrantHealth

} // namespace zarizo
