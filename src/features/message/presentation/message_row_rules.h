#pragma once

#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/message_member_entity.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo {

// Whether a row joins the message above it (no picture, no header): same
// sender, same day, under five whole minutes apart either way, and the
// lower message starts no thread of its own.
bool isContinuationOf(const MessageEntity &message, const MessageEntity *previousMessage);

// The name a row shows for its sender: the member's display name, else the
// sender's user or bot id so the row is never anonymous while the member
// list is still loading.
QString senderName(const MessageEntity &message, const QList<MessageMemberEntity> &members);

// Who reacted, for the chip's tooltip: "You" first when the signed-in
// member is among them, then each other known member's display name.
QString reactionUserNames(const MessageReactionEntity &reaction, const QString &meId,
                          const QList<MessageMemberEntity> &members);

// The moment thread replies count as read: the later of the message's own
// mark and the row's snapshot, else whichever exists, else now.
QDateTime replyReadMoment(const std::optional<QDateTime> &messageReadAt,
                          const std::optional<QDateTime> &snapshot, const QDateTime &now);

// Whether the reply summary carries its unread dot.
bool hasUnreadReplies(const MessageEntity &message, const std::optional<QDateTime> &snapshot,
                      const QDateTime &now);

// The conversation a mention or a sender press opens: the direct-message
// conversation with that member, found by the member's id (names repeat),
// or the conversation itself. Nothing when it is the one on screen or none
// is available.
std::optional<QString> conversationToOpen(const std::optional<QString> &userId,
                                          const std::optional<QString> &channelId,
                                          const QList<MessageChannelEntity> &available,
                                          const QString &shownId);

} // namespace zarizo
