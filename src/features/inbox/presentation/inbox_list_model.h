#pragma once

#include "components/controls/keyboard/key_registry.h"
#include "features/inbox/application/inbox_list_controller.h"
#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace zarizo {

enum class InboxFilterType { all, unread, chat, mail, deleted };
QString inboxFilterTypeName(InboxFilterType type);

// Eight three-hour sections of the local day.
enum class TimeSectionOfDay { midnight, dawn, sunrise, morning, noon, afternoon, sunset, night };
QString timeSectionOfDayName(TimeSectionOfDay section);
TimeSectionOfDay timeSectionOf(const QDateTime &at);

// The filtered rows by section, then by page separator, then by thread or
// channel, in display order.
struct InboxSeparatorGroup {
  QDateTime separator;
  std::vector<std::vector<InboxEntity>> groups;
};
struct InboxSection {
  TimeSectionOfDay section;
  std::vector<InboxSeparatorGroup> separators;
};
using InboxGroups = std::vector<InboxSection>;

// The detail control of the open row (a mail thread or a conversation),
// none while the detail pane is closed.
ValueNotifier<QPointer<QWidget>> &inboxSelectedItemWidget();

// What the list screen does with the rows, with no widget involved: filters
// and groups, the AI section, the navigation order, the open row and the
// multi-selection, moves, keys, deleting and marking. Probe mode
// (justReturnResult) answers whether an operation would act and changes
// nothing.
class InboxListModel {
public:
  // What a detail control is made with.
  struct DetailArgs {
    InboxEntity row;
    std::optional<MessageChannelEntity> channel;
    QStringList groupMessageIds;
    std::function<bool(const KeyEvent &)> keyDownProbe;
    std::function<bool(const KeyEvent &)> keyRepeatProbe;
    std::function<void()> onDelete;
    std::function<void()> onClose;
    // Whether the row is removed from the inbox now, and a call back on
    // every change of the inbox's rows (the subscription ends it).
    std::function<bool()> isDeleted;
    std::function<Subscription(std::function<void()>)> watchRows;
  };
  struct Services {
    // The inbox list, only when it exists.
    std::function<InboxListController *()> controller;
    std::function<UserEntity()> user;
    std::function<QList<OAuthEntity>()> chatAccounts;
    std::function<std::optional<bool>(const QString &channelId)> channelHasUnread;
    std::function<std::optional<MessageChannelEntity>(const QString &channelId)> channelOf;
    std::function<InboxSuggestionFilterType()> suggestionFilter;
    std::function<InboxSuggestionSortType()> suggestionSort;
    // The tab's selection providers and viewport flag (mail, chat).
    std::function<void(const InboxEntity &)> selectMail;
    std::function<void(const InboxEntity &, const MessageChannelEntity &)> selectMessage;
    std::function<void(bool visible)> setMailViewportVisible;
    std::function<QWidget *(const DetailArgs &)> makeDetail;
    // Scroll a navigation position into view (down: align to the bottom).
    std::function<void(int position, bool down)> scrollTo;
    // Visible range of navigation positions, when known.
    std::function<std::optional<std::pair<int, int>>()> visibleRange;
    // Closes an open popup or menu of the main navigator.
    std::function<void()> closeTopRoute;
    // Puts the cursor in the search field.
    std::function<void()> focusSearchField;
    // A toast saying what was done, whose Undo runs `undo`.
    std::function<void(const QString &message, std::function<void()> undo)> showUndoToast;
  };

  explicit InboxListModel(Services services);
  ~InboxListModel();
  InboxListModel(const InboxListModel &) = delete;
  InboxListModel &operator=(const InboxListModel &) = delete;

  // Every change the screen paints: a counter that moves.
  Notifier<int> &changed() { return changed_; }

