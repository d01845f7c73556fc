/*
 * Holds the current user as observable state and keeps it in step with the session, the stored row
 * and the user channel. Changes are published first and saved afterwards; confirmed_ remembers the
 * record to return to when a save fails. The work runs in coroutines that can outlast the
 * controller, so they copy the repository pointer and, where they touch members after a wait, the
 * alive_ flag, which they test before doing so. The signed-in flag is separate from the state and
 * is set by updateFlag(), which has to follow updateState() to see the new user.
 */
#include "features/auth/application/auth_controller.h"

#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/analytics/log_event.h"
#include "platform/backend/backend_client.h"

namespace zarizo {

namespace {

// Sets the badge to a fixed 0 so that two records can be compared with the badge left out.
UserEntity withoutBadge(const UserEntity &user) {
  return userWithBadge(user, 0);
}

bool sameButBadge(const UserEntity &a, const UserEntity &b) {
  return withoutBadge(a) == withoutBadge(b);
}

// The flag outlives the controller while any of its coroutines still holds
// a copy, so an expired pointer alone does not tell a destroyed controller:
// the flag's value does.
bool controllerAlive(const std::weak_ptr<bool> &alive) {
  const std::shared_ptr<bool> flag = alive.lock();
  return flag && *flag;
}

} // namespace

// The base class is initialised before repository_, so currentUser() is read before the pointer is
// moved away. The listener holds the flag weakly because the repository is shared and may outlive
// this object.
AuthController::AuthController(std::shared_ptr<AuthRepository> repository)
    : Notifier<UserEntity>(repository->currentUser().value_or(fakeUser())),
      repository_(std::move(repository)) {
  confirmed_ = state();
  std::weak_ptr<bool> alive = alive_;
  repository_->authStateChange([this, alive](std::optional<UserEntity> user) {
    if (!controllerAlive(alive))
      return;
    updateState(std::move(user));
    updateFlag();
  });
  // Started, not awaited: the stored row replaces the session's copy when it arrives.
  loadUserRow();
}

// Coroutines still waiting hold their own copy of the flag, so clearing its value is what tells
// them not to touch the members again.
AuthController::~AuthController() {
  *alive_ = false;
}

// Within one account confirmed_ stays as it is, because the new state may be an unsaved change
// that has to be undone later. It is replaced here on sign-out or when the id changes, so a failed
// save cannot bring back a previous account's record.
void AuthController::updateState(std::optional<UserEntity> user) {
  if (!user) {
    confirmed_ = fakeUser();
    setState(fakeUser());
    return;
  }
  // With a badge-only difference, listeners are not notified and state() keeps its old badge
  // number.
  if (sameButBadge(*user, state()))
    return;
  // Another account: what was known stored belongs to the previous one.
  if (user->id != confirmed_.id)
    confirmed_ = *user;
  setState(std::move(*user));
}

void AuthController::updateFlag() {
  authStateListenable().setValue(state().isSignedIn());
}

// Fetches the stored row for the session's user and makes it the state. Without a session, or when
// the fetch fails, it answers nothing and leaves the state as it was.
QCoro::Task<std::optional<UserEntity>> AuthController::loadUserRow() {
  auto alive = alive_;
  std::shared_ptr<AuthRepository> repository = repository_;
  const std::optional<UserEntity> sessionUser = repository->currentUser();
  if (!sessionUser)
    co_return std::nullopt;
  auto fetch = repository->getUser(sessionUser->id);
  const Result<UserEntity> row = co_await fetch;
  if (!*alive || row.isLeft())
    co_return std::nullopt;
  UserEntity stored = row.value();
  // Set before updateUser() so that, if writing the row back fails, the state returns to this
  // fetched row and not to the older session copy.
  confirmed_ = stored;
  // Publishes the row and writes it back (its metadata included); the
  // load itself does not wait for that write.
  updateUser(stored);
  co_return stored;
}

QCoro::Task<void> AuthController::onSignInSuccess() {
  auto alive = alive_;
  tabNotifier().setValue(TabType::home);
  auto load = loadUserRow();
  co_await load;
  if (!*alive)
    co_return;
  // updateUser() publishes before its first wait, so a row that was loaded is already in state()
  // here. If the load failed and the placeholder is still the state, no analytics profile is set.
  const UserEntity user = state();
  if (user.isSignedIn())
    setAnalyticsUserProfile(user.id, user.email);
  updateFlag();
}

void AuthController::onSignInFailed(const QString &error) {
  repository_->onSignInFailed(error);
  updateState(std::nullopt);
  updateFlag();
}

// Publishes the record at once, then waits for the save. The record is taken by value because it
// has to live in the coroutine across that wait, where a caller's reference could be gone.
QCoro::Task<Result<UserEntity>> AuthController::updateUser(UserEntity user, bool onlyRemote) {
  auto alive = alive_;
  std::shared_ptr<AuthRepository> repository = repository_;
  if (!repository->hasSession())
    co_return Result<UserEntity>::left(
        Failure::unauthorized(StackTrace::current(), QString::fromUtf8(AuthTexts::notSignedIn)));
  // This comparison includes the badge, unlike the one in updateState(). A badge-only change
  // therefore passes on to the save although it is not published.
  if (user == state()) {
    UserEntity same = state();
    co_return Result<UserEntity>::right(std::move(same));
  }
  updateState(user);
  auto save = repository->updateUser(user, onlyRemote);
  Result<UserEntity> result = co_await save;
  if (!*alive)
    co_return result;
  // A failed save is undone only while the state is still the record this call published. If A is
  // published, then B, and A's save fails, B stays; after a switch of account nothing is rolled
  // back either.
  if (result.isRight()) {
    confirmed_ = result.value();
  } else if (sameButBadge(state(), user) && confirmed_.id == state().id) {
    // The change never reached the backend: show what is stored again.
    setState(confirmed_);
  }
  co_return result;
}

// A failed lookup answers false, the same as an address without an account.
QCoro::Task<bool> AuthController::checkUserExistByEmail(QString email) {
  std::shared_ptr<AuthRepository> repository = repository_;
  auto lookup = repository->checkUserExistByEmail(email);
  const Result<bool> exists = co_await lookup;
  co_return exists.isRight() && exists.value();
}

QCoro::Task<PasswordResetAnswer> AuthController::sendPasswordResetEmail(QString email) {
  std::shared_ptr<AuthRepository> repository = repository_;
  // The slot is shared with the callback, so it stays valid however long the repository keeps that
  // callback. It remains empty if no backend error is reported.
  auto error = std::make_shared<std::optional<BackendError>>();
  auto request = repository->sendPasswordResetEmail(email, [error](const BackendError &e) { *error = e; });
  const Result<Unit> sent = co_await request;
  PasswordResetAnswer answer;
  if (sent.isLeft())
    answer.error = *error;
  answer.requested = sent.isRight();
  answer.message =
      QString::fromUtf8(sent.isRight() ? AuthTexts::passwordResetRequested : AuthTexts::passwordResetFailed);
  co_return answer;
}

QCoro::Task<void> AuthController::signOut() {
  auto alive = alive_;
  std::shared_ptr<AuthRepository> repository = repository_;
  auto signOut = repository->signOut();
  const Result<std::optional<UserEntity>> remaining = co_await signOut;
  if (!*alive)
    co_return;
  // The repository may answer with a user who remains, who then becomes the state. A failure is
  // treated like nobody remaining and publishes the placeholder.
  updateState(remaining.isRight() ? remaining.value() : std::nullopt);
  updateFlag();
}

QCoro::Task<Result<Unit>> AuthController::deleteUser() {
  auto alive = alive_;
  std::shared_ptr<AuthRepository> repository = repository_;
  // Copied before the wait, because the auth listener may already have replaced the state by the
  // time the deletion finishes, and the id is needed for the analytics event.
  const UserEntity user = state();
  if (!user.isSignedIn())
    co_return Result<Unit>::left(
        Failure::unauthorized(StackTrace::current(), QString::fromUtf8(AuthTexts::notSignedIn)));
  auto remove = repository->deleteUser();
  const Result<Unit> deleted = co_await remove;
  if (deleted.isLeft())
    // Nothing was deleted: the user stays signed in, and is told so.
    co_return Result<Unit>::left(
        deleted.failure().copyWith(QString::fromUtf8(AuthTexts::accountDeletionFailed)));
  // The session is gone by now, so the user is named explicitly.
  logAnalyticsEvent(QStringLiteral("delete_account"), Json::object(), user.id);
  // The deletion counts and is logged even if the controller has gone meanwhile; only the state
  // change depends on it being alive.
  if (*alive) {
    updateState(std::nullopt);
    updateFlag();
  }
  co_return Result<Unit>::right(Unit{});
}

// Saves a zero badge with onlyRemote set. If the badge is already 0, updateUser() finds an equal
// record and writes nothing.
void AuthController::clearBadge() {
  if (!state().isSignedIn() || !repository_->hasSession())
    return;
  // Not waited for.
  updateUser(userWithBadge(state(), 0), true);
}

// Having no session counts as success: there is nothing to refresh.
QCoro::Task<Result<Unit>> AuthController::refreshSession() {
  std::shared_ptr<AuthRepository> repository = repository_;
  if (!repository->hasSession())
    co_return Result<Unit>::right(Unit{});
  auto refresh = repository->refreshSession();
  Result<Unit> result = co_await refresh;
  co_return result;
}

QCoro::Task<Result<UserEntity>> AuthController::updateGmailHistoryId(QMap<QString, QString> historyIds) {
  if (!state().isSignedIn() || !repository_->hasSession())
    co_return Result<UserEntity>::left(
        Failure::unauthorized(StackTrace::current(), QString::fromUtf8(AuthTexts::notSignedIn)));
  // New entries are laid over the known ones, so accounts not named in the call keep theirs: {a:
  // 1, b: 2} with {b: 3} gives {a: 1, b: 3}. If nothing differs, updateUser() answers without a
  // write.
  QMap<QString, QString> merged = state().lastGmailHistoryIds.value_or(QMap<QString, QString>());
  for (auto it = historyIds.cbegin(); it != historyIds.cend(); ++it)
    merged.insert(it.key(), it.value());
  UserEntity::Changes changes;
  changes.lastGmailHistoryIds = merged;
  UserEntity next = state().copyWith(changes);
  auto save = updateUser(std::move(next));
  Result<UserEntity> result = co_await save;
  co_return result;
}

void AuthController::attachUserChannelListener(
    std::function<void(const QString &)> onInboxConfigDeleted,
    std::function<void(const QString &)> onTaskDeleted, std::function<void(const QString &)> onGcalChanged,
    std::function<void(const QString &, const QString &)> onGmailChanged,
    std::function<void(const QString &)> onOutlookCalChanged,
    std::function<void(const QString &, const QString &, const QString &)> onOutlookMailChanged,
    RecordCallback onSlackChanged, RecordCallback onInboxConfigChanged, RecordCallback onMessageUnreadChanged,
    RecordCallback onTaskChanged, std::function<void(RealtimeChannel &)> beforeSubscribe,
    std::function<void()> onRejoined) {
  if (!repository_->hasSession())
    return;
  UserChannelCallbacks callbacks;
  callbacks.onInboxConfigDeleted = std::move(onInboxConfigDeleted);
  callbacks.onTaskDeleted = std::move(onTaskDeleted);
  callbacks.onGcalChanged = std::move(onGcalChanged);
  callbacks.onGmailChanged = std::move(onGmailChanged);
  callbacks.onOutlookCalChanged = std::move(onOutlookCalChanged);
  callbacks.onOutlookMailChanged = std::move(onOutlookMailChanged);
  callbacks.onSlackChanged = std::move(onSlackChanged);
  // The caller's handlers are passed on untouched. The user-row handler is the controller's own
  // and captures this, so it needs the alive check.
  std::weak_ptr<bool> alive = alive_;
  callbacks.onUserChanged = [this, alive](const UserEntity &user) {
    if (controllerAlive(alive))
      updateState(user);
  };
  callbacks.onInboxConfigChanged = std::move(onInboxConfigChanged);
  callbacks.onMessageUnreadChanged = std::move(onMessageUnreadChanged);
  callbacks.onTaskChanged = std::move(onTaskChanged);
  callbacks.beforeSubscribe = std::move(beforeSubscribe);
  callbacks.onRejoined = std::move(onRejoined);
  // Not waited for.
  repository_->attachUserChannelListener(std::move(callbacks));
}

void AuthController::attachNotiChannelListener(const QString &name) {
  if (!repository_->hasSession())
    return;
  repository_->attachNotiChannelListener(name);
}

const Provider<AuthController> authControllerProvider(
    "authControllerProvider",
    [](Ref &ref) { return std::make_shared<AuthController>(ref.read(authRepositoryProvider)); }, true);

namespace {
const bool g_authRegistered = [] {
  registerContainerInitializer([](ProviderContainer &container) {
    // The client is looked up at each call, so the id follows the current session. After an
    // account deletion it yields none, which is why deleteUser() passes the id itself.
    Analytics::setSessionUserIdSource([]() -> std::optional<QString> {
      BackendClient *client = BackendClient::instance();
      if (!client)
        return std::nullopt;
      const auto user = client->auth().currentUser();
      return user ? std::optional<QString>(user->id()) : std::nullopt;
    });
    // The auth state exists from the container's start and lives as long.
    auto subscription = std::make_shared<Subscription>(
        container.listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {}));
    // The capture keeps the subscription, and with it the listening on the controller, until the
    // container is disposed.
    container.onDispose([subscription] { subscription->cancel(); });
  });
  return true;
}();
} // namespace

} // namespace zarizo
