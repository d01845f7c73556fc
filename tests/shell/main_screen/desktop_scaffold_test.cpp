/*
 * Tests the desktop shell: the scaffold with its lazily made pages, sidebar, shortcuts and feature
 * tour, and the main screen that places mail layers around it. Nearly everything is steered
 * through process-wide notifiers and registries: setting the current tab, the sign-in state or the
 * guide step makes the scaffold react, and the tests read the result from its widgets. Pages,
 * unread counts and reactions are plugged in by registration, so a test must register them and
 * take them out again. Tests that depend on real geometry or visibility show the window first and
 * let events run.
 */
#include "shell/main_screen/desktop_scaffold.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "shell/main_screen/desktop_sidebar.h"
#include "shell/main_screen/desktop_title_bar.h"
#include "shell/main_screen/main_screen.h"
#include "shell/main_screen/tour_list_widget.h"
#include "support/virtual_clock.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// TabType::inbox is not among these, so tests can use it as a current tab that has no place in the
// scaffold.
const QList<TabType> standardTabs{TabType::home, TabType::task, TabType::mail, TabType::messages,
                                  TabType::calendar};

class ScaffoldTest : public ::testing::Test {
protected:
  // Each test starts signed out, on home, with no guide step and no key held. The sign-in state is
  // reset here rather than in TearDown, so a test that stops early while signed in does not affect
  // the next.
  void SetUp() override {
    ThemeContext::install();
    KeyRegistry::instance().install();
    KeyRegistry::instance().clearHeldKeys();
    authStateListenable().setValue(false);
    tabNotifier().setValue(TabType::home);
    isGuideOn().setValue(std::nullopt);
  }
  // Registered callbacks may capture a test's local variables by reference, so they are dropped
  // before anything can call them again.
  void TearDown() override {
    for (TabType tab : allTabTypes) {
      TabScreens::unregisterScreen(tab);
      TabScreens::unregisterUnreadCount(tab);
    }
    tabNotifier().setValue(TabType::home);
    isGuideOn().setValue(std::nullopt);
    KeyRegistry::instance().clearHeldKeys();
  }
  // Presses the Qt keys in order, then lets them go.
  void press(const QList<int> &qtKeys) {
    for (int key : qtKeys)
      KeyRegistry::instance().dispatch({KeyEvent::Kind::down, LogicalKeyboardKey::fromQtKey(key), key});
    // Releases come after all the presses, so a modifier listed first is still held when the later
    // keys go down.
    for (int key : qtKeys)
      KeyRegistry::instance().dispatch({KeyEvent::Kind::up, LogicalKeyboardKey::fromQtKey(key), key});
  }
};

TEST_F(ScaffoldTest, PagesAreMadeOnFirstShowAndKept) {
  int made = 0;
  TabScreens::registerScreen(TabType::mail, [&made](QWidget *parent) {
    ++made;
    return new QLabel(QStringLiteral("mail"), parent);
  });
  DesktopScaffold scaffold(standardTabs);
  // Building the scaffold calls no factory for mail, and pageOf gives null until the tab is first
  // shown.
  EXPECT_EQ(made, 0);
  EXPECT_EQ(scaffold.pageOf(TabType::mail), nullptr);
  tabNotifier().setValue(TabType::mail);
  ASSERT_EQ(made, 1);
  QWidget *mail = scaffold.pageOf(TabType::mail);
  ASSERT_NE(qobject_cast<QLabel *>(mail), nullptr);
  tabNotifier().setValue(TabType::task);
  // Leaving and coming back must reuse the page: the count stays at 1 and the pointer is the same,
  // so whatever state the page holds survives a switch.
  tabNotifier().setValue(TabType::mail);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(scaffold.pageOf(TabType::mail), mail);
  EXPECT_EQ(scaffold.shownTab(), TabType::mail);
}

TEST_F(ScaffoldTest, AnUnregisteredTabShowsAnEmptyPage) {
  // Every tab has a page now; the home tab's is taken away for this case.
  TabScreens::unregisterScreen(TabType::home);
  DesktopScaffold scaffold(standardTabs);
  tabNotifier().setValue(TabType::home);
  EXPECT_EQ(scaffold.shownTab(), TabType::home);
  // The stack still has a current widget for a tab without a factory; it just has no children.
  QWidget *page = scaffold.pages()->currentWidget();
  EXPECT_TRUE(page->findChildren<QWidget *>().isEmpty());
}

