#include "platform/json/json.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace zarizo::json {

namespace {

// The tree builder Json::parse uses, refusing to open a container deeper
// than maxDepth: copying, printing or comparing a tree recurses once per
// level, so a deep enough text from outside would end the process later.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  explicit DepthLimitedBuilder(Json &root) : Base(root, false) {}

  bool tooDeep = false;
  std::string error;

  bool start_object(std::size_t length) { return enter() && Base::start_object(length); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t length) { return enter() && Base::start_array(length); }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string &token, const Exception &e) {
    error = e.what();
    return Base::parse_error(position, token, e);
  }

private:
  bool enter() {
    if (++depth_ <= maxDepth)
      return true;
    tooDeep = true;
    return false;
  }
  int depth_ = 0;
};

// Empty when the text is not JSON; the reason goes to `why`.
std::optional<Json> parseLimited(const QByteArray &text, std::string &why) {
  Json value;
  DepthLimitedBuilder builder(value);
  const bool ok = Json::sax_parse(text.constData(), text.constData() + text.size(), &builder);
  if (ok && !builder.tooDeep && builder.error.empty())
    return value;
  why = builder.tooDeep ? "JSON nested deeper than " + std::to_string(maxDepth) + " levels"
                        : (builder.error.empty() ? std::string("not JSON") : builder.error);
  return std::nullopt;
}

} // namespace

Json parse(const QByteArray &text) {
  std::string why;
  std::optional<Json> value = parseLimited(text, why);
  if (!value)
    throw JsonFormatError(why);
  return std::move(*value);
}

std::optional<Json> tryParse(const QByteArray &text) {
  std::string why;
  return parseLimited(text, why);
}

QByteArray dump(const Json &value) {
  const std::string s = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}

QString dateTimeToIso(const QDateTime &value) {
  if (!value.isValid())
    return QString();
  if (value.timeSpec() == Qt::UTC || value.timeZone() == QTimeZone::utc())
    return value.toString(Qt::ISODateWithMs).replace(QStringLiteral("+00:00"), QStringLiteral("Z"));
  return value.toString(Qt::ISODateWithMs);
}

QDateTime dateTimeFromIso(const QString &text) {
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid())
    parsed = QDateTime::fromString(text, Qt::ISODate);
  if (!parsed.isValid()) {
    // Backends write microseconds and a space separator; keep milliseconds.
    QString t = text.trimmed();
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d{3})\\d+"));
    t.replace(fraction, QStringLiteral(".\\1"));
    parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  }
  if (!parsed.isValid())
    throw JsonFormatError("not an ISO 8601 date-time: " + text.toStdString());
  return parsed;
}

std::optional<qint64> utcIsoMsecs(std::string_view text) {
  auto digits = [&](std::size_t at, std::size_t count) -> int {
    if (at + count > text.size())
      return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9')
        return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return std::nullopt;
  const QDate date(year, month, day);
  if (!date.isValid())
    return std::nullopt;
  std::size_t at = 19;
  int msec = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      const std::size_t place = at - first;
      if (place < 3)
        msec = msec * 10 + (text[at] - '0');
      else if (text[at] != '0')
        return std::nullopt; // finer than a millisecond: leave the rounding to Qt
      ++at;
    }
    const std::size_t count = at - first;
    if (count == 0)
      return std::nullopt;
    for (std::size_t place = count; place < 3; ++place)
      msec *= 10;
  }
  if (at < text.size() && text[at] == 'Z')
    ++at;
  if (at != text.size())
    return std::nullopt;
  constexpr qint64 unixEpochJulianDay = 2440588;
  const qint64 days = date.toJulianDay() - unixEpochJulianDay;
  return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + msec;
}

Json fromVariant(const QVariant &value) {
  const QByteArray text = QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact);
  Json list = parse(text);
  return list.at(0);
}

QVariant toVariant(const Json &value) {
  Json wrapped = Json::array({value});
  const QVariantList list = QJsonDocument::fromJson(dump(wrapped)).toVariant().toList();
  return list.value(0);
}

namespace {
const Json *field(const Json &object, const char *key) {
  if (!object.is_object())
    throw JsonFormatError("expected a JSON object");
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return nullptr;
  return &*it;
}
[[noreturn]] void wrongType(const char *key, const char *expected) {
  throw JsonFormatError(std::string("key \"") + key + "\" is not " + expected);
}
} // namespace

std::optional<QString> optString(const Json &object, const char *key) {
  const Json *v = field(object, key);
  if (!v)
    return std::nullopt;
  if (!v->is_string())
    wrongType(key, "a text");
  return QString::fromStdString(v->get<std::string>());
}

std::optional<qint64> optInt(const Json &object, const char *key) {
  const Json *v = field(object, key);
  if (!v)
    return std::nullopt;
  if (v->is_number_integer())
    return v->get<qint64>();
  if (v->is_number_float())
    return qint64(v->get<double>());
  wrongType(key, "a number");
}

std::optional<double> optDouble(const Json &object, const char *key) {
  const Json *v = field(object, key);
  if (!v)
    return std::nullopt;
  if (!v->is_number())
    wrongType(key, "a number");
  return v->get<double>();
}

std::optional<bool> optBool(const Json &object, const char *key) {
  const Json *v = field(object, key);
  if (!v)
    return std::nullopt;
  if (!v->is_boolean())
    wrongType(key, "a boolean");
  return v->get<bool>();
}

std::optional<QDateTime> optDateTime(const Json &object, const char *key) {
  const auto text = optString(object, key);
  if (!text)
    return std::nullopt;
  return dateTimeFromIso(*text);
}

QString reqString(const Json &object, const char *key) {
  auto v = optString(object, key);
  if (!v)
    throw JsonFormatError(std::string("key \"") + key + "\" is missing");
  return *v;
}

} // namespace zarizo::json
