// Review pictures of the signed-out main window on the sample data: wide and
// collapsed, light and dark, each tab and a tour step. Runs only when
// ZARIZO_SCREENSHOT_DIR names the folder to write into, in a real window
// (xvfb-run).
#include "app/example_app.h"
#include "components/controls/button/zarizo_button.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/core/router.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "screenshot_world.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/desktop_sidebar.h"
#include "shell/main_screen/desktop_title_bar.h"
#include "shell/main_screen/main_screen.h"
#include "shell/main_screen/quick_link_widgets.h"
#include "shell/main_screen/shell_popups.h"
#include "shell/main_screen/update_required_overlay.h"
#include "support/fake_http_server.h"

#include "components/calendar/model/calendar_view_ops.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/feature_tour/guide_host.h"
#include "features/calendar/presentation/screens/calendar_screen.h"

#include <QDir>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTest>

namespace zarizo::test {
namespace {

class MainScreenScreenshots : public ScreenshotWorld {};

TEST_F(MainScreenScreenshots, SignedOutTabsWideAndCollapsedLightAndDark) {
  QDir().mkpath(dir_);
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  {
    QWidget window;
    ExampleApp *app = showApp(window, container);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents();
    auto prefs = container->read(localPrefControllerProvider);
    const auto shoot = [&](const QString &name) {
      QTest::qWait(300);
      drainEvents();
      const QString path = dir_ + QLatin1Char('/') + name + QStringLiteral(".png");
      EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    };
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      EXPECT_TRUE(QCoro::waitFor(prefs->set({.themeMode = mode})));
      const QString look = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
      for (const QSize size : {QSize(1280, 720), QSize(900, 640)}) {
        window.resize(size);
        app->setGeometry(window.rect());
        const QString form = size.width() > 900 ? QStringLiteral("wide") : QStringLiteral("collapsed");
        for (const TabType tab : LocalPrefEntity{}.prefDesktopTabValuesV2()) {
          tabNotifier().setValue(tab);
          shoot(QStringLiteral("main-%1-%2-%3").arg(look, form, TabTypeX::name(tab)));
        }
      }
      window.resize(1280, 720);
      app->setGeometry(window.rect());
      tabNotifier().setValue(TabType::home);
      DesktopTitleBar::startTour();
      // The home steps have no places on the empty home page: the tour
      // walks past them to the first tab button.
      QTRY_VERIFY_WITH_TIMEOUT(isGuideOn().value() == QStringLiteral("taskTabGuideKey"), 12000);
      shoot(QStringLiteral("main-%1-tour-step").arg(look));
      if (GuideHost *host = GuideHost::of())
        host->dismiss();
      isGuideOn().setValue(std::nullopt);
      if (DesktopTitleBar *bar = window.findChild<DesktopTitleBar *>()) {
        ASSERT_NE(bar->tourListMenu(), nullptr);
        bar->tourListMenu()->showPopup();
        // Past the popup's fade, which runs on the test's clock; from the
        // screen, as a widget grab leaves the fade effect out.
        clock_->advance(400);
        QTest::qWait(200);
        EXPECT_TRUE(window.screen()
                        ->grabWindow(window.winId())
                        .save(dir_ + QStringLiteral("/main-%1-tour-list.png").arg(look)));
        popToFirstRoute();
        drainEvents();
      }
      {
        // The welcome popup belongs to a first signed-in start; shown here
        // over the sample window for its look.
        PopupOptions options;
        options.size = QSizeF(440, 100);
        options.isFlexibleHeightPopup = true;
        PopupDialog *welcome =
            Utils::showPopupDialog([](PopupDialog *) { return new AppFirstOpenPopup({}); }, options);
        ASSERT_NE(welcome, nullptr);
        clock_->advance(400);
        QTest::qWait(200);
        EXPECT_TRUE(window.screen()
                        ->grabWindow(window.winId())
                        .save(dir_ + QStringLiteral("/main-%1-welcome-popup.png").arg(look)));
        popToFirstRoute();
        drainEvents();
      }
      {
        UpdateRequiredOverlay layer(QStringLiteral("120"), &window);
        layer.setGeometry(window.rect());
        layer.applyRow(BackendJson{{"id", "update"}, {"json_value", {{"macos_minimum_build", 121}}}});
        shoot(QStringLiteral("main-%1-update-required").arg(look));
      }
    }
    tabNotifier().setValue(TabType::home);
    Utils::setMainContext(nullptr);
  }
  drainEvents();
  setCurrentContainer(nullptr);
  keepAuth.cancel();
  container->dispose();
}

TEST_F(MainScreenScreenshots, SignedOutInboxTabLightAndDark) {
  QDir().mkpath(dir_);
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  // The sample inbox reads the real assets.
  AssetBundle::instance().setRoot(sourcePath(QStringLiteral("assets")));
  // The inbox tab is not among a new user's tabs: added before the window
  // shows, its page is the inbox pane beside the detail.
  auto prefs = container->read(localPrefControllerProvider);
  EXPECT_TRUE(QCoro::waitFor(
      prefs->set({.desktopTabValuesV2 = QList<TabType>{TabType::home, TabType::inbox, TabType::task}})));
  {
    QWidget window;
    showApp(window, container);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents();
    tabNotifier().setValue(TabType::inbox);
    // The sample day arrives after its one-second wait on the virtual clock.
    for (int i = 0; i < 30; ++i) {
      clock_->advance(100);
      QTest::qWait(10);
    }
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      EXPECT_TRUE(QCoro::waitFor(prefs->set({.themeMode = mode})));
      QTest::qWait(300);
      drainEvents();
      const QString path =
          dir_ + QStringLiteral("/main-%1-inbox.png")
                     .arg(mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"));
      EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    tabNotifier().setValue(TabType::home);
  }
  setCurrentContainer(nullptr);
}

TEST_F(MainScreenScreenshots, SignedOutCalendarTabLightAndDark) {
  QDir().mkpath(dir_);
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  auto prefs = container->read(localPrefControllerProvider);
  {
    QWidget window;
    ExampleApp *app = showApp(window, container);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents();
    tabNotifier().setValue(TabType::calendar);
    const auto shoot = [&](const QString &name) {
      clock_->advance(400); // past fades and band animations
      QTest::qWait(800);
      drainEvents();
      const QString path = dir_ + QStringLiteral("/calendar-") + name + QStringLiteral(".png");
      EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    };
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      EXPECT_TRUE(QCoro::waitFor(prefs->set({.themeMode = mode})));
      const QString look = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
      window.resize(1280, 760);
      app->setGeometry(window.rect());
      auto *screen = window.findChild<CalendarScreen *>();
      ASSERT_NE(screen, nullptr);
      // The sample events arrive after a second on the test's clock.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            clock_->advance(200);
            return screen->source().count() > 0;
          },
          8000));
      screen->setView(CalendarView::week);
      shoot(look + QStringLiteral("-week-wide"));
      screen->setView(CalendarView::month);
      shoot(look + QStringLiteral("-month-wide"));
      // The overflow list of the busiest day shown.
      std::map<QDate, std::vector<std::any>> byDay;
      for (const EventEntity &e : screen->source().events())
        byDay[e.startDate().toLocalTime().date()].push_back(e);
      auto busiest = std::max_element(byDay.begin(), byDay.end(), [](const auto &a, const auto &b) {
        return a.second.size() < b.second.size();
      });
      ASSERT_NE(busiest, byDay.end());
      CalendarTapInfo tap;
      tap.targetElement = CalendarHitTarget::moreAppointmentRegion;
      tap.date = WallTime::fromFields(busiest->first.year(), busiest->first.month(), busiest->first.day());
      tap.appointments = busiest->second;
      tap.localPosition = QPointF(300, 300);
      tap.globalPosition = screen->mapToGlobal(QPointF(300, 300));
      tap.rect = QRectF(240, 290, 120, 18);
      ContextMenu *list = screen->openOverflow(tap);
      ASSERT_NE(list, nullptr);
      shoot(look + QStringLiteral("-overflow-list"));
      list->dismiss();
      drainEvents();
      screen->setView(CalendarView::week);
      window.resize(480, 760); // the tab narrower than 448
      app->setGeometry(window.rect());
      shoot(look + QStringLiteral("-week-narrow"));
    }
    tabNotifier().setValue(TabType::home);
  }
  setCurrentContainer(nullptr);
}

