#include "platform/store/database.h"

#include "platform/store/store_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QtDebug>

#include <sqlite3.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarizo::store {
namespace {

// Prepared statements are kept for reuse; queries built with a varying number
// of placeholders would otherwise grow the cache without bound.
constexpr int kStatementCacheLimit = 96;

QString sqliteMessage(sqlite3 *db, int code) {
  if (db)
    return QString::fromUtf8(sqlite3_errmsg(db));
  return QString::fromUtf8(sqlite3_errstr(code));
}

// The file is made owner-only before SQLite first opens it; SQLite gives
// its -wal and -shm files the mode of the main file. Files made earlier
// under a looser umask are tightened too.
void keepOwnerOnly(const QString &path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0)
    ::close(fd);
  for (const char *suffix : {"", "-wal", "-shm"}) {
    const QByteArray file = name + suffix;
    if (::chmod(file.constData(), 0600) != 0 && errno != ENOENT)
      qWarning("store: cannot make %s owner-only", file.constData());
  }
}

// SQLite otherwise takes a process-wide lock around every allocation it
// makes, only to keep memory figures nobody here reads; a bulk write makes
// millions of them. Only possible before SQLite's first use.
void configureSqliteOnce() {
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

// A thread with a connection of its own to the same file, which copies the
// log back into the file when asked. Requests made while it is busy are
// served by one more pass.
class Database::Checkpointer {
public:
  explicit Checkpointer(const QString &path) : path_(QFile::encodeName(path)), thread_([this] { run(); }) {}

  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void request() {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    wake_.notify_one();
  }

private:
  void run() {
    sqlite3 *db = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || requested_; });
      if (stop_)
        break;
      requested_ = false;
      lock.unlock();
      checkpoint(db);
      lock.lock();
    }
    lock.unlock();
    if (db)
      sqlite3_close_v2(db);
  }

  void checkpoint(sqlite3 *&db) {
    if (!db) {
      const int rc =
          sqlite3_open_v2(path_.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      if (rc != SQLITE_OK) {
        warnOnce(db, rc);
        sqlite3_close_v2(db);
        db = nullptr;
        return;
      }
      // A connection learns that the file keeps a log only once it has
      // read it; until then a checkpoint has nothing to copy.
      sqlite3_busy_timeout(db, 1000);
      const int read = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
      if (read != SQLITE_OK) {
        warnOnce(db, read);
        sqlite3_close_v2(db);
        db = nullptr;
        return;
      }
    }
    // Passive: copies what no reader still needs and never waits; what is
    // left is copied by a later pass.
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
      warnOnce(db, rc);
  }

  void warnOnce(sqlite3 *db, int rc) {
    if (warned_)
      return;
    warned_ = true;
    qWarning("store: the background checkpoint of %s failed: %s", path_.constData(),
             db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  }

  const QByteArray path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stop_ = false;
  bool warned_ = false;
  std::thread thread_; // last: starts once the rest is in place
};

Database::Database(sqlite3 *handle, QString path) : db_(handle), path_(std::move(path)) {}

Database::~Database() {
  // The copier goes first; closing the last connection then copies what is
  // left, as without it.
  if (db_)
    sqlite3_wal_hook(db_, nullptr, nullptr);
  checkpointer_.reset();
  for (sqlite3_stmt *statement : std::as_const(statements_))
    sqlite3_finalize(statement);
  statements_.clear();
  if (db_)
    sqlite3_close_v2(db_);
}

std::unique_ptr<Database> Database::open(const QString &path, int busyTimeoutMs, int newFilePageSize) {
  requireOffMainThread("opening a database");
  if (path != QLatin1String(":memory:")) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    keepOwnerOnly(path);
  }
  configureSqliteOnce();
  sqlite3 *handle = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = sqliteMessage(handle, rc);
    sqlite3_close_v2(handle);
    throw StoreError(rc, QStringLiteral("cannot open %1: %2").arg(path, message));
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, busyTimeoutMs);
  std::unique_ptr<Database> db(new Database(handle, path));
  // Only a file without pages yet takes the size, and only before the
  // switch to WAL below writes its first page; an existing file keeps its
  // own. The value is an int, never outside text.
  if (newFilePageSize > 0)
    db->execute(QStringLiteral("PRAGMA page_size = %1").arg(newFilePageSize));
  // Reading the journal mode touches the header: a file that is not a
  // database fails here rather than at its first real statement.
  const auto mode = db->select(QStringLiteral("PRAGMA journal_mode=WAL"));
  if (path != QLatin1String(":memory:") &&
      (mode.empty() || mode.front().text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0))
    qWarning("store: %s did not switch to WAL", qPrintable(path));
  // WAL with NORMAL sync cannot corrupt the file; at worst the last commit
  // before a power cut is lost, which a cache can afford.
  db->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
  return db;
}

