#include "platform/store/database.h"
#include "platform/store/store_error.h"
#include "support/test_env.h"
#include "worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zarizo;
using namespace zarizo::store;

namespace {

QString freshDbPath(const char *name) {
  return test::freshDir(QLatin1String(name)) + QStringLiteral("/test.sqlite");
}

Migration notesMigration(int version) {
  Migration m;
  m.schemaVersion = version;
  m.onCreate = [](Database &db) {
    db.execute(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, body BLOB)"));
  };
  m.onUpgrade = [](Database &db, int from, int) {
    if (from < 2)
      db.execute(QStringLiteral("ALTER TABLE notes ADD COLUMN extra TEXT"));
  };
  return m;
}

} // namespace

TEST(Database, RefusesTheUiThread) {
  EXPECT_THROW(Database::open(freshDbPath("ui")), StoreThreadError);
}

TEST(Database, ValuesRoundTripThroughBoundParameters) {
  struct Case {
    const char *name;
    SqlValue value;
  };
  const Case cases[] = {
      {"null", SqlNull{}},
      {"integer", qint64(-9007199254740993LL)},
      {"real", 2.5},
      {"text", QStringLiteral("Zoë ✓ 📝")},
      {"quote and semicolon stay data", QStringLiteral("x'); DROP TABLE t; --")},
      {"bytes with zeros", QByteArray("a\0b\xff", 4)},
      {"empty bytes", QByteArray("")},
  };
  const QString path = freshDbPath("values");
  onWorker([&] {
    auto db = Database::open(path);
    db->execute(QStringLiteral("CREATE TABLE t (name TEXT, v)"));
    for (const Case &c : cases)
      db->execute(QStringLiteral("INSERT INTO t (name, v) VALUES (?, ?)"),
                  {QString::fromLatin1(c.name), c.value});
    EXPECT_TRUE(db->tableExists(QStringLiteral("t")));
    for (const Case &c : cases) {
      const auto rows =
          db->select(QStringLiteral("SELECT v FROM t WHERE name = ?"), {QString::fromLatin1(c.name)});
      ASSERT_EQ(rows.size(), 1u) << c.name;
      EXPECT_EQ(rows.front().at(0), c.value) << c.name;
    }
  });
}

TEST(Database, EveryTextOfABatchIsBoundAsGivenWhateverTheRowBefore) {
  // Rows of several texts each, long after short and short after long, so
  // the texts of one row share a buffer that the next row reuses.
  const QString longText = QStringLiteral("Zoë ✓ 📝 ").repeated(300);
  const std::vector<SqlParams> rows{
      {qint64(1), QStringLiteral("a"), QStringLiteral("é"), QString()},
      {qint64(2), longText, QStringLiteral("📝"), longText},
      {qint64(3), QStringLiteral(""), QStringLiteral("x"), QStringLiteral("ü")},
      {qint64(4), QStringLiteral("日本語"), longText, SqlNull{}},
  };
  const QString path = freshDbPath("batch-texts");
  onWorker([&] {
    auto db = Database::open(path);
    db->execute(QStringLiteral("CREATE TABLE t (n INTEGER, a TEXT, b TEXT, c TEXT)"));
    db->executeMany(QStringLiteral("INSERT INTO t (n, a, b, c) VALUES (?, ?, ?, ?)"), rows);
    const auto stored = db->select(QStringLiteral("SELECT n, a, b, c FROM t ORDER BY n"));
    ASSERT_EQ(stored.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c = 1; c < 4; ++c) {
        SqlValue expected = rows[r][std::size_t(c)];
        // A null QString is bound as an empty text, as before.
        if (const auto *s = std::get_if<QString>(&expected); s && s->isNull())
          expected = QStringLiteral("");
        EXPECT_EQ(stored[r].at(c), expected) << "row " << r << " column " << c;
      }
  });
}

