// The guided tour and the title bar it starts from, signed out in a real
// window: the first step's bubble and close button lie in the window's
// content, clear of the title bar's controls, at a large and a small window;
// the step answers the keys it offers and no others. The tour button's text
// follows the text size of the settings.
#include "journey_world.h"

#include "components/controls/feature_tour/guide.h"
#include "components/controls/feature_tour/guide_host.h"
#include "features/common/tour/guide_step_entity.h"

namespace zarizo::test {
namespace {

class TitleBarTourJourney : public Journey {
protected:
  static GuideHost *host() { return GuideHost::of(); }
  // The layer of the step on screen, once its place is laid out.
  GuideOverlay *shownStep() const {
    GuideHost *h = host();
    if (!h || !h->activeKey())
      return nullptr;
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->key() == *h->activeKey() && g->isShowing() && g->overlayEntry() &&
          g->overlayEntry()->isVisible() && !g->overlayEntry()->target().isEmpty())
        return g->overlayEntry();
    return nullptr;
  }
  void startTour() {
    QWidget *start = nullptr;
    ASSERT_TRUE(waitFor([&] { return (start = byName(QStringLiteral("seeHowItWorks"))); }, 15000))
        << describe();
    click(start);
    ASSERT_TRUE(waitFor([&] { return shownStep() != nullptr; }, 15000)) << describe();
    settle(300);
  }
  QWidget *tourButton() const { return byName(QStringLiteral("seeHowItWorks")); }
  // The text size a person picks in the settings (the buttons from the
  // smallest, 0, to the largest, 4).
  void chooseTextSize(int index) {
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
    settle(300);
    click(byName(QStringLiteral("general")));
    QWidget *size = nullptr;
    ASSERT_TRUE(waitFor([&] { return (size = byName(QStringLiteral("textSize%1").arg(index))) != nullptr; }))
        << describe();
    click(size);
    click(byName(QStringLiteral("preferenceClose")));
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();
    settle(300);
  }
  // In the step layer's coordinates.
  QRectF onLayer(const QWidget *w, const GuideOverlay *layer) const {
    return QRectF(QPointF(layer->mapFrom(window_.get(), w->mapTo(window_.get(), QPoint()))),
                  QSizeF(w->size()));
  }
};

struct WindowSize {
  int width, height;
};

class TourFirstStepPlace : public TitleBarTourJourney, public ::testing::WithParamInterface<WindowSize> {};

// The first step's bubble, at every point of its bounce, and its close
// button lie inside the window below the title bar, so none of the title
// bar's controls is covered.
TEST_P(TourFirstStepPlace, TheFirstStepKeepsClearOfTheTitleBar) {
  const WindowSize size = GetParam();
  window_->resize(size.width, size.height);
  ASSERT_TRUE(waitFor([&] { return window_->size() == QSize(size.width, size.height); }));
  settle(300);
  ASSERT_NO_FATAL_FAILURE(startTour());
  GuideOverlay *layer = shownStep();
  ASSERT_NE(layer, nullptr);
  const QString step = *host()->activeKey();
  screenshot(QStringLiteral("tour-first-step-%1x%2").arg(size.width).arg(size.height));
  QWidget *titleBar = byName(QStringLiteral("desktopTitleBar"));
  ASSERT_NE(titleBar, nullptr);
  const QRectF bar = onLayer(titleBar, layer);
  const QRectF content(QPointF(0, bar.bottom()), QPointF(layer->width(), layer->height()));
  const QRectF bubble = layer->bubbleRect();
  const QRectF highest = bubble.translated(0, layer->bounceReachUp());
  const QRectF lowest = bubble.translated(0, layer->bounceReachDown());
  const auto text = [](const QRectF &r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  };
  EXPECT_TRUE(content.contains(highest)) << step.toStdString() << ": the bubble at the top of its bounce "
                                         << text(highest) << " leaves the content " << text(content);
  EXPECT_TRUE(content.contains(lowest)) << step.toStdString() << ": the bubble at the bottom of its bounce "
                                        << text(lowest) << " leaves the content " << text(content);
  EXPECT_TRUE(content.contains(layer->closeButtonRect()))
      << "the close button " << text(layer->closeButtonRect()) << " is not in the content " << text(content);
  // Every control of the title bar stays uncovered.
  for (QWidget *control : titleBar->findChildren<QWidget *>()) {
    if (!control->isVisible() || control->parentWidget() != titleBar)
      continue;
    const QRectF at = onLayer(control, layer);
    SCOPED_TRACE(control->objectName().toStdString() + " " + text(at));
    EXPECT_FALSE(at.intersects(highest.united(lowest)));
    EXPECT_FALSE(at.intersects(layer->closeButtonRect()));
  }
  // The close button still ends the tour from where it is now.
  click(layer->mapTo(window_.get(), layer->closeButtonRect().center().toPoint()));
  EXPECT_TRUE(waitFor([&] { return !host()->isRunning(); })) << describe();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TourFirstStepPlace,
                         ::testing::Values(WindowSize{1440, 900}, WindowSize{1024, 700}),
                         [](const ::testing::TestParamInfo<WindowSize> &info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The text size a person picks in the settings reaches the tour button's
// text at once, as it reaches the other texts of the window, and the button
// grows to hold it whole; the default size brings the first look back.
TEST_F(TitleBarTourJourney, TheTourButtonFollowsTheTextSize) {
  QLabel *text = nullptr;
  ASSERT_TRUE(waitFor([&] { return (text = byName<QLabel>(QStringLiteral("seeHowItWorksText"))); }, 15000))
      << describe();
  QWidget *titleBar = byName(QStringLiteral("desktopTitleBar"));
  ASSERT_NE(titleBar, nullptr);
  const auto pixelSize = [&] { return QFontInfo(text->font()).pixelSize(); };
  const int plain = pixelSize();
  // The text sizes from the smallest (0) to the largest (4); 2 is the default.
  for (const int size : {4, 0, 2}) {
    SCOPED_TRACE("text size " + std::to_string(size));
    ASSERT_NO_FATAL_FAILURE(chooseTextSize(size));
    ASSERT_TRUE(waitFor([&] {
      return pixelSize() == QFontInfo(ThemeContext::bodyMedium().toFont(titleBar->font())).pixelSize();
    })) << "the text stays at "
        << pixelSize() << " px";
    if (size == 4) {
      EXPECT_GT(pixelSize(), plain);
    } else if (size == 0) {
      EXPECT_LT(pixelSize(), plain);
    } else {
      EXPECT_EQ(pixelSize(), plain);
    }
    // Whole: the label has the room its text asks for, inside the bar.
    EXPECT_TRUE(waitFor([&] { return text->width() >= text->sizeHint().width(); }))
        << text->width() << " < " << text->sizeHint().width();
    const QRect button(tourButton()->mapTo(titleBar, QPoint()), tourButton()->size());
    EXPECT_TRUE(titleBar->rect().contains(button));
    EXPECT_TRUE(QRect(QPoint(), tourButton()->size())
                    .contains(QRect(text->mapTo(tourButton(), QPoint()), text->size())));
    screenshot(QStringLiteral("title-bar-text-size-%1").arg(size));
  }
}

// A step goes on with Space and ends with Escape; Return and the arrow keys
// leave it where it is.
TEST_F(TitleBarTourJourney, AStepAnswersSpaceAndEscapeOnly) {
  ASSERT_NO_FATAL_FAILURE(startTour());
  struct Case {
    Qt::Key key;
    const char *name;
    bool movesOn;
  };
  const Case cases[] = {{Qt::Key_Return, "Return", false},
                        {Qt::Key_Enter, "Enter", false},
                        {Qt::Key_Right, "Right", false},
                        {Qt::Key_Down, "Down", false},
                        {Qt::Key_Space, "Space", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(waitFor([&] { return shownStep() != nullptr; }, 15000)) << describe();
    const std::optional<int> before = host()->activeIndex();
    key(c.key);
    if (c.movesOn) {
      EXPECT_TRUE(waitFor([&] { return host()->activeIndex() != before; })) << describe();
    } else {
      settle(600);
      EXPECT_EQ(host()->activeIndex(), before);
      EXPECT_TRUE(host()->isRunning());
    }
  }
  ASSERT_TRUE(waitFor([&] { return shownStep() != nullptr; }, 15000)) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !host()->isRunning(); })) << describe();
}

} // namespace
} // namespace zarizo::test
