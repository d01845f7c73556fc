#include "features/message/domain/entities/message_entity.h"

#include "features/common/utils/picked_file.h"
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/slack/slack_message_entity_extension.h"
#include "features/message/domain/entities/slack_time.h"
#include "platform/web/html_entities.h"

#include <QMimeDatabase>

#include <initializer_list>

namespace zarizo {

namespace {

const std::initializer_list<const char *> kImageExtensions = {
    "apng", "png", "avif", "gif", "jpg", "jpeg", "jfif", "pjpeg", "pjp", "svg", "webp", "bmp", "ico", "cur"};
const std::initializer_list<const char *> kVideoExtensions = {
    "webm", "mkv", "flv", "vob", "ogv", "ogg", "rrc", "gifv", "mng", "mov",  "avi", "qt",  "wmv",
    "yuv",  "rm",  "asf", "amv", "mp4", "m4p", "m4v", "mpg",  "mp2", "mpeg", "mpe", "mpv", "m4v",
    "svi",  "3gp", "3g2", "mxf", "roq", "nsv", "flv", "f4v",  "f4p", "f4a",  "f4b", "mod"};
const std::initializer_list<const char *> kAudioExtensions = {
    "wav", "bwf", "raw", "aiff", "flac", "m4a",  "pac", "tta", "wv",  "ast",
    "aac", "mp3", "amr", "s3m",  "3gp",  "act",  "au",  "dct", "dss", "gsm",
    "m4p", "mmf", "mpc", "ogg",  "oga",  "opus", "ra",  "sln", "vox"};

bool fileIsKind(const SlackMessageFileEntity &file, std::optional<QString> filetype, const char *mimeWord,
                const std::initializer_list<const char *> &extensions) {
  const QString path =
      file.name && file.name->contains(u'.') ? *file.name : file.urlPrivate.value_or(QString());
  if (file.mimetype && !file.mimetype->isEmpty())
    return file.mimetype->contains(QLatin1String(mimeWord));
  const QString type = filetype.value_or(QString()).toLower();
  const QString lowerPath = path.toLower();
  for (const char *ext : extensions) {
    const QLatin1String e(ext);
    if (filetype && type.contains(e))
      return true;
    if (lowerPath.contains(QLatin1Char('.') + e))
      return true;
  }
  return false;
}

bool pickedMimeContains(const PickedFile &file, QLatin1String word) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(file.name, QMimeDatabase::MatchExtension);
  return type.isValid() && !type.isDefault() && type.name().contains(word);
}

} // namespace

std::optional<QString> MessageReactionEntity::displayName() const {
  if (!payload().name)
    return std::nullopt;
  QString name = *payload().name;
  return name.replace(QLatin1String("crossed_fingers:"),
                      QLatin1String("hand_with_index_and_middle_fingers_crossed"));
}

std::optional<QString> MessageFileEntity::filetype() const {
  const auto &t = payload().filetype;
  if (!t || t->isEmpty())
    return std::nullopt;
  return t;
}
bool MessageFileEntity::isImage() const {
  return fileIsKind(payload(), filetype(), "image", kImageExtensions);
}
bool MessageFileEntity::isVideo() const {
  return fileIsKind(payload(), filetype(), "video", kVideoExtensions);
}
bool MessageFileEntity::isAudio() const {
  return fileIsKind(payload(), filetype(), "audio", kAudioExtensions);
}

bool pickedFileIsImage(const PickedFile &file) {
  return pickedMimeContains(file, QLatin1String("image"));
}
bool pickedFileIsVideo(const PickedFile &file) {
  return pickedMimeContains(file, QLatin1String("video"));
}

MessageEntity MessageEntity::fromJson(const Json &json) {
  return MessageEntity(SlackMessageEntity::fromJson(wrapper::payloadOf(json, "_slackMessage")));
}

std::optional<QDateTime> MessageEntity::createdAt() const {
  return slackTsTime(payload().ts, false);
}
std::optional<QDateTime> MessageEntity::createdAtMiliseconds() const {
  return slackTsTime(payload().ts, true);
}
std::optional<QDateTime> MessageEntity::latestReplyAtMiliSeconds() const {
  return slackTsTime(payload().latestReply, true);
}

