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

QString mailAnswerKindName(MailAnswerKind kind) {
  switch (kind) {
  case MailAnswerKind::reply:
    return QStringLiteral("reply");
  case MailAnswerKind::replyAll:
    return QStringLiteral("replyAll");
  case MailAnswerKind::forward:
    return QStringLiteral("forward");
  }
  return QStringLiteral("reply");
}

std::optional<MailAnswerKind> mailAnswerKindFromName(const QString &text) {
  for (MailAnswerKind kind : {MailAnswerKind::reply, MailAnswerKind::replyAll, MailAnswerKind::forward})
    if (mailAnswerKindName(kind) == text)
      return kind;
  return std::nullopt;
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
