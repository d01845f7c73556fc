// Sweeping out new appointments over empty slots, and the create shadow's
// hooks, on an offscreen calendar with a virtual clock.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/view/interaction_overlays.h"

#include <functional>

namespace zarizo::test {
namespace {

class SweepTest : public PointerFixture {
public:
  void SetUp() override { addAllDay(mar(16), mar(16), "Sunday"); }
  void startWith(CalendarView view, WallTime display = mar(10)) {
    start(view, display);
    calendar_->bindInteractionHooks(controller_);
    controller_.updateCreateColor(0xFF43A047);
    clock_->advance(0); // the colour's repaint nudge
    if (view != CalendarView::month)
      pager().scrollGroup().jumpTo(200);
  }
  QPointF band(int column) {
    const PageFrame f = frame();
    return QPointF(f.rulerWidth + column * f.columnWidth() + 30, f.headerHeight + 4);
  }
  CalendarController controller_;
};

struct SweepCase {
  const char *name;
  CalendarView view;
  std::function<QPointF(SweepTest &)> from, to;
  WallTime start, end;
  bool allDay;
};

class SweepTable : public SweepTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTable, TheReleaseReportsTheSweptRange) {
  const SweepCase &c = GetParam();
  startWith(c.view);
  const QPointF from = c.from(*this), to = c.to(*this);
  press(from);
  move(from + QPointF(0, 14)); // the pan starts
  move(to);
  release(to);
  ASSERT_EQ(creates_.size(), 1u) << c.name;
  EXPECT_EQ(creates_[0].start, c.start) << c.name;
  EXPECT_EQ(creates_[0].end, c.end) << c.name;
  EXPECT_EQ(creates_[0].isAllDay, c.allDay) << c.name;
  EXPECT_TRUE(dragStarts_.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepTable,
    ::testing::Values(
        SweepCase{"a click on one slot lasts a quarter hour", CalendarView::week,
                  [](SweepTest &t) { return t.slot(1, 10, 5); },
                  [](SweepTest &t) { return t.slot(1, 10, 5); }, mar(11, 10), mar(11, 10, 15), false},
        SweepCase{"upwards", CalendarView::week, [](SweepTest &t) { return t.slot(1, 14, 5); },
                  [](SweepTest &t) { return t.slot(1, 11, 35); }, mar(11, 11, 30), mar(11, 14), false},
        SweepCase{"over two days", CalendarView::week, [](SweepTest &t) { return t.slot(1, 16, 5); },
                  [](SweepTest &t) { return t.slot(2, 9, 5); }, mar(11, 16), mar(12, 9), false},
        SweepCase{"all-day band Tuesday to Thursday", CalendarView::week,
                  [](SweepTest &t) { return t.band(1); }, [](SweepTest &t) { return t.band(3); }, mar(11),
                  mar(14), true},
        SweepCase{"month 12th back to the 9th", CalendarView::month,
                  [](SweepTest &t) { return t.cell(2, 2); }, [](SweepTest &t) { return t.cell(1, 6); },
                  mar(9), mar(13), true}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(SweepTest, EachNewDateUnderThePointerGivesOneClick) {
  startWith(CalendarView::week);
  int clicks = 0;
  CalendarHaptics::sink() = [&](HapticKind k) { clicks += k == HapticKind::selectionClick; };
  const QPointF from = slot(2, 10, 1);
  press(from);
  move(from + QPointF(0, 5)); // 10:01 to 10:08: one step, no click
  move(from + QPointF(0, 8));
  EXPECT_EQ(clicks, 0);
  move(slot(2, 10, 16));
  EXPECT_EQ(clicks, 1);
  move(slot(2, 11, 1));
  EXPECT_EQ(clicks, 2);
  release(slot(2, 11, 1));
  CalendarHaptics::sink() = nullptr;
}

TEST_F(SweepTest, WithoutAColourNothingIsCreated) {
  start();
  dragTo(slot(1, 10, 5), slot(1, 12, 5));
  EXPECT_TRUE(creates_.empty());
}

TEST_F(SweepTest, AReleaseWithoutAnAnchorCreatesNothingAndLeavesTheShadow) {
  startWith(CalendarView::month, mar(12));
  // The press lands on the month's header: no anchor.
  const QPointF header(frame().columnWidth() * 2 + 20, 8);
  press(header);
  move(header + QPointF(0, 40));
  move(cell(2, 3));
  release(cell(2, 3));
  EXPECT_TRUE(creates_.empty());
  const CreatePaintDetails &d = interaction().create().details();
  EXPECT_FALSE(d.startDate.has_value());
  EXPECT_FALSE(interaction().create().isAppointmentCreateViewVisible() && d.startDate);
}

TEST_F(SweepTest, AReleaseOffTheMonthGridCreatesNothingAndLeavesTheShadow) {
  startWith(CalendarView::month, mar(12));
  press(cell(2, 2));
  move(cell(2, 2) + QPointF(0, 14));
  move(cell(2, 4));
  const CreatePaintDetails &d = interaction().create().details();
  ASSERT_EQ(d.endDate, mar(14));
  // Past the right edge, where no day lies (the button still held).
  release(QPointF(frame().width + 40, cell(2, 4).y()));
  EXPECT_TRUE(creates_.empty());
  EXPECT_EQ(d.startDate, mar(12));
  EXPECT_EQ(d.endDate, mar(14));
}

TEST_F(SweepTest, TheShadowStaysAfterTheReleaseUntilTheScreenHidesIt) {
  startWith(CalendarView::week);
  dragTo(slot(1, 10, 5), slot(1, 12, 5));
  ASSERT_EQ(creates_.size(), 1u);
  EXPECT_TRUE(controller_.isAppointmentCreateViewVisible());
  controller_.hideCreateShadow();
  EXPECT_FALSE(controller_.isAppointmentCreateViewVisible());
  // The colour survives the hide.
  EXPECT_TRUE(interaction().create().details().color.has_value());
  clock_->advance(0);
  const std::optional<QPointF> p = interaction().create().details().position.value();
  ASSERT_TRUE(p.has_value());
  EXPECT_GE(p->x(), 0);
  EXPECT_LT(p->x(), 1);
  EXPECT_LT(p->y(), 1);
}

TEST_F(SweepTest, HookChangesRepaintAfterTheNextFrame) {
  startWith(CalendarView::week);
  int notified = 0;
  Subscription sub =
      interaction().create().details().position.listen([&](const auto &, const auto &) { ++notified; });
  bool shown = false;
  controller_.showCreateShadow(mar(12, 9), mar(12, 10), false, QPointF(300, 200),
                               [&](QRectF) { shown = true; });
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(shown);
  clock_->advance(0);
  EXPECT_TRUE(shown);
  controller_.updateCreateTitle(QStringLiteral("Lunch"));
  controller_.updateIsTask(true);
  EXPECT_EQ(notified, 1);
  clock_->advance(0);
  // Each change: one unit up and back.
  EXPECT_EQ(notified, 5);
  EXPECT_EQ(interaction().create().details().position.value(), QPointF(300, 200));
  EXPECT_EQ(interaction().create().details().title, QStringLiteral("Lunch"));
  EXPECT_EQ(interaction().create().details().isTask, true);
}

// The screen's controller outlives the component it was bound to: every
// create and inbox hook then answers its empty value and touches nothing
// (run under AddressSanitizer, a stale hook is a use after free).
TEST_F(SweepTest, HooksCalledAfterTheComponentIsGoneDoNothing) {
  startWith(CalendarView::week);
  controller_.showInboxDragShadow(QPointF(300, 200), 30, 0xFF43A047, [](QRectF) {});
  clock_->advance(0);
  calendar_.reset();
  bool called = false;
  controller_.showCreateShadow(mar(12, 9), mar(12, 10), false, QPointF(300, 200),
                               [&](QRectF) { called = true; });
  controller_.hideCreateShadow();
  controller_.updateCreateTime(mar(12, 9), mar(12, 11), false);
  controller_.updateCreateColor(0xFF000000);
  controller_.updateCreateTitle(QStringLiteral("Gone"));
  controller_.updateIsTask(true);
  EXPECT_FALSE(controller_.isAppointmentCreateViewVisible());
  controller_.showInboxDragShadow(QPointF(10, 10), 30, 0xFF43A047, [&](QRectF) { called = true; });
  EXPECT_FALSE(controller_.getInboxDragTime().has_value());
  EXPECT_FALSE(controller_.getInboxDragIsAllDay());
  controller_.endInboxDragShadow();
  controller_.updateDuration(45);
  clock_->advance(0);
  EXPECT_FALSE(called);
}

// The screens open their popups beside the shadow: its rectangle reaches
// them relative to the point they gave, in the engine's units, as the
// overlay draws it.
TEST_F(SweepTest, TheShownShadowsRectangleReachesTheCaller) {
  struct Case {
    const char *name;
    WallTime start, end;
    bool allDay;
    std::function<QPointF(SweepTest &)> point;
  };
  const Case cases[] = {
      {"timed", mar(12, 9), mar(12, 10), false, [](SweepTest &t) { return t.slot(2, 9, 20); }},
      {"all day, two days", mar(11), mar(12), true, [](SweepTest &t) { return t.band(1); }},
  };
  startWith(CalendarView::week);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF point = c.point(*this);
    std::optional<QRectF> reported;
    controller_.showCreateShadow(c.start, c.end, c.allDay, point, [&](QRectF r) { reported = r; });
    EXPECT_FALSE(reported);
    clock_->advance(0);
    ASSERT_TRUE(reported);
    const std::vector<QRectF> boxes =
        CreateShadowPainter::boxes(interaction().create().details(), interaction().createOverlay()->props());
    ASSERT_FALSE(boxes.empty());
    // Overlay boxes start at the ruler's edge.
    const QRectF last = boxes.back().translated(frame().rulerWidth, 0);
    EXPECT_EQ(reported->translated(point), last);
    // The box starts in the column of the shadow's first day.
    const int column = static_cast<int>(c.start.day()) - 10;
    EXPECT_NEAR(last.left(), frame().rulerWidth + column * frame().columnWidth(), 3);
  }
}

} // namespace
} // namespace zarizo::test
