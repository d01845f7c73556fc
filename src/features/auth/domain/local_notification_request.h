#pragma once

#include "platform/json/json.h"

#include <QMap>
#include <QString>

#include <optional>

namespace zarizo {

// The payload of a notification: a flat map naming the item a tap opens
// ("type" "slack", "gcal", "task" or "gmail" with its ids); empty for any
// other kind.
using NotificationPayload = QMap<QString, QString>;

// One local notification asked for by a "notification_sent" broadcast.
struct LocalNotificationRequest {
  QString title;
  QString body;
  std::optional<QString> subtitle;
  std::optional<QString> image; // address of a picture
  std::optional<QString> thread;
  std::optional<int> badge;
  int id = 0;
  NotificationPayload payload;

  bool operator==(const LocalNotificationRequest &) const = default;

  // Reads the broadcast message ({"payload": {...}}) of "notification_sent".
  // A missing or wrongly typed required field throws JsonFormatError.
  static LocalNotificationRequest fromBroadcast(const Json &message, int id);
};

// The payload map for the broadcast's "data" object (see above); throws
// JsonFormatError when a required field is missing.
NotificationPayload notificationPayloadFromData(const Json &data);

// The payload as it travels through the notification service, and back
// (every value as text; nullopt for no text or text that is no JSON object).
QString notificationPayloadText(const NotificationPayload &payload);
std::optional<NotificationPayload> notificationPayloadFromText(const QString &text);

} // namespace zarizo
