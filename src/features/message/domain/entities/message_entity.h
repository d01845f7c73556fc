#pragma once

#include "features/message/domain/entities/message_block_entity.h"
#include "features/message/domain/entities/slack/slack_markup.h"
#include "features/message/domain/entities/slack/slack_message_entity.h"
#include "features/message/domain/entities/slack/slack_message_from_html.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace zarizo {

class MessageChannelEntity;
struct PickedFile;

using MessageReactionEntityType = MessageProviderType;
using MessageFileEntityType = MessageProviderType;
using MessageAttachmentEntityType = MessageProviderType;

class MessageReactionEntity : public MessageWrapper<SlackMessageReactionEntity> {
public:
  using MessageWrapper::MessageWrapper;
  MessageReactionEntity(qint64 count, QString name, QStringList users)
      : MessageWrapper(SlackMessageReactionEntity{std::move(name), count, std::move(users)}) {}
  QStringList users() const { return payload().users.value_or(QStringList()); }
  // Slack names the crossed-fingers emoji by an old alias that the catalogue
  // does not know.
  std::optional<QString> displayName() const;
  Json toJson() const {
    return wrapper::write("messageReactionType", "_slackMessageReaction", payload().toJson());
  }
  bool operator==(const MessageReactionEntity &o) const { return identity() == o.identity(); }
};

class MessageFileEntity : public MessageWrapper<SlackMessageFileEntity> {
public:
  using MessageWrapper::MessageWrapper;
  std::optional<QString> filetype() const;
  bool isImage() const;
  bool isVideo() const;
  bool isAudio() const;
  Json toJson() const { return wrapper::write("messageFileType", "_slackMessageFile", payload().toJson()); }
  bool operator==(const MessageFileEntity &o) const { return identity() == o.identity(); }
};

// Whether a picked file previews as an image or a video, by its extension.
bool pickedFileIsImage(const PickedFile &file);
bool pickedFileIsVideo(const PickedFile &file);

class MessageAttachmentEntity : public MessageWrapper<SlackMessageAttachmentEntity> {
public:
  using MessageWrapper::MessageWrapper;
  std::optional<QString> text() const { return payload().text; }
  Json toJson() const {
    return wrapper::write("messageAttachmentType", "_slackMessageAttachment", payload().toJson());
  }
  bool operator==(const MessageAttachmentEntity &o) const { return identity() == o.identity(); }
};

class MessageEntity : public MessageWrapper<SlackMessageEntity> {
public:
  explicit MessageEntity(SlackMessageEntity message, std::optional<QString> pageToken = std::nullopt,
                         std::optional<QDateTime> replyReadAt = std::nullopt,
                         std::optional<QStringList> replyIds = std::nullopt)
      : MessageWrapper(std::move(message)) {
    if (pageToken || replyReadAt || replyIds)
      extras_ = std::make_shared<const Extras>(
          Extras{std::move(pageToken), std::move(replyReadAt), std::move(replyIds)});
  }

  static MessageEntity fromJson(const Json &json);
  // The compose editor's HTML as a local temporary message.
  static MessageEntity fromHtml(const SlackMessageFromHtmlArgs &args) {
    return MessageEntity(slackMessageFromHtml(args));
  }
  // Only the tag and the payload: the in-memory fields are not stored.
  Json toJson() const { return wrapper::write("type", "_slackMessage", payload().toJson()); }

  std::optional<QString> text() const { return payload().text; }
  std::optional<QString> threadId() const { return payload().threadTs; }
  const std::optional<QString> &pageToken() const { return extras().pageToken; }
  const std::optional<QDateTime> &replyReadAt() const { return extras().replyReadAt; }
  QStringList replyIds() const { return extras().replyIds.value_or(QStringList()); }

  // Times of ts and latest_reply; throw JsonFormatError for a text that is
  // not a decimal timestamp.
  std::optional<QDateTime> createdAt() const;
  std::optional<QDateTime> createdAtMiliseconds() const;
  std::optional<QDateTime> latestReplyAtMiliSeconds() const;

  QList<MessageReactionEntity> reactions() const;
  QList<MessageFileEntity> files() const;
  QList<MessageFileEntity> imageFiles() const;
  QList<MessageFileEntity> videoFiles() const;
  QList<MessageFileEntity> audioFiles() const;
  QList<MessageFileEntity> extraFiles() const;
  QList<MessageAttachmentEntity> attachments() const;
  QList<MessageBlockEntity> blocks() const;
  QStringList replyUsers() const { return payload().replyUsers.value_or(QStringList()); }

  bool isMyMessage(const MessageChannelEntity &channel) const;

  // The message view's HTML (the editor's with context.forEdit).
  QString toHtml(const MessageChannelEntity &channel, const SlackMarkupContext &context) const;
  QMap<QString, QStringList> getUserGroupEmojiIds() const;
  bool isUserTagged(const QList<MessageGroupEntity> &groups, const QList<MessageMemberEntity> &members,
                    const QString &userId) const;
  // The plain text of previews and the inbox, character references decoded.
  QString toSnippet(const MessageChannelEntity &channel, const SlackMarkupContext &context) const;

  struct Changes {
    Patch<QString> latestReply{};
    std::optional<QList<MessageReactionEntity>> reactions{};
    Patch<qint64> replyCount{};
    std::optional<QStringList> replyIds{};
    std::optional<QDateTime> replyReadAt{};
    std::optional<QStringList> replyUsers{};
    Patch<qint64> replyUsersCount{};
  };
  MessageEntity copyWith(const Changes &changes) const;

  bool operator==(const MessageEntity &o) const { return identity() == o.identity(); }

private:
  // The in-memory fields, shared like the payload and absent when all are
  // empty: a page republished after one change copies two pointers per
  // message.
  struct Extras {
    std::optional<QString> pageToken;
    std::optional<QDateTime> replyReadAt;
    std::optional<QStringList> replyIds;
  };
  const Extras &extras() const {
    static const Extras none;
    return extras_ ? *extras_ : none;
  }
  std::shared_ptr<const Extras> extras_;
};

} // namespace zarizo
