#pragma once

#include "config/core/first_frame_holds.h"
#include "features/auth/domain/user_entity.h"
#include "features/common/task_domain/task_entity.h"
#include "features/inbox/repository/inbox_repository.h"
#include "features/mail/domain/mail_datasource.h"
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/message_member_entity.h"
#include "features/message/domain/entities/state/message_fetch_result_entity.h"
#include "features/preference/domain/local_pref_types.h"
#include "features/preference/domain/o_auth_entity.h"
#include "features/task/application/task_load_listeners.h"
#include "platform/state/notifier.h"

#include <QDate>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarizo {

// One read of the mails of every account for the inbox.
struct InboxMailFetch {
  std::optional<QDateTime> startDate;
  std::optional<QDateTime> endDate;
  std::optional<MailPageTokens> pageTokens;
  QString query;
};

// One read of the chat inbox search of every workspace.
struct InboxChatFetch {
  QList<MessageChannelEntity> channels;
  std::optional<QDateTime> startDate;
  std::optional<QDateTime> endDate;
  std::optional<QMap<QString, QString>> pageTokens;
  QString query;
};

// Where the list finds its sources. Every part may be missing; a missing
// read counts as an empty answer.
struct InboxSources {
  std::function<QCoro::Task<Result<MailPageMap>>(InboxMailFetch)> fetchMails;
  std::function<QCoro::Task<Result<MessageFetchResultEntity>>(InboxChatFetch)> fetchChats;
  // The stored channel lists of every workspace, flattened (empty on failure).
  std::function<QCoro::Task<QList<MessageChannelEntity>>()> fetchChannels;
  // Row id -> tasks made from that row, for the user of the session.
  std::function<QCoro::Task<Result<std::map<QString, std::vector<TaskEntity>>>>(QStringList mailKeys,
                                                                                QStringList messageKeys)>
      fetchLinkedTasks;
  // Signed out: every task of the run, the sample ones among them.
  std::function<std::vector<TaskEntity>()> signedOutTasks;
  // The current form of events of one calendar, cancelled ones left out.
  std::function<QCoro::Task<Result<std::vector<std::shared_ptr<const TaskLinkedEvent>>>>(
      std::shared_ptr<const TaskLinkedEvent> calendarOf, QStringList eventIds)>
      fetchLinkedEvents;
  // Workspace data: local store first (local true), then the chat service.
  std::function<QCoro::Task<Result<QList<MessageMemberEntity>>>(QString teamId, QStringList ids, bool local)>
      fetchMembers;
  std::function<QCoro::Task<Result<QList<MessageGroupEntity>>>(QString teamId, QStringList ids, bool local)>
      fetchGroups;
  std::function<QCoro::Task<Result<QList<MessageEmojiEntity>>>(QString teamId, QStringList names, bool local)>
      fetchEmojis;
  std::function<void(QList<MessageMemberEntity>, QString teamId)> cacheMembers;
  std::function<void(QList<MessageGroupEntity>, QString teamId)> cacheGroups;
  std::function<void(QList<MessageEmojiEntity>, QString teamId)> cacheEmojis;
};

// The members, user groups and custom emojis known to the inbox, across
// workspaces. Entries are only added.
struct InboxWorkspaceData {
  QList<MessageMemberEntity> members;
  QList<MessageGroupEntity> groups;
  QList<MessageEmojiEntity> emojis;
};

// The one owner of the inbox rows of the shown day or search. Publishes a
// whole new day list on every change; other parts change rows only through
// the operations here.
class InboxListController {
public:
  using LinkedTasks = std::map<QString, std::vector<TaskEntity>>;

  struct Services {
    std::shared_ptr<InboxRepository> repository{};
    std::function<bool()> isSignedIn{};
    std::function<QString()> userId{};
    // A failure toast (the text is shown as is).
    std::function<void(const QString &message)> showError{};
    // Whether the per-device preferences are there yet (nothing loads without).
    std::function<bool()> hasPreferences{};
    // The signed-in user's record (inbox filters).
    std::function<UserEntity()> user{};
    std::function<QList<OAuthEntity>()> mailAccounts{};
    std::function<QList<OAuthEntity>()> chatAccounts{};
    InboxSources sources{};
  };

  explicit InboxListController(Services services);
  ~InboxListController();
  InboxListController(const InboxListController &) = delete;
  InboxListController &operator=(const InboxListController &) = delete;

