// Swapping the signed-in and signed-out main screens and switching tabs
// leaves nothing behind: the widget, timer, key-handler and global listener
// counts stay flat (a screen that outlived its swap would keep its widgets,
// its timers and its subscriptions).
#include "shell/main_screen/main_screen.h"

#include "components/controls/keyboard/key_registry.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "shell/main_screen/desktop_reset_button.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/desktop_sidebar.h"
#include "shell/main_screen/tour_list_widget.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkReply>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

struct Counts {
  qsizetype widgets;
  qsizetype timers;
  std::size_t keyHandlers;
  std::size_t listeners;
  bool operator==(const Counts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counts &c) {
  return out << "widgets " << c.widgets << ", timers " << c.timers << ", key handlers " << c.keyHandlers
             << ", listeners " << c.listeners;
}

// Every timer owned by the application object or by any widget.
qsizetype timerCount() {
  QSet<QTimer *> timers;
  for (QTimer *t : QCoreApplication::instance()->findChildren<QTimer *>())
    timers.insert(t);
  for (QWidget *w : QApplication::allWidgets())
    for (QTimer *t : w->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
      timers.insert(t);
  return timers.size();
}

// Listeners on the notifiers that outlive every screen.
std::size_t listenerCount() {
  std::size_t n = authStateListenable().listenerCount() + tabNotifier().listenerCount() +
                  keyboardResetNotifier().listenerCount() + appZoomNotifier().listenerCount() +
                  isGuideOn().listenerCount() + tourListOpen().listenerCount() +
                  shellConnectedNotifier().listenerCount() +
                  TabScreens::unreadCountsChanged().listenerCount() +
                  accountReconnectNeeded().listenerCount();
  for (TabType tab : allTabTypes)
    n += TabScreens::loading(tab).listenerCount() + TabScreens::lastLoadSucceeded(tab).listenerCount();
  return n;
}

Counts counts() {
  // Usage events sent on the way are let finish: their replies are no part
  // of a screen.
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QCoreApplication::instance()->findChildren<QNetworkReply *>().isEmpty(); }, 5000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  return {QApplication::allWidgets().size(), timerCount(), KeyRegistry::instance().handlerCount(),
          listenerCount()};
}

TEST(MainScreenSoak, SwapsAndTabSwitchesLeaveNothingBehind) {
  ThemeContext::install();
  KeyRegistry::instance().install();
  // The shell is under test: the home tab's calendar, whose pages make and
  // drop animation timers as they go, gets a plain page too.
  TabScreens::registerScreen(TabType::home,
                             [](QWidget *parent) { return new QLabel(QStringLiteral("home"), parent); });
  TabScreens::registerScreen(TabType::mail,
                             [](QWidget *parent) { return new QLabel(QStringLiteral("mail"), parent); });
  TabScreens::registerScreen(TabType::task,
                             [](QWidget *parent) { return new QLabel(QStringLiteral("task"), parent); });
  QWidget window;
  window.resize(1200, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto swap = [&window](bool signedIn) {
    authStateListenable().setValue(signedIn);
    auto *screen = new MainScreen(&window);
    screen->setGeometry(window.rect());
    screen->show();
    QCoreApplication::processEvents();
    delete screen;
  };
  swap(false);
  swap(true);
  const Counts before = counts();
  for (int i = 0; i < 50; ++i)
    swap(i % 2 == 1);
  EXPECT_EQ(counts(), before);

  authStateListenable().setValue(false);
  auto *screen = new MainScreen(&window);
  screen->setGeometry(window.rect());
  screen->show();
  const TabType tabs[] = {TabType::mail, TabType::task};
  // A few rounds first: pages that make their timers once, on their first
  // hide or show, have made them.
  for (int i = 0; i < 4; ++i)
    tabNotifier().setValue(tabs[i % 2]);
  QCoreApplication::processEvents();
  const Counts built = counts();
  for (int i = 0; i < 200; ++i)
    tabNotifier().setValue(tabs[i % 2]);
  EXPECT_EQ(counts(), built);
  delete screen;
  tabNotifier().setValue(TabType::home);
  TabScreens::unregisterScreen(TabType::mail);
  TabScreens::unregisterScreen(TabType::task);
}

} // namespace
} // namespace zarizo::test

#include "config/core/providers.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"

