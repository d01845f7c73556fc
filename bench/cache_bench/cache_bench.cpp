// A 5 MB JSON text written and read back through the chunked cache, next to
// the same bytes inserted and selected as one raw SQLite BLOB.
#include "config/database/local_db.h"
#include "platform/keyring/keyring.h"

#include "support/await_task.h"
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

using namespace zarizo;

namespace {

constexpr int kTextBytes = 5 * 1024 * 1024;

// A task list as the app writes it, with a few multi-byte characters.
const QString &jsonText() {
  static const QString text = [] {
    QString out = QStringLiteral("[");
    for (int i = 0; out.size() < kTextBytes - 200; ++i) {
      if (i)
        out += QLatin1Char(',');
      out += QStringLiteral(
                 "{\"id\":\"task-%1\",\"title\":\"Review the quarterly report — draft %1\",\"done\":false,"
                 "\"notes\":\"Zoë asked for the numbers ✓\",\"start\":\"2024-03-15T10:00:00.000Z\"}")
                 .arg(i);
    }
    out += QLatin1Char(']');
    return out;
  }();
  return text;
}

void BM_CacheRoundTrip(benchmark::State &state) {
  QTemporaryDir dir;
  auto keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-bench"), dir.path(), Keyring::Backend::FileOnly);
  LocalDb db(dir.path() + QStringLiteral("/zarizo.sqlite"), keyring);
  // The app opens its file once, at its first statement: not part of a
  // round trip.
  awaitTask(db.getKeysStartingWith(QStringLiteral("warm-up")));
  const QString &text = jsonText();
  for (auto _ : state) {
    // As a feature's local source does it: the write awaited, then the
    // read, which must not wait for the write coalescing's quiet timer.
    awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), text}}));
    const auto results = awaitTask(db.computeFetchWithDatabaseWithArg({QStringLiteral("tasks")}));
    if (results.size() != 1 || results.front().value.size() != text.size())
      state.SkipWithError("the text did not come back");
    benchmark::DoNotOptimize(results);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size() * 2);
}

void check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_RawBlobRoundTrip(benchmark::State &state) {
  QTemporaryDir dir;
  sqlite3 *db = nullptr;
  check(sqlite3_open_v2(QFile::encodeName(dir.path() + QStringLiteral("/raw.sqlite")).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        db);
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE raw (key TEXT NOT NULL PRIMARY KEY, value BLOB NOT NULL);",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt *insert = nullptr;
  sqlite3_stmt *select = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO raw (key, value) VALUES ('tasks', ?)", -1, &insert,
                           nullptr),
        db);
  check(sqlite3_prepare_v2(db, "SELECT value FROM raw WHERE key = 'tasks'", -1, &select, nullptr), db);
  const QByteArray bytes = jsonText().toUtf8();
  for (auto _ : state) {
    sqlite3_bind_blob(insert, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
    check(sqlite3_step(select), db);
    QByteArray back(static_cast<const char *>(sqlite3_column_blob(select, 0)),
                    sqlite3_column_bytes(select, 0));
    sqlite3_reset(select);
    if (back.size() != bytes.size())
      state.SkipWithError("the bytes did not come back");
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size() * 2);
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_CacheRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawBlobRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  // As the app's runner does.
  if (qEnvironmentVariableIsEmpty("TZ"))
    qputenv("TZ", ":/etc/localtime");
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
