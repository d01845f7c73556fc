/*
 * Sends a caller's request to one of two places: table statements are posted to the database
 * thread as a job over LocalDbQueries, while reads and writes of cached texts go through the
 * KeyValueCache, which reaches the same thread by its own connection. Results come back as futures
 * wrapped in coroutine tasks, so the caller is not blocked. One process-wide instance sits behind
 * a static pointer, set at the first localDb call that names a folder and deleted when the
 * application object goes. Before that, flushCacheBeforeExit can hold the caller while it turns
 * the event loop until the cache writes end or time runs out.
 */
#include "config/database/local_db.h"

#include "config/database/local_db_queries.h"
#include "config/database/local_db_schema.h"
#include "platform/keyring/keyring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace zarizo {
namespace {

using store::Database;

// Posts fn as one job and gives back the future of its result. The LocalDbQueries lives on the
// job's stack, so fn must return values, never a reference or pointer into it.
template <class F> auto onDb(const store::DatabaseThread &thread, F fn) {
  // mutable lets the job call an fn that changes its own captures, as the lambdas that hand over
  // their blocks "as ready" do; in a const closure that call would not compile.
  return thread.connection().post([fn = std::move(fn)](Database &db) mutable {
    LocalDbQueries queries(db);
    return fn(queries);
  });
}

// Takes the future by value so that it lives in the coroutine's frame; a reference to the caller's
// temporary would dangle after the first suspension. The callers are plain functions that evaluate
// onDb first, so their statement is posted even if the returned task is never awaited.
template <class T> QCoro::Task<T> awaitFuture(QFuture<T> future) {
  co_return co_await future;
}
// Being no template, this overload wins for a QFuture<void>, which has no value to return.
inline QCoro::Task<void> awaitFuture(QFuture<void> future) {
  co_await future;
}

// A future hands out copies of its result; a list of many thousand rows
// travels as one shared block instead and is moved out at the end.
QCoro::Task<store::TextRows> textsOnDb(const store::DatabaseThread &thread,
                                       std::function<store::TextRows(LocalDbQueries &)> fn) {
  // thread is used only here, before the first suspension, so the reference need not stay valid
  // while the rows are being read.
  QFuture<std::shared_ptr<store::TextRows>> future =
      onDb(thread, [fn = std::move(fn)](LocalDbQueries &q) mutable {
        // Built on the database thread, so the caller's thread later receives a pointer and not
        // the rows.
        return std::make_shared<store::TextRows>(fn(q));
      });
  // Copies the pointer only; the future keeps a share of the same block.
  const std::shared_ptr<store::TextRows> rows = co_await future;
  // Empties the block that the future still shares. That is sound because the future is local to
  // this coroutine and nobody reads its result again.
  co_return std::move(*rows);
}

// Never destroyed: the database outlives every container and the event
// loop, and SQLite's WAL keeps the file sound without an orderly close.
LocalDb *&processDb() {
  // A raw pointer has no destructor, so static destruction leaves the object alone; closeProcessDb
  // is what deletes it. The reference returned lets localDb set the pointer and closeProcessDb
  // clear it.
  static LocalDb *db = nullptr;
  return db;
}

// When the application object goes, the process database goes with it: its
// workers finish what they hold and its thread closes the file while the
// rest of the process still stands. Left to static destruction, a read
// still in flight would open and migrate the file against torn-down tables.
void closeProcessDb() {
  LocalDb *&db = processDb();
  delete db;
  // With the pointer cleared, a late localDb() throws instead of returning a dangling reference,
  // and flushCacheBeforeExit answers true at once.
  db = nullptr;
}

} // namespace

QString LocalDb::fileName(bool useDebugDb) {
  return useDebugDb ? QStringLiteral("zarizo_debug.sqlite") : QStringLiteral("zarizo.sqlite");
}

LocalDb::LocalDb(QString path, std::shared_ptr<Keyring> keyring) : path_(std::move(path)) {
  // The opener runs later and on another thread, so it captures this copy and not the LocalDb.
  const QString file = path_;
  thread_ = std::make_unique<store::DatabaseThread>(QStringLiteral("local-db"), [file] {
    // The tables are brought up to date before the settings below. A negative cache_size counts
    // KiB, so -32768 is 32768 KiB, the 32 MB meant; SQLite does not store it in the file, so it
    // has to be set at every open.
    auto db = Database::openAndMigrate(file, localDbMigration());
    // A workspace's member and conversation lists are written in one
    // transaction each, tens of megabytes of pages. With SQLite's 2 MB
    // default the pages spill to the log before the commit and index
    // pages are written several times; up to 32 MB (taken only as
    // used) holds such a batch until it commits.
    db->execute(QStringLiteral("PRAGMA cache_size=-32768"));
    // The copy of such a batch from the log into the file, and the sync
    // behind it, would otherwise hold up the next statement.
    db->checkpointInBackground();
    return db;
  });
  const QFileInfo info(path_);
  // A keyring passed in is used as configured; the folders are set only on the one made here.
  if (!keyring) {
    keyring =
        std::make_shared<Keyring>(QStringLiteral("Zarizo"), Keyring::fallbackFolderIn(info.absolutePath()));
    keyring->setEarlierFallbackFolder(info.absolutePath());
  }
  // The key is named after the file: "zarizo.sqlite" gives "cache-key-zarizo" and
  // "zarizo_debug.sqlite" gives "cache-key-zarizo_debug", so the two databases do not share a
  // sealing key. Renaming the file makes the cache ask for another keyring item, and a "pref"
  // sealed under the old name could not be opened with it.
  cache_ = std::make_unique<KeyValueCache>(thread_->connection(), std::move(keyring),
                                           QStringLiteral("cache-key-") + info.completeBaseName());
}

