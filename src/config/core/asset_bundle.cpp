/*
 * Finds the asset folder once, when the single instance is first used, and then turns asset paths
 * into files and their bytes. loadBytes() answers from the cache or reads the file that filePath()
 * names, which may be one supplied by a system package.
 */
#include "config/core/asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zarizo {

AssetBundle &AssetBundle::instance() {
  static AssetBundle bundle;
  return bundle;
}

AssetBundle::AssetBundle() {
  const QString fromEnv = qEnvironmentVariable("ZARIZO_ASSET_DIR");
  QStringList candidates;
  if (!fromEnv.isEmpty())
    candidates << fromEnv;
  // applicationDirPath() needs an application object. If the first use comes before one exists,
  // these two folders are not tried later either.
  if (QCoreApplication::instance()) {
    const QString dir = QCoreApplication::applicationDirPath();
    candidates << dir + QStringLiteral("/assets") << dir + QStringLiteral("/../share/zarizo/assets");
  }
  candidates << QStringLiteral(ZARIZO_SOURCE_ASSET_DIR);
  // The first existing folder wins, so the order of the candidates is their priority.
  for (const QString &c : candidates) {
    if (QFileInfo(c).isDir()) {
      root_ = QDir(c).absolutePath();
      break;
    }
  }
}

void AssetBundle::setRoot(const QString &root) {
  root_ = root;
  // Cache keys do not include the root, so bytes from the old folder would otherwise still be
  // returned.
  cache_.clear();
}

namespace {
// Assets that a system package supplies (see scripts/install-deps), used when
// the asset folder has no file of its own under that name. libmpv reads the
// content, whatever the name's extension says.
struct SystemAsset {
  const char *relative;
  const char *file;
};
constexpr SystemAsset kSystemAssets[] = {
    {"sounds/task_complete.mp3", ZARIZO_TASK_DONE_SOUND},
};
} // namespace

QString AssetBundle::filePath(const QString &path) const {
  QString relative = path;
  // The root already stands for "assets", so "assets/config/config.json" becomes root_ +
  // "/config/config.json".
  if (relative.startsWith(QStringLiteral("assets/")))
    relative = relative.mid(7);
  const QString inFolder = root_ + QLatin1Char('/') + relative;
  for (const SystemAsset &a : kSystemAssets)
    if (*a.file && relative == QLatin1String(a.relative) && !QFileInfo::exists(inFolder))
      return QString::fromUtf8(a.file);
  return inFolder;
}

QByteArray AssetBundle::loadBytes(const QString &path) {
  auto it = cache_.constFind(path);
  if (it != cache_.constEnd())
    return *it;
  QFile file(filePath(path));
  // A failed open throws before anything is cached, so a later call tries the file again.
  if (!file.open(QIODevice::ReadOnly))
    throw AssetError(path.toStdString() + ": the asset is missing (looked in " +
                     file.fileName().toStdString() + ")");
  QByteArray bytes = file.readAll();
  cache_.insert(path, bytes);
  return bytes;
}

} // namespace zarizo
