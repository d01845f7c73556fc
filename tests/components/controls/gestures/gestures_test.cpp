/*
 * Exercises finger counting, scroll physics, pinch input and hover after a wheel scroll. Pointer
 * events enter a detector, which reports through its controller's listener lists and keeps the
 * pointer count of a shared PlatformScrollController; the platform physics read such a count to
 * refuse user scrolling. Rules without timing run as tables of cases, while Qt input is built by
 * hand and sent to the widgets. Tests that depend on time create a virtual clock first and advance
 * it themselves; the hover test needs a real exposed window.
 */
#include "components/controls/gestures/multi_finger_gesture_detector.h"
#include "components/controls/gestures/physics_scroller.h"
#include "components/controls/gestures/pinch_gesture_filter.h"
#include "components/controls/gestures/pointer_on_the_spot.h"
#include "components/controls/gestures/scroll_physics.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace zarizo;

namespace {

// ---- the listener hub ----

TEST(MultiFingerGestureController, NotifiesInOrderAndRemovesByIdentity) {
  MultiFingerGestureController c;
  QStringList calls;
  // The id returned by the add call is what removal takes, as two lambdas cannot be compared; b is
  // never removed, so its id is dropped.
  const auto a =
      c.addTapDownFromWidgetListener([&](const QStringList &ids) { calls << "a:" + ids.join(','); });
  c.addTapDownFromWidgetListener([&](const QStringList &ids) { calls << "b:" + ids.join(','); });
  EXPECT_TRUE(c.notifyTapDownFromWidgetListeners({"r1", "r2"}));
  c.removeTapDownFromWidgetListener(a);
  EXPECT_TRUE(c.notifyTapDownFromWidgetListeners({"r3"}));
  EXPECT_EQ(calls, QStringList({"a:r1,r2", "b:r1,r2", "b:r3"}));
  // Other lists are untouched by notifications of one.
  EXPECT_TRUE(c.notifyTapUpFromWidgetListeners({"r1"}));
  // Notifying a list without listeners still counts as a completed pass and returns true.
  EXPECT_TRUE(c.notifyTwoFingerDownListeners());
}

TEST(MultiFingerGestureController, ChangingAListWhileItIsNotifiedEndsTheNotification) {
  enum class Change { removeSelf, addAnother };
  for (Change change : {Change::removeSelf, Change::addAnother}) {
    MultiFingerGestureController c;
    int later = 0;
    // Declared before the lambda and captured by reference, because the id is known only once the
    // add call has returned, while the listener needs it later.
    MultiFingerGestureController::ListenerId self = 0;
    self = c.addTwoFingerDownListener([&] {
      if (change == Change::removeSelf)
        c.removeTwoFingerDownListener(self);
      else
        c.addTwoFingerDownListener([] {});
    });
    c.addTwoFingerDownListener([&] { ++later; });
    EXPECT_FALSE(c.notifyTwoFingerDownListeners());
    EXPECT_EQ(later, 0) << "the rest of the list is not called";
    // After removeSelf only the counting listener is left, so the second pass must complete. With
    // addAnother the first listener grows the list again on each pass, so that result is not
    // checked.
    EXPECT_TRUE(c.notifyTwoFingerDownListeners() || change == Change::addAnother);
  }
}

// ---- the pointer rules ----

struct PointerStep {
  enum Kind { down, move, up } kind;
  int id;
};

// downs is the expected number of two-finger-down notifications over all the steps, not the number
// of down steps.
struct PointerCase {
  const char *name;
  std::vector<PointerStep> steps;
  int downs;
  std::vector<int> movesFrom; // the pointer ids whose moves were reported
};

// Moves are reported while exactly two pointers are down, and only for the one added later. With
// 1, 2 and 3 down and 1 lifted, the pair left is 2 and 3: the move of 3 is reported, that of 2 is
// not, and falling back to two pointers adds no second down.
TEST(MultiFingerGestureDetector, ReportsTheSecondFingerOnly) {
  using S = PointerStep;
  // A pointer first seen through a move joins the count silently: downs stays 0, yet both of its
  // moves are reported. Lifting finger 2 and putting it down again reaches two pointers by a press
  // twice, so downs is 2.
  const PointerCase cases[] = {
      {"one finger", {{S::down, 1}, {S::move, 1}, {S::move, 1}}, 0, {}},
      {"second finger down", {{S::down, 1}, {S::down, 2}}, 1, {}},
      {"moves of the second finger", {{S::down, 1}, {S::down, 2}, {S::move, 2}, {S::move, 2}}, 1, {2, 2}},
      {"moves of the first finger are not reported", {{S::down, 1}, {S::down, 2}, {S::move, 1}}, 1, {}},
      {"three fingers report nothing",
       {{S::down, 1}, {S::down, 2}, {S::down, 3}, {S::move, 3}, {S::move, 2}},
       1,
       {}},
      {"after one of three lifts the last added drives",
       {{S::down, 1}, {S::down, 2}, {S::down, 3}, {S::up, 1}, {S::move, 3}, {S::move, 2}},
       1,
       {3}},
      {"a move of an unseen pointer adds it", {{S::down, 1}, {S::move, 2}, {S::move, 2}}, 0, {2, 2}},
      {"up and down again", {{S::down, 1}, {S::down, 2}, {S::up, 2}, {S::down, 2}}, 2, {}},
  };
  for (const auto &c : cases) {
    // A new detector for each case, so pointers left down by one case do not count in the next.
    MultiFingerGestureDetector detector([](const auto &, QWidget *parent) { return new QWidget(parent); });
    int downs = 0;
    std::vector<int> moves;
    // The move listener gets no pointer id, so the loop notes it before each pointerMove; this
    // works because listeners are called before pointerMove returns.
    int lastMoved = 0;
    detector.controller()->addTwoFingerDownListener([&] { ++downs; });
    detector.controller()->addTwoFingerMoveListener(
        [&](const QPointF &, const QPointF &) { moves.push_back(lastMoved); });
    for (const auto &s : c.steps) {
      switch (s.kind) {
      case S::down:
        detector.pointerDown(s.id);
        break;
      case S::move:
        lastMoved = s.id;
        detector.pointerMove(s.id, QPointF(10, 10), QPointF(0, 4));
        break;
      case S::up:
        detector.pointerUp(s.id);
        break;
      }
    }
    EXPECT_EQ(downs, c.downs) << c.name;
    EXPECT_EQ(moves, c.movesFrom) << c.name;
  }
}

TEST(MultiFingerGestureDetector, TouchAndTouchpadEventsFeedTheRules) {
  MultiFingerGestureDetector detector([](const auto &, QWidget *parent) { return new QWidget(parent); });
  auto scroll = std::make_shared<PlatformScrollController>();
  detector.setScrollController(scroll);
  detector.resize(200, 200);
  detector.show();
  int downs = 0;
  std::vector<QPointF> deltas;
  detector.controller()->addTwoFingerDownListener([&] { ++downs; });
  detector.controller()->addTwoFingerMoveListener(
      [&](const QPointF &, const QPointF &d) { deltas.push_back(d); });

  QPointingDevice *touch = QTest::createTouchDevice();
  // Each touchEvent temporary sends its event when it is destroyed at the end of the statement, so
  // every line here is one complete touch event. Fingers that do not change are listed as
  // stationary to stay part of the touch.
  QTest::touchEvent(&detector, touch).press(0, QPoint(20, 20));
  QTest::touchEvent(&detector, touch).stationary(0).press(1, QPoint(60, 20));
  EXPECT_EQ(scroll->pointerCount(), 2);
  EXPECT_TRUE(scroll->locked());
  QTest::touchEvent(&detector, touch).stationary(0).move(1, QPoint(60, 32));
  QTest::touchEvent(&detector, touch).release(0, QPoint(20, 20)).release(1, QPoint(60, 32));
  EXPECT_EQ(downs, 1);
  ASSERT_EQ(deltas.size(), 1u);
  // The delta is the finger's movement since its last position: from y 20 to y 32 gives 12.
  EXPECT_EQ(deltas[0], QPointF(0, 12));
  EXPECT_EQ(scroll->pointerCount(), 0);

  // A two-finger touchpad pinch counts as two pointers while it lasts.
  const QPointingDevice *pad = QPointingDevice::primaryPointingDevice();
  // A pan carries its movement in delta, so the value argument stays 0.
  auto send = [&](Qt::NativeGestureType type, QPointF at, QPointF delta = {}) {
    QNativeGestureEvent e(type, pad, 2, at, at, detector.mapToGlobal(at), 0, delta);
    QCoreApplication::sendEvent(&detector, &e);
  };
  send(Qt::BeginNativeGesture, {50, 50});
  send(Qt::PanNativeGesture, {50, 50}, {3, 4});
  send(Qt::EndNativeGesture, {50, 50});
  EXPECT_EQ(downs, 2);
  ASSERT_EQ(deltas.size(), 2u);
  EXPECT_EQ(deltas[1], QPointF(3, 4));
  // The end event has to take both pointers out again, or they would count towards the next touch.
  EXPECT_TRUE(detector.activePointers().empty());
}

// A row that counts the clicks it gets (press and release inside it).
class ClickCounter : public QWidget {
public:
  using QWidget::QWidget;
  int clicks = 0;

protected:
  void mousePressEvent(QMouseEvent *) override { pressed_ = true; }
  // The flag is cleared whether or not the release counted, so a release without its own press
  // adds no click.
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (pressed_ && rect().contains(e->position().toPoint()))
      ++clicks;
    pressed_ = false;
  }

private:
  bool pressed_ = false;
};

