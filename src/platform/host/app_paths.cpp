#include "platform/host/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace zarizo::AppPaths {

namespace {
QString ensure(const QString &path) {
  QDir().mkpath(path);
  return path;
}
} // namespace

QString applicationSupport() {
  return ensure(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Zarizo"));
}

QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString cache() {
  return ensure(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Zarizo"));
}

} // namespace zarizo::AppPaths
