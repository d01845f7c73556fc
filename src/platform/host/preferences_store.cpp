#include "platform/host/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

namespace zarizo {

PreferencesStore &PreferencesStore::instance() {
  static PreferencesStore store(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                QStringLiteral("/Zarizo/preferences.ini"));
  return store;
}

namespace {
// The file holds the device id and the appointments the widget shows: only
// the owner may read it, whatever the umask. QSettings writes through a
// temporary file that takes the mode of the file it replaces, so the file
// exists owner-only before the first write, and one left by an older
// version under a looser umask loses its group and other bits.
void keepOwnerOnly(const QString &filePath) {
  const QString folder = QFileInfo(filePath).absolutePath();
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile file(filePath);
  if (!file.exists()) {
    if (file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      file.close();
    return;
  }
  const QFileDevice::Permissions ownerOnly =
      file.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!file.setPermissions(ownerOnly))
    qWarning().noquote() << "preferences: cannot make" << filePath << "owner-only";
}
} // namespace

PreferencesStore::PreferencesStore(const QString &filePath) : path_(filePath) {
  keepOwnerOnly(filePath);
  settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
  if (settings_->status() != QSettings::NoError) {
    const QString aside = filePath + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    settings_.reset();
    QFile::rename(filePath, aside);
    qWarning().noquote() << "preferences: could not read" << filePath << "- kept it as" << aside
                         << "and starting with defaults";
    keepOwnerOnly(filePath);
    settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
  }
}

PreferencesStore::~PreferencesStore() {
  if (settings_)
    settings_->sync();
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const {
  const QVariant v = settings_->value(key);
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!v.isValid() || !ok)
    return std::nullopt;
  return d;
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const {
  const QVariant v = settings_->value(key);
  if (!v.isValid())
    return std::nullopt;
  const QString text = v.toString().toLower();
  if (text == QLatin1String("true"))
    return true;
  if (text == QLatin1String("false"))
    return false;
  return std::nullopt;
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
  const QVariant v = settings_->value(key);
  if (!v.isValid())
    return std::nullopt;
  return v.toString();
}

void PreferencesStore::setDouble(const QString &key, double value) {
  settings_->setValue(key, value);
}
void PreferencesStore::setBool(const QString &key, bool value) {
  settings_->setValue(key, value);
}
void PreferencesStore::setString(const QString &key, const QString &value) {
  settings_->setValue(key, value);
}
void PreferencesStore::remove(const QString &key) {
  settings_->remove(key);
}
bool PreferencesStore::contains(const QString &key) const {
  return settings_->contains(key);
}
QStringList PreferencesStore::childKeys(const QString &group) const {
  settings_->beginGroup(group);
  const QStringList keys = settings_->childKeys();
  settings_->endGroup();
  return keys;
}
void PreferencesStore::sync() {
  settings_->sync();
}

} // namespace zarizo
