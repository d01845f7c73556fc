#include "features/auth/repository/auth_repository.h"

#include "components/controls/network_image/network_image_loader.h"
#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "features/auth/infrastructure/onboarding_task_rows.h"
#include "features/auth/repository/auth_save_queue.h"
#include "features/common/analytics/log_event.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/errors/secret_scrubber.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/host/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcAuth, "zarizo.auth")

void logAuthWarning(const QString &text) {
  qCWarning(lcAuth).noquote() << scrubSecrets(text);
}

// The one auth-event listener of the process. Never destroyed: it may
// outlive every client and container.
AuthSubscription &listenerSlot() {
  static auto *slot = new AuthSubscription();
  return *slot;
}

// Which sign-in the sign-in steps (row save, analytics, onboarding tasks)
// last ran for. A listener built later gets the same sign-in again as the
// latest event; the steps must not run twice for it.
QString &handledSignIn() {
  static QString key;
  return key;
}

QString signInKey(const AuthUser &user) {
  return user.id() + QLatin1Char('|') + user.lastSignInAt().value_or(QString());
}

// Whole seconds between creation and last sign-in; nullopt when either is missing.
std::optional<qint64> secondsToFirstSignIn(const AuthUser &user) {
  const auto created = user.createdAt();
  const auto lastSignIn = user.lastSignInAt();
  if (!created || !lastSignIn)
    return std::nullopt;
  const QDateTime a = QDateTime::fromString(*created, Qt::ISODateWithMs);
  const QDateTime b = QDateTime::fromString(*lastSignIn, Qt::ISODateWithMs);
  if (!a.isValid() || !b.isValid())
    return std::nullopt;
  return (b.toMSecsSinceEpoch() - a.toMSecsSinceEpoch()) / 1000;
}

QCoro::Task<void> storeOnboardingTasks(std::shared_ptr<SupabaseAuthDatasource> datasource, QString userId) {
  try {
    const AuthRepositoryServices services = authRepositoryServices();
    const QList<OnboardingTaskContent> tasks = services.onboardingTasks(QDate::currentDate(), userId);
    Json rows = onboardingTaskRows(tasks);
    DelayAwaiter pause = delay(services.onboardingDelayMs);
    co_await pause;
    // The account may have gone in the meantime.
    const auto user = datasource->sessionUser();
    if (!user || user->id() != userId)
      co_return;
    auto upsert = datasource->upsertRows(QStringLiteral("tasks"), std::move(rows));
    co_await upsert;
  } catch (...) {
    Utils::debugLeft<Unit>(std::current_exception());
  }
}

// What the folder holds goes; the folder itself stays.
bool emptyFolder(const QString &folder) {
  if (folder.isEmpty())
    return true;
  bool removed = true;
  const QDir dir(folder);
  for (const QFileInfo &entry :
       dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.isDir() && !entry.isSymLink())
      removed = QDir(entry.absoluteFilePath()).removeRecursively() && removed;
    else
      removed = QFile::remove(entry.absoluteFilePath()) && removed;
  }
  return removed;
}

QCoro::Task<void> clearLocalData() {
  AuthRepositoryServices services = authRepositoryServices();
  LocalDb &db = services.localDb();
  auto clear = db.clear();
  co_await clear;
  // Pictures of the last user's mails and chats are theirs too.
  NetworkImageLoader::instance().clearMemory();
  const QString folder = services.cacheFolder ? services.cacheFolder() : QString();
  QFuture<bool> emptying = QtConcurrent::run(emptyFolder, folder);
  if (!co_await emptying)
    qWarning("auth: some cached files could not be removed at sign-out");
}

QCoro::Task<void> disconnectGoogle() {
  AuthRepositoryServices services = authRepositoryServices();
  if (!services.disconnectGoogleSignIn)
    co_return;
  auto disconnect = services.disconnectGoogleSignIn();
  co_await disconnect;
}

// The steps of a sign-in: save the session user's fields, tell sign-up from
// log-in, and give a new account its onboarding tasks.
QCoro::Task<void> runSignInSteps(std::shared_ptr<SupabaseAuthDatasource> datasource, AuthUser user) {
  const UserEntity entity = SupabaseAuthDatasource::userFromAuthUser(user);
  {
    auto save = queueUserSave(datasource, userWithBadge(entity, 0), false);
    Q_UNUSED(save);
  }
  const std::optional<qint64> seconds = secondsToFirstSignIn(user);
  if (!seconds)
    co_return;
  const bool signUp = *seconds < 10;
  const QString provider = user.provider().value_or(QStringLiteral("email"));
  logAnalyticsEvent((signUp ? QStringLiteral("signup_") : QStringLiteral("login_")) + provider +
                        QStringLiteral("_success"),
                    Json::object(), user.id());
  if (!signUp)
    co_return;
  auto store = storeOnboardingTasks(datasource, user.id());
  co_await store;
}

