/*
 * Describes the columns of the local tables and turns their records into SQL values, text and
 * hashes. A query row becomes a Data record through fromRow, and toChanges makes a change set of
 * it, whose values() holds one optional SQL value per column. Columns, rows and fields are matched
 * by position, so the order in table(), the indexes in fromRow and the lists in both values() must
 * agree. Each TableInfo is a function-local static, built on the first call and shared by
 * reference afterwards.
 */
#include "config/database/table_rows.h"

#include "platform/store/store_error.h"

#include <QHash>

namespace zarizo {
namespace {

using store::SqlNull;
using store::SqlRow;
using store::SqlValue;

// Integers, booleans and times all become INTEGER columns, so valueText needs the ColumnType to
// tell them apart again. The return after the switch serves only a value outside the enumerators.
const char *sqlType(ColumnType type) {
  switch (type) {
  case ColumnType::text:
    return "TEXT";
  case ColumnType::bytes:
    return "BLOB";
  case ColumnType::integer:
  case ColumnType::boolean:
  case ColumnType::dateTime:
    return "INTEGER";
  }
  return "TEXT";
}

// Goes by what the variant holds and asks the column type only about integers. In a boolean column
// 1 reads "true"; the bytes 01 FF read "[1, 255]".
QString valueText(const ColumnInfo &column, const SqlValue &value) {
  if (std::holds_alternative<SqlNull>(value))
    return QStringLiteral("null");
  if (const auto *s = std::get_if<QString>(&value))
    return *s;
  if (const auto *b = std::get_if<QByteArray>(&value)) {
    QStringList bytes;
    bytes.reserve(b->size());
    // The cast to uchar matters where char is signed: without it the byte 0xFF would be printed as
    // a negative number.
    for (const char c : *b)
      bytes << QString::number(uchar(c));
    return QStringLiteral("[") + bytes.join(QStringLiteral(", ")) + QStringLiteral("]");
  }
  if (const auto *d = std::get_if<double>(&value))
    return QString::number(*d);
  const qint64 n = std::get<qint64>(value);
  if (column.type == ColumnType::boolean)
    return n ? QStringLiteral("true") : QStringLiteral("false");
  if (column.type == ColumnType::dateTime)
    return QDateTime::fromSecsSinceEpoch(n).toString(Qt::ISODate);
  return QString::number(n);
}

// Takes an optional so that it serves full rows and change sets alike: an unset one reads
// "absent", a held SqlNull reads "null". The index must lie within table.columns.
QString fieldText(const TableInfo &table, std::size_t i, const std::optional<SqlValue> &value) {
  const ColumnInfo &column = table.columns[i];
  return QLatin1String(column.fieldName) + QStringLiteral(": ") +
         (value ? valueText(column, *value) : QStringLiteral("absent"));
}

std::size_t hashValue(const SqlValue &value, std::size_t seed) {
  if (const auto *s = std::get_if<QString>(&value))
    return ::qHash(*s, seed);
  if (const auto *b = std::get_if<QByteArray>(&value))
    return ::qHash(*b, seed);
  if (const auto *n = std::get_if<qint64>(&value))
    return ::qHash(*n, seed);
  if (const auto *d = std::get_if<double>(&value))
    return ::qHash(*d, seed);
  return seed ^ 0x9e3779b9u;
}

ColumnInfo col(const char *name, const char *field, ColumnType type, bool nullable = false) {
  return ColumnInfo{name, field, type, nullable};
}

} // namespace

// ---- TableInfo ---------------------------------------------------------------

QString TableInfo::columnDefinition(const QString &columnName) const {
  const ColumnInfo *c = column(columnName);
  if (!c)
    throw store::StoreError(0,
                            QStringLiteral("table %1 has no column %2").arg(QLatin1String(name), columnName));
  // For target_date this gives "target_date" INTEGER NULL. No DEFAULT clause is written, which
  // matters when a required column is added to a table that already holds rows.
  QString definition = QStringLiteral("\"%1\" %2 %3")
                           .arg(QLatin1String(c->name), QLatin1String(sqlType(c->type)),
                                c->nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
  // The CHECK limits the INTEGER to the two values of a flag. In a nullable column such as is_asap
  // a null still passes, since SQL refuses a row only when a CHECK is false, not when it is
  // unknown.
  if (c->type == ColumnType::boolean)
    definition += QStringLiteral(" CHECK (\"%1\" IN (0, 1))").arg(QLatin1String(c->name));
  return definition;
}

// For cache_model the columns read "key" TEXT NOT NULL, "value" BLOB NOT NULL, followed by PRIMARY
// KEY ("key"). Because of IF NOT EXISTS a table already in the file keeps the columns it has, so a
// new column needs a migration step as well.
QString TableInfo::createStatement() const {
  QStringList parts;
  for (const ColumnInfo &c : columns)
    parts << columnDefinition(QLatin1String(c.name));
  parts << QStringLiteral("PRIMARY KEY (\"%1\")").arg(QLatin1String(primaryKey));
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2);")
      .arg(QLatin1String(name), parts.join(QStringLiteral(", ")));
}

// A linear, case-sensitive search by SQL name. The pointer leads into the columns vector, so it is
// good only while that vector lives unchanged; nullptr means no match.
const ColumnInfo *TableInfo::column(const QString &columnName) const {
  for (const ColumnInfo &c : columns)
    if (columnName == QLatin1String(c.name))
      return &c;
  return nullptr;
}

QStringList TableInfo::columnNames() const {
  QStringList names;
  for (const ColumnInfo &c : columns)
    names << QLatin1String(c.name);
  return names;
}

// The base class is built first, so the message joins the list before missing_ takes it over by
// move. A record "X" lacking "key" gives "X cannot be inserted: missing key".
InvalidDataError::InvalidDataError(const QString &record, QStringList missing)
    : std::runtime_error(QStringLiteral("%1 cannot be inserted: missing %2")
                             .arg(record, missing.join(QStringLiteral(", ")))
                             .toStdString()),
      missing_(std::move(missing)) {}

// An update may leave columns out, so only an insert is checked. The test is for presence: an
// optional that holds SqlNull counts as given.
QStringList validateIntegrity(const TableInfo &table, const ChangeValues &values, bool inserting) {
  QStringList missing;
  if (!inserting)
    return missing;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo &column = table.columns[i];
    // A list shorter than the table counts as missing at its end, and the size test must come
    // first to keep values[i] in range. A cache_model change set with only a key gives ["value"].
    if (!column.nullable && (i >= values.size() || !values[i]))
      missing << QLatin1String(column.fieldName);
  }
  return missing;
}

