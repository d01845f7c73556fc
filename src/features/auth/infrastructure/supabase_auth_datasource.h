#pragma once

#include "features/auth/domain/user_entity.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zarizo {

class BackendClient;

// A copy of user with its badge count replaced.
UserEntity userWithBadge(const UserEntity &user, int badge);

// A backend call that did not succeed. The text is the service's message
// with anything credential-like removed, so it is safe to log and to file.
class AuthBackendError : public std::runtime_error {
public:
  explicit AuthBackendError(const BackendError &error);
  explicit AuthBackendError(const QString &message);
  const BackendError &error() const { return error_; }

private:
  BackendError error_;
};

// The account side of the hosted backend: the session user, the "users"
// rows, the auth metadata, sign-out, the server-side account deletion and the
// password-recovery request. Always talks to the process-wide client as it
// is at the time of the call (a new container replaces the client), and
// throws AuthBackendError on failure.
class SupabaseAuthDatasource {
public:
  explicit SupabaseAuthDatasource(QString usersTable = QStringLiteral("users"))
      : usersTable_(std::move(usersTable)) {}

  // The process-wide client; throws when none has been initialised.
  static BackendClient &client();
  static bool hasClient();

  std::optional<AuthUser> sessionUser() const;
  std::optional<AuthSession> session() const;
  // The session user read as a profile record: its JSON with the user
  // metadata laid over it key by key.
  std::optional<UserEntity> currentUser() const;
  static UserEntity userFromAuthUser(const AuthUser &user);
  // "provider" of the session user's application metadata.
  std::optional<QString> provider() const;

  // The one "users" row with this id.
  QCoro::Task<UserEntity> fetchUserRow(QString id) const;
  // Upserts the row, restricted to the session user's own id, and reads the
  // stored row back.
  QCoro::Task<UserEntity> upsertUserRow(Json row, QString sessionUserId) const;
  QCoro::Task<void> updateUserMetadata(Json metadata) const;
  // Whether exactly one "users" row has this address; throws for none or several.
  QCoro::Task<bool> userRowExistsWithEmail(QString email) const;
  QCoro::Task<void> upsertRows(QString table, Json rows) const;

  QCoro::Task<void> signOut() const;
  // The "delete_user" server function, called with the session's token so
  // the server acts only on the caller's own account.
  QCoro::Task<void> deleteAccount() const;
  QCoro::Task<void> requestPasswordReset(QString email) const;
  // Refreshes the session when its access token has expired.
  QCoro::Task<void> refreshSessionIfExpired() const;

  [[nodiscard]] AuthSubscription onAuthStateChange(std::function<void(const AuthState &)> listener) const;

  const QString &usersTable() const { return usersTable_; }

private:
  QString usersTable_;
};

} // namespace zarizo
