#pragma once

#include "features/common/shell_hooks/main_screen_reactions.h"

namespace zarizo {

// The time-saved feature's part of the shell: the button of the title bar
// and the congratulation popup. Installs the switch recorder too.
class TimeSavedReactions : public MainScreenReactions {
public:
  QWidget *buildTimeSavedButton(QWidget *parent) override;
  void openTimeSavedPopup() override;

  // Installs the switch recorder for the rest of the process; the
  // application installs the reactions (which carry these) itself.
  static void installRecorder();
};

} // namespace zarizo
