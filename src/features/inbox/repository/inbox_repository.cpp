/*
 * Puts several inbox data sources behind one interface and turns their exceptions into Result
 * values, except in cacheInboxLists(). Calls for configs go to every source that remotes() finds,
 * cached lists go to local(), and suggestions can come from either side. Remote calls are all
 * started before the first is awaited, then joined in order. The providers at the end build the
 * sources and hand them to the repository through the container, and startReadingCachedInbox()
 * uses the same local source to begin a read early.
 */
#include "features/inbox/repository/inbox_repository.h"

#include "config/core/providers.h"
#include "features/common/errors/error_reporting.h"
#include "features/inbox/infrastructure/db_inbox_datasource.h"
#include "features/inbox/infrastructure/openai_inbox_datasource.h"
#include "features/inbox/infrastructure/supabase_inbox_datasource.h"

namespace zarizo {

InboxRepository::InboxRepository(Sources sources) : sources_(std::move(sources)) {}

// The order comes from remoteDatasourceTypes, not from the map, so merged results keep a fixed
// order of sources. A type with no entry or a null one is skipped, and with none at all the remote
// calls succeed with empty results.
std::vector<std::shared_ptr<InboxDatasource>> InboxRepository::remotes() const {
  std::vector<std::shared_ptr<InboxDatasource>> out;
  for (DatasourceType type : remoteDatasourceTypes) {
    const auto it = sources_.find(type);
    if (it != sources_.end() && it->second)
      out.push_back(it->second);
  }
  return out;
}

// A missing local source throws instead of returning null. Callers that use it inside their try
// block turn this into a failed Result.
InboxDatasource &InboxRepository::local() const {
  const auto it = sources_.find(DatasourceType::localStore);
  if (it == sources_.end() || !it->second)
    throw std::logic_error("no local inbox data source");
  return *it->second;
}

QCoro::Task<Result<InboxFetchListEntity>> InboxRepository::fetchCachedInboxes(QDate day) {
  try {
    auto reading = local().fetchInbox(day);
    InboxFetchListEntity list = co_await std::move(reading);
    co_return Result<InboxFetchListEntity>(std::move(list));
  } catch (...) {
    co_return Utils::debugLeft<InboxFetchListEntity>(std::current_exception());
  }
}

// There is no catch here: an error from the write, or from a missing local source, reaches whoever
// awaits the task.
QCoro::Task<void> InboxRepository::cacheInboxLists(InboxFetchListEntity list, QDate day) {
  auto writing = local().cacheInboxLists(std::move(list), day);
  co_await std::move(writing);
}

QCoro::Task<Result<std::vector<InboxConfigEntity>>>
InboxRepository::fetchInboxConfig(QString userId, std::optional<QStringList> configIds,
                                  std::optional<QDate> day) {
  using List = std::vector<InboxConfigEntity>;
  try {
    // QCoro tasks start running when they are called, so collecting them first lets the reads
    // overlap. The first one that fails while being awaited fails the whole call, and parts
    // already merged are dropped.
    std::vector<QCoro::Task<List>> reads;
    for (const auto &s : remotes())
      reads.push_back(s->fetchInboxConfig(configIds, day, userId));
    List all;
    for (auto &read : reads) {
      List part = co_await std::move(read);
      all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    co_return Result<List>(std::move(all));
  } catch (...) {
    co_return Utils::debugLeft<List>(std::current_exception());
  }
}

QCoro::Task<Result<std::vector<InboxConfigEntity>>>
InboxRepository::saveInboxConfig(std::vector<InboxConfigEntity> configs) {
  using List = std::vector<InboxConfigEntity>;
  try {
    std::vector<QCoro::Task<void>> writes;
    for (const auto &s : remotes())
      writes.push_back(s->saveInboxConfig(configs));
    for (auto &w : writes)
      co_await std::move(w);
    // The configs are moved out only after every write has been awaited, since each source was
    // handed the same vector. On success the caller gets back what it passed in.
    co_return Result<List>(std::move(configs));
  } catch (...) {
    co_return Utils::debugLeft<List>(std::current_exception());
  }
}

// With fetchLocal set, only the local source is asked, and its failure fails the call. An error
// met while awaiting a remote source does not: the Result still holds the suggestions gathered so
// far, even if there are none, and partialFailure carries the message.
QCoro::Task<Result<InboxSuggestionFetch>>
InboxRepository::fetchInboxSuggestions(std::vector<InboxEntity> items, bool fetchLocal) {
  InboxSuggestionFetch fetch;
  try {
    if (fetchLocal) {
      auto reading = local().fetchInboxSuggestions(std::move(items));
      fetch.suggestions = co_await std::move(reading);
      co_return Result<InboxSuggestionFetch>(std::move(fetch));
    }
    std::vector<QCoro::Task<std::vector<InboxSuggestionEntity>>> reads;
    for (const auto &s : remotes())
      reads.push_back(s->fetchInboxSuggestions(items));
    // Join every source even after a failure, so that a source failing part
    // way still hands over what it got.
    std::exception_ptr firstError;
    for (auto &read : reads) {
      try {
        std::vector<InboxSuggestionEntity> part = co_await std::move(read);
        fetch.suggestions.insert(fetch.suggestions.end(), std::make_move_iterator(part.begin()),
                                 std::make_move_iterator(part.end()));
      } catch (InboxTriagePartialFailure &partial) {
        // The exception is caught by non-const reference so that its kept suggestions can be moved
        // out. They join the list just like those of a source that succeeded.
        fetch.suggestions.insert(fetch.suggestions.end(), std::make_move_iterator(partial.kept.begin()),
                                 std::make_move_iterator(partial.kept.end()));
        // Only the first error met in the order of the sources is reported; later ones are
        // dropped, though their kept suggestions still count.
        if (!firstError)
          firstError = std::current_exception();
      } catch (...) {
        if (!firstError)
          firstError = std::current_exception();
      }
    }
    if (firstError) {
      const Failure failure = Utils::debugLeftFailure(firstError);
      fetch.partialFailure = failure.messageText();
    }
    co_return Result<InboxSuggestionFetch>(std::move(fetch));
  } catch (...) {
    co_return Utils::debugLeft<InboxSuggestionFetch>(std::current_exception());
  }
}

QCoro::Task<Result<bool>>
InboxRepository::cacheInboxSuggestions(std::vector<InboxSuggestionEntity> suggestions) {
  try {
    auto writing = local().cacheInboxSuggestions(std::move(suggestions));
    co_await std::move(writing);
    // True says only that the write finished without throwing; there is no path that returns
    // false.
    co_return Result<bool>(true);
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

const Provider<InboxDatasource> dbInboxDatasourceProvider(
    "dbInboxDatasourceProvider",
    [](Ref &ref) -> std::shared_ptr<InboxDatasource> {
      // Kept with the container: a read started at start waits in it for
      // the screen that asks, however the repositories come and go before.
      ref.keepAlive();
      // The source gets a function that looks up the database, not a reference fixed at this
      // point.
      return std::make_shared<DbInboxDatasource>([]() -> LocalDb & { return appLocalDb(); });
    },
    true);

const Provider<InboxDatasource> supabaseInboxDatasourceProvider(
    "supabaseInboxDatasourceProvider",
    [](Ref &) -> std::shared_ptr<InboxDatasource> { return std::make_shared<SupabaseInboxDatasource>(); },
    true);

const Provider<InboxDatasource> openAiInboxDatasourceProvider(
    "openAiInboxDatasourceProvider",
    [](Ref &) -> std::shared_ptr<InboxDatasource> { return std::make_shared<OpenAiInboxDatasource>(); },
    true);

const Provider<InboxRepository> inboxRepositoryProvider(
    "inboxRepositoryProvider",
    [](Ref &ref) {
      // The keys have to match the lookups above: local() needs the localStore entry, and
      // remotes() uses only types listed in remoteDatasourceTypes.
      InboxRepository::Sources sources;
      sources[DatasourceType::supabase] = ref.read(supabaseInboxDatasourceProvider);
      sources[DatasourceType::openai] = ref.read(openAiInboxDatasourceProvider);
      sources[DatasourceType::localStore] = ref.read(dbInboxDatasourceProvider);
      return std::make_shared<InboxRepository>(std::move(sources));
    },
    true);

// The early read helps only if the same container later builds the repository, because both then
// share one local source. The provider is typed by the interface, so the cast finds the concrete
// class; if another implementation stands in its place, nothing is started.
void startReadingCachedInbox(ProviderContainer &container, QDate day) {
  if (auto local = std::dynamic_pointer_cast<DbInboxDatasource>(container.read(dbInboxDatasourceProvider)))
    local->startReadingInbox(day);
}

} // namespace zarizo
