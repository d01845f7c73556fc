#pragma once

// Review pictures are taken in a real window (xvfb-run) and only when
// ZARIZO_SCREENSHOT_DIR names the folder to write into.
#include "config/theme/theme_context.h"
#include "features/auth/auth_test_support.h"
#include "features/common/popups/popup_hooks.h"

namespace zarizo::test {

class ScreenshotWorld : public AuthWorld {
protected:
  void SetUp() override {
    dir_ = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
    if (dir_.isEmpty())
      GTEST_SKIP() << "set ZARIZO_SCREENSHOT_DIR to take the pictures";
    AuthWorld::SetUp();
    ThemeContext::install();
    ThemeContext::setPlatformBrightnessOverride(Brightness::light);
    Popups::install();
  }
  void TearDown() override {
    if (dir_.isEmpty())
      return;
    ThemeContext::setPlatformBrightnessOverride(std::nullopt);
    AuthWorld::TearDown();
  }
  QString dir_;
};

} // namespace zarizo::test
