/*
 * Turns the filter, ordering and paging parameters of a REST request into a tree of conditions and
 * applies them to JSON rows held in memory. A raw query goes through decodeQuery, then
 * parseRestQuery, whose result the caller hands piece by piece to evaluateCondition and sortRows.
 * The parsing helpers signal bad input by throwing ParseFailure, which parseRestQuery turns into
 * an error value, so the exception stays inside this code. Evaluation keeps SQL's third truth
 * value: a comparison with a null cell is neither true nor false, and negation leaves it so. No
 * state is kept between calls.
 */
#include "support/fake_backend/fake_rest_query.h"

#include <QRegularExpression>

#include <algorithm>

namespace zarizo::test {

namespace {

// Operator names are case-sensitive. A name added here also needs a branch in evaluateCondition,
// or its result stays false for non-null cells.
const QStringList kOperators = {QStringLiteral("eq"),   QStringLiteral("neq"),   QStringLiteral("gt"),
                                QStringLiteral("gte"),  QStringLiteral("lt"),    QStringLiteral("lte"),
                                QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("in"),
                                QStringLiteral("is")};

// Carries the piece of input that could not be read; parseRestQuery quotes it in the error
// details.
struct ParseFailure {
  QString text;
};

// Splits at commas that are outside quotes and parentheses.
std::vector<QString> splitTopLevel(const QString &text) {
  // For a.eq.1,and(b.gt.2,c.is.null) this gives two parts, since the second comma sits at depth 1.
  // Quotes and backslashes stay in the parts because unquote and nested splits still need them.
  std::vector<QString> parts;
  QString current;
  bool quoted = false;
  int depth = 0;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      current += c;
      // The escaped character is copied along with its backslash, so \" does not end the quoted
      // stretch.
      if (c == QLatin1Char('\\') && i + 1 < text.size())
        current += text[++i];
      else if (c == QLatin1Char('"'))
        quoted = false;
      continue;
    }
    if (c == QLatin1Char('"'))
      quoted = true;
    else if (c == QLatin1Char('('))
      ++depth;
    else if (c == QLatin1Char(')'))
      --depth;
    else if (c == QLatin1Char(',') && depth == 0) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  if (quoted || depth != 0)
    throw ParseFailure{text};
  // The last part is added even when empty, so empty input gives one empty part, not none.
  parts.push_back(current);
  return parts;
}

// A value inside a list or group: "..." with \-escapes, or bare text.
QString unquote(const QString &text) {
  if (!text.startsWith(QLatin1Char('"')))
    return text;
  QString out;
  int i = 1;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      out += text[++i];
      continue;
    }
    if (c == QLatin1Char('"'))
      break;
    out += c;
  }
  // The closing quote must be the last character. "a"b stops at index 2 of 4 and fails; a missing
  // closing quote runs i up to size() and fails too.
  if (i != text.size() - 1)
    throw ParseFailure{text};
  return out;
}

// Reads the operand of in: (a,"b,c") gives a and b,c. The empty list () is valid and must be
// caught before splitting, which would otherwise yield one empty value.
std::vector<QString> parseList(const QString &text) {
  if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
    throw ParseFailure{text};
  const QString inner = text.mid(1, text.size() - 2);
  std::vector<QString> values;
  if (inner.isEmpty())
    return values;
  for (const QString &part : splitTopLevel(inner))
    values.push_back(unquote(part));
  return values;
}

// "[not.]op.value" for a column; nested marks a value inside a group, where quotes are syntax.
void parseOperand(RestCondition &condition, QString operand, bool nested) {
  // Only one not. is removed; in not.not.eq.1 the second one is read as an operator name and
  // rejected.
  if (operand.startsWith(QLatin1String("not."))) {
    condition.negate = true;
    operand = operand.mid(4);
  }
  const int dot = operand.indexOf(QLatin1Char('.'));
  if (dot <= 0)
    throw ParseFailure{operand};
  condition.op = operand.left(dot);
  if (!kOperators.contains(condition.op))
    throw ParseFailure{operand};
  // Only the first dot separates, so eq.1.5 keeps 1.5 as its value.
  const QString rest = operand.mid(dot + 1);
  if (condition.op == QLatin1String("in")) {
    condition.values = parseList(rest);
  } else if (condition.op == QLatin1String("is")) {
    const QString v = rest.toLower();
    if (v != QLatin1String("null") && v != QLatin1String("true") && v != QLatin1String("false") &&
        v != QLatin1String("unknown"))
      throw ParseFailure{operand};
    condition.value = v;
  } else {
    // At the top level quotes are part of the value: eq."x" looks for a text that includes the
    // quotes, while the same operand inside a group looks for x.
    condition.value = nested ? unquote(rest) : rest;
  }
}

