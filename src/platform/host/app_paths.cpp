#include "platform/host/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace zarizo::AppPaths {

namespace {
// The folders hold the user's rows, tokens sealed at rest and downloaded
// pictures: only the owner may look inside, whatever the umask.
QString ensure(const QString &path) {
  QDir().mkpath(path);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}
} // namespace

QString applicationSupport() {
  return ensure(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Zarizo"));
}

QString documents() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString cache() {
  return ensure(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                QStringLiteral("/Zarizo"));
}

} // namespace zarizo::AppPaths
