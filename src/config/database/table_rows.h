/*
 * Declares the row types of the local database and the table descriptions they are tied to. Each
 * table has two plain structs: Data for a complete row and Changes for a partial one, in which a
 * column may be left out. fromRow builds a Data from a query result, toChanges leads on to a
 * Changes, and both values() list their fields in the order of TableInfo::columns. Before an
 * insert, validateIntegrity can tell which required columns a change set lacks.
 */
#pragma once

#include "platform/store/sql_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zarizo {

// Text is stored as TEXT, bytes as BLOB and the other three as INTEGER: a boolean as 0 or 1, a
// dateTime as whole seconds since the epoch. A new type needs a case in sqlType and, if its raw
// number or text does not read well, one in valueText.
enum class ColumnType { text, bytes, integer, boolean, dateTime };

// Holds bare pointers and frees nothing: the names must outlive the object, as the string literals
// used for the tables do.
struct ColumnInfo {
  const char *name;      // as in SQL
  const char *fieldName; // as in the row record
  ColumnType type;
  // Must match the record: a nullable column has a std::optional field in Data and a nested
  // optional in Changes, a required one has neither extra level.
  bool nullable;
};

// One table of the local database: its name, its columns in order and its
// key column. The CREATE statement and added columns are derived from it, so
// a column is declared in exactly one place.
struct TableInfo {
  const char *name;
  // The order is a contract. fromRow reads by these positions and values() fills them, so a query
  // must deliver its columns in this order, which columnNames() lists.
  std::vector<ColumnInfo> columns;
  // The SQL name of one column. createStatement quotes it as a single identifier, so a key made of
  // several columns cannot be given here.
  const char *primaryKey;

  QString createStatement() const;
  // Takes the SQL name, such as team_id and not teamId, and throws StoreError if the table has no
  // such column.
  QString columnDefinition(const QString &column) const;
  const ColumnInfo *column(const QString &name) const;
  QStringList columnNames() const;
};

// Raised when a change set cannot be inserted: it lacks required columns.
class InvalidDataError : public std::runtime_error {
public:
  InvalidDataError(const QString &record, QStringList missing);
  const QStringList &missing() const { return missing_; }

private:
  QStringList missing_;
};

// A column of a change set: absent (not written) or a value. For a nullable
// column the value itself may be null: std::optional<std::optional<T>>.
template <class T> using Value = std::optional<T>;
using ChangeValues = std::vector<std::optional<store::SqlValue>>;

// Integrity of a change set: the field names of the required columns it
// lacks (only checked when inserting).
QStringList validateIntegrity(const TableInfo &table, const ChangeValues &values, bool inserting);

namespace rows {
QString textForm(const char *record, const TableInfo &table, const store::SqlParams &values);
QString changesTextForm(const char *record, const TableInfo &table, const ChangeValues &values,
                        const std::optional<qint64> &rowid);
std::size_t hashOf(const store::SqlParams &values);
store::SqlValue dateTimeValue(const std::optional<QDateTime> &value);
// Gives local time for the stored seconds and nullopt for a null column.
std::optional<QDateTime> dateTimeFrom(const store::SqlRow &row, int column);
// For required columns: an unset field stays nullopt and is not written, a set one is wrapped as
// it is.
template <class T> std::optional<store::SqlValue> present(const std::optional<T> &value) {
  if (!value)
    return std::nullopt;
  return store::SqlValue(*value);
}
// Only the outer optional is tested, so a field set to null goes on to sqlValueOf and still counts
// as a value to write. That is how a change set clears a nullable column, while an unset field
// leaves it alone.
template <class T>
std::optional<store::SqlValue> presentNullable(const std::optional<std::optional<T>> &value) {
  if (!value)
    return std::nullopt;
  return store::sqlValueOf(*value);
}
} // namespace rows

// ---- cache_model ---------------------------------------------------------

struct CacheModelChanges {
  // The fields of a change set start unset, so a caller fills in only the columns to write.
  Value<QString> key = {};
  Value<QByteArray> value = {};
  // Not a column of the table: values() leaves it out, toChanges leaves it unset, and toString
  // prints it last.
  Value<qint64> rowid = {};
  ChangeValues values() const { return {rows::present(key), rows::present(value)}; }
  QString toString() const;
};

struct CacheModelData {
  QString key;
  QByteArray value;
  static const TableInfo &table();
  // The row must hold the key first and the value second, since the getters go by index and not by
  // name.
  static CacheModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const { return {key, value}; }
  // The fields are filled by position; the closing nullopt leaves rowid unset.
  CacheModelChanges toChanges() const { return {key, value, std::nullopt}; }
  QString toString() const;
  // Defaulted, so a new field joins the comparison by itself. The hash takes it in only once
  // values() lists it too.
  bool operator==(const CacheModelData &) const = default;
};

