/*
 * Drives a row that slides aside to uncover action buttons, with a virtual clock for the
 * animations. Tests set the offset directly, tap a button or the slid row, then read offset,
 * buttons and size. A tapped action gets a handler to call with a flag and a completion: false
 * slides the row back, true collapses it. Rows also talk through a shared event bus that delivers
 * later, so events have to be drained before another row's state is checked.
 */
#include "components/controls/swipe_action_cell/slide_action_row.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "support/virtual_clock.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

SlideAction action(const char *title, QColor color, double width,
                   std::function<void(SlideActionHandler)> onTap = {}) {
  SlideAction a;
  a.title = QString::fromLatin1(title);
  a.color = color;
  a.width = width;
  a.onTap = std::move(onTap);
  return a;
}

// Builds one shown cell of 400 x 60 whose row counts its clicks. The click handler holds `this`,
// so a fixture has to stay where it was constructed.
struct CellFixture {
  CellFixture(std::vector<SlideAction> leading, std::vector<SlideAction> trailing,
              const char *key = "mail1") {
    SlideActionRowOptions o;
    o.key = QString::fromLatin1(key);
    auto *row = new QPushButton(QStringLiteral("Mail row"));
    row->setFixedHeight(60);
    QObject::connect(row, &QPushButton::clicked, [this] { ++rowTaps; });
    o.child = row;
    o.leadingActions = std::move(leading);
    o.trailingActions = std::move(trailing);
    cell = std::make_unique<SlideActionRow>(std::move(o));
    cell->resize(400, 60);
    cell->show();
    test::drainEvents();
  }
  std::unique_ptr<SlideActionRow> cell;
  int rowTaps = 0;
};

TEST(SlideActionRow, OffsetDecidesWhatShowsAndWhoGetsThePointer) {
  // Negative offsets uncover the trailing side, positive ones the leading side. Up to a distance
  // of 20 the row keeps the pointer; beyond that the attribute checked below makes mouse events
  // pass it by.
  struct Case {
    double x;
    int buttons;
    bool rowTakesPointer;
  } cases[] = {
      {0, 0, true},                     // closed: nothing built over the row
      {-20, 2, true},                   // 20 still lets the row take the pointer
      {-21, 2, false},  {30, 1, false}, // the leading side's one action
      {-500, 2, false},                 // clamped to the side's width
  };
  for (const Case &c : cases) {
    test::ScopedVirtualClock clock;
    CellFixture f({action("Read", Qt::blue, 100)},
                  {action("Archive", Qt::green, 100), action("Trash", Qt::red, 100)});
    f.cell->setOffset(c.x);
    EXPECT_EQ(int(f.cell->buttons().size()), c.buttons) << c.x;
    EXPECT_EQ(f.cell->rowTakesPointer(), c.rowTakesPointer) << c.x;
    EXPECT_EQ(f.cell->child()->testAttribute(Qt::WA_TransparentForMouseEvents), !c.rowTakesPointer);
  }
}

TEST(SlideActionRow, ClosedCellPassesTapsToTheRow) {
  CellFixture f({}, {action("Trash", Qt::red, 100)});
  QTest::mouseClick(f.cell->child(), Qt::LeftButton);
  EXPECT_EQ(f.rowTaps, 1);
}

TEST(SlideActionRow, ButtonsShareTheUncoveredStrip) {
  CellFixture f({}, {action("Archive", Qt::green, 100), action("Trash", Qt::red, 300)});
  f.cell->setOffset(-200); // half of the 400 of actions
  // Action 0 lies on top, nearest the edge: it shows 200 x 100/400 = 50.
  auto buttons = f.cell->buttons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->index(), 0);
  EXPECT_DOUBLE_EQ(buttons[0]->leftEdge(), 400 - 50);
  // The strip runs from 200 to 400. Action 1 starts at its left end and is covered by action 0
  // from 350 on, which leaves it 200 x 300/400 = 150.
  EXPECT_DOUBLE_EQ(buttons[1]->leftEdge(), 400 - 200);
}

