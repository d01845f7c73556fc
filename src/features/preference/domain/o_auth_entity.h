#pragma once

#include "features/preference/domain/message_team_entity.h"
#include "platform/json/json.h"
#include "platform/json/record_fields.h"

#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace zarizo {

// The provider of a connected account, stored by name.
enum class OAuthType { google, apple, microsoft, slack, discord };
inline constexpr std::array<OAuthType, 5> allOAuthTypes{
    OAuthType::google, OAuthType::apple, OAuthType::microsoft, OAuthType::slack, OAuthType::discord};

namespace OAuthTypeX {
QString name(OAuthType type);
std::optional<OAuthType> fromName(const QString &text);
// Chat title for slack and discord, "" for apple; for google and microsoft
// the mail title when isMail, else the calendar title.
QString getOAuthProviderName(OAuthType type, bool isMail);
} // namespace OAuthTypeX
namespace OAuthTypeCalendarX {
QString getCalendarOAuthTitle(OAuthType type); // "Google Calendar", "Outlook Calendar", else ""
}
namespace OAuthTypeMailX {
QString getMailOAuthTitle(OAuthType type); // "Gmail", "Outlook", else ""
}
namespace OAuthTypeMessengerX {
QString getMessengerOAuthTitle(OAuthType type); // "Slack", "Discord", else ""
}

// One connected account of an outside provider. It carries the provider's
// tokens: the record is only ever stored inside the encrypted preference
// entry, and its text form masks every credential. Never log toJson().
struct OAuthEntity {
  QString email;
  std::optional<QString> name;
  std::optional<QString> imageUrl;
  std::optional<QString> notificationUrl;
  // Credential text for the notification server (secret).
  std::optional<QString> serverCode;
  // Google/Microsoft: {"type", "data", "expiry"}; Slack: {"access_token"} or
  // {"access_token", "cookie"} (secret). Always a JSON object.
  Json accessToken = Json::object();
  // Empty for Slack (secret).
  QString refreshToken;
  OAuthType type = OAuthType::google;
  // Slack only.
  std::optional<MessageTeamEntity> team;
  // True once the provider rejected the grant; unset counts as not marked.
  std::optional<bool> needReAuth;

  struct Changes {
    std::optional<QString> email;
    Patch<QString> name;
    Patch<QString> imageUrl;
    Patch<QString> notificationUrl;
    Patch<QString> serverCode;
    std::optional<Json> accessToken;
    std::optional<QString> refreshToken;
    std::optional<OAuthType> type;
    Patch<MessageTeamEntity> team;
    Patch<bool> needReAuth;
  };
  // Required fields take a given value; optional ones can also be cleared.
  OAuthEntity copyWith(const Changes &changes) const;

  // "email", "access_token" (object), "refresh_token" and "type" (one of the
  // five names) are required; throws JsonFormatError.
  static OAuthEntity fromJson(const Json &json);
  Json toJson() const;
  // "OAuthEntity(email: ..., ...)" with the access token, refresh token and
  // server code masked.
  QString toString() const;

  bool operator==(const OAuthEntity &) const = default;

  // "<type>_<email>_<team id or null>": the account's identity everywhere.
  QString uniqueId() const;
  std::optional<QString> teamId() const;
  std::optional<QString> teamName() const;
  // False only for a Slack account connected by web sign-in (its token map
  // holds "cookie").
  bool isAppAuth() const;
  // Slack only: "Authorization" and, for web sign-in, "cookie".
  std::optional<QMap<QString, QString>> authorizationHeaders() const;
};

} // namespace zarizo
