#pragma once

#include "config/database/cache_chunks.h"
#include "platform/store/database_thread.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class Keyring;

// One result of a cache read: the key as asked and its reassembled text.
struct CacheReadResult {
  QString key;
  QString value;
  bool operator==(const CacheReadResult &) const = default;
};

// The same read with the stored UTF-8 as is (checked to be UTF-8), for a
// reader that parses bytes: no round trip through UTF-16.
struct CacheReadUtf8 {
  QString key;
  QByteArray utf8;
};

// The chunked key-value cache. Writes are merged per key on the UI thread
// and flushed by short-lived background workers; reads run on a worker too.
// Workers do all UTF-8, encryption and row work and reach the database
// thread through a DbConnection; the UI thread only merges and starts them.
class KeyValueCache {
public:
  // keyName: the keyring item that holds the key sealing "pref" at rest.
  KeyValueCache(store::DbConnection connection, std::shared_ptr<Keyring> keyring, QString keyName);
  ~KeyValueCache();
  KeyValueCache(const KeyValueCache &) = delete;
  KeyValueCache &operator=(const KeyValueCache &) = delete;

  // Queues the entries (the newest text of a key wins and moves the key to
  // the end). Completes when they are queued, or, when this request starts
  // a flush, when that flush has finished (and raises its failure).
  QCoro::Task<void> write(cache::Entries entries);
  // Reads the stored texts in the order asked; keys with nothing stored (or
  // an empty chunked text) have no result. A key still queued is written
  // first (with the rest of the queue) and one being written is waited for,
  // so a read sees every write requested before it without waiting for the
  // quiet timer. A failure of that write is logged, not raised: it has no
  // caller, as with a flush the quiet timer starts.
  QCoro::Task<std::vector<CacheReadResult>> read(QStringList keys);
  // read, each text handed over as its stored UTF-8.
  QCoro::Task<std::vector<CacheReadUtf8>> readUtf8(QStringList keys);
  // read, started on the database thread at once, for a caller that chains
  // its own work (a decoding on a pool thread) to the rows without waiting
  // for a turn of the UI thread in between. None when the read would first
  // have to wait for a write of one of its keys, or asks for "pref" (whose
  // key comes from the keyring).
  std::optional<QFuture<std::vector<CacheReadResult>>> readAtOnce(QStringList keys);

  // Writes everything queued now and waits for every flush in flight.
  QCoro::Task<void> flush();
  // Waits for the flushes already started (nothing queued is started).
  QCoro::Task<void> settled();
  // Drops what is queued, waits for flushes in flight, then runs job on the
  // database thread; later flushes wait for it. Used to empty the database
  // at sign-out without a late flush of the previous user landing after.
  QCoro::Task<void> discardPendingThen(std::function<void(store::Database &)> job);

  // Shown to the user, once per database, the first time the key that seals
  // "pref" is out of reach (the keyring timed out, refused or failed). The
  // sealed record is then left untouched and the key asked for again later.
  static void setKeyringOutageNotice(std::function<void(const QString &detail)> notice);

  bool running() const;
  QStringList pendingKeys() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

} // namespace zarizo
