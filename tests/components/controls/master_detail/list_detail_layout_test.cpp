/*
 * Drives a list-detail layout from outside, through its public calls, clicks, drags and resizes,
 * and checks the panes, the selection and the callbacks that result. The tests start from
 * baseOptions, which ties the owner's callbacks to a local Flow, and then compare the widgets with
 * what was recorded there. The breakpoint is 600 throughout, so the width given to the layout
 * decides between two panes and one. Rows are 40 high and the layout is 400 high, so ten rows fit
 * and the scrolling tests can work with exact numbers.
 */
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/master_detail/resizable_pair.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/virtual_list_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "support/virtual_clock.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// What the layout told its owner during one test. The callbacks made by baseOptions hold it by
// reference, so it has to be declared before the layout and outlive it.
struct Flow {
  std::vector<QString> opened, selects;
  int closes = 0;
  int loads = 0;
  std::vector<bool> selectedFlags;
};

// Makes entries with the ids row0 to row(count - 1). Both builders store the flag they were called
// with as a dynamic property on the label, so a test can read later how a widget was built.
std::vector<ListDetailEntry> rows(int count, bool withDetails = true) {
  std::vector<ListDetailEntry> items;
  for (int i = 0; i < count; ++i) {
    ListDetailEntry e;
    e.id = QStringLiteral("row%1").arg(i);
    e.builder = [i](bool selected) {
      auto *label = new QLabel(QStringLiteral("Row %1").arg(i));
      // The fixed height equals estimatedRowHeight in baseOptions, so a position worked out from
      // the estimate is also the real one: row n starts at 40 * n.
      label->setFixedHeight(40);
      label->setProperty("selected", selected);
      return label;
    };
    if (withDetails)
      e.detailsBuilder = [i](QWidget *parent, bool isPage, std::function<void()>) {
        auto *page = new QLabel(QStringLiteral("Details %1%2").arg(i).arg(isPage ? " page" : ""), parent);
        page->setProperty("isPage", isPage);
        return static_cast<QWidget *>(page);
      };
    items.push_back(e);
  }
  return items;
}

// Options that suit most tests: the list starts at 300 wide, between the bounds 240 and 440, and
// has no space above row 0. A test changes single fields before it passes the result on.
ListDetailLayoutOptions baseOptions(Flow &flow, int count = 20) {
  ListDetailLayoutOptions o;
  o.items = rows(count);
  o.breakpoint = 600;
  o.masterWidth = 300;
  o.minWidth = 240;
  o.maxWidth = 440;
  o.masterTopSpace = 0;
  o.estimatedRowHeight = 40;
  o.onSelect = [&flow](const QString &id) { flow.selects.push_back(id); };
  o.onOpened = [&flow](const QString &id) { flow.opened.push_back(id); };
  o.onClose = [&flow] { ++flow.closes; };
  return o;
}

// The default size is side by side, as 800 is above the breakpoint. Events are drained before
// returning, so what the layout leaves for after its first frame, such as opening initialIndex, is
// already done.
std::unique_ptr<ListDetailLayout> show(ListDetailLayoutOptions o, QSize size = {800, 400}) {
  auto layout = std::make_unique<ListDetailLayout>(std::move(o));
  layout->resize(size);
  layout->show();
  test::drainEvents();
  return layout;
}

// Returns false both for a row that is built unselected and for one that has no widget, so a false
// result alone does not show that the row exists.
bool rowShowsSelected(ListDetailLayout &layout, int index) {
  QWidget *row = layout.list()->rowWidget(index);
  return row && row->property("selected").toBool();
}

TEST(ListDetailLayout, BreakpointDecidesWhichPanesShow) {
  struct Case {
    int width;
    bool open;
    bool sideBySide, master, details;
  } cases[] = {
      {600, false, true, true, true},   // exactly the breakpoint: side by side
      {599, false, false, true, false}, // one less: one pane
      {599, true, false, false, true},  // an open row replaces the list
      {900, true, true, true, true},
  };
  for (const Case &c : cases) {
    Flow flow;
    auto layout = show(baseOptions(flow), QSize(c.width, 400));
    // No events are drained after opening, so the panes must already be right when openDetails
    // returns.
    if (c.open)
      layout->openDetails(QStringLiteral("row3"));
    EXPECT_EQ(layout->sideBySide(), c.sideBySide) << c.width;
    EXPECT_EQ(layout->masterPane()->isVisible(), c.master) << c.width;
    EXPECT_EQ(layout->detailsArea()->isVisible(), c.details) << c.width;
  }
}

