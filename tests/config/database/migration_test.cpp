#include "config/database/local_db_schema.h"
#include "db_fixture.h"
#include "platform/store/store_error.h"

#include <gtest/gtest.h>

using namespace zarizo;
using store::Database;

namespace {

// The texts the fixture script stores (make_fixtures.py).
const QString kPref = QStringLiteral("{\"theme_mode\":\"dark\",\"name\":\"Zoë ✓\"}");
const QString kTasks = QStringLiteral("[{\"id\":\"t1\",\"title\":\"Write the report — today 📝\"}]");
const QString kLong = QString(12000, QLatin1Char('x')) + QStringLiteral("é");

QStringList messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message) {
  messages << message;
}

QString fixture(const char *name) {
  return test::sourcePath(QStringLiteral("tests/config/database/fixtures/") + QLatin1String(name));
}

} // namespace

TEST(LocalDbMigration, OlderFilesUpgradeTo23WithTheirDataIntact) {
  struct Case {
    const char *file;
    int from;
  };
  const Case cases[] = {
      {"v11.sqlite", 11}, {"v12.sqlite", 12}, {"v16.sqlite", 16}, {"v18.sqlite", 18}, {"v20.sqlite", 20}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    test::DbFixture f("upgrade", fixture(c.file));
    messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    f.sql([](Database &) {});
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.contains(QStringLiteral("migration start: from: %1, to: 23").arg(c.from)))
        << messages.join(QLatin1Char('|')).toStdString();

    f.sql([&](Database &db) {
      EXPECT_EQ(db.userVersion(), 23);
      EXPECT_EQ(test::ownIndexes(db), test::kChatNameIndexes);
      for (const TableInfo *table : localDbTables())
        EXPECT_EQ(db.columnNames(QLatin1String(table->name)), table->columnNames()) << table->name;
      // Every cache value is now the UTF-8 bytes of its text, as a BLOB.
      const auto rows =
          db.select(QStringLiteral("SELECT key, value, typeof(value) FROM cache_model ORDER BY key"));
      ASSERT_EQ(rows.size(), 3u);
      EXPECT_EQ(rows[0].text(0), QStringLiteral("calendars___0"));
      EXPECT_EQ(rows[0].blob(1), kLong.toUtf8());
      EXPECT_EQ(rows[1].blob(1), kPref.toUtf8());
      EXPECT_EQ(rows[2].blob(1), kTasks.toUtf8());
      for (const auto &row : rows)
        EXPECT_EQ(row.text(2), QStringLiteral("blob"));
      EXPECT_FALSE(db.tableExists(QStringLiteral("cache_model_backup_3")));
      EXPECT_EQ(db.select(QStringLiteral("SELECT count(*) FROM connection_model")).front().integer(0), 0);
      EXPECT_EQ(db.select(QStringLiteral("SELECT count(*) FROM chat_draft_model")).front().integer(0), 0);
      // A boolean added by the upgrade keeps its 0-or-1 check.
      EXPECT_THROW(db.execute(QStringLiteral(
                       "INSERT INTO inbox_suggestion_model (id, reason, is_asap) VALUES ('b', 'r', 7)")),
                   store::StoreError);
    });

    if (c.from == 16 || c.from == 18 || c.from == 20) {
      const auto suggestions = awaitTask(f.db->getAllInboxSuggestions({QStringLiteral("mail_1")}));
      ASSERT_EQ(suggestions.size(), 1u);
      EXPECT_EQ(suggestions.front().summary, QStringLiteral("Quarterly numbers"));
      EXPECT_EQ(suggestions.front().targetDate->toSecsSinceEpoch(), 1710000000);
      EXPECT_EQ(suggestions.front().duration, c.from == 16 ? std::nullopt : std::optional<qint64>(30));
    }
    if (c.from >= 18) {
      const auto members = awaitTask(f.db->getMessageMembers({QStringLiteral("T1-U1")}));
      ASSERT_EQ(members.size(), 1u);
      EXPECT_EQ(members.front().value, QStringLiteral("{\"id\":\"U1\"}"));
      EXPECT_EQ(members.front().name,
                c.from == 18 ? std::nullopt : std::optional<QString>(QStringLiteral("Ada")));
      EXPECT_EQ(awaitTask(f.db->getAllMessageChannels()).size(), 1u);
      EXPECT_EQ(awaitTask(f.db->getMessageGroups({QStringLiteral("T1-S1")})).size(), 1u);
    }

    // The cache reads its upgraded rows (the plain "pref" row included).
    const auto results = awaitTask(f.db->computeFetchWithDatabaseWithArg(
        {QStringLiteral("pref"), QStringLiteral("tasks"), QStringLiteral("calendars")}));
    EXPECT_EQ(results, (std::vector<CacheReadResult>{{QStringLiteral("pref"), kPref},
                                                     {QStringLiteral("tasks"), kTasks},
                                                     {QStringLiteral("calendars"), kLong}}));
  }
}

TEST(LocalDbMigration, Gunzip) {
  // gzip of "hello" (mtime 0).
  const QByteArray gz = QByteArray::fromHex("1f8b0800000000000203cb48cdc9c9070086a6103605000000");
  EXPECT_EQ(gunzip(gz), QByteArray("hello"));
  EXPECT_THROW(gunzip(QByteArray("not gzip")), store::StoreError);
  EXPECT_THROW(gunzip(gz.left(gz.size() - 6)), store::StoreError);
}
