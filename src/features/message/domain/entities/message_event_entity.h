#pragma once

#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/slack/slack_message_event_entity.h"

namespace zarizo {

using MessageEventEntityType = MessageProviderType;

// A realtime chat event and the ids the chat handlers apply it by.
class MessageEventEntity {
public:
  explicit MessageEventEntity(SlackMessageEventEntity event) : event_(std::move(event)) {}

  static MessageEventEntity fromJson(const Json &json) {
    return MessageEventEntity(SlackMessageEventEntity::fromJson(wrapper::payloadOf(json, "_messageEvent")));
  }
  Json toJson() const { return wrapper::write("messageEventType", "_messageEvent", event_.toJson()); }

  const SlackMessageEventEntity &slackMessageEvent() const { return event_; }
  MessageEventEntityType messageEventType() const { return MessageProviderType::slack; }

  // Each throws JsonFormatError when the map value it reads is not a text.
  std::optional<QString> teamId() const;
  std::optional<QString> channelId() const;
  std::optional<QString> messageId() const;
  std::optional<QString> threadId() const;
  std::optional<QString> previousMessageId() const;
  std::optional<QString> previousThreadId() const;
  std::optional<QString> userId() const;
  // From ts, read digit by digit; not shifted.
  std::optional<QDateTime> createdAt() const;

  // The message the event carries, in the given conversation; throws when
  // the conversation has no id or the message does not read.
  MessageEntity getMessage(const MessageChannelEntity &channel) const;

private:
  bool isMessage() const;
  bool isReaction() const;

  SlackMessageEventEntity event_;
};

} // namespace zarizo
