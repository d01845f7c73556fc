// What a move to another period leaves on the three pages: every page draws
// the component's records, and the page that left shows the all-day choice
// all pages share.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/render/timed_item_layer.h"
#include "support/event_wait.h"

namespace zarizo::test {
namespace {

CalendarItem item(WallTime start, WallTime end, const char *id) {
  CalendarItem i;
  i.startTime = i.actualStartTime = start;
  i.endTime = i.actualEndTime = end;
  i.exactStartTime = start;
  i.exactEndTime = end;
  i.id = i.subject = QString::fromLatin1(id);
  return i;
}

bool draws(const CalendarPage &page, const QString &id) {
  for (const CalendarItem &i : page.placement().visibleAppointments)
    if (i.id == id)
      return true;
  return false;
}

class PagerRecordsTest : public ::testing::Test {
protected:
  ScopedVirtualClock clock_;
  std::vector<CalendarItem> records_{item(mar(10, 9), mar(10, 10), "mon"),
                                     item(mar(17, 9), mar(17, 10), "next"),
                                     item(mar(3, 9), mar(3, 10), "before")};
  CalendarPager pager_{[] { return mar(10, 8); }};
  void SetUp() override {
    pager_.resize(900, 600);
    pager_.setPages(CalendarView::week, getVisibleDates(mar(10), {}, 1, 7), 7, {}, &records_, false);
  }
};

// The records changed under the pages without a new layout: after the move
// the page now current draws them, and the neighbours still draw theirs
// (they come into view at once in the next swipe).
TEST_F(PagerRecordsTest, AfterAMoveEveryPageDrawsTheComponentsRecords) {
  const struct {
    const char *name;
    bool forward;
    const char *added; // on the new current page
    WallTime addedStart;
  } cases[] = {
      {"forward", true, "late", mar(18, 14)},
      {"back", false, "early", mar(4, 14)},
  };
  for (const auto &c : cases) {
    SetUp();
    records_.push_back(item(c.addedStart, c.addedStart.plusSeconds(3600), c.added));
    c.forward ? pager_.moveForward() : pager_.moveBackward();
    EXPECT_TRUE(draws(*pager_.page(0), QString::fromLatin1(c.added))) << c.name;
    EXPECT_TRUE(draws(*pager_.page(0), QString::fromLatin1(c.forward ? "next" : "before"))) << c.name;
    for (int role = -1; role <= 1; ++role)
      EXPECT_TRUE(pager_.page(role)->holdsRecords(records_)) << c.name << " role " << role;
    // The page that left keeps drawing its week beside the new one.
    EXPECT_TRUE(draws(*pager_.page(c.forward ? -1 : 1), QStringLiteral("mon"))) << c.name;
    records_.pop_back();
  }
}

bool laysOut(const CalendarPage &page, const QString &id) {
  for (const ItemPlacement *v : page.itemLayout().views())
    if (v->appointment && v->appointment->id == id && v->rect)
      return page.itemLayer()->layout() == &page.itemLayout();
  return false;
}

// A view switch lays out only the page on show; a neighbour gets its layout
// later, and has it, with its items in their boxes, whenever it comes into
// sight: once the frame is drawn, in a swipe, or moved to.
TEST_F(PagerRecordsTest, ANeighbourLeftForLaterIsCompleteWhenItShows) {
  enum class Way { eventLoop, swipe, move };
  const struct {
    const char *name;
    Way way;
    int role; // where the page with "next" ends up
  } cases[] = {
      {"after the frame", Way::eventLoop, 1},
      {"swiped into sight", Way::swipe, 1},
      {"moved to", Way::move, 0},
  };
  for (const auto &c : cases) {
    CalendarPager pager([] { return mar(10, 8); });
    pager.resize(900, 600);
    pager.show();
    pager.setPages(CalendarView::month, getVisibleDates(mar(1), {}, 1, 42), 7, {}, &records_, false);
    QCoreApplication::processEvents();
    pager.setPages(CalendarView::week, getVisibleDates(mar(10), {}, 1, 7), 7, {}, &records_, false);
    ASSERT_TRUE(laysOut(*pager.pageSlot(0), QStringLiteral("mon"))) << c.name;
    switch (c.way) {
    case Way::eventLoop:
      ASSERT_TRUE(waitUntil(
          [&] { return !pager.pageSlot(1)->isLayoutPending() && !pager.pageSlot(-1)->isLayoutPending(); }));
      EXPECT_TRUE(laysOut(*pager.pageSlot(-1), QStringLiteral("before"))) << c.name;
      break;
    case Way::swipe:
      pager.setSwipeOffset(-120);
      EXPECT_TRUE(laysOut(*pager.pageSlot(-1), QStringLiteral("before"))) << c.name;
      break;
    case Way::move:
      pager.moveForward();
      break;
    }
    EXPECT_TRUE(laysOut(*pager.pageSlot(c.role), QStringLiteral("next"))) << c.name;
    EXPECT_EQ(pager.pageSlot(c.role)->view(), CalendarView::week) << c.name;
  }
}

// A page first laid out as a month page starts its band closed when it
// turns into a week page, whatever the shared choice says. Once it has
// left the screen it shows the choice, and no move changes the choice.
TEST_F(PagerRecordsTest, ThePageThatLeftShowsTheSharedChoice) {
  for (bool forward : {true, false}) {
    CalendarPager pager([] { return mar(10, 8); });
    pager.resize(900, 600);
    records_.assign(4, item(mar(10), mar(12), "band"));
    for (CalendarItem &r : records_)
      r.isAllDay = true;
    pager.setPages(CalendarView::month, getVisibleDates(mar(1), {}, 1, 42), 7, {}, &records_, false);
    pager.setAllDayExpanded(true);
    pager.setPages(CalendarView::week, getVisibleDates(mar(10), {}, 1, 7), 7, {}, &records_, false);
    clock_->advance(CalendarPage::kBandHeightMs);
    CalendarPage *shown = pager.page(0);
    ASSERT_TRUE(shown->isAllDayExpanded());
    ASSERT_EQ(shown->allDayExpansion(), 0.0) << "closed after the month page";
    forward ? pager.moveForward() : pager.moveBackward();
    EXPECT_EQ(shown->allDayExpansion(), 1.0) << forward;
    EXPECT_TRUE(shown->isAllDayExpanded()) << forward;
    EXPECT_EQ(shown->allDayHeight(), static_cast<int>(shown->allDayExtent())) << forward;
  }
}

class AllDayChoiceTest : public PointerFixture {};

// A band still opening when the move comes goes on towards the choice.
TEST_F(AllDayChoiceTest, ABandStillOpeningIsLeftToFinish) {
  addAllDay(mar(10), mar(12), "band");
  start(CalendarView::week, mar(10));
  calendar_->setAllDayExpanded(true);
  clock_->advance(CalendarPage::kBandExpandMs / 2);
  CalendarPage *shown = &page();
  const double halfway = shown->allDayExpansion();
  ASSERT_GT(halfway, 0.0);
  ASSERT_LT(halfway, 1.0);
  calendar_->forward();
  EXPECT_EQ(shown->allDayExpansion(), halfway);
  clock_->advance(CalendarPage::kBandExpandMs);
  EXPECT_EQ(shown->allDayExpansion(), 1.0);
}

} // namespace
} // namespace zarizo::test
