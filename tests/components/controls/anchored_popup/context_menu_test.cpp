/*
 * Checks where an anchored popup menu lands, and how it opens, scrolls, takes the focus and
 * closes. The first two tests hand plain numbers to the placement functions and need no widgets.
 * The others use a fixture that shows a 1000 by 800 window, makes it the main context and opens
 * real popups through zones, while a virtual clock moves time in exact steps. Zoom factor, theme
 * mode and main context are set through static calls and outlast a single test, so they are put
 * back after use.
 */
#include "components/controls/anchored_popup/context_menu.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The expected insets run left, top, right, bottom and are distances from the window's edges, so
// the box size follows from them: {100, 100, 580, 500} in a 1000 by 800 window is a box 320 wide
// and 200 high.
struct PlacementCase {
  const char *name;
  ContextMenuLayoutInput in;
  ContextMenuInsets expected;
};

// The position is in window units, while width and height are in zoomed units; the two agree at
// zoom 1.
ContextMenuLayoutInput at(QPointF position, double height, double width = 320) {
  ContextMenuLayoutInput in;
  in.window = QSizeF(1000, 800);
  in.position = position;
  in.height = height;
  in.width = width;
  return in;
}

// The position stays the popup's own opening point, 8 below the anchor. The anchor height lets a
// flip find the anchor's top: 738 - 8 - 30 = 700, and a box 200 high that ends 8 above that starts
// at 492.
ContextMenuLayoutInput anchoredBelow(ContextMenuLayoutInput in, double anchorHeight) {
  in.anchored = true;
  in.popupMenuLocation = PopupMenuLocation::bottom;
  in.popupParentSize = QSizeF(80, anchorHeight);
  return in;
}

// Trades the flip for a shorter box while there is useful room below: at y 600 a height of 300 is
// cut to the 188 left above the margin, but at y 780 only 8 are left and the box flips after all.
ContextMenuLayoutInput belowOnly(ContextMenuLayoutInput in) {
  in.belowOnly = true;
  return in;
}

// Expected insets are in zoomed units, so at zoom 2 the window counts as 500 by 400. Position (50,
// 156) becomes (25, 78), and a box of 320 by 200 leaves 500 - 25 - 320 = 155 on the right and 400
// - 78 - 200 = 122 below.
ContextMenuLayoutInput zoomed(ContextMenuLayoutInput in, double z) {
  in.z = z;
  return in;
}

// Clears the fixed height so that the layout falls back on what the content reported. A report of
// 0 leaves a box of no height: top 100 and bottom 700 add up to the whole window.
ContextMenuLayoutInput measured(ContextMenuLayoutInput in, double reported) {
  in.height.reset();
  in.reportedHeight = reported;
  return in;
}

// On the right, overflow moves the box left until 12 remain: 1000 - 12 - 320 = 668. At the bottom,
// a box anchored below flips, and one without an anchor moves up to 800 - 12 - 200 = 588. What is
// too large shrinks: a height of 900 ends up between 40 and 788, and a width of 1200 becomes 976.
TEST(ContextMenuPlacement, KeepsTheBoxInsideTheWindow) {
  const PlacementCase cases[] = {
      {"fits", at({100, 100}, 200), {100, 100, 580, 500}},
      {"clamped at the left margin", at({-50, 100}, 200), {12, 100, 668, 500}},
      {"moved left by the right overflow", at({900, 100}, 200), {668, 100, 12, 500}},
      {"anchored below flips above the anchor", anchoredBelow(at({100, 738}, 200), 30), {100, 492, 580, 108}},
      {"not anchored is pushed up instead", at({100, 738}, 200), {100, 588, 580, 12}},
      {"below only is cut to the room below",
       belowOnly(anchoredBelow(at({100, 600}, 300), 30)),
       {100, 600, 580, 12}},
      {"below only that fits is as tall as its content",
       belowOnly(anchoredBelow(at({100, 100}, 300), 30)),
       {100, 100, 580, 400}},
      {"below only at the window's foot still flips",
       belowOnly(anchoredBelow(at({100, 780}, 200), 30)),
       {100, 534, 580, 66}},
      {"right placement is pushed up, never flipped",
       [] {
         // Being anchored is not enough for a flip; the location decides as well. A box beside its
         // anchor can slide up without covering it, so 738 becomes 588.
         auto in = at({100, 738}, 200);
         in.anchored = true;
         in.popupMenuLocation = PopupMenuLocation::right;
         return in;
       }(),
       {100, 588, 580, 12}},
      {"content taller than the window", at({100, 100}, 900), {100, 40, 580, 12}},
      {"measured content taller than the window", measured(at({100, 100}, 0), 1200), {100, 40, 580, 12}},
      {"not measured yet is laid out 0 high", measured(at({100, 100}, 0), 0), {100, 100, 580, 700}},
      {"wider than the window", at({0, 0}, 200, 1200), {12, 12, 12, 588}},
      {"no position opens at the top-left margin", at({0, 0}, 200), {12, 12, 668, 588}},
      {"zoom 2 doubles the margin", zoomed(at({0, 0}, 100), 2), {24, 24, 156, 276}},
      {"zoom 2 below an anchor", zoomed(anchoredBelow(at({50, 156}, 200), 20), 2), {25, 78, 155, 122}},
      {"zoom 2 flips above an anchor near the bottom",
       zoomed(anchoredBelow(at({50, 756}, 200), 20), 2),
       {25, 146, 155, 54}},
  };
  for (const auto &c : cases) {
    const ContextMenuInsets got = contextMenuInsets(c.in);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << got.left << ", " << got.top << ", " << got.right
                               << ", " << got.bottom;
  }
}