QString Database::moveAside(const QString &path) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = path + QStringLiteral(".corrupt-") + stamp;
  for (int n = 2; QFile::exists(target); ++n)
    target = path + QStringLiteral(".corrupt-") + stamp + QStringLiteral("-") + QString::number(n);
  if (QFile::exists(path) && !QFile::rename(path, target))
    throw StoreError(0, QStringLiteral("cannot move the unreadable file %1 aside").arg(path));
  // A stale journal must not be replayed onto the fresh file; it stays next
  // to the file it belongs to.
  for (const char *suffix : {"-wal", "-shm"}) {
    const QString companion = path + QLatin1String(suffix);
    if (QFile::exists(companion) && !QFile::rename(companion, target + QLatin1String(suffix)))
      throw StoreError(0, QStringLiteral("cannot move %1 aside").arg(companion));
  }
  return target;
}

std::unique_ptr<Database> Database::openAndMigrate(const QString &path, const Migration &migration,
                                                   int busyTimeoutMs) {
  std::unique_ptr<Database> db;
  try {
    db = open(path, busyTimeoutMs, migration.newFilePageSize);
    db->select(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    db->migrate(migration);
    return db;
  } catch (const StoreError &error) {
    if (!error.isUnreadable() || path == QLatin1String(":memory:"))
      throw;
    db.reset();
    const QString kept = moveAside(path);
    qWarning().noquote() << QStringLiteral(
                                "store: %1 could not be read (%2); kept it as %3 and started a new one")
                                .arg(path, QString::fromUtf8(error.what()), kept);
  }
  db = open(path, busyTimeoutMs, migration.newFilePageSize);
  db->migrate(migration);
  return db;
}

void Database::trace(const QString &sql, int parameterCount) const {
  if (observer_)
    observer_(StatementTrace{sql, parameterCount});
}

void Database::fail(int code, const QString &context) const {
  throw StoreError(code, QStringLiteral("%1: %2").arg(context, sqliteMessage(db_, code)));
}

sqlite3_stmt *Database::prepare(const QString &sql) {
  requireOffMainThread("a statement");
  if (sqlite3_stmt *cached = statements_.value(sql))
    return cached;
  if (statements_.size() >= kStatementCacheLimit) {
    for (sqlite3_stmt *statement : std::as_const(statements_))
      sqlite3_finalize(statement);
    statements_.clear();
  }
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt *statement = nullptr;
  const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement, nullptr);
  if (rc != SQLITE_OK)
    fail(rc, QStringLiteral("cannot prepare \"%1\"").arg(sql));
  statements_.insert(sql, statement);
  return statement;
}