QCoro::Task<void> onSignedOutEvent(std::function<void(std::optional<UserEntity>)> callback, bool live) {
  if (live) {
    logAnalyticsEvent(QStringLiteral("sign_out"));
    // However the session ended (also a refresh the service refused), the
    // previous user's cache goes before anyone reads it as signed out.
    try {
      auto clear = clearLocalData();
      co_await clear;
    } catch (...) {
      Utils::debugLeft<Unit>(std::current_exception());
    }
  }
  callback(std::nullopt);
}

} // namespace

AuthRepositoryServices &authRepositoryServices() {
  static AuthRepositoryServices services{
      []() -> LocalDb & { return appLocalDb(); },
      nullptr,
      [](const QDate &date, const QString &owner) { return afterLoginTasks(date, owner); },
      3000,
      nullptr,
      nullptr,
      [] { return AppPaths::cache(); },
  };
  return services;
}

const QStringList &metadataExcludedKeys() {
  static const QStringList keys{
      QStringLiteral("mail_signatures"),
      QStringLiteral("default_signatures"),
      QStringLiteral("badge"),
      QStringLiteral("calendar_o_auths"),
      QStringLiteral("mail_o_auths"),
      QStringLiteral("calendars"),
      QStringLiteral("excluded_calendar_ids"),
      QStringLiteral("mail_inbox_filter_types"),
      QStringLiteral("mail_inbox_filter_label_ids"),
      QStringLiteral("message_dm_inbox_filter_types"),
      QStringLiteral("message_channel_inbox_filter_types"),
  };
  return keys;
}

AuthRepository::AuthRepository(std::shared_ptr<SupabaseAuthDatasource> datasource)
    : datasource_(datasource ? std::move(datasource) : std::make_shared<SupabaseAuthDatasource>()),
      tables_{QStringLiteral("users"),          QStringLiteral("notifications"),
              QStringLiteral("tasks"),          QStringLiteral("inbox_config"),
              QStringLiteral("message_unread"), QStringLiteral("message_member_info")},
      channels_(makeChannelSlots()) {}

BackendClient *AuthRepository::client() const {
  return BackendClient::instance();
}

bool AuthRepository::hasSession() const {
  return datasource_->session().has_value();
}

std::optional<UserEntity> AuthRepository::currentUser() const {
  return datasource_->currentUser();
}

std::optional<QString> AuthRepository::provider() const {
  return datasource_->provider();
}

void AuthRepository::authStateChange(std::function<void(std::optional<UserEntity>)> callback) {
  listenerSlot().cancel();
  if (!SupabaseAuthDatasource::hasClient())
    return;
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  // The first event a listener gets may be the replay of an older one.
  auto replayPending =
      std::make_shared<bool>(SupabaseAuthDatasource::client().auth().latestState().has_value());
  listenerSlot() =
      datasource->onAuthStateChange([datasource, callback, replayPending](const AuthState &state) {
        const bool replay = std::exchange(*replayPending, false);
        switch (state.event) {
        case AuthChangeEvent::initialSession:
          callback(datasource->currentUser());
          break;
        case AuthChangeEvent::signedIn: {
          const std::optional<AuthUser> user =
              state.session ? std::optional<AuthUser>(state.session->user) : datasource->sessionUser();
          callback(user ? std::optional<UserEntity>(SupabaseAuthDatasource::userFromAuthUser(*user))
                        : std::nullopt);
          if (!user)
            break;
          const QString key = signInKey(*user);
          if (handledSignIn() == key)
            break;
          handledSignIn() = key;
          runSignInSteps(datasource, *user);
          break;
        }
        case AuthChangeEvent::signedOut:
          onSignedOutEvent(callback, !replay);
          break;
        case AuthChangeEvent::userDeleted:
          callback(std::nullopt);
          break;
        case AuthChangeEvent::tokenRefreshed:
        case AuthChangeEvent::userUpdated:
        case AuthChangeEvent::passwordRecovery:
        case AuthChangeEvent::mfaChallengeVerified:
          // Nothing changes for these; but when one is all a new listener gets,
          // it stands for the session as it is now.
          if (replay)
            callback(datasource->currentUser());
          break;
        }
      });
}

QCoro::Task<Result<UserEntity>> AuthRepository::getUser(QString userId) {
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  std::optional<Result<UserEntity>> result;
  try {
    auto fetch = datasource->fetchUserRow(userId);
    UserEntity row = co_await fetch;
    result.emplace(Result<UserEntity>::right(std::move(row)));
  } catch (...) {
    result.emplace(Utils::debugLeft<UserEntity>(std::current_exception()));
  }
  Result<UserEntity> answer = std::move(*result);
  co_return answer;
}

QCoro::Task<Result<UserEntity>> AuthRepository::updateUser(UserEntity user, bool onlyRemote) {
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  std::shared_ptr<UserSaveOutcome> outcome;
  std::optional<Result<UserEntity>> early;
  try {
    // A client that a new container just made is still reading its stored session.
    auto ready = BackendClient::settledInstance();
    co_await ready;
    const auto sessionUser = datasource->sessionUser();
    if (!sessionUser || sessionUser->id() != user.id)
      throw AuthBackendError(QStringLiteral("auth id and user id do not match"));
    outcome = queueUserSave(datasource, userWithBadge(user, 0), onlyRemote);
  } catch (...) {
    early.emplace(Utils::debugLeft<UserEntity>(std::current_exception()));
  }
  if (early) {
    Result<UserEntity> answer = std::move(*early);
    co_return answer;
  }
  auto wait = awaitUserSave(outcome);
  Result<UserEntity> answer = co_await wait;
  co_return answer;
}

