#include "features/inbox/application/inbox_list_controller.h"

#include "features/mail/application/mail_action.h"

#include <set>

namespace zarizo {

namespace {
bool stateNewer(const InboxEntity &published, const InboxEntity &incoming) {
  if (!published.config || !incoming.config || !published.config->updatedAt || !incoming.config->updatedAt)
    return true;
  return *incoming.config->updatedAt > *published.config->updatedAt;
}
} // namespace

InboxListController::InboxListController(Services services) : services_(std::move(services)) {}

void InboxListController::setCurrent(std::optional<QDate> date, std::optional<QString> query) {
  currentDate_ = date;
  currentQuery_ = std::move(query);
}

InboxEntity InboxListController::mergeRow(const InboxEntity &published, const InboxEntity &incoming) {
  if (stateNewer(published, incoming))
    return incoming;
  InboxEntity kept = published;
  kept.linkedMail = incoming.linkedMail;
  kept.linkedMessage = incoming.linkedMessage;
  return kept;
}

void InboxListController::publishRows(std::vector<InboxEntity> rows) {
  InboxFetchListEntity next;
  next.inboxes = std::move(rows);
  next.separator = state_.value().separator;
  state_.setState(std::move(next));
}

void InboxListController::updateState(std::optional<InboxFetchListEntity> entity,
                                      std::optional<QString> query, std::optional<QDate> date,
                                      bool doNotCache, bool forceUpdate) {
  if (!forceUpdate && ((date && date != currentDate_) || query != currentQuery_))
    return;
  std::vector<InboxEntity> rows = entity ? entity->inboxes : std::vector<InboxEntity>{};
  if (!forceUpdate) {
    std::map<QString, const InboxEntity *> shown;
    for (const InboxEntity &row : state_.value().inboxes)
      shown.emplace(row.id, &row);
    for (InboxEntity &row : rows) {
      const auto it = shown.find(row.id);
      if (it != shown.end())
        row = mergeRow(*it->second, row);
    }
  }
  for (InboxEntity &row : rows) {
    const auto s = suggestions_.find(row.id);
    row.suggestion = s == suggestions_.end() ? nullptr : s->second;
  }
  InboxFetchListEntity next;
  next.inboxes = std::move(rows);
  if (entity)
    next.separator = entity->separator;
  state_.setState(next);
  const bool signedIn = services_.isSignedIn && services_.isSignedIn();
  if ((!query || query->isEmpty()) && date && entity && !doNotCache && signedIn && services_.repository) {
    // Fire and forget: a failed cache write costs only the next cold paint.
    [](std::shared_ptr<InboxRepository> repo, InboxFetchListEntity list, QDate day) -> QCoro::Task<void> {
      try {
        co_await repo->cacheInboxLists(std::move(list), day);
      } catch (...) {
      }
    }(services_.repository, std::move(next), *date);
  }
}

QCoro::Task<void> InboxListController::setInboxSuggestions(std::vector<InboxEntity> rows,
                                                           std::optional<QDate> date,
                                                           std::optional<QString> query) {
  if (date != currentDate_ && query != currentQuery_)
    co_return;
  if (rows.empty() || !services_.repository)
    co_return;
  auto repo = services_.repository;
  Result<InboxSuggestionFetch> stored = co_await repo->fetchInboxSuggestions(rows, true);
  if (!stored)
    co_return;
  std::set<QString> have;
  for (const auto &s : stored.value().suggestions)
    have.insert(s.id);
  std::vector<InboxEntity> toTriage;
  for (const InboxEntity &row : rows)
    if (!have.count(row.id) && !suggestions_.count(row.id))
      toTriage.push_back(row);
  InboxSuggestionFetch fresh;
  if (!toTriage.empty()) {
    Result<InboxSuggestionFetch> remote = co_await repo->fetchInboxSuggestions(std::move(toTriage));
    if (!remote) {
      if (services_.showError)
        services_.showError(QStringLiteral("Could not triage new inbox items"));
      co_return;
    }
    fresh = std::move(remote).value();
    if (fresh.partialFailure && services_.showError)
      services_.showError(QStringLiteral("Some inbox items could not be triaged"));
    if (!fresh.suggestions.empty()) {
      [](std::shared_ptr<InboxRepository> r, std::vector<InboxSuggestionEntity> s) -> QCoro::Task<void> {
        co_await r->cacheInboxSuggestions(std::move(s));
      }(repo, fresh.suggestions);
    }
  }
  mergeSuggestions(stored.value().suggestions);
  mergeSuggestions(fresh.suggestions);
  updateState(state_.value(), query, date);
}

void InboxListController::editMailRows(const QStringList &threadIds,
                                       const std::function<bool(InboxEntity &)> &edit) {
  std::vector<InboxEntity> rows;
  rows.reserve(state_.value().inboxes.size());
  for (InboxEntity row : state_.value().inboxes) {
    if (row.linkedMail && threadIds.contains(row.linkedMail->threadId) && !edit(row))
      continue;
    rows.push_back(std::move(row));
  }
  InboxFetchListEntity next{std::move(rows), state_.value().separator};
  updateState(std::move(next), currentQuery_, currentDate_, false, true);
}

namespace {
void withLabel(InboxEntity &row, const QString &label, bool present) {
  if (!row.linkedMail->labelIds)
    return;
  QStringList labels = *row.linkedMail->labelIds;
  labels.removeAll(label);
  if (present)
    labels << label;
  row.linkedMail->labelIds = labels;
}
} // namespace

void InboxListController::removeMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &) { return false; });
}

