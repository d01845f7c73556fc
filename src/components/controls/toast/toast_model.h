#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

struct ToastModel;

// One action of a toast ("Undo", "Open").
struct ToastButton {
  QString text;
  // Gets the toast's model; not awaited. The toast closes right after.
  std::function<void(const ToastModel &)> onTap;
  QColor backgroundColor;
  QColor textColor;

  // "Undo" in the primary colours of the current theme.
  static ToastButton undo(std::function<void(const ToastModel &)> onUndo);
};

// What a toast says and offers. The message is Qt rich text (its pieces
// keep their own styles over the card's large body text).
struct ToastModel {
  QString message{};
  std::vector<ToastButton> buttons{};
  // How long the toast stays after it came in; the service's standard time
  // when unset. A toast whose Undo works for a set time stays that long.
  std::optional<int> stayMs{};

  // A plain message, escaped for rich text.
  static ToastModel text(const QString &message, std::vector<ToastButton> buttons = {});
  QString plainMessage() const;
};

// The toast of a finished download: "Downloaded" and the folder (or the
// file's name), with "Show in folder" and "Open".
struct DownloadFileToastModel : ToastModel {
  DownloadFileToastModel(std::optional<QString> folderPath, std::optional<QString> url, QString filePath);

  // How a file or folder is opened with the desktop's default application;
  // tests replace it.
  static void setOpener(std::function<void(const QString &path)> opener);
  static void open(const QString &path);
  // Asked before "Open" runs a downloaded file (a file from someone else
  // may be a program): it calls proceed once the user agrees. Without one,
  // nothing is opened.
  using OpenConfirmer = std::function<void(const QString &path, std::function<void()> proceed)>;
  static void setOpenConfirmer(OpenConfirmer confirmer);
  static void confirmThenOpen(const QString &path);
};

} // namespace zarizo
