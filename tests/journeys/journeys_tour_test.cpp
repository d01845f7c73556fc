// A new user takes the guided tour, signed out on the sample data, in a real
// window: every one of its steps must show at its own place (a step whose
// place is missing is passed over by the shell, which hid the missing sample
// places before), and ending the tour early must leave nothing open.
#include "journey_world.h"

#include "components/controls/feature_tour/guide.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "features/common/sample/sample_state.h"
#include "features/common/tour/guide_step_entity.h"

namespace zarizo::test {
namespace {

class TourJourney : public Journey {
protected:
  static GuideHost *host() { return GuideHost::of(); }
  // A place is seen when some of it lies inside every box around it (a
  // place's own control covers it, so its unobscured region is empty).
  bool placeSeen(const QWidget *g) const {
    if (!g || !g->isVisible() || g->window() != window_.get())
      return false;
    QRect r(g->mapTo(window_.get(), QPoint()), g->size());
    for (const QWidget *p = g->parentWidget(); p; p = p->parentWidget())
      r &= QRect(p->mapTo(window_.get(), QPoint()), p->size());
    return r.width() > 4 && r.height() > 4;
  }
  // The tour place that shows the step of this key, when it shows.
  Guide *showingGuide(const QString &key) const {
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->key() == key && g->isShowing() && g->overlayEntry() && g->overlayEntry()->isVisible() &&
          placeSeen(g))
        return g;
    return nullptr;
  }
  // The step on screen: the host's active step, its place lit.
  bool stepShown(int index, const QString &key) const {
    GuideHost *h = host();
    return h && h->activeIndex() == index && h->activeKey() == key && showingGuide(key);
  }
  // Whether the lit hole of the step's layer lies on its place.
  bool litAtPlace(Guide *g) const {
    GuideOverlay *o = g->overlayEntry();
    const QRectF place(QPointF(o->mapFrom(window_.get(), g->mapTo(window_.get(), QPoint()))),
                       QSizeF(g->size()));
    const QRectF hole = o->target();
    return std::abs(hole.left() - place.left()) < 2 && std::abs(hole.top() - place.top()) < 2 &&
           std::abs(hole.width() - place.width()) < 2 && std::abs(hole.height() - place.height()) < 2;
  }
  // A point of the darkened window outside the step's hole, bubble,
  // pictures and close button: a click there goes on to the next step.
  QPoint darkSpot(Guide *g) const {
    GuideOverlay *o = g->overlayEntry();
    const auto free = [&](QPointF p) {
      if (o->target().adjusted(-8, -8, 8, 8).contains(p) ||
          o->bubbleRect().adjusted(-8, -8, 8, 8).contains(p) ||
          o->closeButtonRect().adjusted(-8, -8, 8, 8).contains(p))
        return false;
      for (const GuideOverlay::Copy &c : o->copies())
        if (c.rect.adjusted(-8, -8, 8, 8).contains(p))
          return false;
      return true;
    };
    for (int y = 60; y < o->height() - 20; y += 40)
      for (int x = 20; x < o->width() - 20; x += 40)
        if (free(QPointF(x, y)))
          return o->mapTo(window_.get(), QPoint(x, y));
    return {};
  }
  // Whatever the tour may have opened: a popup route, a task or event
  // popup, a quick view.
  bool nothingOpen() const {
    OverlayLayer *layer = OverlayLayer::main();
    return (!layer || !layer->topRoute()) && !byName(QStringLiteral("TaskSimpleCreateWidget")) &&
           !byName(QStringLiteral("CalenderSimpleCreateWidget")) &&
           !byName(QStringLiteral("LinkedQuickViewBox"));
  }
  bool anyStepShowing() const {
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->isShowing() && g->overlayEntry() && g->overlayEntry()->isVisible())
        return true;
    return false;
  }
  void startTour() {
    QWidget *start = nullptr;
    ASSERT_TRUE(waitFor([&] { return (start = byName(QStringLiteral("seeHowItWorks"))); }, 15000))
        << describe();
    click(start);
  }
  // What the tour places of a key are doing, for a failed expectation.
  std::string places(const QString &key) const {
    std::string out;
    for (Guide *g : window_->findChildren<Guide *>())
      if (g->key() == key)
        out += "place: showing " + std::to_string(g->isShowing()) + " enabled " +
               std::to_string(g->isTourEnabled()) + " layer " + std::to_string(bool(g->overlayEntry())) +
               " layer shown " + std::to_string(g->overlayEntry() && g->overlayEntry()->isVisible()) +
               " seen " + std::to_string(placeSeen(g)) + "\n";
    return out;
  }
  // Waits for step `index` to show at its place and looks at it.
  void expectStep(int index) {
    const QString key = guideTourKeys()[index];
    ASSERT_TRUE(waitFor([&] { return stepShown(index, key); }, 15000))
        << "step " << index + 1 << " " << key.toStdString() << " is not shown; the tour is at "
        << (host() && host()->activeKey() ? host()->activeKey()->toStdString() : std::string("none")) << "\n"
        << places(key) << describe();
    // The layer follows its place as the popup or page settles.
    ASSERT_TRUE(waitFor([&] { return showingGuide(key) && litAtPlace(showingGuide(key)); }))
        << key.toStdString();
    screenshot(QStringLiteral("tour-%1-%2").arg(index + 1, 2, 10, QLatin1Char('0')).arg(key));
    ASSERT_TRUE(stepShown(index, key)) << key.toStdString() << " went away on its own";
  }
  // The user goes on: Space, as the bubble offers, unless a text field has
  // the keys; then a click on the darkened window.
  void goOn(int index) {
    const QString key = guideTourKeys()[index];
    Guide *g = showingGuide(key);
    ASSERT_NE(g, nullptr);
    if (index % 2 == 0 && !Guide::textInputHasFocus()) {
      key_(Qt::Key_Space);
    } else {
      const QPoint at = darkSpot(g);
      ASSERT_FALSE(at.isNull());
      click(at);
    }
    const bool moved = waitFor([&] { return !host() || host()->activeIndex() != index; });
    if (!moved)
      screenshot(QStringLiteral("tour-stuck-") + key);
    ASSERT_TRUE(moved) << key.toStdString() << "\n" << places(key) << describe();
  }
  void key_(Qt::Key k) { key(k); }
  void walkTo(int index) {
    startTour();
    for (int i = 0; i < index; ++i) {
      expectStep(i);
      if (HasFatalFailure())
        return;
      goOn(i);
      if (HasFatalFailure())
        return;
    }
    expectStep(index);
  }
};

