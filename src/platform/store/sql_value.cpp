/*
 * Reads typed values out of the variants of a result row. The readers reach a column through at(),
 * which checks its range, then try the kinds they can convert and throw through wrongKind() when
 * none fits. The opt readers test for NULL first and leave other values to the plain readers.
 */
#include "platform/store/sql_value.h"

#include "platform/store/store_error.h"

namespace zarizo::store {
namespace {

[[noreturn]] void wrongKind(int column, const char *wanted) {
  throw StoreError(0, QStringLiteral("column %1 does not hold %2").arg(column).arg(QLatin1String(wanted)));
}

} // namespace

const SqlValue &SqlRow::at(int column) const {
  // Tested before the cast below, which would turn -1 into a huge index.
  if (column < 0 || column >= size())
    throw StoreError(0, QStringLiteral("column %1 is out of range").arg(column));
  return values_[std::size_t(column)];
}

bool SqlRow::isNull(int column) const {
  return std::holds_alternative<SqlNull>(at(column));
}

QString SqlRow::text(int column) const {
  const SqlValue &value = at(column);
  if (const auto *s = std::get_if<QString>(&value))
    return *s;
  // SQLite's type affinity may hand back a number for a TEXT column.
  if (const auto *i = std::get_if<qint64>(&value))
    return QString::number(*i);
  if (const auto *d = std::get_if<double>(&value))
    return QString::number(*d);
  if (const auto *b = std::get_if<QByteArray>(&value))
    return QString::fromUtf8(*b);
  // NULL ends here too, as no branch above takes SqlNull.
  wrongKind(column, "text");
}

std::optional<QString> SqlRow::optText(int column) const {
  if (isNull(column))
    return std::nullopt;
  return text(column);
}

QByteArray SqlRow::blob(int column) const {
  const SqlValue &value = at(column);
  if (const auto *b = std::get_if<QByteArray>(&value))
    return *b;
  if (const auto *s = std::get_if<QString>(&value))
    return s->toUtf8();
  wrongKind(column, "bytes");
}

qint64 SqlRow::integer(int column) const {
  const SqlValue &value = at(column);
  if (const auto *i = std::get_if<qint64>(&value))
    return *i;
  // The cast cuts toward zero, so 2.9 reads as 2; text such as "12" is not parsed and throws.
  if (const auto *d = std::get_if<double>(&value))
    return qint64(*d);
  wrongKind(column, "an integer");
}

std::optional<qint64> SqlRow::optInteger(int column) const {
  if (isNull(column))
    return std::nullopt;
  return integer(column);
}

std::optional<bool> SqlRow::optBool(int column) const {
  if (isNull(column))
    return std::nullopt;
  // A double is cut to an integer first, so 2 reads as true but 0.5 as false.
  return integer(column) != 0;
}

} // namespace zarizo::store
