/*
 * Drives a button widget with Qt mouse and key events and with direct handler calls, then checks
 * what it reports: press progress, scale, opacity, callback order, tooltip text, geometry and
 * drawn pixels. Most tests follow one path: fill in a style, put a button in the fixture's shown
 * window, attach callbacks, send input, move virtual time on and compare. Animations and holds are
 * timed by that virtual clock, so a test has to advance it before it looks at a finished state.
 * The tooltip presenter and the zoom factor are set by free functions and not on a button, so a
 * test that changes them sets them back.
 */
#include "components/controls/button/button_tooltip.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

using K = LogicalKeyboardKey;

// Builds options inside an expression: the callback gets a default-made object, changes just the
// fields its case is about, and the result is returned by value. Table rows can so state their
// options inline.
ZarizoButtonOptions opts(const std::function<void(ZarizoButtonOptions &)> &fill) {
  ZarizoButtonOptions o;
  fill(o);
  return o;
}

// The window is shown before a test adds its first button, so a button that is made and shown
// later becomes visible at once, without another call on the window.
class ButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    // The layout is parented to the window, which installs it and owns it. make() and several
    // tests reach it through window_->layout() and would get null without this line.
    new QVBoxLayout(window_.get());
    window_->resize(300, 200);
    window_->show();
    test::drainEvents();
  }
  // Fills in 80 by 30 only where the caller left width or height unset, so a test that is not
  // about size need not name one. The window owns the returned button; a test may delete it
  // earlier, which also takes it out of the layout.
  ZarizoButton *make(ZarizoButtonAnimationType type, ZarizoButtonStyle style = {}) {
    style.width = style.width.value_or(80);
    style.height = style.height.value_or(30);
    auto *b = new ZarizoButton(style, type, window_.get());
    b->setChild(new QLabel(QStringLiteral("Go")));
    window_->layout()->addWidget(b);
    b->show();
    test::drainEvents();
    return b;
  }
  // Declared before the window so that it is destroyed after it: members go in reverse order, and
  // the window's remaining buttons are deleted while the virtual clock still exists.
  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> window_;
};

// Runs one full hover, press and release for each animation type. The type alone decides the
// feedback here, since each row gets the same hover colour and the same tap callback: opacity and
// none keep the arrow cursor and show no hover fill even so.
TEST_F(ButtonTest, PressFeedbackByAnimationType) {
  struct Case {
    ZarizoButtonAnimationType type;
    double pressedScale, pressedOpacity;
    bool hoverFill;
    Qt::CursorShape cursor;
  } cases[] = {
      {ZarizoButtonAnimationType::scale, 0.95, 1.0, true, Qt::PointingHandCursor},
      {ZarizoButtonAnimationType::opacity, 1.0, 0.5, false, Qt::ArrowCursor},
      {ZarizoButtonAnimationType::scaleAndOpacity, 0.95, 0.5, true, Qt::PointingHandCursor},
      {ZarizoButtonAnimationType::none, 1.0, 1.0, false, Qt::ArrowCursor},
  };
  for (const auto &c : cases) {
    ZarizoButtonStyle style;
    style.hoverColor = QColor(Qt::red);
    ZarizoButton *b = make(c.type, style);
    b->setOnTap([] {});
    EXPECT_EQ(b->surface()->cursor().shape(), c.cursor);
    b->handleEnter({});
    EXPECT_EQ(b->hoverFillShown(), c.hoverFill);
    b->handleTapDown({});
    // The press animation has to be over before the end values are read. For scaleAndOpacity a
    // press value of 1 then means scale 0.95 and opacity 0.5; for none both stay at 1.
    clock_->advance(260);
    EXPECT_DOUBLE_EQ(b->pressValue(), 1.0);
    EXPECT_NEAR(b->currentScale(), c.pressedScale, 1e-9);
    EXPECT_NEAR(b->currentOpacity(), c.pressedOpacity, 1e-9);
    // The style sets no radius, so 6.0 is the button's own default, read here while fully pressed.
    EXPECT_NEAR(b->currentBorderRadius(), 6.0, 1e-9);
    b->handleTapUp({});
    clock_->advance(260);
    EXPECT_DOUBLE_EQ(b->pressValue(), 0.0);
    EXPECT_FALSE(b->isHighlighted());
    // Removed before the next row, so that each button is laid out alone in the window.
    delete b;
  }
}

