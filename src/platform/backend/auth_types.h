#pragma once

#include "platform/backend/backend_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo {

// The session user as the auth service describes it. The whole JSON is kept
// (the account layer reads fields this class has no accessor for).
class AuthUser {
public:
  AuthUser() = default;
  explicit AuthUser(BackendJson json) : json_(std::move(json)) {}

  // nullopt when the JSON is not a user (no "id").
  static std::optional<AuthUser> fromJson(const BackendJson &json);

  const BackendJson &json() const { return json_; }
  QString id() const;
  std::optional<QString> email() const;
  std::optional<QString> createdAt() const;    // ISO 8601 text, as sent
  std::optional<QString> lastSignInAt() const; // ISO 8601 text, as sent
  std::optional<QString> emailConfirmedAt() const;
  BackendJson userMetadata() const; // an object, empty when absent
  BackendJson appMetadata() const;  // an object, empty when absent
  BackendJson identities() const;   // an array, empty when absent
  // "provider" of the application metadata ("email", "google", "apple").
  std::optional<QString> provider() const;

  bool operator==(const AuthUser &) const = default;

private:
  BackendJson json_ = BackendJson::object();
};

// A signed-in session. Its JSON form is what the auth service answers and
// what is kept in the session storage.
struct AuthSession {
  QString accessToken;
  QString tokenType = QStringLiteral("bearer");
  qint64 expiresIn = 0; // seconds
  qint64 expiresAt = 0; // Unix seconds
  QString refreshToken;
  AuthUser user;

  // Reads a token answer or a stored session; nowMs fills "expires_at" when
  // only "expires_in" is given. nullopt when a required field is missing.
  static std::optional<AuthSession> fromJson(const BackendJson &json, qint64 nowMs);
  BackendJson toJson() const;

  // True when the access token expires within marginMs of nowMs.
  bool expiresWithin(qint64 nowMs, qint64 marginMs) const { return expiresAt * 1000 - nowMs <= marginMs; }
  bool isExpired(qint64 nowMs) const { return expiresWithin(nowMs, 0); }

  bool operator==(const AuthSession &) const = default;
};

enum class AuthChangeEvent {
  initialSession,
  signedIn,
  signedOut,
  tokenRefreshed,
  userUpdated,
  passwordRecovery,
  // Named for callers that switch over every kind; this client never emits
  // them (the service reports a deleted user as a failed refresh, i.e. signedOut).
  userDeleted,
  mfaChallengeVerified,
};

// "INITIAL_SESSION", "SIGNED_IN", ...
QString authChangeEventName(AuthChangeEvent event);

struct AuthState {
  AuthChangeEvent event = AuthChangeEvent::initialSession;
  std::optional<AuthSession> session;
};

// The answer of sign-up: with e-mail confirmation on, a user and no session.
// An address that is already registered answers a user whose identities are
// empty (the service does not tell the two apart otherwise).
struct AuthResponse {
  std::optional<AuthUser> user;
  std::optional<AuthSession> session;
};

// Fields of an update of the auth user; absent ones are left as they are.
struct UserAttributes {
  std::optional<QString> email;
  std::optional<QString> password;
  std::optional<BackendJson> data; // merged into the user metadata
  std::optional<QString> nonce;    // reauthentication code, when the service asks for one
};

enum class SignOutScope { global, local, others };

} // namespace zarizo
