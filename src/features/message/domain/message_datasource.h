#pragma once

// What both chat sources (Slack and the local store) answer to. Sources
// throw; the repository turns every error into a Failure. An operation a
// source does not serve throws MessageDatasourceUnserved, so a routing slip
// shows up as a failure rather than as an empty answer.

#include "features/auth/domain/user_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/message_state_entities.h"
#include "features/message/domain/entities/state/message_fetch_result_entity.h"
#include "features/message/domain/entities/state/message_uploading_temp_file_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "features/preference/domain/o_auth_entity.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace zarizo {

class MessageDatasourceUnserved : public std::logic_error {
public:
  explicit MessageDatasourceUnserved(const char *operation)
      : std::logic_error(std::string("this chat source does not serve ") + operation) {}
};

// Workspace id -> that workspace's lists.
using MessageChannelFetchMap = QMap<QString, MessageChannelFetchResultEntity>;
template <class T> using ByTeam = QMap<QString, QList<T>>;

class MessageDatasource {
public:
  virtual ~MessageDatasource() = default;

  // --- conversations, members, groups, emojis -------------------------------
  virtual QCoro::Task<MessageChannelFetchMap> fetchChannels(LocalPrefEntity, QString /*userId*/,
                                                            std::optional<QList<MessageChannelEntity>>) {
    throw MessageDatasourceUnserved("fetchChannels");
    co_return {};
  }
  virtual QCoro::Task<void> cacheChannels(ByTeam<MessageChannelEntity>,
                                          std::optional<ByTeam<MessageEmojiEntity>>,
                                          std::optional<ByTeam<MessageGroupEntity>>,
                                          std::optional<ByTeam<MessageMemberEntity>>,
                                          QMap<QString, MessageTeamEntity>) {
    throw MessageDatasourceUnserved("cacheChannels");
    co_return;
  }
  virtual QCoro::Task<QStringList> fetchMemberIdsFromMpimIds(QStringList, LocalPrefEntity,
                                                             QString /*teamId*/) {
    throw MessageDatasourceUnserved("fetchMemberIdsFromMpimIds");
    co_return {};
  }
  virtual QCoro::Task<QList<MessageMemberEntity>> fetchMembers(LocalPrefEntity, QString /*teamId*/,
                                                               QStringList /*userIds*/) {
    throw MessageDatasourceUnserved("fetchMembers");
    co_return {};
  }
  virtual QCoro::Task<QList<MessageGroupEntity>> fetchGroups(QStringList, LocalPrefEntity,
                                                             QString /*teamId*/) {
    throw MessageDatasourceUnserved("fetchGroups");
    co_return {};
  }
  virtual QCoro::Task<QList<MessageEmojiEntity>> fetchEmojis(QStringList, LocalPrefEntity,
                                                             QString /*teamId*/) {
    throw MessageDatasourceUnserved("fetchEmojis");
    co_return {};
  }
  virtual QCoro::Task<void> cacheMembers(QList<MessageMemberEntity>, QString /*teamId*/) {
    throw MessageDatasourceUnserved("cacheMembers");
    co_return;
  }
  virtual QCoro::Task<void> cacheGroups(QList<MessageGroupEntity>, QString /*teamId*/) {
    throw MessageDatasourceUnserved("cacheGroups");
    co_return;
  }
  virtual QCoro::Task<void> cacheEmojis(QList<MessageEmojiEntity>, QString /*teamId*/) {
    throw MessageDatasourceUnserved("cacheEmojis");
    co_return;
  }
  virtual QCoro::Task<QList<MessageEmojiEntity>> fetchAllEmojisFromTeam(QString /*teamId*/) {
    throw MessageDatasourceUnserved("fetchAllEmojisFromTeam");
    co_return {};
  }
  virtual QCoro::Task<QList<MessageMemberEntity>> searchMembers(QString /*text*/, QString /*teamId*/) {
    throw MessageDatasourceUnserved("searchMembers");
    co_return {};
  }
  virtual QCoro::Task<QList<MessageGroupEntity>> searchGroups(QString /*text*/, QString /*teamId*/) {
    throw MessageDatasourceUnserved("searchGroups");
    co_return {};
  }

