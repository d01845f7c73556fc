/*
 * Checks the popup card in two ways: the arithmetic of its layout and of pinching on plain values,
 * and its strip, keyboard and focus behaviour in a shown window. The widget tests share a window
 * of 1000 by 800, which is activated and set as the main context first, since a field gets the
 * keyboard only in an active window.
 */
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/popup_card/pinch_scale.h"
#include "components/controls/popup_card/zarizo_popup_card.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(PopupCardLayout, SizesByMode) {
  auto in = [](QSizeF area, std::optional<QSizeF> size, bool media, bool flexible, QSizeF content) {
    PopupCardLayoutInput i;
    i.area = area;
    i.size = size;
    i.isMedia = media;
    i.isFlexibleHeightPopup = flexible;
    i.content = content;
    return i;
  };
  // Cards are centred: 440 by 560 in 1000 by 800 leaves 560 and 240 over, and half of each gives
  // left 280 and top 120. In the last case a content height of 1000 has to fit into 800, so the
  // scale is 0.8 while the width stays 320.
  const struct {
    const char *name;
    PopupCardLayoutInput input;
    PopupCardLayout expected;
  } cases[] = {
      {"fixed without size is 440 x 560 even for a short body",
       in({1000, 800}, std::nullopt, false, false, {100, 50}),
       {{280, 120, 440, 560}, 1}},
      {"fixed in a smaller window",
       in({400, 500}, std::nullopt, false, false, {100, 50}),
       {{0, 0, 400, 500}, 1}},
      {"fixed with a size",
       in({1000, 800}, QSizeF(640, 560), false, false, {10, 10}),
       {{180, 120, 640, 560}, 1}},
      {"media is as large as its body",
       in({1000, 800}, std::nullopt, true, false, {300, 200}),
       {{350, 300, 300, 200}, 1}},
      {"flexible follows the content",
       in({1000, 800}, QSizeF(320, 0), false, true, {320, 180}),
       {{340, 310, 320, 180}, 1}},
      {"flexible taller than the window is scaled down",
       in({1000, 800}, QSizeF(320, 0), false, true, {320, 1000}),
       {{340, 0, 320, 800}, 0.8}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(popupCardLayout(c.input), c.expected) << c.name;
}

TEST(PinchScale, ContinuesFromTheCurrentValueAndStopsAtTheMinimum) {
  // An update is a factor on the value at the gesture's start, not on the previous update: 40 with
  // 2 and then 3 ends at 120, and 0.5 in the next gesture gives 60. A stopped value is the next
  // start: 60 times 0.1 stops at 30, and 2 then gives 60.
  const struct {
    double base, min, current;
    std::vector<std::vector<double>> gestures; // each gesture's updates
    std::vector<double> reported;              // last value of each gesture
  } cases[] = {
      {40, 10, 60, {{1.5}}, {90}},
      {40, 30, 60, {{0.1}, {2}}, {30, 60}},
      {40, 10, 40, {{2, 3}, {0.5}}, {120, 60}},
  };
  for (const auto &c : cases) {
    double last = 0;
    // The callback keeps returning the same current value, so a second gesture must go on from the
    // last value reported.
    PinchScale pinch(
        new QWidget, c.base, c.min, [&c] { return c.current; }, [&last](double v) { last = v; });
    for (std::size_t i = 0; i < c.gestures.size(); ++i) {
      pinch.gestureStart();
      for (double g : c.gestures[i])
        pinch.gestureUpdate(g);
      EXPECT_DOUBLE_EQ(last, c.reported[i]) << "gesture " << i;
    }
  }
}

class PopupCardTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1000, 800);
    window_.show();
    QApplication::setActiveWindow(&window_);
    Utils::setMainContext(&window_);
  }
  void TearDown() override {
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  QWidget window_;
};

TEST_F(PopupCardTest, TheTopStripClosesTheRouteEvenOverTheCard) {
  OverlayLayer *layer = OverlayLayer::main();
  auto *route = new OverlayRoute(layer);
  route->setGeometry(layer->rect());
  ZarizoPopupCard::Options options;
  // The height is cut to the window's 800, which puts the card's top at 0, under the strip.
  options.size = QSizeF(600, 900); // reaches into the strip
  auto *card = new ZarizoPopupCard(new QWidget, options, route);
  card->setGeometry(route->rect());
  layer->addEntry(route);
  EXPECT_EQ(card->cardRect().top(), 0);
  EXPECT_EQ(card->childAt(500, 20), card->strip()) << "the strip lies above the card";
  // The point is also inside the card, which is 600 wide and centred, so the click would miss the
  // strip if the card lay above it.
  QTest::mouseClick(card->strip(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 20));
  EXPECT_TRUE(route->isClosed());
}

TEST_F(PopupCardTest, EscapeFirstLeavesATextField) {
  auto *field = new QLineEdit;
  // A local with window_ as parent: it is destroyed before the window and leaves the parent's
  // child list, so it is not deleted twice.
  ZarizoPopupCard card(field, {}, &window_);
  card.setGeometry(window_.rect());
  card.show();
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(field->hasFocus());

  ZarizoPopupCard::Options keep;
  keep.disableEscapeClose = true;
  auto *other = new QLineEdit;
  ZarizoPopupCard locked(other, keep, &window_);
  locked.setGeometry(window_.rect());
  locked.show();
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Escape);
  EXPECT_TRUE(other->hasFocus()) << "no key scope without Escape close";
}

TEST_F(PopupCardTest, TheScreenUnderneathLosesTheKeyboardTwoFramesLater) {
  auto *below = new QLineEdit(&window_);
  below->show();
  below->setFocus();
  ZarizoPopupCard card(new QWidget, {}, &window_);
  card.setGeometry(window_.rect());
  card.show();
  // Checked before any events run, to show that the loss is delayed and not an effect of show()
  // itself.
  EXPECT_TRUE(below->hasFocus());
  test::drainEvents();
  EXPECT_FALSE(below->hasFocus());
}

} // namespace
