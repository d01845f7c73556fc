#include "features/message/domain/entities/message_channel_entity.h"

#include "features/message/domain/entities/slack_time.h"
#include "platform/json/json_text.h"
#include "platform/json/record_fields.h"

#include <stdexcept>

namespace zarizo {

MessageChannelEntity::MessageChannelEntity(std::optional<SlackMessageChannelEntity> channel, QString teamId,
                                           QString meId, std::optional<QString> customName)
    : channel_(std::make_shared<const std::optional<SlackMessageChannelEntity>>(std::move(channel))),
      teamId_(std::move(teamId)), meId_(std::move(meId)), customName_(std::move(customName)) {}

MessageChannelEntity MessageChannelEntity::fromJson(const Json &json) {
  auto channel = SlackMessageChannelEntity::fromJson(wrapper::payloadOf(json, "_slackChannel"));
  const Json *team = json::optField(json, "teamId");
  const Json *me = json::optField(json, "meId");
  if (!team)
    json::throwWrongType("teamId", "a text");
  if (!me)
    json::throwWrongType("meId", "a text");
  std::optional<QString> customName;
  if (const Json *name = json::optField(json, "customName"))
    customName = json::textValue(*name, "customName");
  return MessageChannelEntity(std::move(channel), json::textValue(*team, "teamId"),
                              json::textValue(*me, "meId"), std::move(customName));
}

MessageChannelEntity MessageChannelEntity::fromView(const JsonView &view) {
  auto channel = SlackMessageChannelEntity::fromView(wrapper::payloadOf(view, "_slackChannel"));
  const JsonView team = view.member("teamId");
  const JsonView me = view.member("meId");
  if (!team.isText())
    json::throwWrongType("teamId", "a text");
  if (!me.isText())
    json::throwWrongType("meId", "a text");
  std::optional<QString> customName;
  if (const JsonView name = view.member("customName"); !name.isNull()) {
    if (!name.isText())
      json::throwWrongType("customName", "a text");
    customName = name.qtext();
  }
  return MessageChannelEntity(std::move(channel), team.qtext(), me.qtext(), std::move(customName));
}

Json MessageChannelEntity::toJson() const {
  Json out = Json::object();
  out["type"] = "slack";
  out["_slackChannel"] = *channel_ ? (*channel_)->toJson() : Json(nullptr);
  out["teamId"] = teamId_.toStdString();
  out["meId"] = meId_.toStdString();
  out["customName"] = json::nullableTextJson(customName_);
  return out;
}

void MessageChannelEntity::writeText(std::string &out) const {
  out += "{\"type\":\"slack\",\"_slackChannel\":";
  if (*channel_)
    (*channel_)->writeText(out);
  else
    jsontext::appendNull(out);
  out += ',';
  jsontext::appendKey(out, "teamId");
  jsontext::appendString(out, teamId_);
  out += ',';
  jsontext::appendKey(out, "meId");
  jsontext::appendString(out, meId_);
  out += ',';
  jsontext::appendKey(out, "customName");
  if (customName_)
    jsontext::appendString(out, *customName_);
  else
    jsontext::appendNull(out);
  out += '}';
}

const SlackMessageChannelEntity &MessageChannelEntity::requirePayload() const {
  if (!*channel_)
    throw std::logic_error("the conversation has no Slack payload");
  return **channel_;
}

QString MessageChannelEntity::id() const {
  const auto &c = requirePayload();
  if (!c.id)
    throw std::logic_error("the conversation has no id");
  return *c.id;
}

std::optional<QString> MessageChannelEntity::name() const {
  return *channel_ ? (*channel_)->name : std::nullopt;
}

std::optional<QDateTime> MessageChannelEntity::createdAt() const {
  if (!*channel_ || !(*channel_)->created)
    return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(*(*channel_)->created, Qt::LocalTime);
}

std::optional<QDateTime> MessageChannelEntity::lastReadAt() const {
  return *channel_ ? slackReadCursorTime((*channel_)->lastRead) : std::nullopt;
}

bool MessageChannelEntity::isChannel() const {
  const auto *c = channel_->has_value() ? &**channel_ : nullptr;
  if (c && c->isIm.value_or(false))
    return false;
  return !(c && c->isMpim.value_or(false));
}

bool MessageChannelEntity::isMember() const {
  const auto *c = channel_->has_value() ? &**channel_ : nullptr;
  if (!c)
    return false;
  return c->isIm.value_or(false) || c->isMember.value_or(false);
}

bool MessageChannelEntity::isDmWithDeletedUser() const {
  const auto *c = channel_->has_value() ? &**channel_ : nullptr;
  return c && c->isIm.value_or(false) && c->isUserDeleted.value_or(false);
}

bool MessageChannelEntity::hasUnreadMessage() const {
  return *channel_ && (*channel_)->unreadCountDisplay.value_or(0) > 0;
}

QString MessageChannelEntity::membersNameString() const {
  if (!*channel_ || !(*channel_)->isMpim.value_or(false))
    return {};
  const QString custom = customName_.value_or(QString());
  QStringList parts = custom.split(u',');
  for (QString &p : parts)
    p = p.trimmed();
  if (parts.size() < 2)
    return custom;
  const QString last = parts.takeLast();
  return parts.join(QLatin1String(", ")) + QLatin1String(" and ") + last;
}

MessageChannelEntity MessageChannelEntity::copyWith(const Changes &c) const {
  SlackMessageChannelEntity next = requirePayload();
  const std::optional<QDateTime> cursor = c.lastReadAt ? c.lastReadAt : lastReadAt();
  if (cursor)
    next.lastRead = slackReadCursorText(*cursor);
  if (c.lastUpdated)
    next.lastUpdated = c.lastUpdated;
  const qint64 unread = c.unreadCount.value_or(next.unreadCountDisplay.value_or(0));
  next.unreadCount = unread;
  next.unreadCountDisplay = unread;
  return MessageChannelEntity(std::move(next), teamId_, meId_, customName_);
}

MessageChannelEntity MessageChannelEntity::simplify() const {
  requirePayload();
  MessageChannelEntity out = *this;
  return out;
}

} // namespace zarizo
