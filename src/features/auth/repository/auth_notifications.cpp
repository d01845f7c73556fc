// This device's row of "notifications" (AuthRepository).
#include "features/auth/repository/auth_repository.h"

#include "features/common/errors/error_reporting.h"
#include "platform/async/throttle.h"
#include "platform/backend/backend_client.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"

namespace zarizo {

namespace {

const QString kNotifications = QStringLiteral("notifications");

const char *const kNotificationColumns =
    "id, device_id, user_id, platform, fcm_token, apns_token, show_task_notification, "
    "show_calendar_notification, "
    "show_gmail_notification, show_outlook_mail_notification, linked_gmails, linked_google_calendars, "
    "linked_slack_teams, linked_outlook_mails, gmail_server_code, gcal_server_code, slack_server_code, "
    "gmail_notification_image, gcal_notification_image, slack_notification_image, outlook_mail_server_code, "
    "outlook_mail_notification_image";

BackendClient &backend() {
  return SupabaseAuthDatasource::client();
}

template <class T> T orThrow(BackendResult<T> result) {
  if (!result.ok())
    throw AuthBackendError(result.error());
  return std::move(result).value();
}

// Server codes are credentials: they go to the backend only encrypted, in
// the same salted format as the other backend texts the server reads.
Json sealMap(const Json &map) {
  if (!map.is_object())
    return map;
  const QString passphrase = Utils::requireEncryptionPassphrase();
  Json out = Json::object();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->is_null()) {
      out[it.key()] = nullptr;
      continue;
    }
    const QString plain =
        it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    out[it.key()] = Utils::encryptSaltedAes(plain, passphrase).toStdString();
  }
  return out;
}

std::optional<NotificationMap> openMap(const std::optional<NotificationMap> &map) {
  if (!map)
    return map;
  const QString passphrase = Utils::encryptionPassphrase();
  NotificationMap out;
  for (auto it = map->cbegin(); it != map->cend(); ++it) {
    Json value = it.value();
    if (value.is_string() && !passphrase.isEmpty()) {
      try {
        value = Utils::decryptSaltedAes(QString::fromStdString(value.get<std::string>()), passphrase)
                    .toStdString();
      } catch (...) {
        // Written before encryption or by someone else: kept as it is, and
        // encrypted on the next save.
      }
    }
    out.insert(it.key(), value);
  }
  return out;
}

Json listJson(const QStringList &list) {
  Json out = Json::array();
  for (const QString &v : list)
    out.push_back(v.toStdString());
  return out;
}

Json mapJson(const NotificationMap &map) {
  Json out = Json::object();
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    out[it.key().toStdString()] = it.value();
  return out;
}

QCoro::Task<void> writeNotification(NotificationEntity row) {
  try {
    const Json sealed = AuthRepository::sealedNotificationJson(row);
    BackendClient &client = backend();
    const auto session = client.auth().currentSession();
    if (row.fcmToken && session) {
      // Earlier rows of this same user under this device's token; other
      // users' rows are never touched from here.
      auto stale = client.from(kNotifications)
                       .remove()
                       .eq(QStringLiteral("fcm_token"), *row.fcmToken)
                       .eq(QStringLiteral("user_id"), session->user.id())
                       .neq(QStringLiteral("id"), row.id)
                       .execute();
      orThrow(co_await std::move(stale));
    }
    auto upsert = backend().from(kNotifications).upsert(sealed).execute();
    orThrow(co_await std::move(upsert));
  } catch (...) {
    // Nobody waits for this write: it is reported like an uncaught error.
    Utils::debugLeftFailure(std::current_exception());
  }
}

QCoro::Task<Result<bool>> updateColumns(QString notificationId, Json values) {
  std::optional<Result<bool>> result;
  try {
    auto update =
        backend().from(kNotifications).update(values).eq(QStringLiteral("id"), notificationId).execute();
    orThrow(co_await std::move(update));
    result.emplace(Result<bool>::right(true));
  } catch (...) {
    result.emplace(Utils::debugLeft<bool>(std::current_exception()));
  }
  Result<bool> answer = std::move(*result);
  co_return answer;
}

} // namespace

Json AuthRepository::sealedNotificationJson(const NotificationEntity &row) {
  Json json = row.toJson();
  for (const QString &key : NotificationEntity::serverCodeKeys())
    if (json.contains(key.toStdString()))
      json[key.toStdString()] = sealMap(json[key.toStdString()]);
  return json;
}

NotificationEntity AuthRepository::openedNotification(NotificationEntity row) {
  row.gmailServerCode = openMap(row.gmailServerCode);
  row.gcalServerCode = openMap(row.gcalServerCode);
  row.slackServerCode = openMap(row.slackServerCode);
  row.outlookMailServerCode = openMap(row.outlookMailServerCode);
  return row;
}

