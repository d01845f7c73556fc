#include "platform/json/json.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace zarizo::json {

Json parse(const QByteArray &text) {
  try {
    return Json::parse(text.constData(), text.constData() + text.size());
  } catch (const nlohmann::json::exception &e) {
    throw JsonFormatError(e.what());
  }
}

std::optional<Json> tryParse(const QByteArray &text) {
  Json value = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (value.is_discarded())
    return std::nullopt;
  return value;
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