TEST(MultiFingerGestureDetector, OneFingerStillTapsTheRowsTwoDoNot) {
  // Filled in by the builder lambda when the detector asks for its child; the child belongs to the
  // parent it is given, so the test must not delete it.
  ClickCounter *row = nullptr;
  MultiFingerGestureDetector detector(
      [&](const auto &, QWidget *parent) { return row = new ClickCounter(parent); });
  detector.resize(200, 200);
  detector.show();
  QPointingDevice *touch = QTest::createTouchDevice();
  QTest::touchEvent(&detector, touch).press(0, QPoint(20, 20));
  // The finger drifts by 2 and 1 pixels between press and release, which must still pass as a tap.
  QTest::touchEvent(&detector, touch).release(0, QPoint(22, 21));
  EXPECT_EQ(row->clicks, 1);
  QTest::touchEvent(&detector, touch).press(0, QPoint(20, 20));
  QTest::touchEvent(&detector, touch).stationary(0).press(1, QPoint(80, 20));
  QTest::touchEvent(&detector, touch).release(0, QPoint(20, 20)).release(1, QPoint(80, 20));
  EXPECT_EQ(row->clicks, 1) << "a two-finger touch is no tap";
}

// ---- physics ----

TEST(ScrollPhysics, PlatformLockRefusesUserScrollWhileTwoPointersAreDown) {
  // The lock takes effect from two pointers up and only while enabled: with one pointer an offset
  // of 10 passes whole, with two or three it becomes 0, and with two and the lock off it is 10
  // again.
  const struct {
    int pointers;
    bool lockEnabled;
    bool accepts;
    double applied;
  } cases[] = {{0, true, true, 10},
               {1, true, true, 10},
               {2, true, false, 0},
               {3, true, false, 0},
               {2, false, true, 10}};
  for (const auto &c : cases) {
    auto controller = std::make_shared<PlatformScrollController>();
    controller->setLockEnabled(c.lockEnabled);
    for (int i = 0; i < c.pointers; ++i)
      controller->addPointer();
    const PlatformScrollPhysics physics(controller, std::make_shared<ClampingScrollPhysics>());
    // Position 100 lies well inside the range 0 to 1000, so no edge plays a part and only the lock
    // can change the result.
    const ScrollMetrics m{100, 0, 1000, 400};
    EXPECT_EQ(physics.shouldAcceptUserOffset(m), c.accepts) << c.pointers;
    EXPECT_EQ(physics.applyPhysicsToUserOffset(m, 10), c.applied) << c.pointers;
  }
  PlatformScrollController counter;
  counter.removePointer();
  EXPECT_EQ(counter.pointerCount(), 0) << "never below zero";
}

