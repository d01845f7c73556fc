#include "config/database/cache_chunks.h"
#include "db_fixture.h"
#include "platform/crypto/at_rest_cipher.h"
#include "platform/store/store_error.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

using namespace zarizo;
using store::Database;

namespace {

using Rows = std::vector<std::pair<QString, QByteArray>>;

// The chunk rows of key in index order.
Rows rowsOf(test::DbFixture &f, const QString &key) {
  const QStringList keys = awaitTask(f.db->getKeysStartingWith(key));
  Rows rows;
  for (const auto &row : awaitTask(f.db->getCacheRows(keys)))
    rows.emplace_back(row.key, row.value);
  std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
    return *cache::chunkIndex(a.first) < *cache::chunkIndex(b.first);
  });
  return rows;
}

void storeTexts(test::DbFixture &f, cache::Entries entries) {
  awaitTask(f.db->computeCacheWithDatabaseWithArg(std::move(entries)));
  awaitTask(f.db->flushCache());
}

std::vector<CacheReadResult> fetch(test::DbFixture &f, QStringList keys) {
  return awaitTask(f.db->computeFetchWithDatabaseWithArg(std::move(keys)));
}

QString readBack(test::DbFixture &f, const QString &key) {
  const auto results = fetch(f, {key});
  return results.empty() ? QStringLiteral("<none>") : results.front().value;
}

QByteArray fileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(KeyValueCache, TextsAreCutIntoRowsOfAtMost10000Bytes) {
  struct Case {
    int bytes;
    std::vector<int> rowSizes;
  };
  const Case cases[] = {
      {1, {1}}, {9999, {9999}}, {10000, {10000}}, {10001, {10000, 1}}, {25000, {10000, 10000, 5000}},
  };
  test::DbFixture f("chunks");
  for (const Case &c : cases) {
    const QString text(c.bytes, QLatin1Char('j'));
    storeTexts(f, {{QStringLiteral("tasks"), text}});
    const Rows rows = rowsOf(f, QStringLiteral("tasks"));
    ASSERT_EQ(rows.size(), c.rowSizes.size()) << c.bytes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].first, QStringLiteral("tasks___") + QString::number(i)) << c.bytes;
      EXPECT_EQ(rows[i].second.size(), c.rowSizes[i]) << c.bytes;
    }
    EXPECT_EQ(readBack(f, QStringLiteral("tasks")), text) << c.bytes;
  }
}