TEST(ContextMenuPlacement, FlippedBoxSitsEightAboveTheAnchor) {
  // Anchor at y 700, 30 high; the popup opens 8 below it and has no room.
  const QRectF box = contextMenuBoxRect(anchoredBelow(at({100, 738}, 200), 30));
  EXPECT_DOUBLE_EQ(box.bottom(), 692);
  EXPECT_DOUBLE_EQ(box.height(), 200);
  // With zoom 2 the box opens 16 window units below the anchor's bottom.
  const QRectF below = contextMenuBoxRect(zoomed(anchoredBelow(at({50, 156}, 200), 20), 2));
  EXPECT_DOUBLE_EQ(below.top(), 156);
  EXPECT_DOUBLE_EQ(below.width(), 640);
}

class ContextMenuZoneTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1000, 800);
    window_.show();
    Utils::setMainContext(&window_);
  }
  // The zoom is reset here so that a failed assertion in a test cannot carry it into the next one.
  // Draining comes last, while the window still exists, so that posted work runs before the
  // members are destroyed.
  void TearDown() override {
    OverlayZoom::setFactor(1);
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  // Fixed sizes let the expected box be worked out from the position alone: below an anchor at y
  // 100 it starts at 100 + 30 + 8 = 138, while y 700 leaves too little room and it flips to 700 -
  // 8 - 200 = 492. The content function makes a new widget on each call.
  ContextMenuZone *zone(ContextMenuZoneOptions options, QPoint where = {100, 700}) {
    auto *anchor = new QLabel(QStringLiteral("Anchor"));
    anchor->setFixedSize(80, 30);
    auto *z = new ContextMenuZone(
        anchor,
        [] {
          auto *content = new QWidget;
          content->setFixedHeight(200);
          return content;
        },
        std::move(options), &window_);
    z->setGeometry(QRect(where, QSize(80, 30)));
    z->show();
    return z;
  }
  // Declared before the window, so the clock is built first and destroyed last, and the widgets
  // live wholly within its lifetime.
  test::ScopedVirtualClock clock_;
  QWidget window_;
};

TEST_F(ContextMenuZoneTest, BottomAnchoredPopupOpensBelowOrFlipsAbove) {
  ContextMenuZoneOptions options;
  options.location = PopupMenuLocation::bottom;
  ContextMenuZone *high = zone(options, {100, 100});
  ContextMenu *menu = high->showPopup();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->boxRect(), QRectF(100, 138, 320, 200));
  menu->dismiss();

  ContextMenuZone *low = zone(options, {100, 700});
  ContextMenu *flipped = low->showPopup();
  EXPECT_EQ(flipped->boxRect(), QRectF(100, 492, 320, 200));
  flipped->dismiss();
}

