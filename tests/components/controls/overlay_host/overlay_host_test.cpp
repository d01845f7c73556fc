/*
 * Exercises what is drawn above a window: hosts found by name, a control that pins an entry to its
 * own place, and routes stacked in the main layer. The fixture shows a window and makes it the
 * main context before each test body runs. Some effects come only with a later frame or with
 * deferred deletion, so the tests drain events or flush deletes at chosen points, and the checks
 * before and after such a call tell immediate effects from delayed ones.
 */
#include "components/controls/overlay_host/fixed_overlay_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "support/virtual_clock.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// deleteLater needs the deferred-delete pass, which the plain drain skips.
void flushDeletes() {
  test::drainEvents();
  // The null receiver covers all objects with a pending deleteLater in this thread, so a QPointer
  // read afterwards tells whether its object was really given up.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class OverlayHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(900, 600);
    window_.show();
    Utils::setMainContext(&window_);
  }
  void TearDown() override {
    // The context is cleared while window_ still exists, because the fixture's members are
    // destroyed only after TearDown.
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  FixedOverlayHost *host(const QString &name, QRect geometry) {
    // window_ is the parent, so a host that a test does not delete goes with the window.
    auto *h = new FixedOverlayHost(new QWidget, name, &window_);
    h->setGeometry(geometry);
    h->show();
    return h;
  }
  // The widget has no parent yet. If no overlay takes it over, the test has to delete it.
  static QWidget *entry() {
    auto *w = new QWidget;
    w->setGeometry(0, 0, 40, 20);
    return w;
  }
  QWidget window_;
};

TEST_F(OverlayHostTest, NamedHostsKeepSeparateOverlays) {
  FixedOverlayHost *list = host(QStringLiteral("channelList"), {0, 0, 300, 600});
  FixedOverlayHost *thread = host(QStringLiteral("thread"), {300, 40, 600, 560});
  QWidget *indicator = entry();
  FixedOverlayHost::insert(QStringLiteral("channelList"), indicator);
  EXPECT_EQ(indicator->parentWidget(), list->overlay());
  // The second host must stay empty: an insert that ignored the name would show up here.
  EXPECT_TRUE(thread->overlay()->findChildren<QWidget *>().isEmpty());
  EXPECT_EQ(FixedOverlayHost::getOverlayKey(QStringLiteral("thread")), thread->overlay());
  EXPECT_EQ(FixedOverlayHost::getOverlayKey(QStringLiteral("nobody")), nullptr);
  // The overlay can be looked up at once, but its offset has no value until a frame has passed.
  EXPECT_FALSE(FixedOverlayHost::getStackOffset(QStringLiteral("thread")));
  test::drainEvents(); // the offset is recorded after the first frame
  // The offset is the host's top left corner in the window, as set by the geometry above.
  EXPECT_EQ(FixedOverlayHost::getStackOffset(QStringLiteral("thread")), QPoint(300, 40));
  delete list;
  delete thread;
}

TEST_F(OverlayHostTest, ReplacedEntriesStayTheirOwnersAndTheHostLeavesNothing) {
  const QString name = QStringLiteral("replies");
  FixedOverlayHost *h = host(name, {0, 0, 900, 600});
  test::drainEvents();
  // QPointer turns null when its widget is destroyed, so both owners' claims can be checked after
  // the host is gone.
  QPointer<QWidget> first = entry();
  QPointer<QWidget> second = entry();
  FixedOverlayHost::insert(name, first);
  // This replaces the record under the name, not the widget: the first one stays visible but is no
  // longer deleted along with the host.
  FixedOverlayHost::insert(name, second);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(FixedOverlayHost::recordedEntry(name), second.data());
  delete h;
  flushDeletes();
  EXPECT_TRUE(second.isNull()) << "the recorded entry goes with its host";
  ASSERT_FALSE(first.isNull()) << "the earlier one is its owner's";
  EXPECT_FALSE(first->isVisible());
  delete first.data();
  EXPECT_FALSE(FixedOverlayHost::getStackOffset(name));
  EXPECT_EQ(FixedOverlayHost::recordedEntry(name), nullptr);
  EXPECT_TRUE(FixedOverlayHost::isRegistered(name)) << "the name stays registered";
  // Registration and a live overlay are separate things: the name is still known while its key is
  // null again.
  EXPECT_EQ(FixedOverlayHost::getOverlayKey(name), nullptr);
  // An entry under a name without a live host is recorded, shown nowhere.
  QWidget *orphan = entry();
  FixedOverlayHost::insert(name, orphan);
  // With no overlay to become its parent, the widget stays parentless and is deleted by the test.
  EXPECT_EQ(orphan->parentWidget(), nullptr);
  delete orphan;
}

