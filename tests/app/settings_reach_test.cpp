// The settings window opens signed out too, on the sample user (the menu
// bar and its Ctrl+comma, the avatar menu, the chat tab's menu); the openers
// that offer to connect an account (the calendar's "Integrate" toast, the
// connect placeholders) do so for a signed-in user only. Signed in, each one
// opens it.
#include "app/app_reactions.h"
#include "components/controls/button/zarizo_button.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/popup_dialog.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"
#include "shell/main_screen/shell_menu_bar.h"
// The chat screen header reaches into its list screen inline.
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_screen.h"
#include "features/preference/application/local_pref_controller.h"
#include "shell/settings/preference_screen.h"
#include "support/virtual_clock.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

class SettingsReach : public ::testing::Test {
protected:
  void SetUp() override {
    authStateListenable().setValue(false);
    ThemeContext::install();
    Popups::install();
    container_ = std::make_unique<ProviderContainer>();
    keep_.push_back(
        container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {}));
    keep_.push_back(
        container_->listen(localPrefControllerProvider,
                           [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {}));
    setCurrentContainer(container_.get());
    window_.resize(1280, 720);
    Utils::setMainContext(&window_);
    AppReactions::install(&window_);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override {
    closeSettings();
    MainScreenReactions::install(nullptr);
    ContextSwitchRecorder::install(nullptr);
    MailInputDraftScreen::uninstall();
    Utils::setMainContext(nullptr);
    setCurrentContainer(nullptr);
    keep_.clear();
    container_.reset();
  }
  void signIn() {
    // The placeholder user under an id of its own counts as signed in.
    UserEntity user = fakeUser();
    user.id = QStringLiteral("0b6c1c36-5a4e-4c55-9c39-3a1f5c1f0a11");
    container_->read(authControllerProvider)->updateState(user);
    ASSERT_TRUE(container_->read(authControllerProvider)->state().isSignedIn());
  }
  static void closeSettings() {
    for (QWidget *w : QApplication::allWidgets())
      if (auto *dialog = qobject_cast<PopupDialog *>(w); dialog && !dialog->isClosed())
        dialog->dismiss();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Every opener in turn; answers how many showed the settings window.
  int openersThatShowTheWindow() {
    const std::vector<std::function<void()>> openers = {
        [] { MainScreenReactions::current().openSettings(); },
        [] { MainScreenReactions::current().openIntegrationSettings(); },
        [] { MessageScreen::openSettings(MessageControlMenuType::editChannelList); },
        [] { MessageScreen::openSettings(MessageControlMenuType::manageIntegrations); },
        [this] {
          IntegrationPlaceHolder placeholder(QStringLiteral("t"), QStringLiteral("d"),
                                             QStringLiteral("Connect"), &window_);
          placeholder.show();
          placeholder.button()->onTap();
        },
    };
    int shown = 0;
    for (const auto &open : openers) {
      open();
      QCoreApplication::processEvents();
      if (isPreferenceScreenOpen())
        ++shown;
      closeSettings();
      EXPECT_FALSE(isPreferenceScreenOpen());
    }
    return shown;
  }
  // The menu bar's "Preference" (Ctrl+comma): offered, and what it opens.
  bool menuItemShowsTheWindow(bool signedIn) {
    ShellMenuBar bar(signedIn);
    QAction *preference = bar.preferenceAction();
    EXPECT_TRUE(preference->isEnabled());
    preference->trigger();
    QCoreApplication::processEvents();
    const bool open = isPreferenceScreenOpen();
    closeSettings();
    return open;
  }

  QMainWindow window_;
  std::unique_ptr<ProviderContainer> container_;
  std::vector<Subscription> keep_;
};

TEST_F(SettingsReach, SignedOutTheWindowOpensButNoConnectOfferOpensIt) {
  EXPECT_TRUE(MainScreenReactions::current().canOpenSettings());
  // The menu item, "Edit channel lists" and "Manage Integrations".
  EXPECT_EQ(openersThatShowTheWindow(), 3);
  MainScreenReactions::current().openIntegrationSettings();
  QCoreApplication::processEvents();
  EXPECT_FALSE(isPreferenceScreenOpen());
  EXPECT_TRUE(menuItemShowsTheWindow(false));
}

TEST_F(SettingsReach, SignedInEveryOpenerShowsTheWindow) {
  signIn();
  EXPECT_TRUE(MainScreenReactions::current().canOpenSettings());
  EXPECT_EQ(openersThatShowTheWindow(), 5);
  EXPECT_TRUE(menuItemShowsTheWindow(true));
}

} // namespace
