#include "features/message/repository/message_repository.h"

#include "config/core/providers.h"
#include "features/common/api/deployed_endpoints.h"
#include "features/common/errors/error_reporting.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "features/message/infrastructure/slack_message_datasource.h"
#include "features/preference/api/account_connector.h"
#include "features/preference/application/provider_accounts.h"

#include <QNetworkAccessManager>

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends (arguments destroyed
// twice), so no co_await here has temporaries of its own.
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
    throw std::logic_error(type == DatasourceType::localStore ? "no local chat store"
                                                              : "no Slack chat source");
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
      auto awaited1 = require(DatasourceType::localStore).fetchChannels(pref, userId, channels);
      MessageChannelFetchMap stored = co_await std::move(awaited1);
      co_return stored;
    }
    std::vector<QCoro::Task<MessageChannelFetchMap>> reads;
    const auto sources = remoteSources();
    for (const auto &source : sources)
      reads.push_back(source->fetchChannels(pref, userId, channels));
    auto awaited2 = joinAllOf(std::move(reads));
    const std::vector<MessageChannelFetchMap> answers = co_await std::move(awaited2);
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
    auto awaited3 =
        require(DatasourceType::localStore).cacheChannels(channels, emojis, groups, members, teams);
    co_await std::move(awaited3);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageMemberEntity>>>