// A list taller than its box moves under the wheel and the arrows, and
// stops at both ends.
TEST_F(ContextMenuZoneTest, ContentThatDoesNotFitScrollsByWheelAndArrows) {
  // The fixture's helper is no use here, as its content of 200 would fit. Content 1000 high in a
  // box of 300 leaves 700 to scroll.
  auto *anchor = new QLabel(QStringLiteral("Anchor"));
  ContextMenuZoneOptions options;
  options.location = PopupMenuLocation::bottom;
  options.height = 300;
  auto *z = new ContextMenuZone(
      anchor,
      [] {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("tallList"));
        content->setFixedHeight(1000);
        return content;
      },
      std::move(options), &window_);
  z->setGeometry(QRect(QPoint(100, 100), QSize(80, 30)));
  z->show();
  ContextMenu *menu = z->showPopup();
  ASSERT_NE(menu, nullptr);
  auto *list = menu->findChild<QWidget *>(QStringLiteral("tallList"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->y(), 0);
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(list->y(), -36);
  const QPointF at(10, 10);
  // An angle of -120 with no pixel delta is one notch of an ordinary wheel. It goes to the
  // content, as the widget under the pointer, and scrolls by the same 36 as an arrow key.
  QWheelEvent down(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(list, &down);
  EXPECT_EQ(list->y(), -72);
  // Two presses undo the 72 scrolled so far; the third must not push the content below 0.
  QTest::keyClick(menu, Qt::Key_Up);
  QTest::keyClick(menu, Qt::Key_Up);
  QTest::keyClick(menu, Qt::Key_Up);
  EXPECT_EQ(list->y(), 0) << "stops at the top";
  // Forty steps of 36 make 1440, well past the 700 there are, so the end stop is surely reached.
  for (int i = 0; i < 40; ++i)
    QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(list->y(), -(1000 - 300)) << "stops at the bottom";
  menu->dismiss();
}

TEST_F(ContextMenuZoneTest, UnderZoomTheBoxAndItsGapGrow) {
  OverlayZoom::setFactor(2);
  ContextMenuZoneOptions options;
  ContextMenu *menu = zone(options, {100, 100})->showPopup();
  // 16 window units below the anchor; 320 zoomed units are 640 wide; the
  // 200-pixel content keeps its size.
  EXPECT_EQ(menu->boxRect(), QRectF(100, 146, 640, 200));
  menu->dismiss();
  // Starting at 600 the box would end at 1240, so its left edge falls back to 312. The top stays
  // at 146, since the sideways shift leaves the vertical placement alone.
  ContextMenu *clamped = zone(options, {600, 100})->showPopup();
  // Kept 24 zoomed units (48 window units) from the right edge.
  EXPECT_EQ(clamped->boxRect(), QRectF(1000 - 48 - 640, 146, 640, 200));
  clamped->dismiss();
}

// The moved box spans 668 to 988 and so covers its own anchor at 850 to 930; this placement
// accepts that instead of changing sides.
TEST_F(ContextMenuZoneTest, RightPlacementMovesLeftButNeverFlips) {
  ContextMenuZoneOptions options;
  options.location = options.popupMenuLocation = PopupMenuLocation::right;
  ContextMenu *menu = zone(options, {850, 100})->showPopup();
  // 850 + 80 + 8 would overflow: moved left to keep 12 from the edge.
  EXPECT_EQ(menu->boxRect(), QRectF(668, 100, 320, 200));
  menu->dismiss();
}

// The first two callbacks have run by the time showPopup returns, and the third waits for the
// close. They hold the list by reference, so the popup has to close before the test body ends.
TEST_F(ContextMenuZoneTest, CallbacksAroundThePopupsLife) {
  std::vector<std::string> calls;
  ContextMenuZoneOptions options;
  options.beforePopup = [&] { calls.push_back("before"); };
  options.onPopup = [&] { calls.push_back("on"); };
  options.afterPopup = [&] { calls.push_back("after"); };
  ContextMenu *menu = zone(options)->showPopup();
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "on"}));
  EXPECT_EQ(menu->opacity(), 0) << "fading in";
  clock_->advance(150);
  EXPECT_EQ(menu->opacity(), 1);
  // A click on the barrier closes it.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(900, 50));
  EXPECT_EQ(calls.back(), "after");
  EXPECT_TRUE(menu->isClosed());
  // Its picture fades out above everything, without taking clicks.
  QWidget *free = OverlayLayer::pointerFreeLayerOf(&window_);
  auto ghosts = [free] {
    return free->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size();
  };
  EXPECT_EQ(ghosts(), 1);
  clock_->advance(150);
  // A widget released with deleteLater stays a child until its DeferredDelete event is delivered,
  // so that event is flushed before counting again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ghosts(), 0);
}

TEST_F(ContextMenuZoneTest, TheSecondPressOfTheDoubleClickThatOpenedItKeepsThePopup) {
  ContextMenu *menu = zone(ContextMenuZoneOptions())->showPopup();
  // The first press of the pair opened the popup; the second reaches the barrier.
  const QPointF at(900, 50);
  // Built by hand so that the barrier gets a lone double-click event; mouseClick sends a press and
  // a release, which do close the popup further down.
  QMouseEvent second(QEvent::MouseButtonDblClick, at, menu->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
  QApplication::sendEvent(menu, &second);
  EXPECT_FALSE(menu->isClosed());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(900, 50));
  EXPECT_TRUE(menu->isClosed());
}