  // --- pages ----------------------------------------------------------------
  // targetId: the ts a page is to be loaded around.
  virtual QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity,
                                                              std::optional<QString> /*cursor*/,
                                                              LocalPrefEntity,
                                                              std::optional<QString> /*targetId*/) {
    throw MessageDatasourceUnserved("fetchMessages");
    co_return {};
  }
  virtual QCoro::Task<MessageFetchResultEntity> fetchReplies(MessageChannelEntity,
                                                             std::optional<QString> /*cursor*/,
                                                             QString /*threadTs*/, LocalPrefEntity) {
    throw MessageDatasourceUnserved("fetchReplies");
    co_return {};
  }
  // The message at ts as Slack has it now (a reply when threadTs is another
  // message's ts); nothing when Slack no longer has it.
  virtual QCoro::Task<std::optional<MessageEntity>>
  fetchMessageAt(MessageChannelEntity, QString /*ts*/, std::optional<QString> /*threadTs*/, LocalPrefEntity) {
    throw MessageDatasourceUnserved("fetchMessageAt");
    co_return std::nullopt;
  }
  virtual QCoro::Task<void> cacheMessages(MessageChannelEntity, MessageFetchResultEntity) {
    throw MessageDatasourceUnserved("cacheMessages");
    co_return;
  }
  virtual QCoro::Task<void> cacheReplies(MessageChannelEntity, MessageFetchResultEntity,
                                         QString /*threadTs*/) {
    throw MessageDatasourceUnserved("cacheReplies");
    co_return;
  }
  // pageTokens: "cm"/"dm" + workspace id -> the search page to read next.
  virtual QCoro::Task<MessageFetchResultEntity>
  fetchMessageForInbox(QList<MessageChannelEntity>, std::optional<QDateTime> /*before*/,
                       std::optional<QMap<QString, QString>> /*pageTokens*/, LocalPrefEntity,
                       QString /*query*/, std::optional<QDateTime> /*after*/, UserEntity) {
    throw MessageDatasourceUnserved("fetchMessageForInbox");
    co_return {};
  }

  // --- writes ---------------------------------------------------------------
  virtual QCoro::Task<MessageEntity> postMessage(MessageChannelEntity, bool /*isEdit*/, MessageEntity,
                                                 LocalPrefEntity, std::optional<QString> /*threadTs*/) {
    throw MessageDatasourceUnserved("postMessage");
    co_return MessageEntity(SlackMessageEntity{});
  }
  // Nothing when the upload host refused the bytes.
  virtual QCoro::Task<std::optional<MessageUploadingTempFileEntity>>
  uploadFileToServer(PickedFile, LocalPrefEntity, QString /*teamId*/) {
    throw MessageDatasourceUnserved("uploadFileToServer");
    co_return std::nullopt;
  }
  virtual QCoro::Task<QList<MessageFileEntity>>
  postFilesToChannel(QString /*channelId*/, QList<MessageUploadingTempFileEntity>, MessageEntity,
                     LocalPrefEntity, QString /*teamId*/, std::optional<QString> /*threadTs*/) {
    throw MessageDatasourceUnserved("postFilesToChannel");
    co_return {};
  }
  virtual QCoro::Task<bool> addReaction(QString /*channelId*/, QString /*name*/, QString /*ts*/,
                                        LocalPrefEntity, QString /*teamId*/) {
    throw MessageDatasourceUnserved("addReaction");
    co_return false;
  }
  virtual QCoro::Task<bool> removeReaction(QString /*channelId*/, QString /*name*/, QString /*ts*/,
                                           LocalPrefEntity, QString /*teamId*/) {
    throw MessageDatasourceUnserved("removeReaction");
    co_return false;
  }
  virtual QCoro::Task<bool> deleteMessage(QString /*channelId*/, QString /*ts*/, LocalPrefEntity,
                                          QString /*teamId*/) {
    throw MessageDatasourceUnserved("deleteMessage");
    co_return false;
  }
  // readTs: the ts of the message read up to, when the cursor is one: Slack
  // is told that text (a time keeps milliseconds only).
  virtual QCoro::Task<void> setReadCursor(QString /*channelId*/, QDateTime /*readAt*/,
                                          std::optional<QDateTime> /*lastMessageAt*/, LocalPrefEntity,
                                          QString /*teamId*/, QString /*userId*/,
                                          std::optional<QString> /*readTs*/ = std::nullopt) {
    throw MessageDatasourceUnserved("setReadCursor");
    co_return;
  }

  // --- workspaces -----------------------------------------------------------
  virtual QCoro::Task<void> attachMessageChangeListener(LocalPrefEntity, UserEntity) {
    throw MessageDatasourceUnserved("attachMessageChangeListener");
    co_return;
  }
  virtual QCoro::Task<std::optional<OAuthEntity>> integrate() {
    throw MessageDatasourceUnserved("integrate");
    co_return std::nullopt;
  }

  // --- drafts ---------------------------------------------------------------
  virtual QCoro::Task<void> saveDraft(ChatDraftEntity) {
    throw MessageDatasourceUnserved("saveDraft");
    co_return;
  }
  virtual QCoro::Task<std::optional<ChatDraftEntity>> getDraft(QString /*teamId*/, QString /*channelId*/,
                                                               std::optional<QString> /*threadId*/) {
    throw MessageDatasourceUnserved("getDraft");
    co_return std::nullopt;
  }
};

} // namespace zarizo
