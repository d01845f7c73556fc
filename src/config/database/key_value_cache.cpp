#include "config/database/key_value_cache.h"

#include "config/database/local_db_queries.h"
#include "platform/async/clock.h"
#include "platform/crypto/at_rest_cipher.h"
#include "platform/keyring/keyring.h"
#include "platform/store/store_error.h"

#include <QThreadPool>
#include <QtDebug>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <map>

namespace zarizo {
namespace {

using store::Database;
using store::DbConnection;

constexpr int kQuietMs = 1000;
constexpr int kPrefKeyBytes = 32;

QByteArray prefContext() {
  return QByteArrayLiteral("cache_model/pref");
}

bool holdsPref(const cache::Entries &entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const auto &e) { return e.first == cache::prefKey(); });
}

// Runs fn on a pool thread; the future carries its result or its exception.
template <class T, class F> QFuture<T> runOnWorker(QThreadPool &pool, F fn) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  pool.start([promise, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<T>)
        fn();
      else
        promise->addResult(fn());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

// On a worker: encode, seal and cut, then hand each batch to the database
// thread. Each batch is one message, so reads get their turn in between.
void flushOnWorker(const DbConnection &connection, const cache::Entries &entries, const QByteArray &prefKey) {
  for (const std::vector<std::size_t> &group : cache::groupEntries(entries)) {
    std::vector<PreparedCacheEntry> prepared;
    prepared.reserve(group.size());
    for (const std::size_t index : group) {
      const auto &[key, text] = entries[index];
      PreparedCacheEntry entry;
      entry.key = key;
      entry.single = key == cache::prefKey();
      entry.bytes = text.toUtf8();
      if (entry.single)
        entry.bytes = crypto::seal(prefKey, entry.bytes, prefContext());
      prepared.push_back(std::move(entry));
    }
    connection.call(
        [prepared = std::move(prepared)](Database &db) { LocalDbQueries(db).writeCacheEntries(prepared); });
  }
}

// The stored bytes of each key, in the order asked; keys with nothing stored
// (or an empty chunked text) have no result. Not yet checked to be UTF-8.
std::vector<CacheReadUtf8> readStoredOnWorker(const DbConnection &connection, const QStringList &keys,
                                              const QByteArray &prefKey) {
  std::vector<CacheReadUtf8> results;
  for (const QString &key : keys) {
    if (key == cache::prefKey()) {
      const auto row =
          connection.call([](Database &db) { return LocalDbQueries(db).getCacheRow(cache::prefKey()); });
      if (!row)
        continue;
      // Sealed after the caller looked: not damage, only a key to fetch first.
      if (crypto::isSealed(row->value) && prefKey.isEmpty())
        throw KeyringUnavailable("the stored preferences were sealed while they were being read");
      // A row written before sealing existed is plain UTF-8; the next write
      // seals it.
      results.push_back({key, crypto::isSealed(row->value) ? crypto::open(prefKey, row->value, prefContext())
                                                           : row->value});
      continue;
    }
    auto chunks = connection.call([key](Database &db) { return LocalDbQueries(db).readChunks(key); });
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    qsizetype total = 0;
    for (const auto &chunk : chunks)
      total += chunk.second.size();
    QByteArray joined;
    joined.reserve(total);
    for (const auto &chunk : chunks)
      joined.append(chunk.second);
    // Empty bytes are an empty text (a lone byte-order mark is not).
    if (!joined.isEmpty())
      results.push_back({key, std::move(joined)});
  }
  return results;
}

std::vector<CacheReadResult> readOnWorker(const DbConnection &connection, const QStringList &keys,
                                          const QByteArray &prefKey) {
  std::vector<CacheReadResult> results;
  for (CacheReadUtf8 &stored : readStoredOnWorker(connection, keys, prefKey))
    results.push_back({std::move(stored.key), cache::decodeUtf8(stored.utf8)});
  return results;
}

std::vector<CacheReadUtf8> readUtf8OnWorker(const DbConnection &connection, const QStringList &keys,
                                            const QByteArray &prefKey) {
  std::vector<CacheReadUtf8> results = readStoredOnWorker(connection, keys, prefKey);
  for (const CacheReadUtf8 &stored : results)
    cache::checkUtf8(stored.utf8);
  return results;
}

} // namespace