void Database::bindAll(sqlite3_stmt *statement, const SqlParams &params, std::string &utf8) {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != int(params.size()))
    throw StoreError(
        SQLITE_RANGE,
        QStringLiteral("statement takes %1 parameters, %2 given").arg(expected).arg(params.size()));
  // Every text is encoded into one buffer, sized before the first is written
  // so that the bound pointers stay valid; a batch reuses it row after row
  // instead of allocating each text.
  std::size_t space = 0;
  for (const SqlValue &value : params)
    if (const auto *s = std::get_if<QString>(&value))
      space += std::size_t(s->size()) * 3;
  if (utf8.size() < space)
    utf8.resize(space);
  char *out = utf8.data();
  for (int i = 0; i < int(params.size()); ++i) {
    const SqlValue &value = params[std::size_t(i)];
    int rc = SQLITE_OK;
    if (std::holds_alternative<SqlNull>(value)) {
      rc = sqlite3_bind_null(statement, i + 1);
    } else if (const auto *n = std::get_if<qint64>(&value)) {
      rc = sqlite3_bind_int64(statement, i + 1, *n);
    } else if (const auto *d = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(statement, i + 1, *d);
    } else if (const auto *s = std::get_if<QString>(&value)) {
      QStringEncoder encoder(QStringEncoder::Utf8);
      char *end = encoder.appendToBuffer(out, *s);
      rc = sqlite3_bind_text64(statement, i + 1, out, sqlite3_uint64(end - out), SQLITE_STATIC, SQLITE_UTF8);
      out = end;
    } else if (const auto *b = std::get_if<QByteArray>(&value)) {
      // The caller's bytes stay alive until the statement is reset, so
      // SQLite reads them in place rather than copying large chunks.
      rc = b->isNull() ? sqlite3_bind_zeroblob(statement, i + 1, 0)
                       : sqlite3_bind_blob64(statement, i + 1, b->constData(), sqlite3_uint64(b->size()),
                                             SQLITE_STATIC);
    }
    if (rc != SQLITE_OK)
      fail(rc, QStringLiteral("cannot bind parameter %1").arg(i + 1));
  }
}

bool Database::stepRow(sqlite3_stmt *statement, const QString &sql) {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW)
    return true;
  if (rc != SQLITE_DONE) {
    sqlite3_reset(statement);
    fail(rc, QStringLiteral("\"%1\" failed").arg(sql));
  }
  return false;
}

void Database::stepToEnd(sqlite3_stmt *statement, const QString &sql) {
  while (stepRow(statement, sql)) {
  }
  sqlite3_reset(statement);
}

void Database::execute(const QString &sql, const SqlParams &params) {
  sqlite3_stmt *statement = prepare(sql);
  std::string utf8;
  bindAll(statement, params, utf8);
  trace(sql, int(params.size()));
  stepToEnd(statement, sql);
  sqlite3_clear_bindings(statement);
}

void Database::executeMany(const QString &sql, const std::vector<SqlParams> &rows) {
  sqlite3_stmt *statement = prepare(sql);
  std::string utf8;
  for (const SqlParams &params : rows) {
    bindAll(statement, params, utf8);
    trace(sql, int(params.size()));
    stepToEnd(statement, sql);
  }
  sqlite3_clear_bindings(statement);
}

void Database::executeMany(const QString &sql, const TextRows &rows) {
  sqlite3_stmt *statement = prepare(sql);
  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != rows.columns())
    throw StoreError(SQLITE_RANGE, QStringLiteral("statement takes %1 parameters, rows have %2 cells")
                                       .arg(expected)
                                       .arg(rows.columns()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    sqlite3_reset(statement);
    for (int c = 0; c < rows.columns(); ++c) {
      int rc = SQLITE_OK;
      if (rows.isNull(r, c)) {
        rc = sqlite3_bind_null(statement, c + 1);
      } else {
        // The rows outlive the step, so SQLite reads the bytes in place.
        const std::string_view text = rows.text(r, c);
        rc = sqlite3_bind_text64(statement, c + 1, text.data(), sqlite3_uint64(text.size()), SQLITE_STATIC,
                                 SQLITE_UTF8);
      }
      if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("cannot bind parameter %1").arg(c + 1));
    }
    trace(sql, rows.columns());
    stepToEnd(statement, sql);
  }
  sqlite3_clear_bindings(statement);
}

TextRows Database::selectText(const QString &sql, const SqlParams &params) {
  TextRows all;
  selectText(sql, params, 0, [&all](TextRows rows) { all = std::move(rows); });
  return all;
}

void Database::selectText(const QString &sql, const SqlParams &params, std::size_t rowsPerRun,
                          const TextRuns &onRun) {
  sqlite3_stmt *statement = prepare(sql);
  std::string utf8;
  bindAll(statement, params, utf8);
  trace(sql, int(params.size()));
  const int columns = sqlite3_column_count(statement);
  TextRows rows(columns);
  bool handedOver = false;
  while (stepRow(statement, sql)) {
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
        rows.appendNull();
        continue;
      }
      const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
      const int size = sqlite3_column_bytes(statement, c);
      rows.append(std::string_view(text ? text : "", std::size_t(size)));
    }
    if (rowsPerRun > 0 && rows.size() >= rowsPerRun) {
      try {
        onRun(std::exchange(rows, TextRows(columns)));
      } catch (...) {
        sqlite3_reset(statement);
        throw;
      }
      handedOver = true;
    }
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (!rows.empty() || !handedOver)
    onRun(std::move(rows));
}

