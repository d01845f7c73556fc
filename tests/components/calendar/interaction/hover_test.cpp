// What the pointer is over, and the cursor it gets, on an offscreen
// calendar.
#include "components/calendar/interaction/pointer_fixture.h"

namespace zarizo::test {
namespace {

// Checks which hover target and cursor the calendar derives from a pointer position. One
// parameterized test calls the cursor function directly with hand-built placements, to pin exact
// pixel limits. The other tests send mouse moves through the fixture and read the hover values and
// the widget's cursor shape. SetUp only fills the source, so each test must call start() before it
// asks for a page, a frame or a point, and any settings must be changed before that.
class HoverTest : public PointerFixture {
protected:
  void SetUp() override {
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    addAllDay(mar(12), mar(13), "Offsite");
  }
  // Finds the drawn placement by title and returns a point 2 px inside its top or bottom edge,
  // horizontally centred. That is within the 6 px handle depth that the table below pins.
  QPointF edgeOf(const char *title, bool bottom) {
    for (ItemPlacement *v : page().itemLayout().views())
      if (v->appointment->subject == QLatin1String(title)) {
        const PageFrame f = frame();
        const double y = bottom ? v->rect->bottom() - 2 : v->rect->top() + 2;
        // The placement's rectangle is relative to the scrolled slot area, so the ruler width and
        // the top of the slots are added and the scroll offset is taken off.
        return QPointF(f.rulerWidth + v->rect->center().x(), f.slotsTop() + y - f.scrollOffset);
      }
    // An unknown title gives the point (0, 0) and no failure here, so a misspelt title shows up
    // only in the caller's expectations.
    return {};
  }
};

struct HandleCase {
  const char *name;
  bool allDayPanel;
  WallTime start, end;
  bool allDay;
  // Set when the item began earlier than the part being drawn; that start edge then offers no
  // handle.
  std::optional<WallTime> exactStart;
  // In the same coordinates as the rectangle the test builds: 102 against a left edge at 100 is 2
  // px inside.
  double x, y;
  CursorKind expected;
};

class HandleTable : public HoverTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleTable, EdgesOfferTheirHandles) {
  start();
  const HandleCase &c = GetParam();
  CalendarItem item;
  item.startTime = item.actualStartTime = c.start;
  item.endTime = item.actualEndTime = c.end;
  item.isAllDay = c.allDay;
  item.exactStartTime = c.exactStart;
  ItemPlacement view;
  view.appointment = &item;
  // The all-day bar spans x 100 to 300, so its left handle answers at 102 and 104 but not at 101
  // or 105. The timed box spans y 360 to 400, so its handles answer from 360 to 366 and from 394
  // to 400.
  view.rect = c.allDayPanel ? QRectF(100, 0, 200, 20) : QRectF(0, 360, 100, 40);
  EXPECT_EQ(pageInteraction().hover().cursorForAppointment(&view, false, c.x, c.y, c.allDayPanel), c.expected)
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Handles, HandleTable,
    ::testing::Values(
        HandleCase{"1 px inside the left edge", true, mar(11), mar(12), true, {}, 101, 10, CursorKind::basic},
        HandleCase{"2 px inside", true, mar(11), mar(12), true, {}, 102, 10, CursorKind::resizeLeft},
        HandleCase{"4 px inside", true, mar(11), mar(12), true, {}, 104, 10, CursorKind::resizeLeft},
        HandleCase{"5 px inside", true, mar(11), mar(12), true, {}, 105, 10, CursorKind::basic},
        HandleCase{"right handle", true, mar(11), mar(12), true, {}, 297, 10, CursorKind::resizeRight},
        HandleCase{
            "1 px inside the right edge", true, mar(11), mar(12), true, {}, 299, 10, CursorKind::basic},
        HandleCase{"continues before the page", true, mar(11), mar(12), true, mar(7), 103, 10,
                   CursorKind::basic},
        HandleCase{"continues before: right kept", true, mar(11), mar(12), true, mar(7), 297, 10,
                   CursorKind::resizeRight},
        HandleCase{"continues past the page", true, mar(15), mar(20), true, {}, 297, 10, CursorKind::basic},
        HandleCase{
            "top edge pixel", false, mar(10, 9), mar(10, 10), false, {}, 50, 360, CursorKind::resizeUp},
        HandleCase{
            "6 px below the top", false, mar(10, 9), mar(10, 10), false, {}, 50, 366, CursorKind::resizeUp},
        HandleCase{
            "7 px below the top", false, mar(10, 9), mar(10, 10), false, {}, 50, 367, CursorKind::basic},
        HandleCase{"6 px above the bottom",
                   false,
                   mar(10, 9),
                   mar(10, 10),
                   false,
                   {},
                   50,
                   394,
                   CursorKind::resizeDown},
        HandleCase{
            "bottom edge pixel", false, mar(10, 9), mar(10, 10), false, {}, 50, 400, CursorKind::resizeDown},
        HandleCase{"started the day before: no top", false, mar(10, 9), mar(10, 10), false, mar(9, 22), 50,
                   362, CursorKind::basic}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(HoverTest, TheCursorFollowsTheEdgesOnScreen) {
  start();
  hover(edgeOf("Standup", true));
  EXPECT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeDown);
  EXPECT_EQ(page().cursor().shape(), Qt::SizeVerCursor);
  hover(edgeOf("Standup", false));
  EXPECT_EQ(page().cursor().shape(), Qt::SizeVerCursor);
  // Both vertical handles share one Qt shape, so only the cursor kind tells top from bottom.
  EXPECT_EQ(pageInteraction().hover().cursor(), CursorKind::resizeUp);
  // The two 2 px insets cancel out in the average, which leaves the exact middle of the box, clear
  // of both handles.
  hover((edgeOf("Standup", true) + edgeOf("Standup", false)) / 2);
  EXPECT_EQ(page().cursor().shape(), Qt::ArrowCursor);
  const PageFrame f = frame();
  ItemPlacement *bar = page().allDayLayout().views().front();
  // 3 px inside the left edge falls in the narrow band where an all-day bar offers its handle.
  hover(QPointF(f.rulerWidth + bar->rect->left() + 3, f.headerHeight + bar->rect->center().y()));
  EXPECT_EQ(page().cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(HoverTest, HoversExcludeOneAnother) {
  start();
  CalendarHover &h = pageInteraction().hover();
  hover(slot(3, 11));
  EXPECT_TRUE(h.cellHover().value().has_value());
  EXPECT_FALSE(h.appointmentHover().value().has_value());
  // 17 px above the bottom edge: still on the appointment but outside its resize handle.
  hover(edgeOf("Standup", true) - QPointF(0, 15));
  EXPECT_FALSE(h.cellHover().value().has_value());
  EXPECT_TRUE(h.appointmentHover().value().has_value());
  const PageFrame f = frame();
  // Column 5 is Saturday the 15th, which the Offsite bar of the 12th and 13th does not reach, so
  // this is an empty part of the all-day panel.
  hover(QPointF(f.rulerWidth + 5 * f.columnWidth() + 20, f.headerHeight + 5));
  EXPECT_TRUE(h.allDayHover().value().has_value());
  EXPECT_FALSE(h.appointmentHover().value().has_value());
  EXPECT_FALSE(h.cellHover().value().has_value());
  // The header of a day-type page takes no hover from here.
  hover(QPointF(f.rulerWidth + 20, 10));
  // The value left by the previous move stays; moving onto the header does not clear it.
  EXPECT_TRUE(h.allDayHover().value().has_value());
}

TEST_F(HoverTest, TheSelectedCellIsNotHighlightedTwice) {
  start();
  const QPointF p = slot(2, 11, 20);
  // The click selects the cell, and hovering the same point afterwards must add no highlight,
  // while a slot an hour later still gets one.
  press(p);
  release(p);
  CalendarHover &h = pageInteraction().hover();
  hover(p);
  EXPECT_FALSE(h.cellHover().value().has_value());
  hover(slot(2, 12, 20));
  EXPECT_TRUE(h.cellHover().value().has_value());
}

// After a drop the hover is that of the point where the pointer let go: the
// slot the drag left from, now empty, is not highlighted.
TEST_F(HoverTest, AfterADropTheHoverIsWhereThePointerRests) {
  start();
  CalendarHover &h = pageInteraction().hover();
  const QPointF from = slot(0, 9, 30);
  const QPointF to = slot(0, 14, 30);
  // Hovering the appointment first gives the drag an old hover state that the drop has to replace.
  hover(from);
  ASSERT_TRUE(h.appointmentHover().value().has_value());
  dragTo(from, to);
  // Grabbed at 09:30, half an hour into the item, and let go at 14:30, it starts at 14:00. The
  // appointment is looked up on each poll because the pointer leads into the source's vector,
  // where a change could leave it dangling.
  ASSERT_TRUE(QTest::qWaitFor([&] { return appointment("Standup")->startTime == mar(10, 14); }, 2000));
  // Lets pending events run, so that a late hover update would be caught by the checks below.
  QTest::qWait(50);
  EXPECT_FALSE(h.cellHover().value().has_value())
      << "a slot at " << (h.hoverDate() ? h.hoverDate()->hour() : -1) << ":"
      << (h.hoverDate() ? h.hoverDate()->minute() : -1);
  EXPECT_TRUE(h.appointmentHover().value().has_value()) << "the moved appointment is under the pointer";
}

TEST_F(HoverTest, MonthCellsAndHeadersHover) {
  start(CalendarView::month, mar(12));
  CalendarHover &h = pageInteraction().hover();
  hover(cell(3, 4) + QPointF(0, 40));
  EXPECT_TRUE(h.cellHover().value().has_value());
  hover(QPointF(frame().columnWidth() * 2 + 10, 5));
  EXPECT_TRUE(h.viewHeaderHover().value().has_value());
  EXPECT_FALSE(h.cellHover().value().has_value());
  // The column of the first week: the grid starts on Monday 24 February.
  EXPECT_EQ(h.hoverDate(), at(2, 26));
}

TEST_F(HoverTest, LeavingDuringAResizeKeepsItsCursor) {
  start();
  const QPointF edge = edgeOf("Standup", true);
  hover(edge);
  press(edge);
  move(edge + QPointF(0, 30));
  // Without a resize under way, the exit below would not test the case where the cursor is kept.
  ASSERT_TRUE(pageInteraction().resize().isResizing());
  // Called directly, since the fixture's moves send no leave event.
  pageInteraction().hover().pointerExit();
  EXPECT_EQ(page().cursor().shape(), Qt::SizeVerCursor);
  release(edge + QPointF(0, 30));
  hover(slot(5, 11));
  pageInteraction().hover().pointerExit();
  EXPECT_EQ(page().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(HoverTest, WithResizingOffTheCursorNeverChanges) {
  // Must come before start(), which hands the settings to the calendar; a later change would need
  // applySettings().
  settings_.resizeEnabled = false;
  start();
  hover(edgeOf("Standup", true));
  EXPECT_EQ(page().cursor().shape(), Qt::ArrowCursor);
}

} // namespace
} // namespace zarizo::test
