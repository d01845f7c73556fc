// Keys, focus, scroll and selection on the calendars of a new user, signed
// out on the sample data, in a real window.
#include "journey_world.h"

#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/selection_layer.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/interaction_frame.h"
#include "components/calendar/view/page_interaction.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/task/presentation/screens/task_calendar_screen.h"

#include <QImage>
#include <QScrollBar>

namespace zarizo::test {
namespace {

class CalendarKeysJourney : public Journey {
protected:
  static CalendarPage &page(ZarizoCalendar &calendar) { return *calendar.pager().page(0); }
  // The hour of the day at the top of the page's hours.
  static double topHour(ZarizoCalendar &calendar) {
    const PageFrame f = page(calendar).frame();
    return f.scrollOffset / f.hourHeight();
  }
  // The page's hours scrolled to a time of day away from the opening one.
  void scrollTo(ZarizoCalendar &calendar, double hour) {
    QScrollBar *bar = page(calendar).verticalBar();
    bar->setValue(int(hour * page(calendar).frame().hourHeight() * calendarZoom()));
    settle(200);
  }
  // The window point of a time in a day column of a day-type page.
  QPoint slotPoint(ZarizoCalendar &calendar, int column, double hour) const {
    const PageFrame f = page(calendar).frame();
    const QPointF at(f.rulerWidth + column * f.columnWidth() + f.columnWidth() / 2,
                     f.slotsTop() + hour * f.hourHeight() - f.scrollOffset);
    return calendar.pager().mapTo(window_.get(), (at * calendarZoom()).toPoint());
  }
  // The window point inside a cell of a month page.
  QPoint cellPoint(ZarizoCalendar &calendar, int row, int column) const {
    const PageFrame f = page(calendar).frame();
    const QPointF at(column * f.columnWidth() + f.columnWidth() / 2,
                     f.headerHeight + row * f.monthRowHeight() + f.monthRowHeight() / 2);
    return calendar.pager().mapTo(window_.get(), (at * calendarZoom()).toPoint());
  }
  // Whether the page draws any mark of its selected slot or cell: the page
  // as drawn against the page with its selection layers hidden.
  static bool drawsSelection(ZarizoCalendar &calendar) {
    CalendarPage &p = page(calendar);
    CalendarPageInteraction *interaction = p.interaction();
    if (!interaction)
      return false;
    const QImage with = p.grab().toImage();
    interaction->daySelection()->hide();
    interaction->monthSelection()->hide();
    const QImage without = p.grab().toImage();
    interaction->daySelection()->show();
    interaction->monthSelection()->show();
    return with != without;
  }
  // The side-bar button of a tab.
  QWidget *tabButton(TabType tab) const {
    QWidget *entry = byName(QStringLiteral("tab_") + TabTypeX::name(tab));
    QWidget *button = entry ? entry->findChild<QWidget *>(QStringLiteral("tabButton")) : nullptr;
    return button ? button : entry;
  }
};

// The mini month, a switch to the month and back, and the view keys keep the
// hours where the user scrolled them and the keys in the calendar.
TEST_F(CalendarKeysJourney, TheCalendarTabKeepsTheHoursAndTheFocus) {
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000));
  ZarizoCalendar &main = screen->calendar();
  ASSERT_EQ(main.view(), CalendarView::week);
  scrollTo(main, 7.5);
  const double top = topHour(main);
  ASSERT_NEAR(top, 7.5, 0.1);

  // A day of another week in the mini month.
  ZarizoCalendar &side = screen->sideCalendar();
  const std::vector<WallTime> before = main.visibleDates();
  const int row = before.front().month() == page(side).dates()[14].month() ? 4 : 1;
  click(cellPoint(side, row, 3));
  ASSERT_TRUE(waitFor([&] { return main.visibleDates() != before; })) << describe();
  settle(200);
  EXPECT_NEAR(topHour(main), top, 0.1) << "the mini month scrolled the hours away";
  QWidget *home = tabButton(TabType::home);
  ASSERT_NE(home, nullptr);

