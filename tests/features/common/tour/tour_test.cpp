/*
 * Checks the table of guide steps, then the widget that wraps a control with its step and the host
 * that runs a tour over such widgets. A GuideTarget with a key puts its control inside a guide
 * while the user is signed out, and takes the guide away on sign-in. Keys reach a showing step
 * through the process-wide KeyRegistry, while the close button is clicked on the step's overlay.
 * Sign-in state and the current step are process-wide notifiers too, so the fixture sets them on
 * both sides of a test.
 */
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/keyboard/key_registry.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/sample/sample_state.h"
#include "features/common/tour/guide_step_entity.h"
#include "features/common/tour/guide_target.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(GuideEntitiesTest, FourteenStepsInTableOrder) {
  const GuideEntities entities = getGuideEntities();
  ASSERT_EQ(entities.size(), 14u);
  EXPECT_EQ(entities.front().first, QStringLiteral("inboxListDescriptionGuideKey"));
  EXPECT_EQ(entities.back().first, QStringLiteral("mailCreateTaskGuideKey"));
  for (const auto &[stepKey, step] : entities)
    EXPECT_EQ(step.key, stepKey);
  EXPECT_EQ(getGuideEntities(), entities) << "a fresh list with equal contents";

  // The tutorial walks every step once.
  const QStringList tour = guideTourKeys();
  // The set drops duplicates, so 14 means that the tour names 14 different steps; the lookups
  // below tie them to the table.
  EXPECT_EQ(QSet<QString>(tour.begin(), tour.end()).size(), 14);
  for (const QString &key : tour)
    EXPECT_TRUE(findGuideEntity(entities, key)) << key.toStdString();
}

TEST(GuideEntitiesTest, StepContent) {
  struct Case {
    const char *stepKey;
    const char *title;
    // Empty means that linkedKeys must be unset, which is not the same as an empty list.
    std::optional<const char *> linked;
    const char *inDescription;
  } cases[] = {
      {"inboxListDescriptionGuideKey", "Smart Unified Inbox", std::nullopt, "They\u2019re also classified"},
      {"taskOnCalendarGuideKey", "Inbox Linked Tasks & Events", "eventOnCalendarGuideKey",
       "stays connected.\nYou can always"},
      {"taskLinkedMailGuideKey", "Quick Mail Access", "taskOnCalendarGuideKey2",
       "Click the \U0001F441 button"},
      {"taskLinkedChatGuideKey", "Quick Chat Access", "eventOnCalendarGuideKey",
       "Also, click the \U0001F441"},
      {"mailTabGuideKey", "Full-Featured Mail Tab", std::nullopt, "mail app\u2014star, unread"},
      {"calendarTabGuideKey", "Comprehensive Calendar Tab", std::nullopt, "your team\u2019s calendars"},
  };
  const GuideEntities entities = getGuideEntities();
  for (const Case &c : cases) {
    const auto step = findGuideEntity(entities, QString::fromLatin1(c.stepKey));
    ASSERT_TRUE(step) << c.stepKey;
    // Titles and descriptions are read as UTF-8, because the expected texts hold curly quotes,
    // dashes and emoji that Latin-1 would garble. The step keys are plain ASCII.
    EXPECT_EQ(step->title, QString::fromUtf8(c.title));
    if (c.linked)
      EXPECT_EQ(step->linkedKeys, QStringList{QString::fromLatin1(*c.linked)}) << c.stepKey;
    else
      EXPECT_FALSE(step->linkedKeys) << c.stepKey;
    EXPECT_TRUE(step->description.contains(QString::fromUtf8(c.inDescription))) << c.stepKey;
    EXPECT_FALSE(step->shortDescription.isEmpty());
  }
}

class GuideTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Signed out has to be set before the target is built, since a signed-in target has no guide
    // for the tests to look at.
    authStateListenable().setValue(false);
    isGuideOn().setValue(std::nullopt);
    KeyRegistry::instance().clearHeldKeys();
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    Utils::setMainContext(window_.get());
    auto *content = new QWidget;
    host_ = new GuideHost(content, {}, window_.get());
    host_->setGeometry(window_->rect());
    inner_ = new QWidget;
    target_ = new GuideTarget(inner_, QStringLiteral("inboxItemGuideKey"), {}, content);
    target_->setGeometry(100, 200, 200, 50);
    field_ = new QLineEdit(content);
    field_->setGeometry(10, 10, 100, 30);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    test::drainEvents();
    // Showing and activating the window may hand the focus to the line edit, so it is taken away
    // and tests start with no field in use.
    field_->clearFocus();
    test::drainEvents();
  }
  void TearDown() override {
    Utils::setMainContext(nullptr);
    // The raw pointers of the fixture belong to this widget tree and dangle from here on. The
    // notifiers change after it, so the old target is no longer there to react.
    window_.reset();
    authStateListenable().setValue(false);
    isGuideOn().setValue(std::nullopt);
    test::drainEvents();
  }
  // Returns what the down event reported. The up event follows so that the key is not left held,
  // and its own result is dropped.
  bool press(int qtKey, LogicalKeyboardKey key) {
    const bool handled = KeyRegistry::instance().dispatch({KeyEvent::Kind::down, key, qtKey, QString()});
    KeyRegistry::instance().dispatch({KeyEvent::Kind::up, key, qtKey, QString()});
    test::drainEvents();
    return handled;
  }

  // Declared first and so destroyed last: the widgets live entirely inside virtual time.
  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> window_;
  GuideHost *host_ = nullptr;
  QWidget *inner_ = nullptr;
  GuideTarget *target_ = nullptr;
  QLineEdit *field_ = nullptr;
};