TEST_F(ScaffoldTest, ACurrentTabOutsideTheListShowsTheFirstPage) {
  DesktopScaffold scaffold({TabType::task, TabType::mail});
  tabNotifier().setValue(TabType::inbox);
  EXPECT_EQ(scaffold.shownTab(), TabType::task);
}

// The limit is inclusive: 900 collapses and 901 does not. The second flag wins over width, so 1400
// with it set is collapsed too.
TEST_F(ScaffoldTest, SideBarCollapsesAtNineHundredAndBelow) {
  const struct {
    int width;
    bool alwaysCollapsed;
    bool collapsed;
  } cases[] = {{900, false, true}, {901, false, false}, {1400, true, true}, {600, false, true}};
  for (const auto &c : cases)
    EXPECT_EQ(sidebarCollapsed(c.width, c.alwaysCollapsed), c.collapsed) << c.width;

  DesktopScaffold scaffold(standardTabs);
  scaffold.resize(901, 600);
  scaffold.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));
  EXPECT_FALSE(scaffold.sidebar()->isCollapsed());
  EXPECT_EQ(scaffold.sidebar()->width(), DesktopSidebar::kWideWidth);
  scaffold.resize(900, 600);
  // Lets pending layout work finish before the sidebar's new width is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(scaffold.sidebar()->isCollapsed());
  EXPECT_EQ(scaffold.sidebar()->width(), DesktopSidebar::kCollapsedWidth);
}

TEST_F(ScaffoldTest, CtrlDigitShowsTheTabAtThatPosition) {
  const QList<TabType> tabs{TabType::calendar, TabType::mail, TabType::home};
  DesktopScaffold scaffold(tabs);
  scaffold.resize(1200, 700);
  scaffold.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));
  for (int i = 0; i < tabs.size(); ++i) {
    // Qt's digit key codes are consecutive, so i = 0 gives Ctrl+1 for calendar, 1 gives Ctrl+2 for
    // mail and 2 gives Ctrl+3 for home. The position in the list decides, not the tab's own kind.
    press({Qt::Key_Control, Qt::Key_1 + i});
    EXPECT_EQ(tabNotifier().value(), tabs[i]) << i;
    EXPECT_EQ(scaffold.shownTab(), tabs[i]) << i;
  }
  // No fourth tab: the digit does nothing.
  press({Qt::Key_Control, Qt::Key_4});
  // Home is where the loop ended, so an unchanged value shows the key had no effect.
  EXPECT_EQ(tabNotifier().value(), TabType::home);
}