void InboxListController::pinMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("STARRED"), true);
    row.isPinned = true;
    return true;
  });
}

void InboxListController::unpinMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("STARRED"), false);
    row.isPinned = false;
    return true;
  });
}

void InboxListController::readMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("UNREAD"), false);
    return true;
  });
}

void InboxListController::unreadMailLocally(const QStringList &threadIds) {
  editMailRows(threadIds, [](InboxEntity &row) {
    withLabel(row, QStringLiteral("UNREAD"), true);
    return true;
  });
}

void installInboxMailHooks(std::function<InboxListController *()> controller) {
  MailInboxRows &hooks = mailActionServices().inbox;
  const auto bind = [controller](void (InboxListController::*op)(const QStringList &)) {
    return [controller, op](const QStringList &threadIds) {
      if (InboxListController *c = controller ? controller() : nullptr)
        (c->*op)(threadIds);
    };
  };
  hooks.removeMailLocally = bind(&InboxListController::removeMailLocally);
  hooks.pinMailLocally = bind(&InboxListController::pinMailLocally);
  hooks.unpinMailLocally = bind(&InboxListController::unpinMailLocally);
  hooks.readMailLocally = bind(&InboxListController::readMailLocally);
  hooks.unreadMailLocally = bind(&InboxListController::unreadMailLocally);
}

void InboxListController::mergeSuggestions(const std::vector<InboxSuggestionEntity> &suggestions) {
  for (const InboxSuggestionEntity &s : suggestions)
    if (!suggestions_.count(s.id))
      suggestions_.emplace(s.id, std::make_shared<const InboxSuggestionEntity>(s));
}

std::optional<size_t> InboxListController::indexOfConfig(const QString &configId,
                                                         const std::optional<QString> &rowId) const {
  const auto &rows = state_.value().inboxes;
  const QString userId = services_.userId ? services_.userId() : QString();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rowId && rows[i].id == *rowId)
      return i;
    if ((rows[i].config && rows[i].config->id == configId) ||
        inbox_ids::configIdOf(rows[i], userId) == configId)
      return i;
  }
  return std::nullopt;
}

QCoro::Task<bool> InboxListController::updateInboxConfig(std::vector<InboxConfigEntity> configs) {
  std::vector<InboxEntity> rows = state_.value().inboxes;
  // What each touched row held before, and what we put there.
  std::vector<std::pair<QString, std::optional<InboxConfigEntity>>> before;
  std::map<QString, InboxConfigEntity> written;
  for (const InboxConfigEntity &c : configs) {
    const auto i = indexOfConfig(c.id, c.inboxUniqueId);
    if (!i)
      continue;
    before.emplace_back(rows[*i].id, rows[*i].config);
    rows[*i].config = c;
    written[rows[*i].id] = c;
  }
  publishRows(std::move(rows));
  if (!services_.repository)
    co_return false;
  Result<std::vector<InboxConfigEntity>> saved = co_await services_.repository->saveInboxConfig(configs);
  if (saved)
    co_return true;
  std::vector<InboxEntity> now = state_.value().inboxes;
  bool changed = false;
  for (const auto &[rowId, old] : before) {
    for (InboxEntity &row : now) {
      // A row changed again since (another save, a realtime row) keeps that.
      if (row.id != rowId || row.config != std::optional<InboxConfigEntity>(written[rowId]))
        continue;
      row.config = old;
      changed = true;
    }
  }
  if (changed)
    publishRows(std::move(now));
  if (services_.showError)
    services_.showError(QStringLiteral("Could not save the change to the inbox"));
  co_return false;
}

void InboxListController::updateInboxConfigLocally(const InboxConfigEntity &config) {
  const auto i = indexOfConfig(config.id, config.inboxUniqueId);
  if (!i)
    return;
  std::vector<InboxEntity> rows = state_.value().inboxes;
  InboxEntity incoming = rows[*i];
  incoming.config = config;
  rows[*i] = mergeRow(rows[*i], incoming);
  publishRows(std::move(rows));
}

} // namespace zarizo
