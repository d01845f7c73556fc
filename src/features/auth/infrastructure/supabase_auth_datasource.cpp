#include "features/auth/infrastructure/supabase_auth_datasource.h"

#include "features/common/errors/secret_scrubber.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"

#include <QLoggingCategory>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcAuthData, "zarizo.auth")

void logUnreadableSessionUser(const QString &why) {
  qCWarning(lcAuthData).noquote() << "the session user does not read as a profile:" << scrubSecrets(why);
}

[[noreturn]] void fail(const BackendError &error) {
  throw AuthBackendError(error);
}

UserEntity readRow(const BackendJson &row) {
  try {
    return UserEntity::fromJson(row);
  } catch (const std::exception &e) {
    throw AuthBackendError(QStringLiteral("the stored user row does not read: ") +
                           QString::fromUtf8(e.what()));
  }
}

} // namespace

UserEntity userWithBadge(const UserEntity &user, int badge) {
  UserEntity::Changes changes;
  changes.badge = badge;
  return user.copyWith(changes);
}

AuthBackendError::AuthBackendError(const BackendError &error)
    : std::runtime_error(scrubSecrets(error.toString()).toStdString()), error_(error) {}

AuthBackendError::AuthBackendError(const QString &message)
    : std::runtime_error(scrubSecrets(message).toStdString()),
      error_(BackendError::make(0, QStringLiteral("auth_error"), message)) {}

BackendClient &SupabaseAuthDatasource::client() {
  BackendClient *c = BackendClient::instance();
  if (!c)
    throw AuthBackendError(QStringLiteral("the backend client is not ready"));
  return *c;
}

bool SupabaseAuthDatasource::hasClient() {
  return BackendClient::instance() != nullptr;
}

std::optional<AuthUser> SupabaseAuthDatasource::sessionUser() const {
  BackendClient *c = BackendClient::instance();
  return c ? c->auth().currentUser() : std::nullopt;
}

std::optional<AuthSession> SupabaseAuthDatasource::session() const {
  BackendClient *c = BackendClient::instance();
  return c ? c->auth().currentSession() : std::nullopt;
}

UserEntity SupabaseAuthDatasource::userFromAuthUser(const AuthUser &user) {
  Json merged = user.json();
  const Json metadata = user.userMetadata();
  for (auto it = metadata.begin(); it != metadata.end(); ++it)
    merged[it.key()] = it.value();
  try {
    return UserEntity::fromJson(merged);
  } catch (const std::exception &e) {
    logUnreadableSessionUser(QString::fromUtf8(e.what()));
  }
  // Metadata written by another client may not fit; the account itself still does.
  try {
    return UserEntity::fromJson(user.json());
  } catch (const std::exception &e) {
    logUnreadableSessionUser(QString::fromUtf8(e.what()));
  }
  UserEntity minimal;
  minimal.id = user.id();
  minimal.email = user.email();
  return minimal;
}

std::optional<UserEntity> SupabaseAuthDatasource::currentUser() const {
  const auto user = sessionUser();
  if (!user)
    return std::nullopt;
  return userFromAuthUser(*user);
}

std::optional<QString> SupabaseAuthDatasource::provider() const {
  const auto user = sessionUser();
  return user ? user->provider() : std::nullopt;
}

QCoro::Task<UserEntity> SupabaseAuthDatasource::fetchUserRow(QString id) const {
  auto query = client().from(usersTable_);
  query.select().eq(QStringLiteral("id"), id);
  auto task = query.single();
  const BackendResult<BackendJson> row = co_await task;
  if (!row)
    fail(row.error());
  co_return readRow(*row);
}

QCoro::Task<UserEntity> SupabaseAuthDatasource::upsertUserRow(Json row, QString sessionUserId) const {
  auto query = client().from(usersTable_);
  query.upsert(std::move(row)).eq(QStringLiteral("id"), sessionUserId).select();
  auto task = query.single();
  const BackendResult<BackendJson> stored = co_await task;
  if (!stored)
    fail(stored.error());
  co_return readRow(*stored);
}

QCoro::Task<void> SupabaseAuthDatasource::updateUserMetadata(Json metadata) const {
  UserAttributes attributes;
  attributes.data = std::move(metadata);
  auto task = client().auth().updateUser(std::move(attributes));
  const BackendResult<AuthUser> result = co_await task;
  if (!result)
    fail(result.error());
}

QCoro::Task<bool> SupabaseAuthDatasource::userRowExistsWithEmail(QString email) const {
  auto query = client().from(usersTable_);
  query.select(QStringLiteral("id")).eq(QStringLiteral("email"), email);
  auto task = query.single();
  const BackendResult<BackendJson> row = co_await task;
  if (!row)
    fail(row.error());
  co_return true;
}

QCoro::Task<void> SupabaseAuthDatasource::upsertRows(QString table, Json rows) const {
  auto query = client().from(table);
  query.upsert(std::move(rows));
  auto task = query.execute();
  const BackendResult<BackendJson> result = co_await task;
  if (!result)
    fail(result.error());
}

QCoro::Task<void> SupabaseAuthDatasource::signOut() const {
  auto task = client().auth().signOut();
  const BackendResult<void> result = co_await task;
  if (!result)
    fail(result.error());
}

QCoro::Task<void> SupabaseAuthDatasource::deleteAccount() const {
  BackendClient &c = client();
  const auto user = c.auth().currentUser();
  // Without a session the call would go out with the anon key alone.
  if (!user)
    fail(BackendError::sessionMissing());
  BackendJson body = BackendJson::object();
  body["from_id"] = user->id().toStdString();
  std::optional<BackendJson> payload = std::move(body);
  auto task = c.invokeFunction(QStringLiteral("delete_user"), std::move(payload));
  const BackendResult<FunctionResponse> result = co_await task;
  if (!result)
    fail(result.error());
}

QCoro::Task<void> SupabaseAuthDatasource::requestPasswordReset(QString email) const {
  auto task = client().auth().resetPasswordForEmail(email);
  const BackendResult<void> result = co_await task;
  if (!result)
    fail(result.error());
}

QCoro::Task<void> SupabaseAuthDatasource::refreshSessionIfExpired() const {
  BackendClient &c = client();
  const auto current = c.auth().currentSession();
  if (!current || !current->isExpired(Clock::instance().nowMs()))
    co_return;
  auto task = c.auth().refreshSession();
  const BackendResult<AuthSession> result = co_await task;
  if (!result)
    fail(result.error());
}

AuthSubscription
SupabaseAuthDatasource::onAuthStateChange(std::function<void(const AuthState &)> listener) const {
  return client().auth().onAuthStateChange(std::move(listener));
}

} // namespace zarizo
