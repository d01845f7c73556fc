#include "features/common/api/batch_failure.h"

namespace zarizo {

Failure batchPartFailure(int status, const Json &body) {
  QString message = QStringLiteral("HTTP %1").arg(status);
  if (body.is_object() && body.contains("error")) {
    const Json &error = body["error"];
    if (error.is_object() && error.contains("message") && error["message"].is_string())
      message += QStringLiteral(": ") + QString::fromStdString(error["message"].get<std::string>());
    else if (error.is_string())
      message += QStringLiteral(": ") + QString::fromStdString(error.get<std::string>());
  }
  if (status == 401)
    return Failure::unauthorized(StackTrace::current(), message);
  return Failure::badRequest(StackTrace::current(), message);
}

} // namespace zarizo
