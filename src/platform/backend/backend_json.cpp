#include "platform/backend/backend_json.h"

#include "platform/json/json.h"

namespace zarizo::backend_json {

std::optional<BackendJson> parse(const QByteArray &text) {
  // The shared reader refuses texts nested too deep to copy safely.
  return json::tryParse(text);
}

QByteArray dump(const BackendJson &value) {
  // Invalid UTF-8 in a value is replaced rather than thrown on.
  const std::string text = value.dump(-1, ' ', false, BackendJson::error_handler_t::replace);
  return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<QString> string(const BackendJson &object, const char *key) {
  if (!object.is_object())
    return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> integer(const BackendJson &object, const char *key) {
  if (!object.is_object())
    return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number())
    return std::nullopt;
  if (it->is_number_float())
    return qint64(it->get<double>());
  return it->get<qint64>();
}

} // namespace zarizo::backend_json