namespace zarizo::test {
namespace {

// The settings window changes the shown tabs while the shell is up, from
// inside the preference change: only the toggled tab comes or goes. The
// frame, the title bar and every other tab's page stay the very widgets
// they were (a rebuilt page starts over: its counters, its open item), and
// a tab shown again gets back the page it had.
TEST(MainScreenTabs, HidingAndShowingATabChangesOnlyThatTab) {
  ThemeContext::install();
  KeyRegistry::instance().install();
  authStateListenable().setValue(false);
  for (TabType tab : {TabType::home, TabType::task, TabType::mail})
    TabScreens::registerScreen(tab,
                               [tab](QWidget *parent) { return new QLabel(TabTypeX::name(tab), parent); });
  auto container = std::make_unique<ProviderContainer>();
  Subscription keep =
      container->listen(localPrefControllerProvider,
                        [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {});
  setCurrentContainer(container.get());
  QWidget window;
  window.resize(1200, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto *screen = new MainScreen(&window);
  screen->setGeometry(window.rect());
  screen->show();
  tabNotifier().setValue(TabType::task);
  tabNotifier().setValue(TabType::mail);
  QCoreApplication::processEvents();
  DesktopScaffold *const scaffold = screen->scaffold();
  QWidget *const titleBar = scaffold->titleBar();
  QWidget *const mailPage = scaffold->pageOf(TabType::mail);
  QWidget *const taskPage = scaffold->pageOf(TabType::task);
  ASSERT_NE(mailPage, nullptr);
  ASSERT_NE(taskPage, nullptr);

  const auto sidebarTabs = [screen] {
    QList<TabType> shown;
    for (DesktopTabItem *item : screen->scaffold()->sidebar()->items())
      if (item->isVisible())
        shown.append(item->tab());
    return shown;
  };
  struct Step {
    QList<TabType> tabs;
    TabType shown;
  };
  const Step steps[] = {
      {{TabType::home, TabType::mail, TabType::messages, TabType::calendar}, TabType::mail},
      {{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar}, TabType::mail},
      {{TabType::home, TabType::task, TabType::messages, TabType::calendar}, TabType::home},
      {{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar}, TabType::mail},
  };
  auto prefs = container->read(localPrefControllerProvider);
  for (const Step &step : steps) {
    SCOPED_TRACE(step.tabs.size());
    EXPECT_TRUE(QCoro::waitFor(prefs->set({.desktopTabValuesV2 = step.tabs})));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->scaffold(), scaffold);
    EXPECT_EQ(scaffold->titleBar(), titleBar);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sidebarTabs() == step.tabs; }, 5000));
    EXPECT_EQ(scaffold->shownTab(), step.shown);
    EXPECT_EQ(scaffold->pageOf(TabType::mail), step.tabs.contains(TabType::mail) ? mailPage : nullptr);
    EXPECT_EQ(scaffold->pageOf(TabType::task), step.tabs.contains(TabType::task) ? taskPage : nullptr);
  }
  delete screen;
  keep.cancel();
  setCurrentContainer(nullptr);
  container.reset();
  tabNotifier().setValue(TabType::home);
  for (TabType tab : {TabType::home, TabType::task, TabType::mail})
    TabScreens::unregisterScreen(tab);
}

} // namespace
} // namespace zarizo::test

#include "features/common/shell_hooks/main_screen_reactions.h"

namespace zarizo::test {
namespace {

// Records when the main screen hands over its first-frame work, and whether
// the screen had been painted by then.
class FirstFrameRecorder : public MainScreenReactions {
public:
  void onFirstFrame() override {
    ++calls;
    paintedBefore = painted;
  }
  int calls = 0;
  bool painted = false;
  bool paintedBefore = false;
};

// Notes the first paint of anything inside the main screen.
class PaintSpy : public QObject {
public:
  PaintSpy(QWidget *screen, FirstFrameRecorder &recorder) : screen_(screen), recorder_(recorder) {
    qApp->installEventFilter(this);
  }
  ~PaintSpy() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::Paint && widget && (widget == screen_ || screen_->isAncestorOf(widget)))
      recorder_.painted = true;
    return false;
  }

private:
  QWidget *screen_;
  FirstFrameRecorder &recorder_;
};

// The work after the first frame (the update layer's backend watch, the
// background services) must not delay that frame: it waits for the
// screen's first paint, however many turns of the event loop come before.
TEST(MainScreenFirstFrame, ItsStepWaitsForTheFirstPaintAndRunsOnce) {
  ThemeContext::install();
  KeyRegistry::instance().install();
  authStateListenable().setValue(false);
  TabScreens::registerScreen(TabType::home,
                             [](QWidget *parent) { return new QLabel(QStringLiteral("home"), parent); });
  FirstFrameRecorder recorder;
  MainScreenReactions::install(&recorder);
  QWidget window;
  window.resize(1200, 700);
  auto *screen = new MainScreen(&window);
  screen->setGeometry(window.rect());
  PaintSpy spy(screen, recorder);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.calls, 0) << "the first-frame step ran before any frame";

  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls > 0; }, 10000));
  EXPECT_TRUE(recorder.paintedBefore);
  screen->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.calls, 1);
  delete screen;
  MainScreenReactions::install(nullptr);
}

} // namespace
} // namespace zarizo::test