TEST(ListDetailLayout, DetailsKnowWhetherTheyStandBesideTheList) {
  Flow flow;
  auto layout = show(baseOptions(flow), QSize(800, 400));
  layout->openDetails(QStringLiteral("row2"));
  EXPECT_FALSE(layout->detailsContent()->property("isPage").toBool());
  // The details learn where they stand in two ways: by the flag given to their builder and by the
  // scope looked up from their widget. The two must agree here and again after the resize.
  auto scope = ListDetailLayoutScope::of(layout->detailsContent());
  ASSERT_TRUE(scope);
  EXPECT_TRUE(scope->inFlow);
  EXPECT_TRUE(scope->sideBySide);
  EXPECT_TRUE(rowShowsSelected(*layout, 2));

  layout->resize(500, 400); // narrower: the details become a page
  test::drainEvents();
  // The property is set only while the details are built, so its new value shows that the resize
  // built them again. The content is therefore asked for anew instead of being kept in a variable.
  EXPECT_TRUE(layout->detailsContent()->property("isPage").toBool());
  EXPECT_FALSE(ListDetailLayoutScope::of(layout->detailsContent())->sideBySide);
  EXPECT_FALSE(rowShowsSelected(*layout, 2)); // no row shows selected in one pane

  // In one pane the list was hidden by the details, so closing from inside them has to bring it
  // back and give it the focus.
  ListDetailLayoutScope::of(layout->detailsContent())->closeDetails();
  EXPECT_EQ(flow.closes, 1);
  EXPECT_TRUE(layout->masterPane()->isVisible());
  EXPECT_EQ(layout->focus(), Focus::master);
  // The scope belongs to the details side; looked up from the list, there is none.
  EXPECT_FALSE(ListDetailLayoutScope::of(layout->masterPane()));
}

TEST(ListDetailLayout, SelectNextAndPrevWalkTheRows) {
  enum Step { next, prev };
  struct Case {
    std::optional<int> start;
    Step step;
    std::optional<int> selected; // after the step
    bool returnsId;
  } cases[] = {
      {std::nullopt, next, 1, true}, // from nothing, the first step lands on index 1
      {1, prev, 0, true},
      {0, prev, 0, false},   // before the first: nothing
      {19, next, 19, false}, // after the last: nothing
      {5, next, 6, true},
  };
  for (const Case &c : cases) {
    Flow flow;
    auto layout = show(baseOptions(flow));
    if (c.start)
      layout->openDetails(QStringLiteral("row%1").arg(*c.start));
    // Both calls return the id of the row they moved to, or nothing when there is no row in that
    // direction. At the ends the selection stays as it was: with 20 rows, a step on from 19 leaves
    // 19 selected.
    const auto id = c.step == next ? layout->selectNext() : layout->selectPrev();
    EXPECT_EQ(id.has_value(), c.returnsId);
    ASSERT_TRUE(layout->selectedIndex());
    EXPECT_EQ(*layout->selectedIndex(), *c.selected);
    if (id) {
      EXPECT_EQ(*id, QStringLiteral("row%1").arg(*c.selected));
    }
  }
}

