/*
 * Builds and runs the SQLite statements behind the typed calls on the local database, taking
 * table, column and key names mostly from TableInfo. Writes follow two paths: change sets pass
 * through upsertAll, which writes the columns they set, while text blocks pass through upsertTexts
 * or upsertTextsAsReady, which write whole rows. Reads come back as typed records made by fromRow
 * or as text cells in table column order. Cache text is stored in cache_model as one row or as
 * numbered chunk rows, matched up again by key. The object holds just a reference to the Database,
 * which must outlive it.
 */
#include "config/database/local_db_queries.h"

#include "config/database/cache_chunks.h"
#include "config/database/local_db_schema.h"
#include "platform/store/store_error.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

namespace zarizo {
namespace {

using store::Database;
using store::SqlParams;
using store::SqlRow;

// IN lists stay well below SQLite's parameter limit.
constexpr int kIdSlice = 500;

// Builds the inside of a VALUES or IN list: 3 gives "?,?,?" and 0 gives an empty string.
QString placeholders(qsizetype count) {
  QString out;
  out.reserve(count * 2);
  for (qsizetype i = 0; i < count; ++i)
    out += i ? QStringLiteral(",?") : QStringLiteral("?");
  return out;
}

// Columns are listed in the order of table.columns, and the text path relies on that: cells carry
// no names, so position alone says which column they belong to. The result has no WHERE, so
// callers append theirs with a leading space.
QString selectColumns(const TableInfo &table) {
  QStringList quoted;
  for (const ColumnInfo &c : table.columns)
    quoted << QStringLiteral("\"%1\"").arg(QLatin1String(c.name));
  return QStringLiteral("SELECT %1 FROM \"%2\"")
      .arg(quoted.join(QStringLiteral(", ")), QLatin1String(table.name));
}

// The upsert of the columns marked in shape (one flag per column, then one
// for the row id): a new key inserts, a known one updates those columns.
QString upsertSql(const TableInfo &table, const std::vector<bool> &shape) {
  // For columns id, name, email with key id, the shape {1,0,1,0} gives an insert of "id", "email"
  // with two placeholders, and DO UPDATE SET "email" = excluded."email". The name column is not
  // mentioned, so a known row keeps its stored name.
  QStringList columns;
  QStringList updates;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (!shape[i])
      continue;
    const QString name = QLatin1String(table.columns[i].name);
    columns << QStringLiteral("\"%1\"").arg(name);
    // The key is inserted but not updated, because on a conflict the stored key already equals the
    // new one.
    if (name != QLatin1String(table.primaryKey))
      updates << QStringLiteral("\"%1\" = excluded.\"%1\"").arg(name);
  }
  // The row id comes last, where upsertAll binds it. It is missing from the updates, so it takes
  // effect on insert and a known row keeps the row id it has.
  if (shape.back())
    columns << QStringLiteral("rowid");
  QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) ON CONFLICT(\"%4\") ")
                    .arg(QLatin1String(table.name), columns.join(QStringLiteral(", ")),
                         placeholders(columns.size()), QLatin1String(table.primaryKey));
  // A change set holding just its key leaves nothing to update, and DO UPDATE SET with an empty
  // list would be a syntax error.
  sql += updates.isEmpty() ? QStringLiteral("DO NOTHING")
                           : QStringLiteral("DO UPDATE SET ") + updates.join(QStringLiteral(", "));
  return sql;
}

// Rows bound per prepared statement at a time: enough to make the lookup of
// the statement rare, few enough to keep the bound values of a large batch
// out of memory.
constexpr std::size_t kUpsertRun = 512;