// ---- inbox_suggestion_model ----------------------------------------------

struct InboxSuggestionModelChanges {
  Value<QString> id = {};
  Value<std::optional<QString>> summary = {};
  Value<QString> reason = {};
  Value<std::optional<QString>> reasonedBody = {};
  Value<std::optional<QDateTime>> targetDate = {};
  Value<std::optional<qint64>> duration = {};
  Value<std::optional<bool>> isAsap = {};
  Value<std::optional<bool>> isDateOnly = {};
  Value<std::optional<QString>> dateType = {};
  Value<qint64> rowid = {};
  ChangeValues values() const;
  QString toString() const;
};

struct InboxSuggestionModelData {
  QString id;
  std::optional<QString> summary = {};
  QString reason;
  std::optional<QString> reasonedBody = {};
  std::optional<QDateTime> targetDate = {}; // whole seconds are kept
  std::optional<qint64> duration = {};
  std::optional<bool> isAsap = {};
  std::optional<bool> isDateOnly = {};
  std::optional<QString> dateType = {};
  static const TableInfo &table();
  static InboxSuggestionModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const;
  InboxSuggestionModelChanges toChanges() const;
  QString toString() const;
  bool operator==(const InboxSuggestionModelData &) const = default;
};

// ---- chat tables -----------------------------------------------------------

struct MessageChannelModelChanges {
  Value<QString> id = {};
  Value<QString> teamId = {};
  Value<QString> value = {};
  Value<qint64> rowid = {};
  ChangeValues values() const { return {rows::present(id), rows::present(teamId), rows::present(value)}; }
  QString toString() const;
};

struct MessageChannelModelData {
  QString id;
  QString teamId;
  QString value;
  static const TableInfo &table();
  static MessageChannelModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const { return {id, teamId, value}; }
  MessageChannelModelChanges toChanges() const { return {id, teamId, value, std::nullopt}; }
  QString toString() const;
  bool operator==(const MessageChannelModelData &) const = default;
};

struct MessageTeamModelChanges {
  Value<QString> id = {};
  Value<QString> value = {};
  Value<qint64> rowid = {};
  ChangeValues values() const { return {rows::present(id), rows::present(value)}; }
  QString toString() const;
};

struct MessageTeamModelData {
  QString id;
  QString value;
  static const TableInfo &table();
  static MessageTeamModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const { return {id, value}; }
  MessageTeamModelChanges toChanges() const { return {id, value, std::nullopt}; }
  QString toString() const;
  bool operator==(const MessageTeamModelData &) const = default;
};

// Members, emojis and user groups: id, team_id, value and a searchable name.
struct MessageMemberModelChanges {
  Value<QString> id = {};
  Value<QString> teamId = {};
  Value<QString> value = {};
  // Assigning std::nullopt clears the outer level, which means the column is not written. To write
  // a null, assign an empty std::optional<QString>, which sets the outer level and leaves the
  // inner one empty.
  Value<std::optional<QString>> name = {};
  Value<qint64> rowid = {};
  ChangeValues values() const {
    return {rows::present(id), rows::present(teamId), rows::present(value), rows::presentNullable(name)};
  }
  QString toString() const;
};

struct MessageMemberModelData {
  QString id;
  QString teamId;
  QString value;
  std::optional<QString> name = {};
  static const TableInfo &table();
  static MessageMemberModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const { return {id, teamId, value, store::sqlValueOf(name)}; }
  MessageMemberModelChanges toChanges() const { return {id, teamId, value, name, std::nullopt}; }
  QString toString() const;
  bool operator==(const MessageMemberModelData &) const = default;
};

struct MessageEmojiModelChanges {
  Value<QString> id = {};
  Value<QString> teamId = {};
  Value<QString> value = {};
  Value<std::optional<QString>> name = {};
  Value<qint64> rowid = {};
  ChangeValues values() const {
    return {rows::present(id), rows::present(teamId), rows::present(value), rows::presentNullable(name)};
  }
  QString toString() const;
};

// The same fields as the member record but a type of its own, so that table() leads to
// message_emoji_model and the text form carries its own name.
struct MessageEmojiModelData {
  QString id;
  QString teamId;
  QString value;
  std::optional<QString> name = {};
  static const TableInfo &table();
  static MessageEmojiModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const { return {id, teamId, value, store::sqlValueOf(name)}; }
  MessageEmojiModelChanges toChanges() const { return {id, teamId, value, name, std::nullopt}; }
  QString toString() const;
  bool operator==(const MessageEmojiModelData &) const = default;
};

