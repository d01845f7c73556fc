#pragma once

#include "features/common/api/credential_hosts.h"
#include "features/common/api/provider_endpoints.h"
#include "features/common/api/request_proxy.h"
#include "features/message/domain/message_datasource.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace zarizo {

class BackendClient;

// A read Slack refused for its rate limit (HTTP 429, or the "ratelimited"
// error without a page): the read fails, so the caller keeps the page it
// holds rather than taking an empty one for the conversation.
class SlackRateLimited : public std::runtime_error {
public:
  explicit SlackRateLimited(const QString &method)
      : std::runtime_error((method + QStringLiteral(" is rate limited")).toStdString()) {}
};

// One Slack answer as the chat source reads it.
struct SlackAnswer {
  int status = 0;
  QByteArray body;
  std::optional<Json> json;
  // Whole seconds from the Retry-After header of a 429.
  std::optional<int> retryAfterSeconds;

  // Slack's rate limit: HTTP 429, or an answer whose "error" is "ratelimited".
  bool isRateLimited() const;
  // The answer's JSON object; throws when the answer is not an object.
  const Json &object() const;
};

struct SlackMessageDatasourceSettings {
  QUrl slackApi = ProviderEndpoints().slackApi;
  // The realtime relay's base address; "/connect" is added. Without one,
  // asking the relay to follow a workspace fails.
  QUrl relayUrl;
  // The relay is only ever called over https; tests allow their loopback fake.
  bool relayAllowsLoopbackHttp = false;
  // Where file bytes may go: the upload address Slack hands out must be one
  // of these origins, and never gets the account's credentials.
  CredentialHosts uploadHosts = CredentialHosts({QUrl(QStringLiteral("https://files.slack.com"))});
  QNetworkAccessManager *network = nullptr;
  // The backend client (message_unread rows, the signed-in user's token for
  // the relay); BackendClient::instance() when not given.
  std::function<BackendClient *()> backend;
  // Shown once per wrapped call at the first rate-limited answer.
  std::function<void()> rateLimitToast;
  // The workspace sign-in flow.
  std::function<QCoro::Task<Result<OAuthEntity>>()> connectSlack;
};

// The chat source over Slack's Web API. Every call goes through the request
// proxy (credentials only to Slack's hosts, grant health, permission toast);
// the account of a workspace is the first Slack chat account of that team.
class SlackMessageDatasource final : public MessageDatasource {
public:
  enum class Form { get, postJson, multipart };

  SlackMessageDatasource(std::shared_ptr<const RequestProxy> proxy, SlackMessageDatasourceSettings settings);

  QCoro::Task<MessageChannelFetchMap>
  fetchChannels(LocalPrefEntity pref, QString userId,
                std::optional<QList<MessageChannelEntity>> channels) override;
  QCoro::Task<QStringList> fetchMemberIdsFromMpimIds(QStringList ids, LocalPrefEntity pref,
                                                     QString teamId) override;
  QCoro::Task<QList<MessageMemberEntity>> fetchMembers(LocalPrefEntity pref, QString teamId,
                                                       QStringList userIds) override;
  QCoro::Task<QList<MessageGroupEntity>> fetchGroups(QStringList ids, LocalPrefEntity pref,
                                                     QString teamId) override;
  QCoro::Task<QList<MessageEmojiEntity>> fetchEmojis(QStringList names, LocalPrefEntity pref,
                                                     QString teamId) override;

  QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity channel,
                                                      std::optional<QString> cursor, LocalPrefEntity pref,
                                                      std::optional<QString> targetId) override;
  QCoro::Task<MessageFetchResultEntity> fetchReplies(MessageChannelEntity channel,
                                                     std::optional<QString> cursor, QString threadTs,
                                                     LocalPrefEntity pref) override;
  QCoro::Task<std::optional<MessageEntity>> fetchMessageAt(MessageChannelEntity channel, QString ts,
                                                           std::optional<QString> threadTs,
                                                           LocalPrefEntity pref) override;
  QCoro::Task<MessageFetchResultEntity>
  fetchMessageForInbox(QList<MessageChannelEntity> channels, std::optional<QDateTime> before,
                       std::optional<QMap<QString, QString>> pageTokens, LocalPrefEntity pref, QString query,
                       std::optional<QDateTime> after, UserEntity user) override;

  QCoro::Task<MessageEntity> postMessage(MessageChannelEntity channel, bool isEdit, MessageEntity message,
                                         LocalPrefEntity pref, std::optional<QString> threadTs) override;
  QCoro::Task<std::optional<MessageUploadingTempFileEntity>>
  uploadFileToServer(PickedFile file, LocalPrefEntity pref, QString teamId) override;
  QCoro::Task<QList<MessageFileEntity>>
  postFilesToChannel(QString channelId, QList<MessageUploadingTempFileEntity> files, MessageEntity message,
                     LocalPrefEntity pref, QString teamId, std::optional<QString> threadTs) override;
  QCoro::Task<bool> addReaction(QString channelId, QString name, QString ts, LocalPrefEntity pref,
                                QString teamId) override;
  QCoro::Task<bool> removeReaction(QString channelId, QString name, QString ts, LocalPrefEntity pref,
                                   QString teamId) override;
  QCoro::Task<bool> deleteMessage(QString channelId, QString ts, LocalPrefEntity pref,
                                  QString teamId) override;
  QCoro::Task<void> setReadCursor(QString channelId, QDateTime readAt, std::optional<QDateTime> lastMessageAt,
                                  LocalPrefEntity pref, QString teamId, QString userId,
                                  std::optional<QString> readTs = std::nullopt) override;

  QCoro::Task<void> attachMessageChangeListener(LocalPrefEntity pref, UserEntity user) override;
  QCoro::Task<std::optional<OAuthEntity>> integrate() override;

  // Retries a rate-limited call: Retry-After when Slack gives it, else 400,
  // 800, 1600, 3200 and 6400 ms on the process clock; at most six calls, one
  // toast. Any other answer is handed back at once.
  static QCoro::Task<SlackAnswer> _callWithSlackBackoff(std::function<QCoro::Task<SlackAnswer>()> call,
                                                        std::function<void()> toast = {});
  // A copy without null values at any depth (and without null list elements).
  static Json recursiveRemoveNull(Json map);

  // The first Slack chat account of the team; throws "oAuth not exists".
  static OAuthEntity accountOf(const LocalPrefEntity &pref, const QString &teamId);
  // The value of thread_ts in a message permalink's query, if any.
  static std::optional<QString> threadTsOfPermalink(const QString &permalink);

  // One Web API call of the account (method relative to the API base).
  QCoro::Task<SlackAnswer> call(OAuthEntity account, QString method, Form form, Json params = Json());

private:
  QCoro::Task<SlackAnswer> send(std::optional<OAuthEntity> account, QUrl url, Form form, Json params,
                                std::vector<UploadPart> uploads = {});
  QCoro::Task<MessageChannelFetchResultEntity>
  fetchWorkspace(OAuthEntity account, QString userId, std::optional<QList<MessageChannelEntity>> channels);
  QCoro::Task<QList<SlackMessageChannelEntity>> _fetchChannelData(OAuthEntity account);
  BackendClient &backend() const;

  std::shared_ptr<const RequestProxy> proxy_;
  SlackMessageDatasourceSettings settings_;
};

} // namespace zarizo