TEST(ScrollPhysics, BottomSheetStopsAtItsStart) {
  // overscroll is the part of the proposed position that is refused, and its sign gives the
  // direction. From 20 to -30 the result is -30, which leaves the list at 0; from 990 to 1010 it
  // is 10, which leaves it at 1000.
  const struct {
    const char *name;
    double pixels, proposed;
    double overscroll;
  } cases[] = {
      {"at the start a move towards it is refused", 0, -30, -30},
      {"a move from further in stops exactly at the start", 20, -30, -30},
      {"a move away from the start is free", 0, 25, 0},
      {"inside, moves are free", 50, 40, 0},
      {"past the end the parent clamps", 990, 1010, 10},
  };
  const BottomSheetScrollPhysics physics(std::make_shared<ClampingScrollPhysics>());
  for (const auto &c : cases) {
    const ScrollMetrics m{c.pixels, 0, 1000, 400};
    EXPECT_DOUBLE_EQ(physics.applyBoundaryConditions(m, c.proposed), c.overscroll) << c.name;
  }
  const ScrollMetrics atStart{0, 0, 1000, 400};
  // A negative velocity heads for the start, where the sheet already is; null means that no
  // simulation runs at all.
  EXPECT_EQ(physics.createBallisticSimulation(atStart, -800), nullptr) << "no fling towards the start";
  EXPECT_NE(physics.createBallisticSimulation(atStart, 800), nullptr);
}

