#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace zarizo {

// One notification as the application hands it to the desktop.
struct DesktopNotification {
  int id = 0;
  QString title;
  QString body;
  std::optional<QString> subtitle;
  // A local picture file shown with the notification.
  std::optional<QString> imagePath;
  // Notifications of one thread are grouped where the desktop can.
  std::optional<QString> thread;
  // Handed back, as it is, when the notification is clicked.
  QString payload;
  bool sound = true;
  bool timeSensitive = true;
};

// The desktop's notification service and the application badge. The tap
// handler gets the payload of the clicked notification.
class DesktopNotifications : public QObject {
  Q_OBJECT
public:
  using TapHandler = std::function<void(const QString &payload)>;

  ~DesktopNotifications() override = default;

  // Process-wide instance: the freedesktop service unless replaced (tests).
  static DesktopNotifications &instance();
  static void setInstance(DesktopNotifications *notifications);

  // Connects to the service; false when there is none (showing then does nothing).
  virtual bool initialize() = 0;
  // Throws std::runtime_error when the service refuses the notification.
  virtual void show(const DesktopNotification &notification) = 0;
  // 0 clears. Does nothing on desktops without a launcher badge.
  virtual void setBadge(int count) = 0;

  void setTapHandler(TapHandler handler) { tap_ = std::move(handler); }

protected:
  // Called by a layer when the user clicked a notification.
  void tapped(const QString &payload) {
    if (tap_)
      tap_(payload);
  }

private:
  TapHandler tap_;
};

// org.freedesktop.Notifications over the session bus; the badge through the
// launcher-entry signal (com.canonical.Unity.LauncherEntry) that docks such
// as Ubuntu's, Plank and KDE's task manager read.
class FreedesktopNotifications final : public DesktopNotifications {
  Q_OBJECT
public:
  explicit FreedesktopNotifications(QObject *parent = nullptr);

  bool initialize() override;
  void show(const DesktopNotification &notification) override;
  void setBadge(int count) override;

  // The arguments of Notify(app_name, replaces_id, app_icon, summary, body,
  // actions, hints, expire_timeout) for a notification. A service that
  // takes markup in bodies ("body-markup") gets the body's & < > escaped, so
  // a message's text shows as written and never as markup of its own.
  static QVariantList notifyArguments(const DesktopNotification &notification, bool bodyMarkup = false);
  // The properties of the launcher-entry "Update" signal for a count.
  static QVariantMap badgeProperties(int count);
  static QString applicationUri() { return QStringLiteral("application://zarizo.desktop"); }

private Q_SLOTS:
  void onActionInvoked(uint id, const QString &actionKey);
  void onNotificationClosed(uint id, uint reason);

private:
  bool connected_ = false;
  bool bodyMarkup_ = false;
  std::map<uint, QString> payloads_; // by the service's id, until closed
};

} // namespace zarizo