TEST_F(ContextMenuZoneTest, BarrierDismissibleFalseKeepsThePopup) {
  ContextMenuZoneOptions options;
  options.barrierDismissible = false;
  ContextMenu *menu = zone(options)->showPopup();
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(900, 50));
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isClosed());
  // Closing from within goes by a widget inside the popup and is not bound by barrierDismissible,
  // which held off both the click and Escape.
  EXPECT_TRUE(OverlayRoute::maybePopOf(menu->content())) << "the content closes it";
  EXPECT_TRUE(menu->isClosed());
}

// Escape in a list hands the keyboard back to where it was when the list
// opened, or to the dialog the list lay over, never to the window's first
// control behind a dialog.
TEST_F(ContextMenuZoneTest, EscapeGivesTheFocusBackToWhereItWas) {
  // QApplication::focusWidget() is null while none of the application's windows is active, so the
  // checks below depend on this.
  QApplication::setActiveWindow(&window_);
  auto *first = new QLineEdit(&window_); // the side bar's first button stands for it
  first->setGeometry(0, 0, 60, 20);
  first->show();
  auto *dialog = new OverlayRoute(OverlayLayer::of(&window_));
  // The dialog itself must accept the focus, because it is the one expected to get it once the
  // opener is hidden.
  dialog->setFocusPolicy(Qt::StrongFocus);
  OverlayLayer::of(&window_)->addEntry(dialog);
  dialog->setGeometry(0, 0, 1000, 800);
  auto *row = new QLineEdit(dialog);
  row->setGeometry(200, 200, 100, 20);
  row->show();
  struct Case {
    const char *name;
    bool openerGone;
    QWidget *expected;
  } cases[] = {{"the opener still there", false, row}, {"the opener gone meanwhile", true, dialog}};
  for (const Case &c : cases) {
    // Undoes the hide of an earlier round, since a hidden field cannot take the focus.
    row->show();
    row->setFocus();
    test::drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), row) << c.name;
    ContextMenu *menu = zone(ContextMenuZoneOptions(), {300, 100})->showPopup();
    ASSERT_EQ(QApplication::focusWidget(), menu) << c.name;
    if (c.openerGone)
      row->hide();
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(menu->isClosed()) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), c.expected) << c.name;
  }
  dialog->dismiss();
}

