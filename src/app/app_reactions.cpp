#include "app/app_reactions.h"

#include "app/example_app.h"
#include "app/launch_at_login.h"
#include "config/core/environment.h"
#include "config/core/update_check.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/infrastructure/local_notification_sender.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/common/sample/sample_state.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "shell/main_screen/shell_menu_bar.h"
#include "shell/main_screen/shell_popups.h"
// The chat screen header reaches into its list screen inline.
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_screen.h"
#include "features/time_saved/application/time_saved_controllers.h"
#include "features/time_saved/presentation/time_saved_screen.h"
#include "platform/host/package_info.h"
#include "shell/settings/preference_screen.h"
#include "shell/settings/settings_services.h"

#include <QPointer>
#include <QWidget>

namespace zarizo {

bool AppReactions::settingsReachable() {
  // Signed out the window opens on the sample user: this device's own
  // preferences change as ever, and the rows of a signed-in user's record
  // say that they need an account.
  ProviderContainer *container = ExampleApp::currentContainer();
  return container && !container->isDisposed();
}

bool AppReactions::canOpenSettings() const {
  return settingsReachable();
}

void AppReactions::openSettings() {
  if (settingsReachable())
    openPreferenceScreen();
}

void AppReactions::openIntegrationSettings() {
  // A tab's connect placeholder, the calendar's connect toast and the
  // tutorial's button offer accounts to a signed-in user only.
  ProviderContainer *container = ExampleApp::currentContainer();
  auto auth = settingsReachable() ? container->readIfExists(authControllerProvider) : nullptr;
  if (auth && auth->state().isSignedIn())
    openPreferenceScreen(PreferenceScreenType::integration);
}

MainScreenSync::Services AppReactions::syncServices() {
  MainScreenSync::Services s;
  s.container = [] { return ExampleApp::currentContainer(); };
  s.showReauth = [](const QString &provider, const QString &email) {
    showOAuthNeedReauthPopup(provider, email, [] {
      if (settingsReachable())
        openPreferenceScreen(PreferenceScreenType::integration);
    });
  };
  return s;
}

MainScreenListeners::Services AppReactions::listenerServices() {
  MainScreenListeners::Services s;
  s.container = [] { return ExampleApp::currentContainer(); };
  s.stableFeed = []() -> std::optional<QUrl> {
    try {
      if (const std::optional<QString> feed = Environment::load().releaseFeedUrl; feed && !feed->isEmpty())
        return QUrl(*feed);
    } catch (const std::exception &) {
    }
    return std::nullopt;
  };
  s.checkFeed = [](QUrl feed) {
    return runVersionCheck(std::move(feed), PackageInfo::current().buildNumber,
                           [](bool beta) { Constants::isBetaBuild(beta); });
  };
  return s;
}

void AppReactions::onFirstFrame() {
  auto check = sync_.checkOAuthNotWork();
  (void)check;
  ProviderContainer *container = ExampleApp::currentContainer();
  if (container && !container->isDisposed() &&
      container->read(authControllerProvider)->state().isSignedIn()) {
    listeners_.attach(*container);
    auto starting = listeners_.initializeBackgroundServices();
    (void)starting;
  }
}

void AppReactions::onForegroundChanged(bool inForeground, bool isInitial) {
  // Whichever way the window went, what the badge counted has been seen or
  // will be counted again: the launcher and the user record both start at 0.
  updateAppBadge(0);
  ProviderContainer *container = ExampleApp::currentContainer();
  if (container && !container->isDisposed())
    if (auto auth = container->readIfExists(authControllerProvider))
      auth->clearBadge();
  if (!inForeground)
    return;
  auto refresh = sync_.refreshDataIfListenerDetached(isInitial);
  (void)refresh;
  if (isInitial)
    listeners_.checkApiConnectionsInBackground();
  // The first frame checks the accounts at start; each return checks again.
  if (!isInitial) {
    auto check = sync_.checkOAuthNotWork();
    (void)check;
  }
}

void AppReactions::onConnectivityChanged() {
  auto refresh = sync_.refreshDataIfListenerDetached(false);
  (void)refresh;
}

void AppReactions::onMainScreenDisposed() {
  sync_.resetMainScreen();
  listeners_.detach();
}

QWidget *AppReactions::buildWarmMailLayers(QWidget *parent) {
  auto *holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("warmMailLayers"));
  // One waiting content view per tab that opens mail threads.
  for (TabType tab : {TabType::mail, TabType::home, TabType::inbox, TabType::task})
    MailViewportSlots::prepare(tab, holder);
  // The compose window's editor page loads now, not at the first Compose.
  if (MailInputDraftScreen *corner = MailInputDraftScreen::current())
    corner->prepare();
  return holder;
}

QWidget *AppReactions::buildDraftRow(QWidget *parent) {
  MailInputDraftScreen *corner = MailInputDraftScreen::current();
  return corner ? corner->buildDraftRow(parent) : nullptr;
}

void AppReactions::install(QWidget *window) {
  static AppReactions reactions;
  MainScreenReactions::install(&reactions);
  MailInputDraftScreen::install(window);
  TimeSavedReactions::installRecorder();
  // The chat tab's menu: its channel lists or the connected accounts.
  IntegrationPlaceHolder::setOpenIntegrationSettings([] { reactions.openIntegrationSettings(); });
  MessageScreen::setSettingsOpener([](MessageControlMenuType type) {
    if (!settingsReachable())
      return;
    openPreferenceScreen(type == MessageControlMenuType::editChannelList ? PreferenceScreenType::chat
                                                                         : PreferenceScreenType::integration);
  });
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