LocalDb::~LocalDb() {
  // Workers first (they may still talk to the database thread), then the
  // thread, which finishes its queue and closes the file.
  cache_.reset();
  thread_.reset();
}

// Goes through the cache and not through onDb, because only the cache can hold back its own
// flushes; a plain job could be followed by a flush that fills the emptied table again.
QCoro::Task<void> LocalDb::clear() {
  return cache_->discardPendingThen([](Database &db) { LocalDbQueries(db).clear(); });
}

// Arguments are captured by value here and in the methods below, since the job may run after the
// method has returned. This lookup asks the table itself, so a key still queued in cache_ is not
// found.
QCoro::Task<QStringList> LocalDb::getKeysStartingWith(QString key) {
  return awaitFuture(onDb(*thread_, [key](LocalDbQueries &q) { return q.getKeysStartingWith(key); }));
}

// Reads the row past cache_, so it does not see a queued write; computeFetchWithDatabaseWithArg
// does.
QCoro::Task<std::optional<CacheModelData>> LocalDb::getCacheRow(QString key) {
  return awaitFuture(onDb(*thread_, [key](LocalDbQueries &q) { return q.getCacheRow(key); }));
}

QCoro::Task<std::vector<CacheModelData>> LocalDb::getCacheRows(QStringList keys) {
  return awaitFuture(onDb(*thread_, [keys](LocalDbQueries &q) { return q.getCacheRows(keys); }));
}

QCoro::Task<std::vector<ConnectionModelData>> LocalDb::searchConnections(QString query) {
  return awaitFuture(onDb(*thread_, [query](LocalDbQueries &q) { return q.searchConnections(query); }));
}

// The rows are moved into the job, so a large batch crosses to the database thread without being
// copied on the way in.
QCoro::Task<void> LocalDb::upsertConnections(std::vector<ConnectionModelChanges> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertConnections(rows); }));
}

QCoro::Task<void> LocalDb::upsertAllInboxSuggestions(std::vector<InboxSuggestionModelChanges> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertAllInboxSuggestions(rows); }));
}

QCoro::Task<std::vector<InboxSuggestionModelData>> LocalDb::getAllInboxSuggestions(QStringList ids) {
  return awaitFuture(onDb(*thread_, [ids](LocalDbQueries &q) { return q.getAllInboxSuggestions(ids); }));
}

QCoro::Task<void> LocalDb::upsertMessageChannels(std::vector<MessageChannelModelChanges> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageChannels(rows); }));
}
QCoro::Task<void> LocalDb::upsertMessageTeams(std::vector<MessageTeamModelChanges> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageTeams(rows); }));
}
QCoro::Task<void> LocalDb::upsertMessageMembers(std::vector<MessageMemberModelChanges> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageMembers(rows); }));
}
QCoro::Task<void> LocalDb::upsertMessageEmojis(std::vector<MessageEmojiModelChanges> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageEmojis(rows); }));
}
QCoro::Task<void> LocalDb::upsertMessageGroups(std::vector<MessageGroupModelChanges> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageGroups(rows); }));
}

