#pragma once

#include "config/database/key_value_cache.h"
#include "config/database/table_rows.h"
#include "platform/store/database_thread.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace zarizo {

class Keyring;

// Long enough for a keyring that answers late, short enough not to hold a
// closing window for long.
inline constexpr int kExitFlushTimeoutMs = 6000;

// The one local database of the process: the chunked key-value cache, the
// chat tables, the inbox suggestions, the contacts and the chat drafts. The
// file is served by a database thread of its own, opened (created or
// upgraded) at the first statement; every method here is called on the UI
// thread and sends its work there as a message.
class LocalDb {
public:
  static constexpr int schemaVersion = 23;

  // "zarizo.sqlite", or "zarizo_debug.sqlite" under the debug switch.
  static QString fileName(bool useDebugDb);

  // keyring holds the key that seals "pref" at rest; without one, a keyring
  // over QtKeychain with its fallback files in the database's folder is used.
  LocalDb(QString path, std::shared_ptr<Keyring> keyring = nullptr);
  ~LocalDb();
  LocalDb(const LocalDb &) = delete;
  LocalDb &operator=(const LocalDb &) = delete;

  const QString &path() const { return path_; }

  // Empties all nine tables, in table order, as one transaction; the tables
  // stay. Cache writes still queued are dropped and flushes in flight finish
  // first, so once this completes nothing of the previous user is left or
  // still on its way.
  QCoro::Task<void> clear();

  // Key lookups of the cache table.
  QCoro::Task<QStringList> getKeysStartingWith(QString key);
  QCoro::Task<std::optional<CacheModelData>> getCacheRow(QString key);
  QCoro::Task<std::vector<CacheModelData>> getCacheRows(QStringList keys);

  // Contacts.
  QCoro::Task<std::vector<ConnectionModelData>> searchConnections(QString query);
  QCoro::Task<void> upsertConnections(std::vector<ConnectionModelChanges> rows);

  // Inbox suggestions.
  QCoro::Task<void> upsertAllInboxSuggestions(std::vector<InboxSuggestionModelChanges> rows);
  QCoro::Task<std::vector<InboxSuggestionModelData>> getAllInboxSuggestions(QStringList ids);