TEST(ScrollPhysics, ApplyingToAnAncestorKeepsTheKindOverIt) {
  const auto ancestor = std::make_shared<ClampingScrollPhysics>();
  const auto sheet = BottomSheetScrollPhysics().applyTo(ancestor);
  EXPECT_NE(dynamic_cast<const BottomSheetScrollPhysics *>(sheet.get()), nullptr);
  EXPECT_EQ(sheet->parent(), ancestor);
  const ZarizoBouncingScrollPhysics bouncing;
  // Bouncing physics bring their own always-scrollable parent. applyTo keeps that link and hangs
  // the ancestor below it, giving bouncing, always scrollable, clamping.
  EXPECT_NE(dynamic_cast<const AlwaysScrollableScrollPhysics *>(bouncing.parent().get()), nullptr);
  const auto chain = bouncing.applyTo(ancestor);
  EXPECT_NE(dynamic_cast<const AlwaysScrollableScrollPhysics *>(chain->parent().get()), nullptr);
  EXPECT_EQ(chain->parent()->parent(), ancestor);
  // The content fits, yet the bouncing list still takes a drag.
  EXPECT_TRUE(bouncing.shouldAcceptUserOffset({0, 0, 0, 400}));
}

TEST(ScrollPhysics, BouncingListSpringsBackToItsEdge) {
  // Declared before the scroller so that it is destroyed after it, and the virtual time outlasts
  // whatever uses it.
  test::ScopedVirtualClock clock;
  QObject context;
  PhysicsScroller scroller(&context, std::make_shared<ZarizoBouncingScrollPhysics>());
  scroller.setExtents(0, 500, 300);
  int rests = 0;
  scroller.setOnUserScrollEnd([&] { ++rests; });
  scroller.beginDrag();
  scroller.dragBy(-50);
  EXPECT_EQ(scroller.pixels(), -50);
  scroller.dragBy(-50); // already past the start: harder
  EXPECT_LT(scroller.pixels(), -50);
  // The second drag starts past the edge and moves the list by less than 25 of its 50, whereas the
  // first, starting on the edge, moved it in full.
  EXPECT_GT(scroller.pixels(), -75);
  // Released at zero velocity, so only the pull back to the edge moves the list from here.
  scroller.endDrag(0);
  clock->advance(3000);
  EXPECT_NEAR(scroller.pixels(), 0, 1);
  // Release and spring-back together give a single end of scroll.
  EXPECT_EQ(rests, 1);
}

TEST(ScrollPhysics, LockedListDoesNotScrollUntilAPointerLifts) {
  test::ScopedVirtualClock clock;
  QObject context;
  auto controller = std::make_shared<PlatformScrollController>();
  // The physics share the controller with the test, so pointers added or removed later take effect
  // on the next drag.
  PhysicsScroller scroller(&context, std::make_shared<PlatformScrollPhysics>(
                                         controller, std::make_shared<ClampingScrollPhysics>()));
  scroller.setExtents(0, 1000, 300);
  controller->addPointer();
  controller->addPointer();
  scroller.dragBy(50);
  EXPECT_EQ(scroller.pixels(), 0);
  controller->removePointer();
  scroller.dragBy(50);
  // One pointer is left, so the drag passes in full. The refused 50 was not saved up, or the
  // position would be 100.
  EXPECT_EQ(scroller.pixels(), 50);
}

// ---- pinch ----

