/*
 * Checks where a tooltip's bubble goes and how it comes and goes. Three tests call the position
 * functions with plain numbers. The others place a real tooltip in a 1000 by 800 window, drive it
 * through its controller and step a virtual clock across the 300 ms fades. A shown bubble lives
 * outside its target's widget tree, in a layer that takes no clicks, so it has to be moved and
 * removed along with the target.
 */
#include "components/controls/anchored_tooltip/anchored_tooltip.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

using D = AnchoredTooltipDirection;

// Side margins of 6 limit the sideways shift. A bubble 120 wide over a target centred at 970 would
// start at 910 and end at 1030, so it moves to 1000 - 6 - 120 = 874.
TooltipPlacementInput vertical(QRectF target, D direction, QSizeF bubble = {120, 30}) {
  TooltipPlacementInput in;
  in.target = target;
  in.bubble = bubble;
  in.window = QSizeF(1000, 800);
  in.direction = direction;
  in.screenMargin = QMarginsF(6, 16, 6, 16);
  in.axis = Qt::Vertical;
  return in;
}

// Here the shift runs up and down, and the margins at top and bottom are 0, so the bubble may
// touch the window's edge: centred on y 790 a height of 60 would end at 820, so the top becomes
// 740.
TooltipPlacementInput horizontal(QRectF target, D direction, QSizeF bubble = {120, 60}) {
  TooltipPlacementInput in = vertical(target, direction, bubble);
  in.screenMargin = QMarginsF(16, 0, 16, 0);
  in.axis = Qt::Horizontal;
  return in;
}

TEST(TooltipPlacement, SidesAndShifts) {
  const struct {
    const char *name;
    TooltipPlacementInput in;
    QPointF expected;
  } cases[] = {
      {"above, centred, 6 away", vertical({400, 400, 100, 40}, D::top), {390, 364}},
      {"below, centred, 6 away", vertical({400, 400, 100, 40}, D::bottom), {390, 446}},
      {"right half, shifted left to keep 6 from the edge", vertical({950, 100, 40, 30}, D::top), {874, 64}},
      {"left edge, shifted right to keep 6", vertical({0, 100, 40, 30}, D::top), {6, 64}},
      {"left of a target in the lower half, shifted up",
       horizontal({400, 780, 100, 20}, D::left),
       {274, 740}},
      {"right of a target at the top, shifted down", horizontal({400, 0, 100, 20}, D::right), {506, 0}},
      {"left side, room enough", horizontal({400, 400, 100, 20}, D::left), {274, 380}},
  };
  for (const auto &c : cases) {
    const QPointF got = anchoredTooltipPosition(c.in);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << got.x() << ", " << got.y();
  }
}

// The bubble's left edge is at the pointer and its bottom 6 above it: 400 - 6 - 30 = 364. Near the
// corner both results are raised to at least 6, as 20 - 6 - 30 would be -16.
TEST(TooltipPlacement, PointerKeepsClearOfTheTopLeft) {
  EXPECT_EQ(anchoredTooltipPointerPosition({3, 20}, {120, 30}), QPointF(6, 6));
  EXPECT_EQ(anchoredTooltipPointerPosition({500, 400}, {120, 30}), QPointF(500, 364));
}

// Under the pointer and a little right, within a list row's width so that
// the pane beside the list stays uncovered; above where the window ends.
TEST(TooltipPlacement, BelowThePointerWithinTheTarget) {
  // The row ends at x 172. A bubble 50 wide at pointer 165 would run from 167 to 217, so it moves
  // back to 122. One wider than the row cannot fit and stays at 167, held only by the window's
  // edge. At the window's bottom it goes above the pointer: 680 - 6 - 26 = 648.
  const QRectF row(8, 100, 164, 36);
  const QSizeF window(1000, 700);
  const struct {
    const char *name;
    QPointF pointer;
    QSizeF bubble;
    QRectF target;
    QPointF expected;
  } cases[] = {
      {"room enough", {40, 118}, {50, 26}, row, {42, 138}},
      {"at the row's right end", {165, 118}, {50, 26}, row, {122, 138}},
      {"wider than the row", {165, 118}, {200, 26}, row, {167, 138}},
      {"at the window's right edge", {990, 118}, {200, 26}, QRectF(900, 100, 100, 36), {794, 138}},
      {"at the window's bottom", {40, 680}, {50, 26}, QRectF(8, 662, 164, 36), {42, 648}},
  };
  for (const auto &c : cases) {
    const QPointF got = anchoredTooltipBelowPointerPosition(c.pointer, c.bubble, c.target, window);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << got.x() << ", " << got.y();
  }
}

class TooltipTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1000, 800);
    window_.show();
    Utils::setMainContext(&window_);
  }
  void TearDown() override {
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  // With no controller given, the tooltip makes its own, which the tests reach through
  // controller().
  AnchoredTooltip *tooltip(AnchoredTooltip::Options options = {},
                           AnchoredTooltipController *controller = nullptr) {
    auto *target = new QPushButton(QStringLiteral("Target"));
    auto *t =
        new AnchoredTooltip(new QLabel(QStringLiteral("Archive")), target, options, controller, &window_);
    t->setGeometry(400, 400, 100, 40);
    t->show();
    return t;
  }
  // Declared before the window so that it outlives the widgets in it.
  test::ScopedVirtualClock clock_;
  QWidget window_;
};