TEST(KeyValueCache, ACharacterSplitAcrossTwoRowsReadsBackIntact) {
  test::DbFixture f("split");
  // "é" is two bytes and "😀" four: both straddle the 10,000-byte edge.
  for (const QString &tail : {QStringLiteral("é and more"), QStringLiteral("😀 and more")}) {
    const QString text = QString(9999, QLatin1Char('a')) + tail;
    storeTexts(f, {{QStringLiteral("email_list__INBOX"), text}});
    const Rows rows = rowsOf(f, QStringLiteral("email_list__INBOX"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(uchar(rows[0].second.back()) & 0xc0, 0xc0);  // a lead byte ends row 0
    EXPECT_EQ(uchar(rows[1].second.front()) & 0xc0, 0x80); // a continuation byte starts row 1
    EXPECT_EQ(readBack(f, QStringLiteral("email_list__INBOX")), text);
  }
}

TEST(KeyValueCache, ShorterRewritesLeaveNoSurplusRowsAndEmptyRemovesAll) {
  test::DbFixture f("rewrite");
  storeTexts(f, {{QStringLiteral("tasks"), QString(35000, QLatin1Char('l'))},
                 {QStringLiteral("tasks_between_dates"), QString(15000, QLatin1Char('b'))}});
  EXPECT_EQ(rowsOf(f, QStringLiteral("tasks")).size(), 4u);
  storeTexts(f, {{QStringLiteral("tasks"), QString(12000, QLatin1Char('s'))}});
  EXPECT_EQ(rowsOf(f, QStringLiteral("tasks")).size(), 2u);
  EXPECT_EQ(readBack(f, QStringLiteral("tasks")), QString(12000, QLatin1Char('s')));
  storeTexts(f, {{QStringLiteral("tasks"), QString()}});
  EXPECT_TRUE(rowsOf(f, QStringLiteral("tasks")).empty());
  EXPECT_TRUE(fetch(f, {QStringLiteral("tasks")}).empty());
  // The neighbour whose name starts the same was never touched.
  EXPECT_EQ(rowsOf(f, QStringLiteral("tasks_between_dates")).size(), 2u);
  storeTexts(f, {{QStringLiteral("tasks_between_dates"), QString()},
                 {QStringLiteral("tasks"), QStringLiteral("[]")}});
  EXPECT_EQ(readBack(f, QStringLiteral("tasks")), QStringLiteral("[]"));
  // Rows with a suffix that is no number are skipped, then removed.
  f.sql([](Database &db) {
    db.execute(QStringLiteral("INSERT INTO cache_model (key, value) VALUES ('tasks___x', x'41')"));
  });
  EXPECT_EQ(readBack(f, QStringLiteral("tasks")), QStringLiteral("[]"));
  storeTexts(f, {{QStringLiteral("tasks"), QStringLiteral("[1]")}});
  EXPECT_EQ(awaitTask(f.db->getKeysStartingWith(QStringLiteral("tasks"))),
            QStringList{QStringLiteral("tasks___0")});
}

TEST(KeyValueCache, PrefIsOneSealedRowThatNeverShowsInTheFile) {
  test::DbFixture f("pref");
  const QString secret = QStringLiteral("{\"access_token\":\"ya29.very-secret-token\",\"pad\":\"") +
                         QString(30000, QLatin1Char('p')) + QStringLiteral("\"}");
  storeTexts(f, {{QStringLiteral("pref"), secret}});
  const auto row = awaitTask(f.db->getCacheRow(QStringLiteral("pref")));
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE(crypto::isSealed(row->value));
  EXPECT_TRUE(awaitTask(f.db->getKeysStartingWith(QStringLiteral("pref"))).isEmpty());
  EXPECT_EQ(readBack(f, QStringLiteral("pref")), secret);
  const QByteArray onDisk = fileBytes(f.db->path()) + fileBytes(f.db->path() + QStringLiteral("-wal"));
  ASSERT_FALSE(onDisk.isEmpty());
  EXPECT_FALSE(onDisk.contains("very-secret-token"));

  // An empty preference text is still a row, and a result.
  storeTexts(f, {{QStringLiteral("pref"), QString()}});
  EXPECT_EQ(fetch(f, {QStringLiteral("pref")}),
            (std::vector<CacheReadResult>{{QStringLiteral("pref"), QString()}}));

  // The key is the same after a restart (it lives in the keyring).
  const QString path = f.db->path();
  storeTexts(f, {{QStringLiteral("pref"), QStringLiteral("{\"kept\":true}")}});
  f.db.reset();
  f.db = std::make_unique<LocalDb>(path, f.keyring);
  EXPECT_EQ(readBack(f, QStringLiteral("pref")), QStringLiteral("{\"kept\":true}"));
}

TEST(KeyValueCache, APlainPrefRowIsReadAndSealedAtItsNextWrite) {
  test::DbFixture f("legacy-pref");
  const QString legacy = QStringLiteral("{\"theme_mode\":\"dark\",\"token\":\"old\"}");
  f.sql([&](Database &db) {
    db.execute(QStringLiteral("INSERT INTO cache_model (key, value) VALUES ('pref', ?)"), {legacy.toUtf8()});
  });
  EXPECT_EQ(readBack(f, QStringLiteral("pref")), legacy);
  storeTexts(f, {{QStringLiteral("pref"), legacy}});
  EXPECT_TRUE(crypto::isSealed(awaitTask(f.db->getCacheRow(QStringLiteral("pref")))->value));
  EXPECT_EQ(readBack(f, QStringLiteral("pref")), legacy);
}

TEST(KeyValueCache, ReadsFollowTheOrderAskedAndSkipKeysWithNothing) {
  test::DbFixture f("order");
  storeTexts(f, {{QStringLiteral("calendars"), QStringLiteral("[\"c\"]")},
                 {QStringLiteral("email_labels"), QStringLiteral("[\"l\"]")}});
  EXPECT_EQ(fetch(f, {QStringLiteral("email_labels"), QStringLiteral("inbox_config_"),
                      QStringLiteral("calendars")}),
            (std::vector<CacheReadResult>{{QStringLiteral("email_labels"), QStringLiteral("[\"l\"]")},
                                          {QStringLiteral("calendars"), QStringLiteral("[\"c\"]")}}));
}

TEST(KeyValueCache, MalformedStoredBytesFailTheRead) {
  test::DbFixture f("malformed");
  f.sql([](Database &db) {
    db.execute(QStringLiteral("INSERT INTO cache_model (key, value) VALUES ('tasks___0', x'5b22c3')"));
  });
  EXPECT_THROW(fetch(f, {QStringLiteral("tasks")}), store::StoreError);
  EXPECT_THROW(awaitTask(f.db->fetchCachedUtf8({QStringLiteral("tasks")})), store::StoreError);
}

TEST(KeyValueCache, TheUtf8ReadAnswersWhatTheTextReadDoesAsStoredBytes) {
  test::DbFixture f("utf8");
  // A character across two rows, a leading byte-order mark, a sealed
  // preference text and an empty one, and a key with nothing stored.
  const QString split = QString(9999, QLatin1Char('a')) + QStringLiteral("😀 [\"é\"]");
  const QString bom = QStringLiteral("\uFEFF[1,2]");
  storeTexts(f, {{QStringLiteral("tasks"), split}, {QStringLiteral("calendars"), bom}});
  const QStringList keys{QStringLiteral("calendars"), QStringLiteral("inbox_config_"),
                         QStringLiteral("tasks"), QStringLiteral("pref")};
  for (const QString &pref : {QStringLiteral("{\"theme_mode\":\"dark\"}"), QString()}) {
    storeTexts(f, {{QStringLiteral("pref"), pref}});
    const std::vector<CacheReadResult> texts = fetch(f, keys);
    const std::vector<CacheReadUtf8> bytes = awaitTask(f.db->fetchCachedUtf8(keys));
    ASSERT_EQ(bytes.size(), 3u) << pref.toStdString();
    ASSERT_EQ(texts.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_EQ(bytes[i].key, texts[i].key);
      EXPECT_EQ(bytes[i].utf8, texts[i].value.toUtf8()) << bytes[i].key.toStdString();
    }
    EXPECT_EQ(bytes[0].utf8, bom.toUtf8());
    EXPECT_EQ(bytes[1].utf8, split.toUtf8());
    EXPECT_EQ(bytes[2].utf8, pref.toUtf8());
  }
}

TEST(KeyValueCache, ALongTextIsReadInSlicesOf200Keys) {
  test::DbFixture f("slices");
  const QString text(450 * cache::kChunkBytes, QLatin1Char('z'));
  storeTexts(f, {{QStringLiteral("calendar_events"), text}});
  auto slices = std::make_shared<std::vector<int>>();
  f.sql([slices](Database &db) {
    db.setStatementObserver([slices](const store::StatementTrace &t) {
      if (t.sql.contains(QStringLiteral(" IN (")))
        slices->push_back(t.parameterCount);
    });
  });
  EXPECT_EQ(readBack(f, QStringLiteral("calendar_events")), text);
  f.sql([](Database &db) { db.setStatementObserver(nullptr); });
  EXPECT_EQ(*slices, (std::vector<int>{200, 200, 50}));
}

TEST(KeyValueCache, NoStatementRunsOnTheUiThread) {
  test::DbFixture f("threads");
  auto onUi = std::make_shared<std::atomic<int>>(0);
  auto total = std::make_shared<std::atomic<int>>(0);
  QThread *ui = QCoreApplication::instance()->thread();
  f.sql([=](Database &db) {
    db.setStatementObserver([=](const store::StatementTrace &) {
      ++*total;
      if (QThread::currentThread() == ui)
        ++*onUi;
    });
  });
  storeTexts(
      f, {{QStringLiteral("pref"), QStringLiteral("{}")}, {QStringLiteral("tasks"), QStringLiteral("[1]")}});
  fetch(f, {QStringLiteral("pref"), QStringLiteral("tasks")});
  awaitTask(f.db->searchConnections(QStringLiteral("a")));
  awaitTask(f.db->clear());
  f.sql([](Database &db) { db.setStatementObserver(nullptr); });
  EXPECT_GT(total->load(), 5);
  EXPECT_EQ(onUi->load(), 0);
}

// ---- write coalescing, on the virtual clock ---------------------------------

TEST(KeyValueCacheCoalescing, TheFirstRequestOnlyQueuesAndIsStoredWhenTheQuietTimerEnds) {
  test::ScopedVirtualClock clock;
  test::DbFixture f("first");
  KeyValueCache &cache = f.db->cache();
  awaitTask(f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[1]")}}));
  EXPECT_EQ(cache.pendingKeys(), QStringList{QStringLiteral("tasks")});
  EXPECT_FALSE(cache.running());
  clock->advance(999);
  awaitTask(cache.settled());
  // The rows themselves: a cache read would write the queue first.
  EXPECT_TRUE(rowsOf(f, QStringLiteral("tasks")).empty());
  clock->advance(1);
  EXPECT_TRUE(cache.pendingKeys().isEmpty());
  EXPECT_TRUE(cache.running());
  awaitTask(cache.settled());
  EXPECT_EQ(readBack(f, QStringLiteral("tasks")), QStringLiteral("[1]"));
}

TEST(KeyValueCacheCoalescing, NewestTextWinsAndARewrittenKeyMovesToTheEnd) {
  test::ScopedVirtualClock clock;
  test::DbFixture f("newest");
  KeyValueCache &cache = f.db->cache();
  awaitTask(f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("calendars"), QStringLiteral("[0]")}}));
  clock->advance(1000); // the quiet timer flushes and the running state begins
  awaitTask(cache.settled());
  ASSERT_TRUE(cache.running());

  auto inserts = std::make_shared<std::atomic<int>>(0);
  f.sql([inserts](Database &db) {
    db.setStatementObserver([inserts](const store::StatementTrace &t) {
      if (t.sql.startsWith(QStringLiteral("INSERT INTO cache_model")))
        ++*inserts;
    });
  });
  // While running, requests only queue; the map keeps one text per key.
  awaitTask(f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[\"old\"]")},
                                                   {QStringLiteral("email_labels"), QStringLiteral("[]")}}));
  awaitTask(f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[\"new\"]")}}));
  EXPECT_EQ(cache.pendingKeys(), (QStringList{QStringLiteral("email_labels"), QStringLiteral("tasks")}));
  EXPECT_TRUE(rowsOf(f, QStringLiteral("tasks")).empty());

  clock->advance(1000);
  awaitTask(cache.settled());
  EXPECT_EQ(readBack(f, QStringLiteral("tasks")), QStringLiteral("[\"new\"]"));
  // One write of each key's latest text.
  EXPECT_EQ(inserts->load(), 2);
  f.sql([](Database &db) { db.setStatementObserver(nullptr); });
}

