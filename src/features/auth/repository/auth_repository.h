#pragma once

#include "features/auth/domain/local_notification_request.h"
#include "features/auth/domain/notification_entity.h"
#include "features/auth/domain/user_entity.h"
#include "features/auth/infrastructure/supabase_auth_datasource.h"
#include "features/auth/repository/user_channel_callbacks.h"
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
  // The accounts connected on this device (the preference controller's);
  // while unset, or answering nothing, every account broadcast is dropped.
  std::function<std::optional<ConnectedAccounts>()> connectedAccounts;
  // Shows a "notification_sent" notification (sendLocalNotificationCore by default).
  std::function<void(LocalNotificationRequest)> showNotification;
  // The folder of cached files (downloaded images, notification pictures)
  // emptied with the database (AppPaths::cache() by default).
  std::function<QString()> cacheFolder;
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
  // onBackendError hears the service's error first when it refused or
  // could not be reached.
  QCoro::Task<Result<Unit>>
  sendPasswordResetEmail(QString email, std::function<void(const BackendError &)> onBackendError = {});

  SupabaseAuthDatasource &datasource() { return *datasource_; }

  // --- realtime channels -----------------------------------------------------
  // Joins the user channel (named by the session user's id) with the row
  // changes of "users", "tasks", "inbox_config" and "message_unread" and the
  // account broadcasts, replacing the channel held before. Signed out it
  // does nothing.
  QCoro::Task<void> attachUserChannelListener(UserChannelCallbacks callbacks);
  // Joins the notification channel of that name for "notification_sent".
  QCoro::Task<void> attachNotiChannelListener(QString name);
  // The realtime connection is open and the channel is held.
  bool isUserListenerConnected() const;
  bool isNotiListenerConnected() const;

  struct ChannelSlots;

  // --- this device's notification row ----------------------------------------
  static constexpr const char *saveNotificationThrottleKey = "save_notification";
  // The row "<userId>-<deviceId>"; Failure::empty "Notification not found"
  // when there is none.
  QCoro::Task<Result<NotificationEntity>> getNotification(QString deviceId, QString userId);
  // Answers the row at once; the write runs through the "save_notification"
  // throttle (now, and once more with the latest row when its 1-second
  // window closes). The write removes only stale rows of the same user that
  // carry this device's token, then upserts the row.
  Result<NotificationEntity> saveNotification(NotificationEntity row);
  // The linked mail and calendar updates also write the per-account
  // choices (label filters, calendar switches), so that a choice reaches
  // the row when it is made rather than at the next full save.
  QCoro::Task<Result<bool>> updateLinkedGmail(QString notificationId, QStringList linkedGmails,
                                              NotificationMap gmailServerCode,
                                              NotificationMap gmailNotificationImage,
                                              NotificationMap showGmailNotification);
  QCoro::Task<Result<bool>> updateLinkedMsMail(QString notificationId, QStringList linkedOutlookMails,
                                               NotificationMap outlookMailServerCode,
                                               NotificationMap outlookMailNotificationImage,
                                               NotificationMap showOutlookMailNotification);
  QCoro::Task<Result<bool>> updateLinkedCalendar(QString notificationId, QStringList linkedGoogleCalendars,
                                                 NotificationMap gcalServerCode,
                                                 NotificationMap gcalNotificationImage,
                                                 NotificationMap showCalendarNotification);
  QCoro::Task<Result<bool>> updateLinkedSlackTeam(QString notificationId, QStringList linkedSlackTeams,
                                                  NotificationMap showSlackNotification,
                                                  NotificationMap slackNotificationImage);
  QCoro::Task<Result<bool>> updateShowTaskNotification(QString notificationId, bool showTaskNotification);

  // The row as it is stored: every server-code value encrypted for the
  // backend; and back (a value that does not decrypt is kept as it is).
  static Json sealedNotificationJson(const NotificationEntity &row);
  static NotificationEntity openedNotification(NotificationEntity row);

private:
  static std::shared_ptr<ChannelSlots> makeChannelSlots();

  std::shared_ptr<SupabaseAuthDatasource> datasource_;
  QStringList tables_;
  std::shared_ptr<ChannelSlots> channels_;
};

extern const Provider<AuthRepository> authRepositoryProvider;

// The keys never written into the auth metadata.
const QStringList &metadataExcludedKeys();

namespace auth_testing {
// Forgets which sign-ins were handled already and any save queued (tests).
void resetAuthRepositoryState();
} // namespace auth_testing

} // namespace zarizo