TEST_F(ScaffoldTest, CtrlWClosesTheWindowAndCtrlMinusSignedOutIsEatenWithoutZooming) {
  QWidget window;
  auto *scaffold = new DesktopScaffold(standardTabs, &window);
  scaffold->resize(1000, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // No preference controller: nothing is stored, the key is still taken.
  KeyRegistry::instance().dispatch(
      {KeyEvent::Kind::down, LogicalKeyboardKey::fromQtKey(Qt::Key_Control), Qt::Key_Control});
  // Control is still down from the dispatch above. The true result means the key was consumed,
  // even though nobody is signed in.
  EXPECT_TRUE(KeyRegistry::instance().dispatch(
      {KeyEvent::Kind::down, LogicalKeyboardKey::fromQtKey(Qt::Key_Minus), Qt::Key_Minus}));
  // Control was pressed without a release, so it is cleared here to let the next chord start from
  // no held keys.
  KeyRegistry::instance().clearHeldKeys();
  EXPECT_TRUE(window.isVisible());
  press({Qt::Key_Control, Qt::Key_W});
  EXPECT_FALSE(window.isVisible());
}

TEST_F(ScaffoldTest, SelectionFollowsTheCurrentTab) {
  DesktopScaffold scaffold(standardTabs);
  tabNotifier().setValue(TabType::mail);
  // Checks the unselected items as well, so a selection left behind on home would fail.
  for (DesktopTabItem *item : scaffold.sidebar()->items())
    EXPECT_EQ(item->button()->isSelected(), item->tab() == TabType::mail)
        << TabTypeX::name(item->tab()).toStdString();
}

// The user's text size reaches the tab buttons' titles at once.
TEST_F(ScaffoldTest, TheTextSizeReachesTheTabTitles) {
  DesktopScaffold scaffold(standardTabs);
  scaffold.resize(1200, 800);
  scaffold.show();
  // Reads the labels anew on each call, in sidebar order, so two results can be compared index by
  // index.
  const auto sizes = [&] {
    std::vector<int> out;
    for (DesktopTabItem *item : scaffold.sidebar()->items())
      for (QLabel *title : item->findChildren<QLabel *>())
        out.push_back(title->font().pixelSize());
    return out;
  };
  const std::vector<int> plain = sizes();
  // Requires at least one title per tab; with no labels found, the comparisons below would pass
  // without checking anything.
  ASSERT_GE(plain.size(), std::size_t(standardTabs.size()));
  ThemeContext::setTextScaler(1.5);
  const std::vector<int> larger = sizes();
  // The scale is process-wide. It goes back to 1 before the next ASSERT, which could leave the
  // test early, and the last check confirms the sizes return to what they were.
  ThemeContext::setTextScaler(1);
  ASSERT_EQ(larger.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i)
    EXPECT_GT(larger[i], plain[i]) << i;
  EXPECT_EQ(sizes(), plain);
}

TEST_F(ScaffoldTest, UnreadDotsFollowTheCountsUnlessHidden) {
  int mailUnread = 2;
  // The callback reads the variable by reference, so a later change to it is seen at the next
  // refresh without registering again.
  TabScreens::registerUnreadCount(TabType::mail, [&mailUnread] { return mailUnread; });
  DesktopScaffold scaffold(standardTabs);
  DesktopSidebar *sidebar = scaffold.sidebar();
  sidebar->refreshDots(false);
  EXPECT_TRUE(sidebar->item(TabType::mail)->dotShown());
  EXPECT_FALSE(sidebar->item(TabType::messages)->dotShown());
  // The argument hides the dots whatever the counts say: mail still has 2 unread here.
  sidebar->refreshDots(true);
  EXPECT_FALSE(sidebar->item(TabType::mail)->dotShown());
  mailUnread = 0;
  sidebar->refreshDots(false);
  EXPECT_FALSE(sidebar->item(TabType::mail)->dotShown());
}

TEST_F(ScaffoldTest, UnreadDotsFollowACountAsItsOwnerReportsIt) {
  DesktopScaffold scaffold(standardTabs);
  DesktopTabItem *messages = scaffold.sidebar()->item(TabType::messages);
  EXPECT_FALSE(messages->dotShown());
  int unread = 3;
  // Registering is itself a change.
  TabScreens::registerUnreadCount(TabType::messages, [&unread] { return unread; });
  EXPECT_TRUE(messages->dotShown());
  unread = 0;
  // The count is already 0, but the dot stays until its owner reports a change. Code that owns a
  // count must therefore call notifyUnreadCountChanged after altering it.
  EXPECT_TRUE(messages->dotShown()) << "nothing is polled";
  TabScreens::notifyUnreadCountChanged();
  EXPECT_FALSE(messages->dotShown());
  unread = 1;
  TabScreens::notifyUnreadCountChanged();
  EXPECT_TRUE(messages->dotShown());
  // Taking the count away also updates the dot at once, although the last value was 1.
  TabScreens::unregisterUnreadCount(TabType::messages);
  EXPECT_FALSE(messages->dotShown());
}

TEST_F(ScaffoldTest, TourStepsMoveToTheirTab) {
  const struct {
    const char *step;
    std::optional<TabType> tab;
  } cases[] = {
      {"inboxItemGuideKey", TabType::home},   {"taskLinkedChatDetailGuideKey", TabType::home},
      {"taskTabGuideKey", TabType::task},     {"mailCreateTaskGuideKey", TabType::mail},
      {"chatTabGuideKey", TabType::messages}, {"calendarTabGuideKey", TabType::calendar},
      {"noSuchGuideKey", std::nullopt},
  };
  DesktopScaffold scaffold(standardTabs);
  for (const auto &c : cases) {
    EXPECT_EQ(tabOfGuideStep(QString::fromLatin1(c.step)), c.tab) << c.step;
    // Starts from a tab that no step leads to, so a move is visible even for the home steps, and
    // the unknown step can be seen to leave the tab alone.
    tabNotifier().setValue(TabType::inbox);
    isGuideOn().setValue(QString::fromLatin1(c.step));
    EXPECT_EQ(tabNotifier().value(), c.tab.value_or(TabType::inbox)) << c.step;
    isGuideOn().setValue(std::nullopt);
  }
}

TEST_F(ScaffoldTest, TourHostOnlyWhileSignedOutAndTheTitleBarFollows) {
  {
    // Each scaffold is built after the sign-in state is set and destroyed before it changes, so
    // the test covers what construction decides, not a live sign-in.
    DesktopScaffold scaffold(standardTabs);
    EXPECT_NE(scaffold.guideHost(), nullptr);
    EXPECT_NE(scaffold.titleBar()->tourButton(), nullptr);
  }
  authStateListenable().setValue(true);
  {
    DesktopScaffold scaffold(standardTabs);
    EXPECT_EQ(scaffold.guideHost(), nullptr);
    EXPECT_EQ(scaffold.titleBar()->tourButton(), nullptr);
  }
  authStateListenable().setValue(false);
}

TEST_F(ScaffoldTest, TheTourStartsOnHomeAndPublishesItsFirstStep) {
  DesktopScaffold scaffold(standardTabs);
  tabNotifier().setValue(TabType::mail);
  scaffold.titleBar()->tourButton()->onTap();
  // The tap was made on mail, so the tour itself must have switched the tab.
  EXPECT_EQ(tabNotifier().value(), TabType::home);
  ASSERT_NE(scaffold.guideHost(), nullptr);
  EXPECT_TRUE(scaffold.guideHost()->isRunning());
  EXPECT_EQ(isGuideOn().value(), QStringLiteral("inboxListDescriptionGuideKey"));
  // Ends the tour while the scaffold that hosts it is still alive.
  scaffold.guideHost()->dismiss();
}

TEST_F(ScaffoldTest, ATourStepWithoutItsPlaceOnScreenIsPassed) {
  DesktopScaffold scaffold(standardTabs);
  scaffold.resize(1200, 700);
  scaffold.show();
  // A child widget counts as visible only when its ancestors are shown, so the scaffold has to be
  // up before the bound place can count as on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scaffold));
  GuideHost *host = scaffold.guideHost();
  ASSERT_NE(host, nullptr);
  auto *shown = new QWidget(&scaffold);
  shown->show();
  GuideKeys::bind(QStringLiteral("shownPlace"), shown);
  auto *hidden = new QWidget(&scaffold);
  hidden->hide();
  GuideKeys::bind(QStringLiteral("hiddenPlace"), hidden);
  // Covers both ways a place can be absent: the first name is bound to no widget, the second to a
  // hidden one. Passing both takes the index from 0 to 2.
  host->startGuide(
      {QStringLiteral("missingPlace"), QStringLiteral("hiddenPlace"), QStringLiteral("shownPlace")});
  // A missing step is passed once its place had a moment to come with it
  // (a popup or a thread the step opens itself).
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->activeIndex() == 2; }, 15000));
  // A step whose place shows stays until the user moves on.
  drainEvents();
  EXPECT_EQ(host->activeIndex(), 2);
  host->dismiss();
}

