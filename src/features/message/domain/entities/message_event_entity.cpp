#include "features/message/domain/entities/message_event_entity.h"

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/slack_time.h"
#include "platform/json/record_fields.h"

namespace zarizo {

namespace {
std::optional<QString> mapText(const std::optional<Json> &map, const char *key) {
  if (!map)
    return std::nullopt;
  const Json *v = json::optField(*map, key);
  return v ? std::optional(json::textValue(*v, key)) : std::nullopt;
}
} // namespace

bool MessageEventEntity::isMessage() const {
  return event_.type && *event_.type == SlackMessageEventEntityType::message;
}
bool MessageEventEntity::isReaction() const {
  return event_.type && (*event_.type == SlackMessageEventEntityType::reactionAdded ||
                         *event_.type == SlackMessageEventEntityType::reactionRemoved);
}

std::optional<QString> MessageEventEntity::teamId() const {
  return isMessage() || isReaction() ? event_.team : std::nullopt;
}
std::optional<QString> MessageEventEntity::channelId() const {
  if (isMessage())
    return event_.channel;
  return isReaction() ? mapText(event_.item, "channel") : std::nullopt;
}
std::optional<QString> MessageEventEntity::messageId() const {
  if (isMessage()) {
    const auto ts = mapText(event_.message, "ts");
    return ts ? ts : event_.ts;
  }
  return isReaction() ? mapText(event_.item, "ts") : std::nullopt;
}
std::optional<QString> MessageEventEntity::threadId() const {
  if (isMessage()) {
    const auto ts = mapText(event_.message, "thread_ts");
    return ts ? ts : event_.threadTs;
  }
  return isReaction() ? mapText(event_.item, "ts") : std::nullopt;
}
std::optional<QString> MessageEventEntity::previousMessageId() const {
  return isMessage() ? mapText(event_.previousMessage, "ts") : std::nullopt;
}
std::optional<QString> MessageEventEntity::previousThreadId() const {
  return isMessage() ? mapText(event_.previousMessage, "thread_ts") : std::nullopt;
}
std::optional<QString> MessageEventEntity::userId() const {
  if (event_.user)
    return event_.user;
  if (auto u = mapText(event_.previousMessage, "user"))
    return u;
  return mapText(event_.message, "user");
}

std::optional<QDateTime> MessageEventEntity::createdAt() const {
  if (!event_.ts)
    return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(slackTsToMicros(*event_.ts) / 1000, Qt::LocalTime);
}

MessageEntity MessageEventEntity::getMessage(const MessageChannelEntity &channel) const {
  Json message = event_.message ? *event_.message : event_.toJson();
  message["channel"] = channel.id().toStdString();
  return MessageEntity(SlackMessageEntity::fromJson(message));
}

} // namespace zarizo