TEST(Database, TextRowsAreBoundAndReadBackInPlaceCellForCell) {
  struct Cell {
    const char *name;
    std::optional<std::string> text; // none: NULL
  };
  const Cell cells[] = {
      {"plain", "person.7"},
      {"empty is not null", ""},
      {"null", std::nullopt},
      {"multi-byte", "Zoë ✓ 📝"},
      {"quote and semicolon stay data", "x'); DROP TABLE t; --"},
      {"long", std::string(5000, 'y')},
  };
  const QString path = freshDbPath("text-rows");
  onWorker([&] {
    auto db = Database::open(path);
    db->execute(QStringLiteral("CREATE TABLE t (n TEXT, a TEXT, b TEXT)"));
    // Every cell once in each column, next to a different neighbour.
    TextRows rows(3);
    const int count = int(std::size(cells));
    for (int r = 0; r < count; ++r) {
      rows.append(QString::number(r));
      for (int c = 0; c < 2; ++c) {
        const Cell &cell = cells[(r + c) % count];
        if (cell.text)
          rows.append(std::string_view(*cell.text));
        else
          rows.appendNull();
      }
    }
    ASSERT_EQ(rows.size(), std::size_t(count));
    db->executeMany(QStringLiteral("INSERT INTO t (n, a, b) VALUES (?, ?, ?)"), rows);
    const TextRows stored =
        db->selectText(QStringLiteral("SELECT n, a, b FROM t ORDER BY CAST(n AS INTEGER)"));
    ASSERT_EQ(stored.size(), std::size_t(count));
    for (int r = 0; r < count; ++r)
      for (int c = 0; c < 2; ++c) {
        const Cell &cell = cells[(r + c) % count];
        EXPECT_EQ(stored.isNull(std::size_t(r), c + 1), !cell.text) << cell.name;
        EXPECT_EQ(std::string(stored.text(std::size_t(r), c + 1)), cell.text.value_or(std::string()))
            << cell.name;
      }
    // The same rows through the typed reader: a NULL is NULL, the rest text.
    const auto typed = db->select(QStringLiteral("SELECT a FROM t WHERE n = '3'"));
    EXPECT_EQ(typed.front().text(0), QStringLiteral("Zoë ✓ 📝"));
    EXPECT_EQ(stored.qtext(3, 1), QStringLiteral("Zoë ✓ 📝"));
    // A number stored in a text column reads back as its text.
    const TextRows numbers = db->selectText(QStringLiteral("SELECT 42, NULL"));
    EXPECT_EQ(numbers.text(0, 0), "42");
    EXPECT_TRUE(numbers.isNull(0, 1));
    EXPECT_THROW((void)numbers.text(1, 0), StoreError);

    TextRows wrongWidth(2);
    wrongWidth.append(std::string_view("x"));
    wrongWidth.append(std::string_view("y"));
    EXPECT_THROW(db->executeMany(QStringLiteral("INSERT INTO t (n, a, b) VALUES (?, ?, ?)"), wrongWidth),
                 StoreError);
  });
}

// Megabytes of rows: the bytes then sit in several blocks. Every cell must
// still read back, whichever way it was written and wherever a block ends.
TEST(Database, TextRowsOfManyMegabytesKeepEveryCell) {
  const auto textOf = [](int r) { return std::string(std::size_t(200 + r % 1700), char('a' + r % 26)); };
  constexpr int kRows = 4000; // about 4 MB
  TextRows rows(3);
  for (int r = 0; r < kRows; ++r) {
    rows.append(QString::number(r));
    if (r % 7 == 3) {
      rows.appendNull();
    } else {
      // The in-place writer: bytes added to the open buffer, then closed.
      rows.open() += textOf(r);
      rows.close();
    }
    rows.append(std::string_view(r % 5 == 0 ? "" : "Zoë ✓"));
  }
  ASSERT_EQ(rows.size(), std::size_t(kRows));
  const TextRows copy = rows;
  for (const TextRows *check : {static_cast<const TextRows *>(&rows), &copy})
    for (int r = 0; r < kRows; ++r) {
      const auto row = std::size_t(r);
      ASSERT_EQ(check->qtext(row, 0), QString::number(r));
      ASSERT_EQ(check->isNull(row, 1), r % 7 == 3) << "row " << r;
      ASSERT_EQ(std::string(check->text(row, 1)), r % 7 == 3 ? std::string() : textOf(r)) << "row " << r;
      ASSERT_FALSE(check->isNull(row, 2));
      ASSERT_EQ(check->text(row, 2), r % 5 == 0 ? "" : "Zoë ✓") << "row " << r;
    }

  const QString path = freshDbPath("text-rows-large");
  onWorker([&] {
    auto db = Database::open(path);
    db->execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, a TEXT, b TEXT)"));
    db->executeMany(QStringLiteral("INSERT INTO t (n, a, b) VALUES (?, ?, ?)"), rows);
    const TextRows stored = db->selectText(QStringLiteral("SELECT n, a, b FROM t ORDER BY n"));
    ASSERT_EQ(stored.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(stored.isNull(r, c), rows.isNull(r, c)) << "row " << r << " column " << c;
        ASSERT_EQ(stored.text(r, c), rows.text(r, c)) << "row " << r << " column " << c;
      }
  });
}