TEST_F(TooltipTest, FadesInAboveTheTargetAndOut) {
  AnchoredTooltip *t = tooltip();
  t->controller()->show();
  ASSERT_NE(t->bubble(), nullptr);
  EXPECT_EQ(t->opacity(), 0);
  // Half of the 300 ms fade: strictly between the ends, so a jump straight to full opacity would
  // fail.
  clock_->advance(150);
  EXPECT_GT(t->opacity(), 0);
  EXPECT_LT(t->opacity(), 1);
  clock_->advance(150);
  EXPECT_EQ(t->opacity(), 1);
  QWidget *bubble = t->bubble();
  const QPoint bubbleCentre = bubble->mapTo(&window_, bubble->rect().center());
  EXPECT_LT(bubbleCentre.y(), 400) << "above the target";
  // The bubble never takes a click: what lies under it does.
  EXPECT_NE(window_.childAt(bubbleCentre), bubble);
  EXPECT_TRUE(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
  t->controller()->dismiss();
  // The bubble has to last for the whole fade out and be gone at its last millisecond.
  clock_->advance(299);
  EXPECT_NE(t->bubble(), nullptr);
  clock_->advance(1);
  EXPECT_EQ(t->bubble(), nullptr);
  delete t;
}

TEST_F(TooltipTest, TheBubbleMovesWithItsTarget) {
  auto *panel = new QWidget(&window_);
  panel->setGeometry(0, 0, 1000, 800);
  panel->show();
  auto *t = new AnchoredTooltip(new QLabel(QStringLiteral("Archive")),
                                new QPushButton(QStringLiteral("Target")), {}, nullptr, panel);
  t->setGeometry(400, 400, 100, 40);
  t->show();
  t->controller()->show();
  clock_->advance(300);
  ASSERT_NE(t->bubble(), nullptr);
  const QPoint before = t->bubble()->pos();
  // The target's position within its parent stays the same, so it gets no move event of its own;
  // the bubble must follow the ancestor.
  panel->move(50, 20); // an ancestor moves, not the target itself
  test::drainEvents();
  EXPECT_EQ(t->bubble()->pos(), before + QPoint(50, 20));
  delete panel;
}

TEST_F(TooltipTest, ShowWhileFadingIsIgnored) {
  AnchoredTooltip *t = tooltip();
  t->controller()->show();
  clock_->advance(300);
  t->controller()->dismiss();
  clock_->advance(100);
  t->controller()->show(); // re-entering within 300 ms
  // Long enough for a fade out and a new fade in, so a show that was merely put off would leave a
  // bubble here.
  clock_->advance(1000);
  EXPECT_EQ(t->bubble(), nullptr);
  delete t;
}

TEST_F(TooltipTest, PointerDirectionShowsNothingBeforeTheFirstHover) {
  AnchoredTooltip::Options options;
  options.direction = D::pointer;
  AnchoredTooltip *t = tooltip(options);
  t->controller()->show();
  clock_->advance(300);
  ASSERT_NE(t->bubble(), nullptr);
  // The bubble exists but stays hidden, as there is no pointer position yet to place it by.
  EXPECT_FALSE(t->bubble()->isVisible());
  delete t;
}

TEST_F(TooltipTest, TapModesDismissOnAnyClick) {
  AnchoredTooltip::Options options;
  options.dismissMode = AnchoredTooltipDismissMode::tapAnyWhere;
  AnchoredTooltip *t = tooltip(options);
  t->controller()->show();
  clock_->advance(300);
  // The click lands far from both target and bubble. The controller reports hidden at once, while
  // the bubble still needs its fade.
  QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(t->controller()->isShown());
  clock_->advance(300);
  EXPECT_EQ(t->bubble(), nullptr);
  delete t;
}

TEST_F(TooltipTest, ABorrowedControllerOutlivesTheTooltip) {
  AnchoredTooltipController own;
  // The controller lives on the test's stack and is passed by address, so deleting the tooltip
  // must neither delete it nor leave it calling into the dead tooltip.
  AnchoredTooltip *t = tooltip({}, &own);
  own.show();
  clock_->advance(300);
  delete t; // the bubble goes at once, the controller stays its owner's
  EXPECT_EQ(OverlayLayer::pointerFreeLayerOf(&window_)
                ->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
                .size(),
            0);
  own.dismiss(); // still usable, no one listening
  EXPECT_FALSE(own.isShown());

  // A QPointer turns null when its object is destroyed, which makes the end of the tooltip's own
  // controller visible.
  QPointer<AnchoredTooltipController> created;
  AnchoredTooltip *owner = tooltip();
  created = owner->controller();
  delete owner;
  EXPECT_TRUE(created.isNull()) << "a tooltip's own controller goes with it";
}

} // namespace