TEST(KeyValueCacheCoalescing, ASecondRequestBeforeTheTimerFlushesEverythingAtOnce) {
  test::ScopedVirtualClock clock;
  test::DbFixture f("second");
  KeyValueCache &cache = f.db->cache();
  awaitTask(f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[1]")}}));
  clock->advance(300);
  // This request starts a flush of both and completes once they are stored.
  awaitTask(f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("calendars"), QStringLiteral("[2]")}}));
  EXPECT_TRUE(cache.running());
  EXPECT_TRUE(cache.pendingKeys().isEmpty());
  EXPECT_EQ(fetch(f, {QStringLiteral("tasks"), QStringLiteral("calendars")}).size(), 2u);
  // A quiet second with nothing queued ends the running state, and the next
  // request flushes at once again.
  clock->advance(1000);
  EXPECT_FALSE(cache.running());
  awaitTask(f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[3]")}}));
  EXPECT_EQ(readBack(f, QStringLiteral("tasks")), QStringLiteral("[3]"));
}

// The clock never moves here: a read that waited for the quiet timer would
// never answer, and one that did not write the queue first would miss the
// text. Reading one key writes the whole queue, in one batch.
TEST(KeyValueCacheCoalescing, AReadAfterAQueuedWriteSeesItWithoutTheQuietTimer) {
  struct Case {
    const char *name;
    bool running; // a flush ran less than a quiet period ago
  };
  for (const Case &c :
       {Case{"first request of the process", false}, Case{"within the running state", true}}) {
    SCOPED_TRACE(c.name);
    test::ScopedVirtualClock clock;
    test::DbFixture f("read-after-write");
    KeyValueCache &cache = f.db->cache();
    if (c.running) {
      awaitTask(
          f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("calendars"), QStringLiteral("[0]")}}));
      awaitTask(
          f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("calendars"), QStringLiteral("[1]")}}));
      ASSERT_TRUE(cache.running());
    }
    if (c.running) // while running, requests only queue: the newer text wins
      awaitTask(
          f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[\"old\"]")}}));
    awaitTask(
        f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("email_labels"), QStringLiteral("[]")},
                                               {QStringLiteral("tasks"), QStringLiteral("[\"new\"]")}}));
    ASSERT_EQ(cache.pendingKeys(), (QStringList{QStringLiteral("email_labels"), QStringLiteral("tasks")}));

    const auto results = fetch(f, {QStringLiteral("tasks")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().value, QStringLiteral("[\"new\"]"));
    EXPECT_TRUE(cache.pendingKeys().isEmpty());
    EXPECT_EQ(rowsOf(f, QStringLiteral("email_labels")).size(), 1u);
    EXPECT_EQ(clock->pendingTimers(), 1u); // the quiet timer, still waiting
  }
}

