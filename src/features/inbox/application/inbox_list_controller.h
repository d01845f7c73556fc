#pragma once

#include "features/inbox/repository/inbox_repository.h"
#include "platform/state/notifier.h"

#include <QDate>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarizo {

// The one owner of the inbox rows of the shown day or search. Publishes a
// whole new day list on every change; other parts change rows only through
// the operations here.
class InboxListController {
public:
  struct Services {
    std::shared_ptr<InboxRepository> repository;
    std::function<bool()> isSignedIn;
    std::function<QString()> userId;
    // A failure toast (the text is shown as is).
    std::function<void(const QString &message)> showError;
  };

  explicit InboxListController(Services services);

  const Notifier<InboxFetchListEntity> &state() const { return state_; }
  const std::vector<InboxEntity> &rows() const { return state_.value().inboxes; }
  const std::optional<QDate> &currentDate() const { return currentDate_; }
  const std::optional<QString> &currentQuery() const { return currentQuery_; }
  void setCurrent(std::optional<QDate> date, std::optional<QString> query);
  const std::map<QString, std::shared_ptr<const InboxSuggestionEntity>> &suggestions() const {
    return suggestions_;
  }

  // Publishes rows for date/query; dropped when the day or query is no
  // longer the shown one (unless forced). A row already shown keeps its
  // state unless the new row's state is newer or either lacks a time.
  void updateState(std::optional<InboxFetchListEntity> entity, std::optional<QString> query,
                   std::optional<QDate> date = std::nullopt, bool doNotCache = false,
                   bool forceUpdate = false);

  // Stored triage first; only rows without one are sent to the AI, and its
  // answer is stored. A partly failed triage keeps what came back and says so.
  QCoro::Task<void> setInboxSuggestions(std::vector<InboxEntity> rows, std::optional<QDate> date,
                                        std::optional<QString> query);

  // Adds triage results (the first one of an id stays) without asking any
  // source; the next published list carries them.
  void mergeSuggestions(const std::vector<InboxSuggestionEntity> &suggestions);

  // Publishes the changed states at once, then saves them. When the save
  // fails, the rows whose state has not changed again since go back to
  // what they were, and a toast says the change was not saved.
  QCoro::Task<bool> updateInboxConfig(std::vector<InboxConfigEntity> configs);
  // A state row from another device (realtime): applied when newer.
  void updateInboxConfigLocally(const InboxConfigEntity &config);

  // Mirrors of the mail actions, by mail thread id, before their remote
  // call (and, reversed, after a failed one).
  void removeMailLocally(const QStringList &threadIds);
  void pinMailLocally(const QStringList &threadIds);
  void unpinMailLocally(const QStringList &threadIds);
  void readMailLocally(const QStringList &threadIds);
  void unreadMailLocally(const QStringList &threadIds);

  // The merge rule of updateState, on its own.
  static InboxEntity mergeRow(const InboxEntity &published, const InboxEntity &incoming);

private:
  void editMailRows(const QStringList &threadIds, const std::function<bool(InboxEntity &)> &edit);
  std::optional<size_t> indexOfConfig(const QString &configId, const std::optional<QString> &rowId) const;
  void publishRows(std::vector<InboxEntity> rows);

  Services services_;
  Notifier<InboxFetchListEntity> state_;
  std::optional<QDate> currentDate_;
  std::optional<QString> currentQuery_;
  std::map<QString, std::shared_ptr<const InboxSuggestionEntity>> suggestions_;
};

// Points the mail actions' inbox mirrors at the inbox list controller, when
// there is one (controller answers nullptr otherwise).
void installInboxMailHooks(std::function<InboxListController *()> controller);

} // namespace zarizo
