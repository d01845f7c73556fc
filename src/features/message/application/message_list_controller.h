#pragma once

#include "config/core/tab_type.h"
#include "features/message/repository/message_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class MessageFileListController;
class MessageChannelListController;

// Which conversation (thread, target message) each tab shows. Writers copy
// the map, change one tab's entry and publish the copy.
using MessageSelection = std::map<TabType, MessageSelectedEntity>;
class MessageSelectedNotifier : public Notifier<MessageSelection> {
public:
  MessageSelectedNotifier() : Notifier<MessageSelection>(MessageSelection()) {}
  void select(TabType tab, std::optional<MessageSelectedEntity> entry);
  std::optional<MessageSelectedEntity> of(TabType tab) const;
};
extern const Provider<MessageSelectedNotifier> messageSelectedProvider;

using MessageListState = AsyncValue<std::optional<MessageFetchResultEntity>>;

// The members, user groups and custom emojis the chat screens know, for all
// workspaces together; only ever appended to. changed() counts the
// appends, so a screen repaints mentions and emojis when names arrive.
struct MessageLookups {
  QList<MessageMemberEntity> members;
  QList<MessageGroupEntity> groups;
  QList<MessageEmojiEntity> emojis;
  QSet<QString> asked; // ids already looked up this session, found or not
};
MessageLookups &messageLookups();
ValueNotifier<int> &messageLookupsChanged();
// A new session (the sign-in wrapper starts): empty lookups and load flags.
void resetChatSession();

// Signed out nothing stores what the user does in the sample conversations
// (messages sent, edited and deleted, reactions, replies): each page as it
// last stood, by workspace, conversation and thread, kept as long as the
// signed-out state, so a conversation opened again, in any tab, shows it.
struct SignedOutChatPages {
  std::map<QString, MessageFetchResultEntity> pages;
};
extern const Provider<SignedOutChatPages> signedOutChatPagesProvider;

// What the tab that posted says when Slack refused the message or the edit.
inline constexpr const char *postRefusedToast = "Failed to send message. Your text is back in the input.";
inline constexpr const char *editRefusedToast = "Failed to save your edit. Your text is back in the input.";

struct MessageListEnv {
  std::function<UserEntity()> user;
  std::function<std::optional<LocalPrefEntity>()> preferences;
  // Stores the frequently used emoji names (the preference controller's, if it exists).
  std::function<QCoro::Task<void>(QStringList)> storeFrequentEmojis;
  // Where the signed-out pages are kept (the container's, else the list's own).
  std::shared_ptr<SignedOutChatPages> samplePages;
  // Tells the user of a change the service refused (a toast).
  std::function<void(const QString &text)> showError;
  static MessageListEnv withDefaults(MessageListEnv env, ContainerRef container = nullptr);
};

// The open conversation of one tab, one page at a time: the cached page
// first, then Slack's. Loads are tagged: an answer for an earlier load, or
// for a conversation the tab no longer shows, is dropped. Deletions and
// reactions change the page at once; only the tab where the user acted
// asks Slack, and a refusal undoes exactly that change.
class MessageListController : public Notifier<MessageListState> {
public:
  static constexpr int cachedMessages = 20;
  static constexpr int frequentEmojis = 27;

  // forThread: the reply list of the tab's open thread (oldest first).
  MessageListController(TabType tab, std::shared_ptr<MessageRepository> repository, MessageListEnv env,
                        bool forThread = false);
  ~MessageListController() override;

  TabType tabType() const { return tab_; }
  bool forThread() const { return forThread_; }
  const std::optional<QString> &threadTs() const { return threadTs_; }
  const std::optional<MessageChannelEntity> &channel() const { return channel_; }
  std::optional<QString> channelId() const;
  const MessageFetchResultEntity *page() const;

  // A new selection: clears the page and loads the conversation (if any).
  // A reply list: the thread of threadTs in the conversation.
  void showThread(std::optional<MessageChannelEntity> channel, std::optional<QString> threadTs);
  void show(std::optional<MessageChannelEntity> channel,
            std::optional<QString> targetMessageId = std::nullopt);
  // The unauthorized failure without preferences; nothing for a dropped answer.
  QCoro::Task<Result<std::optional<MessageFetchResultEntity>>>
  load(std::optional<QString> targetId = std::nullopt);
  // The next older page, joined after the messages shown (the copy shown
  // wins a repeated ts); nothing without an older page or for a dropped answer.
  QCoro::Task<Result<std::optional<MessageFetchResultEntity>>> getMoreMessages();
  // The newest page again, joined with the messages shown; local temporary
  // copies give way to Slack's.
  QCoro::Task<Result<std::optional<MessageFetchResultEntity>>> loadRecent();
  // Sorts newest first (unless told not to), publishes, and caches the first
  // messages of a page that came from Slack.
  void updateState(MessageFetchResultEntity page, bool isLocal = false, bool doNotSort = false);
  // A page that came from Slack: published (sorted, cached) and the names it
  // mentions looked up.
  void publishFetched(const MessageFetchResultEntity &page) {
    updateState(page);
    resolveReferences(page);
  }

  // Shows the typed message (or the edit) at once; in the origin tab sends
  // it and puts Slack's answer in its place. A refusal takes a new message
  // out again and puts an edited one back as it was. A message that went
  // out while the tab moved to another conversation counts as sent.
  QCoro::Task<bool> postMessage(SlackMessageFromHtmlArgs args, TabType origin);
  // Another tab shared files with this text: a copy of the message with them.
  bool postMessageLocally(const SlackMessageFromHtmlArgs &args);