TEST(KeyValueCacheCoalescing, ClearDropsQueuedWritesAndOutwaitsFlushesInFlight) {
  test::ScopedVirtualClock clock;
  test::DbFixture f("signout");
  // One flush in flight (started by the timer) and one request queued.
  awaitTask(
      f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("pref"), QStringLiteral("{\"user\":\"a\"}")}}));
  clock->advance(1000);
  awaitTask(
      f.db->computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[\"a's task\"]")}}));
  awaitTask(f.db->clear());
  clock->advance(5000);
  awaitTask(f.db->cache().settled());
  EXPECT_TRUE(fetch(f, {QStringLiteral("pref"), QStringLiteral("tasks")}).empty());
  // The next user's writes go through as usual.
  storeTexts(f, {{QStringLiteral("tasks"), QStringLiteral("[\"b's task\"]")}});
  EXPECT_EQ(readBack(f, QStringLiteral("tasks")), QStringLiteral("[\"b's task\"]"));
}

TEST(KeyValueCacheCoalescing, AFailedFlushReachesTheRequestThatStartedIt) {
  test::ScopedVirtualClock clock;
  const QString folder = test::freshDir(QStringLiteral("failing"));
  // The keyring's folder is a file, so the cache key cannot be stored.
  QFile blocker(folder + QStringLiteral("/blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), blocker.fileName(),
                                           Keyring::Backend::FileOnly);
  LocalDb db(folder + QStringLiteral("/zarizo.sqlite"), keyring);
  awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[1]")}}));
  EXPECT_THROW(
      awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("pref"), QStringLiteral("{}")}})),
      KeyringError);
  // The other entries are written; "pref", which could not be sealed, waits
  // in the queue for the next flush instead of being lost.
  EXPECT_EQ(db.cache().pendingKeys(), QStringList{QStringLiteral("pref")});
  EXPECT_EQ(awaitTask(db.computeFetchWithDatabaseWithArg({QStringLiteral("tasks")})).size(), 1u);
}