QCoro::Task<Result<bool>> AuthRepository::checkUserExistByEmail(QString email) {
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  // Signed out there is nobody whose rows may be read.
  if (!datasource->session())
    co_return Result<bool>::right(false);
  std::optional<Result<bool>> result;
  try {
    auto lookup = datasource->userRowExistsWithEmail(email);
    const bool exists = co_await lookup;
    result.emplace(Result<bool>::right(exists));
  } catch (...) {
    result.emplace(Utils::debugLeft<bool>(std::current_exception()));
  }
  Result<bool> answer = std::move(*result);
  co_return answer;
}

QCoro::Task<Result<std::optional<UserEntity>>> AuthRepository::signOut() {
  using Answer = Result<std::optional<UserEntity>>;
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  std::exception_ptr error;
  try {
    auto signOut = datasource->signOut();
    co_await signOut;
  } catch (...) {
    error = std::current_exception();
  }
  // Emptied even when the service could not be told: the next user must
  // find nothing of this one.
  try {
    auto clear = clearLocalData();
    co_await clear;
  } catch (...) {
    if (!error)
      error = std::current_exception();
  }
  try {
    auto disconnect = disconnectGoogle();
    co_await disconnect;
  } catch (...) {
    if (!error)
      error = std::current_exception();
  }
  if (error) {
    Answer answer = Utils::debugLeft<std::optional<UserEntity>>(error);
    co_return answer;
  }
  Answer answer = Answer::right(datasource->currentUser());
  co_return answer;
}

QCoro::Task<Result<Unit>> AuthRepository::deleteUser() {
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  std::exception_ptr refused;
  try {
    auto remove = datasource->deleteAccount();
    co_await remove;
  } catch (...) {
    refused = std::current_exception();
  }
  if (refused) {
    Result<Unit> answer = Utils::debugLeft<Unit>(refused);
    co_return answer;
  }
  // The account is gone: whatever fails from here on, this device signs
  // out and forgets it.
  auto signOut = this->signOut();
  const Result<std::optional<UserEntity>> signedOut = co_await signOut;
  Q_UNUSED(signedOut);
  co_return Result<Unit>::right(Unit{});
}

QCoro::Task<Result<Unit>> AuthRepository::refreshSession() {
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  std::optional<Result<Unit>> result;
  try {
    auto refresh = datasource->refreshSessionIfExpired();
    co_await refresh;
    result.emplace(Result<Unit>::right(Unit{}));
  } catch (const std::exception &e) {
    result.emplace(
        Result<Unit>::left(Failure::badRequest(StackTrace::current(), QString::fromUtf8(e.what()))));
  }
  Result<Unit> answer = std::move(*result);
  co_return answer;
}

Failure AuthRepository::onSignInFailed(const QString &error) {
  try {
    throw AuthBackendError(error);
  } catch (...) {
    return Utils::debugLeftFailure(std::current_exception());
  }
}

QCoro::Task<Result<bool>> AuthRepository::updateMessageInfos(std::vector<Json> rows) {
  if (rows.empty())
    co_return Result<bool>::right(true);
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  Json body = Json::array();
  for (Json &row : rows)
    body.push_back(std::move(row));
  std::optional<Result<bool>> result;
  try {
    auto upsert = datasource->upsertRows(QStringLiteral("message_member_info"), std::move(body));
    co_await upsert;
    result.emplace(Result<bool>::right(true));
  } catch (const std::exception &e) {
    result.emplace(
        Result<bool>::left(Failure::badRequest(StackTrace::current(), QString::fromUtf8(e.what()))));
  }
  Result<bool> answer = std::move(*result);
  co_return answer;
}

QCoro::Task<Result<Unit>>
AuthRepository::sendPasswordResetEmail(QString email,
                                       std::function<void(const BackendError &)> onBackendError) {
  std::shared_ptr<SupabaseAuthDatasource> datasource = datasource_;
  std::exception_ptr error;
  try {
    auto request = datasource->requestPasswordReset(email.trimmed());
    co_await request;
  } catch (const AuthBackendError &e) {
    error = std::current_exception();
    if (onBackendError)
      onBackendError(e.error());
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    logAuthWarning(QStringLiteral("the password reset request failed: ") + Utils::errorText(error));
    Result<Unit> answer =
        Result<Unit>::left(Failure::badRequest(StackTrace::current(), Utils::errorText(error)));
    co_return answer;
  }
  co_return Result<Unit>::right(Unit{});
}

const Provider<AuthRepository> authRepositoryProvider(
    "authRepositoryProvider", [](Ref &) { return std::make_shared<AuthRepository>(); }, true);

namespace auth_testing {
void resetAuthRepositoryState() {
  listenerSlot().cancel();
  handledSignIn().clear();
  resetSaveQueue();
}
} // namespace auth_testing

} // namespace zarizo
