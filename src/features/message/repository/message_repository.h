#pragma once

#include "features/common/domain/datasource_type.h"
#include "features/message/domain/message_datasource.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>

namespace zarizo {

// The one door between the chat controllers and chat data: each operation
// goes to the source that owns the data (Slack or the local store) and
// answers a Failure or the value; errors are reported through debugLeft.
class MessageRepository {
public:
  using Sources = std::map<DatasourceType, std::shared_ptr<MessageDatasource>>;

  explicit MessageRepository(Sources sources);

  std::shared_ptr<MessageDatasource> datasource(DatasourceType type) const;

  // fetchLocal: the stored lists; else every remote source at once, merged
  // by workspace id (a later source's workspace replaces an earlier one).
  QCoro::Task<Result<MessageChannelFetchMap>>
  fetchChannels(LocalPrefEntity pref, QString userId, std::optional<QList<MessageChannelEntity>> channels,
                bool fetchLocal = false);
  QCoro::Task<Result<Unit>> cacheChannels(ByTeam<MessageChannelEntity> channels,
                                          std::optional<ByTeam<MessageEmojiEntity>> emojis,
                                          std::optional<ByTeam<MessageGroupEntity>> groups,
                                          std::optional<ByTeam<MessageMemberEntity>> members,
                                          QMap<QString, MessageTeamEntity> teams);
  QCoro::Task<Result<QList<MessageMemberEntity>>> fetchMembers(LocalPrefEntity pref, QString teamId,
                                                               QStringList userIds, bool fetchLocal = false);
  QCoro::Task<Result<Unit>> cacheMembers(QList<MessageMemberEntity> members, QString teamId);
  QCoro::Task<Result<QList<MessageGroupEntity>>> fetchGroups(QStringList groupIds, LocalPrefEntity pref,
                                                             QString teamId, bool fetchLocal = false);
  QCoro::Task<Result<Unit>> cacheGroups(QList<MessageGroupEntity> groups, QString teamId);
  QCoro::Task<Result<QList<MessageEmojiEntity>>> fetchEmojis(QStringList names, LocalPrefEntity pref,
                                                             QString teamId, bool fetchLocal = false);
  QCoro::Task<Result<Unit>> cacheEmojis(QList<MessageEmojiEntity> emojis, QString teamId);
  QCoro::Task<Result<QStringList>> fetchMemberIdsFromMpimIds(QStringList ids, LocalPrefEntity pref,
                                                             QString teamId);

  // fetchLocal: the cached page (an empty one when none is stored).
  QCoro::Task<Result<MessageFetchResultEntity>>
  fetchMessages(MessageChannelEntity channel, LocalPrefEntity pref, bool fetchLocal = false,
                std::optional<QString> nextCursor = std::nullopt,
                std::optional<QString> targetMessageId = std::nullopt);
  QCoro::Task<Result<MessageFetchResultEntity>>
  fetchReplies(MessageChannelEntity channel, QString threadTs, LocalPrefEntity pref, bool fetchLocal = false,
               std::optional<QString> nextCursor = std::nullopt);
  // The message as Slack has it now; nothing when Slack no longer has it.
  QCoro::Task<Result<std::optional<MessageEntity>>> fetchMessageAt(MessageChannelEntity channel, QString ts,
                                                                   std::optional<QString> threadTs,
                                                                   LocalPrefEntity pref);
  QCoro::Task<Result<Unit>> cacheMessages(MessageChannelEntity channel, MessageFetchResultEntity page);
  QCoro::Task<Result<Unit>> cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page,
                                         QString threadTs);
  // Every remote source at once: messages joined in source order, next
  // pages merged into nextPageTokens.
  QCoro::Task<Result<MessageFetchResultEntity>>
  fetchMessageForInbox(QList<MessageChannelEntity> channels, std::optional<QDateTime> before,
                       std::optional<QMap<QString, QString>> pageTokens, LocalPrefEntity pref, QString query,
                       std::optional<QDateTime> after, UserEntity user);

  QCoro::Task<Result<MessageEntity>> postMessage(MessageChannelEntity channel, bool isEdit,
                                                 MessageEntity message, LocalPrefEntity pref,
                                                 std::optional<QString> threadTs = std::nullopt);
  // A refused upload is a badRequest failure, like any error.
  QCoro::Task<Result<MessageUploadingTempFileEntity>> getFileUploadUrl(PickedFile file, LocalPrefEntity pref,
                                                                       QString teamId);
  // Shares the uploaded entries (the others are left out).
  QCoro::Task<Result<QList<MessageFileEntity>>>
  postFilesTochannel(QString channelId, QList<MessageUploadingTempFileEntity> entries, MessageEntity message,
                     LocalPrefEntity pref, QString teamId, std::optional<QString> threadId = std::nullopt);
  QCoro::Task<Result<bool>> addReaction(QString channelId, QString name, QString ts, LocalPrefEntity pref,
                                        QString teamId);
  QCoro::Task<Result<bool>> removeReaction(QString channelId, QString name, QString ts, LocalPrefEntity pref,
                                           QString teamId);
  QCoro::Task<Result<bool>> deleteMessage(QString channelId, QString ts, LocalPrefEntity pref,
                                          QString teamId);
  // The backend row first, then Slack's own cursor.
  QCoro::Task<Result<Unit>> setReadCursor(QString channelId, QDateTime readAt,
                                          std::optional<QDateTime> lastMessageAt, LocalPrefEntity pref,
                                          QString teamId, QString userId,
                                          std::optional<QString> readTs = std::nullopt);

  // The relay's refusal comes back as a failure with its text, unreported:
  // the caller decides what it means.
  QCoro::Task<Result<Unit>> attachMessageChangeListener(LocalPrefEntity pref, UserEntity user);
  QCoro::Task<Result<OAuthEntity>> integrate(OAuthType type);

  // Without a local store these answer empty lists.
  QCoro::Task<Result<QList<MessageGroupEntity>>> searchGroups(QString text, QString teamId);
  QCoro::Task<Result<QList<MessageMemberEntity>>> searchMembers(QString text, QString teamId);
  QCoro::Task<Result<QList<MessageEmojiEntity>>> fetchAllEmojis(QString teamId);
  QCoro::Task<Result<Unit>> saveDraft(ChatDraftEntity draft);
  QCoro::Task<Result<std::optional<ChatDraftEntity>>> getDraft(QString channelId, QString teamId,
                                                               std::optional<QString> threadId);

private:
  MessageDatasource &require(DatasourceType type) const;
  std::vector<std::shared_ptr<MessageDatasource>> remoteSources() const;
  Sources sources_;
};

extern const Provider<MessageDatasource> slackMessageDatasourceProvider;
extern const Provider<MessageDatasource> dbMessageDatasourceProvider;
extern const Provider<MessageRepository> messageRepositoryProvider;

} // namespace zarizo
