#pragma once

#include "platform/result/failure.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace zarizo {

struct Unit {
  bool operator==(const Unit &) const = default;
};

// A two-sided result: a Failure (left) or a value (right).
template <class T> class Result {
public:
  Result(Failure failure) : value_(std::in_place_index<0>, std::move(failure)) {}
  Result(T value) : value_(std::in_place_index<1>, std::move(value)) {}

  static Result right(T value) { return Result(std::move(value)); }
  static Result left(Failure failure) { return Result(std::move(failure)); }

  bool isRight() const { return value_.index() == 1; }
  bool isLeft() const { return value_.index() == 0; }
  explicit operator bool() const { return isRight(); }

  const T &value() const & { return std::get<1>(value_); }
  T &value() & { return std::get<1>(value_); }
  T &&value() && { return std::get<1>(std::move(value_)); }
  const Failure &failure() const { return std::get<0>(value_); }

  template <class L, class R> auto fold(L &&onLeft, R &&onRight) const {
    return isLeft() ? onLeft(failure()) : onRight(value());
  }

  template <class F> auto map(F &&f) const -> Result<std::invoke_result_t<F, const T &>> {
    if (isLeft())
      return failure();
    return f(value());
  }

private:
  std::variant<Failure, T> value_;
};

} // namespace zarizo
