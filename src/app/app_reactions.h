#pragma once

#include "features/common/main_screen/main_screen_reactions.h"

class QWidget;

namespace zarizo {

// What the application hangs on the main screen's call points: the
// settings window and the services its pages ask for.
class AppReactions : public MainScreenReactions {
public:
  bool canOpenSettings() const override { return true; }
  void openSettings() override;
  void openIntegrationSettings() override;

  // Installs the reactions and the settings pages' services for window.
  static void install(QWidget *window);
};

} // namespace zarizo
