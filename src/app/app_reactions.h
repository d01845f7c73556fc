#pragma once

#include "features/time_saved/presentation/time_saved_reactions.h"

class QWidget;

namespace zarizo {

// What the application hangs on the main screen's call points: the
// time-saved button and popup, the settings window and the services its
// pages ask for.
class AppReactions : public TimeSavedReactions {
public:
  bool canOpenSettings() const override { return true; }
  void openSettings() override;
  void openIntegrationSettings() override;

  // Installs the reactions and the settings pages' services for window.
  static void install(QWidget *window);
};

} // namespace zarizo