TEST_F(ScaffoldTest, TourListPlaysOneStepAndDividesOnlyBetweenRows) {
  DesktopScaffold scaffold(standardTabs);
  const struct {
    QStringList steps;
    int rows;
    int dividers;
  } cases[] = {
      {{QStringLiteral("taskTabGuideKey")}, 1, 0},
      {{QStringLiteral("taskTabGuideKey"), QStringLiteral("noSuchStep"), QStringLiteral("mailTabGuideKey")},
       2,
       1}};
  for (const auto &c : cases) {
    // The open flag follows the widget's lifetime: it is true while a list exists and false again
    // once the loop's last list is destroyed.
    TourListWidget list(c.steps);
    EXPECT_TRUE(tourListOpen().value());
    EXPECT_EQ(list.playButtons().size(), c.rows);
    EXPECT_EQ(list.dividerCount(), c.dividers);
  }
  EXPECT_FALSE(tourListOpen().value());
  TourListWidget list({QStringLiteral("mailTabGuideKey")});
  // The list is given no pointer to the scaffold, yet the tap starts the tour on the scaffold's
  // host, so a scaffold must exist by then. The tour holds just the tapped step and moves to that
  // step's tab.
  list.playButtons().front()->onTap();
  ASSERT_TRUE(scaffold.guideHost()->isRunning());
  EXPECT_EQ(scaffold.guideHost()->stepKeys()->size(), 1);
  EXPECT_EQ(isGuideOn().value(), QStringLiteral("mailTabGuideKey"));
  EXPECT_EQ(tabNotifier().value(), TabType::mail);
  scaffold.guideHost()->dismiss();
}

struct RecordingSwitches : ContextSwitchRecorder {
  QList<TabType> tabs;
  void onSwtichTab(TabType tab) override { tabs.append(tab); }
};

