#pragma once

#include "platform/result/stack_trace.h"

#include <QString>

#include <optional>
#include <variant>

namespace zarizo {

// The one error value of the system. Kinds are told apart by type.
struct BadRequestFailure {
  StackTrace stackTrace;
  QString message;
  bool operator==(const BadRequestFailure &) const = default;
};
struct UnauthorizedFailure {
  StackTrace stackTrace;
  std::optional<QString> message;
  bool operator==(const UnauthorizedFailure &) const = default;
};
struct EmptyFailure {
  StackTrace stackTrace;
  QString message;
  bool operator==(const EmptyFailure &) const = default;
};

class Failure {
public:
  using Kind = std::variant<BadRequestFailure, UnauthorizedFailure, EmptyFailure>;

  static Failure badRequest(StackTrace trace, QString message);
  static Failure unauthorized(StackTrace trace, std::optional<QString> message = std::nullopt);
  static Failure empty(StackTrace trace, QString message);

  const Kind &kind() const { return kind_; }
  bool isBadRequest() const { return std::holds_alternative<BadRequestFailure>(kind_); }
  bool isUnauthorized() const { return std::holds_alternative<UnauthorizedFailure>(kind_); }
  bool isEmpty() const { return std::holds_alternative<EmptyFailure>(kind_); }

  const StackTrace &stackTrace() const;
  std::optional<QString> message() const;
  // The message, or the empty text when there is none.
  QString messageText() const { return message().value_or(QString()); }

  Failure copyWith(std::optional<QString> message) const;

  // "Failure.badRequest(stackTrace: <trace>, message: <message>)"
  QString toString() const;

  bool operator==(const Failure &) const = default;
  std::size_t hash() const;

private:
  explicit Failure(Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

// Thrown (not returned) by controller operations that need a signed-in
// context and find none.
struct FailureException {
  Failure failure;
};

} // namespace zarizo
