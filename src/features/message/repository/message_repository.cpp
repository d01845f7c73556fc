#include "features/message/repository/message_repository.h"

#include "config/core/providers.h"
#include "features/common/api/account_connector.h"
#include "features/common/errors/error_reporting.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "features/message/infrastructure/slack_message_datasource.h"
#include "features/preference/application/provider_accounts.h"

#include <QNetworkAccessManager>

namespace zarizo {

namespace {

std::optional<DatasourceType> datasourceTypeOf(OAuthType type) {
  switch (type) {
  case OAuthType::google:
    return DatasourceType::google;
  case OAuthType::apple:
    return DatasourceType::apple;
  case OAuthType::microsoft:
    return DatasourceType::microsoft;
  case OAuthType::slack:
    return DatasourceType::slack;
  case OAuthType::discord:
    return DatasourceType::discord;
  }
  return std::nullopt;
}

template <class T> QCoro::Task<std::vector<T>> joinAllOf(std::vector<QCoro::Task<T>> tasks) {
  std::vector<T> out;
  std::exception_ptr failure;
  for (auto &task : tasks) {
    try {
      out.push_back(co_await std::move(task));
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  if (failure)
    std::rethrow_exception(failure);
  co_return out;
}

} // namespace

MessageRepository::MessageRepository(Sources sources) : sources_(std::move(sources)) {}

std::shared_ptr<MessageDatasource> MessageRepository::datasource(DatasourceType type) const {
  const auto it = sources_.find(type);
  return it == sources_.end() ? nullptr : it->second;
}

MessageDatasource &MessageRepository::require(DatasourceType type) const {
  const std::shared_ptr<MessageDatasource> source = datasource(type);
  if (!source)
    throw std::logic_error(type == DatasourceType::localStore ? "no local chat store" : "no Slack chat source");
  return *source;
}

std::vector<std::shared_ptr<MessageDatasource>> MessageRepository::remoteSources() const {
  std::vector<std::shared_ptr<MessageDatasource>> out;
  for (DatasourceType type : remoteDatasourceTypes)
    if (auto source = datasource(type))
      out.push_back(std::move(source));
  return out;
}

QCoro::Task<Result<MessageChannelFetchMap>>
MessageRepository::fetchChannels(LocalPrefEntity pref, QString userId,
                                 std::optional<QList<MessageChannelEntity>> channels, bool fetchLocal) {
  try {
    if (fetchLocal) {
      MessageChannelFetchMap stored = co_await require(DatasourceType::localStore).fetchChannels(pref, userId, channels);
      co_return stored;
    }
    std::vector<QCoro::Task<MessageChannelFetchMap>> reads;
    const auto sources = remoteSources();
    for (const auto &source : sources)
      reads.push_back(source->fetchChannels(pref, userId, channels));
    const std::vector<MessageChannelFetchMap> answers = co_await joinAllOf(std::move(reads));
    MessageChannelFetchMap merged;
    for (const MessageChannelFetchMap &answer : answers)
      for (auto it = answer.cbegin(); it != answer.cend(); ++it)
        merged.insert(it.key(), it.value());
    co_return merged;
  } catch (...) {
    co_return Utils::debugLeft<MessageChannelFetchMap>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheChannels(ByTeam<MessageChannelEntity> channels,
                                                           std::optional<ByTeam<MessageEmojiEntity>> emojis,
                                                           std::optional<ByTeam<MessageGroupEntity>> groups,
                                                           std::optional<ByTeam<MessageMemberEntity>> members,
                                                           QMap<QString, MessageTeamEntity> teams) {
  try {
    co_await require(DatasourceType::localStore).cacheChannels(channels, emojis, groups, members, teams);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageMemberEntity>>> MessageRepository::fetchMembers(LocalPrefEntity pref, QString teamId,
                                                                                QStringList userIds,
                                                                                bool fetchLocal) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    QList<MessageMemberEntity> members = co_await source.fetchMembers(pref, teamId, userIds);
    co_return members;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageMemberEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheMembers(QList<MessageMemberEntity> members, QString teamId) {
  try {
    co_await require(DatasourceType::localStore).cacheMembers(members, teamId);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageGroupEntity>>> MessageRepository::fetchGroups(QStringList groupIds,
                                                                              LocalPrefEntity pref, QString teamId,
                                                                              bool fetchLocal) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    QList<MessageGroupEntity> groups = co_await source.fetchGroups(groupIds, pref, teamId);
    co_return groups;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageGroupEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheGroups(QList<MessageGroupEntity> groups, QString teamId) {
  try {
    co_await require(DatasourceType::localStore).cacheGroups(groups, teamId);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageEmojiEntity>>> MessageRepository::fetchEmojis(QStringList names, LocalPrefEntity pref,
                                                                              QString teamId, bool fetchLocal) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    QList<MessageEmojiEntity> emojis = co_await source.fetchEmojis(names, pref, teamId);
    co_return emojis;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageEmojiEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheEmojis(QList<MessageEmojiEntity> emojis, QString teamId) {
  try {
    co_await require(DatasourceType::localStore).cacheEmojis(emojis, teamId);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QStringList>> MessageRepository::fetchMemberIdsFromMpimIds(QStringList ids, LocalPrefEntity pref,
                                                                              QString teamId) {
  try {
    QStringList found = co_await require(DatasourceType::slack).fetchMemberIdsFromMpimIds(ids, pref, teamId);
    co_return found;
  } catch (...) {
    co_return Utils::debugLeft<QStringList>(std::current_exception());
  }
}

QCoro::Task<Result<MessageFetchResultEntity>>
MessageRepository::fetchMessages(MessageChannelEntity channel, LocalPrefEntity pref, bool fetchLocal,
                                 std::optional<QString> nextCursor, std::optional<QString> targetMessageId) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    MessageFetchResultEntity page = co_await source.fetchMessages(channel, nextCursor, pref, targetMessageId);
    co_return page;
  } catch (...) {
    co_return Utils::debugLeft<MessageFetchResultEntity>(std::current_exception());
  }
}

QCoro::Task<Result<MessageFetchResultEntity>> MessageRepository::fetchReplies(MessageChannelEntity channel,
                                                                              QString threadTs, LocalPrefEntity pref,
                                                                              bool fetchLocal,
                                                                              std::optional<QString> nextCursor) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    MessageFetchResultEntity page = co_await source.fetchReplies(channel, nextCursor, threadTs, pref);
    co_return page;
  } catch (...) {
    co_return Utils::debugLeft<MessageFetchResultEntity>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheMessages(MessageChannelEntity channel,
                                                           MessageFetchResultEntity page) {
  try {
    co_await require(DatasourceType::localStore).cacheMessages(channel, page);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page,
                                                          QString threadTs) {
  try {
    co_await require(DatasourceType::localStore).cacheReplies(channel, page, threadTs);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<MessageFetchResultEntity>>
MessageRepository::fetchMessageForInbox(QList<MessageChannelEntity> channels, std::optional<QDateTime> before,
                                        std::optional<QMap<QString, QString>> pageTokens, LocalPrefEntity pref,
                                        QString query, std::optional<QDateTime> after, UserEntity user) {
  try {
    std::vector<QCoro::Task<MessageFetchResultEntity>> reads;
    const auto sources = remoteSources();
    for (const auto &source : sources)
      reads.push_back(source->fetchMessageForInbox(channels, before, pageTokens, pref, query, after, user));
    const std::vector<MessageFetchResultEntity> answers = co_await joinAllOf(std::move(reads));
    MessageFetchResultEntity merged;
    merged.hasMore = false;
    for (const MessageFetchResultEntity &answer : answers) {
      merged.messages += answer.messages;
      if (answer.nextPageTokens) {
        if (!merged.nextPageTokens)
          merged.nextPageTokens.emplace();
        for (auto it = answer.nextPageTokens->cbegin(); it != answer.nextPageTokens->cend(); ++it)
          merged.nextPageTokens->insert(it.key(), it.value());
      }
      if (answer.isRateLimited.value_or(false))
        merged.isRateLimited = true;
    }
    co_return merged;
  } catch (...) {
    co_return Utils::debugLeft<MessageFetchResultEntity>(std::current_exception());
  }
}

QCoro::Task<Result<MessageEntity>> MessageRepository::postMessage(MessageChannelEntity channel, bool isEdit,
                                                                  MessageEntity message, LocalPrefEntity pref,
                                                                  std::optional<QString> threadTs) {
  try {
    MessageEntity posted = co_await require(DatasourceType::slack).postMessage(channel, isEdit, message, pref, threadTs);
    co_return posted;
  } catch (...) {
    co_return Utils::debugLeft<MessageEntity>(std::current_exception());
  }
}

QCoro::Task<Result<MessageUploadingTempFileEntity>> MessageRepository::getFileUploadUrl(PickedFile file,
                                                                                        LocalPrefEntity pref,
                                                                                        QString teamId) {
  try {
    std::optional<MessageUploadingTempFileEntity> uploaded =
        co_await require(DatasourceType::slack).uploadFileToServer(file, pref, teamId);
    if (!uploaded)
      throw std::runtime_error("the upload host refused the file");
    co_return *std::move(uploaded);
  } catch (...) {
    co_return Utils::debugLeft<MessageUploadingTempFileEntity>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageFileEntity>>>
MessageRepository::postFilesTochannel(QString channelId, QList<MessageUploadingTempFileEntity> entries,
                                      MessageEntity message, LocalPrefEntity pref, QString teamId,
                                      std::optional<QString> threadId) {
  try {
    QList<MessageUploadingTempFileEntity> uploaded;
    for (const MessageUploadingTempFileEntity &entry : entries)
      if (entry.isSuccess.value_or(false) && entry.fileId)
        uploaded.append(entry);
    QList<MessageFileEntity> shared =
        co_await require(DatasourceType::slack).postFilesToChannel(channelId, uploaded, message, pref, teamId, threadId);
    co_return shared;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageFileEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MessageRepository::addReaction(QString channelId, QString name, QString ts,
                                                         LocalPrefEntity pref, QString teamId) {
  try {
    const bool ok = co_await require(DatasourceType::slack).addReaction(channelId, name, ts, pref, teamId);
    co_return ok;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MessageRepository::removeReaction(QString channelId, QString name, QString ts,
                                                            LocalPrefEntity pref, QString teamId) {
  try {
    const bool ok = co_await require(DatasourceType::slack).removeReaction(channelId, name, ts, pref, teamId);
    co_return ok;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MessageRepository::deleteMessage(QString channelId, QString ts, LocalPrefEntity pref,
                                                           QString teamId) {
  try {
    const bool ok = co_await require(DatasourceType::slack).deleteMessage(channelId, ts, pref, teamId);
    co_return ok;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::setReadCursor(QString channelId, QDateTime readAt,
                                                           std::optional<QDateTime> lastMessageAt,
                                                           LocalPrefEntity pref, QString teamId, QString userId) {
  try {
    co_await require(DatasourceType::slack).setReadCursor(channelId, readAt, lastMessageAt, pref, teamId, userId);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::attachMessageChangeListener(LocalPrefEntity pref, UserEntity user) {
  std::optional<QString> error;
  try {
    std::vector<QCoro::Task<void>> calls;
    const auto sources = remoteSources();
    for (const auto &source : sources)
      calls.push_back(source->attachMessageChangeListener(pref, user));
    std::exception_ptr failure;
    for (auto &c : calls) {
      try {
        co_await std::move(c);
      } catch (...) {
        if (!failure)
          failure = std::current_exception();
      }
    }
    if (failure)
      std::rethrow_exception(failure);
  } catch (...) {
    error = Utils::errorText(std::current_exception());
  }
  if (error)
    co_return Failure::badRequest(StackTrace::current(), *error);
  co_return Unit{};
}

QCoro::Task<Result<OAuthEntity>> MessageRepository::integrate(OAuthType type) {
  try {
    const std::optional<DatasourceType> kind = datasourceTypeOf(type);
    std::shared_ptr<MessageDatasource> source = kind ? datasource(*kind) : nullptr;
    if (!source)
      throw std::runtime_error("no chat source connects this provider");
    std::optional<OAuthEntity> account = co_await source->integrate();
    if (!account)
      throw std::runtime_error("the connection ended without an account");
    co_return *std::move(account);
  } catch (...) {
    co_return Utils::debugLeft<OAuthEntity>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageGroupEntity>>> MessageRepository::searchGroups(QString text, QString teamId) {
  try {
    auto source = datasource(DatasourceType::localStore);
    if (!source)
      co_return QList<MessageGroupEntity>();
    QList<MessageGroupEntity> found = co_await source->searchGroups(text, teamId);
    co_return found;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageGroupEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageMemberEntity>>> MessageRepository::searchMembers(QString text, QString teamId) {
  try {
    auto source = datasource(DatasourceType::localStore);
    if (!source)
      co_return QList<MessageMemberEntity>();
    QList<MessageMemberEntity> found = co_await source->searchMembers(text, teamId);
    co_return found;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageMemberEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageEmojiEntity>>> MessageRepository::fetchAllEmojis(QString teamId) {
  try {
    auto source = datasource(DatasourceType::localStore);
    if (!source)
      co_return QList<MessageEmojiEntity>();
    QList<MessageEmojiEntity> found = co_await source->fetchAllEmojisFromTeam(teamId);
    co_return found;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageEmojiEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::saveDraft(ChatDraftEntity draft) {
  try {
    co_await require(DatasourceType::localStore).saveDraft(draft);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<ChatDraftEntity>>> MessageRepository::getDraft(QString channelId, QString teamId,
                                                                                std::optional<QString> threadId) {
  try {
    auto source = datasource(DatasourceType::localStore);
    if (!source)
      co_return std::optional<ChatDraftEntity>();
    std::optional<ChatDraftEntity> draft = co_await source->getDraft(teamId, channelId, threadId);
    co_return draft;
  } catch (...) {
    co_return Utils::debugLeft<std::optional<ChatDraftEntity>>(std::current_exception());
  }
}

// ---- providers ---------------------------------------------------------------

const Provider<MessageDatasource> slackMessageDatasourceProvider(
    "slackMessageDatasourceProvider",
    [](Ref &ref) -> std::shared_ptr<MessageDatasource> {
      std::shared_ptr<RequestProxy> proxy = ref.read(requestProxyProvider);
      std::shared_ptr<AccountConnector> connector = ref.read(accountConnectorProvider);
      auto network = std::make_shared<QNetworkAccessManager>();
      SlackMessageDatasourceSettings settings;
      settings.network = network.get();
      settings.connectSlack = [connector]() { return connector->connectSlack(); };
      auto source = std::make_shared<SlackMessageDatasource>(proxy, std::move(settings));
      return std::shared_ptr<MessageDatasource>(source.get(), [source, network](MessageDatasource *) mutable {
        source.reset(); // before the network object it uses
      });
    },
    true);

const Provider<MessageDatasource> dbMessageDatasourceProvider(
    "dbMessageDatasourceProvider",
    [](Ref &) -> std::shared_ptr<MessageDatasource> {
      return std::make_shared<DbMessageDatasource>([]() -> LocalDb & { return appLocalDb(); });
    },
    true);

const Provider<MessageRepository> messageRepositoryProvider(
    "messageRepositoryProvider",
    [](Ref &ref) {
      MessageRepository::Sources sources;
      sources[DatasourceType::slack] = ref.read(slackMessageDatasourceProvider);
      sources[DatasourceType::localStore] = ref.read(dbMessageDatasourceProvider);
      return std::make_shared<MessageRepository>(std::move(sources));
    },
    true);

} // namespace zarizo
