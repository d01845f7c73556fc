#pragma once

#include "platform/store/sql_value.h"
#include "platform/store/text_rows.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zarizo::store {

// How a file is brought to the schema its owner expects. `onCreate` runs for
// a file with user_version 0, `onUpgrade` for an older version; both run in
// one transaction with the version bump, so a failed step leaves the file as
// it was.
struct Migration {
  int schemaVersion = 1;
  std::function<void(class Database &)> onCreate;
  std::function<void(class Database &, int from, int to)> onUpgrade;
  // The page size a new file is made with (0: SQLite's default); a file
  // that already has pages keeps its own.
  int newFilePageSize = 0;
};

// Receives the rows of a read run by run.
using TextRuns = std::function<void(TextRows)>;

// What a test can learn of every statement that runs.
struct StatementTrace {
  QString sql;
  int parameterCount = 0;
};

// One open SQLite connection. Every statement is prepared and takes its
// values as bound parameters; there is no way to splice values into SQL.
// A Database lives on the database thread: every call that touches the file
// refuses to run on the UI thread.
class Database {
public:
  // Opens (creating when missing) the file in WAL mode with a busy timeout;
  // a new file gets pages of newFilePageSize bytes when that is given.
  static std::unique_ptr<Database> open(const QString &path, int busyTimeoutMs = 5000,
                                        int newFilePageSize = 0);
  // As open(), then checks the file can be read and migrates it. A file that
  // is not a database or whose pages are damaged is renamed with a timestamp
  // and a fresh file takes its place; one log line says so.
  static std::unique_ptr<Database> openAndMigrate(const QString &path, const Migration &migration,
                                                  int busyTimeoutMs = 5000);
  // Renames the file (and its -wal and -shm companions) to
  // "<path>.corrupt-<UTC yyyyMMdd-HHmmss>" and returns the new path.
  static QString moveAside(const QString &path);

  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  const QString &path() const { return path_; }

  void execute(const QString &sql, const SqlParams &params = {});
  std::vector<SqlRow> select(const QString &sql, const SqlParams &params = {});
  // Runs a statement once per parameter set (one prepared statement).
  void executeMany(const QString &sql, const std::vector<SqlParams> &rows);
  // As above, binding each row's cells as texts (or NULL) in place.
  void executeMany(const QString &sql, const TextRows &rows);
  // Every column of every result row as text (or NULL), in one buffer.
  TextRows selectText(const QString &sql, const SqlParams &params = {});
  // As above, handing the rows to onRun in runs of rowsPerRun (the last run
  // may be shorter) as soon as each is read, so that the caller can work on
  // the first while SQLite still reads the rest. An empty result is one
  // empty run; rowsPerRun 0 hands everything over as one run.
  void selectText(const QString &sql, const SqlParams &params, std::size_t rowsPerRun, const TextRuns &onRun);
  // Runs fn inside a transaction (a savepoint when one is already open):
  // committed when fn returns, rolled back when it throws.
  void transaction(const std::function<void()> &fn);
  bool inTransaction() const { return transactionDepth_ > 0; }

  int userVersion();
  void setUserVersion(int version);
  void migrate(const Migration &migration);

  bool tableExists(const QString &table);
  QStringList columnNames(const QString &table);
  qint64 changes() const;

  // From now on, commits no longer copy the log back into the file
  // themselves: once the log holds `pages` pages after a commit, a
  // connection of its own on another thread copies them (a passive
  // checkpoint, which neither waits for nor blocks this connection). A
  // large batch then ends with its commit, not with the copy and the sync
  // of the file behind it.
  void checkpointInBackground(int pages = 1000);

  void setStatementObserver(std::function<void(const StatementTrace &)> observer) {
    observer_ = std::move(observer);
  }

private:
  Database(sqlite3 *handle, QString path);
  sqlite3_stmt *prepare(const QString &sql);
  void bindAll(sqlite3_stmt *statement, const SqlParams &params, std::string &utf8);
  // One step: true with a row to read, false at the end; a failure resets
  // the statement and throws.
  bool stepRow(sqlite3_stmt *statement, const QString &sql);
  void stepToEnd(sqlite3_stmt *statement, const QString &sql);
  [[noreturn]] void fail(int code, const QString &context) const;
  void trace(const QString &sql, int parameterCount) const;

  class Checkpointer;
  static int onWalCommit(void *self, sqlite3 *, const char *, int pages);

  sqlite3 *db_ = nullptr;
  QString path_;
  QHash<QString, sqlite3_stmt *> statements_;
  int transactionDepth_ = 0;
  std::function<void(const StatementTrace &)> observer_;
  std::unique_ptr<Checkpointer> checkpointer_;
  int checkpointPages_ = 0;
};

} // namespace zarizo::store