TEST(ListDetailLayout, SelectNextBringsTheRowIntoView) {
  Flow flow;
  auto layout = show(baseOptions(flow, 200)); // 10 rows fit
  // Row 8 stands at 320 to 359, inside the 400 that are in view, and row 9 at 360 to 399 just fits
  // below it.
  layout->openDetails(QStringLiteral("row8"));
  layout->selectNext(); // row 9 is the last visible: the list moves it to the bottom edge
  auto range = layout->list()->visibleRange();
  EXPECT_EQ(range->last, 9);
  layout->selectNext();
  range = layout->list()->visibleRange();
  EXPECT_EQ(range->last, 10);
  // Row 10 starts at 400 in the list. Scrolled by 40 it stands at 360 to 399, and 399 is the last
  // pixel row of a list 400 high.
  EXPECT_EQ(layout->list()->rowRect(10).bottom(), 399);
  layout->openDetails(QStringLiteral("row2"));
  layout->selectPrev(); // row 1 is the first visible: it comes in whole at the top edge
  // Row 1 starts at 40 in the list, so a top of 0 means a scroll offset of exactly 40.
  EXPECT_EQ(layout->list()->rowRect(1).top(), 0);
  // Without changing the selection, the neighbours' ids.
  EXPECT_EQ(layout->nextItemId(QStringLiteral("row2")), QStringLiteral("row3"));
  // There is no neighbour before the first row, after the last one, or for an id that is not in
  // the list.
  EXPECT_EQ(layout->prevItemId(QStringLiteral("row0")), std::nullopt);
  EXPECT_EQ(layout->prevItemId(QStringLiteral("nope")), std::nullopt);
  EXPECT_EQ(layout->nextItemId(QStringLiteral("row199")), std::nullopt);
  // Still row 1, where selectPrev left it: asking for neighbours must not move the selection.
  EXPECT_EQ(*layout->selectedIndex(), 1);
}

TEST(ListDetailLayout, OpenDetailsOfAnUnknownIdChangesNothing) {
  Flow flow;
  auto layout = show(baseOptions(flow));
  layout->openDetails(QStringLiteral("row1"));
  // The two callbacks differ here: onSelect hears of the request even though it fails, while
  // onOpened does not. An owner cannot take onSelect as proof that the selection changed.
  EXPECT_FALSE(layout->openDetails(QStringLiteral("missing")));
  EXPECT_EQ(flow.selects.back(), QStringLiteral("missing")); // told all the same
  EXPECT_EQ(flow.opened.back(), QStringLiteral("row1"));
  EXPECT_EQ(layout->selectedItem()->id, QStringLiteral("row1"));
}

