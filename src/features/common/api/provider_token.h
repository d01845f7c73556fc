#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo {

// The stored access token of a Google or Microsoft account: the map
// {"type", "data", "expiry"} kept in the account's access_token field.
struct ProviderToken {
  QString type;
  QString data;
  QDateTime expiry; // UTC

  Json toJson() const;
  // Nothing when "data" or "expiry" is missing or unreadable.
  static std::optional<ProviderToken> fromJson(const Json &map);
  bool operator==(const ProviderToken &) const = default;
};

// What a token endpoint hands back; the refresh token is the previous one
// when the provider did not rotate it.
struct TokenGrant {
  ProviderToken accessToken;
  QString refreshToken;
  bool operator==(const TokenGrant &) const = default;
};

} // namespace zarizo
