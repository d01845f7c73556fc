#pragma once

#include <QString>

#include <optional>

namespace zarizo {

// The kind of a mail and of a mail account.
enum class MailEntityType { google, microsoft };
// How a mail answers another one: its provider may start it from that mail,
// so the answer stays in the answered mail's conversation.
enum class MailAnswerKind { reply, replyAll, forward };
// The kind of a chat message and of a chat workspace.
enum class MessageEntityType { slack };

QString mailEntityTypeName(MailEntityType type);
// The value whose name equals text; nullopt when none does.
std::optional<MailEntityType> mailEntityTypeFromName(const QString &text);
QString toString(MailEntityType type); // "MailEntityType.google"

QString mailAnswerKindName(MailAnswerKind kind); // "reply", "replyAll", "forward"
std::optional<MailAnswerKind> mailAnswerKindFromName(const QString &text);

QString messageEntityTypeName(MessageEntityType type);
std::optional<MessageEntityType> messageEntityTypeFromName(const QString &text);
QString toString(MessageEntityType type); // "MessageEntityType.slack"

} // namespace zarizo
