#include "config/core/download_bytes.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace zarizo {

DownloadDialogs &DownloadDialogs::current() {
  static DownloadDialogs dialogs{
      [](const QString &name) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(nullptr, QString(), name);
        if (path.isEmpty())
          return std::nullopt;
        return path;
      },
      []() -> std::optional<QString> {
        const QString path = QFileDialog::getExistingDirectory(nullptr);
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

} // namespace

QCoro::Task<bool> downloadBytes(QList<QByteArray> contents, QStringList names, std::optional<QStringList> extensions,
                                std::optional<QString> url) {
  DownloadDialogs &dialogs = DownloadDialogs::current();
  if (contents.size() == 1) {
    auto chosen = dialogs.saveFile(names.value(0));
    if (!chosen)
      co_return false;
    QString path = *chosen;
    if (!path.contains(QLatin1Char('.')) && extensions && !extensions->isEmpty())
      path += QLatin1Char('.') + extensions->first();
    const QByteArray bytes = contents.first();
    QFuture<bool> write = QtConcurrent::run(&writeFile, path, bytes);
    // A file that could not be written is no download to announce.
    const bool written = co_await write;
    if (!written)
      co_return false;
    if (dialogs.toast)
      dialogs.toast(std::nullopt, url ? url : std::optional<QString>(path), path);
    co_return true;
  }

  auto folder = dialogs.folder();
  if (!folder)
    co_return false;
  QList<QFuture<bool>> writes;
  for (int i = 0; i < contents.size(); ++i) {
    // A file's name is the one at the first position holding the same bytes.
    const int at = int(contents.indexOf(contents[i]));
    QString name = names.value(at);
    if (!name.contains(QLatin1Char('.')) && extensions && at < extensions->size())
      name += QLatin1Char('.') + extensions->at(at);
    const QString path = *folder + QLatin1Char('/') + name;
    const QByteArray bytes = contents[i];
    writes.append(QtConcurrent::run(&writeFile, path, bytes));
  }
  bool all = true;
  for (auto &write : writes)
    all = (co_await write) && all;
  if (all && dialogs.toast)
    dialogs.toast(*folder, url, *folder);
  co_return all;
}

} // namespace zarizo
