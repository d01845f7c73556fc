#include "features/message/domain/entities/message_state_entities.h"

#include "platform/json/record_fields.h"

namespace zarizo {

namespace {
QString requiredText(const Json &json, const char *key) {
  const Json *v = json::optField(json, key);
  if (!v)
    json::throwWrongType(key, "a text");
  return json::textValue(*v, key);
}
QDateTime requiredLocalTime(const Json &json, const char *key) {
  return json::dateTimeFromIso(requiredText(json, key)).toLocalTime();
}
std::string utcIso(const QDateTime &t) {
  return json::dateTimeToIso(t.toUTC()).toStdString();
}
} // namespace

MessageUnreadEntity MessageUnreadEntity::fromJson(const Json &json) {
  return {requiredText(json, "id"), requiredText(json, "channel_id"), requiredText(json, "team_id"),
          requiredText(json, "user_id"), requiredLocalTime(json, "last_message_user_read_at")};
}

Json MessageUnreadEntity::toJson() const {
  Json out = Json::object();
  out["id"] = id.toStdString();
  out["channel_id"] = channelId.toStdString();
  out["team_id"] = teamId.toStdString();
  out["user_id"] = userId.toStdString();
  out["last_message_user_read_at"] = utcIso(lastMessageUserReadAt);
  return out;
}

MessageChannelLastEntity MessageChannelLastEntity::fromJson(const Json &json) {
  return {requiredText(json, "id"), requiredText(json, "channel_id"), requiredText(json, "team_id"),
          requiredLocalTime(json, "last_message_created_at")};
}

Json MessageChannelLastEntity::toJson() const {
  Json out = Json::object();
  out["id"] = id.toStdString();
  out["channel_id"] = channelId.toStdString();
  out["team_id"] = teamId.toStdString();
  out["last_message_created_at"] = utcIso(lastMessageCreatedAt);
  return out;
}

std::optional<QString> MessageTagEntity::id() const {
  switch (type) {
  case MessageTagEntityType::member:
    return member ? member->payload().id : std::nullopt;
  case MessageTagEntityType::memberGroup:
    return group ? group->payload().id : std::nullopt;
  case MessageTagEntityType::channel:
    return channel && channel->slackChannel() ? channel->slackChannel()->id : std::nullopt;
  case MessageTagEntityType::broadcastChannel:
    return QStringLiteral("channel");
  case MessageTagEntityType::broadcastHere:
    return QStringLiteral("here");
  }
  return std::nullopt;
}

std::optional<QString> MessageTagEntity::displayName() const {
  switch (type) {
  case MessageTagEntityType::member:
    return member ? member->displayName() : std::nullopt;
  case MessageTagEntityType::memberGroup:
    return group ? group->payload().handle : std::nullopt;
  case MessageTagEntityType::channel:
    return channel ? channel->name() : std::nullopt;
  case MessageTagEntityType::broadcastChannel:
    return QStringLiteral("channel");
  case MessageTagEntityType::broadcastHere:
    return QStringLiteral("here");
  }
  return std::nullopt;
}

std::optional<QString> MessageTagEntity::formattedName() const {
  switch (type) {
  case MessageTagEntityType::memberGroup: {
    if (!group)
      return std::nullopt;
    const qsizetype n = group->payload().users ? group->payload().users->size() : 0;
    return group->payload().handle.value_or(QString()) + QLatin1String(" (") + QString::number(n) +
           QLatin1String(" member") + (n >= 2 ? QLatin1String("s") : QLatin1String("")) + QLatin1Char(')');
  }
  case MessageTagEntityType::broadcastChannel:
    return QStringLiteral("@channel");
  case MessageTagEntityType::broadcastHere:
    return QStringLiteral("@here");
  default:
    return displayName();
  }
}

std::optional<QString> MessageTagEntity::profileImageSmall() const {
  if (type != MessageTagEntityType::member || !member || !member->payload().profile)
    return std::nullopt;
  return member->payload().profile->image_32;
}

Json ChatDraftEntity::toJson() const {
  Json out = Json::object();
  out["id"] = id.toStdString();
  out["team_id"] = teamId.toStdString();
  out["channel_id"] = channelId.toStdString();
  if (threadId)
    out["thread_id"] = threadId->toStdString();
  out["content"] = content.toStdString();
  if (editingMessageId)
    out["editing_message_id"] = editingMessageId->toStdString();
  return out;
}

QString ChatDraftEntity::toString() const {
  return QStringLiteral("ChatDraftEntity(id: %1, teamId: %2, channelId: %3, threadId: %4, content: %5, "
                        "editingMessageId: %6)")
      .arg(id, teamId, channelId, threadId.value_or(QStringLiteral("null")), content,
           editingMessageId.value_or(QStringLiteral("null")));
}

} // namespace zarizo
