/*
 * Opens the recurrence and delete confirmation popups in a real window and plays taps and key
 * presses on them. Each table row lists steps, which run() carries out one by one, and the choice
 * that the callback should receive. The dialog's finished signal shows that the popup closed. A
 * virtual clock lets the delete test place the end of a slow action to the millisecond.
 */
#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/key_registry.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/utils/popup_dialog.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The three row values must stay consecutive and in this order, because run() subtracts row0 to
// get the button index: row2 gives 2.
enum class Step { ok, cancel, down, up, enter, row0, row1, row2 };

// The up event follows at once so the key does not count as held when it is pressed again, as in
// three downs in a row.
void pressKey(LogicalKeyboardKey key, int qtKey) {
  KeyRegistry::instance().dispatch({KeyEvent::Kind::down, key, qtKey, {}});
  KeyRegistry::instance().dispatch({KeyEvent::Kind::up, key, qtKey, {}});
}

class ConfirmPopupTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1000, 700);
    window_.show();
    QApplication::setActiveWindow(&window_);
    Utils::setMainContext(&window_);
    KeyRegistry::instance().clearHeldKeys();
  }
  // Popups left open by a test are closed while their window still exists. The main context is a
  // plain pointer to window_, so it is reset before that member is destroyed.
  void TearDown() override {
    while (OverlayLayer::main() && OverlayLayer::main()->maybePop()) {
    }
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  void run(RecurrenceEditConfirmPopup *popup, const std::vector<Step> &steps) {
    for (Step step : steps) {
      switch (step) {
      case Step::ok:
        popup->okButton()->onTap();
        break;
      case Step::cancel:
        popup->cancelButton()->onTap();
        break;
      case Step::down:
        pressKey(LogicalKeyboardKey::arrowDown(), Qt::Key_Down);
        break;
      case Step::up:
        pressKey(LogicalKeyboardKey::arrowUp(), Qt::Key_Up);
        break;
      case Step::enter:
        pressKey(LogicalKeyboardKey::enter(), Qt::Key_Return);
        break;
      case Step::row0:
      case Step::row1:
      case Step::row2:
        popup->rowButtons()[std::size_t(int(step) - int(Step::row0))]->onTap();
        break;
      }
      // Draining after each step lets its effects settle before the next step uses the popup.
      test::drainEvents();
    }
  }
  // Members are destroyed in reverse order, so the window goes first and the clock is still in
  // place while it does.
  test::ScopedVirtualClock clock_;
  QWidget window_;
};

TEST_F(ConfirmPopupTest, RecurringTaskScopes) {
  using T = RecurringTaskEditType;
  // The first of the three rows is selected at the start and the selection wraps: three downs
  // return to the first row, and one up reaches the last. Cancel reports nothing even after a row
  // was picked.
  const struct {
    std::vector<Step> steps;
    std::optional<T> chosen;
  } cases[] = {
      {{Step::ok}, T::thisTaskOnly},
      {{Step::down, Step::ok}, T::thisAndFollowingTasks},
      {{Step::down, Step::down, Step::down, Step::enter}, T::thisTaskOnly},
      {{Step::up, Step::enter}, T::allTasks},
      {{Step::row2, Step::ok}, T::allTasks},
      {{Step::row1, Step::cancel}, std::nullopt},
  };
  for (const auto &c : cases) {
    std::optional<T> chosen;
    int calls = 0;
    bool eventCalled = false;
    // The first argument selects the task wording. Both callbacks are passed so the test can show
    // that the event one stays silent.
    PopupDialog *dialog = Utils::showRecurrenceEditConfirmPopup(
        true, [&](RecurringEventEditType) { eventCalled = true; },
        [&](T t) {
          chosen = t;
          ++calls;
        });
    ASSERT_NE(dialog, nullptr);
    test::drainEvents();
    EXPECT_EQ(dialog->card()->width(), 320);
    // The spy is attached before the steps, since the last step closes the dialog.
    QSignalSpy closed(dialog, &OverlayRoute::finished);
    auto *popup = dialog->card()->findChild<RecurrenceEditConfirmPopup *>();
    ASSERT_NE(popup, nullptr);
    run(popup, c.steps);
    EXPECT_EQ(chosen, c.chosen) << c.steps.size() << " steps";
    // At most one call, because the Cancel case makes none.
    EXPECT_LE(calls, 1);
    EXPECT_FALSE(eventCalled);
    EXPECT_EQ(closed.count(), 1) << "OK and Cancel both close";
  }
}