// Follows one hold along the clock: fully pressed at 300 ms, past the 500 ms mark at 550 ms, back
// at rest by 850 ms, and released only then. The visual press ends on its own, while the tap waits
// for the release.
TEST_F(ButtonTest, HeldButtonSpringsBackAfterHalfASecondAndStillFires) {
  ZarizoButton *b = make(ZarizoButtonAnimationType::scaleAndOpacity);
  std::vector<std::string> calls;
  b->setOnTap([&] { calls.push_back("tap"); });
  b->setOnTapUp([&](const TapUpDetails &) { calls.push_back("tapUp"); });
  b->setOnTapDown([&](const TapDownDetails &) { calls.push_back("tapDown"); });
  b->setOnLongPressStart([&](const LongPressStartDetails &) { calls.push_back("longPressStart"); });
  QTest::mousePress(b->surface(), Qt::LeftButton, {}, QPoint(10, 10));
  clock_->advance(300);
  EXPECT_DOUBLE_EQ(b->pressValue(), 1.0);
  clock_->advance(250); // past 500 ms
  // At 550 ms the way back may have only just begun, so this rules out a single combination: still
  // animating while at exactly 1.0. The firm check for 0 comes 300 ms later.
  EXPECT_FALSE(b->isPressAnimating() && b->pressValue() == 1.0);
  clock_->advance(300);
  EXPECT_DOUBLE_EQ(b->pressValue(), 0.0);
  QTest::mouseRelease(b->surface(), Qt::LeftButton, {}, QPoint(10, 10));
  // longPressStart is recorded ahead of tapDown. A long-press-start callback alone does not use up
  // the tap, unlike the setOnLongPress callback in the next test, so tap and tapUp still follow
  // the release.
  EXPECT_EQ(calls, (std::vector<std::string>{"longPressStart", "tapDown", "tap", "tapUp"}));
}

// Two ways to lose a tap. In the first half the release lies outside the button; in the second a
// long-press callback is set and the hold passes 500 ms.
TEST_F(ButtonTest, ReleaseOutsideCancelsAndLongPressWinsOverTap) {
  ZarizoButton *b = make(ZarizoButtonAnimationType::scale);
  std::vector<std::string> calls;
  b->setOnTap([&] { calls.push_back("tap"); });
  b->setOnTapCancel([&] { calls.push_back("cancel"); });
  QTest::mousePress(b->surface(), Qt::LeftButton, {}, QPoint(5, 5));
  // Sent to the same surface that got the press, with local coordinates far outside its 80 by 30
  // box, as when the pointer is dragged off with the mouse button held.
  QTest::mouseRelease(b->surface(), Qt::LeftButton, {}, QPoint(500, 500));
  EXPECT_EQ(calls, (std::vector<std::string>{"cancel"}));
  calls.clear();
  b->setOnLongPress([&] { calls.push_back("long"); });
  QTest::mousePress(b->surface(), Qt::LeftButton, {}, QPoint(5, 5));
  clock_->advance(520);
  QTest::mouseRelease(b->surface(), Qt::LeftButton, {}, QPoint(5, 5));
  // The cancel comes before the long press, and the release afterwards adds nothing: the press has
  // already been settled.
  EXPECT_EQ(calls, (std::vector<std::string>{"cancel", "long"}));
}

