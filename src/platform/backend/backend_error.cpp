#include "platform/backend/backend_error.h"
#include "platform/backend/backend_json.h"

namespace zarizo {

namespace {

QString memberText(const BackendJson &object, const char *key) {
  if (!object.is_object())
    return {};
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return {};
  if (it->is_string())
    return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer())
    return QString::number(it->get<qint64>());
  return QString::fromUtf8(backend_json::dump(*it));
}

} // namespace

BackendError BackendError::fromResponse(int status, const QByteArray &body) {
  BackendError error;
  error.status = status;
  const auto json = backend_json::parse(body);
  if (!json || !json->is_object()) {
    error.code = QString::fromLatin1(status >= 200 && status < 300 ? kMalformed : "http_error");
    error.message = body.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                   : QString::fromUtf8(body.left(200)).simplified();
    return error;
  }
  const BackendJson &o = *json;
  // Auth service: "error_code"/"msg" (or the OAuth "error"/"error_description").
  error.code = memberText(o, "error_code");
  if (error.code.isEmpty()) {
    const auto &code = o.contains("code") ? o["code"] : BackendJson();
    if (code.is_string())
      error.code = memberText(o, "code"); // PostgREST and Postgres codes are strings
  }
  if (error.code.isEmpty())
    error.code = memberText(o, "error");
  error.message = memberText(o, "msg");
  if (error.message.isEmpty())
    error.message = memberText(o, "message");
  if (error.message.isEmpty())
    error.message = memberText(o, "error_description");
  if (error.message.isEmpty())
    error.message = memberText(o, "error");
  if (error.message.isEmpty())
    error.message = QStringLiteral("HTTP %1").arg(status);
  if (error.code.isEmpty())
    error.code = QStringLiteral("http_error");
  error.details = memberText(o, "details");
  error.hint = memberText(o, "hint");
  return error;
}

QString BackendError::toString() const {
  return QStringLiteral("BackendError(%1, %2): %3").arg(status).arg(code, message);
}

} // namespace zarizo
