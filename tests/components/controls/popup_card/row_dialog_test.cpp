/*
 * Takes a row dialog through its life: rows are added by chained calls, show() returns the route
 * that displays them, and a button or dismiss() closes it. The fixture's virtual clock lets a test
 * step the barrier's fade by hand instead of waiting.
 */
#include "components/controls/builder_dialog/row_dialog.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

class RowDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(900, 600);
    window_.show();
    Utils::setMainContext(&window_);
  }
  void TearDown() override {
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  // Declared before window_ and so destroyed after it: widgets going down with the window still
  // find the clock in place.
  test::ScopedVirtualClock clock_;
  QWidget window_;
};

TEST_F(RowDialogTest, BarrierFadesInAndDoesNotClose) {
  RowDialog dialog;
  dialog.context = &window_;
  dialog.width = 280;
  RowDialog::TextRow row;
  row.text = QStringLiteral("Are you sure?");
  RowDialogRoute *route = dialog.text(row).show();
  ASSERT_NE(route, nullptr);
  EXPECT_TRUE(dialog.isShowing());
  EXPECT_EQ(route->barrierProgress(), 0);
  // One step of 250 covers the whole fade, from 0 right after show to 1.
  clock_->advance(250);
  EXPECT_EQ(route->barrierProgress(), 1);
  EXPECT_EQ(route->child()->geometry().center(), route->rect().center()) << "centred, shown at once";
  // The point is far from the centred child, so the click lands on the barrier.
  QTest::mouseClick(route, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_FALSE(route->isClosed());
  dialog.dismiss();
  EXPECT_TRUE(route->isClosed());
}

TEST_F(RowDialogTest, ButtonsCloseTheDialogBeforeTheirCallback) {
  const struct {
    const char *button;
    bool first;
  } cases[] = {{"rowDialogFirst", true}, {"rowDialogSecond", false}};
  for (const auto &c : cases) {
    RowDialog dialog;
    bool sawClosed = false;
    int calls = 0;
    auto check = [&] {
      ++calls;
      // Has to be read inside the callback: after the click the dialog is closed in either order.
      sawClosed = !dialog.isShowing();
    };
    // Only the button under test gets a callback and the other a null function, so a call proves
    // which button it belongs to.
    RowDialogRoute *route = dialog
                                .doubleButton(Qt::blue, c.first ? std::function<void()>(check) : nullptr,
                                              c.first ? nullptr : std::function<void()>(check))
                                .show();
    // The route may be gone once the click returns, so a null guard counts as closed too.
    QPointer<RowDialogRoute> guard(route);
    auto *button = route->findChild<QAbstractButton *>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(calls, 1) << c.button;
    EXPECT_TRUE(sawClosed) << c.button;
    EXPECT_TRUE(!guard || guard->isClosed());
    dialog.dismiss(); // not showing any more: nothing else is popped
  }
}

TEST_F(RowDialogTest, RowDefaults) {
  RowDialog dialog;
  dialog.text().doubleButton(Qt::blue, nullptr, nullptr);
  // text() without an argument still adds a row, and both buttons share one, which makes two.
  EXPECT_EQ(dialog.rowCount(), 2u);
  RowDialogRoute *route = dialog.show();
  auto *label = route->findChild<QLabel *>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString());
  EXPECT_EQ(label->font().pixelSize(), 14);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
  auto *first = route->findChild<QAbstractButton *>(QStringLiteral("rowDialogFirst"));
  auto *second = route->findChild<QAbstractButton *>(QStringLiteral("rowDialogSecond"));
  EXPECT_EQ(first->font().pixelSize(), 18);
  EXPECT_EQ(second->font().pixelSize(), 14);
  EXPECT_EQ(first->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(second->text(), QStringLiteral("Delete"));
  dialog.dismiss();
}

} // namespace
