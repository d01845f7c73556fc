#pragma once

#include "platform/backend/backend_error.h"
#include "platform/backend/backend_json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

class BackendClient;

// A value compared by a filter. Whatever it holds travels as one value: it
// can never add a filter or change the query.
struct FilterValue {
  FilterValue(const QString &v) : text(v) {}
  FilterValue(const char *v) : text(QString::fromUtf8(v)) {}
  FilterValue(int v) : text(QString::number(v)) {}
  FilterValue(qint64 v) : text(QString::number(v)) {}
  FilterValue(double v) : text(QString::number(v, 'g', 17)) {}
  FilterValue(bool v) : text(v ? QStringLiteral("true") : QStringLiteral("false")) {}
  QString text;
};

// One row filter of the REST service: column, operator and value(s).
class Filter {
public:
  static Filter eq(QString column, FilterValue value) { return compare(std::move(column), "eq", value); }
  static Filter neq(QString column, FilterValue value) { return compare(std::move(column), "neq", value); }
  static Filter gt(QString column, FilterValue value) { return compare(std::move(column), "gt", value); }
  static Filter gte(QString column, FilterValue value) { return compare(std::move(column), "gte", value); }
  static Filter lt(QString column, FilterValue value) { return compare(std::move(column), "lt", value); }
  static Filter lte(QString column, FilterValue value) { return compare(std::move(column), "lte", value); }
  // Patterns: % (or *) matches any run, _ one character.
  static Filter like(QString column, FilterValue pattern) {
    return compare(std::move(column), "like", pattern);
  }
  static Filter ilike(QString column, FilterValue pattern) {
    return compare(std::move(column), "ilike", pattern);
  }
  static Filter in(QString column, std::vector<FilterValue> values);
  // IS NULL for nullopt, IS TRUE / IS FALSE otherwise.
  static Filter is(QString column, std::optional<bool> value);
  // NOT of this filter.
  Filter negated() const;

  const QString &column() const { return column_; }
  // The query value: "eq.x", "in.(a,\"b,c\")", "not.is.null". Inside an
  // or-group the single value is quoted as well (nested).
  QString operand(bool nested) const;
  // "column.operand" as written inside an or-group.
  QString nestedText() const { return column_ + QLatin1Char('.') + operand(true); }

private:
  static Filter compare(QString column, const char *op, const FilterValue &value);
  QString column_;
  QString op_;
  std::vector<QString> values_;
  bool list_ = false;
  bool negate_ = false;
};

// Quotes a value for a list or group when it holds a character the service
// reads as syntax there (, ( ) " \ or blanks at its ends); \ and " are escaped.
QString quoteFilterValue(const QString &value);

// A query of one table. Build it from BackendClient::from, chain, and finish
// with execute(), single() or maybeSingle():
//   co_await client.from("tasks").select().eq("user_id", id).order("created_at", false).limit(20).execute();
//   co_await client.from("users").upsert(row).eq("id", id).select().single();
// Mutations answer the rows only when select() is chained (or single()/
// maybeSingle() is used); otherwise execute() answers an empty array.
class QueryBuilder {
public:
  enum class Action { select, insert, upsert, update, remove };
  enum class Shape { many, single, maybeSingle };

  QueryBuilder(BackendClient *client, QString table) : client_(client), table_(std::move(table)) {}

  QueryBuilder &select(QString columns = QStringLiteral("*"));
  QueryBuilder &insert(BackendJson rows);
  // onConflict: the columns of the unique key, comma-separated (default: the primary key).
  QueryBuilder &upsert(BackendJson rows, std::optional<QString> onConflict = std::nullopt,
                       bool ignoreDuplicates = false);
  QueryBuilder &update(BackendJson values);
  QueryBuilder &remove();

  QueryBuilder &eq(QString column, FilterValue value) { return filter(Filter::eq(std::move(column), value)); }
  QueryBuilder &neq(QString column, FilterValue value) {
    return filter(Filter::neq(std::move(column), value));
  }
  QueryBuilder &gt(QString column, FilterValue value) { return filter(Filter::gt(std::move(column), value)); }
  QueryBuilder &gte(QString column, FilterValue value) {
    return filter(Filter::gte(std::move(column), value));
  }
  QueryBuilder &lt(QString column, FilterValue value) { return filter(Filter::lt(std::move(column), value)); }
  QueryBuilder &lte(QString column, FilterValue value) {
    return filter(Filter::lte(std::move(column), value));
  }
  QueryBuilder &like(QString column, FilterValue pattern) {
    return filter(Filter::like(std::move(column), pattern));
  }
  QueryBuilder &ilike(QString column, FilterValue pattern) {
    return filter(Filter::ilike(std::move(column), pattern));
  }
  QueryBuilder &in(QString column, std::vector<FilterValue> values) {
    return filter(Filter::in(std::move(column), std::move(values)));
  }
  QueryBuilder &is(QString column, std::optional<bool> value) {
    return filter(Filter::is(std::move(column), value));
  }
  QueryBuilder &filter(Filter f);
  // Rows matching any of the filters.
  QueryBuilder &orFilter(std::vector<Filter> anyOf);

  QueryBuilder &order(QString column, bool ascending = true, std::optional<bool> nullsFirst = std::nullopt);
  QueryBuilder &limit(int count);
  // Rows from..to (0-based, both included) of the ordered result.
  QueryBuilder &range(int from, int to);

  QCoro::Task<BackendResult<BackendJson>> execute() const;
  // Exactly one row, else an error (PGRST116 for none or several).
  QCoro::Task<BackendResult<BackendJson>> single() const;
  // At most one row; none answers nullopt, several an error.
  QCoro::Task<BackendResult<std::optional<BackendJson>>> maybeSingle() const;

  // The request as it will be sent (method, path, query, Prefer).
  struct Plan {
    QByteArray method;
    QString path;
    QString encodedQuery;
    QByteArray body;
    QByteArray prefer;
    bool objectAccept = false;
  };
  Plan plan(Shape shape) const;

private:
  BackendClient *client_;
  QString table_;
  Action action_ = Action::select;
  std::optional<QString> columns_;
  std::optional<BackendJson> body_;
  std::optional<QString> onConflict_;
  bool ignoreDuplicates_ = false;
  std::vector<QString> conditions_; // encoded "key=value" pairs in order
  std::vector<QString> orders_;
  std::optional<int> limit_;
  std::optional<int> offset_;
};

} // namespace zarizo
