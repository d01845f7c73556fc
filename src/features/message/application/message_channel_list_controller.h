#pragma once

#include "features/message/repository/message_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarizo {

// Workspace id -> its conversations, in the order the source gave them.
using MessageChannelMap = QMap<QString, QList<MessageChannelEntity>>;
using MessageChannelListState = AsyncValue<MessageChannelMap>;

struct MessageChannelListEnv {
  std::function<UserEntity()> user;
  // The preferences if their controller exists and holds them; never creates it.
  std::function<std::optional<LocalPrefEntity>()> preferences;
  // Started without waiting, failures ignored: the device's notification row
  // learns the linked workspaces (meIdsByTeam: the own member id of each of
  // a workspace's conversations), and the backend's member information rows.
  std::function<void(QMap<QString, QStringList>)> linkedSlackTeams;
  std::function<void(std::vector<Json>)> storeMemberInfos;
  // Signed in, the first load starts once the frame after construction
  // is drawn (the provider's controllers do; a test drives load itself).
  bool loadAfterFirstFrame = false;
  static MessageChannelListEnv withDefaults(MessageChannelListEnv env, ContainerRef container = nullptr);
};

// What an update of the lists carries besides the conversations.
struct MessageChannelListUpdate {
  std::optional<ByTeam<MessageMemberEntity>> members;
  std::optional<ByTeam<MessageGroupEntity>> groups;
  std::optional<ByTeam<MessageEmojiEntity>> emojis;
  // The given workspaces replace theirs, the others stay.
  bool merge = false;
};

// The conversations of every linked Slack workspace with their read state.
// Paints from the stored lists, then Slack's; every change republishes the
// whole map, keeps the stored copy in step, and shows only the workspaces
// that are still linked. Signed out it holds nothing and does nothing.
class MessageChannelListController : public Notifier<MessageChannelListState> {
public:
  static constexpr int readCursorQuietMs = 1000;

  MessageChannelListController(std::shared_ptr<MessageRepository> repository, MessageChannelListEnv env);
  ~MessageChannelListController() override;

  // The map Slack's answer gave, or nothing (signed out, no preferences, a
  // failure). The stored lists are shown first unless Slack answered first.
  QCoro::Task<std::optional<MessageChannelMap>> load();

  using Lists = MessageChannelListUpdate;
  void updateState(const MessageChannelMap &channels, const QMap<QString, MessageMemberEntity> &meMembers,
                   const QMap<QString, MessageTeamEntity> &teams, const Lists &lists = Lists());

  // Drops an unlinked account's workspace from the lists; the map shown
  // after, or nothing (signed out, no preferences).
  std::optional<MessageChannelMap> removeChannels(const OAuthEntity &account);

  // The backend's member information rows for these conversations: one per
  // conversation and member, then per conversation and user group, sorted
  // and unique by id.
  static std::vector<Json> memberInfoRows(const MessageChannelMap &channels,
                                          const std::optional<ByTeam<MessageMemberEntity>> &members,
                                          const std::optional<ByTeam<MessageGroupEntity>> &groups,
                                          const QMap<QString, MessageTeamEntity> &teams,
                                          const QString &userId);

  // The workspaces' lists in the order of the linked chat accounts (the
  // order the user linked them in); a workspace no account names follows
  // in map order.
  static QList<QList<MessageChannelEntity>> inAccountOrder(const MessageChannelMap &map,
                                                           const QList<OAuthEntity> &accounts);
  // The conversations one may post into: no direct or group direct
  // messages, joined, not archived. Flattened in account order.
  static QList<MessageChannelEntity> getAvailableChannels(const MessageChannelMap &map,
                                                          const QList<OAuthEntity> &accounts = {});
  // The conversations one may open from a mention: joined (every direct
  // message counts as joined), not a direct message with a deleted user,
  // not archived. Flattened in account order.
  static QList<MessageChannelEntity> getAvailableChannelsAndDms(const MessageChannelMap &map,
                                                                const QList<OAuthEntity> &accounts = {});
  // The linked chat accounts the lists follow (the sample record's signed
  // out); empty while the preferences are not loaded.
  QList<OAuthEntity> chatAccounts() const;

