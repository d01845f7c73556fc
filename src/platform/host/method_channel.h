#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace zarizo {

// The answer to a native channel call: a value, an error with code, message
// and details, or "not implemented". Only plain values cross (numbers,
// booleans, strings, and lists and maps of them).
struct MethodResult {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::success;
  QVariant value;
  QString code;
  QString message;
  QVariant details;

  static MethodResult success(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}, {}}; }
  static MethodResult error(QString code, QString message, QVariant details = {}) {
    return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
  }
  static MethodResult notImplemented() { return {Kind::notImplemented, {}, {}, {}, {}}; }

  bool isSuccess() const { return kind == Kind::success; }
};

using MethodHandler = std::function<MethodResult(const QString &method, const QVariant &arguments)>;

// Named channels between the App library and its host program. The host
// installs handlers; App calls them on the main thread.
class MethodChannel {
public:
  explicit MethodChannel(QString name) : name_(std::move(name)) {}

  const QString &name() const { return name_; }
  // Calls the host's handler; a channel nobody answers gives the error
  // "MISSING_PLUGIN".
  MethodResult invokeMethod(const QString &method, const QVariant &arguments = {}) const;
  void setMethodCallHandler(MethodHandler handler) const;

  static void clearAllHandlers();

private:
  QString name_;
};

} // namespace zarizo
