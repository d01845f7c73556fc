#pragma once

#include "features/message/domain/entities/message_wrapper.h"
#include "features/message/domain/entities/slack/slack_message_channel_entity.h"

#include <QDateTime>

namespace zarizo {

using MessageChannelEntityType = MessageProviderType;

// One conversation of a workspace, with the workspace and the signed-in
// member it belongs to and the name the list shows for it.
class MessageChannelEntity {
public:
  MessageChannelEntity(std::optional<SlackMessageChannelEntity> channel, QString teamId, QString meId,
                       std::optional<QString> customName = std::nullopt);

  static MessageChannelEntity fromJson(const Json &json);
  static MessageChannelEntity fromView(const JsonView &view);
  Json toJson() const;
  // As toJson().dump(), without the tree.
  void writeText(std::string &out) const;

  const std::optional<SlackMessageChannelEntity> &slackChannel() const { return *channel_; }
  MessageChannelEntityType type() const { return MessageProviderType::slack; }
  const QString &teamId() const { return teamId_; }
  const QString &meId() const { return meId_; }
  const std::optional<QString> &customName() const { return customName_; }

  // Throws std::logic_error without a payload or its id.
  QString id() const;
  std::optional<QString> name() const;
  std::optional<QDateTime> createdAt() const;
  std::optional<QDateTime> lastReadAt() const;
  bool isChannel() const;
  bool isMember() const;
  bool isDmWithDeletedUser() const;
  bool hasUnreadMessage() const;
  QString membersNameString() const;

  struct Changes {
    std::optional<QDateTime> lastReadAt{};
    std::optional<QDateTime> lastUpdated{};
    std::optional<qint64> unreadCount{};
  };
  // Throws std::logic_error without a payload.
  MessageChannelEntity copyWith(const Changes &changes) const;
  MessageChannelEntity simplify() const;

  bool operator==(const MessageChannelEntity &o) const { return channel_ == o.channel_; }
  const void *identity() const { return channel_.get(); }

private:
  const SlackMessageChannelEntity &requirePayload() const;

  std::shared_ptr<const std::optional<SlackMessageChannelEntity>> channel_;
  QString teamId_;
  QString meId_;
  std::optional<QString> customName_;
};

} // namespace zarizo