// Covers a button without a tap callback first, then the same button with one but disabled. The
// secondary counter runs on through both halves, so its expected values are 1 and then 2.
TEST_F(ButtonTest, NotActionableAndDisabledButtons) {
  ZarizoButton *b = make(ZarizoButtonAnimationType::scaleAndOpacity);
  int secondary = 0, longStart = 0;
  b->setOnSecondaryTapDown([&](const TapDownDetails &) { ++secondary; });
  b->setOnLongPressStart([&](const LongPressStartDetails &) { ++longStart; });
  // Secondary-tap and long-press-start callbacks do not make a button actionable. The left click
  // below therefore leaves no trace, while the right click is still delivered.
  EXPECT_TRUE(b->isNotActionable());
  QTest::mouseClick(b->surface(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(b->surface(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(longStart, 0);
  EXPECT_EQ(secondary, 1);
  b->handleEnter({});
  // In the first test the same animation type does fill on hover, given a tap callback and a hover
  // colour.
  EXPECT_FALSE(b->hoverFillShown());

  int taps = 0;
  b->setOnTap([&] { ++taps; });
  b->setButtonEnabled(false);
  QTest::mouseClick(b->surface(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(b->surface(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(taps, 0);
  // Disabling blocks the left click but not the right one, so a context action stays within reach
  // on a disabled button.
  EXPECT_EQ(secondary, 2);
  EXPECT_DOUBLE_EQ(b->pressValue(), 0.0);
  EXPECT_EQ(b->surface()->cursor().shape(), Qt::PointingHandCursor);
  // The disabled look is an opacity effect on the content widget. The cast gives null if there is
  // no such effect, hence the assertion before its opacity is read.
  auto *fade = qobject_cast<QGraphicsOpacityEffect *>(b->content()->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  EXPECT_DOUBLE_EQ(fade->opacity(), 0.5);
  b->onTap(); // programmatic firing skips the enabled check
  EXPECT_EQ(taps, 1);
}

// With a selected colour, both the outer fill and the selected fill take it. Without one, the
// outer fill keeps the grey background and the selected fill is the theme's outline variant at an
// alpha of 0.12.
TEST_F(ButtonTest, SelectedFills) {
  const QColor blue(Qt::blue), grey(Qt::gray);
  struct Case {
    std::optional<QColor> selectedColor;
    QColor outer;
    QColor middle;
  } cases[] = {
      {blue, blue, blue},
      {std::nullopt, grey,
       [] {
         QColor c = ThemeContext::outlineVariant();
         c.setAlphaF(0.12);
         return c;
       }()},
  };
  for (const auto &c : cases) {
    ZarizoButtonStyle style;
    style.backgroundColor = grey;
    style.selectedColor = c.selectedColor;
    ZarizoButton *b = make(ZarizoButtonAnimationType::scaleAndOpacity, style);
    b->setSelected(true);
    EXPECT_EQ(b->outerFillColor(), c.outer);
    // The colour is optional and is dereferenced on the next line, so an empty one has to end the
    // test here.
    ASSERT_TRUE(b->selectedFillColor());
    EXPECT_EQ(*b->selectedFillColor(), c.middle);
    delete b;
  }
}

// The builder is asked three times: once when it is set, then on enter and on exit. Null from it
// means that the plain child is shown, so the content goes child, built label, child.
TEST_F(ButtonTest, BuilderGetsTheHighlightAndFallsBackToChild) {
  ZarizoButton *b = make(ZarizoButtonAnimationType::scaleAndOpacity);
  // Kept to compare identity later: the same widget must come back after the highlight, so the
  // button may not delete its child while built content stands in for it.
  QWidget *child = b->child();
  b->setOnTap([] {});
  std::vector<bool> seen;
  b->setBuilder([&](bool highlighted, QWidget *parent) -> QWidget * {
    seen.push_back(highlighted);
    return highlighted ? new QLabel(QStringLiteral("Hi"), parent) : nullptr;
  });
  EXPECT_EQ(b->content(), child);
  b->handleEnter({});
  EXPECT_NE(b->content(), child);
  b->handleExit();
  EXPECT_EQ(b->content(), child);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

// Buttons are built with their icon or label still unparented: taking it
// in must not open it as a window of its own, which the window system
// would activate, leaving the window in front without the keyboard.
TEST_F(ButtonTest, ANewChildNeverTakesTheActivationFromTheWindow) {
  // The last check compares the active window with this one, so it has to be active at the start.
  // Activation arrives through the event loop, hence the wait.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  ZarizoButton *b = make(ZarizoButtonAnimationType::scaleAndOpacity);
  // Replaces the label that make() gave the button, so a child handed to a button already on
  // screen is covered as well as the first one.
  b->setChild(new QLabel(QStringLiteral("Again")));
  test::drainEvents();
  EXPECT_EQ(b->child()->window(), window_.get());
  EXPECT_EQ(QApplication::activeWindow(), window_.get());
}

// Each row gives a button type, its options and its enabled state, and the exact text expected.
// Two spaces part a title or message from its keys, and each further shortcut takes a line of its
// own.
TEST_F(ButtonTest, TooltipText) {
  auto shortcut = [](QString title, LogicalKeyList keys) {
    ZarizoButtonKeyboardShortcut s;
    s.title = std::move(title);
    s.keys = std::move(keys);
    return s;
  };
  struct Case {
    const char *name;
    ZarizoButtonAnimationType type;
    ZarizoButtonOptions options;
    bool enabled;
    const char *text; // null: no tooltip
  } cases[] = {
      {"message only", ZarizoButtonAnimationType::scale,
       opts([](auto &o) { o.message = QStringLiteral("Archive"); }), true, "Archive"},
      {"type none", ZarizoButtonAnimationType::none,
       opts([](auto &o) { o.message = QStringLiteral("Archive"); }), true, nullptr},
      {"disabled", ZarizoButtonAnimationType::scale,
       opts([](auto &o) { o.message = QStringLiteral("Archive"); }), false, nullptr},
      {"location none", ZarizoButtonAnimationType::scale, opts([](auto &o) {
         o.tooltipLocation = ZarizoButtonTooltipLocation::none;
         o.message = QStringLiteral("Archive");
       }),
       true, nullptr},
      {"shortcut lines", ZarizoButtonAnimationType::scale, opts([&](auto &o) {
         // "mark Done" becomes "Mark done": the first letter is raised and the rest lowered.
         // K::meta() reads as Ctrl, the letter key is shown in upper case, and the shortcut
         // without a title gives a line with just its key.
         o.shortcuts = {shortcut(QStringLiteral("mark Done"), {K::meta(), K::character('d')}),
                        shortcut(QString(), {K::escape()})};
       }),
       true, "Mark done  Ctrl D\nEsc"},
      {"unchanged case", ZarizoButtonAnimationType::scale, opts([&](auto &o) {
         // Only the title keeps its case; the key 'd' is still shown as D.
         o.shortcuts = {shortcut(QStringLiteral("mark DONE"), {K::character('d')})};
         o.doNotConvertCase = true;
       }),
       true, "mark DONE  D"},
      {"empty custom text hides shortcuts", ZarizoButtonAnimationType::scale, opts([&](auto &o) {
         o.shortcuts = {shortcut(QStringLiteral("Go"), {K::character('g')})};
         o.customShortcutTooltip = QString();
         o.message = QStringLiteral("Open");
       }),
       true, "Open"},
      {"the name once, then the key", ZarizoButtonAnimationType::scale, opts([&](auto &o) {
         // The shortcut's title equals the message, so it is not repeated: the keys go straight
         // after the message on one line.
         o.message = QStringLiteral("Delete");
         o.shortcuts = {shortcut(QStringLiteral("Delete"), {K::meta(), K::backspace()})};
       }),
       true, "Delete  Ctrl ⌫"},
      {"the message's own shortcut leads, the others keep their names", ZarizoButtonAnimationType::scale,
       opts([&](auto &o) {
         // The second shortcut has the message as its title, so its keys move up to the first line
         // although it is listed last. The other one follows below with its own title.
         o.message = QStringLiteral("Next 3 days");
         o.shortcuts = {shortcut(QStringLiteral("Next day"), {K::arrowRight()}),
                        shortcut(QStringLiteral("Next 3 days"), {K::meta(), K::arrowRight()})};
       }),
       true, "Next 3 days  Ctrl →\nNext day  →"},
      {"custom text", ZarizoButtonAnimationType::scale, opts([&](auto &o) {
         // The custom text stands in place of the shortcut list: neither the title "Go" nor its
         // key G appears, only the message and "1 to 6".
         o.shortcuts = {shortcut(QStringLiteral("Go"), {K::character('g')})};
         o.customShortcutTooltip = QStringLiteral("1 to 6");
         o.message = QStringLiteral("Tabs");
       }),
       true, "Tabs  1 to 6"},
  };
  for (const auto &c : cases) {
    ZarizoButton *b = make(c.type);
    b->setOptions(c.options);
    b->setButtonEnabled(c.enabled);
    EXPECT_EQ(b->showsTooltip(), c.text != nullptr) << c.name;
    if (c.text) {
      // The expected strings hold symbols such as ⌫ and →, which lie outside Latin-1, so they are
      // read as UTF-8.
      EXPECT_EQ(b->tooltipPlainText(), QString::fromUtf8(c.text)) << c.name;
    }
    delete b;
  }
}

// Replaces the presenter with one that only records, so no real tip is needed. Show and hide are
// recorded without moving the clock, so the button calls the presenter at once and any delay would
// be the presenter's affair.
TEST_F(ButtonTest, HoverShowsAndHidesTheTooltipThroughThePresenter) {
  std::vector<std::string> calls;
  ButtonTooltipPresenter p;
  p.show = [&](const ButtonTooltipRequest &r) { calls.push_back("show:" + r.plainText.toStdString()); };
  p.hide = [&](QWidget *) { calls.push_back("hide"); };
  setButtonTooltipPresenter(p);
  ZarizoButton *b = make(ZarizoButtonAnimationType::scaleAndOpacity);
  b->setOptions(opts([](auto &o) { o.message = QStringLiteral("Refresh"); }));
  b->handleEnter({});
  b->handleExit();
  b->handleEnter({});
  delete b; // a button that goes takes its tooltip with it
  EXPECT_EQ(calls, (std::vector<std::string>{"show:Refresh", "hide", "show:Refresh", "hide"}));
  // The recording callbacks hold a reference to the local vector, so they must be replaced before
  // it goes out of scope.
  setButtonTooltipPresenter({});
}

// A click or a key puts the hover tip away, as the desktop's own tips go,
// and none comes up again before the pointer moves: not even on a button
// made anew under the still pointer, as a list rebuilt by the click makes.
TEST_F(ButtonTest, AClickOrAKeyPutsTheTooltipAwayTillThePointerMoves) {
  const struct {
    const char *name;
    bool click;
  } cases[] = {{"a click", true}, {"a key", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    ButtonTooltipPresenter p;
    p.show = [&](const ButtonTooltipRequest &r) { calls.push_back("show:" + r.plainText.toStdString()); };
    p.hide = [&](QWidget *) { calls.push_back("hide"); };
    setButtonTooltipPresenter(p);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ZarizoButton *b = make(ZarizoButtonAnimationType::scale);
    b->setOptions(opts([](auto &o) { o.message = QStringLiteral("Refresh"); }));
    b->setOnTap([] {});
    const QPoint centre = b->surface()->rect().center();
    // Puts the pointer near the window's corner first, so that the next move is a real change of
    // place and enters the button.
    QTest::mouseMove(window_.get(), QPoint(1, 1));
    QTest::mouseMove(b->surface(), centre);
    test::drainEvents();
    // The tip has to be up before the click or key; otherwise a missing "hide" later could not be
    // told from a tip that never showed.
    ASSERT_EQ(calls, std::vector<std::string>{"show:Refresh"});
    if (c.click)
      QTest::mouseClick(b->surface(), Qt::LeftButton, {}, centre);
    else
      QTest::keyClick(window_.get(), Qt::Key_Tab);
    test::drainEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"show:Refresh", "hide"}));
    // The row made anew under the still pointer.
    delete b;
    // The new button has another message, so a tip from it would be recorded as "show:Again" and
    // not be mistaken for the old one.
    b = make(ZarizoButtonAnimationType::scale);
    b->setOptions(opts([](auto &o) { o.message = QStringLiteral("Again"); }));
    // Enters at the pointer's present place without a move event, which is the case of a widget
    // appearing under a pointer at rest.
    b->handleEnter(QCursor::pos());
    // The list is unchanged on two counts: the new button showed no tip, and deleting the old one
    // sent no second "hide", since its tip was already away.
    EXPECT_EQ(calls, (std::vector<std::string>{"show:Refresh", "hide"}));
    // The pointer moves on: the tip comes up on the next button it enters.
    QTest::mouseMove(window_.get(), QPoint(2, 2));
    QTest::mouseMove(b->surface(), b->surface()->rect().center());
    test::drainEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"show:Refresh", "hide", "show:Again"}));
    // Deleted while the recording presenter is still set and its vector alive, because a button
    // that goes with its tip up calls hide.
    delete b;
    setButtonTooltipPresenter({});
  }
}

// Style sizes are logical and widget sizes are zoomed. At 1.25 a 32 by 20 box becomes 40 by 25,
// and the side margins of 3 and 3 come to 7.5, expected as 8 whole pixels, which makes the full
// width 48.
TEST_F(ButtonTest, LogicalSizesFollowTheAppZoom) {
  struct Case {
    double zoom;
    QSize box;
    int outerWidth;
  } cases[] = {{1.0, {32, 20}, 32 + 6}, {1.25, {40, 25}, 40 + 8}, {2.0, {64, 40}, 64 + 12}};
  for (const auto &c : cases) {
    // Set before the button is built. Each button is a local of its pass and is gone before the
    // zoom changes again.
    setAppZoomFactor(c.zoom);
    ZarizoButtonStyle style;
    style.width = 32;
    style.height = 20;
    style.margin = EdgeInsets::only(3, 0, 3, 0);
    ZarizoButton b(style, ZarizoButtonAnimationType::scale);
    b.adjustSize();
    EXPECT_EQ(b.surface()->minimumSize(), c.box) << c.zoom;
    EXPECT_EQ(b.sizeHint().width(), c.outerWidth) << c.zoom;
  }
  // The zoom belongs to the whole application, so leaving it at 2 would double the sizes in the
  // tests that follow.
  setAppZoomFactor(1);
}

// Without a margin the button is its own box; with one the box is a
// widget inside it. A style that gains or loses its margin moves the
// content, which keeps showing, and the box still takes clicks and shows
// the hand, the margin never.
TEST_F(ButtonTest, TheBoxIsTheButtonUnlessAMarginSurroundsIt) {
  ZarizoButtonStyle plain;
  plain.width = 80;
  plain.height = 30;
  ZarizoButtonStyle margined = plain;
  margined.margin = EdgeInsets::all(5);
  const struct {
    const char *name;
    // The first style goes to the constructor and any later one through setStyle(), so a two-style
    // row tests the change from one structure to the other.
    std::vector<ZarizoButtonStyle> styles;
  } cases[] = {
      {"no margin", {plain}},
      {"margin", {margined}},
      {"margin given", {plain, margined}},
      {"margin taken away", {margined, plain}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // At its own size, outside any layout.
    auto *b = new ZarizoButton(c.styles.front(), ZarizoButtonAnimationType::scale, window_.get());
    b->setChild(new QLabel(QStringLiteral("Go")));
    b->adjustSize();
    b->show();
    test::drainEvents();
    int taps = 0;
    // Set before the style changes, so the clicks below also show that the callback outlives the
    // move between the two structures.
    b->setOnTap([&taps] { ++taps; });
    for (std::size_t i = 1; i < c.styles.size(); ++i)
      b->setStyle(c.styles[i]);
    b->adjustSize();
    test::drainEvents();
    const bool inMargin = c.styles.back().margin.has_value();
    EXPECT_EQ(b->surface() == b, !inMargin);
    EXPECT_EQ(b->findChildren<QWidget *>().size(), inMargin ? 2 : 1) << "the box and the label, or the label";
    ASSERT_NE(b->content(), nullptr);
    EXPECT_EQ(b->content()->parentWidget(), b->surface());
    EXPECT_TRUE(b->content()->isVisible());
    // In button coordinates: a margin of 5 puts the 80 by 30 box at (5, 5), while without one it
    // starts at the origin.
    EXPECT_EQ(b->boxGeometry(), QRectF(inMargin ? QRect(5, 5, 80, 30) : QRect(0, 0, 80, 30)));
    EXPECT_EQ(b->surface()->cursor().shape(), Qt::PointingHandCursor);
    if (inMargin) {
      EXPECT_NE(b->cursor().shape(), Qt::PointingHandCursor);
    }
    // A click in the box, then one in the margin (outside the box of a
    // button without one).
    QTest::mouseClick(b->surface(), Qt::LeftButton, {}, b->surface()->rect().center());
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(1, 1));
    // The point (1, 1) lies within the margin of 5, where the count stays at 1. Without a margin
    // it lies in the box and makes a second tap.
    EXPECT_EQ(taps, inMargin ? 1 : 2);
    delete b;
  }
}

// The option fires the tap-up callback without any input, once in the button's life. It is set
// before the first show, as is the callback that counts.
TEST_F(ButtonTest, AutoTriggerOnTapUpAfterFirstShow) {
  ZarizoButtonStyle style;
  style.width = 40;
  style.height = 20;
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale);
  int ups = 0;
  b->setOnTapUp([&](const TapUpDetails &d) {
    ++ups;
    // No pointer is behind this call, so the two positions are expected to be equal.
    EXPECT_EQ(d.globalPosition, d.localPosition);
  });
  b->setOptions(opts([](auto &o) { o.autoTriggerOnTapUpAtInit = true; }));
  window_->layout()->addWidget(b);
  b->show();
  clock_->advance(1);
  // Showing the button a second time must not fire again: the count is still 1 after more time has
  // passed.
  b->hide();
  b->show();
  clock_->advance(1);
  EXPECT_EQ(ups, 1);
}

} // namespace

namespace {

// Draws a widget over opaque white. The fill is needed because a new QImage of this kind starts
// with undefined pixels, and a shared ground makes faded or see-through parts comparable.
QImage rendered(QWidget *w) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  w->render(&image);
  return image;
}

// A drawn icon looks as the same icon would as the button's child widget:
// placed in the box the same way for each alignment (an odd room left
// over is split as a layout splits it), faded the same when disabled.
TEST_F(ButtonTest, ADrawnIconLooksAsTheSameIconAsAChildWidgetDoes) {
  const ControlIcon icon = ControlIcon::close();
  struct Case {
    const char *name;
    // Side lengths of the square box and of the icon. 24 and 16 leave 8, split as 4 and 4; 16 and
    // 11.2 leave 4.8, which cannot be split into equal whole pixels and so tests the rounding.
    double box, icon;
    std::optional<Qt::Alignment> alignment;
    bool enabled;
    bool margin;
  } cases[] = {
      {"centred, odd room", 16, 11.2, std::nullopt, true, false},
      {"centred, even room", 24, 16, std::nullopt, true, false},
      {"left and top", 20, 13, Qt::AlignLeft | Qt::AlignTop, true, false},
      {"right, vertically centred", 21, 12, Qt::AlignRight | Qt::AlignVCenter, true, false},
      {"disabled", 20, 14, std::nullopt, false, false},
      {"inside a margin", 20, 14, std::nullopt, true, true},
  };
  for (const Case &c : cases) {
    ZarizoButtonStyle style;
    style.width = c.box;
    style.height = c.box;
    style.alignment = c.alignment;
    if (c.margin)
      style.margin = EdgeInsets::all(3);
    // Both buttons get the same style and differ only in how the icon is given: as a child widget
    // here, drawn by the button itself below.
    auto *child = new ZarizoButton(style, ZarizoButtonAnimationType::none, window_.get());
    child->setChild(new IconView(icon, c.icon, Qt::black));
    auto *drawn = new ZarizoButton(style, ZarizoButtonAnimationType::none, window_.get());
    drawn->setIcon(icon, c.icon, Qt::black);
    for (ZarizoButton *b : {child, drawn}) {
      b->setButtonEnabled(c.enabled);
      window_->layout()->addWidget(b);
      b->show();
    }
    test::drainEvents();
    EXPECT_EQ(drawn->sizeHint(), child->sizeHint()) << c.name;
    // The pixel loop reads both images at the same coordinates, so unequal sizes have to stop the
    // test before it reads outside the second image.
    ASSERT_EQ(drawn->size(), child->size()) << c.name;
    const QImage a = rendered(child), b = rendered(drawn);
    int differing = 0, worst = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        // The distance between two pixels is their largest difference in red, green or blue. The
        // worst one decides the result; the number of differing pixels only goes into the failure
        // message.
        const int d = std::max(
            {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        differing += d > 0;
        worst = std::max(worst, d);
      }
    // Drawn once and copied, an icon may round a pixel's colour the other
    // way; a misplaced one differs by far more.
    EXPECT_LE(worst, 1) << c.name << ": " << differing << " pixels differ";
    delete child;
    delete drawn;
  }
}

// A bordered box looks as its fill and border drawn in place would, drawn
// again and again (from the copy of its first stroking): the outline in
// its place, width and colour.
TEST_F(ButtonTest, ABorderedBoxLooksAsItsShapeDrawnInPlace) {
  // The last two rows are equal on purpose: the second button asks for a border that an earlier
  // one has already drawn, so a copy kept between buttons is tested too.
  struct Case {
    const char *name;
    double width, height, radius, border;
    QColor borderColor;
    std::optional<QColor> fill;
  } cases[] = {
      {"a drop-down's outline", 180, 32, 6, 1, QColor(200, 200, 210), std::nullopt},
      {"a round one, filled", 30, 30, 15, 1, QColor(90, 90, 90), QColor(240, 240, 250)},
      {"a thick border, see-through", 64, 28, 8, 2.5, QColor(10, 120, 200, 160), std::nullopt},
      {"the same again", 64, 28, 8, 2.5, QColor(10, 120, 200, 160), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZarizoButtonStyle style;
    style.width = c.width;
    style.height = c.height;
    style.borderRadius = CornerRadii::circular(c.radius);
    style.border = BorderSide{c.borderColor, c.border};
    style.backgroundColor = c.fill;
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::none, window_.get());
    window_->layout()->addWidget(button);
    button->show();
    test::drainEvents();
    ASSERT_EQ(button->size(), QSize(int(c.width), int(c.height)));
    // Makes the picture in one of two ways at the same size and on the same white ground: with the
    // reference drawing written out here, or by the button itself.
    const auto shot = [&](bool inPlace) {
      QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      if (inPlace) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF rect(QPointF(0, 0), QSizeF(button->size()));
        const CornerRadii radii = CornerRadii::circular(c.radius);
        if (c.fill)
          p.fillPath(roundedRectPath(rect, radii), *c.fill);
        p.setPen(QPen(c.borderColor, c.border));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path is moved in by half the border to keep the
        // whole outline inside the box. With a border of 2.5, h is 1.25 and a 64 by 28 box gives a
        // path of 61.5 by 25.5, its radii deflated by the same 1.25.
        const double h = c.border / 2;
        p.drawPath(roundedRectPath(rect.adjusted(h, h, -h, -h), radii.deflated(h)));
      } else {
        // With only DrawChildren given, the window background is left out, so what shows around
        // and through the shape is the white fill, as in the reference.
        button->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
      }
      // The painter must let go of the image before the image is returned.
      p.end();
      return image;
    };
    const QImage expected = shot(true);
    // The second pass repeats the drawing with nothing changed, so a border taken from a stored
    // copy is held to the same reference as the first one.
    for (int again = 0; again < 2; ++again) {
      const QImage a = shot(false);
      int worst = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
          const QRgb p = a.pixel(x, y), q = expected.pixel(x, y);
          worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                            std::abs(qBlue(p) - qBlue(q))});
        }
      // Copied, an edge pixel may round its colour the other way; a
      // misplaced or missing outline differs by far more.
      EXPECT_LE(worst, 1) << "drawing " << again;
    }
    delete button;
  }
}

} // namespace
