/*
 * Models a chat message together with its subtype and its legacy attachments. The subtype enum
 * comes first, then the traits that give each value its texts, then the attachment record, and
 * last the message that uses them all; this order matters because each part needs the ones before
 * it. Members are optional, so an unset value can be told from false, 0 or an empty list, and
 * readers must check before they dereference. Blocks, files and reactions are typed records from
 * their own headers, while looser parts stay Json.
 */
#pragma once

#include "features/message/domain/entities/slack/message_block/slack_message_block_entity.h"
#include "features/message/domain/entities/slack/slack_message_file_entity.h"
#include "features/message/domain/entities/slack/slack_message_reaction_entity.h"

namespace zarizo {

// A new subtype needs two edits: an enumerator here and a row in the EnumTraits entries below. The
// compiler doesn't report a missing row.
enum class SlackMessageEntitySubtype {
  botMessage,
  meMessage,
  messageChanged,
  messageDeleted,
  messageReplied,
  threadBroadcast,
  channelJoin,
  channelLeave,
  channelTopic,
  channelPurpose,
  channelName,
  channelArchive,
  channelUnarchive,
  // The group values repeat the channel ones under separate names, so code that handles joins, for
  // instance, has to test both channelJoin and groupJoin.
  groupJoin,
  groupLeave,
  groupTopic,
  groupPurpose,
  groupName,
  groupArchive,
  groupUnarchive,
  fileShare,
  fileComment,
  fileMention,
  pinnedItem,
  unpinnedItem,
  ekmAccessDenied,
  channelPostingPermissions,
  reminderAdd,
  botRemove,
  slackbotResponse,
  botAdd,
  tombstone,
  joinerNotificationForInviter,
  appConversationJoin,
  channelConvertToPrivate,
  huddleThread,
  joinerNotification,
};

namespace record {
// A specialization must be declared before anything instantiates the template for this enum, so it
// stands ahead of SlackMessageEntity, whose subtype member uses the enum.
template <> struct EnumTraits<SlackMessageEntitySubtype> {
  using E = SlackMessageEntitySubtype;
  static constexpr const char *typeName = "SlackMessageEntitySubtype";
  // The snake_case text comes before the camelCase one, the reverse of the order in the field rows
  // of the record tables. Both are plain strings, so a swapped pair would compile. For example,
  // "thread_broadcast" and "threadBroadcast" both belong to E::threadBroadcast.
  static constexpr EnumEntry<E> entries[] = {
      {E::botMessage, "bot_message", "botMessage"},
      {E::meMessage, "me_message", "meMessage"},
      {E::messageChanged, "message_changed", "messageChanged"},
      {E::messageDeleted, "message_deleted", "messageDeleted"},
      {E::messageReplied, "message_replied", "messageReplied"},
      {E::threadBroadcast, "thread_broadcast", "threadBroadcast"},
      {E::channelJoin, "channel_join", "channelJoin"},
      {E::channelLeave, "channel_leave", "channelLeave"},
      {E::channelTopic, "channel_topic", "channelTopic"},
      {E::channelPurpose, "channel_purpose", "channelPurpose"},
      {E::channelName, "channel_name", "channelName"},
      {E::channelArchive, "channel_archive", "channelArchive"},
      {E::channelUnarchive, "channel_unarchive", "channelUnarchive"},
      {E::groupJoin, "group_join", "groupJoin"},
      {E::groupLeave, "group_leave", "groupLeave"},
      {E::groupTopic, "group_topic", "groupTopic"},
      {E::groupPurpose, "group_purpose", "groupPurpose"},
      {E::groupName, "group_name", "groupName"},
      {E::groupArchive, "group_archive", "groupArchive"},
      {E::groupUnarchive, "group_unarchive", "groupUnarchive"},
      {E::fileShare, "file_share", "fileShare"},
      {E::fileComment, "file_comment", "fileComment"},
      {E::fileMention, "file_mention", "fileMention"},
      {E::pinnedItem, "pinned_item", "pinnedItem"},
      {E::unpinnedItem, "unpinned_item", "unpinnedItem"},
      {E::ekmAccessDenied, "ekm_access_denied", "ekmAccessDenied"},
      {E::channelPostingPermissions, "channel_posting_permissions", "channelPostingPermissions"},
      {E::reminderAdd, "reminder_add", "reminderAdd"},
      {E::botRemove, "bot_remove", "botRemove"},
      {E::slackbotResponse, "slackbot_response", "slackbotResponse"},
      {E::botAdd, "bot_add", "botAdd"},
      {E::tombstone, "tombstone", "tombstone"},
      {E::joinerNotificationForInviter, "joiner_notification_for_inviter", "joinerNotificationForInviter"},
      {E::appConversationJoin, "app_conversation_join", "appConversationJoin"},
      {E::channelConvertToPrivate, "channel_convert_to_private", "channelConvertToPrivate"},
      {E::huddleThread, "huddle_thread", "huddleThread"},
      {E::joinerNotification, "joiner_notification", "joinerNotification"},
  };
};
} // namespace record

// A legacy attachment: link unfurls, bot cards and forwarded messages.
struct SlackMessageAttachmentEntity {
  std::optional<QString> serviceName;
  std::optional<QString> serviceIcon;
  std::optional<QString> text;
  std::optional<QString> fallback;
  std::optional<QString> color;
  std::optional<QString> pretext;
  std::optional<QString> authorName;
  std::optional<QString> authorLink;
  std::optional<QString> authorIcon;
  std::optional<QString> authorSubname;
  std::optional<QString> title;
  std::optional<QString> titleLink;
  std::optional<QString> fromUrl;
  std::optional<QString> imageUrl;
  std::optional<QString> thumbUrl;
  std::optional<QString> originalUrl;
  std::optional<QString> footer;
  std::optional<QString> footerIcon;
  // Json, not QString as in the message's ts, so the two can't be compared directly.
  std::optional<Json> ts;
  std::optional<Json> fields;
  // Raw Json, whereas the message's own blocks are parsed into SlackMessageBlockEntity.
  std::optional<Json> blocks;
  std::optional<Json> actions;
  std::optional<qint64> thumbWidth;
  std::optional<qint64> thumbHeight;
  std::optional<qint64> id;
  std::optional<bool> isMsgUnfurl;
  std::optional<bool> isShare;

