#pragma once

// Review pictures are taken in a real window (xvfb-run) and only when
// ZARIZO_SCREENSHOT_DIR names the folder to write into.
#include "app/example_app.h"
#include "config/theme/theme_context.h"
#include "features/auth/auth_test_support.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/popup_dialog.h"

#include <QWidget>

#include <memory>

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
  // The application root over `container` in `window`, a 1280×720 window
  // that is shown; the root is the main context, as in the app.
  static ExampleApp *showApp(QWidget &window, const std::shared_ptr<ProviderContainer> &container) {
    window.resize(1280, 720);
    auto *app = new ExampleApp(&window);
    app->setGeometry(window.rect());
    Utils::setMainContext(app);
    app->setContainer(container);
    window.show();
    return app;
  }

  QString dir_;
};

} // namespace zarizo::test
