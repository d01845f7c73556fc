#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace zarizo::store {

struct SqlNull {
  bool operator==(const SqlNull &) const = default;
};

// One bound parameter or one column of a result row.
using SqlValue = std::variant<SqlNull, qint64, double, QString, QByteArray>;
using SqlParams = std::vector<SqlValue>;

template <class T> SqlValue sqlValueOf(const std::optional<T> &value) {
  if (!value)
    return SqlNull{};
  return SqlValue(*value);
}
inline SqlValue sqlValueOf(bool value) {
  return SqlValue(qint64(value ? 1 : 0));
}
inline SqlValue sqlValueOf(const std::optional<bool> &value) {
  return value ? sqlValueOf(*value) : SqlValue(SqlNull{});
}

// A result row. The typed readers throw StoreError when a column holds NULL
// or a value of another kind, so a damaged row is never read as a default.
class SqlRow {
public:
  SqlRow() = default;
  explicit SqlRow(std::vector<SqlValue> values) : values_(std::move(values)) {}

  int size() const { return int(values_.size()); }
  const SqlValue &at(int column) const;
  bool isNull(int column) const;

  QString text(int column) const;
  std::optional<QString> optText(int column) const;
  QByteArray blob(int column) const;
  qint64 integer(int column) const;
  std::optional<qint64> optInteger(int column) const;
  std::optional<bool> optBool(int column) const;

  const std::vector<SqlValue> &values() const { return values_; }
  bool operator==(const SqlRow &) const = default;

private:
  std::vector<SqlValue> values_;
};

} // namespace zarizo::store
