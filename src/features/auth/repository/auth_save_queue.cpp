#include "features/auth/repository/auth_save_queue.h"

#include "features/auth/repository/auth_repository.h"
#include "features/common/errors/error_reporting.h"
#include "platform/async/throttle.h"
#include "platform/backend/backend_client.h"

#include <QCoro/QCoroSignal>

namespace zarizo {

namespace {

struct PendingUserSave {
  UserEntity record;
  bool onlyRemote = true;
  std::shared_ptr<UserSaveOutcome> outcome = std::make_shared<UserSaveOutcome>();
};

// The save that the next run will write (process-wide, like the throttle).
std::shared_ptr<PendingUserSave> &pendingSave() {
  static std::shared_ptr<PendingUserSave> pending;
  return pending;
}

// The outcome of the save whose write was started last, until a later one
// starts: a trailing save waits for it, so an older record never lands last.
std::shared_ptr<UserSaveOutcome> &runningSave() {
  static std::shared_ptr<UserSaveOutcome> running;
  return running;
}

Json overlay(Json base, const Json &top) {
  if (!base.is_object())
    base = Json::object();
  for (auto it = top.begin(); it != top.end(); ++it)
    base[it.key()] = it.value();
  return base;
}

QCoro::Task<void> runUserSave(std::shared_ptr<SupabaseAuthDatasource> datasource,
                              std::shared_ptr<PendingUserSave> save,
                              std::shared_ptr<UserSaveOutcome> before) {
  if (before && !before->done()) {
    auto finished = qCoro(before.get(), &UserSaveOutcome::finished);
    co_await finished;
  }
  before.reset();
  std::optional<Result<UserEntity>> result;
  try {
    // A sign-in's saves outlast its container: the next container's client
    // replaces the process-wide one and reads the kept session back
    // meanwhile. A save due then is checked against that session, not
    // against a client that does not know it yet.
    auto settled = BackendClient::settledInstance();
    co_await settled;
    const std::optional<AuthUser> sessionUser = datasource->sessionUser();
    // Checked again now: another user may have signed in since the call.
    if (!sessionUser || sessionUser->id() != save->record.id)
      throw AuthBackendError(QStringLiteral("auth id and user id do not match"));
    const UserEntity current = SupabaseAuthDatasource::userFromAuthUser(*sessionUser);
    const Json recordJson = save->record.toJson();
    Json row = overlay(current.toJson(), recordJson);
    const QString sessionId = sessionUser->id();
    auto upsert = datasource->upsertUserRow(std::move(row), sessionId);
    co_await upsert;
    if (!save->onlyRemote) {
      Json metadata = overlay(sessionUser->userMetadata(), recordJson);
      for (const QString &key : metadataExcludedKeys())
        metadata.erase(key.toStdString());
      auto update = datasource->updateUserMetadata(std::move(metadata));
      co_await update;
    }
    result.emplace(Result<UserEntity>::right(save->record));
  } catch (...) {
    result.emplace(Utils::debugLeft<UserEntity>(std::current_exception()));
  }
  save->outcome->finish(std::move(*result));
}

} // namespace

void UserSaveOutcome::finish(Result<UserEntity> result) {
  result_.emplace(std::move(result));
  Q_EMIT finished();
}

std::shared_ptr<UserSaveOutcome> queueUserSave(std::shared_ptr<SupabaseAuthDatasource> datasource,
                                               UserEntity record, bool onlyRemote) {
  auto &pending = pendingSave();
  if (!pending)
    pending = std::make_shared<PendingUserSave>();
  pending->record = std::move(record);
  pending->onlyRemote = pending->onlyRemote && onlyRemote;
  std::shared_ptr<UserSaveOutcome> outcome = pending->outcome;
  Throttle::instance().run(
      QString::fromLatin1(AuthRepository::saveThrottleKey), AuthRepository::saveWindowMs, [datasource] {
        std::shared_ptr<PendingUserSave> save = std::exchange(pendingSave(), nullptr);
        if (!save)
          return;
        std::shared_ptr<UserSaveOutcome> before = std::exchange(runningSave(), save->outcome);
        // Runs on by itself; its callers wait on the outcome.
        runUserSave(datasource, save, std::move(before));
      });
  return outcome;
}

QCoro::Task<Result<UserEntity>> awaitUserSave(std::shared_ptr<UserSaveOutcome> outcome) {
  if (!outcome->done()) {
    auto finished = qCoro(outcome.get(), &UserSaveOutcome::finished);
    co_await finished;
  }
  Result<UserEntity> result = outcome->result();
  co_return result;
}

namespace auth_testing {
void resetSaveQueue() {
  Throttle::instance().cancel(QString::fromLatin1(AuthRepository::saveThrottleKey));
  pendingSave().reset();
  runningSave().reset();
}
} // namespace auth_testing

} // namespace zarizo

#include "moc_auth_save_queue.cpp"
