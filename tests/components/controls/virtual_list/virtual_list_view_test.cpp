#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/virtual_list_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "support/virtual_clock.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace zarizo;

namespace {

// A list of `count` rows, each `height(i)` high, in a 300 x 400 viewport.
struct ListFixture {
  explicit ListFixture(
      int count, std::function<int(int)> height = [](int) { return 40; })
      : height_(height) {
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setEstimatedRowHeight(40);
    view.setRowFactory([this](int index) {
      ++built;
      auto *row = new QLabel(QString::number(index));
      row->setFixedHeight(height_(index));
      return row;
    });
    view.setRowCount(count);
    view.resize(300, 400);
    view.show();
    test::drainEvents();
  }
  std::function<int(int)> height_;
  VirtualListView view;
  int built = 0;
};

TEST(VirtualListView, BuildsOnlyTheRowsNearTheViewport) {
  ListFixture f(10'000);
  // 400 visible plus 240 of overscan below: 16 rows, not ten thousand.
  EXPECT_LE(f.view.builtRowCount(), 20);
  EXPECT_EQ(f.view.contentHeight(), 400'000);
  f.view.setScrollOffset(200'000);
  EXPECT_LE(f.view.builtRowCount(), 30);
  EXPECT_NE(f.view.rowWidget(5000), nullptr);
  EXPECT_EQ(f.view.rowWidget(10), nullptr);
}

// A row made anew while it holds the keyboard hands the keys to the row
// made in its place, to the control of the same name in it, whichever way
// the rows are made again.
TEST(VirtualListView, ARowMadeAnewKeepsTheKeys) {
  VirtualListView view;
  view.setRowFactory([](int index) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("row%1").arg(index));
    row->setFixedHeight(40);
    row->setFocusPolicy(Qt::TabFocus);
    auto *field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("field"));
    return row;
  });
  view.setRowCount(5);
  view.resize(300, 400);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  const struct {
    const char *name;
    bool inner;
    std::function<void()> remake;
  } cases[] = {
      {"one row", false, [&] { view.rebuildRow(2); }},
      {"every row", false, [&] { view.rebuildRows(); }},
      {"a splice", true,
       [&] {
         view.spliceRows({{2, 1, 1}});
       }},
      {"a new count", true, [&] { view.setRowCount(5); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget *row = view.rowWidget(2);
    ASSERT_NE(row, nullptr);
    QWidget *target = c.inner ? row->findChild<QWidget *>(QStringLiteral("field")) : row;
    target->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(target->hasFocus());
    QPointer<QWidget> old(row);
    c.remake();
    test::drainEvents();
    QWidget *now = view.rowWidget(2);
    ASSERT_NE(now, nullptr);
    ASSERT_NE(now, old.data()) << "the row was not made anew";
    EXPECT_EQ(QApplication::focusWidget(),
              c.inner ? now->findChild<QWidget *>(QStringLiteral("field")) : now);
  }
  // A list hidden as its rows go (a closing popup) gives them no keys.
  view.rowWidget(2)->setFocus(Qt::TabFocusReason);
  view.hide();
  view.rebuildRows();
  test::drainEvents();
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST(VirtualListView, ReportsTheVisibleRange) {
  struct Case {
    int offset;
    int first, last;
  } cases[] = {
      {0, 0, 9},   // exactly ten rows fit
      {20, 0, 10}, // half of row 0 and half of row 10
      {40, 1, 10},
      {399'600, 9990, 9999}, // the end
      {999'999, 9990, 9999}, // past the end: clamped
  };
  ListFixture f(10'000);
  for (const Case &c : cases) {
    f.view.setScrollOffset(c.offset);
    ASSERT_TRUE(f.view.visibleRange()) << c.offset;
    EXPECT_EQ(f.view.visibleRange()->first, c.first) << c.offset;
    EXPECT_EQ(f.view.visibleRange()->last, c.last) << c.offset;
  }
}

TEST(VirtualListView, JumpsToAnIndexWithAnAlignment) {
  struct Case {
    int index;
    double alignment;
    int top; // the row's top in the viewport
  } cases[] = {
      {500, 0, 0},                // at the top edge
      {500, 1, 360},              // bottom edge on the viewport's bottom
      {500, 0.5, 180}, {0, 1, 0}, // the first row cannot go lower than the start
      {9999, 0, 360},             // the last row cannot go higher than the end
  };
  ListFixture f(10'000);
  for (const Case &c : cases) {
    f.view.jumpTo(c.index, c.alignment);
    EXPECT_EQ(f.view.rowRect(c.index).top(), c.top) << c.index << " @ " << c.alignment;
    ASSERT_NE(f.view.rowWidget(c.index), nullptr);
    EXPECT_EQ(f.view.rowWidget(c.index)->geometry().top(), c.top);
  }
}

TEST(VirtualListView, MeasuresRowsOfDifferentHeights) {
  // Rows alternate 30 and 90 high; the estimate (40) is wrong for both.
  ListFixture f(1000, [](int i) { return i % 2 ? 90 : 30; });
  f.view.jumpTo(101, 0);
  EXPECT_EQ(f.view.rowRect(101).top(), 0);
  EXPECT_EQ(f.view.rowWidget(101)->height(), 90);
  EXPECT_EQ(f.view.rowWidget(102)->geometry().top(), 90);
  // The rows in view sit one below the other without gaps.
  for (int i = 101; i < 104; ++i)
    EXPECT_EQ(f.view.rowWidget(i)->geometry().bottom() + 1, f.view.rowWidget(i + 1)->geometry().top());
}

// The room kept round each row: the row's widget lies inside its place, its
// place is the widget's height and the insets, and a click in the room
// reaches the viewport, not a row. Set before or after the rows are built.
TEST(VirtualListView, KeepsTheRowInsetsRoundEachRow) {
  struct Case {
    const char *name;
    bool beforeRows;
    QMargins insets;
  };
  const Case cases[] = {
      {"set before the rows", true, QMargins(8, 2, 8, 2)},
      {"set once they are built", false, QMargins(8, 2, 8, 2)},
      {"uneven", false, QMargins(3, 5, 11, 1)},
      {"none", false, QMargins()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto f = std::make_unique<ListFixture>(0, [](int i) { return i % 2 ? 50 : 30; });
    if (c.beforeRows)
      f->view.setRowInsets(c.insets);
    f->view.setRowCount(20);
    test::drainEvents();
    if (!c.beforeRows)
      f->view.setRowInsets(c.insets);
    test::drainEvents();
    EXPECT_EQ(f->view.rowInsets(), c.insets);
    const int extra = c.insets.top() + c.insets.bottom();
    long long top = 0;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      QWidget *row = f->view.rowWidget(i);
      ASSERT_NE(row, nullptr);
      const int own = i % 2 ? 50 : 30;
      const QRect place = f->view.rowRect(i);
      EXPECT_EQ(place, QRect(0, int(top), 300, own + extra));
      EXPECT_EQ(row->geometry(), place.marginsRemoved(c.insets));
      if (c.insets.left() > 0) {
        EXPECT_EQ(f->view.viewport()->childAt(place.left(), place.center().y()), nullptr);
      }
      EXPECT_EQ(f->view.viewport()->childAt(place.center()), row);
      top += own + extra;
    }
  }
}

TEST(VirtualListView, ReportsTheEndOnceAndAgainAfterNewRows) {
  ListFixture f(100);
  QSignalSpy ends(&f.view, &VirtualListView::reachedEnd);
  f.view.setScrollOffset(1000);
  EXPECT_EQ(ends.count(), 0);
  f.view.setScrollOffset(f.view.maxScrollOffset());
  f.view.setScrollOffset(f.view.maxScrollOffset());
  EXPECT_EQ(ends.count(), 1);
  f.view.setRowCount(150); // more rows came: the end is away again
  f.view.setScrollOffset(f.view.maxScrollOffset());
  EXPECT_EQ(ends.count(), 2);
  // Same count again (a load that brought nothing) does not report again.
  f.view.setRowCount(150);
  EXPECT_EQ(ends.count(), 2);
}

// Splices change the rows the way setRowCount with the new data would, but
// a built row outside them keeps its widget at its new index.
TEST(VirtualListView, SplicesBuildOnlyTheRowsTheyTouch) {
  using Splice = VirtualListView::Splice;
  struct Case {
    const char *name;
    std::vector<Splice> splices;
    std::vector<int> rebuilt; // new indices built again (the rest are kept)
  } cases[] = {
      {"oneReplacedInPlace", {{3, 1, 1}}, {3}},
      {"twoReplacedApart", {{1, 1, 1}, {6, 1, 1}}, {1, 6}},
      {"insertedAtTheTop", {{0, 0, 1}}, {0}},
      {"removedInTheMiddle", {{4, 2, 0}}, {8, 9}}, // rows from below the band come in
      {"removedPastTheBand", {{60, 5, 0}}, {}},
      {"replacedByMore", {{2, 1, 3}}, {2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> model;
    for (int i = 0; i < 100; ++i)
      model.push_back(QStringLiteral("old %1").arg(i));
    VirtualListView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setEstimatedRowHeight(40);
    view.setOverscan(0);
    view.setRowFactory([&model](int index) {
      auto *row = new QLabel(model[std::size_t(index)]);
      row->setFixedHeight(40);
      return row;
    });
    view.setRowCount(int(model.size()));
    view.resize(300, 400);
    view.show();
    test::drainEvents();
    std::map<QString, QWidget *> before;
    for (int i = 0; i < int(model.size()); ++i)
      if (QWidget *row = view.rowWidget(i))
        before[static_cast<QLabel *>(row)->text()] = row;
    // The same splices applied to the model, last first.
    int fresh = 0;
    for (auto s = c.splices.rbegin(); s != c.splices.rend(); ++s) {
      model.erase(model.begin() + s->at, model.begin() + s->at + s->removed);
      std::vector<QString> added;
      for (int k = 0; k < s->inserted; ++k)
        added.push_back(QStringLiteral("new %1").arg(fresh++));
      model.insert(model.begin() + s->at, added.begin(), added.end());
    }
    view.spliceRows(c.splices);
    EXPECT_EQ(view.rowCount(), int(model.size()));
    EXPECT_EQ(view.contentHeight(), 40 * int(model.size()));
    std::vector<int> rebuilt;
    for (int i = 0; i < int(model.size()); ++i) {
      auto *row = static_cast<QLabel *>(view.rowWidget(i));
      if (!row)
        continue;
      EXPECT_EQ(row->text(), model[std::size_t(i)]);
      EXPECT_EQ(row->geometry().top(), 40 * i);
      const auto kept = before.find(row->text());
      if (kept == before.end() || kept->second != row)
        rebuilt.push_back(i);
    }
    EXPECT_EQ(rebuilt, c.rebuilt);
  }
}

TEST(VirtualListView, ReversedListStartsAtTheBottom) {
  ListFixture f(3);
  f.view.setReverse(true);
  EXPECT_EQ(f.view.rowWidget(0)->geometry().bottom(), 399);
  EXPECT_EQ(f.view.rowWidget(2)->geometry().top(), 400 - 120);
  EXPECT_EQ(f.view.indexAt(QPoint(10, 390)), 0);
}

// A reader reads the rows top to bottom as they show, whichever end row 0
// is drawn at.
TEST(VirtualListView, AReaderReadsTheRowsTopToBottom) {
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    ListFixture f(3);
    f.view.setReverse(reverse);
    test::drainEvents();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&f.view);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 3);
    std::vector<int> tops;
    for (int i = 0; i < 3; ++i) {
      QAccessibleInterface *row = list->child(i);
      ASSERT_TRUE(row);
      EXPECT_EQ(list->indexOfChild(row), i);
      tops.push_back(row->rect().top());
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << tops[0] << " " << tops[1] << " " << tops[2];
    EXPECT_EQ(list->child(0)->object(), f.view.rowWidget(reverse ? 2 : 0));
  }
}

// Every way the offset moves is reported once: a jump set by code, the
// scroll bar, and a jump back; a jump to where the list is reports nothing.
TEST(VirtualListView, ReportsEveryOffsetChange) {
  for (const bool reversed : {false, true}) {
    ListFixture f(100);
    f.view.setReverse(reversed);
    test::drainEvents();
    QSignalSpy spy(&f.view, &VirtualListView::scrollOffsetChanged);
    const auto bar = [&](int offset) {
      f.view.verticalScrollBar()->setValue(reversed ? f.view.maxScrollOffset() - offset : offset);
    };
    const struct {
      std::function<void()> act;
      int reported; // -1: nothing new
    } steps[] = {
        {[&] { f.view.setScrollOffset(300); }, 300},
        {[&] { f.view.setScrollOffset(300); }, -1},
        {[&] { bar(120); }, 120},
        {[&] { f.view.setScrollOffset(0); }, 0},
    };
    for (const auto &step : steps) {
      const qsizetype before = spy.size();
      step.act();
      if (step.reported < 0) {
        EXPECT_EQ(spy.size(), before) << reversed;
      } else {
        ASSERT_EQ(spy.size(), before + 1) << reversed << " " << step.reported;
        EXPECT_EQ(spy.last().at(0).toInt(), step.reported) << reversed;
      }
    }
  }
}

// The wheel moves the rows under a pointer that stays where it is: the row
// now under it is the hovered one, not the row that scrolled away.
TEST(VirtualListView, TheWheelHandsTheHoverToTheRowNowUnderThePointer) {
  ListFixture f(100);
  for (int i = 0; i < 6; ++i)
    if (QWidget *row = f.view.rowWidget(i))
      row->setAttribute(Qt::WA_Hover);
  QWindow *window = f.view.windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint at = f.view.viewport()->mapTo(&f.view, QPoint(150, 60)); // the middle of row 1
  QTest::mouseMove(window, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.rowWidget(1)->underMouse(); }));

  const QPointF local(150, 60);
  QWheelEvent wheel(local, f.view.viewport()->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // As the row passes it on to the list under it.
  QApplication::sendEvent(f.view.viewport(), &wheel);
  ASSERT_GT(f.view.scrollOffset(), 0);
  const int under = (60 + int(f.view.scrollOffset())) / 40;
  ASSERT_NE(under, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QWidget *row = f.view.rowWidget(under);
    return row && row->underMouse();
  })) << "row "
      << under;
  if (QWidget *old = f.view.rowWidget(1)) {
    EXPECT_FALSE(old->underMouse());
  }
}

TEST(VirtualListView, ControllerJumpsAnimatesAndHearsTheRange) {
  test::ScopedVirtualClock clock;
  ListFixture f(10'000);
  VirtualListController controller;
  f.view.setController(&controller);
  QSignalSpy ranges(&controller, &VirtualListController::visibleRangeChanged);
  controller.scrollTo(2000, 0, 200);
  EXPECT_TRUE(f.view.isAnimating());
  clock->advance(100);
  const int halfway = f.view.scrollOffset();
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 80'000);
  clock->advance(150);
  EXPECT_FALSE(f.view.isAnimating());
  EXPECT_EQ(controller.visibleRange()->first, 2000);
  EXPECT_GT(ranges.count(), 1);
}

TEST(VirtualListView, ControllerOutlivesItsList) {
  VirtualListController controller;
  {
    ListFixture f(10);
    f.view.setController(&controller);
    EXPECT_TRUE(controller.isAttached());
  }
  EXPECT_FALSE(controller.isAttached());
  EXPECT_FALSE(controller.visibleRange());
  controller.jumpTo(3); // nothing to move, nothing breaks
}

TEST(LoadMoreController, FollowsTheAnswers) {
  using S = LoadMoreController::State;
  struct Case {
    LoadOutcome outcome;
    S after;
    bool requestAgainStarts;
  } cases[] = {
      {LoadOutcome::more, S::idle, true},
      {LoadOutcome::noMore, S::noMore, false},
      {LoadOutcome::failed, S::failed, true},
  };
  for (const Case &c : cases) {
    LoadMoreController controller;
    QSignalSpy requests(&controller, &LoadMoreController::loadRequested);
    EXPECT_TRUE(controller.requestLoading());
    EXPECT_FALSE(controller.requestLoading()); // one at a time
    EXPECT_EQ(requests.count(), 1);
    controller.finish(c.outcome);
    EXPECT_EQ(controller.state(), c.after);
    controller.finish(LoadOutcome::more); // a late second answer changes nothing
    EXPECT_EQ(controller.state(), c.after);
    EXPECT_EQ(controller.requestLoading(), c.requestAgainStarts);
  }
}

} // namespace
