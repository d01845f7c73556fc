#include "shell/main_screen/shell_popups.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "shell/main_screen/desktop_sidebar.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

TEST(ShellPopups, WelcomeOnlyForASignedInUserNotYetWelcomed) {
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
    AppFirstOpenPopup popup([&seen] { ++seen; });
    EXPECT_EQ(seen, 0);
  }
  // Not yet: one frame later.
  EXPECT_EQ(seen, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, 1);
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
  KeyRegistry::instance().dispatch(
      {KeyEvent::Kind::down, LogicalKeyboardKey::fromQtKey(Qt::Key_Return), Qt::Key_Return});
  KeyRegistry::instance().clearHeldKeys();
  EXPECT_EQ(reconnects, 1);
}

TEST(ShellPopups, ReauthorizationTextsNameTheProviderAndTheAccount) {
  EXPECT_EQ(reauthTitle(QStringLiteral("Gmail")), QStringLiteral("Gmail account disconnected"));
  EXPECT_EQ(reauthMessage(QStringLiteral("Slack"), QStringLiteral("ana@example.com")),
            QStringLiteral("Lost access to Slack account (ana@example.com). Reconnect to continue syncing."));
}

TEST(ShellPopups, WithoutItsCodePictureTheMobileDownloadIsNeverOffered) {
  ThemeContext::install();
  if (!DownloadMobileAppPopup::picture().isNull())
    GTEST_SKIP() << "this build ships the picture";
  showDownloadMobileAppPopup(); // nothing to open, nothing thrown
  for (const ScaffoldAvatar::MenuEntry &entry : ScaffoldAvatar::menuEntries())
    EXPECT_NE(entry.title, QStringLiteral("Download for mobile"));
  // The popup itself still lays out, text only.
  DownloadMobileAppPopup popup;
  EXPECT_NE(popup.closeButton(), nullptr);
}

TEST(ShellPopups, AvatarInitials) {
  const struct {
    const char *name;
    const char *initials;
  } cases[] = {{"", ""}, {"ana", "A"}, {"Ana Lima", "AL"}, {"  ana   de lima ", "AD"}, {"élodie", "É"}};
  for (const auto &c : cases)
    EXPECT_EQ(avatarInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
}

struct Settings : MainScreenReactions {
  int opened = 0;
  bool canOpenSettings() const override { return true; }
  void openSettings() override { ++opened; }
};

TEST(ShellPopups, AccountMenuOffersSettingsOnlyWhenThereIsAWindowToOpen) {
  ThemeContext::install();
  const auto titles = [] {
    QStringList list;
    for (const ScaffoldAvatar::MenuEntry &entry : ScaffoldAvatar::menuEntries())
      list << entry.title;
    return list;
  };
  EXPECT_FALSE(titles().contains(QStringLiteral("Preference")));
  Settings settings;
  MainScreenReactions::install(&settings);
  const QList<ScaffoldAvatar::MenuEntry> entries = ScaffoldAvatar::menuEntries();
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_EQ(entries.first().title, QStringLiteral("Preference"));
  EXPECT_EQ(entries.first().keys, QStringLiteral("Ctrl+,"));
  entries.first().action();
  EXPECT_EQ(settings.opened, 1);
  MainScreenReactions::install(nullptr);
}

TEST(ShellPopups, ReconnectDotOnlySignedInWhileAnAccountNeedsIt) {
  ThemeContext::install();
  for (bool signedIn : {false, true}) {
    authStateListenable().setValue(signedIn);
    ScaffoldAvatar avatar;
    EXPECT_FALSE(avatar.reconnectDotShown());
    accountReconnectNeeded().setValue(true);
    EXPECT_EQ(avatar.reconnectDotShown(), signedIn);
    accountReconnectNeeded().setValue(false);
    EXPECT_FALSE(avatar.reconnectDotShown());
  }
  authStateListenable().setValue(false);
}

} // namespace
} // namespace zarizo::test
