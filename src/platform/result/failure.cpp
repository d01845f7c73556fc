#include "platform/result/failure.h"

#include <QHash>

namespace zarizo {

Failure Failure::badRequest(StackTrace trace, QString message) {
  return Failure(BadRequestFailure{std::move(trace), std::move(message)});
}
Failure Failure::unauthorized(StackTrace trace, std::optional<QString> message) {
  return Failure(UnauthorizedFailure{std::move(trace), std::move(message)});
}
Failure Failure::empty(StackTrace trace, QString message) {
  return Failure(EmptyFailure{std::move(trace), std::move(message)});
}

const StackTrace &Failure::stackTrace() const {
  return std::visit([](const auto &k) -> const StackTrace & { return k.stackTrace; }, kind_);
}

std::optional<QString> Failure::message() const {
  return std::visit([](const auto &k) -> std::optional<QString> { return k.message; }, kind_);
}

Failure Failure::copyWith(std::optional<QString> message) const {
  Failure copy = *this;
  std::visit(
      [&](auto &k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, UnauthorizedFailure>)
          k.message = message;
        else if (message)
          k.message = *message;
      },
      copy.kind_);
  return copy;
}

QString Failure::toString() const {
  QString prefix;
  if (isBadRequest())
    prefix = QStringLiteral("Failure.badRequest(stackTrace: ");
  else if (isUnauthorized())
    prefix = QStringLiteral("Failure.unauthorized(stackTrace: ");
  else
    prefix = QStringLiteral("Failure.empty(stackTrace: ");
  const auto msg = message();
  return prefix + stackTrace().toString() + QStringLiteral(", message: ") +
         (msg ? *msg : QStringLiteral("null")) + QStringLiteral(")");
}

std::size_t Failure::hash() const {
  std::size_t h = kind_.index();
  h = h * 31 + stackTrace().hash();
  const auto msg = message();
  h = h * 31 + (msg ? qHash(*msg) : 0);
  return h;
}

} // namespace zarizo