// Declared ahead because groups and their items parse each other recursively.
RestCondition parseGroup(RestCondition::Kind kind, bool negate, const QString &body);

RestCondition parseNested(const QString &item) {
  for (const char *prefix : {"or(", "and(", "not.or(", "not.and("}) {
    const QString p = QString::fromLatin1(prefix);
    if (item.startsWith(p)) {
      const bool negate = p.startsWith(QLatin1String("not."));
      const bool any = p.contains(QLatin1String("or("));
      // Starts one character before the end of the prefix so that the opening parenthesis stays:
      // and(b.gt.2) passes on (b.gt.2), the form parseGroup expects.
      return parseGroup(any ? RestCondition::Kind::anyOf : RestCondition::Kind::allOf, negate,
                        item.mid(p.size() - 1));
    }
  }
  RestCondition condition;
  const int dot = item.indexOf(QLatin1Char('.'));
  if (dot <= 0)
    throw ParseFailure{item};
  condition.column = item.left(dot);
  parseOperand(condition, item.mid(dot + 1), true);
  return condition;
}

// The body includes its outer parentheses. An empty group () fails, because its single empty item
// has no dot, so parsed groups have at least one child.
RestCondition parseGroup(RestCondition::Kind kind, bool negate, const QString &body) {
  if (!body.startsWith(QLatin1Char('(')) || !body.endsWith(QLatin1Char(')')))
    throw ParseFailure{body};
  RestCondition group;
  group.kind = kind;
  group.negate = negate;
  for (const QString &item : splitTopLevel(body.mid(1, body.size() - 2)))
    group.children.push_back(parseNested(item));
  return group;
}

// NOT of NULL is still NULL, so an unknown result passes through unchanged.
std::optional<bool> negateIf(bool negate, std::optional<bool> value) {
  if (!negate || !value)
    return value;
  return !*value;
}

// Compares a row value with a filter text in the row value's type.
std::optional<int> compareValue(const BackendJson &cell, const QString &text, QString *typeError) {
  // The cell's type decides how the text is read: a numeric cell 10 is greater than "9", whereas
  // the string cell "10" sorts before it.
  if (cell.is_number()) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) {
      *typeError = QStringLiteral("invalid input syntax for type numeric: \"%1\"").arg(text);
      return std::nullopt;
    }
    const double c = cell.get<double>();
    return c < v ? -1 : c > v ? 1 : 0;
  }
  if (cell.is_boolean()) {
    const QString t = text.toLower();
    if (t != QLatin1String("true") && t != QLatin1String("false")) {
      *typeError = QStringLiteral("invalid input syntax for type boolean: \"%1\"").arg(text);
      return std::nullopt;
    }
    const bool v = t == QLatin1String("true");
    return int(cell.get<bool>()) - int(v);
  }
  // Cells that are neither number, boolean nor string are compared through their JSON text.
  const QString c = cell.is_string() ? QString::fromStdString(cell.get<std::string>())
                                     : QString::fromUtf8(backend_json::dump(cell));
  return c.compare(text) < 0 ? -1 : c.compare(text) > 0 ? 1 : 0;
}

