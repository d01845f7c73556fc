#include "app/app_main.h"

#include "app/bootstrap.h"
#include "app/container_switcher.h"
#include "app/root_container_host.h"
#include "app/window_setup.h"
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/app_focus.h"
#include "features/common/utils/audio_player.h"
#include "features/common/analytics/log_event.h"
#include "platform/host/preferences_store.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace zarizo {

int runApp(QWidget *window) {
  // The preferences store is ready once it is made.
  PreferencesStore &store = PreferencesStore::instance();
  Analytics::install();
  ThemeContext::install();
  Utils::setKeyboardResetHandler([](int value) { keyboardResetNotifier().setValue(value); });
  Utils::setAssetPathResolver([](const QString &path) { return AssetBundle::instance().filePath(path); });

  auto *layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *switcher = new ContainerSwitcher(authStateListenable().value(), &bootstrap, &createProviderContainer);
  auto *root = new RootContainerHost(switcher, window);
  layout->addWidget(root);
  // Popups and toasts lie over the window's content; metrics are read from it.
  Utils::setMainContext(root);
  root->lower();
  if (qEnvironmentVariableIsSet("ZARIZO_EXIT_AFTER_FIRST_FRAME")) {
    // Used by the start-up benchmark: the process ends once the window has
    // painted its first real frame.
    root->setFirstFrameHook([] { QCoreApplication::exit(0); });
  }

  // The window is set up once the event loop runs, alongside the bootstrap.
  QTimer::singleShot(0, window, [window, &store] { setUpWindow(window, store); });
  return QApplication::exec();
}

} // namespace zarizo