struct KeyValueCache::State {
  // One place in the order of flushes and clears.
  struct Link {
    std::shared_ptr<QPromise<void>> promise;
    QFuture<void> previous;
  };

  DbConnection connection;
  std::shared_ptr<Keyring> keyring;
  QString keyName;
  QThreadPool pool;
  QObject timerContext;

  cache::Entries pending;
  // Keys a started flush is still writing, with how many such flushes.
  std::map<QString, int> inFlight;
  bool running = false;
  bool timerStarted = false;
  Clock::TimerId timer = 0;
  // Completes when the latest flush (or clear) has finished; each new one
  // waits for it, so an older text never lands after a newer one.
  QFuture<void> tail;
  quint64 generation = 0;

  QByteArray prefKey;
  std::optional<QFuture<QByteArray>> prefKeyLoading;
  bool outageTold = false;
};

namespace {

using StatePtr = std::shared_ptr<KeyValueCache::State>;

// A keyring that keeps failing would otherwise say the same thing at every
// retry: the user is told once per database.
std::function<void(const QString &)> &outageNotice() {
  static std::function<void(const QString &)> notice;
  return notice;
}

void tellKeyringOutage(const StatePtr &s, const KeyringError &error) {
  qWarning("cache: the key that seals the stored preferences is out of reach: %s", error.what());
  if (s->outageTold || !outageNotice())
    return;
  s->outageTold = true;
  outageNotice()(QString::fromUtf8(error.what()));
}

// Whether "pref" is stored sealed (the read needs the key then).
QCoro::Task<bool> sealedPrefStored(StatePtr s) {
  QFuture<bool> looking = runOnWorker<bool>(s->pool, [connection = s->connection] {
    const auto row =
        connection.call([](Database &db) { return LocalDbQueries(db).getCacheRow(cache::prefKey()); });
    return row && crypto::isSealed(row->value);
  });
  co_return co_await looking;
}

QCoro::Task<QByteArray> loadPrefKey(StatePtr s) {
  std::optional<QByteArray> stored = co_await s->keyring->read(s->keyName);
  if (stored) {
    if (stored->size() != kPrefKeyBytes)
      throw KeyringError("the cache key in the keyring is damaged");
    co_return *stored;
  }
  // A sealed record whose key cannot be found must stay openable: a new key
  // would lock it (and the accounts in it) away for good.
  const bool sealed = co_await sealedPrefStored(s);
  if (sealed)
    throw KeyringUnavailable("the keyring does not have the key of the stored preferences");
  const QByteArray key = crypto::randomBytes(kPrefKeyBytes);
  co_await s->keyring->write(s->keyName, key,
                             s->keyring->service() +
                                 QStringLiteral(" key of the accounts and preferences in the local cache (") +
                                 s->keyName + QLatin1Char(')'));
  co_return key;
}

// The key is kept once known; a failure is not, so the next use asks the
// keyring again.
QCoro::Task<QByteArray> obtainPrefKey(StatePtr s) {
  if (!s->prefKey.isEmpty())
    co_return s->prefKey;
  if (s->prefKeyLoading) {
    QFuture<QByteArray> loading = *s->prefKeyLoading;
    co_return co_await loading;
  }
  if (!s->keyring)
    throw KeyringError("no keyring for the cache key");
  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  s->prefKeyLoading = promise->future();
  std::exception_ptr failure;
  try {
    const QByteArray key = co_await loadPrefKey(s);
    s->prefKey = key;
    promise->addResult(key);
  } catch (const KeyringError &error) {
    tellKeyringOutage(s, error);
    failure = std::current_exception();
    promise->setException(failure);
  } catch (...) {
    failure = std::current_exception();
    promise->setException(failure);
  }
  promise->finish();
  s->prefKeyLoading.reset();
  if (failure)
    std::rethrow_exception(failure);
  co_return s->prefKey;
}

// Puts an unsealable "pref" back in the queue, unless a newer text of it was
// queued meanwhile, so the next flush tries it again.
void requeuePref(const StatePtr &s, QString text) {
  if (std::any_of(s->pending.begin(), s->pending.end(),
                  [](const auto &e) { return e.first == cache::prefKey(); }))
    return;
  s->pending.insert(s->pending.begin(), {cache::prefKey(), std::move(text)});
}

using Link = KeyValueCache::State::Link;

Link appendLink(const StatePtr &s) {
  Link link{std::make_shared<QPromise<void>>(), {}};
  link.promise->start();
  link.previous = std::exchange(s->tail, link.promise->future());
  ++s->generation;
  return link;
}

QCoro::Task<void> startFlush(StatePtr s, bool setsRunning) {
  if (setsRunning)
    s->running = true;
  cache::Entries entries = std::exchange(s->pending, {});
  QStringList keys;
  for (const auto &entry : entries) {
    keys << entry.first;
    ++s->inFlight[entry.first];
  }
  Link link = appendLink(s);
  std::exception_ptr failure;
  try {
    QByteArray key;
    if (holdsPref(entries)) {
      try {
        key = co_await obtainPrefKey(s);
      } catch (const KeyringError &) {
        // The stored record stays as it is; everything else is written.
        failure = std::current_exception();
        auto pref = std::find_if(entries.begin(), entries.end(),
                                 [](const auto &e) { return e.first == cache::prefKey(); });
        requeuePref(s, std::move(pref->second));
        entries.erase(pref);
      }
    }
    co_await link.previous;
    // Built before the co_await: a closure inside the awaited expression
    // is destroyed twice by GCC 12.
    QFuture<void> flushed =
        runOnWorker<void>(s->pool, [connection = s->connection, entries = std::move(entries), key] {
          flushOnWorker(connection, entries, key);
        });
    co_await flushed;
  } catch (...) {
    failure = std::current_exception();
  }
  for (const QString &key : std::as_const(keys))
    if (--s->inFlight[key] == 0)
      s->inFlight.erase(key);
  link.promise->finish();
  if (failure)
    std::rethrow_exception(failure);
}

// A flush the quiet timer started has nobody to report to.
QCoro::Task<void> timedFlush(StatePtr s) {
  try {
    co_await startFlush(s, true);
  } catch (const std::exception &error) {
    qWarning("cache: a delayed write failed: %s", error.what());
  }
}

void onQuiet(const StatePtr &s) {
  s->running = false;
  if (!s->pending.empty()) {
    auto detached = timedFlush(s);
  }
}

QCoro::Task<void> waitForTail(StatePtr s) {
  for (;;) {
    const quint64 generation = s->generation;
    QFuture<void> tail = s->tail;
    co_await tail;
    if (generation == s->generation)
      break;
  }
}

} // namespace