  // Chat tables.
  QCoro::Task<void> upsertMessageChannels(std::vector<MessageChannelModelChanges> rows);
  QCoro::Task<void> upsertMessageTeams(std::vector<MessageTeamModelChanges> rows);
  QCoro::Task<void> upsertMessageMembers(std::vector<MessageMemberModelChanges> rows);
  QCoro::Task<void> upsertMessageEmojis(std::vector<MessageEmojiModelChanges> rows);
  QCoro::Task<void> upsertMessageGroups(std::vector<MessageGroupModelChanges> rows);
  QCoro::Task<std::vector<MessageChannelModelData>> getAllMessageChannels();
  QCoro::Task<std::vector<MessageTeamModelData>> getMessageTeams(QStringList ids);
  QCoro::Task<std::vector<MessageMemberModelData>> getMessageMembers(QStringList ids);
  QCoro::Task<std::vector<MessageEmojiModelData>> getMessageEmojis(QStringList ids);
  QCoro::Task<std::vector<MessageGroupModelData>> getMessageGroups(QStringList ids);
  QCoro::Task<std::vector<MessageEmojiModelData>> getMessageEmojisFromTeam(QString teamId);
  QCoro::Task<std::vector<MessageMemberModelData>> searchMessageMembers(QString text, QString teamId);
  QCoro::Task<std::vector<MessageGroupModelData>> searchMessageGroups(QString text, QString teamId);
  // The conversation, member, emoji and group tables in bulk: each row is
  // its cells in the table's column order (id, team_id, value, and name
  // but for conversations), NULL only where a column may be empty. The
  // same upserts and reads as above, without a row record per row: large
  // workspaces write and read these lists as a whole. An upsert's blocks
  // are written in order, as one batch.
  QCoro::Task<void> upsertMessageChannelTexts(std::vector<store::TextRows> rows);
  QCoro::Task<void> upsertMessageMemberTexts(std::vector<store::TextRows> rows);
  QCoro::Task<void> upsertMessageEmojiTexts(std::vector<store::TextRows> rows);
  QCoro::Task<void> upsertMessageGroupTexts(std::vector<store::TextRows> rows);
  // As the upserts above, with blocks that other threads are still making:
  // the database writes each block as soon as it is ready, in order, as one
  // batch, and need not wait for the last block to start on the first. A
  // block whose making failed, or that a NULL in a required column refuses,
  // rolls the whole batch back and its failure is raised.
  QCoro::Task<void> upsertMessageChannelTextsAsReady(std::vector<QFuture<store::TextRows>> blocks);
  QCoro::Task<void> upsertMessageMemberTextsAsReady(std::vector<QFuture<store::TextRows>> blocks);
  QCoro::Task<store::TextRows> getAllMessageChannelTexts();
  QCoro::Task<store::TextRows> getMessageMemberTexts(QStringList ids);
  QCoro::Task<store::TextRows> getMessageEmojiTexts(QStringList ids);
  QCoro::Task<store::TextRows> getMessageGroupTexts(QStringList ids);
  QCoro::Task<store::TextRows> getMessageEmojiTextsFromTeam(QString teamId);
  QCoro::Task<store::TextRows> searchMessageMemberTexts(QString text, QString teamId);
  QCoro::Task<store::TextRows> searchMessageGroupTexts(QString text, QString teamId);
  // As getAllMessageChannelTexts and searchMessageMemberTexts, handing the
  // rows to onRun in runs of rowsPerRun as the database reads them, so the
  // caller can work on a run while the next is read. onRun is called on the
  // database thread, one run after another in the rows' order; it must not
  // wait for the database.
  QCoro::Task<void> streamAllMessageChannelTexts(std::size_t rowsPerRun, store::TextRuns onRun);
  QCoro::Task<void> streamMessageMemberSearch(QString text, QString teamId, std::size_t rowsPerRun,
                                              store::TextRuns onRun);
  QCoro::Task<void> upsertChatDraft(ChatDraftModelChanges row);
  QCoro::Task<std::optional<ChatDraftModelData>> getChatDraft(QString id);

  // The key-value cache (entries are key and JSON text).
  QCoro::Task<void> computeCacheWithDatabaseWithArg(cache::Entries entries);
  QCoro::Task<std::vector<CacheReadResult>> computeFetchWithDatabaseWithArg(QStringList keys);
  // The same read, each text as its stored UTF-8 (for large JSON lists read
  // straight from bytes).
  QCoro::Task<std::vector<CacheReadUtf8>> fetchCachedUtf8(QStringList keys);
  // Writes what is queued now and waits for all cache writes (before exit).
  QCoro::Task<void> flushCache();
  KeyValueCache &cache() { return *cache_; }

  // The handle background workers use to reach this database.
  store::DbConnection serializableConnection() const { return thread_->connection(); }

private:
  QString path_;
  std::unique_ptr<store::DatabaseThread> thread_;
  std::unique_ptr<KeyValueCache> cache_;
};

// Builds the database object for the file in folder.
std::unique_ptr<LocalDb> constructDb(const QString &folder, bool useDebugDb,
                                     std::shared_ptr<Keyring> keyring = nullptr);

// The process-wide database, created by constructDb at the first call and
// kept until the process ends; later calls return the same object.
LocalDb &localDb(const QString &folder, bool useDebugDb, std::shared_ptr<Keyring> keyring = nullptr);
// The process-wide database once created; throws std::logic_error before.
LocalDb &localDb();

// For the last moments of the process (quit, window close, the debug-database
// switch): writes the cache entries still queued and waits, at most
// timeoutMs, for every cache write in flight, running the event loop
// meanwhile. Answers false when the time ran out; true also when no
// database was ever made.
bool flushCacheBeforeExit(int timeoutMs = kExitFlushTimeoutMs);

} // namespace zarizo
