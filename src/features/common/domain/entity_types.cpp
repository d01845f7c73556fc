#include "features/common/domain/entity_types.h"

namespace zarizo {

QString mailEntityTypeName(MailEntityType type) {
  return type == MailEntityType::microsoft ? QStringLiteral("microsoft") : QStringLiteral("google");
}

std::optional<MailEntityType> mailEntityTypeFromName(const QString &text) {
  if (text == QLatin1String("google"))
    return MailEntityType::google;
  if (text == QLatin1String("microsoft"))
    return MailEntityType::microsoft;
  return std::nullopt;
}

QString toString(MailEntityType type) {
  return QStringLiteral("MailEntityType.") + mailEntityTypeName(type);
}

QString messageEntityTypeName(MessageEntityType) {
  return QStringLiteral("slack");
}

std::optional<MessageEntityType> messageEntityTypeFromName(const QString &text) {
  if (text == QLatin1String("slack"))
    return MessageEntityType::slack;
  return std::nullopt;
}

QString toString(MessageEntityType type) {
  return QStringLiteral("MessageEntityType.") + messageEntityTypeName(type);
}

} // namespace zarizo
