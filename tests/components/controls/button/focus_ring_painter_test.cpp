// The keyboard's ring, as every control that holds the keys draws it: along
// the inside of its box, in the corners given, only while the keyboard is
// in use and the control has the focus, leaving the painter as it was.
#include "components/controls/button/focus_ring_painter.h"
#include "components/controls/keyboard/focus_ring.h"
#include "config/theme/theme_context.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

class FocusRingPainterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeContext::install();
    FocusRing::install();
    window_ = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window_.get());
    other_ = new QWidget(window_.get());
    control_ = new QWidget(window_.get());
    for (QWidget *w : {other_, control_}) {
      w->setFocusPolicy(Qt::StrongFocus);
      w->setFixedSize(60, 30);
      layout->addWidget(w);
    }
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    other_->setFocus();
    test::drainEvents();
  }
  // The ring of control_ painted alone on a clear image of its box's size.
  QImage painted(const CornerRadii &radii, double width, const QColor &colour, bool *drawn) const {
    QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(Qt::red, 5);
    p.setPen(pen);
    p.setBrush(Qt::green);
    *drawn = FocusRing::paint(p, control_, QRectF(image.rect()), radii, width, colour);
    EXPECT_EQ(p.pen(), pen) << "the painter is left as it was";
    EXPECT_EQ(p.brush(), QBrush(Qt::green));
    return image;
  }
  std::unique_ptr<QWidget> window_;
  QWidget *other_ = nullptr;
  QWidget *control_ = nullptr;
};

struct RingCase {
  const char *name;
  CornerRadii radii;
  double width;
  QColor colour;
  // Whether the top-left and the top-right corner pixels are inked.
  bool topLeftInked, topRightInked;
};

TEST_F(FocusRingPainterTest, TheRingRunsAlongTheInsideOfTheBoxInItsCorners) {
  const RingCase cases[] = {
      {"square corners", CornerRadii{}, 2, QColor(Qt::blue), true, true},
      {"round corners", CornerRadii::circular(8), 2, QColor(Qt::blue), false, false},
      {"rounded on the left only", CornerRadii{6, 0, 0, 6}, 2, QColor(Qt::blue), false, true},
      {"a wider ring", CornerRadii::circular(10), 4, QColor(Qt::blue), false, false},
      {"in the theme's primary when no colour is given", CornerRadii::circular(4), 2, QColor(), false, false},
  };
  control_->setFocus(Qt::TabFocusReason);
  test::drainEvents();
  ASSERT_TRUE(FocusRing::shownOn(control_));
  for (const RingCase &c : cases) {
    SCOPED_TRACE(c.name);
    bool drawn = false;
    const QImage image = painted(c.radii, c.width, c.colour, &drawn);
    EXPECT_TRUE(drawn);
    const QRgb ink = (c.colour.isValid() ? c.colour : ThemeContext::primary()).rgb();
    const int w = int(c.width);
    // Halfway along each side, the ring covers the outermost pixels whole,
    // as wide as it is, and nothing inside them.
    for (const QPoint &edge : {QPoint(0, 15), QPoint(59, 15), QPoint(30, 0), QPoint(30, 29)}) {
      EXPECT_EQ(image.pixelColor(edge).rgba(), QColor(ink).rgba()) << edge.x() << "," << edge.y();
    }
    EXPECT_EQ(image.pixelColor(w - 1, 15).rgba(), QColor(ink).rgba());
    EXPECT_EQ(image.pixelColor(w + 1, 15).alpha(), 0) << "inside the ring";
    EXPECT_EQ(image.pixelColor(30, 15).alpha(), 0) << "the middle";
    EXPECT_EQ(image.pixelColor(0, 0).alpha() > 0, c.topLeftInked);
    EXPECT_EQ(image.pixelColor(59, 0).alpha() > 0, c.topRightInked);
  }
}

// No ring on a control without the focus, nor on one a click gave it to.
TEST_F(FocusRingPainterTest, NothingIsPaintedWhileTheControlShowsNoRing) {
  for (const bool clicked : {false, true}) {
    SCOPED_TRACE(clicked ? "focused by a click" : "not focused");
    if (clicked) {
      QTest::mouseClick(control_, Qt::LeftButton);
      test::drainEvents();
      ASSERT_TRUE(control_->hasFocus());
    }
    bool drawn = true;
    const QImage image = painted(CornerRadii::circular(6), 2, QColor(Qt::blue), &drawn);
    EXPECT_FALSE(drawn);
    QImage clear(image.size(), image.format());
    clear.fill(Qt::transparent);
    EXPECT_EQ(image, clear);
  }
}

} // namespace
