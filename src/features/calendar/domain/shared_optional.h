#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace zarizo {

// An optional value held behind one immutable, shared allocation: copies
// cost a reference count, not the value. Reads like std::optional; a change
// goes through modify(), which copies the value first when it is shared.
template <class T> class SharedOptional {
public:
  SharedOptional() = default;
  SharedOptional(std::nullopt_t) {}
  SharedOptional(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  SharedOptional(std::optional<T> value) {
    if (value)
      value_ = std::make_shared<const T>(std::move(*value));
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T &operator*() const { return *value_; }
  const T *operator->() const { return value_.get(); }
  const T *get() const { return value_.get(); }
  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  template <class Change> void modify(Change &&change) {
    if (!value_)
      return;
    T copy = *value_;
    std::forward<Change>(change)(copy);
    value_ = std::make_shared<const T>(std::move(copy));
  }

  friend bool operator==(const SharedOptional &a, const SharedOptional &b) {
    if (a.value_ == b.value_)
      return true;
    return a.value_ && b.value_ && *a.value_ == *b.value_;
  }

private:
  std::shared_ptr<const T> value_;
};

} // namespace zarizo
