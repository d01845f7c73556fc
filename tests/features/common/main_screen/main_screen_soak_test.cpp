// Swapping the signed-in and signed-out main screens and switching tabs
// leaves nothing behind: the widget and key-handler counts stay flat (a
// screen that outlived its swap would keep its widgets, timers included).
#include "features/common/main_screen/main_screen.h"

#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/main_screen/tab_screens.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The defaulted comparison covers both counts, so one EXPECT_EQ catches a leak of either kind.
struct Counts {
  qsizetype widgets;
  std::size_t keyHandlers;
  bool operator==(const Counts &) const = default;
};

// Objects given to deleteLater() exist until their DeferredDelete event is delivered. Sending
// those events first keeps widgets that are already on their way out from being counted.
Counts counts() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  return {QApplication::allWidgets().size(), KeyRegistry::instance().handlerCount()};
}

TEST(MainScreenSoak, SwapsAndTabSwitchesLeaveNothingBehind) {
  ThemeContext::install();
  KeyRegistry::instance().install();
  TabScreens::registerScreen(TabType::mail,
                             [](QWidget *parent) { return new QLabel(QStringLiteral("mail"), parent); });
  TabScreens::registerScreen(TabType::task,
                             [](QWidget *parent) { return new QLabel(QStringLiteral("task"), parent); });
  QWidget window;
  window.resize(1200, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The sign-in state is set before the screen is built, and events run once so that the screen is
  // really laid out before it is deleted.
  const auto swap = [&window](bool signedIn) {
    authStateListenable().setValue(signedIn);
    auto *screen = new MainScreen(&window);
    screen->setGeometry(window.rect());
    screen->show();
    QCoreApplication::processEvents();
    delete screen;
  };
  // One swap of each kind comes before the baseline, so anything created once and then kept is
  // already included.
  swap(false);
  swap(true);
  const Counts before = counts();
  // The loop starts signed out and ends at i = 49 signed in, the same state as the baseline.
  for (int i = 0; i < 50; ++i)
    swap(i % 2 == 1);
  EXPECT_EQ(counts(), before);

  authStateListenable().setValue(false);
  auto *screen = new MainScreen(&window);
  screen->setGeometry(window.rect());
  screen->show();
  const TabType tabs[] = {TabType::mail, TabType::task};
  // Both tabs are visited before counting, so their first build is not mistaken for growth. The
  // loop below ends on i = 199, the task tab, which is also the current tab here.
  tabNotifier().setValue(TabType::mail);
  tabNotifier().setValue(TabType::task);
  const Counts built = counts();
  for (int i = 0; i < 200; ++i)
    tabNotifier().setValue(tabs[i % 2]);
  EXPECT_EQ(counts(), built);
  delete screen;
  // The tab and the registered screens are global, so they are put back for the tests that follow.
  tabNotifier().setValue(TabType::home);
  TabScreens::unregisterScreen(TabType::mail);
  TabScreens::unregisterScreen(TabType::task);
}

} // namespace
} // namespace zarizo::test
