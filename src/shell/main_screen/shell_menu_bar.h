#pragma once

#include <QMenuBar>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;

namespace zarizo {

// The window's menus, with the items a Linux desktop has: the application
// menu (settings, update check, quit), View (full screen) and Window
// (minimise, zoom). An item with nothing to open is hidden.
class ShellMenuBar : public QMenuBar {
  Q_OBJECT
public:
  // Whether a user was signed in when the shell started: the settings item
  // keeps that state for the menu bar's life.
  explicit ShellMenuBar(bool signedIn, QWidget *parent = nullptr);

  // Where the download page comes from; none hides "Check for Updates".
  void setUpdateLinkSource(std::function<std::optional<QUrl>()> source);
  // Shows or hides the items that depend on something configured.
  void refreshItems();

  // Opens the https download page in the browser; nothing is downloaded or
  // run by the application. The page opened, or none.
  std::optional<QUrl> checkForUpdates();

  QAction *preferenceAction() const { return preference_; }
  QAction *checkForUpdatesAction() const { return checkForUpdates_; }
  QAction *quitAction() const { return quit_; }
  QAction *fullScreenAction() const { return fullScreen_; }
  QAction *minimizeAction() const { return minimize_; }
  QAction *zoomAction() const { return zoom_; }

private:
  bool signedIn_;
  std::function<std::optional<QUrl>()> updateLink_;
  QAction *preference_;
  QAction *checkForUpdates_;
  QAction *quit_;
  QAction *fullScreen_;
  QAction *minimize_;
  QAction *zoom_;
};

} // namespace zarizo
