#pragma once

#include "platform/json/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// A JSON map of the device row: text keys, values of any JSON kind.
using NotificationMap = QMap<QString, Json>;

// This device's row of the backend table "notifications": which connected
// accounts the notification server watches for this device, what it needs
// to act for them, the pictures and the per-device filters, and the name
// of the realtime channel ("fcm_token") on which it reaches the device.
struct NotificationEntity {
  QString id; // user id + "-" + device identifier
  QString deviceId;
  QString userId;
  std::optional<QString> platform;
  std::optional<QString> fcmToken;
  std::optional<QString> apnsToken;
  std::optional<bool> showTaskNotification;
  std::optional<NotificationMap> showCalendarNotification;
  std::optional<NotificationMap> showGmailNotification;
  std::optional<NotificationMap> showSlackNotification;
  std::optional<NotificationMap> showOutlookMailNotification;
  std::optional<QStringList> linkedGmails;
  std::optional<QStringList> linkedGoogleCalendars;
  std::optional<QStringList> linkedSlackTeams;
  std::optional<QStringList> tokenSlackTeams;
  std::optional<QStringList> linkedOutlookMails;
  // Account credentials for the notification server. Held in the clear in
  // memory only: the repository encrypts every value before it is written.
  std::optional<NotificationMap> gmailServerCode;
  std::optional<NotificationMap> gcalServerCode;
  std::optional<NotificationMap> slackServerCode;
  std::optional<NotificationMap> gmailNotificationImage;
  std::optional<NotificationMap> gcalNotificationImage;
  std::optional<NotificationMap> slackNotificationImage;
  std::optional<NotificationMap> outlookMailServerCode;
  std::optional<NotificationMap> outlookMailNotificationImage;

  // Every optional field: a Patch left empty keeps it, a value replaces it
  // (std::optional<T>{} inside clears it).
  template <class T> using Change = std::optional<std::optional<T>>;
  struct Changes {
    std::optional<QString> id, deviceId, userId;
    Change<QString> platform, fcmToken, apnsToken;
    Change<bool> showTaskNotification;
    Change<NotificationMap> showCalendarNotification, showGmailNotification, showSlackNotification,
        showOutlookMailNotification;
    Change<QStringList> linkedGmails, linkedGoogleCalendars, linkedSlackTeams, tokenSlackTeams,
        linkedOutlookMails;
    Change<NotificationMap> gmailServerCode, gcalServerCode, slackServerCode, gmailNotificationImage,
        gcalNotificationImage, slackNotificationImage, outlookMailServerCode, outlookMailNotificationImage;
  };
  NotificationEntity copyWith(const Changes &changes) const;

  // "id", "device_id" and "user_id" always, every other key when set, in
  // declaration order; empty lists and maps are written too.
  Json toJson() const;
  // The first three keys must be texts; lists are read element by element
  // as texts; maps take text keys and any values. Throws JsonFormatError.
  static NotificationEntity fromJson(const Json &json);
  // "NotificationEntity(id: ..., ...)", every field in order; the server
  // codes' values are masked.
  QString toString() const;

  bool operator==(const NotificationEntity &) const = default;

  // The names of the maps that carry account credentials.
  static const QStringList &serverCodeKeys();
};
size_t qHash(const NotificationEntity &entity, size_t seed = 0);

} // namespace zarizo
