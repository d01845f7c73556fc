#include "platform/host/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QUrl>

#include <stdexcept>

namespace zarizo {

namespace {

const char *const kService = "org.freedesktop.Notifications";
const char *const kPath = "/org/freedesktop/Notifications";
const char *const kInterface = "org.freedesktop.Notifications";

DesktopNotifications *&notificationsOverride() {
  static DesktopNotifications *instance = nullptr;
  return instance;
}

} // namespace

DesktopNotifications &DesktopNotifications::instance() {
  if (DesktopNotifications *custom = notificationsOverride())
    return *custom;
  static auto *system = new FreedesktopNotifications();
  return *system;
}

void DesktopNotifications::setInstance(DesktopNotifications *notifications) {
  notificationsOverride() = notifications;
}

FreedesktopNotifications::FreedesktopNotifications(QObject *parent) {
  setParent(parent);
}

bool FreedesktopNotifications::initialize() {
  if (connected_)
    return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return false;
  bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
              QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
              QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
  QDBusMessage capabilities =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kInterface), QStringLiteral("GetCapabilities"));
  const QDBusReply<QStringList> reply = bus.call(capabilities, QDBus::Block, 2000);
  // Unknown counts as markup: escaping text for a service that shows it
  // plainly costs a stray "&amp;", not a message drawn as markup.
  bodyMarkup_ = !reply.isValid() || reply.value().contains(QStringLiteral("body-markup"));
  connected_ = true;
  return true;
}

QVariantList FreedesktopNotifications::notifyArguments(const DesktopNotification &n, bool bodyMarkup) {
  // The service has no subtitle: it leads the body.
  QString body = n.body;
  if (n.subtitle && !n.subtitle->isEmpty())
    body = *n.subtitle + QLatin1Char('\n') + n.body;
  if (bodyMarkup) {
    // Only these three: the desktop's body markup knows no other entities.
    body.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    body.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    body.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  }
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zarizo"));
  // Time-sensitive reminders: normal urgency (critical ones would never expire).
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(n.timeSensitive ? 1 : 0));
  if (n.sound)
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  if (n.imagePath)
    hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(*n.imagePath).toString());
  if (n.thread && !n.thread->isEmpty())
    hints.insert(QStringLiteral("x-zarizo-thread"), *n.thread);
  // "default" is what a click on the body invokes.
  const QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
  return {QStringLiteral("Zarizo"), uint(0), QStringLiteral("zarizo"), n.title, body, actions, hints, -1};
}

void FreedesktopNotifications::show(const DesktopNotification &notification) {
  if (!initialize())
    throw std::runtime_error("no session bus for notifications");
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  call.setArguments(notifyArguments(notification, bodyMarkup_));
  // Not waited for: a slow notification daemon must not hold up the UI.
  const QString payload = notification.payload;
  auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, payload](QDBusPendingCallWatcher *w) {
    const QDBusPendingReply<uint> reply = *w;
    // Clicks are taken only for notifications this service gave us an id for.
    if (reply.isValid())
      payloads_[reply.value()] = payload;
    w->deleteLater();
  });
}

void FreedesktopNotifications::setBadge(int count) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/zarizo/Launcher"),
                                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                   QStringLiteral("Update"));
  signal.setArguments({applicationUri(), badgeProperties(count)});
  bus.send(signal);
}

QVariantMap FreedesktopNotifications::badgeProperties(int count) {
  QVariantMap properties;
  properties.insert(QStringLiteral("count"), qint64(std::max(0, count)));
  properties.insert(QStringLiteral("count-visible"), count > 0);
  return properties;
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString &actionKey) {
  auto it = payloads_.find(id);
  if (it == payloads_.end() || actionKey != QLatin1String("default"))
    return;
  const QString payload = it->second;
  tapped(payload);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint) {
  payloads_.erase(id);
}

} // namespace zarizo

#include "moc_desktop_notifications.cpp"
