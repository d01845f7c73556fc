#include "shell/main_screen/update_required_overlay.h"

#include "components/controls/button/zarizo_button.h"
#include "config/theme/theme_context.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "platform/json/json.h"
#include "shell/main_screen/shell_menu_bar.h"

#include <QAction>

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

namespace zarizo::test {

// Takes the links the application asks the desktop to open, so no browser
// starts during the tests.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public Q_SLOTS:
  void open(const QUrl &url) { opened.append(url); }
};

namespace {

BackendJson updateRow(BackendJson value) {
  return BackendJson{{"id", "update"}, {"json_value", std::move(value)}};
}

TEST(UpdateRequired, OnlyAWholeBuildBelowTheMinimumIsBlocked) {
  const struct {
    const char *name;
    BackendJson row;
    const char *build;
    bool required;
  } cases[] = {
      {"below", updateRow({{"macos_minimum_build", 121}}), "120", true},
      {"equal", updateRow({{"macos_minimum_build", 120}}), "120", false},
      {"above", updateRow({{"macos_minimum_build", 119}}), "120", false},
      {"as text", BackendJson{{"id", "update"}, {"json_value", R"({"macos_minimum_build":121})"}}, "120",
       true},
      {"no minimum", updateRow(BackendJson::object()), "120", false},
      {"no build", updateRow({{"macos_minimum_build", 121}}), "", false},
      {"build not a number", updateRow({{"macos_minimum_build", 121}}), "12a", false},
      {"another row", BackendJson{{"id", "other"}, {"json_value", {{"macos_minimum_build", 121}}}}, "120",
       false},
      {"unreadable value", updateRow({{"macos_minimum_build", "soon"}}), "120", false},
      {"no row", BackendJson::object(), "120", false},
      {"as text nested too deep",
       BackendJson{{"id", "update"},
                   {"json_value", R"({"macos_minimum_build":121,"extra":)" +
                                      std::string(json::maxDepth + 1, '[') +
                                      std::string(json::maxDepth + 1, ']') + "}"}},
       "120", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isUpdateRequired(updateEntityOfRow(c.row), QString::fromLatin1(c.build)), c.required) << c.name;
}

TEST(UpdateRequired, UpdateOpensOnlyAnHttpsLink) {
  ThemeContext::install();
  UrlCatcher catcher;
  for (const char *scheme : {"https", "http", "file"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
  const struct {
    const char *link;
    bool opens;
  } cases[] = {{"https://zarizo.example/download", true},
               {"http://zarizo.example/download", false},
               {"file:///tmp/zarizo.dmg", false}};
  for (const auto &c : cases) {
    UpdateRequiredOverlay layer(QStringLiteral("120"));
    layer.applyRow(updateRow({{"macos_minimum_build", 121}, {"macos_link", c.link}}));
    ASSERT_TRUE(layer.isRequired());
    EXPECT_FALSE(layer.isHidden());
    layer.updateButton()->onTap();
    EXPECT_EQ(layer.openedLink().has_value(), c.opens) << c.link;
    layer.applyRow(BackendJson::object());
    EXPECT_TRUE(layer.isHidden());
  }
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://zarizo.example/download"))});
  for (const char *scheme : {"https", "http", "file"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST(ShellMenu, CheckForUpdatesOpensOnlyTheAnnouncedHttpsPage) {
  ThemeContext::install();
  UrlCatcher catcher;
  for (const char *scheme : {"https", "http", "file"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
  const struct {
    const char *link; // none: the row has no link
    bool shown;
  } cases[] = {{"https://zarizo.example/download", true},
               {"http://zarizo.example/download", false},
               {"file:///tmp/zarizo.dmg", false},
               {"https://", false},
               {nullptr, false}};
  for (const auto &c : cases) {
    // Not required: the page is offered from the menu all the same.
    UpdateRequiredOverlay layer(QStringLiteral("120"));
    ShellMenuBar menu(false);
    menu.setUpdateLinkSource([&layer] { return layer.downloadLink(); });
    EXPECT_FALSE(menu.checkForUpdatesAction()->isVisible()) << "before the row arrives";
    BackendJson value{{"macos_minimum_build", 100}};
    if (c.link)
      value["macos_link"] = c.link;
    layer.applyRow(updateRow(value));
    menu.refreshItems();
    EXPECT_EQ(menu.checkForUpdatesAction()->isVisible(), c.shown) << (c.link ? c.link : "none");
    EXPECT_EQ(menu.checkForUpdates().has_value(), c.shown) << (c.link ? c.link : "none");
  }
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://zarizo.example/download"))});
  for (const char *scheme : {"https", "http", "file"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

struct SettingsOpener : MainScreenReactions {
  bool available = false;
  int opened = 0;
  bool canOpenSettings() const override { return available; }
  void openSettings() override { ++opened; }
};

TEST(ShellMenu, PreferenceOnlyWithASettingsWindowSignedInOrOut) {
  ThemeContext::install();
  const struct {
    bool signedIn;
    bool settings;
    bool shown;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, true}, {false, false, false}};
  for (const auto &c : cases) {
    SettingsOpener opener;
    opener.available = c.settings;
    MainScreenReactions::install(&opener);
    ShellMenuBar menu(c.signedIn);
    QAction *preference = menu.preferenceAction();
    EXPECT_EQ(preference->isVisible(), c.shown) << c.signedIn << c.settings;
    EXPECT_EQ(preference->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // A hidden item's shortcut stays quiet.
    preference->trigger();
    EXPECT_EQ(opener.opened, c.shown ? 1 : 0) << c.signedIn << c.settings;
    MainScreenReactions::install(nullptr);
  }
}

TEST(ShellMenu, HoldsTheLinuxItemsOnly) {
  ThemeContext::install();
  ShellMenuBar menu(true);
  QStringList menus;
  for (QAction *action : menu.actions())
    menus << action->text();
  EXPECT_EQ(menus, (QStringList{QStringLiteral("Zarizo"), QStringLiteral("View"), QStringLiteral("Window")}));
  EXPECT_EQ(menu.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(menu.fullScreenAction()->shortcut(), QKeySequence(Qt::Key_F11));
  EXPECT_EQ(menu.minimizeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
}

} // namespace
} // namespace zarizo::test

#include "update_required_test.moc"