TEST_F(OverlayHostTest, PinnedOverlayFollowsItsFlagAndItsAnchor) {
  int builds = 0;
  QRectF lastRect;
  auto *anchor = new QWidget;
  // The builder gets the overlay to use as parent, the control's rectangle and the entry of the
  // previous build, if there is one. Handing previous back keeps a single widget across rebuilds.
  auto *pinned = new PinnedOverlay(
      true,
      [&](QWidget *overlay, const QRectF &rect, const QPointF &, QWidget *previous) -> QWidget * {
        ++builds;
        lastRect = rect;
        QWidget *w = previous ? previous : new QWidget(overlay);
        w->setGeometry(rect.toRect());
        return w;
      },
      anchor, nullptr, &window_);
  pinned->setGeometry(100, 200, 50, 30);
  pinned->show();
  EXPECT_EQ(pinned->entry(), nullptr) << "shown after the first frame";
  test::drainEvents();
  ASSERT_NE(pinned->entry(), nullptr);
  EXPECT_EQ(pinned->entry()->parentWidget(), OverlayLayer::main());
  EXPECT_EQ(lastRect, QRectF(100, 200, 50, 30));

  QPointer<QWidget> firstEntry = pinned->entry();
  pinned->setShowOverlay(false);
  flushDeletes();
  EXPECT_EQ(pinned->entry(), nullptr);
  // Clearing the flag destroys the widget instead of hiding it, so there is nothing left to reuse
  // when the flag is set again.
  EXPECT_TRUE(firstEntry.isNull());
  pinned->setShowOverlay(true);
  test::drainEvents();
  ASSERT_NE(pinned->entry(), nullptr) << "a new entry";

  // Off screen, the entry shows nothing instead of failing.
  pinned->hide();
  test::drainEvents();
  // Hiding the control, unlike clearing the flag, keeps the entry object; only its visibility
  // changes.
  EXPECT_FALSE(pinned->entry()->isVisible());
  QPointer<QWidget> last = pinned->entry();
  // The builder refers to locals of this test, so the control must not live on until window_ is
  // destroyed.
  delete pinned;
  flushDeletes();
  EXPECT_TRUE(last.isNull()) << "the entry goes with its control";
}

TEST_F(OverlayHostTest, RoutesCloseOnceTopFirst) {
  OverlayLayer *layer = OverlayLayer::main();
  auto *lower = new OverlayRoute(layer);
  auto *upper = new OverlayRoute(layer);
  layer->addEntry(lower);
  layer->addEntry(upper);
  QSignalSpy lowerDone(lower, &OverlayRoute::finished);
  QSignalSpy upperDone(upper, &OverlayRoute::finished);
  QWidget *popped = nullptr;
  OverlayRoute::setOnRoutePopped([&](QWidget *route) { popped = route; });
  // The order of adding decides: upper went in last and is therefore on top.
  EXPECT_EQ(layer->topRoute(), upper);
  EXPECT_TRUE(layer->maybePop(7));
  EXPECT_EQ(upperDone.count(), 1);
  EXPECT_EQ(upperDone.at(0).at(0).toInt(), 7);
  EXPECT_EQ(popped, upper);
  // No deferred deletion has run since the pop, so the pointer can still be used. The second
  // result, 8, must be dropped without another signal.
  upper->closeWith(8);
  EXPECT_EQ(upperDone.count(), 1) << "a route closes once";
  EXPECT_EQ(layer->topRoute(), lower);
  EXPECT_TRUE(layer->maybePop());
  // Two routes allow two pops; the third call finds none and returns false.
  EXPECT_FALSE(layer->maybePop());
  EXPECT_EQ(lowerDone.count(), 1);
  // The callback is shared by all routes and writes to a local of this test, so it must be removed
  // before that local goes away.
  OverlayRoute::setOnRoutePopped(nullptr);
}