TEST(SlideActionRow, SideWithoutActionsShowsNothing) {
  CellFixture f({}, {action("Trash", Qt::red, 100)});
  f.cell->setOffset(80); // the leading side has no actions
  EXPECT_EQ(f.cell->currentOffset(), 0);
  EXPECT_TRUE(f.cell->buttons().empty());
}

TEST(SlideActionRow, TapOnTheSlidRowClosesIt) {
  test::ScopedVirtualClock clock;
  CellFixture f({}, {action("Trash", Qt::red, 100)});
  f.cell->setOffset(-100);
  // Where the pointer lands over the slid row (not on the button).
  QWidget *under = f.cell->childAt(QPoint(100, 30));
  ASSERT_NE(under, nullptr);
  ASSERT_NE(under, f.cell->child());
  QTest::mouseClick(under, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(f.rowTaps, 0);
  EXPECT_TRUE(f.cell->isClosing());
  clock->advance(400);
  EXPECT_EQ(f.cell->currentOffset(), 0);
  EXPECT_FALSE(f.cell->isClosing());
}

TEST(SlideActionRow, KeepingHandlerOfALoneActionCompletesAtOnce) {
  struct Case {
    int actions;
    bool doneBeforeSlideBack;
  } cases[] = {{1, true}, {2, false}};
  for (const Case &c : cases) {
    test::ScopedVirtualClock clock;
    bool done = false;
    // Passing false keeps the row. With one action the completion runs inside the tap; with two it
    // waits for the slide back, which is why the clock moves before the second check of `done`.
    auto keep = [&done](SlideActionHandler handler) { handler(false, [&done] { done = true; }); };
    std::vector<SlideAction> trailing{action("Archive", Qt::green, 100, keep)};
    if (c.actions == 2)
      trailing.push_back(action("Trash", Qt::red, 100, keep));
    CellFixture f({}, trailing);
    f.cell->setOffset(-100.0 * c.actions);
    f.cell->buttons()[0]->tap();
    EXPECT_EQ(done, c.doneBeforeSlideBack) << c.actions;
    clock->advance(400);
    EXPECT_TRUE(done);
    EXPECT_EQ(f.cell->currentOffset(), 0);
  }
}

TEST(SlideActionRow, RemovalBlocksEveryCellUntilItEnds) {
  test::ScopedVirtualClock clock;
  bool removed = false;
  auto remove = [&removed](SlideActionHandler handler) { handler(true, [&removed] { removed = true; }); };
  CellFixture a({}, {action("Trash", Qt::red, 100, remove)}, "a");
  CellFixture b({}, {action("Trash", Qt::red, 100)}, "b");
  a.cell->setOffset(-100);
  a.cell->buttons()[0]->tap();
  test::drainEvents(); // the bus delivers after the firing code
  EXPECT_TRUE(a.cell->ignoresPointer());
  EXPECT_TRUE(b.cell->ignoresPointer());
  // At 260 ms after the tap the row is part way through its collapse; the next 300 ms take it past
  // the end.
  clock->advance(60 + 200);
  EXPECT_GT(a.cell->sizeFactor(), 0);
  EXPECT_LT(a.cell->sizeFactor(), 1);
  EXPECT_EQ(a.cell->currentOffset(), -100); // held while collapsing
  clock->advance(300);
  test::drainEvents();
  EXPECT_TRUE(removed);
  EXPECT_EQ(a.cell->sizeFactor(), 0);
  EXPECT_EQ(a.cell->sizeHint().height(), 0);
  EXPECT_FALSE(b.cell->ignoresPointer());
}

TEST(SlideActionRow, CellDestroyedMidRemovalReleasesTheOthers) {
  test::ScopedVirtualClock clock;
  bool removed = false;
  auto remove = [&removed](SlideActionHandler handler) { handler(true, [&removed] { removed = true; }); };
  auto a = std::make_unique<CellFixture>(
      std::vector<SlideAction>{}, std::vector<SlideAction>{action("Trash", Qt::red, 100, remove)}, "a");
  CellFixture b({}, {action("Trash", Qt::red, 100)}, "b");
  a->cell->setOffset(-100);
  a->cell->buttons()[0]->tap();
  test::drainEvents();
  ASSERT_TRUE(b.cell->ignoresPointer());
  // The block was raised by a cell that can no longer finish its animation, so its destruction has
  // to lift it, or `b` would go on ignoring the pointer.
  a.reset(); // the list dropped the row before the animation ended
  test::drainEvents();
  EXPECT_FALSE(b.cell->ignoresPointer());
  // Runs past the time the animation would have ended, so that work left on the clock for the
  // destroyed cell would fire here.
  clock->advance(1000);
}

TEST(SlideActionRow, AnotherCellOpenedByTheUserClosesThisOne) {
  test::ScopedVirtualClock clock;
  CellFixture a({}, {action("Trash", Qt::red, 100)}, "a");
  a.cell->setOffset(-100);
  // A cell hears of its own opening over the bus too, and must compare keys so as not to close
  // itself.
  SlideActionHub::getInstance().events().fire(RowUserOpenedEvent{QStringLiteral("a")});
  test::drainEvents();
  EXPECT_FALSE(a.cell->isClosing()); // its own key
  SlideActionHub::getInstance().events().fire(RowUserOpenedEvent{QStringLiteral("b")});
  test::drainEvents();
  EXPECT_TRUE(a.cell->isClosing());
  clock->advance(400);
  EXPECT_EQ(a.cell->currentOffset(), 0);
}

TEST(SlideActionRow, RemovedRowClosesTheGapInAList) {
  test::ScopedVirtualClock clock;
  VirtualListView list;
  std::vector<QPointer<SlideActionRow>> cells;
  auto remove = [](SlideActionHandler handler) { handler(true, {}); };
  list.setRowFactory([&cells, remove](int index) {
    SlideActionRowOptions o;
    o.key = QStringLiteral("row%1").arg(index);
    auto *row = new QLabel(o.key);
    row->setFixedHeight(50);
    o.child = row;
    o.trailingActions = {action("Trash", Qt::red, 100, remove)};
    auto *cell = new SlideActionRow(std::move(o));
    // Grows to fit the index and never shrinks, so rows may be built in any order.
    cells.resize(std::max<std::size_t>(cells.size(), std::size_t(index) + 1));
    cells[std::size_t(index)] = cell;
    return cell;
  });
  list.setRowCount(3);
  list.resize(300, 400);
  list.show();
  test::drainEvents();
  ASSERT_EQ(list.rowRect(2).top(), 100);
  cells[1]->setOffset(-100);
  cells[1]->buttons()[0]->tap();
  clock->advance(60 + 400 + 16);
  test::drainEvents();
  // The collapsed row takes no height: the next one moved up into its place.
  EXPECT_EQ(list.rowRect(1).height(), 0);
  // The row count is still 3: the removed row stays in the list with height 0, and row 2 moves
  // from 100 to 50.
  EXPECT_EQ(list.rowWidget(2)->geometry().top(), 50);
}

TEST(SlideActionEvents, DeliversLaterAndOnlyToLiveListeners) {
  SlideActionEvents bus;
  int heard = 0;
  Subscription kept = bus.on<RowsBlockPointerEvent>([&heard](const RowsBlockPointerEvent &) { ++heard; });
  Subscription dropped =
      bus.on<RowsBlockPointerEvent>([&heard](const RowsBlockPointerEvent &) { heard += 100; });
  bus.fire(RowsBlockPointerEvent{true});
  bus.fire(RowPickedEvent{}); // another type: not heard
  EXPECT_EQ(heard, 0);
  // The event was fired while both were subscribed, but the cancel comes before delivery. Had the
  // second listener still been called, `heard` would be 101.
  dropped.cancel();
  test::drainEvents();
  EXPECT_EQ(heard, 1);
}

} // namespace