// Inserts every change set, or updates the written columns of the row with
// the same key. One statement per shape of change set, all in one
// transaction.
template <class Changes>
void upsertAll(Database &db, const TableInfo &table, const char *record, const std::vector<Changes> &rows) {
  // A batch's rows mostly share one shape, so each shape's SQL is built once,
  // and consecutive rows of one shape run through its prepared statement
  // together, in the order given.
  std::map<std::vector<bool>, QString> sqlOfShape;
  std::vector<bool> shape;
  // Points at a string inside sqlOfShape. Nodes of a std::map stay where they are when others are
  // added, so the address stays valid and also tells one shape from another.
  const QString *runSql = nullptr;
  std::vector<SqlParams> run;
  // The first row calls this while runSql is still null; the empty check keeps that from being
  // dereferenced.
  const auto flush = [&] {
    if (!run.empty())
      db.executeMany(*runSql, run);
    run.clear();
  };
  db.transaction([&] {
    for (const Changes &row : rows) {
      ChangeValues values = row.values();
      // Must come before the values are moved into params below. A refused row throws out of the
      // transaction, since runs before it may already have been executed.
      const QStringList missing = validateIntegrity(table, values, true);
      if (!missing.isEmpty())
        throw InvalidDataError(QLatin1String(record), missing);
      // One flag longer than the column list, the last being for the row id. The vector is reused,
      // so assign also clears the flags of the previous row.
      shape.assign(table.columns.size() + 1, false);
      SqlParams params;
      params.reserve(table.columns.size() + 1);
      // Parameters are bound by position, so this loop has to visit columns in the same order as
      // the one in upsertSql.
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (!values[i])
          continue;
        shape[i] = true;
        params.push_back(std::move(*values[i]));
      }
      if (row.rowid) {
        shape.back() = true;
        params.push_back(*row.rowid);
      }
      // Emplacing may add a map node but leaves runSql pointing at the right string.
      auto known = sqlOfShape.find(shape);
      if (known == sqlOfShape.end())
        known = sqlOfShape.emplace(shape, upsertSql(table, shape)).first;
      // Rows of shapes A, A, B, A run as three groups: two rows, one, one. Regrouping all the A
      // rows would be faster but would break the order, and with it the rule that the later of two
      // rows with the same key wins. A long run is cut too: 1,100 rows of one shape go out as 512,
      // 512 and 76.
      if (runSql != &known->second || run.size() >= kUpsertRun) {
        flush();
        runSql = &known->second;
      }
      run.push_back(std::move(params));
    }
    // The last run has no following row to trigger its flush, and it has to be written before the
    // transaction ends.
    flush();
  });
}

// A NULL in a required column refuses the rows, as rows of the wrong width.
void requireCells(const TableInfo &table, const char *record, const store::TextRows &rows) {
  // The width is checked first because the loop below uses the cell number as an index into
  // table.columns. It applies to a block without rows as well.
  if (rows.columns() != int(table.columns.size()))
    throw store::StoreError(0, QStringLiteral("%1 rows need %2 cells, not %3")
                                   .arg(QLatin1String(record))
                                   .arg(table.columns.size())
                                   .arg(rows.columns()));
  // Stops at the first bad row, but names all the required columns that row lacks.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    QStringList missing;
    for (int c = 0; c < rows.columns(); ++c)
      if (!table.columns[std::size_t(c)].nullable && rows.isNull(r, c))
        missing << QLatin1String(table.columns[std::size_t(c)].fieldName);
    if (!missing.isEmpty())
      throw InvalidDataError(QLatin1String(record), missing);
  }
}

// Every row writes every column, so one statement serves the batch.
QString textUpsertSql(const TableInfo &table) {
  // The last flag is cleared because text rows carry no row id; SQLite assigns one to new rows.
  std::vector<bool> every(table.columns.size() + 1, true);
  every.back() = false;
  return upsertSql(table, every);
}

// A NULL in a required column refuses the batch before anything is written.
void upsertTexts(Database &db, const TableInfo &table, const char *record,
                 const std::vector<store::TextRows> &blocks) {
  // All blocks are checked in this first pass, outside the transaction, so a bad last block costs
  // no rollback.
  std::size_t count = 0;
  for (const store::TextRows &rows : blocks) {
    requireCells(table, record, rows);
    count += rows.size();
  }
  // Blocks may be present yet hold no rows, in which case no transaction is opened.
  if (count == 0)
    return;
  const QString sql = textUpsertSql(table);
  db.transaction([&] {
    for (const store::TextRows &rows : blocks)
      db.executeMany(sql, rows);
  });
}

