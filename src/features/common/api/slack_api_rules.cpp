#include "features/common/api/slack_api_rules.h"

namespace zarizo {

SlackApiRules::Headers SlackApiRules::jsonHeader() {
  return {{QByteArray("Content-Type"), QByteArray("application/json")}};
}

SlackApiRules::Headers SlackApiRules::urlEncodedHeader() {
  return {{QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")}};
}

QStringList SlackApiRules::scopes() {
  return {QStringLiteral("channels:history"),   QStringLiteral("channels:read"),
          QStringLiteral("chat:write"),         QStringLiteral("emoji:read"),
          QStringLiteral("files:read"),         QStringLiteral("files:write"),
          QStringLiteral("groups:history"),     QStringLiteral("groups:read"),
          QStringLiteral("im:history"),         QStringLiteral("im:read"),
          QStringLiteral("mpim:history"),       QStringLiteral("mpim:read"),
          QStringLiteral("reactions:read"),     QStringLiteral("reactions:write"),
          QStringLiteral("team:read"),          QStringLiteral("usergroups:read"),
          QStringLiteral("users.profile:read"), QStringLiteral("users:read"),
          QStringLiteral("users:read.email"),   QStringLiteral("channels:write"),
          QStringLiteral("groups:write"),       QStringLiteral("im:write"),
          QStringLiteral("mpim:write"),         QStringLiteral("search:read")};
}

bool SlackApiRules::isPermissionError(bool ok, const std::optional<QString> &errorCode) {
  return !ok && errorCode &&
         (*errorCode == QLatin1String("cant_delete_message") ||
          *errorCode == QLatin1String("cant_update_message"));
}

} // namespace zarizo
