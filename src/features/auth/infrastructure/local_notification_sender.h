#pragma once

#include "features/auth/domain/local_notification_request.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace zarizo {

// Shows a notification through the desktop's notification service and then
// sets the application badge to its badge number (0 when it has none). An
// empty title shows nothing and leaves the badge alone. The picture is
// downloaded into the cache folder first; when that fails the notification
// is shown without it. Errors of the service are swallowed.
QCoro::Task<void> sendLocalNotificationCore(LocalNotificationRequest request);

// Sets the badge of the application icon (0 clears it); does not wait.
void updateAppBadge(int count);

// Where a downloaded notification picture goes: the cache folder and a file
// name made only of safe characters from the address's last segment (the
// address's digest when nothing usable is left), so that no address can
// name a file outside the folder.
QString notificationPicturePath(const QString &cacheFolder, const QUrl &url);

} // namespace zarizo