  const Notifier<InboxFetchListEntity> &state() const { return state_; }
  // For listening to the published lists.
  Notifier<InboxFetchListEntity> &stateNotifier() { return state_; }
  // As a notifier of its lists, so that a container listener keeps the
  // auto-disposed controller alive while a screen shows it.
  Subscription listen(Notifier<InboxFetchListEntity>::Listener listener, bool fireImmediately = false) {
    return state_.listen(std::move(listener), fireImmediately);
  }
  const std::vector<InboxEntity> &rows() const { return state_.value().inboxes; }
  // The day shown; compared by calendar day.
  QDateTime currentDate() const { return currentDate_; }
  const std::optional<QString> &currentQuery() const { return currentQuery_; }
  void setCurrent(std::optional<QDate> date, std::optional<QString> query);
  const std::map<QString, std::shared_ptr<const InboxSuggestionEntity>> &suggestions() const {
    return suggestions_;
  }
  // The rows the list shows: published rows at or after the cut-off.
  const std::vector<InboxEntity> &availableInboxes() const { return availableInboxes_; }
  bool hasDeletedInboxes() const { return hasDeletedInboxes_; }
  std::vector<QDateTime> separators() const { return state_.value().separator; }
  const QList<MessageChannelEntity> &channels() const { return channels_; }
  const InboxWorkspaceData &workspace() const { return workspace_; }

  ValueNotifier<bool> &isSearchNotifier() { return isSearch_; }
  ValueNotifier<bool> &isSearchDoneNotifier() { return isSearchDone_; }
  ValueNotifier<bool> &isSuggestionLoadingNotifier() { return isSuggestionLoading_; }
  ValueNotifier<LinkedTasks> &linkedTasksNotifier() { return linkedTasks_; }

  // --- loading --------------------------------------------------------------
  // A day (date) or one search page (no date). True when it was applied.
  QCoro::Task<bool> load(std::optional<QDateTime> date, std::optional<QString> query = std::nullopt,
                         bool refresh = false, bool onlyLocal = false);
  QCoro::Task<void> refresh(std::optional<QDateTime> date = std::nullopt, bool onlyLocal = false);
  QCoro::Task<void> search(QString query);
  QCoro::Task<void> loadMore();
  QCoro::Task<void> loadCachedInbox();
  // Keeps the window's first frame waiting until the day's stored rows are
  // shown (or it is known there are none).
  void holdFirstFrameUntilCached(FirstFrameHolds::Hold hold) { firstFrameHold_ = std::move(hold); }
  void clear();
  void updateIsSearch(bool value) { isSearch_.setValue(value); }
  void updateIsSearchDone(bool value) { isSearchDone_.setValue(value); }
  bool isAbleToLoadMore() const;

  // Publishes rows for date/query; dropped when the day or query is no
  // longer the shown one (unless forced). A row already shown keeps its
  // state unless the new row's state is newer or either lacks a time.
  void updateState(std::optional<InboxFetchListEntity> entity, std::optional<QString> query,
                   std::optional<QDate> date = std::nullopt, bool doNotCache = false,
                   bool forceUpdate = false);

  // Stored triage first; only rows without one are sent to the AI, and its
  // answer is stored. A partly failed triage keeps what came back and says so.
  // Signed out the sample triage is read instead.
  QCoro::Task<void> setInboxSuggestions(std::vector<InboxEntity> rows, std::optional<QDate> date,
                                        std::optional<QString> query, bool showSuggestionLoader = false,
                                        bool hideSuggestionLoader = false);

  // Adds triage results (the first one of an id stays) without asking any
  // source; the next published list carries them.
  void mergeSuggestions(const std::vector<InboxSuggestionEntity> &suggestions);

  // Members, groups and emojis the chat rows refer to, asked for once.
  QCoro::Task<void> loadMembersAndGroupsAndEmojis(QList<MessageChannelEntity> channels,
                                                  QList<MessageEntity> messages);

  // --- local updates ----------------------------------------------------------
  // Publishes the changed states at once, then saves them. When the save
  // fails, the rows whose state has not changed again since go back to
  // what they were, and a toast says the change was not saved.
  QCoro::Task<bool> updateInboxConfig(std::vector<InboxConfigEntity> configs);
  // A state row from another device (realtime): applied when newer.
  void updateInboxConfigLocally(const InboxConfigEntity &config);

  // A new or changed mail (the account's inbox filter decides), a new
  // chat message, a deleted mail or message.
  void upsertMailInboxLocally(const QList<MailEntity> &mails);
  void upsertMessageInboxLocally(const MessageEntity &message, const MessageChannelEntity &channel);
  void removeMailInboxLocally(const QString &messageId);