// Translates the pattern into an anchored regular expression, so the whole text must match: a%_
// becomes ^a.*.$ and needs at least two characters. Other characters are escaped, so a dot in the
// pattern matches only a dot.
bool likeMatch(const QString &text, const QString &pattern, bool caseInsensitive) {
  QString regex = QStringLiteral("^");
  for (QChar c : pattern) {
    if (c == QLatin1Char('%') || c == QLatin1Char('*'))
      regex += QStringLiteral(".*");
    else if (c == QLatin1Char('_'))
      regex += QLatin1Char('.');
    else
      regex += QRegularExpression::escape(QString(c));
  }
  regex += QLatin1Char('$');
  QRegularExpression re(regex, caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                               : QRegularExpression::NoPatternOption);
  // Without this option a wildcard would stop at a line break inside the text.
  re.setPatternOptions(re.patternOptions() | QRegularExpression::DotMatchesEverythingOption);
  return re.match(text).hasMatch();
}

// Numbers compare by value only when both cells are numbers; a mixed pair falls back to text.
// sortRows deals with nulls before calling this.
int compareCells(const BackendJson &a, const BackendJson &b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const QString x =
      a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString::fromUtf8(backend_json::dump(a));
  const QString y =
      b.is_string() ? QString::fromStdString(b.get<std::string>()) : QString::fromUtf8(backend_json::dump(b));
  return x.compare(y);
}

// A column missing from the row reads as null, not as an error.
BackendJson cellOf(const BackendJson &row, const QString &column) {
  auto it = row.find(column.toStdString());
  return it == row.end() ? BackendJson() : *it;
}

} // namespace

std::vector<std::pair<QString, QString>> decodeQuery(const QByteArray &rawQuery) {
  std::vector<std::pair<QString, QString>> pairs;
  for (const QByteArray &part : rawQuery.split('&')) {
    if (part.isEmpty())
      continue;
    const int eq = part.indexOf('=');
    QByteArray key = eq < 0 ? part : part.left(eq);
    QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
    // Plus signs must be replaced before percent-decoding, so that an encoded %2B survives as a
    // real plus: 1+2%2B3 becomes "1 2+3".
    key.replace('+', ' ');
    value.replace('+', ' ');
    pairs.emplace_back(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
  }
  return pairs;
}

std::variant<RestQuery, RestParseError>
parseRestQuery(const std::vector<std::pair<QString, QString>> &pairs) {
  RestQuery query;
  for (const auto &[key, value] : pairs) {
    try {
      if (key == QLatin1String("select")) {
        query.select = value;
      } else if (key == QLatin1String("order")) {
        for (const QString &term : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
          const QStringList bits = term.split(QLatin1Char('.'));
          RestOrder order;
          order.column = bits.value(0);
          order.ascending = true;
          bool nullsGiven = false;
          for (int i = 1; i < bits.size(); ++i) {
            if (bits[i] == QLatin1String("asc"))
              order.ascending = true;
            else if (bits[i] == QLatin1String("desc"))
              order.ascending = false;
            else if (bits[i] == QLatin1String("nullsfirst"))
              order.nullsFirst = nullsGiven = true;
            else if (bits[i] == QLatin1String("nullslast")) {
              order.nullsFirst = false;
              nullsGiven = true;
            } else
              throw ParseFailure{term};
          }
          // The default depends on the final direction, so it is settled after all modifiers are
          // read: age.desc puts nulls first, age.desc.nullslast does not.
          if (!nullsGiven)
            order.nullsFirst = !order.ascending;
          query.orders.push_back(order);
        }
      } else if (key == QLatin1String("limit") || key == QLatin1String("offset")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 0)
          throw ParseFailure{value};
        (key == QLatin1String("limit") ? query.limit : query.offset) = n;
      } else if (key == QLatin1String("on_conflict")) {
        query.onConflict = value;
      } else if (key == QLatin1String("columns")) {
        // accepted and not needed here
      } else if (key == QLatin1String("or") || key == QLatin1String("and") ||
                 key == QLatin1String("not.or") || key == QLatin1String("not.and")) {
        query.conditions.push_back(parseGroup(key.endsWith(QLatin1String("or")) ? RestCondition::Kind::anyOf
                                                                                : RestCondition::Kind::allOf,
                                              key.startsWith(QLatin1String("not.")), value));
      } else {
        // Any key not recognised above is taken as a column name, as in age=gte.18. Repeated
        // columns add separate conditions, so two bounds on one column both apply.
        RestCondition condition;
        condition.column = key;
        parseOperand(condition, value, false);
        query.conditions.push_back(condition);
      }
    } catch (const ParseFailure &failure) {
      return RestParseError{QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(value),
                            QStringLiteral("unexpected \"%1\"").arg(failure.text.left(40))};
    }
  }
  return query;
}

