#include "components/controls/text_span/text_span.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/toast_service.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

class ToastTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1000, 700);
    window_.show();
    Utils::setMainContext(&window_);
  }
  void TearDown() override {
    for (int i = 0; i < ToastService::slotCount(); ++i)
      ToastService::hideToast(i);
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  // The index the next toast gets.
  int show(const ToastModel &model) {
    const int index = ToastService::slotCount();
    Utils::showToast(model);
    return index;
  }
  // The card's distance from the window's bottom and right edges.
  QPoint cardOffsets(int index) {
    QWidget *slot = ToastService::slotWidget(index);
    QWidget *card = slot->findChild<ToastItem *>();
    const QRect r(card->mapTo(&window_, QPoint(0, 0)), card->size());
    return {window_.width() - r.right() - 1, window_.height() - r.bottom() - 1};
  }
  test::ScopedVirtualClock clock_;
  QWidget window_;
};

TEST_F(ToastTest, SlidesInStaysAndLeaves) {
  const int index = show(ToastModel::text(QStringLiteral("Task created")));
  EXPECT_TRUE(ToastService::isShown(index));
  EXPECT_EQ(ToastService::position(index), -74);
  EXPECT_EQ(ToastService::opacity(index), 0);
  clock_->advance(0); // the first frame
  clock_->advance(250);
  EXPECT_GT(ToastService::position(index), -74);
  EXPECT_LT(ToastService::position(index), 16);
  clock_->advance(250);
  EXPECT_EQ(ToastService::position(index), 16);
  EXPECT_EQ(ToastService::opacity(index), 1);
  EXPECT_EQ(cardOffsets(index), QPoint(16, 16));
  EXPECT_EQ(ToastService::slotWidget(index)->findChild<ToastItem *>()->width(), 280);
  clock_->advance(3000); // 3.5 s after the first frame
  EXPECT_EQ(ToastService::position(index), 16);
  clock_->advance(150);
  EXPECT_LT(ToastService::position(index), 16);
  EXPECT_LT(ToastService::opacity(index), 1);
  clock_->advance(149);
  EXPECT_TRUE(ToastService::isShown(index));
  clock_->advance(1);
  EXPECT_FALSE(ToastService::isShown(index)) << "gone 300 ms into the exit";
}

TEST_F(ToastTest, LaterToastsCoverEarlierOnesAndLeaveInOrder) {
  const int first = show(ToastModel::text(QStringLiteral("one")));
  clock_->advance(1000);
  const int second = show(ToastModel::text(QStringLiteral("two")));
  clock_->advance(1000);
  const int third = show(ToastModel::text(QStringLiteral("three")));
  clock_->advance(600);
  QWidget *overlay = ToastService::slotWidget(first)->parentWidget();
  const QObjectList order = overlay->children();
  EXPECT_LT(order.indexOf(ToastService::slotWidget(first)), order.indexOf(ToastService::slotWidget(third)));
  EXPECT_EQ(cardOffsets(second), cardOffsets(third)) << "one shared spot";
  clock_->advance(1200); // 3.8 s after the first
  EXPECT_FALSE(ToastService::isShown(first));
  EXPECT_TRUE(ToastService::isShown(second));
  clock_->advance(1000);
  EXPECT_FALSE(ToastService::isShown(second));
  EXPECT_TRUE(ToastService::isShown(third));
  clock_->advance(1000);
  EXPECT_FALSE(ToastService::isShown(third));
}

TEST_F(ToastTest, UndoRunsTheActionWithTheModelAndClosesAtOnce) {
  QString seen;
  ToastModel model =
      ToastModel::text(QStringLiteral("Mail archived"),
                       {ToastButton::undo([&](const ToastModel &m) { seen = m.plainMessage(); })});
  const int index = show(model);
  clock_->advance(500);
  auto *item = ToastService::slotWidget(index)->findChild<ToastItem *>();
  ASSERT_EQ(item->buttonWidgets().size(), 1u);
  auto *undo = static_cast<QAbstractButton *>(item->buttonWidgets()[0]);
  EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
  undo->click();
  EXPECT_EQ(seen, QStringLiteral("Mail archived"));
  EXPECT_FALSE(ToastService::isShown(index));
  clock_->advance(5000); // the pending exit finds nothing to do
  EXPECT_FALSE(ToastService::isShown(index));
}