TEST(PinchGestureFilter, EveryDesktopPathGivesOnePinch) {
  test::ScopedVirtualClock clock;
  QWidget target;
  target.resize(100, 100);
  int starts = 0, ends = 0;
  std::vector<double> scales;
  PinchGestureFilter filter(
      &target, {[&] { ++starts; }, [&](double s, const QPointF &) { scales.push_back(s); }, [&] { ++ends; }});
  // An angle of 120 is one wheel notch; the pixel delta is left empty, as a plain mouse wheel
  // sends it.
  auto wheel = [&](int angle, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, angle), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    return QCoreApplication::sendEvent(&target, &e) && e.isAccepted();
  };
  // Ctrl+wheel: each notch 1.1 times, one pinch until the wheel rests.
  wheel(120, Qt::ControlModifier);
  wheel(120, Qt::ControlModifier);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(starts, 1);
  ASSERT_EQ(scales.size(), 3u);
  EXPECT_NEAR(scales[1], 1.21, 1e-9);
  // Scales are cumulative within one pinch: two notches give 1.1 * 1.1 = 1.21, and a notch back
  // divides by 1.1 again.
  EXPECT_NEAR(scales[2], 1.1, 1e-9);
  // Virtual time stands still between the notches, so the wait is measured exactly: one
  // millisecond short the pinch is still open, and the next one closes it.
  clock->advance(PinchGestureFilter::kWheelEndMs - 1);
  EXPECT_EQ(ends, 0);
  clock->advance(1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(filter.activeSource(), PinchGestureFilter::Source::none);
  scales.clear();
  wheel(120, Qt::NoModifier);
  EXPECT_TRUE(scales.empty()) << "a plain wheel scrolls, it does not zoom";

  // A touchpad pinch: steps relative to the last.
  const QPointingDevice *pad = QPointingDevice::primaryPointingDevice();
  auto native = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent e(type, pad, 2, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50), value, QPointF());
    QCoreApplication::sendEvent(&target, &e);
  };
  native(Qt::BeginNativeGesture, 0);
  native(Qt::ZoomNativeGesture, 0.5);
  native(Qt::ZoomNativeGesture, -0.5);
  native(Qt::EndNativeGesture, 0);
  EXPECT_EQ(starts, 2);
  // The end event closes the pinch at once, with no clock advance as the wheel needs.
  EXPECT_EQ(ends, 2);
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_DOUBLE_EQ(scales[0], 1.5);
  // Each step multiplies the running scale by 1 plus its value: 1 * 1.5 = 1.5, then 1.5 * 0.5 =
  // 0.75. Equal steps in and out therefore do not return to 1.
  EXPECT_DOUBLE_EQ(scales[1], 0.75);
}

// A scroll area of cards under a still pointer: once the wheel has moved
// them, the card now under the pointer is the hovered one.
TEST(HoverFollowsWheel, TheCardNowUnderTheStillPointerTakesTheHover) {
  QScrollArea area;
  auto *column = new QWidget;
  auto *cards = new QVBoxLayout(column);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(0);
  // Twenty cards of 50 pixels make 1000 in a 200 pixel viewport, which leaves room to scroll.
  // Without margins or spacing, card edges fall on multiples of 50.
  for (int i = 0; i < 20; ++i) {
    auto *card = new QWidget;
    card->setAttribute(Qt::WA_Hover);
    card->setFixedHeight(50);
    cards->addWidget(card);
  }
  area.setWidget(column);
  area.setWidgetResizable(true);
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  new HoverFollowsWheel(&area);
  area.resize(300, 200);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // Turns a viewport y into a column y by adding the scroll position, so the same y names another
  // card after scrolling.
  const auto cardAt = [&](int y) { return column->childAt(150, y + area.verticalScrollBar()->value()); };
  const QPoint at(150, 75); // the middle of the second card
  QTest::mouseMove(area.windowHandle(), area.viewport()->mapTo(&area, at));
  QWidget *first = cardAt(at.y());
  // The hover has to settle on the first card before the wheel turns, or a late mouse move could
  // pass for the hover update under test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->underMouse(); }));

  // Sent straight to the viewport with no mouse move, so the pointer stays at the same place while
  // the cards shift.
  QWheelEvent wheel(QPointF(at), area.viewport()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(area.viewport(), &wheel);
  ASSERT_GT(area.verticalScrollBar()->value(), 0);
  QWidget *now = cardAt(at.y());
  // The distance of one notch is not fixed here, so the test requires that it reached another
  // card: from y 75, that takes at least 25 pixels.
  ASSERT_NE(now, first);
  EXPECT_TRUE(QTest::qWaitFor([&] { return now->underMouse(); }));
  EXPECT_FALSE(first->underMouse());
}

} // namespace
