#pragma once

#include "config/core/tab_type.h"
#include "features/auth/domain/local_notification_request.h"
#include "platform/json/json.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zarizo {

class ProviderContainer;

// The payload of the notification tapped last; process-wide, read and
// written on the UI thread only. The main screen and the tab screens watch
// it and clear it once the item is open.
ValueNotifier<std::optional<NotificationPayload>> &pendingNotificationPayload();

// What a tap needs of the desktop; tests replace it.
struct NotificationTapServices {
  // Brings the application's main window up.
  std::function<void()> showMainWindow;
  // Without a container: rewrites the stored "pref" record's payload.
  std::function<QCoro::Task<void>(std::optional<NotificationPayload>)> storeWithoutContainer;
  static NotificationTapServices &current();
};

// The tab a payload opens: "task" and "gcal" (and any payload with
// "isHome") the home tab, "gmail" the mail tab, "slack" the messages tab;
// nullopt for anything else.
// A payload of a mail ("gmail", or "outlook" from a linked Outlook mail).
bool isMailPayloadType(const QString &type);
std::optional<TabType> tabForNotificationPayload(const std::optional<NotificationPayload> &payload);

// A tap on a notification: publishes its payload (the text as it travelled
// through the notification service) in pendingNotificationPayload and in the
// per-device preferences, brings the window up and sends one usage event by
// the payload's type. With a container the preference controller records it
// (when that container has one); without, the stored "pref" record is
// rewritten with the payload (none clears it).
QCoro::Task<void> onLocalNotificationTapped(std::optional<QString> payloadText, ProviderContainer *container);

// Entry points the platform may call by name: a tap while no container is
// running, and a background push message (its "data"."badge" sets the badge).
void notificationTapBackground(std::optional<QString> payloadText);
void onNotificationBackground(const Json &message);

// The usage event of a payload type ("notification_slack", ...), empty for none.
QString notificationTapEventName(const std::optional<NotificationPayload> &payload);

// Connects the desktop notifications, routes their taps to
// onLocalNotificationTapped bound to container, and clears the badge.
void initializeLocalNotifications(ProviderContainer *container);

} // namespace zarizo
