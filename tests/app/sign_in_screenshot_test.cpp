// Review pictures of the sign-in screen as the preferences choose its look:
// light, dark and a zoom of 1.5. Runs only when ZARIZO_SCREENSHOT_DIR names
// the folder to write into, in a real window (xvfb-run).
#include "app/example_app.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "screenshot_world.h"
#include "shell/main_screen/auth_wrapper.h"

#include <QDir>
#include <QScreen>

namespace zarizo::test {
namespace {

class SignInScreenshots : public ScreenshotWorld {};

TEST_F(SignInScreenshots, LightDarkAndZoomedChosenThroughThePreferences) {
  QDir().mkpath(dir_);
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  {
    QWidget window;
    showApp(window, container);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents();
    PopupDialog *popup = showAuthScreenPopup();
    ASSERT_NE(popup, nullptr);
    drainEvents();

    auto prefs = container->read(localPrefControllerProvider);
    const double display = window.devicePixelRatioF();
    const struct {
      const char *file;
      LocalPrefEntity given;
      LocalPrefRemoveFlags flags;
    } shots[] = {
        {"sign-in-light.png", {.themeMode = ThemeMode::light}, {.removeDevicePixelRatio = true}},
        {"sign-in-dark.png", {.themeMode = ThemeMode::dark}, {.removeDevicePixelRatio = true}},
        {"sign-in-light-zoom-1.5.png",
         {.themeMode = ThemeMode::light, .devicePixelRatio = 1.5 * display},
         {}},
    };
    for (const auto &shot : shots) {
      EXPECT_TRUE(QCoro::waitFor(prefs->set(shot.given, shot.flags)));
      // Past the theme's change animation.
      QTest::qWait(400);
      drainEvents();
      const QString path = dir_ + QLatin1Char('/') + QString::fromLatin1(shot.file);
      EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    popup->dismiss();
    drainEvents();
    Utils::setMainContext(nullptr);
  }
  drainEvents();
  setCurrentContainer(nullptr);
  keepAuth.cancel();
  container->dispose();
}

} // namespace
} // namespace zarizo::test
