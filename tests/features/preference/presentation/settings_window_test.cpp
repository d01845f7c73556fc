#include "components/controls/button/zarizo_button.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/presentation/settings/general_pref_screen.h"
#include "features/preference/presentation/settings/preference_screen.h"
#include "features/preference/presentation/settings/settings_services.h"
#include "features/preference/presentation/settings/timezone_picker_widget.h"
#include "features/preference/presentation/settings/url_viewer.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// A signed-out window with the sample preferences, the settings window
// opened over it.
class SettingsWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeContext::install();
    container_ = std::make_unique<ProviderContainer>();
    keep_.push_back(container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {}));
    keep_.push_back(container_->listen(localPrefControllerProvider,
                                       [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {}));
    setCurrentContainer(container_.get());
    host_ = std::make_unique<QWidget>();
    host_->resize(1000, 700);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    Utils::setMainContext(host_.get());
  }
  void TearDown() override {
    settingsServices() = SettingsServices();
    Utils::setMainContext(nullptr);
    host_.reset();
    drainEvents();
    keep_.clear();
    setCurrentContainer(nullptr);
    container_.reset();
  }
  PreferenceScreen *open(std::optional<PreferenceScreenType> initial = std::nullopt) {
    popup_ = openPreferenceScreen(initial);
    drainEvents();
    return popup_ ? popup_->findChild<PreferenceScreen *>() : nullptr;
  }
  QString shownPage(PreferenceScreen *screen) const {
    const ListDetailEntry *item = screen->layout()->selectedItem();
    return item ? item->id : QString();
  }

  std::unique_ptr<ProviderContainer> container_;
  std::vector<Subscription> keep_;
  std::unique_ptr<QWidget> host_;
  QPointer<PopupDialog> popup_;
};

TEST_F(SettingsWindowTest, OpensOnePageWindowAndClosesWithItsButton) {
  tabNotifier().setValue(TabType::inbox);
  PreferenceScreen *screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(isPreferenceScreenOpen());
  EXPECT_EQ(popup_->card()->size(), QSize(640, 560));
  EXPECT_EQ(shownPage(screen), QStringLiteral("home"));
  // A second opener while it is open does nothing.
  EXPECT_EQ(openPreferenceScreen(), nullptr);

  // The sample accounts list all seven pages. Rows answer Ctrl and their digit;
  // from General, Down reaches Integrations.
  ASSERT_TRUE(screen->open(PreferenceScreenType::general));
  drainEvents();
  EXPECT_EQ(shownPage(screen), QStringLiteral("general"));
  EXPECT_NE(screen->findChild<GeneralPrefScreen *>(), nullptr);
  auto *integration = screen->findChild<ZarizoButton *>(QStringLiteral("integration"));
  ASSERT_NE(integration, nullptr);
  ASSERT_TRUE(integration->options() && integration->options()->shortcuts.size() == 1);
  EXPECT_EQ(integration->options()->shortcuts[0].keys,
            (LogicalKeyList{LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(u'2')}));
  EXPECT_EQ(integration->options()->shortcuts[0].subkeys, QList<LogicalKeyList>{{LogicalKeyboardKey::arrowDown()}});
  integration->onTap();
  drainEvents();
  EXPECT_EQ(shownPage(screen), QStringLiteral("integration"));

  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/window-light.png")));

  auto *close = screen->findChild<ZarizoButton *>(QStringLiteral("preferenceClose"));
  ASSERT_NE(close, nullptr);
  close->onTap();
  ASSERT_FALSE(popup_.isNull());
  EXPECT_TRUE(popup_->isClosed());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup_.isNull());
  EXPECT_FALSE(isPreferenceScreenOpen());
}

TEST_F(SettingsWindowTest, GeneralPageStoresChoicesAndFollowsTheLaunchRegistration) {
  bool registered = false;
  int asked = 0;
  settingsServices().launchAtLoginIsEnabled = [&] { return registered; };
  // The registration refuses to change: the switch springs back.
  settingsServices().setLaunchAtLogin = [&](bool) { ++asked; };
  tabNotifier().setValue(TabType::mail);
  PreferenceScreen *screen = open(PreferenceScreenType::general);
  ASSERT_NE(screen, nullptr);
  auto *page = screen->findChild<GeneralPrefScreen *>();
  ASSERT_NE(page, nullptr);
  drainEvents();
  EXPECT_EQ(page->launchAtStartup(), false);
  page->setLaunchAtStartup(true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(page->launchAtStartup(), false);

  auto prefs = container_->read(localPrefControllerProvider);
  page->toggleTab(TabType::mail);
  drainEvents();
  ASSERT_NE(prefs->current(), nullptr);
  EXPECT_FALSE(prefs->current()->prefDesktopTabValuesV2().contains(TabType::mail));
  EXPECT_EQ(tabNotifier().value(), TabType::home); // the hidden tab was shown
  page->toggleTab(TabType::mail);
  drainEvents();
  EXPECT_EQ(prefs->current()->prefDesktopTabValuesV2(),
            (QList<TabType>{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar}));
  page->chooseTextSize(1.2);
  drainEvents();
  EXPECT_EQ(prefs->current()->textScaler, 1.2);
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  EXPECT_TRUE(host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/general-light.png")));
}

TEST_F(SettingsWindowTest, EveryPageInBothThemes) {
  QDir().mkpath(screenDir(QStringLiteral("settings")));
  auto prefs = container_->read(localPrefControllerProvider);
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    Utils::setThemeMode(mode);
    drainEvents();
    PreferenceScreen *screen = open(PreferenceScreenType::general);
    ASSERT_NE(screen, nullptr);
    const QString look = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (PreferenceScreenType type : screen->listed()) {
      ASSERT_TRUE(screen->open(type));
      drainEvents();
      EXPECT_EQ(shownPage(screen), PreferenceScreenTypeX::name(type));
      EXPECT_TRUE(host_->grab().save(screenDir(QStringLiteral("settings")) + QStringLiteral("/") +
                                     PreferenceScreenTypeX::name(type) + QLatin1Char('-') + look +
                                     QStringLiteral(".png")));
    }
    popup_->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
  }
  Utils::setThemeMode(ThemeMode::system);
}

TEST(TimezonePicker, ChoosingReportsTheZoneAndNoneReportsNothing) {
  ThemeContext::install();
  std::vector<std::optional<QString>> chosen;
  TimezonePickerWidget picker(QStringLiteral("Asia/Tokyo"), [&](const std::optional<QString> &z) { chosen.push_back(z); });
  picker.resize(180, 400);
  picker.setQuery(QStringLiteral("tokyo"));
  ASSERT_EQ(picker.itemCount(), 2);
  picker.choose(1);
  picker.choose(0);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0], QStringLiteral("Asia/Tokyo"));
  EXPECT_FALSE(chosen[1]);
  picker.setQuery(QStringLiteral("no such place"));
  EXPECT_EQ(picker.itemCount(), 1); // "None" alone
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST(UrlViewerHeight, GrowsToThePageAndNeverShrinks) {
  // Not https: nothing is loaded, only the measuring rule runs.
  UrlViewer viewer(QUrl(QStringLiteral("http://127.0.0.1:9/none")), 400);
  EXPECT_EQ(viewer.contentHeight(), 0);
  viewer.applyMeasuredHeight(3000);
  EXPECT_EQ(viewer.height(), 3030);
  viewer.applyMeasuredHeight(100);
  viewer.applyMeasuredHeight(std::nan(""));
  EXPECT_EQ(viewer.contentHeight(), 3030);
}

} // namespace
} // namespace zarizo::test