  // Mirrors of the mail actions, by mail thread id, before their remote
  // call (and, reversed, after a failed one).
  void removeMailLocally(const QStringList &threadIds);
  void pinMailLocally(const QStringList &threadIds);
  void unpinMailLocally(const QStringList &threadIds);
  void readMailLocally(const QStringList &threadIds);
  void unreadMailLocally(const QStringList &threadIds);

  // Tasks made from rows, kept current by the task and calendar actions.
  void upsertLinkedTaskForInbox(const TaskEntity &task,
                                std::shared_ptr<const TaskLinkedEvent> event = nullptr);
  void deleteLinkedTaskForInbox(const TaskEntity &task);
  void upsertLinkedEventForInbox(const std::shared_ptr<const TaskLinkedEvent> &event);
  void deleteLinkedEventForInbox(const std::shared_ptr<const TaskLinkedEvent> &event);

  // --- rules, on their own ------------------------------------------------------
  // The merge rule of updateState.
  static InboxEntity mergeRow(const InboxEntity &published, const InboxEntity &incoming);
  // Rows at or after the latest oldest-row date of the sources that still
  // page, newest first.
  static std::vector<InboxEntity> availableRows(const std::vector<InboxEntity> &rows, bool searchRule);
  static bool ableToLoadMore(const std::vector<InboxEntity> &rows, bool searchMode);
  // The key under which a task's linked tasks are kept (the row id of its
  // first linked mail, else of its first linked chat message); empty when
  // it has neither.
  static QString linkedTaskKey(const TaskEntity &task);
  static LinkedTasks signedOutLinkedTasks(const std::vector<InboxEntity> &rows,
                                          const std::vector<TaskEntity> &tasks);

  InboxEntity mailRow(const MailEntity &mail, const std::vector<InboxConfigEntity> &configs,
                      const std::optional<InboxConfigEntity> &existing = std::nullopt) const;
  std::optional<InboxEntity>
  messageRow(const MessageEntity &message, const std::vector<InboxConfigEntity> &configs,
             const std::optional<InboxConfigEntity> &existing = std::nullopt) const;

private:
  QCoro::Task<void> loadLinkedTasksForInboxes(std::vector<InboxEntity> rows);
  void editMailRows(const QStringList &threadIds, const std::function<bool(InboxEntity &)> &edit);
  std::optional<size_t> indexOfConfig(const QString &configId, const std::optional<QString> &rowId) const;
  void publishRows(std::vector<InboxEntity> rows);
  void publishOrdinary(std::vector<InboxEntity> rows);
  bool signedIn() const { return services_.isSignedIn && services_.isSignedIn(); }
  QString userIdNow() const { return services_.userId ? services_.userId() : QString(); }
  bool hasPreferences() const { return !services_.hasPreferences || services_.hasPreferences(); }
  std::optional<QDate> currentDay() const;
  QCoro::Task<void> reloadChannels();
  void setLinkedTasks(LinkedTasks next) { linkedTasks_.setValue(std::move(next)); }

  Services services_;
  Notifier<InboxFetchListEntity> state_;
  QDateTime currentDate_;
  std::optional<QString> currentQuery_;
  std::map<QString, std::shared_ptr<const InboxSuggestionEntity>> suggestions_;
  std::vector<InboxEntity> availableInboxes_;
  bool hasDeletedInboxes_ = false;
  std::vector<QDateTime> separatorDates_;
  QList<MessageChannelEntity> channels_;
  InboxWorkspaceData workspace_;
  ValueNotifier<bool> isSearch_{false};
  ValueNotifier<bool> isSearchDone_{false};
  ValueNotifier<bool> isSuggestionLoading_{false};
  ValueNotifier<LinkedTasks> linkedTasks_{LinkedTasks{}};
  // Signed out there is no store for the per-item state: what the user did
  // (read, deleted) is kept here, by state-row id, for as long as this
  // signed-out controller lives, and every rebuilt sample day applies it.
  std::map<QString, InboxConfigEntity> sampleConfigs_;
  // Context of the paging timer and a flag the coroutines look at after
  // every wait, so that nothing resumes into a destroyed controller.
  std::unique_ptr<QObject> timerContext_;
  std::shared_ptr<bool> alive_;
  FirstFrameHolds::Hold firstFrameHold_;
};

// Points the mail actions' inbox mirrors at the inbox list controller, when
// there is one (controller answers nullptr otherwise).
void installInboxMailHooks(std::function<InboxListController *()> controller);
// Points the task and calendar actions' linked-task upkeep at the controller.
void installInboxLinkedTaskHooks(std::function<InboxListController *()> controller);

} // namespace zarizo
