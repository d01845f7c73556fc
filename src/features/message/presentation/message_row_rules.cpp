#include "features/message/presentation/message_row_rules.h"

namespace zarizo {

bool isContinuationOf(const MessageEntity &message, const MessageEntity *previousMessage) {
  if (!previousMessage)
    return false;
  if (message.payload().replyCount.value_or(0) > 0)
    return false;
  std::optional<QDateTime> mine, theirs;
  try {
    mine = message.createdAt();
    theirs = previousMessage->createdAt();
  } catch (...) {
    return false;
  }
  if (!mine || !theirs)
    return false;
  const QDateTime a = mine->toLocalTime();
  const QDateTime b = theirs->toLocalTime();
  if (a.date() != b.date())
    return false;
  // Whole minutes truncated towards zero, so 4:59 still joins.
  const qint64 minutes = (a.toMSecsSinceEpoch() - b.toMSecsSinceEpoch()) / 60000;
  if (minutes > 4 || minutes < -4)
    return false;
  return message.payload().user == previousMessage->payload().user;
}

QString senderName(const MessageEntity &message, const QList<MessageMemberEntity> &members) {
  const auto user = message.payload().user;
  if (user)
    for (const auto &member : members)
      if (member.payload().id == *user)
        return member.displayName().value_or(QString());
  if (user && !user->isEmpty())
    return *user;
  return message.payload().botId.value_or(QString());
}

QString reactionUserNames(const MessageReactionEntity &reaction, const QString &meId,
                          const QList<MessageMemberEntity> &members) {
  QStringList users = reaction.users();
  QStringList names;
  if (const auto at = users.indexOf(meId); at >= 0) {
    names << QStringLiteral("You");
    users.removeAt(at);
  }
  for (const auto &id : users)
    for (const auto &member : members)
      if (member.payload().id == id) {
        names << member.displayName().value_or(QString());
        break;
      }
  return names.join(QStringLiteral(", "));
}

QDateTime replyReadMoment(const std::optional<QDateTime> &messageReadAt,
                          const std::optional<QDateTime> &snapshot, const QDateTime &now) {
  if (messageReadAt && snapshot)
    return std::max(*messageReadAt, *snapshot);
  if (messageReadAt)
    return *messageReadAt;
  if (snapshot)
    return *snapshot;
  return now;
}

bool hasUnreadReplies(const MessageEntity &message, const std::optional<QDateTime> &snapshot,
                      const QDateTime &now) {
  std::optional<QDateTime> latest;
  try {
    latest = message.latestReplyAtMiliSeconds();
  } catch (...) {
    return false;
  }
  return latest && *latest > replyReadMoment(message.replyReadAt(), snapshot, now);
}

std::optional<QString> conversationToOpen(const std::optional<QString> &userId,
                                          const std::optional<QString> &channelId,
                                          const QList<MessageChannelEntity> &available,
                                          const QString &shownId) {
  std::optional<QString> target;
  if (userId) {
    for (const auto &channel : available) {
      const auto &slack = channel.slackChannel();
      if (slack && slack->isIm.value_or(false) && slack->user == *userId) {
        target = slack->id;
        break;
      }
    }
  } else if (channelId) {
    target = channelId;
  }
  if (!target || target->isEmpty() || *target == shownId)
    return std::nullopt;
  return target;
}

} // namespace zarizo