struct MessageGroupModelChanges {
  Value<QString> id = {};
  Value<QString> teamId = {};
  Value<QString> value = {};
  Value<std::optional<QString>> name = {};
  Value<qint64> rowid = {};
  ChangeValues values() const {
    return {rows::present(id), rows::present(teamId), rows::present(value), rows::presentNullable(name)};
  }
  QString toString() const;
};

// Only the type separates this from a member or an emoji row, so the choice of message_group_model
// is made at compile time.
struct MessageGroupModelData {
  QString id;
  QString teamId;
  QString value;
  std::optional<QString> name = {};
  static const TableInfo &table();
  static MessageGroupModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const { return {id, teamId, value, store::sqlValueOf(name)}; }
  MessageGroupModelChanges toChanges() const { return {id, teamId, value, name, std::nullopt}; }
  QString toString() const;
  bool operator==(const MessageGroupModelData &) const = default;
};

// ---- connection_model (contacts) -----------------------------------------

struct ConnectionModelChanges {
  Value<QString> id = {};
  Value<QString> email = {};
  Value<QString> name = {};
  Value<QString> provider = {};
  Value<qint64> rowid = {};
  ChangeValues values() const {
    return {rows::present(id), rows::present(email), rows::present(name), rows::present(provider)};
  }
  QString toString() const;
};

struct ConnectionModelData {
  // For rows made by connectionRow this depends on the account id and the address, so a change of
  // either gives a different key and not an update of the old row.
  QString id;
  QString email;
  QString name;
  QString provider;
  static const TableInfo &table();
  static ConnectionModelData fromRow(const store::SqlRow &row);
  store::SqlParams values() const { return {id, email, name, provider}; }
  ConnectionModelChanges toChanges() const { return {id, email, name, provider, std::nullopt}; }
  QString toString() const;
  bool operator==(const ConnectionModelData &) const = default;
};

// The contacts row of one contact of one connected account: its id joins the
// account's unique id, "_" and the address. A contact without an address is
// not kept (nullopt).
std::optional<ConnectionModelChanges> connectionRow(const QString &accountUniqueId,
                                                    const std::optional<QString> &email,
                                                    const std::optional<QString> &name);

// ---- chat_draft_model ------------------------------------------------------

struct ChatDraftModelChanges {
  Value<QString> id = {};
  Value<QString> teamId = {};
  Value<QString> channelId = {};
  Value<std::optional<QString>> threadId = {};
  Value<QString> content = {};
  Value<std::optional<QString>> editingMessageId = {};
  Value<qint64> rowid = {};
  // threadId stands before content because the list follows the columns of the table, not a
  // grouping into required and nullable fields.
  ChangeValues values() const {
    return {rows::present(id),        rows::present(teamId),
            rows::present(channelId), rows::presentNullable(threadId),
            rows::present(content),   rows::presentNullable(editingMessageId)};
  }
  QString toString() const;
};

struct ChatDraftModelData {
  QString id;
  QString teamId;
  QString channelId;
  std::optional<QString> threadId = {};
  QString content;
  std::optional<QString> editingMessageId = {};
  static const TableInfo &table();
  static ChatDraftModelData fromRow(const store::SqlRow &row);
  // All six columns are text, so two swapped entries would compile and suit the column types
  // without any notice.
  store::SqlParams values() const {
    return {id, teamId, channelId, store::sqlValueOf(threadId), content, store::sqlValueOf(editingMessageId)};
  }
  ChatDraftModelChanges toChanges() const {
    return {id, teamId, channelId, threadId, content, editingMessageId, std::nullopt};
  }
  QString toString() const;
  bool operator==(const ChatDraftModelData &) const = default;
};

// Hashes over all columns, for use in QSet / QHash.
std::size_t qHash(const CacheModelData &row, std::size_t seed = 0);
// Equal rows hash alike, but the reverse does not hold: two suggestions whose targetDate differs
// only in the milliseconds share a hash, as it is taken from the stored seconds, and still compare
// unequal.
std::size_t qHash(const InboxSuggestionModelData &row, std::size_t seed = 0);
std::size_t qHash(const MessageChannelModelData &row, std::size_t seed = 0);
std::size_t qHash(const MessageTeamModelData &row, std::size_t seed = 0);
std::size_t qHash(const MessageMemberModelData &row, std::size_t seed = 0);
std::size_t qHash(const MessageEmojiModelData &row, std::size_t seed = 0);
std::size_t qHash(const MessageGroupModelData &row, std::size_t seed = 0);
std::size_t qHash(const ConnectionModelData &row, std::size_t seed = 0);
std::size_t qHash(const ChatDraftModelData &row, std::size_t seed = 0);

} // namespace zarizo