QCoro::Task<std::vector<MessageChannelModelData>> LocalDb::getAllMessageChannels() {
  return awaitFuture(onDb(*thread_, [](LocalDbQueries &q) { return q.getAllMessageChannels(); }));
}
QCoro::Task<std::vector<MessageTeamModelData>> LocalDb::getMessageTeams(QStringList ids) {
  return awaitFuture(onDb(*thread_, [ids](LocalDbQueries &q) { return q.getMessageTeams(ids); }));
}
QCoro::Task<std::vector<MessageMemberModelData>> LocalDb::getMessageMembers(QStringList ids) {
  return awaitFuture(onDb(*thread_, [ids](LocalDbQueries &q) { return q.getMessageMembers(ids); }));
}
QCoro::Task<std::vector<MessageEmojiModelData>> LocalDb::getMessageEmojis(QStringList ids) {
  return awaitFuture(onDb(*thread_, [ids](LocalDbQueries &q) { return q.getMessageEmojis(ids); }));
}
QCoro::Task<std::vector<MessageGroupModelData>> LocalDb::getMessageGroups(QStringList ids) {
  return awaitFuture(onDb(*thread_, [ids](LocalDbQueries &q) { return q.getMessageGroups(ids); }));
}
QCoro::Task<std::vector<MessageEmojiModelData>> LocalDb::getMessageEmojisFromTeam(QString teamId) {
  return awaitFuture(
      onDb(*thread_, [teamId](LocalDbQueries &q) { return q.getMessageEmojisFromTeam(teamId); }));
}
QCoro::Task<std::vector<MessageMemberModelData>> LocalDb::searchMessageMembers(QString text, QString teamId) {
  return awaitFuture(
      onDb(*thread_, [text, teamId](LocalDbQueries &q) { return q.searchMessageMembers(text, teamId); }));
}
QCoro::Task<std::vector<MessageGroupModelData>> LocalDb::searchMessageGroups(QString text, QString teamId) {
  return awaitFuture(
      onDb(*thread_, [text, teamId](LocalDbQueries &q) { return q.searchMessageGroups(text, teamId); }));
}
QCoro::Task<void> LocalDb::upsertMessageChannelTexts(std::vector<store::TextRows> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageChannelTexts(rows); }));
}
QCoro::Task<void> LocalDb::upsertMessageMemberTexts(std::vector<store::TextRows> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageMemberTexts(rows); }));
}
QCoro::Task<void> LocalDb::upsertMessageEmojiTexts(std::vector<store::TextRows> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageEmojiTexts(rows); }));
}
QCoro::Task<void> LocalDb::upsertMessageGroupTexts(std::vector<store::TextRows> rows) {
  return awaitFuture(
      onDb(*thread_, [rows = std::move(rows)](LocalDbQueries &q) { q.upsertMessageGroupTexts(rows); }));
}
// The job holds the database thread until the last block is ready. Whatever makes a block must
// therefore not wait for a statement on this database, or both would wait forever. mutable passes
// the futures on as non-const.
QCoro::Task<void> LocalDb::upsertMessageChannelTextsAsReady(std::vector<QFuture<store::TextRows>> blocks) {
  return awaitFuture(onDb(*thread_, [blocks = std::move(blocks)](LocalDbQueries &q) mutable {
    q.upsertMessageChannelTextsAsReady(blocks);
  }));
}
QCoro::Task<void> LocalDb::upsertMessageMemberTextsAsReady(std::vector<QFuture<store::TextRows>> blocks) {
  return awaitFuture(onDb(*thread_, [blocks = std::move(blocks)](LocalDbQueries &q) mutable {
    q.upsertMessageMemberTextsAsReady(blocks);
  }));
}
QCoro::Task<store::TextRows> LocalDb::getAllMessageChannelTexts() {
  return textsOnDb(*thread_, [](LocalDbQueries &q) { return q.getAllMessageChannelTexts(); });
}
QCoro::Task<store::TextRows> LocalDb::getMessageMemberTexts(QStringList ids) {
  return textsOnDb(*thread_, [ids](LocalDbQueries &q) { return q.getMessageMemberTexts(ids); });
}
QCoro::Task<store::TextRows> LocalDb::getMessageEmojiTexts(QStringList ids) {
  return textsOnDb(*thread_, [ids](LocalDbQueries &q) { return q.getMessageEmojiTexts(ids); });
}
QCoro::Task<store::TextRows> LocalDb::getMessageGroupTexts(QStringList ids) {
  return textsOnDb(*thread_, [ids](LocalDbQueries &q) { return q.getMessageGroupTexts(ids); });
}
QCoro::Task<store::TextRows> LocalDb::getMessageEmojiTextsFromTeam(QString teamId) {
  return textsOnDb(*thread_, [teamId](LocalDbQueries &q) { return q.getMessageEmojiTextsFromTeam(teamId); });
}
QCoro::Task<store::TextRows> LocalDb::searchMessageMemberTexts(QString text, QString teamId) {
  return textsOnDb(*thread_,
                   [text, teamId](LocalDbQueries &q) { return q.searchMessageMemberTexts(text, teamId); });
}
QCoro::Task<store::TextRows> LocalDb::searchMessageGroupTexts(QString text, QString teamId) {
  return textsOnDb(*thread_,
                   [text, teamId](LocalDbQueries &q) { return q.searchMessageGroupTexts(text, teamId); });
}
// The task completes when the job returns, so after the last run has been handed to onRun. What
// onRun refers to must live until then, even if the caller drops the task.
QCoro::Task<void> LocalDb::streamAllMessageChannelTexts(std::size_t rowsPerRun, store::TextRuns onRun) {
  return awaitFuture(onDb(*thread_, [rowsPerRun, onRun = std::move(onRun)](LocalDbQueries &q) {
    q.getAllMessageChannelTexts(rowsPerRun, onRun);
  }));
}
QCoro::Task<void> LocalDb::streamMessageMemberSearch(QString text, QString teamId, std::size_t rowsPerRun,
                                                     store::TextRuns onRun) {
  return awaitFuture(onDb(*thread_, [text, teamId, rowsPerRun, onRun = std::move(onRun)](LocalDbQueries &q) {
    q.searchMessageMemberTexts(text, teamId, rowsPerRun, onRun);
  }));
}
QCoro::Task<void> LocalDb::upsertChatDraft(ChatDraftModelChanges row) {
  return awaitFuture(onDb(*thread_, [row](LocalDbQueries &q) { q.upsertChatDraft(row); }));
}
QCoro::Task<std::optional<ChatDraftModelData>> LocalDb::getChatDraft(QString id) {
  return awaitFuture(onDb(*thread_, [id](LocalDbQueries &q) { return q.getChatDraft(id); }));
}