QList<MessageReactionEntity> MessageEntity::reactions() const {
  QList<MessageReactionEntity> out;
  for (const auto &r : payload().reactions.value_or(QList<SlackMessageReactionEntity>()))
    out.push_back(MessageReactionEntity(r));
  return out;
}

QList<MessageFileEntity> MessageEntity::files() const {
  QList<MessageFileEntity> out;
  for (const auto &f : payload().files.value_or(QList<SlackMessageFileEntity>()))
    out.push_back(MessageFileEntity(f));
  return out;
}

QList<MessageFileEntity> MessageEntity::imageFiles() const {
  QList<MessageFileEntity> out;
  for (const auto &f : files())
    if (f.isImage())
      out.push_back(f);
  return out;
}
QList<MessageFileEntity> MessageEntity::videoFiles() const {
  QList<MessageFileEntity> out;
  for (const auto &f : files())
    if (f.isVideo())
      out.push_back(f);
  return out;
}
QList<MessageFileEntity> MessageEntity::audioFiles() const {
  QList<MessageFileEntity> out;
  for (const auto &f : files())
    if (f.isAudio())
      out.push_back(f);
  return out;
}
QList<MessageFileEntity> MessageEntity::extraFiles() const {
  QList<MessageFileEntity> out;
  for (const auto &f : files())
    if (!f.isImage() && !f.isVideo() && !f.isAudio())
      out.push_back(f);
  return out;
}

QList<MessageAttachmentEntity> MessageEntity::attachments() const {
  QList<MessageAttachmentEntity> out;
  for (const auto &a : payload().attachments.value_or(QList<SlackMessageAttachmentEntity>()))
    out.push_back(MessageAttachmentEntity(a));
  return out;
}

QList<MessageBlockEntity> MessageEntity::blocks() const {
  QList<MessageBlockEntity> out;
  for (const auto &b : payload().blocks.value_or(QList<SlackMessageBlockEntity>()))
    out.push_back(MessageBlockEntity(b));
  return out;
}

bool MessageEntity::isMyMessage(const MessageChannelEntity &channel) const {
  return payload().user && *payload().user == channel.meId();
}

QString MessageEntity::toHtml(const MessageChannelEntity &channel, const SlackMarkupContext &context) const {
  return slackMessageToHtml(payload(), channel, context);
}

QString MessageEntity::toSnippet(const MessageChannelEntity &channel,
                                 const SlackMarkupContext &context) const {
  return decodeHtmlCharacterReferences(slackMessageToSnippet(payload(), channel, context));
}

QMap<QString, QStringList> MessageEntity::getUserGroupEmojiIds() const {
  return slackMessageUserGroupEmojiIds(payload());
}

bool MessageEntity::isUserTagged(const QList<MessageGroupEntity> &groups,
                                 const QList<MessageMemberEntity> &members, const QString &userId) const {
  return slackMessageIsUserTagged(payload(), groups, members, userId);
}

MessageEntity MessageEntity::copyWith(const Changes &c) const {
  SlackMessageEntity next = payload();
  next.latestReply = c.latestReply.apply(next.latestReply);
  next.replyCount = c.replyCount.apply(next.replyCount).value_or(0);
  next.replyUsersCount = c.replyUsersCount.apply(next.replyUsersCount);
  next.replyUsers = c.replyUsers ? *c.replyUsers : replyUsers();
  if (c.reactions) {
    QList<SlackMessageReactionEntity> raw;
    for (const auto &r : *c.reactions)
      raw.push_back(r.payload());
    next.reactions = raw;
  } else {
    next.reactions = next.reactions.value_or(QList<SlackMessageReactionEntity>());
  }
  return MessageEntity(std::move(next), std::nullopt, c.replyReadAt ? c.replyReadAt : replyReadAt(),
                       c.replyIds ? c.replyIds : extras().replyIds);
}

} // namespace zarizo
