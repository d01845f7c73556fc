#include "config/database/local_db_schema.h"

#include "config/database/local_db.h"
#include "config/database/table_rows.h"
#include "platform/store/store_error.h"

#include <QtDebug>

#include <zlib.h>

namespace zarizo {
namespace {

using store::Database;
using store::SqlParams;

void createTable(Database &db, const TableInfo &table) {
  db.execute(table.createStatement());
}

void addColumn(Database &db, const TableInfo &table, const char *column) {
  // The definition comes from the current table, so an added boolean keeps
  // its 0-or-1 check.
  db.execute(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2")
                 .arg(QLatin1String(table.name), table.columnDefinition(QLatin1String(column))));
}

// The name searches and the per-workspace reads of the named chat tables
// look rows up by workspace, then by name prefix. LIKE ignores ASCII case,
// so the name part folds case too: only then can a prefix search walk the
// index instead of the whole workspace.
void createChatNameIndexes(Database &db) {
  for (const TableInfo *table :
       {&MessageMemberModelData::table(), &MessageGroupModelData::table(), &MessageEmojiModelData::table()})
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_team_name\" ON \"%1\" (\"team_id\", \"name\" "
                              "COLLATE NOCASE)")
                   .arg(QLatin1String(table->name)));
}

// Rebuilds cache_model with a BLOB value column; `convert` turns an old value
// into the bytes to keep.
template <class Convert> void rebuildCacheTable(Database &db, Convert convert) {
  db.execute(QStringLiteral("ALTER TABLE cache_model RENAME TO cache_model_backup_3"));
  createTable(db, CacheModelData::table());
  const auto rows = db.select(QStringLiteral("SELECT key, value FROM cache_model_backup_3"));
  std::vector<SqlParams> converted;
  converted.reserve(rows.size());
  for (const store::SqlRow &row : rows)
    converted.push_back({row.text(0), convert(row)});
  db.executeMany(QStringLiteral("INSERT INTO cache_model (key, value) VALUES (?, ?) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                 converted);
  db.execute(QStringLiteral("DROP TABLE IF EXISTS cache_model_backup_3"));
}

void upgrade(Database &db, int from, int to) {
  qInfo().noquote() << QStringLiteral("migration start: from: %1, to: %2").arg(from).arg(to);
  if (from < 12)
    rebuildCacheTable(db, [](const store::SqlRow &row) { return row.text(1).toUtf8(); });
  if (from == 12)
    rebuildCacheTable(db, [](const store::SqlRow &row) { return gunzip(row.blob(1)); });
  const TableInfo &suggestions = InboxSuggestionModelData::table();
  if (from < 13)
    createTable(db, suggestions);
  if (from >= 13 && from <= 15)
    addColumn(db, suggestions, "summary");
  if (from >= 13 && from <= 16) {
    db.execute(QStringLiteral("ALTER TABLE inbox_suggestion_model RENAME COLUMN due_date TO target_date"));
    for (const char *column : {"duration", "is_asap", "is_date_only", "date_type"})
      addColumn(db, suggestions, column);
  }
  if (from < 18) {
    for (const TableInfo *table :
         {&MessageChannelModelData::table(), &MessageTeamModelData::table(), &MessageMemberModelData::table(),
          &MessageEmojiModelData::table(), &MessageGroupModelData::table()})
      createTable(db, *table);
  }
  if (from == 18) {
    for (const TableInfo *table :
         {&MessageMemberModelData::table(), &MessageGroupModelData::table(), &MessageEmojiModelData::table()})
      addColumn(db, *table, "name");
  }
  if (from < 21)
    createTable(db, ConnectionModelData::table());
  if (from < 22)
    createTable(db, ChatDraftModelData::table());
  if (from < 23)
    createChatNameIndexes(db);
}

} // namespace

const std::vector<const TableInfo *> &localDbTables() {
  static const std::vector<const TableInfo *> tables{
      &CacheModelData::table(),        &InboxSuggestionModelData::table(), &MessageChannelModelData::table(),
      &MessageTeamModelData::table(),  &MessageMemberModelData::table(),   &MessageEmojiModelData::table(),
      &MessageGroupModelData::table(), &ConnectionModelData::table(),      &ChatDraftModelData::table()};
  return tables;
}

store::Migration localDbMigration() {
  store::Migration migration;
  migration.schemaVersion = LocalDb::schemaVersion;
  migration.onCreate = [](Database &db) {
    for (const TableInfo *table : localDbTables())
      createTable(db, *table);
    createChatNameIndexes(db);
  };
  migration.onUpgrade = upgrade;
  // Chat lists arrive as tens of thousands of rows of a few hundred bytes:
  // with 16 KB pages a batch touches a quarter of the pages and log frames
  // it would with SQLite's 4 KB, and reads walk a shallower tree. A commit
  // of one small row writes a 16 KB frame instead of a 4 KB one.
  migration.newFilePageSize = 16384;
  return migration;
}

QByteArray gunzip(const QByteArray &compressed) {
  z_stream stream{};
  // 16 + MAX_WBITS: expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    throw store::StoreError(0, QStringLiteral("zlib cannot start"));
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
  stream.avail_in = uInt(compressed.size());
  QByteArray out;
  char buffer[64 * 1024];
  int rc = Z_OK;
  do {
    stream.next_out = reinterpret_cast<Bytef *>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&stream);
      throw store::StoreError(0, QStringLiteral("a cache value is not valid gzip"));
    }
    out.append(buffer, int(sizeof buffer - stream.avail_out));
  } while (rc != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
  inflateEnd(&stream);
  if (rc != Z_STREAM_END)
    throw store::StoreError(0, QStringLiteral("a cache value is a truncated gzip stream"));
  return out;
}

} // namespace zarizo
