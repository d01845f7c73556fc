#pragma once

// Small building blocks shared by the records' strict JSON readers and by
// their copyWith: value readers that name the key when a value does not fit,
// enum wire-name tables, and the "not given / cleared / set" argument.

#include "platform/json/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace zarizo {

// One argument of a record's copyWith: left alone it keeps the field,
// `= std::nullopt` clears it, a value replaces it.
template <class T> class Patch {
public:
  Patch() = default;
  Patch(std::nullopt_t) : given_(true) {}
  Patch(T value) : given_(true), value_(std::move(value)) {}
  Patch(std::optional<T> value) : given_(true), value_(std::move(value)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U &&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, std::nullopt_t> &&
                                              !std::is_same_v<std::decay_t<U>, std::optional<T>> &&
                                              !std::is_same_v<std::decay_t<U>, Patch<T>>>>
  Patch(U &&value) : given_(true), value_(T(std::forward<U>(value))) {}

  bool given() const { return given_; }
  std::optional<T> apply(const std::optional<T> &current) const { return given_ ? value_ : current; }

private:
  bool given_ = false;
  std::optional<T> value_;
};

namespace json {

template <class E> struct WireName {
  E value;
  const char *name;
};

[[noreturn]] inline void throwWrongType(const char *key, const char *expected) {
  throw JsonFormatError(std::string("key \"") + key + "\" is not " + expected);
}

// The value under key, or null when the key is missing or holds JSON null.
inline const Json *optField(const Json &object, const char *key) {
  if (!object.is_object())
    throw JsonFormatError(std::string("expected a JSON object around \"") + key + "\"");
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return nullptr;
  return &*it;
}

inline QString textValue(const Json &value, const char *key) {
  if (!value.is_string())
    throwWrongType(key, "a text");
  return QString::fromStdString(value.get_ref<const std::string &>());
}

inline bool boolValue(const Json &value, const char *key) {
  if (!value.is_boolean())
    throwWrongType(key, "a boolean");
  return value.get<bool>();
}

// Any JSON number; a fraction is cut toward zero. A value outside the int
// range is refused rather than wrapped.
inline int intValue(const Json &value, const char *key) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > std::uint64_t(INT_MAX))
      throwWrongType(key, "an integer in range");
    return int(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    const std::int64_t v = value.get<std::int64_t>();
    if (v < INT_MIN || v > INT_MAX)
      throwWrongType(key, "an integer in range");
    return int(v);
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    if (!(d >= double(INT_MIN) && d <= double(INT_MAX)))
      throwWrongType(key, "an integer in range");
    return int(d);
  }
  throwWrongType(key, "a number");
}

inline double realValue(const Json &value, const char *key) {
  if (!value.is_number())
    throwWrongType(key, "a number");
  return value.get<double>();
}

template <class E, std::size_t N> QString enumName(const WireName<E> (&table)[N], E value) {
  for (const auto &entry : table)
    if (entry.value == value)
      return QString::fromLatin1(entry.name);
  return {};
}

template <class E, std::size_t N>
std::optional<E> enumFromName(const WireName<E> (&table)[N], const QString &text) {
  for (const auto &entry : table)
    if (text == QLatin1String(entry.name))
      return entry.value;
  return std::nullopt;
}

// A wire name of the enum; anything else (JSON null included) fails the
// read with the text and the names that would have been accepted.
template <class E, std::size_t N>
E enumValue(const WireName<E> (&table)[N], const Json &value, const char *key) {
  if (value.is_string()) {
    const std::string &text = value.get_ref<const std::string &>();
    for (const auto &entry : table)
      if (text == entry.name)
        return entry.value;
  }
  std::string names;
  for (const auto &entry : table)
    names += std::string(names.empty() ? "" : ", ") + entry.name;
  throw JsonFormatError(std::string("key \"") + key + "\": " + value.dump() + " is not one of " + names);
}

// A JSON array read element by element; missing or null gives nullopt.
template <class T, class Read>
std::optional<QList<T>> optList(const Json &object, const char *key, Read read) {
  const Json *v = optField(object, key);
  if (!v)
    return std::nullopt;
  if (!v->is_array())
    throwWrongType(key, "a list");
  QList<T> out;
  out.reserve(qsizetype(v->size()));
  for (const Json &element : *v)
    out.push_back(read(element, key));
  return out;
}

inline std::optional<QStringList> optTextList(const Json &object, const char *key) {
  auto list = optList<QString>(object, key, textValue);
  if (!list)
    return std::nullopt;
  return QStringList(*list);
}

// A JSON object read value by value; missing or null gives nullopt.
template <class T, class Read>
std::optional<QMap<QString, T>> optMap(const Json &object, const char *key, Read read) {
  const Json *v = optField(object, key);
  if (!v)
    return std::nullopt;
  if (!v->is_object())
    throwWrongType(key, "an object");
  QMap<QString, T> out;
  for (auto it = v->begin(); it != v->end(); ++it)
    out.insert(QString::fromStdString(it.key()), read(it.value(), key));
  return out;
}

// A text or JSON null, for maps whose values may be null.
inline std::optional<QString> nullableTextValue(const Json &value, const char *key) {
  if (value.is_null())
    return std::nullopt;
  return textValue(value, key);
}

// Writers for the same shapes.
inline Json textListJson(const QStringList &list) {
  Json out = Json::array();
  for (const QString &s : list)
    out.push_back(s.toStdString());
  return out;
}

template <class T, class Write> Json mapJson(const QMap<QString, T> &map, Write write) {
  Json out = Json::object();
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    out[it.key().toStdString()] = write(it.value());
  return out;
}

inline Json nullableTextJson(const std::optional<QString> &value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace json
} // namespace zarizo