// Each block is written as soon as it is ready, in order, all in one
// transaction: a block that failed to be made, or that a NULL in a required
// column refuses, rolls the whole batch back.
void upsertTextsAsReady(Database &db, const TableInfo &table, const char *record,
                        std::vector<QFuture<store::TextRows>> &blocks) {
  if (blocks.empty())
    return;
  const QString sql = textUpsertSql(table);
  // Waiting happens inside the open transaction, so a slow block keeps it open longer. That is the
  // price of writing early blocks while later ones are still being made.
  db.transaction([&] {
    for (QFuture<store::TextRows> &block : blocks) {
      // Raises the failure of the thread that made the block.
      block.waitForFinished();
      // A future can finish without a result, for instance when it was cancelled, and takeResult
      // needs one to take.
      if (block.resultCount() < 1)
        throw store::StoreError(0, QStringLiteral("%1 rows were never made").arg(QLatin1String(record)));
      // Moves the rows out and leaves the future invalid, so the caller can't read it or pass it
      // in again.
      const store::TextRows rows = block.takeResult();
      requireCells(table, record, rows);
      if (!rows.empty())
        db.executeMany(sql, rows);
    }
  });
}

// Rows come back in the database's order, not that of ids, and unknown ids are left out. With
// 1,200 ids the slices are 500, 500 and 200. An id repeated within one slice gives one row, but
// repeated across two slices it gives two. No ids gives an empty result of the table's width.
store::TextRows textsWithIds(Database &db, const TableInfo &table, const QStringList &ids) {
  store::TextRows out(int(table.columns.size()));
  for (qsizetype from = 0; from < ids.size(); from += kIdSlice) {
    const QStringList slice = ids.mid(from, kIdSlice);
    SqlParams params(slice.cbegin(), slice.cend());
    const QString sql =
        selectColumns(table) + QStringLiteral(" WHERE \"%1\" IN (%2)")
                                   .arg(QLatin1String(table.primaryKey), placeholders(slice.size()));
    const store::TextRows rows = db.selectText(sql, params);
    // When one slice covers all ids, its rows are returned as they are, which spares the copy cell
    // by cell below.
    if (from == 0 && ids.size() <= kIdSlice)
      return rows;
    // Cells are appended row by row, left to right, since the target has no other notion of where
    // a row ends than its width. NULL is passed on as NULL so it stays distinct from empty text.
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows.columns(); ++c)
        rows.isNull(r, c) ? out.appendNull() : out.append(rows.text(r, c));
  }
  return out;
}

// The closing "%" is added after escaping, so it is the one wildcard in the pattern: "50%" becomes
// "50\%%" and finds names that start with "50%". Empty text finds each row of the team that has a
// name.
void searchTextsByNamePrefix(Database &db, const TableInfo &table, const QString &text, const QString &teamId,
                             std::size_t rowsPerRun, const store::TextRuns &onRun) {
  const QString sql =
      selectColumns(table) + QStringLiteral(" WHERE \"team_id\" = ? AND \"name\" LIKE ? ESCAPE '\\'");
  db.selectText(sql, {teamId, escapeLike(text) + QStringLiteral("%")}, rowsPerRun, onRun);
}

// The callback replaces the result instead of appending to it, so this counts on a rowsPerRun of 0
// delivering all rows in one call.
store::TextRows searchTextsByNamePrefix(Database &db, const TableInfo &table, const QString &text,
                                        const QString &teamId) {
  store::TextRows all;
  searchTextsByNamePrefix(db, table, text, teamId, 0,
                          [&all](store::TextRows rows) { all = std::move(rows); });
  return all;
}

// Callers build their SELECT with selectColumns, so fromRow sees the cells in table column order.
template <class Data> std::vector<Data> mapRows(const std::vector<SqlRow> &rows) {
  std::vector<Data> out;
  out.reserve(rows.size());
  for (const SqlRow &row : rows)
    out.push_back(Data::fromRow(row));
  return out;
}

