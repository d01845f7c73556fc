#pragma once

// The JSON type of the system's records (keeps key order and keeps integers
// apart from doubles) with adapters for the Qt types the records hold.

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace zarizo {

using Json = nlohmann::ordered_json;

// Raised when a record's JSON form does not fit its declaration.
class JsonFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace json {

// Deepest nesting of arrays and objects a text may have: every reader of
// outside JSON refuses deeper ones, which would exhaust the stack when the
// tree is later copied or printed.
inline constexpr int maxDepth = 512;

Json parse(const QByteArray &text);                   // throws JsonFormatError (also when too deep)
std::optional<Json> tryParse(const QByteArray &text); // nullopt when not JSON or too deep
QByteArray dump(const Json &value);

// ISO 8601 text of a date-time; UTC values end in "Z".
QString dateTimeToIso(const QDateTime &value);
// Parses ISO 8601 (with or without zone); throws JsonFormatError.
QDateTime dateTimeFromIso(const QString &text);
// Milliseconds since the epoch of a UTC text in the one fixed form both
// calendar providers write, "yyyy-MM-ddTHH:mm:ss" with an optional fraction
// and an optional "Z"; nothing for any other text (an offset, a space, a
// fraction finer than milliseconds that is not zero), which
// dateTimeFromIso still reads.
std::optional<qint64> utcIsoMsecs(std::string_view text);

Json fromVariant(const QVariant &value);
QVariant toVariant(const Json &value);

// Field readers used by the records' fromJson: a missing key or null gives
// nullopt; a value of the wrong type throws JsonFormatError naming the key.
std::optional<QString> optString(const Json &object, const char *key);
std::optional<qint64> optInt(const Json &object, const char *key); // fractions truncate
std::optional<double> optDouble(const Json &object, const char *key);
std::optional<bool> optBool(const Json &object, const char *key);
std::optional<QDateTime> optDateTime(const Json &object, const char *key);
QString reqString(const Json &object, const char *key);

} // namespace json
} // namespace zarizo

// QString and QDateTime as JSON values.
namespace nlohmann {
template <> struct adl_serializer<QString> {
  static void to_json(ordered_json &j, const QString &s) { j = s.toStdString(); }
  static void to_json(json &j, const QString &s) { j = s.toStdString(); }
  template <class J> static void from_json(const J &j, QString &s) {
    s = QString::fromStdString(j.template get<std::string>());
  }
};
template <> struct adl_serializer<QDateTime> {
  static void to_json(ordered_json &j, const QDateTime &d) {
    j = zarizo::json::dateTimeToIso(d).toStdString();
  }
  template <class J> static void from_json(const J &j, QDateTime &d) {
    d = zarizo::json::dateTimeFromIso(QString::fromStdString(j.template get<std::string>()));
  }
};
template <class T> struct adl_serializer<std::optional<T>> {
  template <class J> static void to_json(J &j, const std::optional<T> &v) {
    if (v)
      j = *v;
    else
      j = nullptr;
  }
  template <class J> static void from_json(const J &j, std::optional<T> &v) {
    if (j.is_null())
      v.reset();
    else
      v = j.template get<T>();
  }
};
} // namespace nlohmann
