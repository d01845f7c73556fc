/*
 * Drives the desktop reset button through state shared by the whole process: the current tab, each
 * tab's loading flag and last load result, and the connection flag. A fixture registers fake
 * reload hooks that note their tab and may then run a callback, so a test can see what was
 * reloaded and change state in the middle of a reload. The tests then read the button's face, or
 * the list of reloaded tabs, after a direct reload or a dispatched Ctrl+R.
 */
#include "shell/main_screen/desktop_reset_button.h"

#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/shell_hooks/tab_screens.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The tabs that get a fake hook. TabType::inbox is left out, and the first test depends on that
// for its tab without a hook.
const QList<TabType> reloadTabs{TabType::home, TabType::messages, TabType::mail, TabType::calendar,
                                TabType::task};

class ResetButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeContext::install();
    tabNotifier().setValue(TabType::home);
    for (TabType tab : reloadTabs)
      TabScreens::registerReload(tab, [this, tab]() -> QCoro::Task<void> {
        reloaded_.append(tab);
        if (onReload_)
          onReload_(tab);
        co_return;
      });
  }
  // The hooks capture the fixture, so they must be gone before it is destroyed. The flags and
  // notifiers outlive a test, so a value left here would change the face in the next one.
  void TearDown() override {
    for (TabType tab : allTabTypes) {
      TabScreens::unregisterReload(tab);
      TabScreens::loading(tab).setValue(false);
      TabScreens::lastLoadSucceeded(tab).setValue(std::nullopt);
    }
    shellConnectedNotifier().setValue(true);
    tabNotifier().setValue(TabType::home);
  }
  QList<TabType> reloaded_;
  // Runs inside the reload, after the tab is noted and before the hook's coroutine ends. Left
  // empty, it is skipped.
  std::function<void(TabType)> onReload_;
};

TEST_F(ResetButtonTest, ReloadsOnlyTheCurrentTab) {
  DesktopResetButton button;
  for (TabType tab : reloadTabs) {
    reloaded_.clear();
    tabNotifier().setValue(tab);
    QCoro::waitFor(button.reload());
    EXPECT_EQ(reloaded_, QList<TabType>{tab}) << TabTypeX::name(tab).toStdString();
  }
  // A tab without a hook reloads nothing and does not fail.
  reloaded_.clear();
  tabNotifier().setValue(TabType::inbox);
  QCoro::waitFor(button.reload());
  EXPECT_TRUE(reloaded_.isEmpty());
  EXPECT_EQ(button.face(), DesktopResetButton::Face::idle);
}

TEST_F(ResetButtonTest, FlashesOnlyWhenTheTabCurrentAtTheEndFailed) {
  const struct {
    const char *name;
    TabType switchTo;
    // Load results put in place before the reload. The fake hooks don't write any, so these are
    // what the button finds when the reload ends.
    std::optional<bool> mail, task;
    bool flashes;
  } cases[] = {
      {"unset counts as no failure", TabType::mail, std::nullopt, std::nullopt, false},
      {"mail failed", TabType::mail, false, std::nullopt, true},
      {"mail succeeded", TabType::mail, true, false, false},
      {"switched to task, which failed", TabType::task, true, false, true},
      {"switched to task, mail failed", TabType::task, false, true, false},
  };
  for (const auto &c : cases) {
    DesktopResetButton button;
    tabNotifier().setValue(TabType::mail);
    TabScreens::lastLoadSucceeded(TabType::mail).setValue(c.mail);
    TabScreens::lastLoadSucceeded(TabType::task).setValue(c.task);
    // Switches tabs while the reload is under way. In the fourth case the reload starts on mail,
    // which succeeded, and ends on task, which failed, so the button flashes.
    onReload_ = [&c](TabType) { tabNotifier().setValue(c.switchTo); };
    QCoro::waitFor(button.reload());
    EXPECT_EQ(button.face() == DesktopResetButton::Face::flashing, c.flashes) << c.name;
  }
}

TEST_F(ResetButtonTest, SpinnerWhileTheCurrentTabLoadsThenOfflineMarkThenFlash) {
  DesktopResetButton button;
  tabNotifier().setValue(TabType::mail);
  TabScreens::lastLoadSucceeded(TabType::mail).setValue(false);
  QCoro::waitFor(button.reload());
  EXPECT_EQ(button.face(), DesktopResetButton::Face::flashing);
  // The flash is still running underneath: offline covers it, and the spinner below covers
  // offline. Taking those away again uncovers the flash, provided the steps run within the flash's
  // own time.
  shellConnectedNotifier().setValue(false);
  EXPECT_EQ(button.face(), DesktopResetButton::Face::offline);
  TabScreens::loading(TabType::mail).setValue(true);
  EXPECT_EQ(button.face(), DesktopResetButton::Face::spinner);
  // Another tab's load does not spin this one.
  tabNotifier().setValue(TabType::task);
  EXPECT_EQ(button.face(), DesktopResetButton::Face::offline);
  shellConnectedNotifier().setValue(true);
  TabScreens::loading(TabType::mail).setValue(false);
  EXPECT_EQ(button.face(), DesktopResetButton::Face::flashing);
  // The flash ends on its own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return button.face() == DesktopResetButton::Face::idle; },
                              DesktopResetButton::kFlashMs + DesktopResetButton::kFlashHoldMs + 2000));
}

TEST_F(ResetButtonTest, CtrlRReloads) {
  KeyRegistry::instance().install();
  KeyRegistry::instance().clearHeldKeys();
  QWidget window;
  new DesktopResetButton(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  tabNotifier().setValue(TabType::calendar);
  // No key-up is sent, so Control still counts as held when R arrives and the two make a chord.
  // The held keys are cleared afterwards.
  for (int key : {Qt::Key_Control, Qt::Key_R})
    KeyRegistry::instance().dispatch({KeyEvent::Kind::down, LogicalKeyboardKey::fromQtKey(key), key});
  KeyRegistry::instance().clearHeldKeys();
  // Checked without waiting, so the hook has to run within the dispatch itself. The fake hook has
  // no suspension point that could delay it.
  EXPECT_EQ(reloaded_, QList<TabType>{TabType::calendar});
}

} // namespace
} // namespace zarizo::test
