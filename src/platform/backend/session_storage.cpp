/*
 * Stores text items by key, either in a map that lasts as long as the object or as one file per
 * key in a folder. The file variant maps every key through pathFor() and replaces a value by
 * writing a temporary file and renaming it. The coroutines await nothing, so file access runs on
 * the calling thread.
 */
#include "platform/backend/session_storage.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace zarizo {

QCoro::Task<std::optional<QString>> MemorySessionStorage::getItem(QString key) {
  auto it = items_.constFind(key);
  if (it == items_.constEnd())
    co_return std::nullopt;
  co_return it.value();
}

QCoro::Task<bool> MemorySessionStorage::setItem(QString key, QString value) {
  items_.insert(key, value);
  co_return true;
}

QCoro::Task<bool> MemorySessionStorage::removeItem(QString key) {
  items_.remove(key);
  co_return true;
}

FileSessionStorage::FileSessionStorage(QString folder) : folder_(std::move(folder)) {}

QString FileSessionStorage::pathFor(const QString &key) const {
  // A key becomes a plain file name: nothing in it may leave the folder.
  QString name;
  name.reserve(key.size());
  for (QChar c : key) {
    const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                       (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                       c == QLatin1Char('_') || c == QLatin1Char('.');
    name += plain ? c : QLatin1Char('_');
  }
  // An empty key becomes "_" and ".." becomes "_..", so the name cannot mean the folder itself or
  // its parent.
  if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
    name.prepend(QLatin1Char('_'));
  return folder_ + QLatin1Char('/') + name;
}

// A file that cannot be opened, for whatever reason, reads as no item.
QCoro::Task<std::optional<QString>> FileSessionStorage::getItem(QString key) {
  QFile file(pathFor(key));
  if (!file.open(QIODevice::ReadOnly))
    co_return std::nullopt;
  co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<bool> FileSessionStorage::setItem(QString key, QString value) {
  constexpr auto ownerOnlyDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (!QDir().mkpath(folder_))
    co_return false;
  // Applied on every write, so a folder that already existed with wider permissions is narrowed
  // too.
  QFile::setPermissions(folder_, ownerOnlyDir);

  const QString target = pathFor(key);
  // Sits beside the target so that the rename stays within one file system and readers see either
  // the old value or the new one.
  const QString temp = target + QStringLiteral(".tmp");
  QFile::remove(temp); // a leftover may carry wider permissions
  QFile file(temp);
  // Created 0600 from the start, so the secret is never readable by others.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnlyFile))
    co_return false;
  const QByteArray bytes = value.toUtf8();
  // Flushing here brings out buffered write errors before the old value is replaced.
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  if (!written ||
      std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
    // On failure the target keeps its previous value and only the temporary file goes.
    QFile::remove(temp);
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> FileSessionStorage::removeItem(QString key) {
  const QString path = pathFor(key);
  // An item that does not exist counts as removed, so repeating the call still answers true.
  co_return !QFile::exists(path) || QFile::remove(path);
}

} // namespace zarizo