QCoro::Task<Result<NotificationEntity>> AuthRepository::getNotification(QString deviceId, QString userId) {
  std::optional<Result<NotificationEntity>> result;
  try {
    auto select = backend()
                      .from(kNotifications)
                      .select(QString::fromLatin1(kNotificationColumns))
                      .eq(QStringLiteral("id"), userId + QLatin1Char('-') + deviceId)
                      .maybeSingle();
    const std::optional<BackendJson> row = orThrow(co_await std::move(select));
    if (!row)
      result.emplace(Result<NotificationEntity>::left(
          Failure::empty(StackTrace::current(), QStringLiteral("Notification not found"))));
    else
      result.emplace(
          Result<NotificationEntity>::right(openedNotification(NotificationEntity::fromJson(*row))));
  } catch (...) {
    result.emplace(Utils::debugLeft<NotificationEntity>(std::current_exception()));
  }
  Result<NotificationEntity> answer = std::move(*result);
  co_return answer;
}

Result<NotificationEntity> AuthRepository::saveNotification(NotificationEntity row) {
  const QString key = QString::fromLatin1(saveNotificationThrottleKey);
  auto write = [row] { writeNotification(row); };
  const bool open = Throttle::instance().isOpen(key);
  Throttle::instance().run(key, 1000, write);
  // A first call also writes its row once more when the window closes, so
  // that the trailing write always stores the latest row asked for.
  if (!open)
    Throttle::instance().run(key, 1000, write);
  return Result<NotificationEntity>::right(std::move(row));
}

QCoro::Task<Result<bool>> AuthRepository::updateLinkedGmail(QString notificationId, QStringList linkedGmails,
                                                            NotificationMap gmailServerCode,
                                                            NotificationMap gmailNotificationImage,
                                                            NotificationMap showGmailNotification) {
  Json values = Json::object();
  try {
    values["linked_gmails"] = listJson(linkedGmails);
    values["gmail_server_code"] = sealMap(mapJson(gmailServerCode));
    values["gmail_notification_image"] = mapJson(gmailNotificationImage);
    values["show_gmail_notification"] = mapJson(showGmailNotification);
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
  auto update = updateColumns(notificationId, std::move(values));
  Result<bool> answer = co_await update;
  co_return answer;
}

QCoro::Task<Result<bool>> AuthRepository::updateLinkedMsMail(QString notificationId,
                                                             QStringList linkedOutlookMails,
                                                             NotificationMap outlookMailServerCode,
                                                             NotificationMap outlookMailNotificationImage,
                                                             NotificationMap showOutlookMailNotification) {
  Json values = Json::object();
  try {
    values["linked_outlook_mails"] = listJson(linkedOutlookMails);
    values["outlook_mail_server_code"] = sealMap(mapJson(outlookMailServerCode));
    values["outlook_mail_notification_image"] = mapJson(outlookMailNotificationImage);
    values["show_outlook_mail_notification"] = mapJson(showOutlookMailNotification);
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
  auto update = updateColumns(notificationId, std::move(values));
  Result<bool> answer = co_await update;
  co_return answer;
}

QCoro::Task<Result<bool>> AuthRepository::updateLinkedCalendar(QString notificationId,
                                                               QStringList linkedGoogleCalendars,
                                                               NotificationMap gcalServerCode,
                                                               NotificationMap gcalNotificationImage,
                                                               NotificationMap showCalendarNotification) {
  Json values = Json::object();
  try {
    values["linked_google_calendars"] = listJson(linkedGoogleCalendars);
    values["gcal_server_code"] = sealMap(mapJson(gcalServerCode));
    values["gcal_notification_image"] = mapJson(gcalNotificationImage);
    values["show_calendar_notification"] = mapJson(showCalendarNotification);
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
  auto update = updateColumns(notificationId, std::move(values));
  Result<bool> answer = co_await update;
  co_return answer;
}

QCoro::Task<Result<bool>> AuthRepository::updateLinkedSlackTeam(QString notificationId,
                                                                QStringList linkedSlackTeams,
                                                                NotificationMap showSlackNotification,
                                                                NotificationMap slackNotificationImage) {
  Json values = Json::object();
  values["linked_slack_teams"] = listJson(linkedSlackTeams);
  values["slack_notification_image"] = mapJson(slackNotificationImage);
  values["show_slack_notification"] = mapJson(showSlackNotification);
  auto update = updateColumns(notificationId, std::move(values));
  Result<bool> answer = co_await update;
  co_return answer;
}

QCoro::Task<Result<bool>> AuthRepository::updateShowTaskNotification(QString notificationId,
                                                                     bool showTaskNotification) {
  Json values = Json::object();
  values["show_task_notification"] = showTaskNotification;
  auto update = updateColumns(notificationId, std::move(values));
  Result<bool> answer = co_await update;
  co_return answer;
}

} // namespace zarizo