MessageRepository::fetchMembers(LocalPrefEntity pref, QString teamId, QStringList userIds, bool fetchLocal) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    auto awaited4 = source.fetchMembers(pref, teamId, userIds);
    QList<MessageMemberEntity> members = co_await std::move(awaited4);
    co_return members;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageMemberEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheMembers(QList<MessageMemberEntity> members,
                                                          QString teamId) {
  try {
    auto awaited5 = require(DatasourceType::localStore).cacheMembers(members, teamId);
    co_await std::move(awaited5);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageGroupEntity>>>
MessageRepository::fetchGroups(QStringList groupIds, LocalPrefEntity pref, QString teamId, bool fetchLocal) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    auto awaited6 = source.fetchGroups(groupIds, pref, teamId);
    QList<MessageGroupEntity> groups = co_await std::move(awaited6);
    co_return groups;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageGroupEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheGroups(QList<MessageGroupEntity> groups, QString teamId) {
  try {
    auto awaited7 = require(DatasourceType::localStore).cacheGroups(groups, teamId);
    co_await std::move(awaited7);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageEmojiEntity>>>
MessageRepository::fetchEmojis(QStringList names, LocalPrefEntity pref, QString teamId, bool fetchLocal) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    auto awaited8 = source.fetchEmojis(names, pref, teamId);
    QList<MessageEmojiEntity> emojis = co_await std::move(awaited8);
    co_return emojis;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageEmojiEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheEmojis(QList<MessageEmojiEntity> emojis, QString teamId) {
  try {
    auto awaited9 = require(DatasourceType::localStore).cacheEmojis(emojis, teamId);
    co_await std::move(awaited9);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<QStringList>>
MessageRepository::fetchMemberIdsFromMpimIds(QStringList ids, LocalPrefEntity pref, QString teamId) {
  try {
    auto awaited10 = require(DatasourceType::slack).fetchMemberIdsFromMpimIds(ids, pref, teamId);
    QStringList found = co_await std::move(awaited10);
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
    auto awaited11 = source.fetchMessages(channel, nextCursor, pref, targetMessageId);
    MessageFetchResultEntity page = co_await std::move(awaited11);
    co_return page;
  } catch (...) {
    co_return Utils::debugLeft<MessageFetchResultEntity>(std::current_exception());
  }
}

QCoro::Task<Result<MessageFetchResultEntity>>
MessageRepository::fetchReplies(MessageChannelEntity channel, QString threadTs, LocalPrefEntity pref,
                                bool fetchLocal, std::optional<QString> nextCursor) {
  try {
    auto &source = require(fetchLocal ? DatasourceType::localStore : DatasourceType::slack);
    auto awaited12 = source.fetchReplies(channel, nextCursor, threadTs, pref);
    MessageFetchResultEntity page = co_await std::move(awaited12);
    co_return page;
  } catch (...) {
    co_return Utils::debugLeft<MessageFetchResultEntity>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<MessageEntity>>>
MessageRepository::fetchMessageAt(MessageChannelEntity channel, QString ts, std::optional<QString> threadTs,
                                  LocalPrefEntity pref) {
  try {
    auto asking = require(DatasourceType::slack).fetchMessageAt(channel, ts, threadTs, pref);
    std::optional<MessageEntity> found = co_await std::move(asking);
    co_return found;
  } catch (...) {
    co_return Utils::debugLeft<std::optional<MessageEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheMessages(MessageChannelEntity channel,
                                                           MessageFetchResultEntity page) {
  try {
    auto awaited13 = require(DatasourceType::localStore).cacheMessages(channel, page);
    co_await std::move(awaited13);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::cacheReplies(MessageChannelEntity channel,
                                                          MessageFetchResultEntity page, QString threadTs) {
  try {
    auto awaited14 = require(DatasourceType::localStore).cacheReplies(channel, page, threadTs);
    co_await std::move(awaited14);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<MessageFetchResultEntity>>
MessageRepository::fetchMessageForInbox(QList<MessageChannelEntity> channels, std::optional<QDateTime> before,
                                        std::optional<QMap<QString, QString>> pageTokens,
                                        LocalPrefEntity pref, QString query, std::optional<QDateTime> after,
                                        UserEntity user) {
  try {
    std::vector<QCoro::Task<MessageFetchResultEntity>> reads;
    const auto sources = remoteSources();
    for (const auto &source : sources)
      reads.push_back(source->fetchMessageForInbox(channels, before, pageTokens, pref, query, after, user));
    auto awaited15 = joinAllOf(std::move(reads));
    const std::vector<MessageFetchResultEntity> answers = co_await std::move(awaited15);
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
    auto awaited16 = require(DatasourceType::slack).postMessage(channel, isEdit, message, pref, threadTs);
    MessageEntity posted = co_await std::move(awaited16);
    co_return posted;
  } catch (...) {
    co_return Utils::debugLeft<MessageEntity>(std::current_exception());
  }
}

QCoro::Task<Result<MessageUploadingTempFileEntity>>
MessageRepository::getFileUploadUrl(PickedFile file, LocalPrefEntity pref, QString teamId) {
  try {
    auto awaited17 = require(DatasourceType::slack).uploadFileToServer(file, pref, teamId);
    std::optional<MessageUploadingTempFileEntity> uploaded = co_await std::move(awaited17);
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
    auto awaited18 = require(DatasourceType::slack)
                         .postFilesToChannel(channelId, uploaded, message, pref, teamId, threadId);
    QList<MessageFileEntity> shared = co_await std::move(awaited18);
    co_return shared;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageFileEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MessageRepository::addReaction(QString channelId, QString name, QString ts,
                                                         LocalPrefEntity pref, QString teamId) {
  try {
    auto awaited19 = require(DatasourceType::slack).addReaction(channelId, name, ts, pref, teamId);
    const bool ok = co_await std::move(awaited19);
    co_return ok;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MessageRepository::removeReaction(QString channelId, QString name, QString ts,
                                                            LocalPrefEntity pref, QString teamId) {
  try {
    auto awaited20 = require(DatasourceType::slack).removeReaction(channelId, name, ts, pref, teamId);
    const bool ok = co_await std::move(awaited20);
    co_return ok;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MessageRepository::deleteMessage(QString channelId, QString ts,
                                                           LocalPrefEntity pref, QString teamId) {
  try {
    auto awaited21 = require(DatasourceType::slack).deleteMessage(channelId, ts, pref, teamId);
    const bool ok = co_await std::move(awaited21);
    co_return ok;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::setReadCursor(QString channelId, QDateTime readAt,
                                                           std::optional<QDateTime> lastMessageAt,
                                                           LocalPrefEntity pref, QString teamId,
                                                           QString userId, std::optional<QString> readTs) {
  try {
    auto awaited22 = require(DatasourceType::slack)
                         .setReadCursor(channelId, readAt, lastMessageAt, pref, teamId, userId, readTs);
    co_await std::move(awaited22);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::attachMessageChangeListener(LocalPrefEntity pref,
                                                                         UserEntity user) {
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
    auto awaited23 = source->integrate();
    std::optional<OAuthEntity> account = co_await std::move(awaited23);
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
    auto awaited24 = source->searchGroups(text, teamId);
    QList<MessageGroupEntity> found = co_await std::move(awaited24);
    co_return found;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageGroupEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MessageMemberEntity>>> MessageRepository::searchMembers(QString text,
                                                                                 QString teamId) {
  try {
    auto source = datasource(DatasourceType::localStore);
    if (!source)
      co_return QList<MessageMemberEntity>();
    auto awaited25 = source->searchMembers(text, teamId);
    QList<MessageMemberEntity> found = co_await std::move(awaited25);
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
    auto awaited26 = source->fetchAllEmojisFromTeam(teamId);
    QList<MessageEmojiEntity> found = co_await std::move(awaited26);
    co_return found;
  } catch (...) {
    co_return Utils::debugLeft<QList<MessageEmojiEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MessageRepository::saveDraft(ChatDraftEntity draft) {
  try {
    auto awaited27 = require(DatasourceType::localStore).saveDraft(draft);
    co_await std::move(awaited27);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<std::optional<ChatDraftEntity>>>
MessageRepository::getDraft(QString channelId, QString teamId, std::optional<QString> threadId) {
  try {
    auto source = datasource(DatasourceType::localStore);
    if (!source)
      co_return std::optional<ChatDraftEntity>();
    auto awaited28 = source->getDraft(teamId, channelId, threadId);
    std::optional<ChatDraftEntity> draft = co_await std::move(awaited28);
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
      const DeployedEndpoints deployed = DeployedEndpoints::load();
      settings.slackApi = deployed.endpoints.slackApi;
      settings.uploadHosts = deployed.uploadHosts();
      settings.relayUrl = deployed.slackRelay;
      // Only ever a stand-in on 127.0.0.1 (see DeployedEndpoints).
      settings.relayAllowsLoopbackHttp = !deployed.slackRelay.isEmpty();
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