TEST_F(ScaffoldTest, SeamsAreEmptyUntilInstalled) {
  // With nothing installed, current() still returns an object that can be called; its defaults
  // build no button and refuse settings.
  EXPECT_EQ(MainScreenReactions::current().buildTimeSavedButton(nullptr), nullptr);
  EXPECT_FALSE(MainScreenReactions::current().canOpenSettings());
  RecordingSwitches recorder;
  ContextSwitchRecorder::install(&recorder);
  ContextSwitchRecorder::current().onSwtichTab(TabType::mail);
  // Installing null removes the recorder, so the task switch below must not reach it. This has to
  // happen before the local recorder goes out of scope.
  ContextSwitchRecorder::install(nullptr);
  ContextSwitchRecorder::current().onSwtichTab(TabType::task);
  EXPECT_EQ(recorder.tabs, QList<TabType>{TabType::mail});
}

// Counts what the main screen asks for, and notes how many warm layers existed when the first
// frame was reported. That note starts at -1, so a frame that was never reported can't be mistaken
// for zero layers.
struct MailLayers : MainScreenReactions {
  int warm = 0;
  int drafts = 0;
  int firstFrames = 0;
  int warmAtFirstFrame = -1;
  void onFirstFrame() override {
    ++firstFrames;
    warmAtFirstFrame = warm;
  }
  QWidget *buildWarmMailLayers(QWidget *parent) override {
    ++warm;
    return new QWidget(parent);
  }
  QWidget *buildDraftRow(QWidget *parent) override {
    ++drafts;
    auto *row = new QLabel(QStringLiteral("2 drafts"), parent);
    // The fixed size is the base of the geometry checks in the test below.
    row->setFixedSize(200, 40);
    return row;
  }
};

// The warm mail views only signed in, made once the first frame is up and
// placed under the shell; the drafts' row in the corner either way, with
// the shell ending above it (nothing of a tab lies under it) and taking
// the whole height back once the row hides.
TEST_F(ScaffoldTest, MailLayersOnlySignedInWarmBehindAndDraftsInTheCorner) {
  for (bool signedIn : {false, true}) {
    authStateListenable().setValue(signedIn);
    // Declared outside the inner block so that the screen, which uses it, is destroyed first; it
    // is uninstalled after that and before its own end.
    MailLayers layers;
    MainScreenReactions::install(&layers);
    {
      MainScreen screen;
      screen.resize(1000, 700);
      screen.show();
      ASSERT_TRUE(QTest::qWaitFor([&] { return layers.firstFrames == 1; }));
      EXPECT_EQ(layers.warmAtFirstFrame, 0) << "the first frame waited for the warm views";
      // The warm views are made in a later turn of the event loop than the first frame, so events
      // must run before they are counted.
      QCoreApplication::processEvents();
      EXPECT_EQ(layers.warm, signedIn ? 1 : 0);
      EXPECT_EQ(layers.drafts, 1);
      EXPECT_EQ(bool(screen.warmMailLayers()), signedIn);
      if (signedIn) {
        QWidget *warm = screen.warmMailLayers();
        // One pixel in the corner keeps the widget visible to Qt while it takes no real room.
        EXPECT_EQ(warm->geometry(), QRect(0, 0, 1, 1));
        EXPECT_TRUE(warm->isVisible());
        // Qt keeps child widgets in stacking order from the bottom up, so the first child is the
        // one below its siblings.
        EXPECT_EQ(warm->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first(), warm)
            << "the warm views lie under the shell";
      }
      ASSERT_TRUE(screen.draftRow());
      // From a 1000 by 700 screen and a 200 by 40 row: x is 1000 - 200 = 800 and y is 700 - 40 =
      // 660, which is also the height left for the scaffold.
      EXPECT_EQ(screen.draftRow()->geometry(), QRect(800, 660, 200, 40));
      EXPECT_EQ(screen.scaffold()->geometry(), QRect(0, 0, 1000, 660));
      screen.resize(1200, 800);
      EXPECT_EQ(screen.draftRow()->geometry(), QRect(1000, 760, 200, 40));
      EXPECT_EQ(screen.scaffold()->geometry(), QRect(0, 0, 1200, 760));
      screen.draftRow()->hide();
      // Hiding the row does not resize the screen, so events run here to let the scaffold take
      // back the 40 pixels.
      QCoreApplication::processEvents();
      EXPECT_EQ(screen.scaffold()->geometry(), QRect(0, 0, 1200, 800)) << "a hidden row keeps no room";
    }
    MainScreenReactions::install(nullptr);
  }
  authStateListenable().setValue(false);
}

} // namespace
} // namespace zarizo::test
