#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace zarizo {

// What went wrong talking to the hosted backend. status is the HTTP status (0
// when no answer arrived); code is the service's own error code ("PGRST116",
// "invalid_credentials", "23505", ...) or one of ours below; message is the
// service's text, never a request's secret.
struct BackendError {
  int status = 0;
  QString code;
  QString message;
  QString details;
  QString hint;
  // A server function's answer asked to wait this long before another try.
  std::optional<int> retryAfterSeconds = {};

  // Codes made by the client itself.
  static constexpr const char *kNetwork = "network_error";
  static constexpr const char *kMalformed = "malformed_response";
  static constexpr const char *kSessionMissing = "session_missing";
  static constexpr const char *kDisposed = "client_disposed";
  static constexpr const char *kInvalidArgument = "invalid_argument";
  static constexpr const char *kPkceMissing = "pkce_verifier_missing";

  static BackendError make(int status, QString code, QString message) {
    return BackendError{status, std::move(code), std::move(message), {}, {}};
  }
  static BackendError sessionMissing() {
    return make(0, QString::fromLatin1(kSessionMissing), QStringLiteral("Auth session missing!"));
  }
  static BackendError disposed() {
    return make(0, QString::fromLatin1(kDisposed), QStringLiteral("The backend client was disposed"));
  }
  static BackendError invalidArgument(QString message) {
    return make(0, QString::fromLatin1(kInvalidArgument), std::move(message));
  }
  static BackendError malformed(int status, QString message) {
    return make(status, QString::fromLatin1(kMalformed), std::move(message));
  }

  // Reads the error body of an answer: GoTrue ({"error_code","msg"} or
  // {"error","error_description"}), PostgREST ({"code","message","details",
  // "hint"}), Storage ({"statusCode","error","message"}) and gateway
  // ({"message"}) forms. A body that is none of these keeps its text short.
  static BackendError fromResponse(int status, const QByteArray &body);

  bool isNetwork() const { return code == QLatin1String(kNetwork); }
  bool isSessionMissing() const { return code == QLatin1String(kSessionMissing); }
  bool isDisposed() const { return code == QLatin1String(kDisposed); }
  // An error worth retrying later (no answer, or the service is unwell), as
  // opposed to the service refusing the request.
  bool isRetryable() const { return status == 0 ? isNetwork() : status >= 500 || status == 429; }

  // "BackendError(401, invalid_credentials): Invalid login credentials"
  QString toString() const;

  bool operator==(const BackendError &) const = default;
};

// A BackendError or a T. Backend calls never throw; every failure is a value.
template <class T> class BackendResult {
public:
  BackendResult(BackendError error) : value_(std::in_place_index<0>, std::move(error)) {}
  BackendResult(T value) : value_(std::in_place_index<1>, std::move(value)) {}

  bool ok() const { return value_.index() == 1; }
  explicit operator bool() const { return ok(); }

  const T &value() const & { return std::get<1>(value_); }
  T &value() & { return std::get<1>(value_); }
  T &&value() && { return std::get<1>(std::move(value_)); }
  const T &operator*() const & { return value(); }
  T &operator*() & { return value(); }
  const T *operator->() const { return &value(); }
  T *operator->() { return &value(); }
  const BackendError &error() const { return std::get<0>(value_); }

private:
  std::variant<BackendError, T> value_;
};

template <> class BackendResult<void> {
public:
  BackendResult() = default;
  BackendResult(BackendError error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const BackendError &error() const { return error_; }

private:
  BackendError error_;
  bool ok_ = true;
};

} // namespace zarizo
