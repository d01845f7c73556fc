#pragma once

#include "features/message/domain/entities/message_wrapper.h"
#include "features/message/domain/entities/slack/slack_message_member_entity.h"
#include "features/message/domain/entities/slack/slack_message_reaction_entity.h"
#include "features/message/domain/entities/slack/slack_message_team_entity.h"

#include <QDateTime>
#include <QList>

namespace zarizo {

using MessageMemberEntityType = MessageProviderType;
using MessageGroupEntityType = MessageProviderType;
using MessageEmojiEntityType = MessageProviderType;

class MessageMemberEntity : public MessageWrapper<SlackMessageMemberEntity> {
public:
  using MessageWrapper::MessageWrapper;
  static MessageMemberEntity fromJson(const Json &json) {
    return MessageMemberEntity(SlackMessageMemberEntity::fromJson(wrapper::payloadOf(json, "_slackMember")));
  }
  static MessageMemberEntity fromView(const JsonView &view) {
    return MessageMemberEntity(SlackMessageMemberEntity::fromView(wrapper::payloadOf(view, "_slackMember")));
  }
  Json toJson() const { return wrapper::write("memberType", "_slackMember", payload().toJson()); }
  // As toJson().dump(), without the tree.
  void writeText(std::string &out) const {
    out += "{\"memberType\":\"slack\",\"_slackMember\":";
    payload().writeText(out);
    out += '}';
  }
  // Throws std::logic_error when the member has no id.
  QString id() const;
  std::optional<QString> email() const { return payload().profile ? payload().profile->email : std::nullopt; }
  std::optional<QString> displayName() const;
  bool operator==(const MessageMemberEntity &o) const { return identity() == o.identity(); }
};

QList<MessageMemberEntity> activeMembers(const QList<MessageMemberEntity> &members);
std::optional<MessageMemberEntity> getMemberFromUserId(const QList<MessageMemberEntity> &members,
                                                       const QString &userId);
// The same member in place, or null.
const MessageMemberEntity *findMemberById(const QList<MessageMemberEntity> &members, QStringView userId);

class MessageGroupEntity : public MessageWrapper<SlackMessageGroupEntity> {
public:
  using MessageWrapper::MessageWrapper;
  static MessageGroupEntity fromJson(const Json &json) {
    return MessageGroupEntity(SlackMessageGroupEntity::fromJson(wrapper::payloadOf(json, "_slackGroup")));
  }
  static MessageGroupEntity fromView(const JsonView &view) {
    return MessageGroupEntity(SlackMessageGroupEntity::fromView(wrapper::payloadOf(view, "_slackGroup")));
  }
  Json toJson() const { return wrapper::write("type", "_slackGroup", payload().toJson()); }
  // As toJson().dump(), without the tree.
  void writeText(std::string &out) const {
    out += "{\"type\":\"slack\",\"_slackGroup\":";
    payload().writeText(out);
    out += '}';
  }
  const std::optional<QStringList> &users() const { return payload().users; }
  std::optional<QDateTime> createdAt() const {
    if (!payload().dateCreate)
      return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*payload().dateCreate, Qt::LocalTime);
  }
  bool operator==(const MessageGroupEntity &o) const { return identity() == o.identity(); }
};

class MessageEmojiEntity : public MessageWrapper<SlackMessagEmojiEntity> {
public:
  using MessageWrapper::MessageWrapper;
  static MessageEmojiEntity fromJson(const Json &json) {
    return MessageEmojiEntity(SlackMessagEmojiEntity::fromJson(wrapper::payloadOf(json, "_slackEmoji")));
  }
  static MessageEmojiEntity fromView(const JsonView &view) {
    return MessageEmojiEntity(SlackMessagEmojiEntity::fromView(wrapper::payloadOf(view, "_slackEmoji")));
  }
  Json toJson() const { return wrapper::write("emojiType", "_slackEmoji", payload().toJson()); }
  // As toJson().dump(), without the tree.
  void writeText(std::string &out) const {
    out += "{\"emojiType\":\"slack\",\"_slackEmoji\":";
    payload().writeText(out);
    out += '}';
  }
  bool isAlias() const { return payload().url.value_or(QString()).startsWith(QLatin1String("alias:")); }
  std::optional<QString> aliasOriginalName() const {
    if (!isAlias())
      return std::nullopt;
    return QString(*payload().url).remove(QLatin1String("alias:"));
  }
  bool operator==(const MessageEmojiEntity &o) const { return identity() == o.identity(); }
};

} // namespace zarizo
