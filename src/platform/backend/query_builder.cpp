#include "platform/backend/query_builder.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_http.h"

namespace zarizo {

QString quoteFilterValue(const QString &value) {
  bool needs = value.isEmpty() || value.front().isSpace() || value.back().isSpace();
  for (QChar c : value) {
    if (needs)
      break;
    needs = c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
            c == QLatin1Char('"') || c == QLatin1Char('\\');
  }
  if (!needs)
    return value;
  QString out = QStringLiteral("\"");
  for (QChar c : value) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
      out += QLatin1Char('\\');
    out += c;
  }
  out += QLatin1Char('"');
  return out;
}

Filter Filter::compare(QString column, const char *op, const FilterValue &value) {
  Filter f;
  f.column_ = std::move(column);
  f.op_ = QString::fromLatin1(op);
  f.values_ = {value.text};
  return f;
}

Filter Filter::in(QString column, std::vector<FilterValue> values) {
  Filter f;
  f.column_ = std::move(column);
  f.op_ = QStringLiteral("in");
  f.list_ = true;
  for (const auto &v : values)
    f.values_.push_back(v.text);
  return f;
}

Filter Filter::is(QString column, std::optional<bool> value) {
  Filter f;
  f.column_ = std::move(column);
  f.op_ = QStringLiteral("is");
  // A keyword, never free text, so it needs no quoting.
  f.values_ = {!value ? QStringLiteral("null") : *value ? QStringLiteral("true") : QStringLiteral("false")};
  return f;
}

Filter Filter::negated() const {
  Filter f = *this;
  f.negate_ = !negate_;
  return f;
}

QString Filter::operand(bool nested) const {
  QString out = negate_ ? QStringLiteral("not.") : QString();
  out += op_ + QLatin1Char('.');
  if (list_) {
    QStringList quoted;
    for (const QString &v : values_)
      quoted << quoteFilterValue(v);
    out += QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
  } else if (op_ == QLatin1String("is")) {
    out += values_.front();
  } else {
    out += nested ? quoteFilterValue(values_.front()) : values_.front();
  }
  return out;
}

QueryBuilder &QueryBuilder::select(QString columns) {
  // Blanks outside quotes mean nothing to the service; drop them.
  QString cleaned;
  bool quoted = false;
  for (QChar c : columns) {
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    if (c.isSpace() && !quoted)
      continue;
    cleaned += c;
  }
  columns_ = cleaned.isEmpty() ? QStringLiteral("*") : cleaned;
  return *this;
}

QueryBuilder &QueryBuilder::insert(BackendJson rows) {
  action_ = Action::insert;
  body_ = std::move(rows);
  return *this;
}

QueryBuilder &QueryBuilder::upsert(BackendJson rows, std::optional<QString> onConflict,
                                   bool ignoreDuplicates) {
  action_ = Action::upsert;
  body_ = std::move(rows);
  onConflict_ = std::move(onConflict);
  ignoreDuplicates_ = ignoreDuplicates;
  return *this;
}

QueryBuilder &QueryBuilder::update(BackendJson values) {
  action_ = Action::update;
  body_ = std::move(values);
  return *this;
}

QueryBuilder &QueryBuilder::remove() {
  action_ = Action::remove;
  return *this;
}

QueryBuilder &QueryBuilder::filter(Filter f) {
  conditions_.push_back(percentEncode(f.column()) + QLatin1Char('=') + percentEncode(f.operand(false)));
  return *this;
}

QueryBuilder &QueryBuilder::orFilter(std::vector<Filter> anyOf) {
  QStringList parts;
  for (const Filter &f : anyOf)
    parts << f.nestedText();
  conditions_.push_back(QStringLiteral("or=") +
                        percentEncode(QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')')));
  return *this;
}

QueryBuilder &QueryBuilder::order(QString column, bool ascending, std::optional<bool> nullsFirst) {
  QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
  if (nullsFirst)
    term += *nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
  orders_.push_back(term);
  return *this;
}

QueryBuilder &QueryBuilder::limit(int count) {
  limit_ = std::max(0, count);
  return *this;
}

QueryBuilder &QueryBuilder::range(int from, int to) {
  offset_ = std::max(0, from);
  limit_ = std::max(0, to - from + 1);
  return *this;
}

QueryBuilder::Plan QueryBuilder::plan(Shape shape) const {
  Plan p;
  p.path = QStringLiteral("/rest/v1/") + percentEncode(table_);
  QStringList query;
  QStringList prefer;
  // A single row asked of a mutation means the row is wanted back.
  const bool wantsRows = action_ == Action::select || columns_ || shape != Shape::many;
  switch (action_) {
  case Action::select:
    p.method = "GET";
    break;
  case Action::insert:
    p.method = "POST";
    break;
  case Action::upsert:
    p.method = "POST";
    prefer << (ignoreDuplicates_ ? QStringLiteral("resolution=ignore-duplicates")
                                 : QStringLiteral("resolution=merge-duplicates"));
    break;
  case Action::update:
    p.method = "PATCH";
    break;
  case Action::remove:
    p.method = "DELETE";
    break;
  }
  if (action_ != Action::select)
    prefer << (wantsRows ? QStringLiteral("return=representation") : QStringLiteral("return=minimal"));
  if (wantsRows)
    query << QStringLiteral("select=") + percentEncode(columns_.value_or(QStringLiteral("*")));
  if (onConflict_ && action_ == Action::upsert)
    query << QStringLiteral("on_conflict=") + percentEncode(*onConflict_);
  for (const QString &c : conditions_)
    query << c;
  if (!orders_.empty()) {
    QStringList encoded;
    for (const QString &o : orders_)
      encoded << percentEncode(o);
    query << QStringLiteral("order=") + encoded.join(QStringLiteral("%2C"));
  }
  if (limit_)
    query << QStringLiteral("limit=%1").arg(*limit_);
  if (offset_)
    query << QStringLiteral("offset=%1").arg(*offset_);
  p.encodedQuery = query.join(QLatin1Char('&'));
  if (body_)
    p.body = backend_json::dump(*body_);
  p.prefer = prefer.join(QLatin1Char(',')).toLatin1();
  p.objectAccept = shape == Shape::single;
  return p;
}

QCoro::Task<BackendResult<BackendJson>> QueryBuilder::execute() const {
  return client_->runQuery(plan(Shape::many), Shape::many);
}

QCoro::Task<BackendResult<BackendJson>> QueryBuilder::single() const {
  return client_->runQuery(plan(Shape::single), Shape::single);
}

QCoro::Task<BackendResult<std::optional<BackendJson>>> QueryBuilder::maybeSingle() const {
  return client_->runMaybeSingle(plan(Shape::maybeSingle));
}

} // namespace zarizo