TEST_F(GuideTargetTest, SignedInTheControlIsBare) {
  ASSERT_NE(target_->guide(), nullptr);
  EXPECT_EQ(target_->guide()->options().title, QStringLiteral("Inbox from Mail & Chat"));
  EXPECT_EQ(target_->guide()->key(), QStringLiteral("inboxItemGuideKey"));
  EXPECT_EQ(inner_->parentWidget(), target_->guide());

  // Signing in removes the guide but keeps the control, which moves from the guide back to the
  // target itself.
  authStateListenable().setValue(true);
  test::drainEvents();
  EXPECT_EQ(target_->guide(), nullptr);
  EXPECT_EQ(inner_->parentWidget(), target_);

  auto *plain = new QWidget;
  // Without a key there is no step to show, so this target stays bare even when the sign-out below
  // gives the other one its guide again.
  GuideTarget unnamed(plain, std::nullopt);
  authStateListenable().setValue(false);
  EXPECT_EQ(unnamed.guide(), nullptr);
  EXPECT_EQ(plain->parentWidget(), &unnamed);
  EXPECT_NE(target_->guide(), nullptr);
}

// A field that kept the focus behind the step does not keep them: the step
// covers it, and the user meant the tour.
TEST_F(GuideTargetTest, SpaceAndEscapeActOnAShowingStepAlsoWhileAFieldHasTheFocus) {
  struct Case {
    const char *name;
    bool tour;
    bool typing;
    int qtKey;
    // The expected result of the key down. Without a tour it is false, so Space and Escape stay
    // free for other uses.
    bool handled;
    bool runningAfter;
  } cases[] = {
      {"space_without_tour", false, false, Qt::Key_Space, false, false},
      {"escape_without_tour", false, false, Qt::Key_Escape, false, false},
      {"space_while_typing", true, true, Qt::Key_Space, true, false},
      {"escape_while_typing", true, true, Qt::Key_Escape, true, false},
      {"space_completes", true, false, Qt::Key_Space, true, false},
      {"escape_dismisses", true, false, Qt::Key_Escape, true, false},
  };
  for (const Case &c : cases) {
    // Ends a tour that an earlier case may have left running, so that every case starts from none.
    host_->dismiss();
    if (c.tour)
      host_->startGuide({QStringLiteral("inboxItemGuideKey")});
    if (c.typing)
      field_->setFocus();
    else
      field_->clearFocus();
    test::drainEvents();
    const LogicalKeyboardKey key =
        c.qtKey == Qt::Key_Space ? LogicalKeyboardKey::space() : LogicalKeyboardKey::escape();
    EXPECT_EQ(press(c.qtKey, key), c.handled) << c.name;
    // The tour has a single step, so Space, which completes that step, ends the run just as Escape
    // does.
    EXPECT_EQ(host_->isRunning(), c.runningAfter) << c.name;
  }
}

TEST_F(GuideTargetTest, CloseButtonClearsTheShellsStepButEscapeDoesNot) {
  isGuideOn().setValue(QStringLiteral("inboxItemGuideKey"));
  host_->startGuide({QStringLiteral("inboxItemGuideKey")});
  test::drainEvents();
  EXPECT_TRUE(press(Qt::Key_Escape, LogicalKeyboardKey::escape()));
  // Escape stops the host's tour and leaves the notifier alone, so the value set at the top is
  // still there.
  EXPECT_EQ(isGuideOn().value(), QStringLiteral("inboxItemGuideKey"));

  // Escape ended the first run, so the close button needs a second one.
  host_->startGuide({QStringLiteral("inboxItemGuideKey")});
  test::drainEvents();
  // Fetched after the events are drained, as the step's overlay must be up before its close button
  // can be located.
  GuideOverlay *entry = target_->guide()->overlayEntry();
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry, Qt::LeftButton, {}, entry->closeButtonRect().center().toPoint());
  test::drainEvents();
  EXPECT_FALSE(host_->isRunning());
  EXPECT_EQ(isGuideOn().value(), std::nullopt);
}

} // namespace