  ZARIZO_TABLE_RECORD(SlackMessageAttachmentEntity)
};

// One chat message as the service sends it, or as this app builds it for a
// message just sent. ts stays the exact decimal text the service wrote:
// it is the message's identity.
struct SlackMessageEntity {
  std::optional<QString> type;
  std::optional<QString> user;
  std::optional<QString> text;
  std::optional<QString> team;
  std::optional<QString> ts;
  std::optional<QString> channel;
  // Unset on an ordinary Slack message, so an empty subtype is the normal case and not an error.
  // The enum is wrapped in OpenEnum, so the member isn't a bare enum value.
  std::optional<record::OpenEnum<SlackMessageEntitySubtype>> subtype;
  // On a message_deleted event this names the message that was removed, while ts belongs to the
  // event itself.
  std::optional<QString> deletedTs;
  std::optional<QString> eventTs;
  // Slack gives a reply the ts of its thread's first message. A reply with ts "1700000050.000200"
  // and threadTs "1700000000.000100" belongs to the message with the latter ts. Compare the texts
  // as they are, since a number would lose trailing zeros.
  std::optional<QString> threadTs;
  std::optional<QString> latestReply;
  std::optional<qint64> replyCount;
  // A separate number from replyUsers; nothing here keeps it equal to the length of that list.
  std::optional<qint64> replyUsersCount;
  std::optional<QStringList> replyUsers;
  std::optional<bool> isStarred;
  std::optional<bool> hidden;
  std::optional<bool> isLocked;
  std::optional<bool> subscribed;
  std::optional<QStringList> pinnedTo;
  // An unset list and an empty one are different states, so check for a value before looping.
  std::optional<QList<SlackMessageAttachmentEntity>> attachments;
  std::optional<Json> edited;
  std::optional<QList<SlackMessageReactionEntity>> reactions;
  std::optional<QString> clientMsgId;
  std::optional<QString> parentUserId;
  std::optional<QList<SlackMessageFileEntity>> files;
  std::optional<QList<SlackMessageBlockEntity>> blocks;
  std::optional<QString> botId;
  std::optional<bool> isLocalTempMessage;
  std::optional<QString> link;

  ZARIZO_TABLE_RECORD(SlackMessageEntity)
};

} // namespace zarizo
