/*
 * Covers a guided tour at three depths: the host's step order alone, the placement of a bubble as
 * pure geometry, and real overlays in a window. The host is given an ordered list of keys and
 * starts the step of the first; completing the active key starts the next, and completing the last
 * one finishes the tour. In the window tests three guides with the keys a, b and c sit in a row,
 * and clicks or keys on the active one drive the host. The tests drain the event queue after such
 * an action, before they look at the overlays.
 */
#include "components/controls/feature_tour/guide.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// --- the host's step machine ----------------------------------------------

struct StepCase {
  // Also becomes the name of the generated test, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char *name;
  std::vector<std::string> ops; // "start", "complete:<key>", "dismiss"
  std::vector<std::string> log; // callbacks in order
  // Empty when no tour is running at the end.
  std::optional<int> index;     // afterwards
};

class GuideHostSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(GuideHostSteps, Transitions) {
  const StepCase &c = GetParam();
  std::vector<std::string> log;
  // The host has no content widget here: the step order follows from the keys alone, not from any
  // guide being present.
  GuideHost host(nullptr, {[&] { log.push_back("finish"); },
                           [&](int i, const QString &k) {
                             log.push_back("start " + std::to_string(i) + " " + k.toStdString());
                           },
                           [&](int i, const QString &k) {
                             log.push_back("complete " + std::to_string(i) + " " + k.toStdString());
                           }});
  // The text after the complete: prefix is the key, and 9 is the length of that prefix. An op
  // outside the three forms does nothing, so a new kind needs a branch here.
  for (const std::string &op : c.ops) {
    if (op == "start")
      host.startGuide({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    else if (op == "dismiss")
      host.dismiss();
    else if (op.rfind("complete:", 0) == 0)
      host.completed(QString::fromStdString(op.substr(9)));
  }
  EXPECT_EQ(log, c.log);
  EXPECT_EQ(host.activeIndex(), c.index);
  EXPECT_EQ(host.isRunning(), c.index.has_value());
}

// The complete callback of a step comes before the start callback of the next, and finish comes
// after the last complete. A key other than the active one is ignored, and so is the second
// complete:c, because by then no step is active. Dismissing leaves no entry in the log, and
// starting again during a tour goes back to index 0 without completing the step that was open.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuideHostSteps,
    ::testing::Values(
        StepCase{"start", {"start"}, {"start 0 a"}, 0},
        StepCase{"complete_moves_on", {"start", "complete:a"}, {"start 0 a", "complete 0 a", "start 1 b"}, 1},
        StepCase{"other_key_changes_nothing", {"start", "complete:b"}, {"start 0 a"}, 0},
        StepCase{
            "last_step_finishes_once",
            {"start", "complete:a", "complete:b", "complete:c", "complete:c"},
            {"start 0 a", "complete 0 a", "start 1 b", "complete 1 b", "start 2 c", "complete 2 c", "finish"},
            std::nullopt},
        StepCase{"dismiss_tells_nobody",
                 {"start", "complete:a", "dismiss"},
                 {"start 0 a", "complete 0 a", "start 1 b"},
                 std::nullopt},
        StepCase{"restart_begins_again",
                 {"start", "complete:a", "start"},
                 {"start 0 a", "complete 0 a", "start 1 b", "start 0 a"},
                 0},
        StepCase{"complete_without_tour", {"complete:a"}, {}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// --- bubble placement -------------------------------------------------------

struct BubbleCase {
  const char *name;
  QPointF centre;
  QSizeF target;
  // Width of the description; the title gets half of it, so the description decides how wide the
  // bubble must be.
  double textWidth;
  // Empty leaves the choice of side to the layout.
  std::optional<GuideBubbleSide> forced;
  GuideBubbleSide side;
  bool showArrow;
  // Lies 3 away from the target's near edge unless it is clamped: 300 + 20 + 3 = 323 below a
  // target, 540 - 20 - 3 = 517 above one.
  double vertical;
  double width;
  // One of left and right is set and the other stays empty; the arrow's offset is measured from
  // the bubble's edge on that same side.
  std::optional<double> left, right, arrowLeft, arrowRight;
};

class GuideBubblePlacement : public ::testing::TestWithParam<BubbleCase> {};

TEST_P(GuideBubblePlacement, Layout) {
  const BubbleCase &c = GetParam();
  GuideBubbleInput in;
  in.centre = c.centre;
  in.target = c.target;
  in.screen = QSizeF(800, 600);
  in.titleWidth = c.textWidth / 2;
  in.descriptionWidth = c.textWidth;
  in.forced = c.forced;
  const GuideBubbleLayout l = layoutGuideBubble(in);
  EXPECT_EQ(l.side, c.side);
  // The arrow points at the target, so it points up exactly when the bubble lies below.
  EXPECT_EQ(l.arrowUp, c.side == GuideBubbleSide::bottom);
  EXPECT_EQ(l.showArrow, c.showArrow);
  EXPECT_DOUBLE_EQ(l.verticalPosition, c.vertical);
  EXPECT_DOUBLE_EQ(l.width, c.width);
  // Compared as optionals, so a value on the side that should be empty fails too.
  EXPECT_EQ(l.left, c.left);
  EXPECT_EQ(l.right, c.right);
  EXPECT_EQ(l.arrowLeft, c.arrowLeft);
  EXPECT_EQ(l.arrowRight, c.arrowRight);
}

// The bubble is centred on the target: 400 - 231 / 2 = 284.5. At x = 30 that would be off the
// screen, so left is held at 14; at x = 780 the right side would overflow, so the bubble is placed
// 14 from the right. The arrow starts 9 before the target's centre: 30 - 14 - 9 = 7 from the
// bubble's left. Forced above a target at y = 60, the position would be 60 - 20 - 3 = 37, which is
// raised to 80 and costs the arrow.
INSTANTIATE_TEST_SUITE_P(Cases, GuideBubblePlacement,
                         ::testing::Values(
                             // 200 of text: 216 with its padding, 231 with the slack.
                             BubbleCase{"middle_goes_below",
                                        {400, 300},
                                        {100, 40},
                                        200,
                                        {},
                                        GuideBubbleSide::bottom,
                                        true,
                                        323,
                                        231,
                                        400 - 115.5,
                                        {},
                                        115.5 - 9,
                                        {}},
                             BubbleCase{"near_bottom_goes_above",
                                        {400, 540},
                                        {100, 40},
                                        200,
                                        {},
                                        GuideBubbleSide::top,
                                        true,
                                        517,
                                        231,
                                        400 - 115.5,
                                        {},
                                        115.5 - 9,
                                        {}},
                             BubbleCase{"forced_top_near_top_is_clamped_without_arrow",
                                        {400, 60},
                                        {100, 40},
                                        200,
                                        GuideBubbleSide::top,
                                        GuideBubbleSide::top,
                                        false,
                                        80,
                                        231,
                                        400 - 115.5,
                                        {},
                                        115.5 - 9,
                                        {}},
                             BubbleCase{"near_left_edge_keeps_14",
                                        {30, 300},
                                        {40, 40},
                                        200,
                                        {},
                                        GuideBubbleSide::bottom,
                                        true,
                                        323,
                                        231,
                                        14,
                                        {},
                                        30 - 9 - 14,
                                        {}},
                             BubbleCase{"near_right_edge_is_placed_from_the_right",
                                        {780, 300},
                                        {40, 40},
                                        200,
                                        {},
                                        GuideBubbleSide::bottom,
                                        true,
                                        323,
                                        231,
                                        {},
                                        14,
                                        {},
                                        20 - 14 - 9},
                             BubbleCase{"too_wide_text_gets_screen_less_20",
                                        {400, 300},
                                        {100, 40},
                                        900,
                                        {},
                                        GuideBubbleSide::bottom,
                                        true,
                                        323,
                                        780,
                                        14,
                                        {},
                                        400 - 9 - 14,
                                        {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GuideBubbleSideTest, TextForm) {
  EXPECT_EQ(GuideBubbleSideX::name(GuideBubbleSide::top), QStringLiteral("GuideBubbleSide.top"));
  EXPECT_EQ(GuideBubbleSideX::name(GuideBubbleSide::bottom), QStringLiteral("GuideBubbleSide.bottom"));
}

TEST(GuideHolePathTest, HoleIsOutsideTheDarkening) {
  // The first argument is the size of the darkened area, and the last rounds the corners by 12.
  // The corner's circle is centred at (112, 112), and (101, 101) is about 15.6 from it, more than
  // 12, so that point lies inside the target's rectangle but outside the hole.
  const QPainterPath path = guideHolePath({400, 300}, QRectF(100, 100, 80, 40), GuideRadii::all(12));
  EXPECT_FALSE(path.contains(QPointF(140, 120)));
  EXPECT_TRUE(path.contains(QPointF(50, 50)));
  EXPECT_TRUE(path.contains(QPointF(101, 101))); // the rounded corner is dark
}

// --- targets in a window ----------------------------------------------------

class GuideWindowTest : public ::testing::Test {
protected:
  // Sets the main context, puts the host around the content, and places three guides at x = 100,
  // 300 and 500 with y = 250, each 120 by 40. Tests rely on these places for their expected
  // targets and clicks.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    Utils::setMainContext(window_.get());
    content_ = new QWidget;
    host_ = new GuideHost(content_,
                          {[this] { log_.push_back("finish"); },
                           [this](int i, const QString &k) {
                             log_.push_back("start " + std::to_string(i) + " " + k.toStdString());
                           },
                           [this](int i, const QString &k) {
                             log_.push_back("complete " + std::to_string(i) + " " + k.toStdString());
                           }},
                          window_.get());
    // No layout manages the host, so it gets the window's full area by hand.
    host_->setGeometry(window_->rect());
    for (int i = 0; i < 3; ++i) {
      GuideOptions o;
      o.key = QString(QLatin1Char(char('a' + i)));
      o.title = QStringLiteral("Step ") + o.key;
      o.description = QStringLiteral("What this place does.");
      // Counts calls to onClose, so that leaving by the close button can be told from leaving by
      // Escape.
      o.onClose = [this] { ++closes_; };
      auto *child = new QWidget;
      guides_[i] = new Guide(child, o, content_);
      guides_[i]->setGeometry(100 + 200 * i, 250, 120, 40);
    }
    field_ = new QLineEdit(content_);
    field_->setGeometry(10, 10, 100, 30);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    test::drainEvents();
    // Activation hands the keyboard to the text field; nobody is typing yet.
    field_->clearFocus();
    test::drainEvents();
  }
  // The context is cleared before the window goes, so it does not point at a deleted widget, and
  // the last drain handles what the destruction queued while the virtual clock still exists.
  void TearDown() override {
    Utils::setMainContext(nullptr);
    window_.reset();
    test::drainEvents();
  }
  // Returns once queued events have run, so the first step's overlay can be read right after.
  void start() {
    host_->startGuide({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    test::drainEvents();
  }
  // Index of the step on screen, -1 for none and 99 when more than one shows, so a test that
  // expects one index also fails on overlapping steps. A guide counts only if it both says it is
  // showing and has an overlay. Guides that a test adds itself are not looked at.
  int showing() const {
    int found = -1;
    for (int i = 0; i < 3; ++i)
      if (guides_[i]->isShowing() && guides_[i]->overlayEntry())
        found = found == -1 ? i : 99;
    return found;
  }
  // Needs exactly one of the three guides on screen, as showing() is used directly as the index.
  // The point is in the overlay's own coordinates.
  void clickOverlay(QPointF at) {
    GuideOverlay *entry = guides_[showing()]->overlayEntry();
    QTest::mouseClick(entry, Qt::LeftButton, {}, at.toPoint());
    test::drainEvents();
  }

  // Declared before the window, so it is still there when the window and its timers go.
  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> window_;
  QWidget *content_ = nullptr;
  GuideHost *host_ = nullptr;
  Guide *guides_[3] = {};
  QLineEdit *field_ = nullptr;
  std::vector<std::string> log_;
  int closes_ = 0;
};

TEST_F(GuideWindowTest, ActiveStepDrawsItsOverlayOverTheTarget) {
  EXPECT_EQ(showing(), -1);
  start();
  ASSERT_EQ(showing(), 0);
  GuideOverlay *entry = guides_[0]->overlayEntry();
  EXPECT_EQ(entry->size(), window_->size());
  EXPECT_EQ(entry->target(), QRectF(100, 250, 120, 40));
  // Below the target, 3 under its bottom.
  EXPECT_DOUBLE_EQ(entry->bubble().verticalPosition, 293);
  EXPECT_TRUE(entry->isVisible());
}

// A window's title bar keeps its controls in sight while a step shows: the
// close button sits just below it, and a tall bubble forced above a place
// near the top comes down, bounce included, to below it, without its arrow.
// With no bar the window's own top is the limit.
TEST_F(GuideWindowTest, AStepKeepsBelowTheTopBar) {
  auto *bar = new QWidget(content_);
  bar->setGeometry(0, 0, 800, 40);
  bar->show();
  GuideOptions o;
  o.key = QStringLiteral("top");
  o.title = QStringLiteral("Near the top");
  o.description = QStringLiteral("First line.\nSecond line.\nThird line.\nFourth line.");
  o.tooltipPosition = GuideBubbleSide::top;
  auto *place = new Guide(new QWidget, o, content_);
  // Leaves 60 above the place, too little for a four-line bubble that is forced to that side.
  place->setGeometry(300, 60, 200, 300);
  place->show();
  // The same place is shown twice, so the bar is set before each start and the tour is dismissed
  // at the end of a pass.
  for (const bool withBar : {true, false}) {
    SCOPED_TRACE(withBar ? "with a top bar" : "without one");
    host_->setTopBar(withBar ? bar : nullptr);
    host_->startGuide({QStringLiteral("top")});
    test::drainEvents();
    ASSERT_TRUE(place->isShowing());
    GuideOverlay *entry = place->overlayEntry();
    ASSERT_NE(entry, nullptr);
    const double limit = withBar ? 40 : 0;
    EXPECT_DOUBLE_EQ(entry->topInset(), limit);
    EXPECT_DOUBLE_EQ(entry->closeButtonRect().top(), limit);
    // bounceReachUp is negative: the distance the bounce carries the bubble upwards. Adding it to
    // the resting top gives the highest point reached, and that point, not the resting one, meets
    // the limit. The sum is floating point, hence the tolerance.
    EXPECT_NEAR(entry->bubbleRect().top() + entry->bounceReachUp(), limit, 1e-9);
    EXPECT_LT(entry->bounceReachUp(), 0);
    EXPECT_FALSE(entry->bubble().showArrow);
    host_->dismiss();
    test::drainEvents();
  }
}

TEST_F(GuideWindowTest, ClicksAndKeysWalkTheTour) {
  struct Action {
    const char *what; // "dark", "hole", "bubble", "space", "escape", "close", "space-in-field"
    int showingAfter;
  };
  // Run in order on one tour, each action starting from the step the one before left. A click in
  // the bubble keeps the step, while one in the hole or on the dark area moves on. The last entry
  // ends the tour; with showing() at -1 there is no guide left to act on, so nothing can follow
  // it.
  const std::vector<Action> actions = {
      {"bubble", 0},
      {"hole", 1},
      {"dark", 2},
      {"space-in-field", -1},
  };
  start();
  for (const Action &a : actions) {
    const std::string what = a.what;
    if (what == "space" || what == "space-in-field") {
      if (what == "space-in-field")
        field_->setFocus();
      else
        field_->clearFocus();
      test::drainEvents();
      // The key goes to the guide itself, and the return value tells whether the guide took it.
      const bool taken = guides_[showing()]->handleKeyDown(Qt::Key_Space);
      // A field that kept the focus behind the step does not keep Space.
      EXPECT_TRUE(taken) << what;
      test::drainEvents();
    } else {
      GuideOverlay *entry = guides_[showing()]->overlayEntry();
      // (5, 590) is near the bottom left corner, away from the targets at y 250 to 290 and left of
      // the 14 that a bubble keeps from the edge.
      QPointF at = what == "dark"   ? QPointF(5, 590)
                   : what == "hole" ? entry->target().center()
                                    : entry->bodyRect().center();
      clickOverlay(at);
    }
    EXPECT_EQ(showing(), a.showingAfter) << what;
  }
  // The bubble click has no entry, and each of the other three actions completes one step.
  EXPECT_EQ(log_, (std::vector<std::string>{"start 0 a", "complete 0 a", "start 1 b", "complete 1 b",
                                            "start 2 c", "complete 2 c", "finish"}));
}

TEST_F(GuideWindowTest, EscapeAndCloseEndTheTourWithoutFinishing) {
  start();
  EXPECT_TRUE(guides_[0]->handleKeyDown(Qt::Key_Escape));
  test::drainEvents();
  EXPECT_FALSE(host_->isRunning());
  // Escape ends the tour without calling onClose; the close button further down does call it.
  EXPECT_EQ(closes_, 0);

  start();
  GuideOverlay *entry = guides_[0]->overlayEntry();
  ASSERT_NE(entry, nullptr);
  clickOverlay(entry->closeButtonRect().center());
  EXPECT_FALSE(host_->isRunning());
  EXPECT_EQ(closes_, 1);
  // Neither way out counts as finishing, over both tours.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "finish"), 0);
  EXPECT_EQ(showing(), -1);
}

TEST_F(GuideWindowTest, KeysAreLeftAloneWhileNoStepShows) {
  for (int key : {int(Qt::Key_Space), int(Qt::Key_Escape)})
    EXPECT_FALSE(guides_[0]->handleKeyDown(key)) << key;
  // With step a on screen, guide b refuses even Space, and guide a refuses a key that is not one
  // of its own. Neither moves the tour.
  start();
  EXPECT_FALSE(guides_[1]->handleKeyDown(Qt::Key_Space)); // not its step
  EXPECT_FALSE(guides_[0]->handleKeyDown(Qt::Key_A));
  EXPECT_EQ(host_->activeIndex(), 0);
}

// The darkened window takes no keys while a step shows: a letter or an
// arrow typed then reaches nothing behind the step; Space still goes on.
TEST_F(GuideWindowTest, WhileAStepShowsOnlyItsOwnKeysReachTheWindow) {
  // The field gets the focus before the tour starts, the case in which typed keys would otherwise
  // reach it.
  field_->setFocus();
  test::drainEvents();
  start();
  ASSERT_EQ(showing(), 0);
  // Sent to the field directly, so it is the step that has to stop them on their way.
  QTest::keyClicks(field_, QStringLiteral("ab"));
  QTest::keyClick(field_, Qt::Key_Left);
  QTest::keyClick(field_, Qt::Key_Backspace);
  QTest::keyClick(field_, Qt::Key_Right, Qt::ShiftModifier);
  test::drainEvents();
  EXPECT_EQ(field_->text(), QString());
  EXPECT_EQ(showing(), 0);
  host_->dismiss();
  test::drainEvents();
  ASSERT_EQ(showing(), -1);
  // With no step on screen the same keys type as always.
  QTest::keyClicks(field_, QStringLiteral("ab"));
  // Typing ab, stepping left and deleting backwards removes the a. The b that is left shows that
  // letters, arrow and Backspace all got through.
  QTest::keyClick(field_, Qt::Key_Left);
  QTest::keyClick(field_, Qt::Key_Backspace);
  test::drainEvents();
  EXPECT_EQ(field_->text(), QStringLiteral("b"));
}

TEST_F(GuideWindowTest, BeforeShowHookDelaysTheHighlight) {
  GuideOptions o;
  o.key = QStringLiteral("late");
  // Waits 1000 ms on the virtual clock, and the step is held back until this task is done.
  o.onBeforeGuide = []() -> QCoro::Task<void> { co_await delay(1000); };
  auto *late = new Guide(new QWidget, o, content_);
  late->setGeometry(300, 400, 80, 30);
  late->show();
  test::drainEvents();
  host_->startGuide({QStringLiteral("late")});
  // Lets the hook reach its wait before the clock moves; a wait begun later would also end later
  // than the two advances below allow.
  test::drainEvents();
  clock_->advance(999);
  test::drainEvents();
  EXPECT_FALSE(late->isShowing());
  // 999 + 1 ms is the exact end of the wait.
  clock_->advance(1);
  test::drainEvents();
  EXPECT_TRUE(late->isShowing());
  EXPECT_NE(late->overlayEntry(), nullptr);
}

TEST_F(GuideWindowTest, LinkedPlacesArePictures) {
  auto *linked = new QWidget(content_);
  linked->setGeometry(500, 100, 50, 20);
  linked->show();
  GuideKeys::bind(QStringLiteral("linkedPlace"), linked);
  // One key without a widget empties the whole result: the second case has a bound key too, yet no
  // copy is made.
  struct Case {
    QStringList keys;
    std::size_t copies;
  } cases[] = {
      {{QStringLiteral("linkedPlace")}, 1},
      {{QStringLiteral("linkedPlace"), QStringLiteral("nowhere")}, 0},
  };
  for (const Case &c : cases) {
    const auto copies = GuideOverlay::captureLinked(c.keys, host_->overlay());
    ASSERT_EQ(copies.size(), c.copies) << c.keys.join(QLatin1Char(',')).toStdString();
    if (!copies.empty()) {
      EXPECT_EQ(copies[0].rect, QRectF(500, 100, 50, 20));
      // The 50 by 20 widget is pictured with twice as many pixels in each direction.
      EXPECT_EQ(copies[0].picture.size(), QSize(100, 40));
    }
  }
}

// A place can be a bare marker laid over what it stands for (a calendar
// tile): its picture shows what the window shows there, not the marker's
// own empty surface.
TEST_F(GuideWindowTest, ALinkedMarkerIsPicturedWithWhatLiesUnderIt) {
  auto *tile = new QWidget(content_);
  tile->setGeometry(500, 200, 50, 20);
  // A plain child widget paints no background of its own; without this the red set below would not
  // be drawn.
  tile->setAutoFillBackground(true);
  QPalette pal = tile->palette();
  pal.setColor(QPalette::Window, QColor(200, 30, 40));
  tile->setPalette(pal);
  auto *marker = new QWidget(content_);
  marker->setGeometry(tile->geometry());
  marker->setAttribute(Qt::WA_TransparentForMouseEvents);
  tile->show();
  marker->show();
  // The marker must lie on top, or the picture would show the tile without having to look under
  // anything.
  marker->raise();
  GuideKeys::bind(QStringLiteral("marker"), marker);
  test::drainEvents();
  const auto copies = GuideOverlay::captureLinked({QStringLiteral("marker")}, host_->overlay());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].rect, QRectF(500, 200, 50, 20));
  const QImage picture = copies[0].picture.toImage();
  // Points are in picture pixels, 100 by 40 for the 50 by 20 tile: near two opposite corners and
  // in the middle.
  for (const QPoint at : {QPoint(2, 2), QPoint(50, 20), QPoint(97, 37)})
    EXPECT_EQ(picture.pixelColor(at), QColor(200, 30, 40)) << at.x() << "," << at.y();
  // Removes the key so that it does not go on naming a widget that is deleted with this test's
  // window.
  GuideKeys::unbind(QStringLiteral("marker"), marker);
}

// The place moves with what holds it (a calendar scrolling under its tile)
// without a move of its own: the lit hole follows it.
TEST_F(GuideWindowTest, TheHoleFollowsItsPlaceWhenWhatHoldsItMoves) {
  auto *holder = new QWidget(content_);
  holder->setGeometry(0, 300, 800, 200);
  GuideOptions o;
  o.key = QStringLiteral("held");
  auto *held = new Guide(new QWidget, o, holder);
  // With the holder at y = 300, the guide's own y of 60 is 360 in the window; after the holder
  // moves to 220 it is 280.
  held->setGeometry(40, 60, 100, 30);
  holder->show();
  test::drainEvents();
  host_->startGuide({QStringLiteral("held")});
  test::drainEvents();
  ASSERT_NE(held->overlayEntry(), nullptr);
  EXPECT_EQ(held->overlayEntry()->target(), QRectF(40, 360, 100, 30));
  holder->move(0, 220);
  // A widget gets no move event when its parent moves, so the overlay needs a little time to
  // notice; three rounds of 40 ms with the events drained are enough.
  for (int i = 0; i < 3; ++i) {
    clock_->advance(40);
    test::drainEvents();
  }
  // The overlay is asked for again, since an earlier pointer need not still be the one on screen.
  ASSERT_NE(held->overlayEntry(), nullptr);
  EXPECT_EQ(held->overlayEntry()->target(), QRectF(40, 280, 100, 30));
}

TEST_F(GuideWindowTest, TargetInPopupLeavesItsPlaceBareAfterItsStep) {
  auto *route = new OverlayRoute;
  OverlayLayer::main()->addEntry(route);
  route->setGeometry(window_->rect());
  GuideOptions o;
  o.key = QStringLiteral("inPopup");
  auto *popupTarget = new Guide(new QWidget, o, route);
  popupTarget->setGeometry(200, 200, 80, 30);
  // The tour starts while the popup's guide is still hidden; its step comes up once the guide is
  // shown on the next line.
  host_->startGuide({QStringLiteral("inPopup"), QStringLiteral("a")});
  popupTarget->show();
  test::drainEvents();
  ASSERT_TRUE(popupTarget->isShowing());
  EXPECT_TRUE(popupTarget->handleKeyDown(Qt::Key_Space));
  test::drainEvents();
  // After its step the popup's guide is switched off and has no overlay, while the tour has gone
  // on to a, index 0 among the fixture's three.
  EXPECT_FALSE(popupTarget->isTourEnabled());
  EXPECT_EQ(popupTarget->overlayEntry(), nullptr);
  EXPECT_EQ(showing(), 0);
}

} // namespace