namespace {
// Reads one chunk row through a connection of its own, so the answer is
// what is on disk now, not what the database thread will have written by
// the time it gets to a read.
QByteArray onDiskNow(const QString &path, const QString &key) {
  sqlite3 *handle = nullptr;
  QByteArray value;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt *statement = nullptr;
    const QByteArray row = (key + QStringLiteral("___0")).toUtf8();
    if (sqlite3_prepare_v2(handle, "SELECT value FROM cache_model WHERE key = ?", -1, &statement, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(statement, 1, row.constData(), int(row.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW)
        value = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                           sqlite3_column_bytes(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(handle);
  return value;
}
} // namespace

// Quitting soon after a change. At 0.2 s the change is still queued (the
// first change of a run waits a second to be batched); at 1.5 s the delayed
// write has started but is still on its way (the database is busy). Either
// way it is on disk once the exit flush returns.
TEST(KeyValueCacheExit, AChangeJustBeforeQuitIsOnDiskWhenTheExitFlushReturns) {
  struct Case {
    const char *name;
    int quitAfterMs;
    int databaseBusyMs;
  };
  const Case cases[] = {{"0.2 s", 200, 0}, {"1.5 s", 1500, 400}};
  test::VirtualClock clock;
  Clock::setInstance(&clock);
  const QString folder = test::freshDir(QStringLiteral("exit-flush"));
  LocalDb &db = localDb(folder, false);
  int round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString key = QStringLiteral("tasks_exit_") + QString::number(++round);
    const QString text = QStringLiteral("[\"change %1\"]").arg(round);
    if (round > 1) {
      // A write shortly before: the change below is batched behind it.
      awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("warm"), QStringLiteral("[]")}}));
    }
    awaitTask(db.computeCacheWithDatabaseWithArg({{key, text}}));
    ASSERT_EQ(db.cache().pendingKeys(), QStringList{key});
    if (c.databaseBusyMs > 0)
      db.serializableConnection().post([ms = c.databaseBusyMs](Database &) { QThread::msleep(ms); });
    clock.advance(c.quitAfterMs);
    EXPECT_TRUE(flushCacheBeforeExit(5000));
    EXPECT_EQ(onDiskNow(db.path(), key), text.toUtf8());
    clock.advance(2000);
  }
  Clock::setInstance(nullptr);
}
