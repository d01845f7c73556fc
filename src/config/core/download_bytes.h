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
  std::function<void(const std::optional<QString> &folderPath, const std::optional<QString> &url,
                     const QString &path)>
      toast;

  static DownloadDialogs &current();
};

// Where the save and folder dialogs open: the folder the last download of
// this run went to, while it is still there; else the user's Downloads
// folder; else the home folder (never the folder the program was started
// in). With a name, that name's path there.
QString downloadDialogStart(const QString &name = QString());
// downloadBytes calls it with each folder it wrote to; an empty text
// forgets it.
void rememberDownloadFolder(const QString &folder);

// The file name to save a sender's name under: its last path segment (after
// "/" or "\\"); nothing when that is empty, "." or "..", or holds control
// characters.
std::optional<QString> downloadFileName(const QString &sentName);

// Saves downloaded files: one file through a save dialog, none or several
// into a chosen folder (written in parallel). Answers true when every file
// was written; false when a dialog was cancelled or a name is refused (see
// downloadFileName; then nothing is written). A file already in the folder
// is kept: the new one is saved as "name (2).ext".
QCoro::Task<bool> downloadBytes(QList<QByteArray> contents, QStringList names,
                                std::optional<QStringList> extensions = std::nullopt,
                                std::optional<QString> url = std::nullopt);

} // namespace zarizo