TEST(ListDetailLayout, DividerDragStaysWithinTheBounds) {
  // The first two rows pull past a bound and must stop at it, the third ends between the bounds,
  // and the last has no room to move at all.
  struct Case {
    double masterWidth, minWidth, maxWidth;
    bool resizable;
    int dragTo;
    int expected;
  } cases[] = {
      {300, 240, 440, true, 500, 440},
      {300, 240, 440, true, 100, 240},
      {300, 240, 440, true, 350, 350},
      {180, 180, 180, false, 300, 180}, // fixed and not resizable
  };
  for (const Case &c : cases) {
    Flow flow;
    std::vector<double> resized;
    ListDetailLayoutOptions o = baseOptions(flow);
    o.masterWidth = c.masterWidth;
    o.minWidth = c.minWidth;
    o.maxWidth = c.maxWidth;
    o.resizable = c.resizable;
    o.onResize = [&resized](double w) { resized.push_back(w); };
    auto layout = show(std::move(o), QSize(1000, 400));
    EXPECT_EQ(layout->masterPane()->width(), int(c.masterWidth));
    // A real drag on the divider: press at its line, move, release.
    QWidget *divider = layout->pair()->divider();
    // The press lands on the left edge of a band 2 wide in the middle of the divider; a divider 12
    // wide would be grabbed at 5.
    const int bandLeft = (divider->width() - 2) / 2;
    const QPoint grab(bandLeft, 10);
    QTest::mousePress(divider, Qt::LeftButton, {}, grab);
    // The distance is counted from the starting width: dragTo 500 moves by 200 from 300 and is
    // held at 440, dragTo 100 moves by -200 and is held at 240. The event names no button as its
    // cause but carries the left one as held, which is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(c.dragTo - int(c.masterWidth), 0)),
                     divider->mapToGlobal(QPointF(grab + QPoint(c.dragTo - int(c.masterWidth), 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &move);
    // The grab point is in the divider's own coordinates, and the divider goes along with the edge
    // of the pane, so the release falls on it wherever the drag has left it.
    QTest::mouseRelease(divider, Qt::LeftButton, {}, grab);
    EXPECT_EQ(layout->masterPane()->width(), c.expected) << c.dragTo;
    // When the width changed, the last report must be the bounded width and not the one the mouse
    // asked for: 440, not 500. The fixed pane must report nothing.
    if (c.resizable && c.expected != int(c.masterWidth)) {
      ASSERT_FALSE(resized.empty());
      EXPECT_EQ(resized.back(), c.expected);
    } else {
      EXPECT_TRUE(resized.empty());
    }
  }
}

TEST(ListDetailLayout, LoadMoreAnswersDecideTheFooter) {
  using S = LoadMoreController::State;
  // Each answer the owner can give, with the state it must lead to. The empty answer stands for an
  // owner that has not replied yet.
  struct Case {
    std::optional<LoadOutcome> answer;
    S after;
  } cases[] = {
      {LoadOutcome::more, S::idle},
      {LoadOutcome::noMore, S::noMore},
      {LoadOutcome::failed, S::failed},
      {std::nullopt, S::loading}, // still waiting
  };
  for (const Case &c : cases) {
    Flow flow;
    // Keeps the layout's done function, so the test can answer after it has counted the request.
    std::function<void(LoadOutcome)> pending;
    ListDetailLayoutOptions o = baseOptions(flow, 50);
    o.loadMore = [&](std::function<void(LoadOutcome)> done) {
      ++flow.loads;
      pending = done;
    };
    auto layout = show(std::move(o));
    // The 50 rows are 2000 high and only 400 are in view, so the end is far off and showing must
    // not load anything.
    EXPECT_EQ(flow.loads, 0);
    // Row 48 is the last but one, which leaves the step onto row 49 for selectNext.
    layout->openDetails(QStringLiteral("row48"));
    layout->selectNext(); // onto the last row: more rows are asked for
    // One request in total: reaching the end by the step and by the scroll it causes must not ask
    // twice.
    EXPECT_EQ(flow.loads, 1);
    if (c.answer)
      pending(*c.answer);
    // The options name no refreshController here, so this one comes from the layout itself.
    EXPECT_EQ(layout->refreshController()->state(), c.after);
  }
}

TEST(ListDetailLayout, ScrollingToTheEndAsksForMore) {
  Flow flow;
  ListDetailLayoutOptions o = baseOptions(flow, 100);
  // Collects the done functions, so its size is the number of requests and each one can be
  // answered by its own index.
  std::vector<std::function<void(LoadOutcome)>> answers;
  o.loadMore = [&](std::function<void(LoadOutcome)> done) { answers.push_back(done); };
  auto layout = show(std::move(o));
  // The 100 rows are 4000 high, so the end is reached at an offset of about 3600, and 2000 is well
  // short of it.
  layout->list()->setScrollOffset(2000);
  EXPECT_TRUE(answers.empty());
  layout->list()->setScrollOffset(layout->list()->maxScrollOffset());
  ASSERT_EQ(answers.size(), 1u);
  // The rows are added before the answer is given. With 150 rows the list is 6000 high, so the old
  // offset is no longer its end, and the next request comes with the jump below.
  layout->setItems(rows(150)); // the owner appends a page
  answers[0](LoadOutcome::more);
  layout->list()->setScrollOffset(layout->list()->maxScrollOffset());
  EXPECT_EQ(answers.size(), 2u);
  answers[1](LoadOutcome::noMore);
  // Neither setting the items again nor a trip to the top and back to the end may lift noMore.
  layout->setItems(rows(150));
  layout->list()->setScrollOffset(0);
  layout->list()->setScrollOffset(layout->list()->maxScrollOffset());
  EXPECT_EQ(answers.size(), 2u); // the end was reached for good
}

TEST(ListDetailLayout, AnswerAfterTheLayoutIsGoneIsDropped) {
  Flow flow;
  std::function<void(LoadOutcome)> pending;
  // Declared before the layout that borrows it, so that it is still there after the layout has
  // been destroyed.
  LoadMoreController owners;
  // Five rows are 200 high and leave half of the list empty. The end is in view from the start, so
  // the request is made during show and pending is already set below.
  ListDetailLayoutOptions o = baseOptions(flow, 5);
  o.refreshController = &owners;
  o.loadMore = [&](std::function<void(LoadOutcome)> done) { pending = done; };
  auto layout = show(std::move(o));
  ASSERT_TRUE(pending);
  layout.reset();
  // The done function outlives the layout it came from. A late call must do nothing at all, not
  // even pass the answer on: the lent controller stays at loading although the answer was noMore.
  pending(LoadOutcome::noMore); // nothing to crash into
  // The owner's controller was lent, never taken: it is still here.
  EXPECT_EQ(owners.state(), LoadMoreController::State::loading);
}

TEST(ListDetailLayout, OwnersControllersSurviveTheLayout) {
  Flow flow;
  auto list = std::make_unique<VirtualListController>();
  // Turns null if anyone deletes the controller, so it shows whether the layout took what it was
  // only lent.
  QPointer<VirtualListController> guard(list.get());
  {
    ListDetailLayoutOptions o = baseOptions(flow);
    o.listController = list.get();
    auto layout = show(std::move(o));
    EXPECT_TRUE(list->isAttached());
    EXPECT_EQ(list->visibleRange()->first, 0);
  }
  EXPECT_TRUE(guard);
  // The controller must also have let go of the list, or it would still point at a view that no
  // longer exists.
  EXPECT_FALSE(list->isAttached());
}

TEST(ListDetailLayout, AutoReselectOpensTheRowThatTakesThePlace) {
  // Without row5 the rows behind it move up, so row6 takes index 5 and is opened. Row9 is the last
  // of ten, so nothing takes index 9 and there is no fall back to row8.
  struct Case {
    int selected;
    std::optional<QString> afterDelete; // none: the placeholder shows
  } cases[] = {
      {5, QStringLiteral("row6")},
      {9, std::nullopt},
  };
  for (const Case &c : cases) {
    Flow flow;
    ListDetailLayoutOptions o = baseOptions(flow, 10);
    o.autoReselect = true;
    auto *placeholder = new QLabel(QStringLiteral("Nothing selected"));
    o.placeholder = placeholder;
    auto layout = show(std::move(o));
    layout->openDetails(QStringLiteral("row%1").arg(c.selected));
    auto items = rows(10);
    items.erase(items.begin() + c.selected);
    layout->setItems(items);
    test::drainEvents();
    if (c.afterDelete) {
      EXPECT_EQ(layout->selectedItem()->id, *c.afterDelete);
      // The details builder sets no object name, so it is the layout that names the details after
      // the id of their row.
      EXPECT_EQ(layout->detailsContent()->objectName(), *c.afterDelete);
    } else {
      EXPECT_EQ(layout->detailsContent(), placeholder);
    }
  }
}

// Splices keep the selection on its row wherever the rows before it go, and
// a selected row spliced away gives its place to the row that takes it.
TEST(ListDetailLayout, SplicedItemsKeepTheSelectionOnItsRow) {
  // Borrows the details builder of row0 and replaces the id and the row builder. The details of an
  // inserted row therefore read like those of row0, and the checks have to go by id and not by
  // text.
  const auto entry = [](const QString &id) {
    ListDetailEntry e = rows(1).front();
    e.id = id;
    e.builder = [id](bool) {
      auto *label = new QLabel(id);
      label->setFixedHeight(40);
      return label;
    };
    return e;
  };
  // The removed rows are taken out from index at, and the inserted ones go in at that same index.
  // In removedAbove this drops row2 and row3, so row5 moves from index 5 to 3. In
  // selectedReplaced, swap takes index 5 from row5 itself.
  struct Case {
    const char *name;
    int at, removed;
    std::vector<QString> inserted;
    QString selectedAfter;
    QString nextAfter; // what selectNext opens then
  } cases[] = {
      {"insertedAbove", 0, 0, {"new"}, "row5", "row6"},
      {"removedAbove", 2, 2, {}, "row5", "row6"},
      {"replacedBelow", 7, 1, {"other"}, "row5", "row6"},
      {"selectedReplaced", 5, 1, {"swap"}, "swap", "row6"},
      // The open row moves to the top with the rows above it: the next row
      // is the one below it where it is now.
      {"selectedMovedToTop", 0, 6, {"row5", "row0", "row1", "row2", "row3", "row4"}, "row5", "row0"},
      {"selectedMovedUpAmongMore", 1, 5, {"row5", "new", "row1", "row2", "row3", "row4"}, "row5", "new"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Flow flow;
    ListDetailLayoutOptions o = baseOptions(flow, 10);
    o.autoReselect = true;
    auto layout = show(std::move(o));
    layout->openDetails(QStringLiteral("row5"));
    ListDetailSplice splice;
    splice.at = c.at;
    splice.removed = c.removed;
    // The same splice done on plain ids, which gives a result to compare with that does not depend
    // on the layout.
    std::vector<QString> model;
    for (int i = 0; i < 10; ++i)
      model.push_back(QStringLiteral("row%1").arg(i));
    model.erase(model.begin() + c.at, model.begin() + c.at + c.removed);
    model.insert(model.begin() + c.at, c.inserted.begin(), c.inserted.end());
    for (const QString &id : c.inserted)
      splice.inserted.push_back(entry(id));
    std::vector<ListDetailSplice> splices;
    splices.push_back(std::move(splice));
    layout->spliceItems(std::move(splices));
    test::drainEvents();
    ASSERT_EQ(layout->items().size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(layout->items()[i].id, model[i]);
      // A row that is not built has no widget to look at. The ids are compared for the whole list,
      // the widgets only where they exist.
      if (QWidget *row = layout->list()->rowWidget(int(i))) {
        EXPECT_EQ(row->objectName(), model[i]);
      }
    }
    ASSERT_NE(layout->selectedItem(), nullptr);
    EXPECT_EQ(layout->selectedItem()->id, c.selectedAfter);
    // Shows that the selected index moved along with its row. In removedAbove row5 is now at 3, so
    // the next is row6 at 4; a step from the old index 5 would open row8.
    EXPECT_EQ(layout->selectNext(), std::optional<QString>(c.nextAfter));
  }
}

TEST(ListDetailLayout, TapsOpenRowsAndHeaderRowsKeepTheirOwn) {
  Flow flow;
  int headerTaps = 0;
  ListDetailLayoutOptions o = baseOptions(flow, 5);
  // A row with its own onTap acts as a header: the tap runs this callback and leaves the selection
  // alone, as the later check for row2 confirms.
  o.items[0].onTap = [&headerTaps] { ++headerTaps; };
  auto layout = show(std::move(o));
  // Looks the row up at each tap and keeps no pointer, because a row learns that it is selected
  // only by being built again, which replaces its widget.
  auto tap = [&](int index) {
    QWidget *row = layout->list()->rowWidget(index);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
    test::drainEvents();
  };
  tap(2);
  EXPECT_EQ(layout->selectedItem()->id, QStringLiteral("row2"));
  tap(2); // the selected row again: nothing
  EXPECT_EQ(flow.opened.size(), 1u);
  tap(0);
  EXPECT_EQ(headerTaps, 1);
  // A button inside a row keeps its click; the row does not open.
  auto *inner = new QPushButton(QStringLiteral("star"), layout->list()->rowWidget(3));
  // A child added to a parent that is already visible stays hidden until it is shown itself.
  inner->show();
  int innerClicks = 0;
  QObject::connect(inner, &QPushButton::clicked, [&innerClicks] { ++innerClicks; });
  QTest::mouseClick(inner, Qt::LeftButton);
  test::drainEvents();
  EXPECT_EQ(innerClicks, 1);
  EXPECT_EQ(layout->selectedItem()->id, QStringLiteral("row2"));
}

TEST(ListDetailLayout, RowTapRulesAndTheDropTargetsDetailsArea) {
  struct Case {
    bool disableRowTap, masterDropTarget;
    bool opensOnTap;
  } cases[] = {
      {false, false, true},
      {true, false, false}, // rows open only through code
      {false, true, true},
  };
  for (const Case &c : cases) {
    Flow flow;
    ListDetailLayoutOptions o = baseOptions(flow, 5);
    o.disableRowTap = c.disableRowTap;
    o.masterDropTarget = c.masterDropTarget;
    auto layout = show(std::move(o));
    // With a drop target the details area is there only while a row is selected.
    EXPECT_EQ(layout->detailsArea()->isVisible(), !c.masterDropTarget);
    EXPECT_EQ(layout->masterPane()->acceptDrops(), c.masterDropTarget);
    QTest::mouseClick(layout->list()->rowWidget(1), Qt::LeftButton, {}, QPoint(10, 10));
    test::drainEvents();
    EXPECT_EQ(layout->selectedItem() != nullptr, c.opensOnTap);
    // With taps disabled nothing opens, yet the area stays visible, because it was already there
    // without a drop target. With a drop target it appears only now, with row 1 selected.
    EXPECT_EQ(layout->detailsArea()->isVisible(), c.opensOnTap || !c.masterDropTarget);
  }
}

TEST(ListDetailLayout, InitialIndexOpensAfterTheFirstFrameAndABadOneNothing) {
  // There are five rows, so 3 is a real index and 99 is not. The bad one is ignored and not moved
  // to the nearest row.
  for (int index : {3, 99}) {
    Flow flow;
    ListDetailLayoutOptions o = baseOptions(flow, 5);
    o.initialIndex = index;
    auto layout = show(std::move(o));
    if (index < 5)
      EXPECT_EQ(layout->selectedItem()->id, QStringLiteral("row3"));
    else
      EXPECT_EQ(layout->selectedItem(), nullptr);
  }
}

// Rows built as the layout shows: side by side the initial row is built
// once, already selected; a row opened before the initial one leaves no
// row marked but the initial one, which still opens; narrow, no row shows
// selected.
TEST(ListDetailLayout, TheInitialRowIsBuiltOnceAsSelectedWhenRowsWaitForTheShow) {
  struct Case {
    const char *name;
    QSize size;
    bool openOtherFirst;
    bool initialSelected;
  } cases[] = {
      {"side by side", {800, 400}, false, true},
      {"another row opened first", {800, 400}, true, true},
      {"one pane at a time", {400, 400}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Flow flow;
    std::vector<int> builds(5, 0);
    ListDetailLayoutOptions o = baseOptions(flow, 5);
    for (std::size_t i = 0; i < o.items.size(); ++i) {
      // Copied out before the field is overwritten. The new builder calls this copy; a reference
      // to the field would end up calling itself without end.
      auto build = o.items[i].builder;
      o.items[i].builder = [build, &builds, i](bool selected) {
        ++builds[i];
        return build(selected);
      };
    }
    o.initialIndex = 2;
    o.buildRowsWhenShown = true;
    // Built by hand and not with show, because the rows have to be checked between the resize and
    // the show.
    auto layout = std::make_unique<ListDetailLayout>(std::move(o));
    layout->resize(c.size);
    EXPECT_EQ(layout->list()->rowWidget(0), nullptr) << "a row built before the layout shows";
    layout->show();
    // This falls between show and the first drained events, so row4 opens while the initial row is
    // still waiting its turn. The initial row comes last and keeps the selection.
    if (c.openOtherFirst)
      layout->openDetails(QStringLiteral("row4"));
    test::drainEvents();
    ASSERT_NE(layout->selectedItem(), nullptr);
    EXPECT_EQ(layout->selectedItem()->id, QStringLiteral("row2"));
    EXPECT_EQ(rowShowsSelected(*layout, 2), c.initialSelected);
    EXPECT_FALSE(rowShowsSelected(*layout, 4));
    // Only the plain case demands a single build. In the others row 2 may first be built as not
    // selected, or not be marked at all.
    if (!c.openOtherFirst && c.initialSelected) {
      EXPECT_EQ(builds[2], 1) << "the initial row was built again at its opening";
    }
    // Row 0 is not selected in any case, so no change of selection is a reason to build it again.
    EXPECT_EQ(builds[0], 1);
    EXPECT_EQ(flow.opened.back(), QStringLiteral("row2"));
  }
}

TEST(ListDetailLayout, LoadingNotifiersRebuildTheRows) {
  Flow flow;
  ValueNotifier<bool> loading(false);
  int builds = 0;
  ListDetailLayoutOptions o = baseOptions(flow, 3);
  for (auto &item : o.items) {
    auto inner = item.builder;
    item.builder = [inner, &builds](bool selected) {
      ++builds;
      return inner(selected);
    };
  }
  o.loadingNotifier = &loading;
  auto layout = show(std::move(o));
  // Only the builds after this point matter, however many the first show took.
  const int before = builds;
  loading.setValue(true);
  // No events are drained, so the rebuild must happen within setValue. All three rows fit into
  // view, so each is built exactly once more.
  EXPECT_EQ(builds, before + 3);
}

// A layout built on its own and then taken into a tree under a style sheet
// (as a popup takes its content) goes through that style again: the panes,
// the title bar and the line under it keep the owner's colours, whether it
// moves before it first shows or once shown.
TEST(ListDetailLayout, OwnersColoursHoldWhenTheLayoutMovesUnderAStyleSheet) {
  const QColor masterColor(200, 60, 60), detailsColor(60, 60, 200), lineColor(60, 200, 60);
  for (const bool shownFirst : {false, true}) {
    SCOPED_TRACE(shownFirst ? "shown before it moves" : "moved before it shows");
    Flow flow;
    ListDetailLayoutOptions o = baseOptions(flow, 3);
    o.masterBackgroundColor = masterColor;
    o.detailsBackgroundColor = detailsColor;
    o.masterDividerColor = lineColor;
    o.showMasterDivider = true;
    o.masterTitle = new QLabel(QStringLiteral("Title"));
    // A plain pointer, because setParent below makes host the owner, and host deletes the layout
    // at the end of each round.
    auto *layout = new ListDetailLayout(std::move(o));
    layout->resize(800, 400);
    if (shownFirst) {
      layout->show();
      test::drainEvents();
    }
    QWidget host;
    // The rule itself touches none of the panes. What counts is that host has a style sheet at
    // all, since that puts all widgets below it under Qt's style sheet handling.
    host.setStyleSheet(QStringLiteral("QPushButton { color: black; }"));
    host.resize(800, 400);
    layout->setParent(&host);
    layout->setGeometry(host.rect());
    // Needed in both rounds, as setParent hides a widget even if it was visible before.
    layout->show();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    test::drainEvents();
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Maps a point of the widget into host and reads the pixel there. Pixels and widget
    // coordinates agree only at a device pixel ratio of 1. Names are compared so that a failure
    // prints both colours.
    const auto at = [&](QWidget *w, QPoint p) {
      return QColor(shot.pixel(w->mapTo(&host, p))).name().toStdString();
    };
    QWidget *master = layout->masterPane();
    // The title bar and its line take 48 and the three rows 120, which ends at 168 of 400. Near
    // the bottom corner there is nothing but the background.
    EXPECT_EQ(at(master, QPoint(master->width() - 4, master->height() - 4)), masterColor.name().toStdString())
        << "the list's ground";
    // The title bar is 47 high, the line under it 1.
    EXPECT_EQ(at(master, QPoint(master->width() - 4, 20)), masterColor.name().toStdString())
        << "the title bar";
    EXPECT_EQ(at(master, QPoint(master->width() / 2, 47)), lineColor.name().toStdString())
        << "the line under the title";
    QWidget *details = layout->detailsArea();
    // No row is open and no placeholder was given, so this corner shows the bare area.
    EXPECT_EQ(at(details, QPoint(details->width() - 4, details->height() - 4)),
              detailsColor.name().toStdString())
        << "the details' ground";
  }
}

} // namespace