KeyValueCache::KeyValueCache(store::DbConnection connection, std::shared_ptr<Keyring> keyring,
                             QString keyName)
    : state_(std::make_shared<State>()) {
  state_->connection = std::move(connection);
  state_->keyring = std::move(keyring);
  state_->keyName = std::move(keyName);
  state_->pool.setMaxThreadCount(8);
  state_->pool.setObjectName(QStringLiteral("cache-workers"));
  QPromise<void> ready;
  ready.start();
  ready.finish();
  state_->tail = ready.future();
}

KeyValueCache::~KeyValueCache() {
  Clock::instance().cancelTimer(state_->timer);
  state_->pool.waitForDone();
}

QCoro::Task<void> KeyValueCache::write(cache::Entries entries) {
  StatePtr s = state_;
  for (auto &entry : entries) {
    std::erase_if(s->pending, [&](const auto &p) { return p.first == entry.first; });
    s->pending.push_back(std::move(entry));
  }
  // The very first request only queues; later ones flush at once unless a
  // flush ran less than a quiet period ago.
  const bool startsFlush = !s->running && s->timerStarted;
  Clock &clock = Clock::instance();
  if (s->timerStarted)
    clock.cancelTimer(s->timer);
  std::weak_ptr<State> weak = s;
  s->timer = clock.startTimer(kQuietMs, &s->timerContext, [weak] {
    if (StatePtr alive = weak.lock())
      onQuiet(alive);
  });
  s->timerStarted = true;
  if (startsFlush)
    co_await startFlush(s, true);
}