TEST(Database, ATextReadIsHandedOverInRunsOfTheAskedLength) {
  struct Case {
    int rows;
    std::size_t rowsPerRun;
    std::vector<std::size_t> runs;
  };
  const Case cases[] = {
      {7, 3, {3, 3, 1}}, {6, 3, {3, 3}}, {7, 7, {7}}, {7, 100, {7}},
      {7, 0, {7}},       {0, 3, {0}},    {0, 0, {0}}, {1, 1, {1}},
  };
  const QString path = freshDbPath("text-runs");
  onWorker([&] {
    auto db = Database::open(path);
    db->execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, a TEXT)"));
    for (const Case &c : cases) {
      db->execute(QStringLiteral("DELETE FROM t"));
      for (int i = 0; i < c.rows; ++i)
        db->execute(QStringLiteral("INSERT INTO t (n, a) VALUES (?, ?)"),
                    {qint64(i), i == 2 ? SqlValue(SqlNull{}) : SqlValue(QString::number(i * 10))});
      const QString sql = QStringLiteral("SELECT n, a FROM t WHERE n >= ? ORDER BY n");
      std::vector<std::size_t> runs;
      std::vector<std::optional<std::string>> cells;
      db->selectText(sql, {qint64(0)}, c.rowsPerRun, [&](TextRows run) {
        EXPECT_EQ(run.columns(), 2);
        runs.push_back(run.size());
        for (std::size_t r = 0; r < run.size(); ++r)
          for (int col = 0; col < 2; ++col)
            cells.push_back(run.isNull(r, col) ? std::nullopt : std::optional<std::string>(run.text(r, col)));
      });
      EXPECT_EQ(runs, c.runs) << c.rows << " rows by " << c.rowsPerRun;
      // The runs together are the one-piece read.
      const TextRows whole = db->selectText(sql, {qint64(0)});
      ASSERT_EQ(cells.size(), whole.size() * 2);
      for (std::size_t r = 0; r < whole.size(); ++r)
        for (int col = 0; col < 2; ++col) {
          const auto &cell = cells[r * 2 + std::size_t(col)];
          EXPECT_EQ(!cell, whole.isNull(r, col));
          EXPECT_EQ(cell.value_or(std::string()), whole.text(r, col));
        }
    }
    // A receiver that fails ends the read; the statement runs again.
    EXPECT_THROW(db->selectText(QStringLiteral("SELECT n, a FROM t WHERE n >= ? ORDER BY n"), {qint64(0)}, 1,
                                [](TextRows) { throw std::runtime_error("receiver failed"); }),
                 std::runtime_error);
    EXPECT_EQ(
        db->selectText(QStringLiteral("SELECT n, a FROM t WHERE n >= ? ORDER BY n"), {qint64(0)}).size(),
        std::size_t(1));
  });
}