TEST_F(TourJourney, EveryStepOfTheTourShowsAtItsPlace) {
  const QStringList keys = guideTourKeys();
  ASSERT_EQ(keys.size(), 14);
  QStringList started;
  startTour();
  ASSERT_NE(host(), nullptr);
  // Every step the host starts, in order; one passed over would be started
  // and completed without ever being seen.
  QObject::connect(host(), &GuideHost::activeKeyChanged, window_.get(), [&] {
    if (host() && host()->activeKey() && (started.isEmpty() || started.back() != *host()->activeKey()))
      started << *host()->activeKey();
  });
  started << keys.front();
  for (int i = 0; i < keys.size(); ++i) {
    expectStep(i);
    ASSERT_FALSE(HasFatalFailure());
    goOn(i);
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_EQ(started, keys);
  EXPECT_FALSE(host()->isRunning());
  EXPECT_FALSE(isGuideOn().value().has_value());
  // The end of the tour asks the new user to sign in.
  EXPECT_TRUE(waitFor([&] { return OverlayLayer::main() && OverlayLayer::main()->topRoute(); }));
  screenshot(QStringLiteral("tour-end"));
}

// Ending the tour in the middle, by Escape or the close button, on the steps
// that opened a popup of their own.
// Each ending walks the tour from its first step, so each is a case of its
// own.
struct TourEnding {
  const char *step;
  bool closeButton;
};

class TourJourneyEnding : public TourJourney, public ::testing::WithParamInterface<TourEnding> {};

TEST_P(TourJourneyEnding, EndingTheTourEarlyLeavesNoPopupBehind) {
  const TourEnding c = GetParam();
  const int index = guideTourKeys().indexOf(QString::fromLatin1(c.step));
  ASSERT_GE(index, 0);
  walkTo(index);
  ASSERT_FALSE(HasFatalFailure());
  if (c.closeButton) {
    GuideOverlay *o = showingGuide(QString::fromLatin1(c.step))->overlayEntry();
    click(o->mapTo(window_.get(), o->closeButtonRect().center().toPoint()));
  } else {
    key(Qt::Key_Escape);
  }
  EXPECT_TRUE(waitFor([&] { return !host()->isRunning() && !anyStepShowing(); }))
      << "the tour goes on after " << (c.closeButton ? "the close button" : "Escape") << "\n"
      << describe();
  EXPECT_TRUE(waitFor([&] { return nothingOpen(); })) << describe();
  EXPECT_FALSE(isGuideOn().value().has_value());
  screenshot(QStringLiteral("tour-ended-at-") + QString::fromLatin1(c.step));
}

INSTANTIATE_TEST_SUITE_P(Steps, TourJourneyEnding,
                         ::testing::Values(TourEnding{"taskLinkedMailGuideKey", false},
                                           TourEnding{"taskLinkedMailDetailGuideKey", false},
                                           TourEnding{"taskLinkedChatGuideKey", true},
                                           TourEnding{"taskLinkedChatDetailGuideKey", false},
                                           TourEnding{"mailCreateTaskGuideKey", true}),
                         [](const ::testing::TestParamInfo<TourEnding> &info) {
                           return std::string(info.param.step);
                         });

} // namespace
} // namespace zarizo::test