TEST_F(ToastTest, OneButtonOnTheMessageRowTwoOnARowOfTheirOwn) {
  auto noop = [](const ToastModel &) {};
  const int one =
      show(ToastModel::text(QStringLiteral("Saved"), {{QStringLiteral("Open"), noop, Qt::blue, Qt::white}}));
  const int two = show(ToastModel::text(QStringLiteral("Downloaded report.pdf"),
                                        {{QStringLiteral("Show in folder"), noop, Qt::gray, Qt::black},
                                         {QStringLiteral("Open"), noop, Qt::blue, Qt::white}}));
  clock_->advance(500);
  auto *oneItem = ToastService::slotWidget(one)->findChild<ToastItem *>();
  auto *twoItem = ToastService::slotWidget(two)->findChild<ToastItem *>();
  const QRect oneLabel = oneItem->findChild<QLabel *>()->geometry();
  const QRect twoLabel = twoItem->findChild<QLabel *>()->geometry();
  EXPECT_LT(oneItem->buttonWidgets()[0]->geometry().top(), oneLabel.bottom());
  EXPECT_GT(oneItem->buttonWidgets()[0]->geometry().left(), oneLabel.right());
  for (QWidget *button : twoItem->buttonWidgets())
    EXPECT_GT(button->geometry().top(), twoLabel.bottom());
  EXPECT_LT(twoItem->buttonWidgets()[0]->geometry().right(), twoItem->buttonWidgets()[1]->geometry().left());
  EXPECT_EQ(twoItem->width() - 1 - twoItem->buttonWidgets()[1]->geometry().right(), 12)
      << "aligned to the right";
}

TEST_F(ToastTest, OnlyADownwardDragDismisses) {
  const int index = show(ToastModel::text(QStringLiteral("Drag me")));
  clock_->advance(500);
  QWidget *slot = ToastService::slotWidget(index);
  const QPoint start(100, 20);
  QTest::mousePress(slot, Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(slot, start - QPoint(0, 60));
  QTest::mouseRelease(slot, Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 60));
  EXPECT_TRUE(ToastService::isShown(index)) << "up";
  QTest::mousePress(slot, Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(slot, start + QPoint(0, 40));
  QTest::mouseRelease(slot, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 40));
  EXPECT_FALSE(ToastService::isShown(index)) << "down";
}

TEST_F(ToastTest, IndexesCountEveryToastOfTheRun) {
  const int before = ToastService::slotCount();
  int seen = -1;
  ToastService::showWidgetToast(&window_, [&](int index) {
    seen = index;
    return new QWidget;
  });
  EXPECT_EQ(seen, before);
  ToastService::hideToast(seen);
  ToastService::hideToast(seen); // a second removal does nothing
  EXPECT_EQ(ToastService::slotCount(), before + 1);
  Utils::setMainContext(nullptr);
  Utils::showToast(ToastModel::text(QStringLiteral("nowhere")));
  EXPECT_EQ(ToastService::slotCount(), before + 1) << "no main context, no toast";
}

TEST_F(ToastTest, RateLimitToast) {
  const int index = show(ToastModel());
  ToastService::hideToast(index);
  const int limited = ToastService::slotCount();
  Utils::showRateLimitedToast();
  ASSERT_TRUE(ToastService::isShown(limited));
  auto *item = ToastService::slotWidget(limited)->findChild<ToastItem *>();
  EXPECT_EQ(item->model().plainMessage(), QStringLiteral("Slack API limit reached. Try again later"));
  EXPECT_TRUE(item->buttonWidgets().empty());
}

} // namespace