// The typed counterpart of textsWithIds, with the same slicing and the same rules for order,
// unknown ids and repeated ids.
template <class Data> std::vector<Data> rowsWithIds(Database &db, const QStringList &ids) {
  const TableInfo &table = Data::table();
  std::vector<Data> out;
  for (qsizetype from = 0; from < ids.size(); from += kIdSlice) {
    const QStringList slice = ids.mid(from, kIdSlice);
    SqlParams params(slice.cbegin(), slice.cend());
    const QString sql =
        selectColumns(table) + QStringLiteral(" WHERE \"%1\" IN (%2)")
                                   .arg(QLatin1String(table.primaryKey), placeholders(slice.size()));
    auto rows = mapRows<Data>(db.select(sql, params));
    std::move(rows.begin(), rows.end(), std::back_inserter(out));
  }
  return out;
}

// The typed counterpart of searchTextsByNamePrefix. The two patterns and conditions should stay
// alike, or the typed and the text search would disagree.
template <class Data>
std::vector<Data> searchByNamePrefix(Database &db, const QString &text, const QString &teamId) {
  const QString sql =
      selectColumns(Data::table()) + QStringLiteral(" WHERE \"team_id\" = ? AND \"name\" LIKE ? ESCAPE '\\'");
  return mapRows<Data>(db.select(sql, {teamId, escapeLike(text) + QStringLiteral("%")}));
}

} // namespace

QString escapeLike(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
      out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

void LocalDbQueries::clear() {
  // The deleted rows are overwritten in the file and the write-ahead log is
  // emptied, so whoever signs in next can't find the last user's rows in
  // free pages or old log frames.
  db_.execute(QStringLiteral("PRAGMA secure_delete=ON"));
  // One transaction, so a failure can't leave some tables emptied and others full. The tables
  // themselves stay. A new table is covered once it is listed in localDbTables.
  db_.transaction([&] {
    for (const TableInfo *table : localDbTables())
      db_.execute(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table->name)));
  });
  db_.execute(QStringLiteral("PRAGMA secure_delete=OFF"));
  // Has to follow the commit, because SQLite refuses a checkpoint on a connection that has a
  // transaction open.
  db_.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// For the key a_b the pattern a_b% also finds axb___0, which the containment test drops for
// lacking a_b___. The row stored under the key itself is dropped the same way, so callers get
// chunk keys alone.
QStringList LocalDbQueries::getKeysStartingWith(const QString &key) {
  // Plain LIKE on purpose: chunk keys are found by prefix, then the exact
  // containment test below drops what the wildcards let through.
  QStringList candidates;
  for (const SqlRow &row : db_.select(QStringLiteral("SELECT key FROM cache_model WHERE key LIKE ?"),
                                      {key + QStringLiteral("%")}))
    candidates << row.text(0);
  return cache::keepChunkKeysOf(key, candidates);
}

// The key is unique in cache_model, so there is at most one row.
std::optional<CacheModelData> LocalDbQueries::getCacheRow(const QString &key) {
  const auto rows = db_.select(QStringLiteral("SELECT key, value FROM cache_model WHERE key = ?"), {key});
  if (rows.empty())
    return std::nullopt;
  return CacheModelData::fromRow(rows.front());
}

std::vector<CacheModelData> LocalDbQueries::getCacheRows(const QStringList &keys) {
  return rowsWithIds<CacheModelData>(db_, keys);
}

