#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zarizo {

// What downloadBytes asks of the desktop; tests replace it.
struct DownloadDialogs {
  // The path chosen in a save dialog proposing the name, or nullopt when cancelled.
  std::function<std::optional<QString>(const QString &proposedName)> saveFile;
  // The folder chosen in a folder dialog, or nullopt when cancelled.
  std::function<std::optional<QString>()> folder;
  // The download toast: the folder (several files) or none (one file), the
  // address shown, and the path the toast opens.
  std::function<void(const std::optional<QString> &folderPath, const std::optional<QString> &url, const QString &path)>
      toast;

  static DownloadDialogs &current();
};

// Saves downloaded files: one file through a save dialog, none or several
// into a chosen folder (written in parallel). Answers true when every file
// was written; false when a dialog was cancelled.
QCoro::Task<bool> downloadBytes(QList<QByteArray> contents, QStringList names,
                                std::optional<QStringList> extensions = std::nullopt,
                                std::optional<QString> url = std::nullopt);

} // namespace zarizo