// ---- shared helpers ------------------------------------------------------------

namespace rows {

QString textForm(const char *record, const TableInfo &table, const store::SqlParams &values) {
  QStringList fields;
  for (std::size_t i = 0; i < table.columns.size() && i < values.size(); ++i)
    fields << fieldText(table, i, values[i]);
  return QLatin1String(record) + QStringLiteral("(") + fields.join(QStringLiteral(", ")) +
         QStringLiteral(")");
}

// The rowid is not among the table's columns and so not in values; it is passed separately and
// printed last.
QString changesTextForm(const char *record, const TableInfo &table, const ChangeValues &values,
                        const std::optional<qint64> &rowid) {
  QStringList fields;
  for (std::size_t i = 0; i < table.columns.size() && i < values.size(); ++i)
    fields << fieldText(table, i, values[i]);
  fields << QStringLiteral("rowid: ") + (rowid ? QString::number(*rowid) : QStringLiteral("absent"));
  return QLatin1String(record) + QStringLiteral("(") + fields.join(QStringLiteral(", ")) +
         QStringLiteral(")");
}

// Each value is hashed with a seed made from the hash so far, so the order of the columns counts.
// The first value gets the seed 0 * 31 + 7 = 7; an empty list gives 0.
std::size_t hashOf(const store::SqlParams &values) {
  std::size_t seed = 0;
  for (const SqlValue &value : values)
    seed = hashValue(value, seed * 31 + 7);
  return seed;
}

// A missing time and an invalid QDateTime both become null. The division drops the milliseconds,
// so 1500 ms is stored as 1, and a record holding a fraction of a second does not equal the one
// read back.
SqlValue dateTimeValue(const std::optional<QDateTime> &value) {
  if (!value || !value->isValid())
    return SqlNull{};
  // Whole seconds, the way the file has always held them.
  return SqlValue(qint64(value->toMSecsSinceEpoch() / 1000));
}

std::optional<QDateTime> dateTimeFrom(const SqlRow &row, int column) {
  const auto seconds = row.optInteger(column);
  if (!seconds)
    return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(*seconds);
}

} // namespace rows