TEST_F(MainScreenScreenshots, QuickLinksAndTheLinkEditorLightAndDark) {
  QDir().mkpath(dir_);
  FakeHttpServer site;
  site.route("GET", QStringLiteral("/docs"), FakeResponse::text("<title>Zarizo docs</title>"));
  QList<QuickLink> links;
  for (const char *address : {"https://github.com", "https://docs.example.org", "https://news.example.com"})
    links.append({{QStringLiteral("title"), std::nullopt},
                  {QStringLiteral("link"), QString::fromLatin1(address)},
                  {QStringLiteral("favicon"), std::nullopt}});
  QuickLinkStore store{[&links] { return links; },
                       [&links](QList<QuickLink> next) { links = std::move(next); }};
  QNetworkAccessManager network;
  // The quick links belong to the signed-in side bar.
  authStateListenable().setValue(true);
  // Following the platform, so the override below decides (an earlier test
  // may have left a stored mode).
  Utils::setThemeMode(ThemeMode::system);
  for (const Brightness look : {Brightness::light, Brightness::dark}) {
    ThemeContext::setPlatformBrightnessOverride(look);
    const QString name = look == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
    QWidget window;
    window.resize(1280, 720);
    auto *scaffold = new DesktopScaffold(LocalPrefEntity{}.prefDesktopTabValuesV2(), &window);
    scaffold->setGeometry(window.rect());
    Utils::setMainContext(scaffold);
    scaffold->sidebar()->setQuickLinks(new QuickLinkList(store, &network));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    EXPECT_TRUE(window.grab().save(dir_ + QStringLiteral("/quick-links-%1.png").arg(name)));
    auto *add = scaffold->sidebar()->quickLinks()->findChild<PopupMenu *>(QStringLiteral("addQuickLink"));
    ASSERT_NE(add, nullptr);
    add->showPopup();
    QTest::qWait(200);
    auto *editor = scaffold->findChild<QuickLinkAddWidget *>();
    if (!editor)
      editor = window.findChild<QuickLinkAddWidget *>();
    ASSERT_NE(editor, nullptr);
    // Pasted in one go: typing it key by key would look up every prefix.
    editor->linkField()->insert(site.url(QStringLiteral("/docs")).toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->confirmButton()->isButtonEnabled(); }, 5000));
    // Past the popup's fade, which runs on the test's clock.
    clock_->advance(400);
    QTest::qWait(100);
    // From the screen: the popup's fade effect is left out of a widget grab.
    EXPECT_TRUE(window.screen()
                    ->grabWindow(window.winId())
                    .save(dir_ + QStringLiteral("/link-editor-%1.png").arg(name)));
    popToFirstRoute();
    drainEvents();

    // More links than fit: the last slot lists the rest, each editable,
    // then the add row.
    const QList<QuickLink> few = links;
    for (int i = 0; i < 12; ++i)
      links.append({{QStringLiteral("title"), QStringLiteral("Project page %1").arg(i + 1)},
                    {QStringLiteral("link"), QStringLiteral("https://p%1.example.org").arg(i + 1)},
                    {QStringLiteral("favicon"), std::nullopt}});
    scaffold->sidebar()->quickLinks()->reload();
    drainEvents();
    auto *more = scaffold->sidebar()->quickLinks()->findChild<PopupMenu *>(QStringLiteral("moreQuickLinks"));
    ASSERT_NE(more, nullptr);
    more->showPopup();
    QTest::qWait(200);
    clock_->advance(400);
    QTest::qWait(100);
    EXPECT_TRUE(window.screen()
                    ->grabWindow(window.winId())
                    .save(dir_ + QStringLiteral("/quick-links-more-%1.png").arg(name)));
    popToFirstRoute();
    drainEvents();
    links = few;
    Utils::setMainContext(nullptr);
  }
  authStateListenable().setValue(false);
}

} // namespace
} // namespace zarizo::test
