#pragma once

#include "app/main_screen_listeners.h"
#include "app/main_screen_sync.h"
#include "features/time_saved/presentation/time_saved_reactions.h"

class QWidget;

namespace zarizo {

// What the application hangs on the main screen's call points: the
// time-saved button and popup, the settings window and the services its
// pages ask for.
class AppReactions : public TimeSavedReactions {
public:
  // Only a signed-in user reaches the settings window, from every opener.
  static bool settingsReachable();
  bool canOpenSettings() const override;
  void openSettings() override;
  void openIntegrationSettings() override;

  void onFirstFrame() override;
  void onForegroundChanged(bool inForeground, bool isInitial) override;
  void onConnectivityChanged() override;
  void onMainScreenDisposed() override;
  QWidget *buildWarmMailLayers(QWidget *parent) override;
  QWidget *buildDraftRow(QWidget *parent) override;

  MainScreenSync &sync() { return sync_; }

  // Installs the reactions and the settings pages' services for window.
  static void install(QWidget *window);

private:
  MainScreenSync sync_{syncServices()};
  static MainScreenSync::Services syncServices();
  MainScreenListeners listeners_{listenerServices()};
  static MainScreenListeners::Services listenerServices();
};

} // namespace zarizo
