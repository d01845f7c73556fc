#include "app/app_reactions.h"

#include "app/launch_at_login.h"
#include "platform/host/package_info.h"
#include "features/common/main_screen/shell_menu_bar.h"
#include "features/preference/presentation/settings/preference_screen.h"
#include "features/preference/presentation/settings/settings_services.h"
#include "features/time_saved/application/time_saved_controllers.h"
#include "features/time_saved/presentation/time_saved_screen.h"

#include <QPointer>
#include <QWidget>

namespace zarizo {

void AppReactions::openSettings() { openPreferenceScreen(); }

void AppReactions::openIntegrationSettings() { openPreferenceScreen(PreferenceScreenType::integration); }

void AppReactions::install(QWidget *window) {
  static AppReactions reactions;
  MainScreenReactions::install(&reactions);
  TimeSavedReactions::installRecorder();
  SettingsServices &s = settingsServices();
  s.launchAtLoginIsEnabled = [] { return LaunchAtLogin::isEnabled(); };
  s.setLaunchAtLogin = [](bool on) {
    if (on)
      LaunchAtLogin::enable();
    else
      LaunchAtLogin::disable();
  };
  s.versionText = [] {
    const PackageInfo info = PackageInfo::current();
    return info.version + QLatin1Char('+') + info.buildNumber;
  };
  s.savedHours = &UserActionSwitchListController::savedTimeInHoursNotifier();
  s.savedPage = [](QWidget *parent, std::function<void()> close) -> QWidget * {
    return new TimeSavedScreen(std::move(close), parent);
  };
  // The same check as the menu bar's item: the https download page of a
  // newer release, opened in the browser.
  QPointer<QWidget> main(window);
  s.checkForUpdates = [main] {
    if (!main)
      return;
    if (auto *bar = main->findChild<ShellMenuBar *>())
      bar->checkForUpdates();
  };
}

} // namespace zarizo