// A popup closed while it holds the keyboard gives it back to the control
// that had it; when that control is gone (its row was rebuilt), nobody
// gets it, not the window's first control, which would show a focus ring
// as though Tab had been pressed.
TEST_F(OverlayHostTest, AClosedPopupGivesTheFocusBackOrToNobody) {
  for (const bool openerStays : {true, false}) {
    SCOPED_TRACE(openerStays ? "the opener stays" : "the opener is gone");
    auto *first = new QPushButton(QStringLiteral("Home"), &window_);
    first->setGeometry(0, 0, 80, 30);
    first->show();
    auto *opener = new QLineEdit(&window_);
    opener->setGeometry(100, 0, 80, 30);
    opener->show();
    window_.activateWindow();
    // Widgets get the keyboard only in an active window; without the wait the focus checks could
    // fail for reasons unrelated to the popup.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    opener->setFocus();
    ASSERT_TRUE(opener->hasFocus());
    OverlayLayer *layer = OverlayLayer::main();
    auto *route = new OverlayRoute(layer);
    route->setFocusPolicy(Qt::StrongFocus);
    layer->addEntry(route);
    route->setFocus();
    ASSERT_TRUE(route->hasFocus());
    // The opener has to go while the route holds the focus, so that closing finds the former owner
    // already destroyed.
    if (!openerStays)
      delete opener;
    route->closeWith({});
    EXPECT_FALSE(first->hasFocus());
    if (openerStays) {
      EXPECT_TRUE(opener->hasFocus());
    }
    // The window is emptied between the rounds, so that the next round's button is again its first
    // control.
    flushDeletes();
    delete first;
    if (openerStays)
      delete opener;
  }
}

// A widget that counts the pointer's arrivals, as a hovered row does.
class HoverCounter : public QWidget {
public:
  using QWidget::QWidget;
  // Never reset, so the expected values below are totals since the widget was made.
  int entered = 0;

protected:
  void enterEvent(QEnterEvent *) override { ++entered; }
};

// The pointer moves under a popup that covers the window; as the popup
// closes, the widget now under the still pointer is entered, whether the
// layer keeps another entry elsewhere (its mask shrinks) or none (it hides).
TEST_F(OverlayHostTest, AClosedPopupHandsTheStillPointerToTheWidgetUnderIt) {
  for (const bool otherEntry : {true, false}) {
    SCOPED_TRACE(otherEntry ? "another entry stays" : "the popup was the only entry");
    auto *left = new HoverCounter(&window_);
    left->setGeometry(0, 100, 300, 100);
    auto *right = new HoverCounter(&window_);
    right->setGeometry(400, 100, 300, 100);
    left->show();
    right->show();
    QWindow *handle = window_.windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(handle));
    QTest::mouseMove(handle, QPoint(150, 150));
    test::drainEvents();
    ASSERT_EQ(left->entered, 1);
    OverlayLayer *layer = OverlayLayer::main();
    QPointer<QWidget> toast;
    if (otherEntry) {
      toast = new QWidget;
      toast->setGeometry(700, 500, 150, 40);
      layer->addEntry(toast);
    }
    auto *route = new OverlayRoute(layer);
    route->setGeometry(layer->rect());
    layer->addEntry(route);
    test::drainEvents();
    // Both points lie within right, which spans x 400 to 699 and y 100 to 199, so only the route
    // above keeps it from being entered.
    QTest::mouseMove(handle, QPoint(550, 160));
    QTest::mouseMove(handle, QPoint(550, 150));
    test::drainEvents();
    EXPECT_EQ(right->entered, 0) << "the popup covers it";
    // No mouse move follows, so the enter event expected below has to come from the closing
    // itself.
    route->closeWith({});
    flushDeletes();
    test::drainEvents();
    EXPECT_EQ(right->entered, 1) << "the widget under the pointer was not entered";
    EXPECT_TRUE(right->underMouse());
    EXPECT_EQ(left->entered, 1);
    // Null in the round without another entry, which delete accepts.
    delete toast;
    delete left;
    delete right;
    flushDeletes();
  }
}

} // namespace