TEST(Database, OnlyANewFileTakesTheAskedPageSize) {
  const QString path = freshDbPath("page-size");
  const auto pageSize = [](Database &db) {
    return db.select(QStringLiteral("PRAGMA page_size")).front().integer(0);
  };
  Migration bigPages = notesMigration(1);
  bigPages.newFilePageSize = 16384;
  onWorker([&] {
    auto db = Database::openAndMigrate(path, bigPages);
    EXPECT_EQ(pageSize(*db), 16384);
    EXPECT_EQ(db->select(QStringLiteral("PRAGMA journal_mode")).front().text(0), QStringLiteral("wal"));
    db->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('kept')"));
  });
  const QString older = freshDbPath("page-size-older");
  onWorker([&] {
    auto db = Database::openAndMigrate(older, notesMigration(1));
    EXPECT_EQ(pageSize(*db), 4096);
    db->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('kept')"));
  });
  // Reopened with another size asked for, each file keeps its own.
  for (const auto &[file, size] : {std::pair{path, 16384}, std::pair{older, 4096}})
    onWorker([&] {
      Migration other = notesMigration(2);
      other.newFilePageSize = size == 16384 ? 8192 : 16384;
      auto db = Database::openAndMigrate(file, other);
      EXPECT_EQ(pageSize(*db), size);
      EXPECT_EQ(db->select(QStringLiteral("SELECT id FROM notes")).front().text(0), QStringLiteral("kept"));
      EXPECT_EQ(db->userVersion(), 2);
    });
}

TEST(Database, ALargeCommitIsCopiedIntoTheFileInTheBackground) {
  const QString path = freshDbPath("checkpoint");
  onWorker([&] {
    auto db = Database::open(path);
    db->checkpointInBackground(64);
    db->execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT)"));
    const qint64 before = QFileInfo(path).size();
    // About 2 MB: far more than 64 pages in the log.
    TextRows rows(2);
    for (int i = 0; i < 2000; ++i) {
      rows.append(QString::number(i));
      rows.append(std::string_view(std::string(1000, char('a' + i % 26))));
    }
    db->transaction([&] { db->executeMany(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), rows); });
    // The commit itself leaves the pages in the log; the copier moves them.
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(path).size() < before + 2'000'000 && waited.elapsed() < 10'000)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(QFileInfo(path).size(), before + 2'000'000);
    // Writing and reading go on meanwhile, and the rows are all there.
    db->execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('last', 'z')"));
    EXPECT_EQ(db->select(QStringLiteral("SELECT count(*) FROM t")).front().integer(0), 2001);
  });
  // Closed, the file holds everything on its own.
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
  onWorker([&] {
    auto db = Database::open(path);
    EXPECT_EQ(db->select(QStringLiteral("SELECT count(*) FROM t")).front().integer(0), 2001);
  });
}

TEST(Database, OpensInWalModeAndReportsWrongParameterCounts) {
  const QString path = freshDbPath("wal");
  onWorker([&] {
    auto db = Database::open(path);
    EXPECT_EQ(db->select(QStringLiteral("PRAGMA journal_mode")).front().text(0), QStringLiteral("wal"));
    EXPECT_GE(db->select(QStringLiteral("PRAGMA busy_timeout")).front().integer(0), 1000);
    EXPECT_THROW(db->execute(QStringLiteral("SELECT ?"), {}), StoreError);
    EXPECT_THROW(db->execute(QStringLiteral("SELECT * FROM missing_table")), StoreError);
  });
}