std::vector<SqlRow> Database::select(const QString &sql, const SqlParams &params) {
  sqlite3_stmt *statement = prepare(sql);
  std::string utf8;
  bindAll(statement, params, utf8);
  trace(sql, int(params.size()));
  std::vector<SqlRow> rows;
  const int columns = sqlite3_column_count(statement);
  while (stepRow(statement, sql)) {
    std::vector<SqlValue> values;
    values.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(statement, c)) {
      case SQLITE_INTEGER:
        values.emplace_back(qint64(sqlite3_column_int64(statement, c)));
        break;
      case SQLITE_FLOAT:
        values.emplace_back(sqlite3_column_double(statement, c));
        break;
      case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
        values.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(statement, c)));
        break;
      }
      case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, c));
        const int size = sqlite3_column_bytes(statement, c);
        values.emplace_back(size > 0 ? QByteArray(data, size) : QByteArray(""));
        break;
      }
      default:
        values.emplace_back(SqlNull{});
      }
    }
    rows.emplace_back(std::move(values));
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rows;
}

void Database::transaction(const std::function<void()> &fn) {
  const bool outer = transactionDepth_ == 0;
  const QString savepoint = QStringLiteral("sp%1").arg(transactionDepth_);
  execute(outer ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT ") + savepoint);
  ++transactionDepth_;
  try {
    fn();
  } catch (...) {
    --transactionDepth_;
    try {
      if (outer) {
        execute(QStringLiteral("ROLLBACK"));
      } else {
        execute(QStringLiteral("ROLLBACK TO ") + savepoint);
        execute(QStringLiteral("RELEASE ") + savepoint);
      }
    } catch (const StoreError &rollbackError) {
      // The original failure is the one worth reporting.
      qWarning("store: rollback failed: %s", rollbackError.what());
    }
    throw;
  }
  --transactionDepth_;
  execute(outer ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint);
}

int Database::userVersion() {
  const auto rows = select(QStringLiteral("PRAGMA user_version"));
  return rows.empty() ? 0 : int(rows.front().integer(0));
}

void Database::setUserVersion(int version) {
  // PRAGMA takes no bound parameters; the value is an int, never outside text.
  execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void Database::migrate(const Migration &migration) {
  const int from = userVersion();
  if (from == migration.schemaVersion)
    return;
  if (from > migration.schemaVersion) {
    qWarning("store: %s has schema version %d, newer than %d; leaving it as it is", qPrintable(path_), from,
             migration.schemaVersion);
    return;
  }
  transaction([&] {
    if (from == 0) {
      if (migration.onCreate)
        migration.onCreate(*this);
    } else if (migration.onUpgrade) {
      migration.onUpgrade(*this, from, migration.schemaVersion);
    }
    setUserVersion(migration.schemaVersion);
  });
}

bool Database::tableExists(const QString &table) {
  return !select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
              .empty();
}

QStringList Database::columnNames(const QString &table) {
  QStringList names;
  for (const SqlRow &row : select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
    names << row.text(0);
  return names;
}

int Database::onWalCommit(void *self, sqlite3 *, const char *, int pages) {
  auto *db = static_cast<Database *>(self);
  if (db->checkpointer_ && pages >= db->checkpointPages_)
    db->checkpointer_->request();
  return SQLITE_OK;
}

void Database::checkpointInBackground(int pages) {
  requireOffMainThread("a statement");
  if (path_ == QLatin1String(":memory:") || checkpointer_)
    return;
  checkpointPages_ = pages > 0 ? pages : 1;
  checkpointer_ = std::make_unique<Checkpointer>(path_);
  // Replaces SQLite's own hook, which copied the log inside each commit.
  sqlite3_wal_hook(db_, &Database::onWalCommit, this);
}

qint64 Database::changes() const {
  return sqlite3_changes64(db_);
}

} // namespace zarizo::store
