#include "platform/backend/auth_types.h"

namespace zarizo {

namespace {

BackendJson member(const BackendJson &object, const char *key, BackendJson fallback) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->type() == fallback.type())
      return *it;
  }
  return fallback;
}

} // namespace

std::optional<AuthUser> AuthUser::fromJson(const BackendJson &json) {
  if (!json.is_object() || !backend_json::string(json, "id"))
    return std::nullopt;
  return AuthUser(json);
}

QString AuthUser::id() const {
  return backend_json::string(json_, "id").value_or(QString());
}
std::optional<QString> AuthUser::email() const {
  return backend_json::string(json_, "email");
}
std::optional<QString> AuthUser::createdAt() const {
  return backend_json::string(json_, "created_at");
}
std::optional<QString> AuthUser::lastSignInAt() const {
  return backend_json::string(json_, "last_sign_in_at");
}
std::optional<QString> AuthUser::emailConfirmedAt() const {
  return backend_json::string(json_, "email_confirmed_at");
}
BackendJson AuthUser::userMetadata() const {
  return member(json_, "user_metadata", BackendJson::object());
}
BackendJson AuthUser::appMetadata() const {
  return member(json_, "app_metadata", BackendJson::object());
}
BackendJson AuthUser::identities() const {
  return member(json_, "identities", BackendJson::array());
}
std::optional<QString> AuthUser::provider() const {
  return backend_json::string(appMetadata(), "provider");
}

std::optional<AuthSession> AuthSession::fromJson(const BackendJson &json, qint64 nowMs) {
  if (!json.is_object())
    return std::nullopt;
  AuthSession s;
  const auto access = backend_json::string(json, "access_token");
  const auto refresh = backend_json::string(json, "refresh_token");
  if (!access || access->isEmpty() || !refresh || refresh->isEmpty())
    return std::nullopt;
  const auto user = json.contains("user") ? AuthUser::fromJson(json["user"]) : std::nullopt;
  if (!user)
    return std::nullopt;
  s.accessToken = *access;
  s.refreshToken = *refresh;
  s.user = *user;
  s.tokenType = backend_json::string(json, "token_type").value_or(QStringLiteral("bearer"));
  s.expiresIn = backend_json::integer(json, "expires_in").value_or(0);
  const auto at = backend_json::integer(json, "expires_at");
  if (at)
    s.expiresAt = *at;
  else if (s.expiresIn > 0)
    s.expiresAt = nowMs / 1000 + s.expiresIn;
  else
    return std::nullopt; // a session that never says when it ends cannot be refreshed in time
  return s;
}

BackendJson AuthSession::toJson() const {
  BackendJson j = BackendJson::object();
  j["access_token"] = accessToken.toStdString();
  j["token_type"] = tokenType.toStdString();
  j["expires_in"] = expiresIn;
  j["expires_at"] = expiresAt;
  j["refresh_token"] = refreshToken.toStdString();
  j["user"] = user.json();
  return j;
}

QString authChangeEventName(AuthChangeEvent event) {
  switch (event) {
  case AuthChangeEvent::initialSession:
    return QStringLiteral("INITIAL_SESSION");
  case AuthChangeEvent::signedIn:
    return QStringLiteral("SIGNED_IN");
  case AuthChangeEvent::signedOut:
    return QStringLiteral("SIGNED_OUT");
  case AuthChangeEvent::tokenRefreshed:
    return QStringLiteral("TOKEN_REFRESHED");
  case AuthChangeEvent::userUpdated:
    return QStringLiteral("USER_UPDATED");
  case AuthChangeEvent::passwordRecovery:
    return QStringLiteral("PASSWORD_RECOVERY");
  case AuthChangeEvent::userDeleted:
    return QStringLiteral("USER_DELETED");
  case AuthChangeEvent::mfaChallengeVerified:
    return QStringLiteral("MFA_CHALLENGE_VERIFIED");
  }
  return {};
}

} // namespace zarizo