TEST(Database, TransactionsCommitOrRollBackAsOne) {
  const QString path = freshDbPath("tx");
  onWorker([&] {
    auto db = Database::open(path);
    db->execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    const auto count = [&] {
      return db->select(QStringLiteral("SELECT count(*) FROM t")).front().integer(0);
    };
    db->transaction([&] {
      db->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
      db->execute(QStringLiteral("INSERT INTO t VALUES (2)"));
    });
    EXPECT_EQ(count(), 2);
    EXPECT_THROW(db->transaction([&] {
      db->execute(QStringLiteral("INSERT INTO t VALUES (3)"));
      throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(), 2);
    // A failing inner transaction rolls back alone when the outer one handles it.
    db->transaction([&] {
      db->execute(QStringLiteral("INSERT INTO t VALUES (4)"));
      try {
        db->transaction([&] {
          db->execute(QStringLiteral("INSERT INTO t VALUES (5)"));
          throw std::runtime_error("inner");
        });
      } catch (const std::runtime_error &) {
      }
    });
    EXPECT_EQ(count(), 3);
    EXPECT_FALSE(db->inTransaction());
  });
}

TEST(Database, MigrationCreatesUpgradesAndKeepsAFileWhoseStepFails) {
  const QString path = freshDbPath("migrate");
  onWorker([&] {
    {
      auto db = Database::open(path);
      db->migrate(notesMigration(1));
      EXPECT_EQ(db->userVersion(), 1);
      EXPECT_EQ(db->columnNames(QStringLiteral("notes")),
                (QStringList{QStringLiteral("id"), QStringLiteral("body")}));
    }
    {
      auto db = Database::open(path);
      Migration failing = notesMigration(3);
      failing.onUpgrade = [](Database &d, int, int) {
        d.execute(QStringLiteral("ALTER TABLE notes ADD COLUMN extra TEXT"));
        d.execute(QStringLiteral("ALTER TABLE no_such_table ADD COLUMN x TEXT"));
      };
      EXPECT_THROW(db->migrate(failing), StoreError);
      EXPECT_EQ(db->userVersion(), 1);
      EXPECT_EQ(db->columnNames(QStringLiteral("notes")).size(), 2);
    }
    {
      auto db = Database::open(path);
      db->migrate(notesMigration(2));
      EXPECT_EQ(db->userVersion(), 2);
      EXPECT_TRUE(db->columnNames(QStringLiteral("notes")).contains(QStringLiteral("extra")));
    }
  });
}

TEST(Database, StatementObserverSeesEveryStatementWithItsParameterCount) {
  const QString path = freshDbPath("observer");
  onWorker([&] {
    auto db = Database::open(path);
    std::vector<StatementTrace> seen;
    db->setStatementObserver([&](const StatementTrace &t) { seen.push_back(t); });
    db->execute(QStringLiteral("CREATE TABLE t (a, b)"));
    db->executeMany(QStringLiteral("INSERT INTO t VALUES (?, ?)"),
                    {{qint64(1), qint64(2)}, {qint64(3), qint64(4)}});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].parameterCount, 2);
    EXPECT_EQ(seen[2].sql, QStringLiteral("INSERT INTO t VALUES (?, ?)"));
  });
}

namespace {

QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtWarningMsg)
    warnings << message;
}

// A file with a valid header whose schema page is garbage.
void damageSchemaPage(const QString &path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.seek(100);
  file.write(QByteArray(4096 - 100, '\x5a'));
}

} // namespace

TEST(Database, UnreadableFilesAreMovedAsideAndReplaced) {
  struct Case {
    const char *name;
    std::function<void(const QString &)> spoil;
  };
  const Case cases[] = {
      {"not a database",
       [](const QString &path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(QByteArray(8192, 'j'));
       }},
      {"damaged schema page",
       [](const QString &path) {
         onWorker([&] {
           auto db = Database::open(path);
           db->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
           db->execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
         });
         damageSchemaPage(path);
       }},
  };
  for (const Case &c : cases) {
    const QString dir = test::freshDir(QStringLiteral("corrupt"));
    const QString path = dir + QStringLiteral("/app.sqlite");
    c.spoil(path);
    const QByteArray original = [&] {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    onWorker([&] {
      auto db = Database::openAndMigrate(path, notesMigration(1));
      EXPECT_EQ(db->userVersion(), 1) << c.name;
      db->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('a')"));
    });
    qInstallMessageHandler(previous);
    const QStringList kept = QDir(dir).entryList({QStringLiteral("app.sqlite.corrupt-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << c.name << kept.join(QLatin1Char(' ')).toStdString();
    QFile keptFile(dir + QStringLiteral("/") + kept.front());
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), original) << c.name;
    ASSERT_EQ(warnings.size(), 1) << c.name;
    EXPECT_TRUE(warnings.front().contains(kept.front())) << warnings.front().toStdString();
  }
}

TEST(Database, AFileThatCannotBeOpenedIsReportedNotMoved) {
  const QString dir = test::freshDir(QStringLiteral("blocked"));
  // A folder where the file should be: SQLite cannot open it.
  QDir(dir).mkpath(QStringLiteral("app.sqlite"));
  EXPECT_THROW(
      onWorker([&] { Database::openAndMigrate(dir + QStringLiteral("/app.sqlite"), notesMigration(1)); }),
      StoreError);
  EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
}
