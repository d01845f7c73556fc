/*
 * Shows a desktop notification, with an optional picture, and then sets the app badge. The sending
 * coroutine copies the request into a notification, awaits the picture's download into the cache
 * folder, and hands the result to the notification service. Failures handled along the way are
 * logged and cost only the picture or the notification, so the badge is still updated.
 */
#include "features/auth/infrastructure/local_notification_sender.h"

#include "platform/host/app_paths.h"
#include "platform/host/desktop_notifications.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include <memory>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcNotify, "zarizo.notifications")

void logNotificationWarning(const QString &text) {
  // Without noquote, Qt's debug stream would put the QString in quotation marks.
  qCWarning(lcNotify).noquote() << text;
}

// The manager is created on first use and shared by later downloads, so the application object
// must exist before the first call.
QNetworkAccessManager &pictureNetwork() {
  // Owned by the application, so that its thread ends before Qt tears down.
  static auto *network = new QNetworkAccessManager(QCoreApplication::instance());
  return *network;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an earlier picture intact. The result of write needs no check of its own, because commit
// returns false after a write error.
bool writePicture(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(bytes);
  return file.commit();
}

// The picture's local path, or nullopt when it could not be had.
QCoro::Task<std::optional<QString>> downloadPicture(QString address) {
  const QUrl url(address);
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
    logNotificationWarning(
        QStringLiteral("a notification picture address was not http(s); shown without it"));
    co_return std::nullopt;
  }
  QNetworkRequest request(url);
  // The time is in milliseconds. A transfer that stalls this long is aborted and ends in the error
  // branch below, so the notification is not held up forever.
  request.setTransferTimeout(15'000);
  QNetworkReply *reply = pictureNetwork().get(request);
  // Frees the reply on every way out of the coroutine. It uses deleteLater because the code after
  // co_await may still be running inside one of the reply's own signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply,
                                                                  [](QNetworkReply *r) { r->deleteLater(); });
  co_await reply;
  // When no HTTP response arrived the attribute is empty and toInt gives 0, which fails the range
  // test below and is logged as status 0.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray bytes = reply->readAll();
  // An error page is no picture.
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || bytes.isEmpty()) {
    logNotificationWarning(
        QStringLiteral("a notification picture could not be downloaded (status %1); shown without it")
            .arg(status));
    co_return std::nullopt;
  }
  const QString path = notificationPicturePath(AppPaths::cache(), url);
  if (!writePicture(path, bytes)) {
    logNotificationWarning(QStringLiteral("a notification picture could not be written; shown without it"));
    co_return std::nullopt;
  }
  co_return std::optional<QString>(path);
}

} // namespace

// Builds the file name from the last part of the URL's path: "/a/my%20cat.png" is decoded and
// loses its space, giving "mycat.png".
QString notificationPicturePath(const QString &cacheFolder, const QUrl &url) {
  const QString segment = url.path().section(QLatin1Char('/'), -1);
  QString name;
  for (const QChar c : segment)
    if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_'))
      name += c;
  // Removing leading dots keeps ".." from naming the parent folder; it becomes empty and takes the
  // hash below.
  while (name.startsWith(QLatin1Char('.')))
    name.remove(0, 1);
  // Also covers a path ending in a slash. The name is then the first 32 hex digits of the URL's
  // hash, the same on each call.
  if (name.isEmpty())
    name = QString::fromLatin1(
        QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(32));
  return cacheFolder + QLatin1Char('/') + name.left(120);
}

QCoro::Task<void> sendLocalNotificationCore(LocalNotificationRequest request) {
  // An empty title ends the whole call, so the badge keeps its present count too.
  if (request.title.isEmpty())
    co_return;
  DesktopNotification notification;
  notification.id = request.id;
  notification.title = request.title;
  notification.body = request.body;
  notification.subtitle = request.subtitle;
  notification.thread = request.thread;
  notification.payload = notificationPayloadText(request.payload);
  if (request.image && !request.image->isEmpty()) {
    auto download = downloadPicture(*request.image);
    notification.imagePath = co_await download;
  }
  // Exceptions stop here so that the badge update below still runs.
  try {
    DesktopNotifications &service = DesktopNotifications::instance();
    service.initialize();
    service.show(notification);
  } catch (const std::exception &e) {
    logNotificationWarning(QStringLiteral("the notification could not be shown: ") +
                           QString::fromUtf8(e.what()));
  } catch (...) {
    logNotificationWarning(QStringLiteral("the notification could not be shown"));
  }
  // A request without a count sets the badge to 0 rather than leaving it as it was.
  updateAppBadge(request.badge.value_or(0));
}

void updateAppBadge(int count) {
  DesktopNotifications::instance().setBadge(count);
}

} // namespace zarizo
