/*
 * Describes a Slack realtime event as one flat struct that serves message and reaction changes
 * alike. The type member tells which kind arrived, and the other members are optional because no
 * single kind fills them all. Lists such as files and blocks use the same entity types as a
 * message, while nested objects stay as raw JSON.
 */
#pragma once

#include "features/message/domain/entities/slack/slack_message_entity.h"

namespace zarizo {

enum class SlackMessageEventEntityType { message, reactionAdded, reactionRemoved };

namespace record {
template <> struct EnumTraits<SlackMessageEventEntityType> {
  using E = SlackMessageEventEntityType;
  static constexpr const char *typeName = "SlackMessageEventEntityType";
  // Joins an enumerator to its snake_case spelling and its C++ name; for message the two are
  // alike. A new enumerator needs an entry here too.
  static constexpr EnumEntry<E> entries[] = {
      {E::message, "message", "message"},
      {E::reactionAdded, "reaction_added", "reactionAdded"},
      {E::reactionRemoved, "reaction_removed", "reactionRemoved"},
  };
};
} // namespace record

// One realtime change of a workspace: a message posted, changed or deleted,
// or a reaction added or removed.
struct SlackMessageEventEntity {
  // An empty optional means the value was not given, which differs from an empty string, zero or
  // false.
  std::optional<QString> token;
  std::optional<record::OpenEnum<SlackMessageEventEntityType>> type;
  std::optional<record::OpenEnum<SlackMessageEntitySubtype>> subtype;
  std::optional<QString> channel;
  std::optional<QString> user;
  std::optional<QString> team;
  std::optional<QString> text;
  std::optional<QString> ts;
  std::optional<QString> threadTs;
  std::optional<QString> eventTs;
  std::optional<QString> clientMsgId;
  std::optional<QString> parentUserId;
  std::optional<QString> channelType;
  std::optional<QString> reaction;
  std::optional<QString> itemUser;
  std::optional<bool> hidden;
  std::optional<QList<SlackMessageAttachmentEntity>> attachments;
  std::optional<QList<SlackMessageFileEntity>> files;
  // Kept as unparsed JSON, unlike the typed lists above, so readers must look up keys themselves
  // and allow for absent ones.
  std::optional<Json> message;
  std::optional<Json> previousMessage;
  std::optional<Json> item;
  std::optional<QString> deletedTs;
  std::optional<QString> latestReply;
  std::optional<qint64> replyCount;
  std::optional<qint64> replyUsersCount;
  std::optional<QStringList> replyUsers;
  std::optional<bool> isStarred;
  std::optional<bool> isLocked;
  std::optional<bool> subscribed;
  std::optional<QStringList> pinnedTo;
  std::optional<Json> edited;
  std::optional<QList<SlackMessageReactionEntity>> reactions;
  std::optional<QList<SlackMessageBlockEntity>> blocks;
  std::optional<QString> botId;

  ZARIZO_TABLE_RECORD(SlackMessageEventEntity)
};

} // namespace zarizo
