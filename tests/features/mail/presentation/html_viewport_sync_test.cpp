#include "viewer_fixture.h"

#include "config/core/global_notifiers.h"
#include "support/event_wait.h"
#include <QApplication>
#include <QClipboard>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace zarizo;
using namespace zarizo::test;

namespace {

struct MeasureCase {
  const char *name;
  QString content;
  int outerOffset; // where the outer scroll is moved once the page shows
  double height;   // content box height
  double top;      // web view's top inside the box
  double scale;    // fit-to-width factor
};

QString tallDiv(int height, int width = 0) {
  return QStringLiteral("<div style=\"height:%1px;%2\"></div>")
      .arg(height)
      .arg(width ? QStringLiteral("width:%1px").arg(width) : QString());
}

// A page past the 2 MB a data address could carry.
QString bigPage() {
  return tallDiv(4000) + QStringLiteral("<div style=\"display:none\">") +
         QString(3 * 1024 * 1024 / 8, QLatin1Char('x'))
             .replace(QStringLiteral("xxxxxxxx"), QStringLiteral("mail    ")) +
         QStringLiteral("</div>");
}

void PrintTo(const MeasureCase &c, std::ostream *os) {
  *os << c.name;
}

class Measuring : public ViewerTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(Measuring, BoxAndWebViewFollowThePage) {
  const MeasureCase &c = GetParam();
  HtmlViewportSync *view = makeView(page(c.content));
  ASSERT_TRUE(waitShown(view)) << c.name;
  scroll_->verticalScrollBar()->setValue(c.outerOffset);
  test::runFor(100);
  EXPECT_NEAR(view->contentHeight(), c.height, 1.0) << c.name;
  EXPECT_NEAR(view->height(), c.height, 1.0) << c.name << ": the outer scroll reserves the box";
  EXPECT_NEAR(view->lastScale(), c.scale, 0.01) << c.name;
  EXPECT_NEAR(view->top(), c.top, 1.0) << c.name;
  EXPECT_NEAR(view->contentView()->widget()->y(), c.top, 1.0) << c.name;
  EXPECT_LE(view->contentView()->widget()->height(), 700) << c.name << ": never taller than the viewport";
  // The page inside the web view is scrolled to the part the box shows.
  EXPECT_NEAR(eval(view, QStringLiteral("document.scrollingElement.scrollTop")).toDouble() / c.scale, c.top,
              2.0)
      << c.name;
  const double zoom = eval(view, QStringLiteral("parseFloat(document.body.style.zoom)")).toDouble();
  EXPECT_NEAR(zoom, 1 / c.scale, 0.001) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pages, Measuring,
                         ::testing::Values(
                             // As high as the mail, not as the web view.
                             MeasureCase{"short_mail", tallDiv(120), 0, 120, 0, 1},
                             MeasureCase{"tall_mail_scrolled", tallDiv(10000), 5000, 10000, 5000, 1},
                             MeasureCase{"tall_mail_at_end", tallDiv(10000), 20000, 10000, 9300, 1},
                             MeasureCase{"wide_page", tallDiv(3000, 900), 0, 2000, 0, 1.5},
                             MeasureCase{"page_over_2mb", bigPage(), 1000, 4000, 1000, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ReplaceCase {
  const char *name;
  int newHeight;
  bool resetWhileLoading; // the host jumped to the top meanwhile
  int offsetAfter;
};

void PrintTo(const ReplaceCase &c, std::ostream *os) {
  *os << c.name;
}

class Replacing : public ViewerTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replacing, KeepsTheOuterOffset) {
  const ReplaceCase &c = GetParam();
  HtmlViewportSync *view = makeView(page(tallDiv(10000)));
  ASSERT_TRUE(waitShown(view));
  scroll_->verticalScrollBar()->setValue(1200);
  test::runFor(50);
  view->setDocument(page(tallDiv(c.newHeight)));
  EXPECT_FALSE(view->shown());
  EXPECT_GE(view->contentHeight(), 700) << "the box keeps at least the viewport while the page loads";
  if (c.resetWhileLoading)
    scroll_->verticalScrollBar()->setValue(0);
  ASSERT_TRUE(waitShown(view)) << c.name;
  EXPECT_NEAR(view->contentHeight(), c.newHeight, 1.0) << c.name;
  EXPECT_EQ(scroll_->verticalScrollBar()->value(), c.offsetAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pages, Replacing,
                         ::testing::Values(ReplaceCase{"longer_page", 5000, false, 1200},
                                           ReplaceCase{"longer_page_after_jump", 5000, true, 1200},
                                           ReplaceCase{"shorter_than_offset_after_jump", 1500, true, 800}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ViewerTest, PinchZoomGrowsTheBoxAndBackRestoresIt) {
  HtmlViewportSync *view = makeView(page(tallDiv(1000)));
  ASSERT_TRUE(waitShown(view));
  ASSERT_NEAR(view->contentHeight(), 1000, 1.0);
  view->setPinchZoom(2);
  ASSERT_TRUE(test::waitUntil([&] { return view->contentWidth() > 1100; }, 5000));
  EXPECT_NEAR(view->contentWidth(), 1200, 1.0);
  EXPECT_NEAR(view->contentHeight(), 2000, 1.0);
  test::runFor(200);
  EXPECT_NEAR(eval(view, QStringLiteral("parseFloat(document.body.style.zoom)")).toDouble(), 2, 0.001);
  view->setPinchZoom(1);
  ASSERT_TRUE(test::waitUntil([&] { return view->contentWidth() < 601; }, 5000));
  EXPECT_NEAR(view->contentHeight(), 1000, 1.0);
}

// A touchpad pinch over the page zooms the box, not the page on its own.
TEST_F(ViewerTest, APinchOverThePageZoomsTheBox) {
  HtmlViewportSync *view = makeView(page(tallDiv(1000)));
  ASSERT_TRUE(waitShown(view));
  QWidget *input = inputWidget(view);
  ASSERT_NE(input, nullptr);
  auto send = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(50, 50),
                              QPointF(50, 50), input->mapToGlobal(QPointF(50, 50)), value, QPointF());
    QCoreApplication::sendEvent(input, &event);
  };
  send(Qt::BeginNativeGesture, 0);
  send(Qt::ZoomNativeGesture, 0.25);
  send(Qt::ZoomNativeGesture, 0.2); // 1.25 x 1.2 = 1.5
  send(Qt::EndNativeGesture, 0);
  EXPECT_NEAR(view->zoom(), 1.5, 0.001);
  ASSERT_TRUE(test::waitUntil([&] { return view->contentWidth() > 850; }, 5000));
  EXPECT_NEAR(view->contentHeight(), 1500, 1.0);
}

TEST_F(ViewerTest, CopyTakesTheSelectionOnlyForCtrlCInItsTab) {
  struct Case {
    const char *name;
    Qt::KeyboardModifiers modifiers;
    TabType currentTab;
    bool copies;
  };
  const Case cases[] = {{"ctrl_c", Qt::ControlModifier, TabType::mail, true},
                        {"ctrl_shift_c", Qt::ControlModifier | Qt::ShiftModifier, TabType::mail, false},
                        {"plain_c", Qt::NoModifier, TabType::mail, false},
                        {"other_tab", Qt::ControlModifier, TabType::home, false}};
  HtmlViewportSync *view = makeView(page(QStringLiteral("<p>Quarterly numbers</p>")));
  ASSERT_TRUE(waitShown(view));
  eval(view, QStringLiteral("var r = document.createRange(); r.selectNodeContents(document.body);"
                            "getSelection().removeAllRanges(); getSelection().addRange(r); 1"));
  const TabType before = tabNotifier().value();
  for (const Case &c : cases) {
    QApplication::clipboard()->setText(QStringLiteral("-"));
    tabNotifier().setValue(c.currentTab);
    QTest::keyClick(view, Qt::Key_C, c.modifiers);
    if (c.copies)
      EXPECT_TRUE(test::waitUntil(
          [] { return QApplication::clipboard()->text().trimmed() == QStringLiteral("Quarterly numbers"); },
          5000))
          << c.name;
    else {
      test::runFor(300);
      EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("-")) << c.name;
    }
  }
  tabNotifier().setValue(before);
}

TEST_F(ViewerTest, ABlankInstanceLoadsNothingAndShowsNoCover) {
  HtmlViewportSync *view = makeView(HtmlViewportSync::blankDocument);
  test::runFor(500);
  EXPECT_FALSE(view->shown());
  EXPECT_TRUE(view->isBlank());
  view->setDocument(page(tallDiv(1500)));
  ASSERT_TRUE(waitShown(view)) << "the instance made in advance takes its first page";
  EXPECT_NEAR(view->contentHeight(), 1500, 1.0);
}

} // namespace

namespace {

// The page never scrolls itself: a wheel over it moves the thread.
TEST_F(ViewerTest, AWheelOverThePageScrollsTheOuterView) {
  HtmlViewportSync *view = makeView(page(QStringLiteral("<div style=\"height:5000px\">text</div>")));
  ASSERT_TRUE(waitShown(view));
  QWidget *input = inputWidget(view);
  ASSERT_NE(input, nullptr);
  const QPoint at(100, 100);
  QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(input, &wheel);
  EXPECT_TRUE(test::waitUntil([&] { return scroll_->verticalScrollBar()->value() > 0; }, 5000));
  EXPECT_EQ(eval(view, QStringLiteral("document.scrollingElement.scrollTop")).toInt(),
            scroll_->verticalScrollBar()->value())
      << "the page follows the outer scroll";
}

} // namespace
