#include "features/common/api/grant_health.h"

#include "platform/json/json.h"

namespace zarizo {

namespace {

std::optional<QString> textAt(const Json &object, const char *key) {
  if (object.is_object() && object.contains(key) && object[key].is_string())
    return QString::fromStdString(object[key].get<std::string>());
  return std::nullopt;
}

} // namespace

std::optional<QString> GrantHealth::errorCode(ApiProvider provider, const QByteArray &body) {
  const std::optional<Json> root = json::tryParse(body);
  if (!root || !root->is_object())
    return std::nullopt;
  if (provider == ApiProvider::slack) {
    const bool ok = root->contains("ok") && (*root)["ok"].is_boolean() && (*root)["ok"].get<bool>();
    if (ok)
      return std::nullopt;
    return textAt(*root, "error");
  }
  if (!root->contains("error"))
    return std::nullopt;
  const Json &error = (*root)["error"];
  if (error.is_string()) // OAuth token endpoint answers
    return QString::fromStdString(error.get<std::string>());
  if (!error.is_object())
    return std::nullopt;
  if (provider == ApiProvider::microsoft)
    return textAt(error, "code");
  // Google API errors: {"error": {"code": 401, "status": "UNAUTHENTICATED",
  // "errors": [{"reason": "authError"}]}}.
  if (error.contains("errors") && error["errors"].is_array() && !error["errors"].empty())
    if (auto reason = textAt(error["errors"][0], "reason"))
      return reason;
  return textAt(error, "status");
}

bool GrantHealth::isBroken(ApiProvider provider, int, const std::optional<QString> &errorCode) {
  if (provider == ApiProvider::slack) {
    static const char *const brokenCodes[] = {"invalid_auth", "not_allowed_token_type", "not_authed",
                                              "token_expired", "token_revoked"};
    if (!errorCode)
      return false;
    for (const char *code : brokenCodes)
      if (*errorCode == QLatin1String(code))
        return true;
    return false;
  }
  return errorCode && *errorCode == QLatin1String("invalid_grant");
}

bool GrantHealth::isRefusedToken(ApiProvider provider, int httpStatus,
                                 const std::optional<QString> &errorCode) {
  if (provider == ApiProvider::slack)
    return false;
  if (httpStatus == 401)
    return true;
  return errorCode &&
         (*errorCode == QLatin1String("invalid_token") || *errorCode == QLatin1String("UNAUTHENTICATED") ||
          *errorCode == QLatin1String("InvalidAuthenticationToken"));
}

std::optional<bool> GrantHealth::verdictOf(ApiProvider provider, int httpStatus, const QByteArray &body) {
  const std::optional<QString> code = errorCode(provider, body);
  if (isRefusedToken(provider, httpStatus, code))
    return std::nullopt;
  return isBroken(provider, httpStatus, code);
}

} // namespace zarizo