namespace {

bool anyQueued(const KeyValueCache::State &s, const QStringList &keys) {
  return std::any_of(s.pending.begin(), s.pending.end(),
                     [&](const auto &entry) { return keys.contains(entry.first); });
}

bool anyBeingWritten(const KeyValueCache::State &s, const QStringList &keys) {
  return std::any_of(s.inFlight.begin(), s.inFlight.end(),
                     [&](const auto &entry) { return keys.contains(entry.first); });
}

// What a read needs before it runs: the writes asked before it on disk, and
// the key of a sealed "pref" when that is asked for. Answers that key.
QCoro::Task<QByteArray> prepareRead(StatePtr s, QStringList keys) {
  // A read sees the writes asked before it. Coalescing is for writes
  // nobody waits on: once a reader asks for a key that is still queued, the
  // queue is written now rather than when the quiet timer ends, and a
  // flush still writing one of its keys is outwaited.
  const bool queued = anyQueued(*s, keys);
  const bool writing = anyBeingWritten(*s, keys);
  if (queued) {
    try {
      co_await startFlush(s, false);
    } catch (const std::exception &error) {
      // The read is not the write's caller: it reads what is stored, as
      // after a failed flush the quiet timer started. (A keyring out of
      // reach only holds "pref" back, queued again; the rest is written.)
      qWarning("cache: the writes queued before a read failed: %s", error.what());
    }
  } else if (writing) {
    // Each flush waits for the one before it: the latest covers them all.
    QFuture<void> tail = s->tail;
    co_await tail;
  }
  QByteArray key;
  // Only a sealed record needs the key: a plain or missing one reads even
  // while the keyring is out of reach.
  if (keys.contains(cache::prefKey())) {
    if (!s->prefKey.isEmpty()) {
      key = s->prefKey;
    } else {
      const bool sealed = co_await sealedPrefStored(s);
      if (sealed)
        key = co_await obtainPrefKey(s);
    }
  }
  co_return key;
}

// A read in whichever form the caller takes its rows: prepared, then run on
// the worker.
template <class Row>
QCoro::Task<std::vector<Row>> readRows(StatePtr s, QStringList keys,
                                       std::vector<Row> (*onWorker)(const DbConnection &, const QStringList &,
                                                                    const QByteArray &)) {
  const QByteArray key = co_await prepareRead(s, keys);
  // Straight to the database thread, which joins and checks the text too:
  // a pool thread in between would only wait there for the database.
  QFuture<std::vector<Row>> results =
      s->connection.post([connection = s->connection, keys, key, onWorker](Database &) {
        return onWorker(connection, keys, key);
      });
  co_return co_await results;
}

} // namespace

QCoro::Task<std::vector<CacheReadResult>> KeyValueCache::read(QStringList keys) {
  return readRows(state_, std::move(keys), &readOnWorker);
}

QCoro::Task<std::vector<CacheReadUtf8>> KeyValueCache::readUtf8(QStringList keys) {
  return readRows(state_, std::move(keys), &readUtf8OnWorker);
}

std::optional<QFuture<std::vector<CacheReadResult>>> KeyValueCache::readAtOnce(QStringList keys) {
  const StatePtr &s = state_;
  if (keys.contains(cache::prefKey()) || anyQueued(*s, keys) || anyBeingWritten(*s, keys))
    return std::nullopt;
  return s->connection.post([connection = s->connection, keys = std::move(keys)](Database &) {
    return readOnWorker(connection, keys, QByteArray());
  });
}

QCoro::Task<void> KeyValueCache::flush() {
  StatePtr s = state_;
  if (!s->pending.empty())
    co_await startFlush(s, false);
  co_await waitForTail(s);
}

QCoro::Task<void> KeyValueCache::settled() {
  co_await waitForTail(state_);
}

QCoro::Task<void> KeyValueCache::discardPendingThen(std::function<void(store::Database &)> job) {
  StatePtr s = state_;
  s->pending.clear();
  Link link = appendLink(s);
  std::exception_ptr failure;
  try {
    co_await link.previous;
    QFuture<void> done = s->connection.post(std::move(job));
    co_await done;
  } catch (...) {
    failure = std::current_exception();
  }
  link.promise->finish();
  if (failure)
    std::rethrow_exception(failure);
}

void KeyValueCache::setKeyringOutageNotice(std::function<void(const QString &)> notice) {
  outageNotice() = std::move(notice);
}

bool KeyValueCache::running() const {
  return state_->running;
}

QStringList KeyValueCache::pendingKeys() const {
  QStringList keys;
  for (const auto &entry : state_->pending)
    keys << entry.first;
  return keys;
}

} // namespace zarizo
