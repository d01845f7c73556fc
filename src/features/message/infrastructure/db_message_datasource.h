#pragma once

#include "features/message/domain/message_datasource.h"

#include <functional>
#include <map>

namespace zarizo {

class LocalDb;

// The local chat store: conversations, workspaces, members, user groups and
// custom emojis in the chat tables, drafts in their own table, and the last
// page of each conversation and thread in the key-value cache. A stored
// value that does not decode fails the read.
class DbMessageDatasource final : public MessageDatasource {
public:
  explicit DbMessageDatasource(std::function<LocalDb &()> db);

  static QString messageListKey(const QString &channelId) {
    return QStringLiteral("message_list_") + channelId;
  }
  static QString replyListKey(const QString &channelId, const QString &threadTs) {
    return QStringLiteral("message_list_reply_") + channelId + QLatin1Char('_') + threadTs;
  }
  // team, "-", channel, "-", thread ("null" without one).
  static QString draftId(const QString &teamId, const QString &channelId,
                         const std::optional<QString> &threadId);

  QCoro::Task<MessageChannelFetchMap>
  fetchChannels(LocalPrefEntity pref, QString userId,
                std::optional<QList<MessageChannelEntity>> channels) override;
  QCoro::Task<void> cacheChannels(ByTeam<MessageChannelEntity> channels,
                                  std::optional<ByTeam<MessageEmojiEntity>> emojis,
                                  std::optional<ByTeam<MessageGroupEntity>> groups,
                                  std::optional<ByTeam<MessageMemberEntity>> members,
                                  QMap<QString, MessageTeamEntity> teams) override;
  QCoro::Task<void> cacheMembers(QList<MessageMemberEntity> members, QString teamId) override;
  QCoro::Task<void> cacheGroups(QList<MessageGroupEntity> groups, QString teamId) override;
  QCoro::Task<void> cacheEmojis(QList<MessageEmojiEntity> emojis, QString teamId) override;
  QCoro::Task<QList<MessageMemberEntity>> fetchMembers(LocalPrefEntity pref, QString teamId,
                                                       QStringList userIds) override;
  QCoro::Task<QList<MessageGroupEntity>> fetchGroups(QStringList ids, LocalPrefEntity pref,
                                                     QString teamId) override;
  QCoro::Task<QList<MessageEmojiEntity>> fetchEmojis(QStringList names, LocalPrefEntity pref,
                                                     QString teamId) override;
  QCoro::Task<QList<MessageEmojiEntity>> fetchAllEmojisFromTeam(QString teamId) override;
  // Names that begin with the text; "%" and "_" in it are plain characters.
  QCoro::Task<QList<MessageMemberEntity>> searchMembers(QString text, QString teamId) override;
  QCoro::Task<QList<MessageGroupEntity>> searchGroups(QString text, QString teamId) override;

  QCoro::Task<void> cacheMessages(MessageChannelEntity channel, MessageFetchResultEntity page) override;
  QCoro::Task<void> cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page,
                                 QString threadTs) override;
  QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity channel,
                                                      std::optional<QString> cursor, LocalPrefEntity pref,
                                                      std::optional<QString> targetId) override;
  QCoro::Task<MessageFetchResultEntity> fetchReplies(MessageChannelEntity channel,
                                                     std::optional<QString> cursor, QString threadTs,
                                                     LocalPrefEntity pref) override;

  // Writes every column, so a draft saved without an editing id clears the
  // one an earlier save left.
  QCoro::Task<void> saveDraft(ChatDraftEntity draft) override;
  QCoro::Task<std::optional<ChatDraftEntity>> getDraft(QString teamId, QString channelId,
                                                       std::optional<QString> threadId) override;

private:
  QCoro::Task<MessageFetchResultEntity> readPage(QString key);
  QCoro::Task<void> writePage(QString key, QString text);
  std::function<LocalDb &()> db_;
  // The text each page was last written with: the key-value cache answers a
  // read only from what its queued writes already landed, and a page read to
  // be edited must start from the latest one, whoever wrote it.
  std::map<QString, QString> written_;
};

} // namespace zarizo
