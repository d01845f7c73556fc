#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/auth/repository/auth_repository.h"
#include "platform/result/result.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace zarizo {

// What the password-reset form shows after asking. The text is the same
// whether or not the address has an account.
struct PasswordResetAnswer {
  bool requested = false;
  QString message;
  // Why it was not requested, when the service refused or did not answer.
  std::optional<BackendError> error;
};

namespace AuthTexts {
inline constexpr const char *passwordResetRequested =
    "If an account exists for this address, a password reset email has been sent.";
inline constexpr const char *passwordResetFailed =
    "The password reset email could not be sent. Please try again.";
inline constexpr const char *accountDeletionFailed =
    "Your account could not be deleted, so you are still signed in. Please try again.";
inline constexpr const char *notSignedIn = "Nobody is signed in.";
} // namespace AuthTexts

// The auth state. Its state is always a user: the signed-in user's record,
// or fakeUser() while nobody is signed in; authStateListenable() follows it.
// Saves answer only after the write finished, and an optimistic change
// whose save failed is taken back.
class AuthController : public Notifier<UserEntity> {
public:
  explicit AuthController(std::shared_ptr<AuthRepository> repository);
  ~AuthController() override;

  AuthRepository &repository() { return *repository_; }

  // Publishes user, or fakeUser() for nothing. A user equal to the state but
  // for its badge changes nothing.
  void updateState(std::optional<UserEntity> user);

  // After the backend accepted a sign-in (sign-in screens).
  QCoro::Task<void> onSignInSuccess();
  // After a failed sign-in or sign-up: logged, filed, and signed out.
  void onSignInFailed(const QString &error);
  void onSignInFailed(const BackendError &error) { onSignInFailed(error.toString()); }

  // Publishes the record and saves it; answers the stored record, or the
  // failure after which the state went back to the last stored record. A
  // record equal to the state answers at once; signed out it answers an
  // unauthorized failure.
  QCoro::Task<Result<UserEntity>> updateUser(UserEntity user, bool onlyRemote = false);
  QCoro::Task<bool> checkUserExistByEmail(QString email);
  // Asks for the recovery mail without looking the address up.
  QCoro::Task<PasswordResetAnswer> sendPasswordResetEmail(QString email);
  QCoro::Task<void> signOut();
  // Deletes the account. On failure the user stays signed in and the
  // failure's message says so.
  QCoro::Task<Result<Unit>> deleteUser();
  void clearBadge();
  QCoro::Task<Result<Unit>> refreshSession();
  QCoro::Task<Result<UserEntity>> updateGmailHistoryId(QMap<QString, QString> historyIds);

  // The user channel's handlers, in this order; returns at once. A changed
  // "users" row updates this state. Signed out it does nothing. Broadcast
  // handlers (3 to 7) get identifiers to refetch, never content.
  void attachUserChannelListener(
      std::function<void(const QString &id)> onInboxConfigDeleted,
      std::function<void(const QString &id)> onTaskDeleted,
      std::function<void(const QString &calendarId)> onGcalChanged,
      std::function<void(const QString &historyId, const QString &email)> onGmailChanged,
      std::function<void(const QString &eventId)> onOutlookCalChanged,
      std::function<void(const QString &messageId, const QString &email, const QString &changeType)>
          onOutlookMailChanged,
      RecordCallback onSlackChanged, RecordCallback onInboxConfigChanged,
      RecordCallback onMessageUnreadChanged, RecordCallback onTaskChanged,
      std::function<void(RealtimeChannel &)> beforeSubscribe = {}, std::function<void()> onRejoined = {});
  // The notification channel of that name (this device's identifier).
  void attachNotiChannelListener(const QString &name);
  bool isUserListenerConnected() const { return repository_->isUserListenerConnected(); }
  bool isNotiListenerConnected() const { return repository_->isNotiListenerConnected(); }

private:
  QCoro::Task<std::optional<UserEntity>> loadUserRow();
  void updateFlag();

  std::shared_ptr<AuthRepository> repository_;
  // The record last known to be stored; a failed save returns to it.
  UserEntity confirmed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<AuthController> authControllerProvider;

} // namespace zarizo
