#include "config/core/download_bytes.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zarizo {

namespace {
QString &lastDownloadFolder() {
  static QString folder;
  return folder;
}
} // namespace

void rememberDownloadFolder(const QString &folder) {
  lastDownloadFolder() = folder;
}

QString downloadDialogStart(const QString &name) {
  QString folder = lastDownloadFolder();
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    folder = QDir::homePath();
  return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

DownloadDialogs &DownloadDialogs::current() {
  static DownloadDialogs dialogs{
      [](const QString &name) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(nullptr, QString(), downloadDialogStart(name));
        if (path.isEmpty())
          return std::nullopt;
        return path;
      },
      []() -> std::optional<QString> {
        const QString path = QFileDialog::getExistingDirectory(nullptr, QString(), downloadDialogStart());
        if (path.isEmpty())
          return std::nullopt;
        return path;
      },
      [](const std::optional<QString> &, const std::optional<QString> &, const QString &) {},
  };
  return dialogs;
}

namespace {

// False when the file could not be written; the caller answers the failure
// rather than letting it escape from the worker thread.
bool writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(bytes);
  return file.commit();
}

// Writes a file that must not exist yet: a name that appeared since it was
// chosen (or a link planted there) fails instead of being written through.
bool writeNewFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return false;
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.close();
    file.remove();
    return false;
  }
  file.close();
  return true;
}

bool taken(const QString &path, const QSet<QString> &reserved) {
  const QFileInfo info(path);
  // A dangling link does not "exist" but would still be followed.
  return reserved.contains(path) || info.exists() || info.isSymLink();
}

QString freeFileName(const QString &folder, const QString &name, const QSet<QString> &reserved) {
  QString path = folder + QLatin1Char('/') + name;
  if (!taken(path, reserved))
    return path;
  // "report.tar.gz" becomes "report (2).tar.gz"; a leading dot is no extension.
  qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
  if (dot < 0)
    dot = name.size();
  const QString stem = name.left(dot);
  const QString suffix = name.mid(dot);
  for (int n = 2;; ++n) {
    path = folder + QLatin1Char('/') + stem + QStringLiteral(" (%1)").arg(n) + suffix;
    if (!taken(path, reserved))
      return path;
  }
}

} // namespace

std::optional<QString> downloadFileName(const QString &sentName) {
  // Senders use either separator; only the last segment is a file name.
  const qsizetype cut =
      std::max(sentName.lastIndexOf(QLatin1Char('/')), sentName.lastIndexOf(QLatin1Char('\\')));
  const QString name = sentName.mid(cut + 1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return std::nullopt;
  for (const QChar c : name)
    if (c.category() == QChar::Other_Control)
      return std::nullopt;
  return name;
}

QCoro::Task<bool> downloadBytes(QList<QByteArray> contents, QStringList names,
                                std::optional<QStringList> extensions, std::optional<QString> url) {
  DownloadDialogs &dialogs = DownloadDialogs::current();
  if (contents.size() == 1) {
    const std::optional<QString> proposed = downloadFileName(names.value(0));
    if (!proposed)
      co_return false;
    auto chosen = dialogs.saveFile(*proposed);
    if (!chosen)
      co_return false;
    QString path = *chosen;
    // The dialog asked about overwriting the path the user chose, not about
    // the one with an extension added.
    if (!path.contains(QLatin1Char('.')) && extensions && !extensions->isEmpty()) {
      if (downloadFileName(extensions->first()) != extensions->first())
        co_return false;
      const QFileInfo chosenInfo(path + QLatin1Char('.') + extensions->first());
      path = freeFileName(chosenInfo.path(), chosenInfo.fileName(), {});
    }
    const QByteArray bytes = contents.first();
    QFuture<bool> write = QtConcurrent::run(&writeFile, path, bytes);
    // A file that could not be written is no download to announce.
    const bool written = co_await write;
    if (!written)
      co_return false;
    rememberDownloadFolder(QFileInfo(path).absolutePath());
    if (dialogs.toast)
      dialogs.toast(std::nullopt, url ? url : std::optional<QString>(path), path);
    co_return true;
  }

  auto folder = dialogs.folder();
  if (!folder)
    co_return false;
  QDir().mkpath(*folder);
  const QString inside = QFileInfo(*folder).canonicalFilePath();
  if (inside.isEmpty())
    co_return false;
  // Names come from the sender: every one must be a plain file name that
  // lands inside the folder, or nothing is written. A name already there
  // gets a number rather than being overwritten.
  QList<QPair<QString, int>> targets; // path, contents index
  QSet<QString> reserved;
  for (int i = 0; i < contents.size(); ++i) {
    // A file's name is the one at the first position holding the very same
    // bytes (one shared buffer), so a file listed twice is written once; two
    // attachments that merely have equal contents are two files.
    int at = 0;
    while (at < i && !contents[at].isSharedWith(contents[i]))
      ++at;
    if (at != i)
      continue;
    std::optional<QString> name = downloadFileName(names.value(at));
    if (!name)
      co_return false;
    if (!name->contains(QLatin1Char('.')) && extensions && at < extensions->size())
      *name += QLatin1Char('.') + extensions->at(at);
    if (downloadFileName(*name) != *name)
      co_return false;
    const QString path = freeFileName(inside, *name, reserved);
    if (QFileInfo(path).absolutePath() != inside)
      co_return false;
    reserved.insert(path);
    targets.append({path, i});
  }
  QList<QFuture<bool>> writes;
  for (const auto &[path, index] : targets)
    writes.append(QtConcurrent::run(&writeNewFile, path, contents[index]));
  bool all = true;
  for (auto &write : writes)
    all = (co_await write) && all;
  if (all)
    rememberDownloadFolder(inside);
  if (all && dialogs.toast)
    dialogs.toast(*folder, url, *folder);
  co_return all;
}

} // namespace zarizo