// Works in two passes: the first reads keys alone to learn the chunk numbers, the second fetches
// the values slice by slice, so no single query has to bind all the keys. A key without chunks
// gives an empty result.
std::vector<std::pair<qint64, QByteArray>> LocalDbQueries::readChunks(const QString &key) {
  std::vector<std::pair<qint64, QString>> numbered;
  for (const QString &chunk : getKeysStartingWith(key))
    if (const auto index = cache::chunkIndex(chunk))
      numbered.emplace_back(*index, chunk);
  // Sorted by number because as text 10 would come before 2.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::pair<qint64, QByteArray>> chunks;
  chunks.reserve(numbered.size());
  for (std::size_t from = 0; from < numbered.size(); from += cache::kReadSlice) {
    const std::size_t to = std::min(numbered.size(), from + std::size_t(cache::kReadSlice));
    SqlParams params;
    params.reserve(to - from);
    for (std::size_t i = from; i < to; ++i)
      params.emplace_back(numbered[i].second);
    const QString sql = QStringLiteral("SELECT key, value FROM cache_model WHERE key IN (%1)")
                            .arg(placeholders(qsizetype(to - from)));
    // The number is read again from the returned key, so bytes are paired with their own chunk and
    // not with a position in params.
    for (const SqlRow &row : db_.select(sql, params))
      if (const auto index = cache::chunkIndex(row.text(0)))
        chunks.emplace_back(*index, row.blob(1));
  }
  return chunks;
}

// Nothing is written while the loop runs: it gathers the rows to store and the keys to delete,
// then two statements apply them.
void LocalDbQueries::writeCacheEntries(const std::vector<PreparedCacheEntry> &entries) {
  static const QString upsert = QStringLiteral("INSERT INTO cache_model (key, value) VALUES (?, ?) ON "
                                               "CONFLICT(key) DO UPDATE SET value = excluded.value");
  static const QString remove = QStringLiteral("DELETE FROM cache_model WHERE key = ?");
  db_.transaction([&] {
    std::vector<SqlParams> rows;
    std::vector<SqlParams> surplus;
    for (const PreparedCacheEntry &entry : entries) {
      // A single entry takes one row under its own key and skips the chunk steps below, including
      // the search for surplus rows.
      if (entry.single) {
        rows.push_back({entry.key, entry.bytes.isNull() ? QByteArray("") : entry.bytes});
        continue;
      }
      const int count = cache::chunkCount(entry.bytes.size());
      QSet<QString> written;
      for (int i = 0; i < count; ++i) {
        // Widened before multiplying, so the offset of a late chunk can't overflow an int.
        const qsizetype offset = qsizetype(i) * cache::kChunkBytes;
        // The last chunk takes what is left: two full chunks plus 10 bytes give lengths of
        // kChunkBytes, kChunkBytes and 10.
        const qsizetype length = std::min<qsizetype>(cache::kChunkBytes, entry.bytes.size() - offset);
        const QString chunk = cache::chunkKey(entry.key, i);
        written.insert(chunk);
        // A view into the entry's bytes: SQLite reads them in place.
        rows.push_back({chunk, QByteArray::fromRawData(entry.bytes.constData() + offset, length)});
      }
      // Finds the rows stored before this batch, as none of its own are written yet. If a text
      // shrinks from five chunks to three, chunks 3 and 4 are surplus; left in place, readChunks
      // would return them with the new text.
      for (const QString &existing : getKeysStartingWith(entry.key))
        if (!written.contains(existing))
          surplus.push_back({existing});
    }
    // Deletes go first. If a batch holds the same key twice, chunks that are surplus to the first
    // entry may be written by the second, and deleting afterwards would lose them.
    db_.executeMany(remove, surplus);
    // These rows point into the bytes of entries, so they must be executed before the caller's
    // vector changes or goes away.
    db_.executeMany(upsert, rows);
  });
}

// With "%" on both sides the match can start anywhere in the text. The same pattern is bound
// twice, once for each column. An empty query finds each contact that has a name or an email.
std::vector<ConnectionModelData> LocalDbQueries::searchConnections(const QString &query) {
  const QString pattern = QStringLiteral("%") + escapeLike(query) + QStringLiteral("%");
  const QString sql = selectColumns(ConnectionModelData::table()) +
                      QStringLiteral(" WHERE \"name\" LIKE ? ESCAPE '\\' OR \"email\" LIKE ? ESCAPE '\\'");
  return mapRows<ConnectionModelData>(db_.select(sql, {pattern, pattern}));
}

