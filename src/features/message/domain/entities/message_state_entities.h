#pragma once

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_member_entity.h"
#include "features/message/domain/entities/slack/slack_markup.h"
#include "features/preference/domain/message_team_entity.h"

#include <QDateTime>

namespace zarizo {

// One workspace's answer to a conversation-list fetch.
struct MessageChannelFetchResultEntity {
  QList<MessageChannelEntity> channels;
  std::optional<QList<MessageMemberEntity>> members;
  std::optional<QList<MessageGroupEntity>> groups;
  std::optional<QList<MessageEmojiEntity>> emojis;
  MessageMemberEntity me;
  MessageTeamEntity team;
};

// A row of "message_unread": the user's read cursor of one conversation.
struct MessageUnreadEntity {
  QString id, channelId, teamId, userId;
  QDateTime lastMessageUserReadAt;
  static MessageUnreadEntity fromJson(const Json &json);
  Json toJson() const;
};

// A row of "message_channel_last": the last activity of one conversation.
struct MessageChannelLastEntity {
  QString id, channelId, teamId;
  QDateTime lastMessageCreatedAt;
  static MessageChannelLastEntity fromJson(const Json &json);
  Json toJson() const;
};

// What one tab's chat pane shows.
struct MessageSelectedEntity {
  MessageChannelEntity channel;
  std::optional<QString> threadId{};
  std::optional<QString> messageId{};
  // The very same conversation object, and the same thread and target.
  bool operator==(const MessageSelectedEntity &o) const {
    return channel.identity() == o.channel.identity() && threadId == o.threadId && messageId == o.messageId;
  }
};

enum class MessageTagEntityType { member, memberGroup, channel, broadcastChannel, broadcastHere };

// One mention, as suggested and as a chip in the message input.
struct MessageTagEntity {
  MessageTagEntityType type = MessageTagEntityType::member;
  std::optional<MessageMemberEntity> member{};
  std::optional<MessageGroupEntity> group{};
  std::optional<MessageChannelEntity> channel{};

  std::optional<QString> id() const;
  std::optional<QString> displayName() const;
  std::optional<QString> formattedName() const;
  std::optional<QString> profileImageSmall() const;
  QString globalObjectKey() const { return displayName().value_or(QString()); }
};

// The unsent content of one conversation's or thread's input.
struct ChatDraftEntity {
  QString id, teamId, channelId;
  std::optional<QString> threadId;
  QString content;
  std::optional<QString> editingMessageId;
  Json toJson() const;
  QString toString() const;
  bool operator==(const ChatDraftEntity &) const = default;
  friend std::size_t qHash(const ChatDraftEntity &d, std::size_t seed = 0) {
    return qHashMulti(seed, d.id, d.teamId, d.channelId, d.threadId.value_or(QString()), d.content,
                      d.editingMessageId.value_or(QString()), d.threadId.has_value(),
                      d.editingMessageId.has_value());
  }
};

// One tab of the emoji picker.
struct EmojiCategoryEntity {
  QString icon;
  QString title;
  std::optional<QList<StandardEmoji>> emojis;
  std::optional<QList<MessageEmojiEntity>> customEmojis;
};

} // namespace zarizo