std::optional<bool> evaluateCondition(const RestCondition &condition, const BackendJson &row,
                                      QString *typeError) {
  if (condition.kind != RestCondition::Kind::column) {
    // The flag is also the child result that settles the group: true for anyOf, false for allOf.
    // Without such a child, a NULL child makes the group NULL, so false or NULL is NULL, but
    // false, NULL or true is true.
    const bool any = condition.kind == RestCondition::Kind::anyOf;
    bool sawNull = false;
    for (const RestCondition &child : condition.children) {
      const auto v = evaluateCondition(child, row, typeError);
      if (!v)
        sawNull = true;
      else if (*v == any)
        return negateIf(condition.negate, any);
    }
    return negateIf(condition.negate, sawNull ? std::nullopt : std::optional<bool>(!any));
  }
  const BackendJson cell = cellOf(row, condition.column);
  const QString &op = condition.op;
  // Must come before the null check below, since is gives a definite answer for null cells.
  if (op == QLatin1String("is")) {
    bool result;
    if (condition.value == QLatin1String("null") || condition.value == QLatin1String("unknown"))
      result = cell.is_null();
    else
      result = cell.is_boolean() && cell.get<bool>() == (condition.value == QLatin1String("true"));
    return negateIf(condition.negate, result);
  }
  // Returned without negateIf, so not.eq.5 does not accept a null cell either.
  if (cell.is_null())
    return std::nullopt;
  if (op == QLatin1String("in")) {
    // Stops at the first match or unreadable value, so order matters: for a numeric cell 3, (3,x)
    // is true, while (x,3) sets typeError and gives NULL.
    for (const QString &v : condition.values) {
      const auto c = compareValue(cell, v, typeError);
      if (!c)
        return std::nullopt;
      if (*c == 0)
        return negateIf(condition.negate, true);
    }
    return negateIf(condition.negate, false);
  }
  if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
    const QString text = cell.is_string() ? QString::fromStdString(cell.get<std::string>())
                                          : QString::fromUtf8(backend_json::dump(cell));
    return negateIf(condition.negate, likeMatch(text, condition.value, op == QLatin1String("ilike")));
  }
  // A type error also comes back as nullopt; only typeError tells it from a plain NULL.
  const auto c = compareValue(cell, condition.value, typeError);
  if (!c)
    return std::nullopt;
  bool result = false;
  if (op == QLatin1String("eq"))
    result = *c == 0;
  else if (op == QLatin1String("neq"))
    result = *c != 0;
  else if (op == QLatin1String("gt"))
    result = *c > 0;
  else if (op == QLatin1String("gte"))
    result = *c >= 0;
  else if (op == QLatin1String("lt"))
    result = *c < 0;
  else if (op == QLatin1String("lte"))
    result = *c <= 0;
  return negateIf(condition.negate, result);
}

void sortRows(std::vector<BackendJson> &rows, const std::vector<RestOrder> &orders) {
  if (orders.empty())
    return;
  // The stable sort keeps rows that tie on all the terms in their incoming order.
  std::stable_sort(rows.begin(), rows.end(), [&](const BackendJson &a, const BackendJson &b) {
    for (const RestOrder &order : orders) {
      const BackendJson x = cellOf(a, order.column), y = cellOf(b, order.column);
      if (x.is_null() || y.is_null()) {
        if (x.is_null() && y.is_null())
          continue;
        // Exactly one side is null here. With nullsFirst false and only y null, false == false
        // puts a ahead, so the null goes last whatever the direction.
        return x.is_null() == order.nullsFirst;
      }
      const int c = compareCells(x, y);
      if (c != 0)
        return order.ascending ? c < 0 : c > 0;
    }
    return false;
  });
}

} // namespace zarizo::test
