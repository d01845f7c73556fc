#include "config/theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace zarizo {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

QVariant unwrap(QVariant value) {
  // The portal answers a variant inside a variant.
  for (int i = 0; i < 4 && value.canConvert<QDBusVariant>(); ++i)
    value = qvariant_cast<QDBusVariant>(value).variant();
  return value;
}

[[maybe_unused]] Brightness fromEnvironmentAndPalette() {
  const QString gtkTheme = qEnvironmentVariable("GTK_THEME").toLower();
  if (gtkTheme.endsWith(QStringLiteral(":dark")) || gtkTheme.endsWith(QStringLiteral("-dark")))
    return Brightness::dark;
  if (!gtkTheme.isEmpty())
    return Brightness::light;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark
                                                                              : Brightness::light;
}

} // namespace

SystemColorScheme &SystemColorScheme::instance() {
  static SystemColorScheme scheme;
  return scheme;
}

void SystemColorScheme::start() {
  if (started_)
    return;
  started_ = true;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  auto read = [this] {
    const auto scheme = QGuiApplication::styleHints()->colorScheme();
    setCurrent(scheme == Qt::ColorScheme::Dark ? Brightness::dark : Brightness::light);
  };
  read();
  connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, read);
#else
  // Read before the application palette is replaced by ours.
  fallback_ = fromEnvironmentAndPalette();
  current_ = fallback_;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
  call << kAppearance << kColorScheme;
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &SystemColorScheme::onPortalReply);
#endif
}

void SystemColorScheme::onPortalReply(QDBusPendingCallWatcher *watcher) {
  watcher->deleteLater();
  QDBusPendingReply<QVariant> reply = *watcher;
  if (reply.isError())
    return; // no portal: keep what the environment said
  bool ok = false;
  const uint value = unwrap(reply.value()).toUInt(&ok);
  if (ok)
    setPortalValue(value);
}

void SystemColorScheme::onSettingChanged(const QString &group, const QString &key,
                                         const QDBusVariant &value) {
  if (group != kAppearance || key != kColorScheme)
    return;
  bool ok = false;
  const uint scheme = unwrap(value.variant()).toUInt(&ok);
  if (ok)
    setPortalValue(scheme);
}

void SystemColorScheme::setPortalValue(uint value) {
  // 1 prefers dark, 2 prefers light, 0 states no preference.
  setCurrent(value == 1 ? Brightness::dark : value == 2 ? Brightness::light : fallback_);
}

void SystemColorScheme::setCurrent(Brightness brightness) {
  if (brightness == current_)
    return;
  current_ = brightness;
  Q_EMIT changed();
}

} // namespace zarizo

#include "moc_system_color_scheme.cpp"
