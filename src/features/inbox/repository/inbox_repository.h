#pragma once

#include "features/common/domain/datasource_type.h"
#include "features/inbox/domain/inbox_datasource.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <map>
#include <memory>

namespace zarizo {

// New triage results, and what went wrong on the way when some chunk
// failed (its items simply stay untriaged).
struct InboxSuggestionFetch {
  std::vector<InboxSuggestionEntity> suggestions;
  std::optional<QString> partialFailure = {};
};

// The one gateway between the inbox list controller and the inbox sources:
// the local cache and table, the backend's item state and the AI triage.
class InboxRepository {
public:
  using Sources = std::map<DatasourceType, std::shared_ptr<InboxDatasource>>;

  explicit InboxRepository(Sources sources);

  QCoro::Task<Result<InboxFetchListEntity>> fetchCachedInboxes(QDate day);
  // Not caught: the caller starts it and lets it run.
  QCoro::Task<void> cacheInboxLists(InboxFetchListEntity list, QDate day);
  QCoro::Task<Result<std::vector<InboxConfigEntity>>>
  fetchInboxConfig(QString userId, std::optional<QStringList> configIds = std::nullopt,
                   std::optional<QDate> dateTime = std::nullopt);
  QCoro::Task<Result<std::vector<InboxConfigEntity>>> saveInboxConfig(std::vector<InboxConfigEntity> configs);
  QCoro::Task<Result<InboxSuggestionFetch>> fetchInboxSuggestions(std::vector<InboxEntity> items,
                                                                  bool fetchLocal = false);
  QCoro::Task<Result<bool>> cacheInboxSuggestions(std::vector<InboxSuggestionEntity> suggestions);

private:
  std::vector<std::shared_ptr<InboxDatasource>> remotes() const;
  InboxDatasource &local() const;
  Sources sources_;
};

extern const Provider<InboxDatasource> dbInboxDatasourceProvider;
extern const Provider<InboxDatasource> supabaseInboxDatasourceProvider;
extern const Provider<InboxDatasource> openAiInboxDatasourceProvider;
extern const Provider<InboxRepository> inboxRepositoryProvider;

// Signed in, at start: the day's cached list starts reading while the
// screens are built, for the home inbox to find it read when it asks.
void startReadingCachedInbox(ProviderContainer &container, QDate day);

} // namespace zarizo