// A card in a popup with a field and a list opened from one of its
// controls: a press on the field closes the list and reaches the field. A
// remake of the card asked for meanwhile waits until the list is gone and
// the button let go, and the keys then go to the new field of that name.
TEST_F(ContextMenuZoneTest, APressOnTheCardBeneathAListReachesItsFieldAndTheRemakeWaitsForTheRelease) {
  QApplication::setActiveWindow(&window_);
  auto *card = new QWidget;
  card->setFixedSize(320, 300);
  const auto field = [card](const QString &name) {
    auto *f = new QLineEdit(card);
    f->setObjectName(name);
    f->setGeometry(10, 10, 200, 24);
    f->show();
    return f;
  };
  QPointer<QLineEdit> old = field(QStringLiteral("title"));
  auto *anchor = new QLabel(QStringLiteral("Anchor"));
  ContextMenuZoneOptions options;
  options.location = PopupMenuLocation::bottom;
  auto *zone = new ContextMenuZone(
      anchor,
      [] {
        auto *list = new QWidget;
        list->setFixedHeight(120);
        return list;
      },
      options, card);
  zone->setGeometry(10, 60, 80, 30);
  ContextMenuRequest request;
  request.child = card;
  request.context = &window_;
  request.position = QPointF(100, 100);
  request.height = 300;
  ContextMenu *popup = ContextMenuZone::showContextMenu(request);
  ContextMenu *list = zone->showPopup();
  ASSERT_NE(list, nullptr);
  // The list has to start below the field; otherwise the press further down could land in the list
  // instead of on the barrier over the field.
  ASSERT_TRUE(list->boxRect().top() > old->mapTo(&window_, QPoint(0, old->height())).y());

  int remakes = 0;
  const bool waits = ContextMenu::remakeAfterClose(card, [&] {
    ++remakes;
    // The old field stays in the card until its deferred delete is handled, so it gives up its
    // name first; otherwise findChild could return it in place of the new one.
    old->setObjectName(QString());
    old->hide();
    old->deleteLater();
    field(QStringLiteral("title"));
  });
  EXPECT_TRUE(waits) << "a list is open from the card";

  const QPoint at = old->mapTo(&window_, old->rect().center());
  // Sent to the native window and not to a widget, so that Qt's own hit testing picks the receiver
  // and the press has to get past the list's barrier.
  QTest::mousePress(window_.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(list->isClosed());
  EXPECT_FALSE(popup->isClosed()) << "the press closes the list only";
  EXPECT_EQ(QApplication::focusWidget(), old.data()) << "the press reached the field beneath";
  // Runs pending events with the button still down: the closed list alone must not set off the
  // remake.
  test::drainEvents();
  EXPECT_EQ(remakes, 0) << "the card was remade under the held button";
  QTest::mouseRelease(window_.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  test::drainEvents();
  EXPECT_EQ(remakes, 1);
  QWidget *now = card->findChild<QWidget *>(QStringLiteral("title"));
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old.data());
  EXPECT_EQ(QApplication::focusWidget(), now) << "the keys went to the new field";
  popup->dismiss();
}

// A left click that does not open the popup counts as a tap, also when it is too short for a long
// press; with the trigger none it does neither.
TEST_F(ContextMenuZoneTest, TriggersAndPrimaryTap) {
  const struct {
    MenuOpenTrigger trigger;
    Qt::MouseButton button;
    bool opens;
    bool tapped;
  } cases[] = {
      {MenuOpenTrigger::tap, Qt::LeftButton, true, false},
      {MenuOpenTrigger::secondaryTap, Qt::LeftButton, false, true},
      {MenuOpenTrigger::secondaryTap, Qt::RightButton, true, false},
      {MenuOpenTrigger::none, Qt::LeftButton, false, false},
      {MenuOpenTrigger::longPress, Qt::LeftButton, false, true},
  };
  for (const auto &c : cases) {
    bool tapped = false;
    ContextMenuZoneOptions options;
    options.actionType = c.trigger;
    options.location = PopupMenuLocation::point;
    options.onTap = [&] { tapped = true; };
    ContextMenuZone *z = zone(options, {300, 300});
    QTest::mouseClick(z, c.button, Qt::NoModifier, QPoint(10, 10));
    OverlayLayer *layer = OverlayLayer::main();
    OverlayRoute *top = layer->topRoute();
    EXPECT_EQ(top != nullptr, c.opens) << int(c.trigger) << "/" << c.button;
    if (top) {
      // The pointer placement opens 8 right of and below the pointer.
      EXPECT_EQ(static_cast<ContextMenu *>(top)->boxRect().topLeft(), QPointF(318, 318));
      // Closed before the next round, because cases that expect no popup need topRoute() to be
      // null.
      top->dismiss();
    }
    EXPECT_EQ(tapped, c.tapped) << int(c.trigger) << "/" << c.button;
    // The zone's onTap refers to this round's local flag, so the zone must not outlive the round.
    delete z;
  }
}

TEST_F(ContextMenuZoneTest, LongPressOpensAfterHalfASecond) {
  ContextMenuZoneOptions options;
  options.actionType = MenuOpenTrigger::longPress;
  ContextMenuZone *z = zone(options, {100, 100});
  QTest::mousePress(z, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // The button stays down across both steps: 499 ms must leave the layer empty, and the 500th
  // opens the popup without waiting for the release.
  clock_->advance(499);
  EXPECT_EQ(OverlayLayer::main()->topRoute(), nullptr);
  clock_->advance(1);
  ASSERT_NE(OverlayLayer::main()->topRoute(), nullptr);
  QTest::mouseRelease(z, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  OverlayLayer::main()->maybePop();
}

// The popup stays open through the mode changes, which shows that its colour is looked up anew and
// not fixed at opening.
TEST_F(ContextMenuZoneTest, DefaultSurfaceFollowsTheTheme) {
  ContextMenu *menu = zone({})->showPopup();
  Utils::setThemeMode(ThemeMode::dark);
  EXPECT_EQ(menu->surfaceColor(), ThemeContext::inversePrimary());
  Utils::setThemeMode(ThemeMode::light);
  EXPECT_EQ(menu->surfaceColor(), ThemeContext::scrim());
  // TearDown does not touch the theme mode, so the test leaves it on system itself.
  Utils::setThemeMode(ThemeMode::system);
  menu->dismiss();
}

} // namespace
