/*
 * Builds the window's menus once and afterwards only shows or hides the rows that depend on what
 * is configured. refreshItems() decides this from the main screen's reactions and from a callback
 * that supplies the update link. It runs at the end of construction, when the callback is set, and
 * whenever the first menu is about to open. The handlers look up the window, the reactions and the
 * link when triggered, so they act on the state of that moment.
 */
#include "shell/main_screen/shell_menu_bar.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/external_launch.h"
#include "shell/main_screen/desktop_scaffold.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace zarizo {

namespace {
// Colours and zoomed sizes are written into the style text as fixed values, so the function has to
// run again after a theme change. The arguments fill %1 to %5 in order, and adding a placeholder
// means keeping that order.
void applyLook(QMenuBar *bar) {
  // Flat on the title bar, so the strip still reads as one surface.
  bar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; color: %1; }"
                                    "QMenuBar::item { background: transparent; padding: %2px %3px; "
                                    "border-radius: %4px; }"
                                    "QMenuBar::item:selected { background: %5; }")
                         .arg(ThemeContext::onBackground().name())
                         .arg(zoomedPx(3))
                         .arg(zoomedPx(8))
                         .arg(zoomedPx(4))
                         .arg(ThemeContext::surfaceVariant().name()));
}
} // namespace

ShellMenuBar::ShellMenuBar(bool signedIn, QWidget *parent) : QMenuBar(parent), signedIn_(signedIn) {
  setObjectName(QStringLiteral("shellMenuBar"));
  QMenu *app = addMenu(QStringLiteral("Zarizo"));
  preference_ = app->addAction(QStringLiteral("Preference"));
  preference_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  connect(preference_, &QAction::triggered, this, [] {
    popToFirstRoute();
    MainScreenReactions::current().openSettings();
  });
  checkForUpdates_ = app->addAction(QStringLiteral("Check for Updates"));
  connect(checkForUpdates_, &QAction::triggered, this, [this] { checkForUpdates(); });
  app->addSeparator();
  quit_ = app->addAction(QStringLiteral("Quit"));
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit_, &QAction::triggered, this, [] { QCoreApplication::quit(); });

  QMenu *view = addMenu(QStringLiteral("View"));
  fullScreen_ = view->addAction(QStringLiteral("Toggle Full Screen"));
  fullScreen_->setShortcut(QKeySequence(Qt::Key_F11));
  connect(fullScreen_, &QAction::triggered, this, [this] {
    QWidget *w = window();
    if (w->isFullScreen())
      w->showNormal();
    else
      w->showFullScreen();
  });

  QMenu *windowMenu = addMenu(QStringLiteral("Window"));
  minimize_ = windowMenu->addAction(QStringLiteral("Minimize"));
  minimize_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  connect(minimize_, &QAction::triggered, this, [this] { window()->showMinimized(); });
  zoom_ = windowMenu->addAction(QStringLiteral("Zoom"));
  connect(zoom_, &QAction::triggered, this, [this] {
    QWidget *w = window();
    if (w->isMaximized())
      w->showNormal();
    else
      w->showMaximized();
  });

  // What is configured can change while the shell runs (the update row
  // arrives live), so the menu looks again each time it opens.
  connect(app, &QMenu::aboutToShow, this, &ShellMenuBar::refreshItems);
  applyLook(this);
  ThemeContext::onChanged(this, [this] { applyLook(this); });
  // No link source is set yet, so the update row starts hidden until setUpdateLinkSource()
  // supplies one.
  refreshItems();
}

// Refreshes at once so that the row is right before the menu is next opened. An empty function is
// accepted and hides the row.
void ShellMenuBar::setUpdateLinkSource(std::function<std::optional<QUrl>()> source) {
  updateLink_ = std::move(source);
  refreshItems();
}

void ShellMenuBar::refreshItems() {
  const bool settings = MainScreenReactions::current().canOpenSettings();
  preference_->setVisible(settings);
  // A hidden action's shortcut does not fire, so Ctrl+comma does nothing
  // while there is no settings window.
  preference_->setEnabled(settings);
  // The function is tested before it is called, because calling an empty std::function throws.
  const bool update = updateLink_ && updateLink_().has_value();
  checkForUpdates_->setVisible(update);
  checkForUpdates_->setEnabled(update);
}

// Returns the link that was handed to the launcher, or nothing when none was. The source is asked
// again because its answer may have changed since the menu opened. An "http" link is turned down,
// while "HTTPS" passes, since QUrl stores schemes in lower case.
std::optional<QUrl> ShellMenuBar::checkForUpdates() {
  std::optional<QUrl> link = updateLink_ ? updateLink_() : std::nullopt;
  if (!link || link->scheme() != QLatin1String("https"))
    return std::nullopt;
  Utils::launchUrlExternal(link->toString());
  return link;
}

} // namespace zarizo

#include "moc_shell_menu_bar.cpp"