  // A click on a free slot gives the grid the keys. M shows the month with
  // them still in the calendar; W brings the week back at the same hours.
  click(slotPoint(main, 6, top + 0.5));
  settle(600);
  ASSERT_TRUE(screen->isAncestorOf(focused())) << describe();
  key(Qt::Key_M);
  ASSERT_TRUE(waitFor([&] { return main.view() == CalendarView::month; })) << describe();
  EXPECT_TRUE(screen->isAncestorOf(focused())) << describe();
  EXPECT_FALSE(home->hasFocus()) << "the Home button took the keys";
  // An event's popup closed with Escape gives the keys back to the month.
  CalendarPage &month = page(main);
  std::optional<QPoint> chip;
  for (const ItemPlacement *v : month.itemLayout().views())
    if (!chip && v->rect && v->appointment && !v->reusable && v->rect->width() > 0)
      chip = month.itemLayer()->mapTo(window_.get(), toWindow(*v->rect).center());
  ASSERT_TRUE(chip) << "the month shows no event";
  click(*chip);
  ASSERT_TRUE(waitFor([&] { return !shown<CalenderSimpleCreateWidget>().isEmpty(); })) << describe();
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return shown<CalenderSimpleCreateWidget>().isEmpty(); })) << describe();
  EXPECT_TRUE(screen->isAncestorOf(focused())) << describe();
  EXPECT_FALSE(home->hasFocus()) << "the Home button took the keys after the popup";
  key(Qt::Key_W);
  ASSERT_TRUE(waitFor([&] { return main.view() == CalendarView::week; })) << describe();
  settle(200);
  EXPECT_NEAR(topHour(main), top, 0.1) << "week, month, week moved the hours";
  EXPECT_TRUE(screen->isAncestorOf(focused())) << describe();
  EXPECT_FALSE(home->hasFocus()) << "the Home button took the keys";
  screenshot(QStringLiteral("calendar-keys"));
}

// A tapped slot on Home, three weeks on and a view switch: no page marks a
// selected slot, and the hours stay where the user scrolled them.
TEST_F(CalendarKeysJourney, TheHomeCalendarMarksNoSlotAndKeepsTheHours) {
  TaskCalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor([&] { return (screen = window_->findChild<TaskCalendarScreen *>()) && seen(screen); }));
  ZarizoCalendar &calendar = screen->calendar();
  if (calendar.view() != CalendarView::week) {
    key(Qt::Key_7);
    ASSERT_TRUE(waitFor([&] { return calendar.view() == CalendarView::week; })) << describe();
  }
  scrollTo(calendar, 6.25);
  const double top = topHour(calendar);
  ASSERT_NEAR(top, 6.25, 0.1);
  click(slotPoint(calendar, 2, top + 2.5));
  settle(600);
  EXPECT_FALSE(drawsSelection(calendar)) << "the tapped slot is marked";
  QWidget *next = byName(QStringLiteral("TaskCalendarNextButton"));
  ASSERT_NE(next, nullptr) << describe();
  for (int week = 1; week <= 3; ++week) {
    const std::vector<WallTime> shown = calendar.visibleDates();
    click(next);
    ASSERT_TRUE(waitFor([&] { return calendar.visibleDates() != shown; })) << describe();
    settle(200);
    EXPECT_FALSE(drawsSelection(calendar)) << "week " << week << " marks a slot";
    EXPECT_NEAR(topHour(calendar), top, 0.1) << "week " << week << " moved the hours";
  }
  key(Qt::Key_1);
  ASSERT_TRUE(waitFor([&] { return calendar.view() == CalendarView::day; })) << describe();
  settle(200);
  EXPECT_FALSE(drawsSelection(calendar)) << "the day view marks a slot";
  screenshot(QStringLiteral("home-no-selection"));
}

} // namespace
} // namespace zarizo::test
