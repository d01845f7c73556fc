#include "features/notification/application/notification_tap.h"

#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "features/auth/infrastructure/local_notification_sender.h"
#include "features/common/analytics/log_event.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/infrastructure/db_local_pref_datasource.h"
#include "platform/host/desktop_notifications.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcTap, "zarizo.notifications.tap")

void logTapWarning(const QString &text) {
  qCWarning(lcTap).noquote() << text;
}

void raiseMainWindow() {
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    if (!widget->isWindow() || widget->windowType() != Qt::Window)
      continue;
    if (widget->isMinimized())
      widget->showNormal();
    else
      widget->show();
    widget->raise();
    widget->activateWindow();
    return;
  }
}

QCoro::Task<void> storeInPreferenceRow(std::optional<NotificationPayload> payload) {
  try {
    DbLocalPrefDatasource prefs(appLocalDb());
    auto read = prefs.getPref();
    LocalPrefEntity record = co_await read;
    record.notificationPayload = payload;
    auto write = prefs.setPref(record);
    co_await write;
  } catch (const std::exception &e) {
    logTapWarning(QStringLiteral("the tapped notification could not be stored: ") +
                  QString::fromUtf8(e.what()));
  }
}

} // namespace

ValueNotifier<std::optional<NotificationPayload>> &pendingNotificationPayload() {
  static ValueNotifier<std::optional<NotificationPayload>> notifier(std::nullopt);
  return notifier;
}

NotificationTapServices &NotificationTapServices::current() {
  static NotificationTapServices services{raiseMainWindow, storeInPreferenceRow};
  return services;
}

bool isMailPayloadType(const QString &type) {
  return type == QLatin1String("gmail") || type == QLatin1String("outlook");
}

std::optional<TabType> tabForNotificationPayload(const std::optional<NotificationPayload> &payload) {
  if (!payload)
    return std::nullopt;
  if (payload->contains(QStringLiteral("isHome")))
    return TabType::home;
  const QString type = payload->value(QStringLiteral("type"));
  if (type == QLatin1String("task") || type == QLatin1String("gcal"))
    return TabType::home;
  if (isMailPayloadType(type))
    return TabType::mail;
  if (type == QLatin1String("slack"))
    return TabType::messages;
  return std::nullopt;
}

QString notificationTapEventName(const std::optional<NotificationPayload> &payload) {
  const QString type = payload ? payload->value(QStringLiteral("type")) : QString();
  if (type == QLatin1String("slack"))
    return QStringLiteral("notification_slack");
  if (type == QLatin1String("task"))
    return QStringLiteral("notification_task");
  if (type == QLatin1String("gcal"))
    return QStringLiteral("notification_google_calendar");
  if (type == QLatin1String("gmail"))
    return QStringLiteral("notification_gmail");
  return QString();
}

QCoro::Task<void> onLocalNotificationTapped(std::optional<QString> payloadText,
                                            ProviderContainer *container) {
  const std::optional<NotificationPayload> payload =
      payloadText ? notificationPayloadFromText(*payloadText) : std::nullopt;
  pendingNotificationPayload().setValue(payload);
  if (container) {
    if (std::shared_ptr<LocalPrefController> prefs = container->readIfExists(localPrefControllerProvider)) {
      LocalPrefEntity given;
      given.notificationPayload = payload;
      auto set = prefs->set(given);
      const bool stored = co_await set;
      Q_UNUSED(stored);
    }
  } else if (const auto &storeRow = NotificationTapServices::current().storeWithoutContainer) {
    auto store = storeRow(payload);
    co_await store;
  }
  if (const auto &show = NotificationTapServices::current().showMainWindow)
    show();
  const QString event = notificationTapEventName(payload);
  if (!event.isEmpty())
    logAnalyticsEvent(event);
}

void notificationTapBackground(std::optional<QString> payloadText) {
  // Not waited for.
  onLocalNotificationTapped(std::move(payloadText), nullptr);
}

void onNotificationBackground(const Json &message) {
  const auto data = message.find("data");
  if (data == message.end() || !data->is_object())
    return;
  const auto badge = data->find("badge");
  if (badge != data->end() && badge->is_number_integer())
    updateAppBadge(badge->get<int>());
}

void initializeLocalNotifications(ProviderContainer *container) {
  DesktopNotifications &service = DesktopNotifications::instance();
  service.initialize();
  QPointer<QObject> guard = &service;
  service.setTapHandler([container](const QString &payload) {
    std::optional<QString> text;
    if (!payload.isEmpty())
      text = payload;
    // The container this handler was bound to may have been replaced since.
    ProviderContainer *target = container && currentContainer() == container ? container : currentContainer();
    onLocalNotificationTapped(text, target);
  });
  Q_UNUSED(guard);
  updateAppBadge(0);
}

} // namespace zarizo