// Completion may mean no more than queued; await flushCache to know that the entries have been
// written.
QCoro::Task<void> LocalDb::computeCacheWithDatabaseWithArg(cache::Entries entries) {
  return cache_->write(std::move(entries));
}

QCoro::Task<std::vector<CacheReadResult>> LocalDb::computeFetchWithDatabaseWithArg(QStringList keys) {
  return cache_->read(std::move(keys));
}

QCoro::Task<std::vector<CacheReadUtf8>> LocalDb::fetchCachedUtf8(QStringList keys) {
  return cache_->readUtf8(std::move(keys));
}

QCoro::Task<void> LocalDb::flushCache() {
  return cache_->flush();
}

// Makes a separate object that the caller owns and that localDb() knows nothing of. The file is
// not opened until the first statement.
std::unique_ptr<LocalDb> constructDb(const QString &folder, bool useDebugDb,
                                     std::shared_ptr<Keyring> keyring) {
  return std::make_unique<LocalDb>(folder + QStringLiteral("/") + LocalDb::fileName(useDebugDb),
                                   std::move(keyring));
}

// Only the call that creates the database uses its arguments; a later call with another folder or
// switch still gets the existing object. The pointer is not locked, so calls belong on the UI
// thread.
LocalDb &localDb(const QString &folder, bool useDebugDb, std::shared_ptr<Keyring> keyring) {
  LocalDb *&db = processDb();
  if (!db) {
    // If construction throws, db stays null and the next call tries again.
    db = constructDb(folder, useDebugDb, std::move(keyring)).release();
    // Qt runs this from the application object's destructor. Registering it beside the creation
    // adds it once per object made.
    qAddPostRoutine(closeProcessDb);
  }
  return *db;
}

LocalDb &localDb() {
  LocalDb *db = processDb();
  if (!db)
    throw std::logic_error("the local database has not been created yet");
  return *db;
}

namespace {
// Shared by the waiting loop and the coroutine, because after a timeout the loop's function
// returns while the coroutine may still be suspended and set done later.
struct ExitFlush {
  bool done = false;
};

QCoro::Task<void> flushForExit(LocalDb &db, std::shared_ptr<ExitFlush> state) {
  try {
    auto flushing = db.flushCache();
    co_await flushing;
  } catch (const std::exception &error) {
    qWarning("cache: the last writes before exit failed: %s", error.what());
  }
  // Reached after a logged failure too, so done means that the flush has ended, not that its
  // writes succeeded.
  state->done = true;
}
} // namespace

bool flushCacheBeforeExit(int timeoutMs) {
  LocalDb *db = processDb();
  if (!db)
    return true;
  auto state = std::make_shared<ExitFlush>();
  // Runs at once up to its first suspension; with nothing to wait for, done is already set and no
  // events are processed.
  auto flushing = flushForExit(*db, state);
  if (state->done)
    return true;
  // Events are processed by hand: once the application is quitting, a
  // nested event loop would return at once.
  QTimer wake;
  // WaitForMoreEvents sleeps until an event comes. The repeating timer supplies one about every 20
  // ms, so the time limit is checked even when nothing else happens: a 6000 ms limit ends near
  // 6020 ms, plus whatever a running handler takes.
  wake.start(20);
  QElapsedTimer elapsed;
  elapsed.start();
  // AllEvents includes user input, so other handlers can run inside this call. With a timeoutMs of
  // 0 the loop body is skipped and an unfinished flush gives false.
  while (!state->done && elapsed.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (!state->done)
    qWarning("cache: gave up waiting for the last writes after %d ms", timeoutMs);
  return state->done;
}

} // namespace zarizo