  // --- filtering and grouping -------------------------------------------------
  const InboxGroups &getInboxes(std::optional<QStringList> unmodifiedUnreadInboxIds = std::nullopt);
  // Groups afresh after a change of the rows or of the settings they pass:
  // under Unread, the rows unread when the filter was chosen stay listed
  // (read ones too) until it is chosen again.
  const InboxGroups &regroup();
  const InboxGroups &groupedInboxes() const { return grouped_; }
  // Both rebuilt by every getInboxes (and by what calls it).
  const std::vector<InboxEntity> &suggestionInboxes() const { return suggestions_; }
  // The rows in display order: the suggestion copies, then the grouped rows.
  // Pointers into the two lists above, valid until the next getInboxes.
  const std::vector<const InboxEntity *> &navigation() const { return navigation_; }
  std::vector<InboxEntity> navigationInboxes() const;
  InboxFilterType inboxFilter() const { return filter_; }
  void setInboxFilter(InboxFilterType type);
  bool isSearch() const;
  void onSearchButtonPressed();
  void unsearch();
  QDate shownDate() const { return shownDate_; }
  bool isToday() const { return isToday_; }
  bool isChangingDate() const { return isChangingDate_; }
  QCoro::Task<void> moveToDate(QDate date);
  // The 60-second check: a list on today follows midnight.
  void checkDayChange();
  const std::optional<QString> &searchQuery() const { return searchQuery_; }
  void setSearchQuery(std::optional<QString> q) { searchQuery_ = std::move(q); }

  // --- opening, selection, keys ----------------------------------------------
  const std::optional<InboxEntity> &openedInbox() const { return opened_; }
  const QStringList &selectedInboxIds() const { return selected_; }
  int openCount() const { return openCount_; }
  // A click on a row.
  void open(const InboxEntity &row);
  void openInbox();
  void closeDetails();
  bool selectInboxes(const InboxEntity &row, const std::vector<InboxEntity> &rows,
                     bool containsMidInboxes = false, bool forceRemove = false,
                     bool justReturnResult = false);
  bool toggleDeleteInbox(bool justReturnResult = false);
  bool setInboxConfigOnSelectedInboxes(const std::vector<InboxEntity> &rows, std::optional<bool> isDeleted,
                                       std::optional<bool> isRead);
  bool moveNext(bool doNotMovePrevIfLast = false, bool justReturnResult = false);
  bool movePrev(bool justReturnResult = false);
  bool moveNextGroup(bool justReturnResult = false);
  bool movePrevGroup(bool justReturnResult = false);
  // held: every key held now, the event's own included.
  bool onKeyDown(const KeyEvent &event, const LogicalKeyList &held, bool justReturnResult = false);
  bool onKeyRepeat(const KeyEvent &event, const LogicalKeyList &held, bool justReturnResult = false);
  bool onKeyEventTextField(const KeyEvent &event, const LogicalKeyList &held);

  // Held keys as the probes read them (the keyboard's record by default).
  void setHeldKeys(std::function<LogicalKeyList()> held) { heldKeys_ = std::move(held); }

private:
  std::optional<QString> anchor() const;
  int positionOf(const std::vector<InboxEntity> &rows, const QString &itemId) const;
  int positionOf(const std::vector<const InboxEntity *> &rows, const QString &itemId) const;
  void openAt(const InboxEntity &row);
  void markOpened(const InboxEntity &row);
  std::optional<InboxConfigEntity> currentConfig(const InboxEntity &row) const;
  void scrollAfterMove(int position, bool down);
  void afterDeleteFallback();
  void notify() { changed_.setState(changed_.value() + 1); }
  std::optional<std::vector<InboxEntity>> groupOf(const InboxEntity &row) const;

  Services services_;
  Notifier<int> changed_{0};
  void rebuildOrder();
  InboxGroups grouped_;
  std::vector<InboxEntity> suggestions_;
  std::vector<const InboxEntity *> navigation_;
  InboxFilterType filter_ = InboxFilterType::all;
  std::optional<InboxEntity> opened_;
  QStringList selected_;
  int openCount_ = 0;
  bool isToday_ = true;
  bool isChangingDate_ = false;
  QDate shownDate_;
  std::optional<QString> searchQuery_;
  std::optional<QStringList> unmodifiedUnread_;
  std::function<LogicalKeyList()> heldKeys_;
  std::unique_ptr<QObject> context_;
  PeriodicTimer dayTimer_;
  std::shared_ptr<bool> alive_;
};

} // namespace zarizo
