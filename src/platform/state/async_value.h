#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace zarizo {

// The state of something that loads: loading (maybe with the previous
// value), a value, or an error (maybe with the previous value).
template <class T> class AsyncValue {
public:
  struct Loading {};
  struct Error {
    QString message;
  };

  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.kind_ = Kind::loading;
    v.value_ = std::move(previous);
    return v;
  }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.kind_ = Kind::data;
    v.value_ = std::move(value);
    return v;
  }
  static AsyncValue error(QString message, std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.kind_ = Kind::error;
    v.error_ = std::move(message);
    v.value_ = std::move(previous);
    return v;
  }

  bool isLoading() const { return kind_ == Kind::loading; }
  bool hasError() const { return kind_ == Kind::error; }
  bool hasValue() const { return value_.has_value(); }
  const T *valueOrNull() const { return value_ ? &*value_ : nullptr; }
  const T &value() const { return *value_; }
  const QString &errorMessage() const { return error_; }

  bool operator==(const AsyncValue &) const = default;

private:
  enum class Kind { loading, data, error };
  Kind kind_ = Kind::loading;
  std::optional<T> value_;
  QString error_;
};

} // namespace zarizo