// ---- tables ----------------------------------------------------------------

const TableInfo &CacheModelData::table() {
  static const TableInfo info{
      "cache_model", {col("key", "key", ColumnType::text), col("value", "value", ColumnType::bytes)}, "key"};
  return info;
}

const TableInfo &InboxSuggestionModelData::table() {
  // These nine columns are the indexes 0 to 8 of fromRow below. Moving one means moving its entry
  // there and in both values() functions too; a mismatch can compile and put values under the
  // wrong column.
  static const TableInfo info{"inbox_suggestion_model",
                              {col("id", "id", ColumnType::text),
                               col("summary", "summary", ColumnType::text, true),
                               col("reason", "reason", ColumnType::text),
                               col("reasoned_body", "reasonedBody", ColumnType::text, true),
                               col("target_date", "targetDate", ColumnType::dateTime, true),
                               col("duration", "duration", ColumnType::integer, true),
                               col("is_asap", "isAsap", ColumnType::boolean, true),
                               col("is_date_only", "isDateOnly", ColumnType::boolean, true),
                               col("date_type", "dateType", ColumnType::text, true)},
                              "id"};
  return info;
}

const TableInfo &MessageChannelModelData::table() {
  static const TableInfo info{"message_channel_model",
                              {col("id", "id", ColumnType::text), col("team_id", "teamId", ColumnType::text),
                               col("value", "value", ColumnType::text)},
                              "id"};
  return info;
}

const TableInfo &MessageTeamModelData::table() {
  static const TableInfo info{"message_team_model",
                              {col("id", "id", ColumnType::text), col("value", "value", ColumnType::text)},
                              "id"};
  return info;
}

// Three tables share these columns and differ only in name. Each caller keeps the returned value
// in its own static, and the name pointer must live as long, which the literals passed here do.
static TableInfo namedChatTable(const char *name) {
  return TableInfo{name,
                   {col("id", "id", ColumnType::text), col("team_id", "teamId", ColumnType::text),
                    col("value", "value", ColumnType::text), col("name", "name", ColumnType::text, true)},
                   "id"};
}

const TableInfo &MessageMemberModelData::table() {
  static const TableInfo info = namedChatTable("message_member_model");
  return info;
}
const TableInfo &MessageEmojiModelData::table() {
  static const TableInfo info = namedChatTable("message_emoji_model");
  return info;
}
const TableInfo &MessageGroupModelData::table() {
  static const TableInfo info = namedChatTable("message_group_model");
  return info;
}

const TableInfo &ConnectionModelData::table() {
  static const TableInfo info{"connection_model",
                              {col("id", "id", ColumnType::text), col("email", "email", ColumnType::text),
                               col("name", "name", ColumnType::text),
                               col("provider", "provider", ColumnType::text)},
                              "id"};
  return info;
}

const TableInfo &ChatDraftModelData::table() {
  static const TableInfo info{"chat_draft_model",
                              {col("id", "id", ColumnType::text), col("team_id", "teamId", ColumnType::text),
                               col("channel_id", "channelId", ColumnType::text),
                               col("thread_id", "threadId", ColumnType::text, true),
                               col("content", "content", ColumnType::text),
                               col("editing_message_id", "editingMessageId", ColumnType::text, true)},
                              "id"};
  return info;
}

// ---- rows from result rows -----------------------------------------------------

CacheModelData CacheModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.blob(1)};
}

InboxSuggestionModelData InboxSuggestionModelData::fromRow(const SqlRow &row) {
  return {row.text(0),       row.optText(1), row.text(2),    row.optText(3), rows::dateTimeFrom(row, 4),
          row.optInteger(5), row.optBool(6), row.optBool(7), row.optText(8)};
}

MessageChannelModelData MessageChannelModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.text(1), row.text(2)};
}

MessageTeamModelData MessageTeamModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.text(1)};
}

MessageMemberModelData MessageMemberModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.text(1), row.text(2), row.optText(3)};
}
MessageEmojiModelData MessageEmojiModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.text(1), row.text(2), row.optText(3)};
}
MessageGroupModelData MessageGroupModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.text(1), row.text(2), row.optText(3)};
}

