/*
 * Presses the mouse at fixed window points and checks which buttons are tapped when their click
 * margins reach beyond their boxes. The fixture lets one detector fill the window, and buttons
 * with a margin become its targets. A press goes to whatever widget lies under the point, so a
 * press in a margin lands beside the button and the detector has to pass it on. Taps are logged in
 * order under the button's name, which lets a test tell one winner from two buttons fired in turn.
 * The app zoom is shared by all tests and is set back after each.
 */
#include "components/controls/button/extend_gesture_area.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/zoom/zoom_factor.h"
#include "support/virtual_clock.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Buttons placed at fixed window positions inside one detector.
class ExtendAreaTest : public ::testing::Test {
protected:
  // The detector covers the window exactly from (0, 0), so window points, button boxes and hitTest
  // points share one coordinate system.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    detector_ = new ExtendGestureAreaDetector(window_.get());
    detector_->setGeometry(0, 0, 400, 300);
    window_->show();
  }
  void TearDown() override { setAppZoomFactor(1); }
  // A button whose box sits at (x, y) with size w × h (pixels), with taps
  // logged under its name and the local press position recorded.
  ZarizoButton *place(const char *name, QWidget *parent, QRect box, std::optional<double> margin,
                      bool transparent = false) {
    // Without a margin the style's clickMargin stays unset. Such a button is not counted among the
    // detector's targets, as the last test shows with "plain".
    ZarizoButtonStyle style;
    if (margin)
      style.clickMargin = EdgeInsets::all(*margin);
    style.transparentHitTest = transparent;
    auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, parent ? parent : detector_);
    b->setOnTap([this, name] { log_.push_back(name); });
    b->setOnTapDown([this, name](const TapDownDetails &d) { downAt_[name] = d.localPosition; });
    b->setGeometry(box);
    b->show();
    return b;
  }
  void clickAt(QPoint windowPos) {
    // childAt gives null where no child lies, and the window then takes the press itself. The
    // point is mapped into the receiver because QTest expects local coordinates.
    QWidget *under = window_->childAt(windowPos);
    QWidget *target = under ? under : window_.get();
    const QPoint local = target->mapFrom(window_.get(), windowPos);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    QTest::mouseRelease(target, Qt::LeftButton, {}, local);
  }
  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> window_;
  ExtendGestureAreaDetector *detector_ = nullptr;
  std::vector<std::string> log_;
  std::map<std::string, QPointF> downAt_;
};

TEST_F(ExtendAreaTest, Arbitration) {
  // The small button starts at x = 100, so a margin of 8 begins at 92 and the press at 91 misses.
  // At zoom 1.25 the margin is 8 × 1.25 = 10 and begins at 90, so 89 misses.
  struct Case {
    const char *name;
    double zoom;
    QPoint click;
    std::vector<std::string> expected;
  } cases[] = {
      {"8 outside the left edge reaches the small button", 1.0, {92, 108}, {"small"}},
      {"9 outside does not", 1.0, {91, 108}, {}},
      {"inside the box", 1.0, {105, 105}, {"small"}},
      {"zoom 1.25 widens by 10", 1.25, {90, 108}, {"small"}},
      {"zoom 1.25, 11 outside does not", 1.25, {89, 108}, {}},
      {"overlap of siblings: first registered wins", 1.0, {200, 108}, {"left"}},
      {"sibling outside the overlap", 1.0, {215, 108}, {"right"}},
  };
  place("small", nullptr, {100, 100, 16, 16}, 8);
  // With the margin, "left" reaches from 172 to 204 and "right" from 198 to 230. A press at 200 is
  // in both, one at 215 only in "right".
  place("left", nullptr, {180, 100, 16, 16}, 8);
  place("right", nullptr, {206, 100, 16, 16}, 8);
  test::drainEvents();
  ASSERT_EQ(detector_->targetCount(), 3u);
  for (const auto &c : cases) {
    // The zoom changes after the buttons were placed, so the margin has to be scaled at the press
    // and not once at registration.
    setAppZoomFactor(c.zoom);
    log_.clear();
    downAt_.clear();
    clickAt(c.click);
    EXPECT_EQ(log_, c.expected) << c.name;
  }
  // A press in the margin is seen at the button's own top-left corner.
  setAppZoomFactor(1);
  // Relative to the box this press is at (-8, 8), yet the button is told (0, 0). The press at
  // (105, 106) inside the box keeps its true offset of (5, 6).
  clickAt({92, 108});
  EXPECT_EQ(downAt_["small"], QPointF(0, 0));
  clickAt({105, 106});
  EXPECT_EQ(downAt_["small"], QPointF(5, 6));
  // The same through the platform's window.
  log_.clear();
  ASSERT_NE(window_->windowHandle(), nullptr);
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, QPoint(92, 108));
  EXPECT_EQ(log_, (std::vector<std::string>{"small"}));
}

TEST_F(ExtendAreaTest, NestedButtonsAndTransparentRows) {
  ZarizoButton *row = place("row", nullptr, {50, 50, 200, 40}, 4);
  // In window coordinates the icon's box starts at (150, 60) and its margin at (142, 52), so the
  // press at (145, 68) is in the margin and also on the row.
  ZarizoButton *icon = place("icon", row->surface(), {100, 10, 16, 16}, 8);
  // Flush with the row's right edge: not nested.
  place("edge", row->surface(), {184, 10, 16, 16}, 0);
  test::drainEvents();
  struct Case {
    const char *name;
    bool transparent;
    QPoint click;
    std::vector<std::string> expected;
  } cases[] = {
      {"near the icon: the icon only", false, {145, 68}, {"icon"}},
      {"elsewhere on the row", false, {80, 70}, {"row"}},
      {"transparent row: icon first, then row", true, {145, 68}, {"icon", "row"}},
      {"transparent row away from the icon", true, {80, 70}, {"row"}},
  };
  ASSERT_EQ(detector_->targetCount(), 3u);
  EXPECT_EQ(detector_->hitTest(QPointF(145, 68), 1).best, icon->surface());
  for (const auto &c : cases) {
    ZarizoButtonStyle s = row->buttonStyle();
    s.transparentHitTest = c.transparent;
    row->setStyle(s);
    log_.clear();
    clickAt(c.click);
    EXPECT_EQ(log_, c.expected) << c.name;
  }
  // The edge button lies on the row's right edge: the row wins there.
  ZarizoButtonStyle s = row->buttonStyle();
  s.transparentHitTest = false;
  row->setStyle(s);
  log_.clear();
  // The point is inside both boxes: the edge button spans x from 234 to 250, where the row ends
  // too. Sharing that edge means it is not counted as nested, so it gets no precedence over the
  // row.
  const ExtendGestureHit hit = detector_->hitTest(QPointF(240, 68), 1);
  EXPECT_EQ(hit.best, row->surface());
  (void)icon;
}

TEST_F(ExtendAreaTest, DestroyedButtonsLeaveTheRegistryAndPlainClicksStillWork) {
  ZarizoButton *a = place("a", nullptr, {10, 10, 16, 16}, 8);
  ZarizoButton *plain = place("plain", nullptr, {300, 200, 40, 40}, std::nullopt);
  test::drainEvents();
  EXPECT_EQ(detector_->targetCount(), 1u);
  delete a;
  // The count falls as soon as the button is deleted, with no events run in between, so the
  // detector keeps no entry for a dead button.
  EXPECT_EQ(detector_->targetCount(), 0u);
  clickAt({310, 210});
  EXPECT_EQ(log_, (std::vector<std::string>{"plain"}));
  (void)plain;
}

} // namespace