void LocalDbQueries::upsertConnections(const std::vector<ConnectionModelChanges> &rows) {
  // The string is used to name the record in the error raised for missing fields.
  upsertAll(db_, ConnectionModelData::table(), "ConnectionModelChanges", rows);
}

void LocalDbQueries::upsertAllInboxSuggestions(const std::vector<InboxSuggestionModelChanges> &rows) {
  upsertAll(db_, InboxSuggestionModelData::table(), "InboxSuggestionModelChanges", rows);
}

std::vector<InboxSuggestionModelData> LocalDbQueries::getAllInboxSuggestions(const QStringList &ids) {
  return rowsWithIds<InboxSuggestionModelData>(db_, ids);
}

// Columns a change set leaves unset keep their stored values in known rows. The bulk text variant
// further down overwrites them.
void LocalDbQueries::upsertMessageChannels(const std::vector<MessageChannelModelChanges> &rows) {
  upsertAll(db_, MessageChannelModelData::table(), "MessageChannelModelChanges", rows);
}
void LocalDbQueries::upsertMessageTeams(const std::vector<MessageTeamModelChanges> &rows) {
  upsertAll(db_, MessageTeamModelData::table(), "MessageTeamModelChanges", rows);
}
void LocalDbQueries::upsertMessageMembers(const std::vector<MessageMemberModelChanges> &rows) {
  upsertAll(db_, MessageMemberModelData::table(), "MessageMemberModelChanges", rows);
}
void LocalDbQueries::upsertMessageEmojis(const std::vector<MessageEmojiModelChanges> &rows) {
  upsertAll(db_, MessageEmojiModelData::table(), "MessageEmojiModelChanges", rows);
}
void LocalDbQueries::upsertMessageGroups(const std::vector<MessageGroupModelChanges> &rows) {
  upsertAll(db_, MessageGroupModelData::table(), "MessageGroupModelChanges", rows);
}

std::vector<MessageChannelModelData> LocalDbQueries::getAllMessageChannels() {
  return mapRows<MessageChannelModelData>(db_.select(selectColumns(MessageChannelModelData::table())));
}
std::vector<MessageTeamModelData> LocalDbQueries::getMessageTeams(const QStringList &ids) {
  return rowsWithIds<MessageTeamModelData>(db_, ids);
}
std::vector<MessageMemberModelData> LocalDbQueries::getMessageMembers(const QStringList &ids) {
  return rowsWithIds<MessageMemberModelData>(db_, ids);
}
std::vector<MessageEmojiModelData> LocalDbQueries::getMessageEmojis(const QStringList &ids) {
  return rowsWithIds<MessageEmojiModelData>(db_, ids);
}
std::vector<MessageGroupModelData> LocalDbQueries::getMessageGroups(const QStringList &ids) {
  return rowsWithIds<MessageGroupModelData>(db_, ids);
}

// The filter is on the leading column of the team and name index made in the schema, so SQLite can
// use that index here.
std::vector<MessageEmojiModelData> LocalDbQueries::getMessageEmojisFromTeam(const QString &teamId) {
  return mapRows<MessageEmojiModelData>(db_.select(
      selectColumns(MessageEmojiModelData::table()) + QStringLiteral(" WHERE \"team_id\" = ?"), {teamId}));
}

std::vector<MessageMemberModelData> LocalDbQueries::searchMessageMembers(const QString &text,
                                                                         const QString &teamId) {
  return searchByNamePrefix<MessageMemberModelData>(db_, text, teamId);
}
std::vector<MessageGroupModelData> LocalDbQueries::searchMessageGroups(const QString &text,
                                                                       const QString &teamId) {
  return searchByNamePrefix<MessageGroupModelData>(db_, text, teamId);
}

