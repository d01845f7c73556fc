#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/auth/infrastructure/supabase_auth_datasource.h"
#include "features/common/sample/onboarding_task_content.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class BackendClient;
class LocalDb;

// What the account layer uses outside the backend. Process-wide: every
// repository made by authRepositoryProvider reads it when it acts.
struct AuthRepositoryServices {
  // The local database emptied on sign-out and account deletion (appLocalDb by default).
  std::function<LocalDb &()> localDb;
  // Forgets the account of the platform's Google sign-in, when there is one.
  std::function<QCoro::Task<void>()> disconnectGoogleSignIn;
  // The tasks stored for a new account (afterLoginTasks by default).
  std::function<QList<OnboardingTaskContent>(const QDate &, const QString &)> onboardingTasks;
  // How long after a sign-up the onboarding tasks are stored.
  int onboardingDelayMs = 3000;
};
AuthRepositoryServices &authRepositoryServices();

// The backend side of the auth state: the session user, the auth events,
// the user's "users" row and auth metadata, sign-out and account deletion.
// Operations answer Result values; the ones that catch report through
// Utils::debugLeft.
class AuthRepository {
public:
  static constexpr const char *saveThrottleKey = "update_user";
  static constexpr int saveWindowMs = 1000;

  explicit AuthRepository(std::shared_ptr<SupabaseAuthDatasource> datasource = nullptr);

  const QStringList &tables() const { return tables_; }

  BackendClient *client() const;
  bool hasSession() const;
  std::optional<UserEntity> currentUser() const;
  std::optional<QString> provider() const;

  // Follows the backend's auth events with callback (a user, or nothing
  // when signed out). One listener per process: this replaces the listener
  // that an earlier repository left. The latest event arrives at once.
  void authStateChange(std::function<void(std::optional<UserEntity>)> callback);

  QCoro::Task<Result<UserEntity>> getUser(QString userId);
  // Saves the record (badge 0) into the "users" row and, unless onlyRemote,
  // the auth metadata, through the "update_user" throttle. Answers once the
  // save that carries this record has finished: the record as stored, or the
  // save's failure. A record whose id is not the session user's fails at once.
  QCoro::Task<Result<UserEntity>> updateUser(UserEntity user, bool onlyRemote = false);
  // Signed out, answers false without asking anything.
  QCoro::Task<Result<bool>> checkUserExistByEmail(QString email);
  // Signs out and empties the local database (also when the service could
  // not be told); answers the session user that remains, normally nothing.
  QCoro::Task<Result<std::optional<UserEntity>>> signOut();
  // Deletes the account on the server, then signs out and empties the local
  // database. A refused deletion answers its failure and changes nothing.
  QCoro::Task<Result<Unit>> deleteUser();
  // Refreshes the session when it has expired. Not reported: the caller
  // gets the failure.
  QCoro::Task<Result<Unit>> refreshSession();
  // Logs a failed sign-in and files it; answers the failure.
  Failure onSignInFailed(const QString &error);
  Failure onSignInFailed(const BackendError &error) { return onSignInFailed(error.toString()); }
  // Upserts the rows into "message_member_info" in one call; an empty list
  // sends nothing. Not reported: the caller gets the failure.
  QCoro::Task<Result<bool>> updateMessageInfos(std::vector<Json> rows);
  // Asks the auth service for its recovery mail (it answers alike for
  // unknown addresses; no table is read).
  QCoro::Task<Result<Unit>> sendPasswordResetEmail(QString email);

  SupabaseAuthDatasource &datasource() { return *datasource_; }

private:
  std::shared_ptr<SupabaseAuthDatasource> datasource_;
  QStringList tables_;
};

extern const Provider<AuthRepository> authRepositoryProvider;

// The keys never written into the auth metadata.
const QStringList &metadataExcludedKeys();

namespace auth_testing {
// Forgets which sign-ins were handled already and any save queued (tests).
void resetAuthRepositoryState();
} // namespace auth_testing

} // namespace zarizo