  std::optional<MessageChannelEntity> getChannel(const QString &id) const;
  // Re-issues the held conversation of that id (its read state kept).
  std::optional<MessageChannelEntity> updateChannelLocally(std::optional<MessageChannelEntity> channel);

  // Marks the conversation read up to time one quiet second after the last
  // call for it, then records the cursor in the backend row and in Slack.
  // readTs: the ts of the message the cursor is at, told to Slack as it is.
  void setReadCursor(const QString &id, const QDateTime &time,
                     const std::optional<QString> &readTs = std::nullopt);
  // A read cursor recorded by another of the user's devices.
  void setChannelRead(const QString &id, const QDateTime &time);
  // A message from someone else in a conversation not open.
  void setChannelUpdated(const QString &id, const QDateTime &time);
  std::optional<MessageChannelEntity> incrementChannelUnread(const MessageChannelEntity &channel,
                                                             const MessageEntity &message);

  // Realtime changes to the cached pages of conversations and threads, so
  // a conversation opened from the cache shows them. Edits of one page run
  // one after another, each on the page the one before left.
  void addMessageThenCacheAll(const MessageChannelEntity &channel, bool open, const MessageEntity &message);
  void updateMessageThenCacheAll(const MessageChannelEntity &channel, const MessageEntity &message);
  // Slack's copy of a message in the cached page of its conversation or
  // thread: replaces the held one of its ts, else joins the page.
  void upsertMessageThenCacheAll(const MessageChannelEntity &channel, const MessageEntity &message);
  void deleteMessageThenCacheAll(const MessageChannelEntity &channel, const MessageEntity &message);
  void addReactionThenCacheAll(const MessageChannelEntity &channel, const QString &ts, const QString &name,
                               const std::optional<QString> &threadTs, const QString &userId);
  void removeReactionThenCacheAll(const MessageChannelEntity &channel, const QString &ts, const QString &name,
                                  const std::optional<QString> &threadTs, const QString &userId);
  // Resolves once every queued page edit has been written.
  QCoro::Task<void> pageEditsSettled();

  const QMap<QString, MessageTeamEntity> &teams() const { return teams_; }
  const QMap<QString, MessageMemberEntity> &meMembers() const { return meMembers_; }
  // Every conversation of the latest update, linked or not (the inbox reads it).
  const QList<MessageChannelEntity> &allChannels() const { return allChannels_; }
  bool isSignedIn() const { return signedIn_; }

private:
  MessageChannelMap current() const;
  std::optional<MessageChannelEntity> find(const QString &id) const;
  // Every conversation of that id, in every workspace, changed by edit.
  MessageChannelMap
  replaced(const QString &id,
           const std::function<MessageChannelEntity(const MessageChannelEntity &)> &edit) const;
  void publish(const MessageChannelMap &next) { updateState(next, meMembers_, teams_); }
  using PageEdit = std::function<QList<MessageEntity>(QList<MessageEntity>)>;
  void editPage(const MessageChannelEntity &channel, const std::optional<QString> &threadTs, PageEdit edit);
  QCoro::Task<void> drainPageEdits(QString key, MessageChannelEntity channel,
                                   std::optional<QString> threadTs);
  struct PageQueue {
    std::deque<PageEdit> edits;
    bool running = false;
  };
  std::map<QString, PageQueue> pageQueues_;

  std::shared_ptr<MessageRepository> repository_;
  MessageChannelListEnv env_;
  bool signedIn_ = false;
  quint64 loadTag_ = 0;
  QMap<QString, MessageTeamEntity> teams_;
  QMap<QString, MessageMemberEntity> meMembers_;
  QList<MessageChannelEntity> allChannels_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<MessageChannelListController> messageChannelListControllerProvider;

// The channel list's load indicators (unset, true or false); the sign-in
// wrapper starts them empty.
ValueNotifier<std::optional<bool>> &messageChannelLoadingListener();
ValueNotifier<std::optional<bool>> &messageChannelSuccessListener();

} // namespace zarizo
