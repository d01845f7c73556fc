#pragma once

#include "platform/backend/backend_json.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace zarizo::test {

// The query language of the REST service as the fake reads it: column
// filters ("col=eq.x", "col=not.in.(a,b)"), logic groups ("or=(a.eq.1,and(b.gt.2,c.is.null))"),
// select, order, limit and offset.
struct RestCondition {
  enum class Kind { column, anyOf, allOf };
  Kind kind = Kind::column;
  bool negate = false;
  QString column;
  QString op;                  // eq neq gt gte lt lte like ilike in is
  QString value;               // unquoted
  std::vector<QString> values; // for in
  std::vector<RestCondition> children;
};

struct RestOrder {
  QString column;
  bool ascending = true;
  bool nullsFirst = false;
};

struct RestQuery {
  std::optional<QString> select;
  std::vector<RestCondition> conditions; // all must hold
  std::vector<RestOrder> orders;
  std::optional<int> limit;
  std::optional<int> offset;
  std::optional<QString> onConflict;
};

struct RestParseError {
  QString message;
  QString details;
};

// pairs: the decoded query pairs in order. Answers the query or the error
// the service gives for a query it cannot read (PGRST100).
std::variant<RestQuery, RestParseError> parseRestQuery(const std::vector<std::pair<QString, QString>> &pairs);

// Three-valued like SQL: nullopt is NULL (a NULL compared to anything).
// A value that does not read as the column's type sets typeError.
std::optional<bool> evaluateCondition(const RestCondition &condition, const BackendJson &row,
                                      QString *typeError);

// Orders rows as the service would (nulls last ascending, first descending by default).
void sortRows(std::vector<BackendJson> &rows, const std::vector<RestOrder> &orders);

// Decodes a raw query ("a=b&c=d") the way the service does ('+' is a blank).
std::vector<std::pair<QString, QString>> decodeQuery(const QByteArray &rawQuery);

} // namespace zarizo::test