TEST_F(ConfirmPopupTest, RecurringEventScopesNeverSingle) {
  using E = RecurringEventEditType;
  // In the last row, two ups from row 0 go to row 2 and then to row 1, the choice in the middle.
  const struct {
    std::vector<Step> steps;
    E chosen;
  } cases[] = {
      {{Step::ok}, E::thisEventOnly},
      {{Step::down, Step::ok}, E::thisAndFutureEvents},
      {{Step::up, Step::ok}, E::allEvents},
      {{Step::row0, Step::up, Step::up, Step::enter}, E::thisAndFutureEvents},
  };
  for (const auto &c : cases) {
    std::optional<E> chosen;
    PopupDialog *dialog = Utils::showRecurrenceEditConfirmPopup(false, [&](E e) { chosen = e; });
    test::drainEvents();
    auto *popup = dialog->card()->findChild<RecurrenceEditConfirmPopup *>();
    ASSERT_NE(popup, nullptr);
    // The last step closes the popup, so it is held back until the selected task type has been
    // read.
    run(popup, {c.steps.begin(), c.steps.end() - 1});
    EXPECT_EQ(popup->selectedTaskType(), RecurringTaskEditType::thisTaskOnly) << "the task scope never moves";
    run(popup, {c.steps.back()});
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST_F(ConfirmPopupTest, WithoutACallbackOkOnlyCloses) {
  PopupDialog *dialog = Utils::showRecurrenceEditConfirmPopup(true);
  test::drainEvents();
  QSignalSpy closed(dialog, &OverlayRoute::finished);
  dialog->card()->findChild<RecurrenceEditConfirmPopup *>()->okButton()->onTap();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(ConfirmPopupTest, RowLabels) {
  const struct {
    bool isTask;
    QStringList labels;
  } cases[] = {
      {true,
       {QStringLiteral("This task only"), QStringLiteral("This and following tasks"),
        QStringLiteral("All tasks")}},
      {false,
       {QStringLiteral("This event only"), QStringLiteral("This and following events"),
        QStringLiteral("All events")}},
  };
  for (const auto &c : cases) {
    // Built without a dialog and with null callbacks, since only the labels are read and nothing
    // is tapped.
    RecurrenceEditConfirmPopup popup(c.isTask, nullptr, nullptr);
    ASSERT_EQ(popup.rowButtons().size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const auto labels = popup.rowButtons()[std::size_t(i)]->findChildren<QLabel *>();
      ASSERT_EQ(labels.size(), 1);
      EXPECT_EQ(labels[0]->text(), c.labels[i]);
    }
  }
  // The single scope has no title, and none of the three rows offers it.
  EXPECT_EQ(RecurringEventEditTypeX::getTitle(RecurringEventEditType::single), QString());
}

TEST_F(ConfirmPopupTest, DeleteRunsOnceShowsTheSpinnerAndCloses) {
  int runs = 0;
  // The action stays suspended for 1000 ms of virtual time, which keeps the popup busy while the
  // second tap arrives.
  PopupDialog *dialog = Utils::showMobileConfirmPopup([&runs]() -> QCoro::Task<void> {
    ++runs;
    co_await delay(1000);
  });
  ASSERT_NE(dialog, nullptr);
  test::drainEvents();
  auto *confirm = dialog->card()->findChild<MobileConfirmPopup *>();
  ASSERT_NE(confirm, nullptr);
  QSignalSpy closed(dialog, &OverlayRoute::finished);
  confirm->confirmButton()->onTap();
  // A tap during a running action is ignored, so the action is not started twice.
  confirm->confirmButton()->onTap();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(confirm->isBusy());
  // Stopping 1 ms short shows that the popup waits for the action to finish and closes only then.
  clock_->advance(999);
  EXPECT_EQ(closed.count(), 0);
  clock_->advance(1);
  EXPECT_EQ(closed.count(), 1);
}

} // namespace
