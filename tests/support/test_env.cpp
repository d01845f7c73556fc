#include "support/test_env.h"

#include <QDir>
#include <QUuid>

namespace zarizo::test {

QString sourcePath(const QString &relative) {
  return QStringLiteral(ZARIZO_SOURCE_DIR "/") + relative;
}

QString buildPath(const QString &relative) {
  return QStringLiteral(ZARIZO_BINARY_DIR "/") + relative;
}

QString screenDir(const QString &area) {
  const QString root = QStringLiteral(ZARIZO_BINARY_DIR "/ui-screens");
  return area.isEmpty() ? root : root + QStringLiteral("/") + area;
}

QString freshDir(const QString &name) {
  const QString path = QDir::homePath() + QStringLiteral("/") + name + QStringLiteral("-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  QDir().mkpath(path);
  return path;
}

} // namespace zarizo::test
