#include "platform/backend/backend_json.h"

namespace zarizo::backend_json {

std::optional<BackendJson> parse(const QByteArray &text) {
  BackendJson value = BackendJson::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (value.is_discarded())
    return std::nullopt;
  return value;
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
