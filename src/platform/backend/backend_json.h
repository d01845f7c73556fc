#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>

namespace zarizo {

// The JSON of the backend's rows and answers: keeps key order, keeps integers
// apart from doubles (the same type as the records' JSON).
using BackendJson = nlohmann::ordered_json;

namespace backend_json {

// nullopt when the text is not JSON.
std::optional<BackendJson> parse(const QByteArray &text);
QByteArray dump(const BackendJson &value);

// A string member as text; nullopt when missing, null or not a string.
std::optional<QString> string(const BackendJson &object, const char *key);
// A number member (integer or not) as a whole number; nullopt otherwise.
std::optional<qint64> integer(const BackendJson &object, const char *key);

inline BackendJson text(const QString &value) {
  return BackendJson(value.toStdString());
}

} // namespace backend_json
} // namespace zarizo