ConnectionModelData ConnectionModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.text(1), row.text(2), row.text(3)};
}

ChatDraftModelData ChatDraftModelData::fromRow(const SqlRow &row) {
  return {row.text(0), row.text(1), row.text(2), row.optText(3), row.text(4), row.optText(5)};
}

std::optional<ConnectionModelChanges> connectionRow(const QString &accountUniqueId,
                                                    const std::optional<QString> &email,
                                                    const std::optional<QString> &name) {
  if (!email)
    return std::nullopt;
  // The account id serves twice, as prefix of the id and as provider, so one address known to two
  // accounts gives two rows. A missing name becomes a default QString, which counts as present, so
  // validateIntegrity does not report the required name column.
  return ConnectionModelData{accountUniqueId + QStringLiteral("_") + *email, *email, name.value_or(QString()),
                             accountUniqueId}
      .toChanges();
}

// ---- inbox suggestion values ---------------------------------------------------------

store::SqlParams InboxSuggestionModelData::values() const {
  return {id,
          store::sqlValueOf(summary),
          reason,
          store::sqlValueOf(reasonedBody),
          rows::dateTimeValue(targetDate),
          store::sqlValueOf(duration),
          store::sqlValueOf(isAsap),
          store::sqlValueOf(isDateOnly),
          store::sqlValueOf(dateType)};
}

// A nullable field placed in a Value sets the outer optional even when the field is empty, so a
// null summary is written as null and not left out. Only rowid stays unset.
InboxSuggestionModelChanges InboxSuggestionModelData::toChanges() const {
  return {id,       summary, reason,     reasonedBody, targetDate,
          duration, isAsap,  isDateOnly, dateType,     std::nullopt};
}

ChangeValues InboxSuggestionModelChanges::values() const {
  // The outer optional decides whether the column is written at all; the inner one is left to
  // dateTimeValue, which turns no time into null and a time into seconds. presentNullable would
  // skip that conversion.
  std::optional<SqlValue> target;
  if (targetDate)
    target = rows::dateTimeValue(*targetDate);
  std::optional<SqlValue> asap;
  if (isAsap)
    asap = store::sqlValueOf(*isAsap);
  std::optional<SqlValue> dateOnly;
  if (isDateOnly)
    dateOnly = store::sqlValueOf(*isDateOnly);
  return {rows::present(id),
          rows::presentNullable(summary),
          rows::present(reason),
          rows::presentNullable(reasonedBody),
          target,
          rows::presentNullable(duration),
          asap,
          dateOnly,
          rows::presentNullable(dateType)};
}

// ---- text forms and hashes ---------------------------------------------------------

#define ZARIZO_ROW_TEXT(Record)                                                                              \
  QString Record##Data::toString() const {                                                                   \
    return rows::textForm(#Record "Data", table(), values());                                                \
  }                                                                                                          \
  QString Record##Changes::toString() const {                                                                \
    return rows::changesTextForm(#Record "Changes", Record##Data::table(), values(), rowid);                 \
  }                                                                                                          \
  std::size_t qHash(const Record##Data &row, std::size_t seed) {                                             \
    return rows::hashOf(row.values()) ^ seed;                                                                \
  }

// Each use defines both toString functions and the qHash of one record, so a new record needs a
// line here. It must have values() on both structs and a static table() on Data. #Record supplies
// the printed name, as in CacheModelData(key: a, value: [1]). The caller's seed is mixed in at the
// end and is not passed down to the columns.
ZARIZO_ROW_TEXT(CacheModel)
ZARIZO_ROW_TEXT(InboxSuggestionModel)
ZARIZO_ROW_TEXT(MessageChannelModel)
ZARIZO_ROW_TEXT(MessageTeamModel)
ZARIZO_ROW_TEXT(MessageMemberModel)
ZARIZO_ROW_TEXT(MessageEmojiModel)
ZARIZO_ROW_TEXT(MessageGroupModel)
ZARIZO_ROW_TEXT(ConnectionModel)
ZARIZO_ROW_TEXT(ChatDraftModel)

#undef ZARIZO_ROW_TEXT

} // namespace zarizo
