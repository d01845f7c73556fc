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
      [](const QString &, const std::optional<QString> &) {},
  };
  return dialogs;
}

namespace {

bool writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(("could not create " + path).toStdString());
  file.write(bytes);
  if (!file.commit())
    throw std::runtime_error(("could not write " + path).toStdString());
  return true;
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
    co_await write;
    dialogs.toast(path, url);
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
  if (all)
    dialogs.toast(*folder, url);
  co_return all;
}

} // namespace zarizo