  // Slack's copy of a message: replaces the held one of its ts, else joins
  // the page. Answers whether the page held it before.
  bool upsertMessageLocally(const MessageEntity &message);
  void deleteMessageLocally(const QString &ts);
  // A reply posted in the thread of parentTs: the parent counts it once
  // (a reply it counted already changes nothing) and remembers its ts; the
  // user's own reply, or one in a thread open here, is read by its time.
  void addReplyLocally(const QString &parentTs, const MessageEntity &reply, bool ownReply = false,
                       bool threadOpen = false);

  QCoro::Task<bool> deleteMessage(MessageEntity message, TabType origin);
  // A user already among a reaction's users changes nothing; the count is
  // the number of distinct users after the change.
  QCoro::Task<bool> addReaction(QString name, MessageEntity message, TabType origin, QString userId);
  QCoro::Task<bool> removeReaction(QString name, MessageEntity message, TabType origin, QString userId);

  // The reaction lists after adding or removing the user (nothing: no change).
  static std::optional<QList<MessageReactionEntity>>
  withReaction(const QList<MessageReactionEntity> &reactions, const QString &name, const QString &userId);
  static std::optional<QList<MessageReactionEntity>>
  withoutReaction(const QList<MessageReactionEntity> &reactions, const QString &name, const QString &userId);
  // The emoji first, then the earlier list without it, at most 27 names.
  static QStringList frequentlyUsed(const QString &emoji, const QStringList &earlier);

private:
  struct ReactionEdit {
    QList<MessageReactionEntity> before;
    std::optional<QList<MessageReactionEntity>> after; // nothing: no change
  };
  // The message's reactions (fallback when the page lacks it) through edit;
  // a change is published.
  ReactionEdit editReactions(
      const QString &ts, const QList<MessageReactionEntity> &fallback,
      const std::function<std::optional<QList<MessageReactionEntity>>(const QList<MessageReactionEntity> &)>
          &edit);
  void replaceReactions(const QString &ts, const QList<MessageReactionEntity> &reactions);
  void publishEmpty() { setState(MessageListState::data(std::nullopt)); }
  // Looks up the members, groups and emojis a page that brought messages
  // names and nobody knows yet: the store first, then Slack for what it
  // lacks. Local edits (reactions, deletions) name nobody new.
  void resolveReferences(const MessageFetchResultEntity &page);
  QCoro::Task<void> lookUp(QString teamId, QStringList users, QStringList groups, QStringList emojis);
  QHash<QString, QString> scanned_; // ts -> the text it was scanned with
  QCoro::Task<void> loadSample();
  // Where this list's signed-out page is kept; nothing without a conversation.
  std::optional<QString> samplePageKey() const;

  TabType tab_;
  std::shared_ptr<MessageRepository> repository_;
  MessageListEnv env_;
  bool forThread_ = false;
  std::optional<QString> threadTs_;
  bool signedIn_ = false;
  std::optional<MessageChannelEntity> channel_;
  quint64 loadTag_ = 0;
  std::optional<MessageFetchResultEntity> pendingCache_;
  // Where each ts sits in indexedMessages_, a list the page shares; a burst
  // of reaction events finds its message without a pass over the page.
  // Reaction edits keep every ts in place, so the index moves on to the
  // list they publish.
  MessageList indexedMessages_;
  QHash<QString, std::vector<qsizetype>> tsIndex_;
  bool cacheScheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

const Provider<MessageListController> &messageListControllerProvider(TabType tab);
const Provider<MessageListController> &messageReplyListControllerProvider(TabType tab);

ValueNotifier<std::optional<bool>> &messageListLoadingListener();
ValueNotifier<std::optional<bool>> &messageListSuccessListener();
ValueNotifier<std::optional<bool>> &messageThreadLoadingListener();
ValueNotifier<std::optional<bool>> &messageThreadSuccessListener();

// Deletions and reactions across tabs: the origin tab's controller asks
// Slack once; when Slack accepts, the other tabs showing the conversation
// repeat the change locally. existing: a tab's controller if it exists.
namespace MessageAction {
using ExistingLists = std::function<std::shared_ptr<MessageListController>(TabType)>;
ExistingLists existingIn(ProviderContainer &container);
QCoro::Task<bool> deleteMessage(ExistingLists existing, MessageEntity message, TabType origin);
// A new message goes with the origin tab's uploaded files when there are
// any (the text is then not posted again), else as a message; an edit
// (args.id) replaces the message. existingQueue: the tab's upload queue if
// it exists.
using ExistingQueue = std::function<std::shared_ptr<MessageFileListController>(TabType)>;
QCoro::Task<bool> postMessage(ExistingLists existing, ExistingQueue existingQueue,
                              SlackMessageFromHtmlArgs args, TabType origin);
// A reply (or, with args.id, the edit of one) in the thread of the tab's
// reply list; a new reply is counted on its parent in every tab's list, an
// edited one is not. replies: a tab's reply list if it exists.
// A new reply first sends the files queued for the thread (replyQueues:
// a tab's thread queue if it exists); when there were some, the reply is
// shown with them in the tabs that show the thread and nothing else is
// posted. No queue, or a failed upload, answers false. A new reply moves
// the conversation's read cursor to it (channels: the channel list, if it
// exists).
QCoro::Task<bool> postReply(ExistingLists replies, ExistingLists lists, SlackMessageFromHtmlArgs args,
                            TabType origin, ExistingQueue replyQueues,
                            std::shared_ptr<MessageChannelListController> channels = nullptr);
QCoro::Task<bool> addReaction(ExistingLists existing, QString name, MessageEntity message, TabType origin,
                              QString userId);
QCoro::Task<bool> removeReaction(ExistingLists existing, QString name, MessageEntity message, TabType origin,
                                 QString userId);
} // namespace MessageAction

} // namespace zarizo
