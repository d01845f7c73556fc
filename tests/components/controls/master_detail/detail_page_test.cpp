/*
 * Checks a detail page on its own and inside a list-detail layout: which header parts its options
 * produce, how a refresh starts and ends, and what becomes of the widgets it is given. Most tests
 * fill a DetailPageOptions, move it into showPage and read the page back through its accessors.
 * The back button test instead lets a ListDetailLayout build the page, since closing needs a flow
 * around it. The refresh callbacks are handed a done function, so a test can hold it back and look
 * at the state in between.
 */
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "support/virtual_clock.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Drains the events after show, so that work posted while showing has run before the caller looks.
// Locals that the options' callbacks capture by reference must outlive the returned page.
std::unique_ptr<DetailPage> showPage(DetailPageOptions o) {
  auto page = std::make_unique<DetailPage>(std::move(o));
  page->resize(400, 300);
  page->show();
  test::drainEvents();
  return page;
}

TEST(DetailPage, HeaderAndLineFollowTheOptions) {
  struct Case {
    bool title, removeDivider, hideBack;
    bool header, line, back;
  } cases[] = {
      {false, false, false, false, false, false}, // nothing to show: no header and no line
      {true, false, false, true, true, true},
      {true, true, false, true, false, true},
      {true, false, true, true, true, false},
  };
  for (const Case &c : cases) {
    DetailPageOptions o;
    if (c.title)
      o.title = QStringLiteral("Thread");
    o.removeDivider = c.removeDivider;
    o.hideBackButton = c.hideBack;
    auto page = showPage(std::move(o));
    EXPECT_EQ(page->header() != nullptr, c.header);
    EXPECT_EQ(page->divider() != nullptr, c.line);
    EXPECT_EQ(page->backButton() != nullptr, c.back);
  }
}

TEST(DetailPage, BackButtonClosesTheFlowInBothLayouts) {
  // The breakpoint is 600, so 900 puts list and details side by side and 500 shows one pane at a
  // time. The click has to close exactly once either way.
  for (int width : {900, 500}) {
    int closes = 0;
    ListDetailLayoutOptions o;
    o.breakpoint = 600;
    o.masterWidth = 300;
    o.minWidth = 240;
    o.maxWidth = 440;
    o.onClose = [&closes] { ++closes; };
    ListDetailEntry e;
    e.id = QStringLiteral("a");
    e.builder = [](bool) { return new QLabel(QStringLiteral("A")); };
    e.detailsBuilder = [](QWidget *parent, bool, std::function<void()>) {
      DetailPageOptions page;
      page.title = QStringLiteral("A");
      return static_cast<QWidget *>(new DetailPage(std::move(page), parent));
    };
    o.items = {e};
    ListDetailLayout layout(std::move(o));
    layout.resize(width, 300);
    layout.show();
    layout.openDetails(QStringLiteral("a"));
    test::drainEvents();
    auto *page = qobject_cast<DetailPage *>(layout.detailsContent());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1) << width;
    EXPECT_EQ(layout.selectedItem(), nullptr);
  }
}

TEST(DetailPage, PullRefreshesUnlessTheOwnerIsLoading) {
  struct Case {
    bool loading, showLoading;
    bool starts;
  } cases[] = {
      {false, false, true}, {true, false, true}, {true, true, false}, // both: pulling does nothing
  };
  for (const Case &c : cases) {
    // Declared ahead of the page, so it is in force before the page is built and goes after it.
    // The notifiers lent by pointer below outlive the page in the same way.
    test::ScopedVirtualClock clock;
    ValueNotifier<bool> loading(false), showLoading(false);
    int refreshes = 0;
    std::function<void(bool)> finish;
    DetailPageOptions o;
    o.children = {new QLabel(QStringLiteral("one")), new QLabel(QStringLiteral("two"))};
    o.onRefresh = [&](std::function<void(bool)> done) {
      ++refreshes;
      finish = done;
    };
    o.loadingNotifier = &loading;
    o.showLoadingNotifier = &showLoading;
    auto page = showPage(std::move(o));
    loading.setValue(c.loading);
    showLoading.setValue(c.showLoading);
    EXPECT_EQ(page->pullToRefresh(), c.starts);
    EXPECT_EQ(refreshes, c.starts ? 1 : 0);
    if (!c.starts)
      continue;
    EXPECT_EQ(page->refreshState(), DetailPage::RefreshState::refreshing);
    EXPECT_FALSE(page->pullToRefresh()); // one refresh at a time
    // A failed refresh does not return to idle at once: the state stays failed until the clock has
    // moved on.
    finish(false);
    EXPECT_EQ(page->refreshState(), DetailPage::RefreshState::failed);
    clock->advance(300);
    EXPECT_EQ(page->refreshState(), DetailPage::RefreshState::idle);
  }
}

TEST(DetailPage, WheelPastTheTopPulls) {
  int refreshes = 0;
  DetailPageOptions o;
  o.children = {new QLabel(QStringLiteral("one"))};
  o.onRefresh = [&](std::function<void(bool)> done) {
    ++refreshes;
    done(true);
  };
  auto page = showPage(std::move(o));
  // An angle delta of 120 is one notch upwards, and the list already stands at its top. Two
  // notches still start only one refresh, though the callback answers at once.
  for (int i = 0; i < 2; ++i) {
    QWheelEvent wheel(QPointF(10, 10), page->list()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->list()->viewport(), &wheel);
  }
  EXPECT_EQ(refreshes, 1);
}

TEST(DetailPage, ChildReplacesTheList) {
  auto *child = new QLabel(QStringLiteral("whole body"));
  DetailPageOptions o;
  o.child = child;
  o.children = {new QLabel(QStringLiteral("unused"))};
  o.onRefresh = [](std::function<void(bool)>) { FAIL() << "no refresh without a list"; };
  auto page = showPage(std::move(o));
  EXPECT_EQ(page->list(), nullptr);
  EXPECT_FALSE(page->pullToRefresh());
  EXPECT_TRUE(child->isVisible());
}

TEST(DetailPage, ChildrenScrolledAwayAreKept) {
  DetailPageOptions o;
  // A QPointer turns null when its label is deleted, which lets the last loop tell a hidden child
  // from a destroyed one.
  std::vector<QPointer<QLabel>> labels;
  for (int i = 0; i < 100; ++i) {
    auto *label = new QLabel(QStringLiteral("line %1").arg(i));
    label->setFixedHeight(30);
    labels.emplace_back(label);
    o.children.push_back(label);
  }
  auto page = showPage(std::move(o));
  // The 100 rows are 3000 high in a page of 300, so this jump takes row 0 far out of view.
  page->list()->jumpTo(90);
  page->list()->jumpTo(0);
  test::drainEvents();
  for (const auto &label : labels)
    EXPECT_TRUE(label); // hidden while away, never destroyed
  EXPECT_EQ(page->list()->rowWidget(0), labels[0].data());
}

} // namespace
