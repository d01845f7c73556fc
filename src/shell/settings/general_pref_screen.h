#pragma once

#include "config/core/tab_type.h"
#include "platform/state/notifier.h"
#include "shell/settings/settings_widgets.h"

#include <memory>
#include <optional>
#include <vector>

class QGridLayout;

namespace zarizo {

class SettingsSwitch;

// The General page: look (theme, tab bar, text size, unread markers),
// launch at login, the shown tabs, the account with sign-out and deletion,
// and the version with the update check. Every choice applies at once.
class GeneralPrefScreen : public SettingsPage {
  Q_OBJECT
public:
  explicit GeneralPrefScreen(SettingsPageContext context, QWidget *parent = nullptr);
  ~GeneralPrefScreen() override;

  // The launch-at-startup flag shown now (none until the first answer).
  std::optional<bool> launchAtStartup() const { return launchAtStartup_; }
  // What a flip of the launch switch does: show the new position, ask for
  // it, then show what the registration answers.
  void setLaunchAtStartup(bool on);
  // What a tap on a tab's check button does.
  void toggleTab(TabType tab);
  void chooseTextSize(double factor);
  void signOut();
  void askDeleteAccount();
  // The beta build's switch to the other local data store: the choice is
  // stored and written out with everything the cache still holds, then the
  // application quits; its next start opens the other store.
  void switchDataStore();

private:
  void rebuild();
  void refreshLaunchAtStartup();

  QWidget *body_ = nullptr;
  std::optional<bool> launchAtStartup_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
