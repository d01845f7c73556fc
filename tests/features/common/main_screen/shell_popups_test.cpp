/*
 * Tests when the welcome popup is due, when its callback runs, and that Enter triggers the
 * reconnect popup's action. The callbacks count their calls, so a call that comes too early, twice
 * or not at all is noticed.
 */
#include "features/common/main_screen/shell_popups.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/key_registry.h"
#include "config/theme/theme_context.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

TEST(ShellPopups, WelcomeOnlyForASignedInUserNotYetWelcomed) {
  // An unset opened flag counts the same as false. Being signed out rules the welcome out.
  const struct {
    bool signedIn;
    std::optional<bool> opened;
    bool shows;
  } cases[] = {
      {true, std::nullopt, true}, {true, false, true}, {true, true, false}, {false, std::nullopt, false}};
  for (const auto &c : cases)
    EXPECT_EQ(shouldShowWelcome(c.signedIn, c.opened), c.shows)
        << c.signedIn << " " << c.opened.value_or(false);
}

TEST(ShellPopups, TheWelcomeIsRecordedOnceAFrameAfterItGoesHoweverItCloses) {
  ThemeContext::install();
  int seen = 0;
  {
    // The inner scope destroys the popup without any button being pressed, so the callback must
    // follow from the popup going away.
    AppFirstOpenPopup popup([&seen] { ++seen; });
    EXPECT_EQ(seen, 0);
  }
  // Not yet: one frame later.
  EXPECT_EQ(seen, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, 1);
  // A second round of events shows that the callback is not repeated.
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, 1);
}

TEST(ShellPopups, EnterPressesReconnect) {
  ThemeContext::install();
  KeyRegistry::instance().install();
  KeyRegistry::instance().clearHeldKeys();
  int reconnects = 0;
  OAuthNeedReauthPopup popup(
      QStringLiteral("Google account disconnected"),
      QStringLiteral("Lost access to Google account (a@b.example). Reconnect to continue syncing."),
      [&reconnects] { ++reconnects; });
  popup.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
  // The key goes straight to the registry and no matching up event follows, so the held keys are
  // cleared by hand afterwards.
  KeyRegistry::instance().dispatch(
      {KeyEvent::Kind::down, LogicalKeyboardKey::fromQtKey(Qt::Key_Return), Qt::Key_Return});
  KeyRegistry::instance().clearHeldKeys();
  EXPECT_EQ(reconnects, 1);
}

} // namespace
} // namespace zarizo::test