// Text rows carry all columns, so a known row is overwritten in full, and a NULL cell clears a
// nullable column.
void LocalDbQueries::upsertMessageChannelTexts(const std::vector<store::TextRows> &blocks) {
  upsertTexts(db_, MessageChannelModelData::table(), "MessageChannelModelChanges", blocks);
}
void LocalDbQueries::upsertMessageMemberTexts(const std::vector<store::TextRows> &blocks) {
  upsertTexts(db_, MessageMemberModelData::table(), "MessageMemberModelChanges", blocks);
}
// Uses up the futures as it goes; on failure some may already be taken, so a retry needs new
// blocks.
void LocalDbQueries::upsertMessageChannelTextsAsReady(std::vector<QFuture<store::TextRows>> &blocks) {
  upsertTextsAsReady(db_, MessageChannelModelData::table(), "MessageChannelModelChanges", blocks);
}
void LocalDbQueries::upsertMessageMemberTextsAsReady(std::vector<QFuture<store::TextRows>> &blocks) {
  upsertTextsAsReady(db_, MessageMemberModelData::table(), "MessageMemberModelChanges", blocks);
}
void LocalDbQueries::upsertMessageEmojiTexts(const std::vector<store::TextRows> &blocks) {
  upsertTexts(db_, MessageEmojiModelData::table(), "MessageEmojiModelChanges", blocks);
}
void LocalDbQueries::upsertMessageGroupTexts(const std::vector<store::TextRows> &blocks) {
  upsertTexts(db_, MessageGroupModelData::table(), "MessageGroupModelChanges", blocks);
}

store::TextRows LocalDbQueries::getAllMessageChannelTexts() {
  return db_.selectText(selectColumns(MessageChannelModelData::table()));
}
// Same statement as above with nothing to bind, hence the empty parameter list.
void LocalDbQueries::getAllMessageChannelTexts(std::size_t rowsPerRun, const store::TextRuns &onRun) {
  db_.selectText(selectColumns(MessageChannelModelData::table()), {}, rowsPerRun, onRun);
}
store::TextRows LocalDbQueries::getMessageMemberTexts(const QStringList &ids) {
  return textsWithIds(db_, MessageMemberModelData::table(), ids);
}
store::TextRows LocalDbQueries::getMessageEmojiTexts(const QStringList &ids) {
  return textsWithIds(db_, MessageEmojiModelData::table(), ids);
}
store::TextRows LocalDbQueries::getMessageGroupTexts(const QStringList &ids) {
  return textsWithIds(db_, MessageGroupModelData::table(), ids);
}
store::TextRows LocalDbQueries::getMessageEmojiTextsFromTeam(const QString &teamId) {
  return db_.selectText(
      selectColumns(MessageEmojiModelData::table()) + QStringLiteral(" WHERE \"team_id\" = ?"), {teamId});
}
store::TextRows LocalDbQueries::searchMessageMemberTexts(const QString &text, const QString &teamId) {
  return searchTextsByNamePrefix(db_, MessageMemberModelData::table(), text, teamId);
}
void LocalDbQueries::searchMessageMemberTexts(const QString &text, const QString &teamId,
                                              std::size_t rowsPerRun, const store::TextRuns &onRun) {
  searchTextsByNamePrefix(db_, MessageMemberModelData::table(), text, teamId, rowsPerRun, onRun);
}
store::TextRows LocalDbQueries::searchMessageGroupTexts(const QString &text, const QString &teamId) {
  return searchTextsByNamePrefix(db_, MessageGroupModelData::table(), text, teamId);
}

// A batch of one, so a draft gets the same field check as other rows and columns left unset keep
// their stored values.
void LocalDbQueries::upsertChatDraft(const ChatDraftModelChanges &row) {
  upsertAll(db_, ChatDraftModelData::table(), "ChatDraftModelChanges",
            std::vector<ChatDraftModelChanges>{row});
}

std::optional<ChatDraftModelData> LocalDbQueries::getChatDraft(const QString &id) {
  // One id makes one slice, and the primary key allows at most one match, so the front row is the
  // whole answer.
  const auto rows = rowsWithIds<ChatDraftModelData>(db_, {id});
  if (rows.empty())
    return std::nullopt;
  return rows.front();
}

} // namespace zarizo
