// A new user splits the sample's daily stand-up on the Calendar tab ("This
// and following events" from a later day), moves a day of the new part
// with "All events", then drags a day on the Home calendar: both calendars
// draw the same ten meetings, each once, week after week.
#include "journey_world.h"

#include "calendar_grid.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/task/presentation/screens/task_calendar_appbar.h"
#include "features/task/presentation/screens/task_calendar_screen.h"

#include <QScrollBar>

#include <map>

namespace zarizo::test {
namespace {

using DrawnDays = std::map<QDate, std::vector<QTime>>;

class SplitSeriesJourney : public Journey {
protected:
  std::optional<EventEntity> standUp(TabType tab) {
    for (const EventRef &e : container_->read(calendarEventListControllerProvider(tab))->events())
      if (e && e->eventId() == QStringLiteral("sample0standup"))
        return *e;
    return std::nullopt;
  }
  static CalendarPage &page(ZarizoCalendar &calendar) { return calendar_grid::page(calendar); }
  static QDate dayOf(const WallTime &t) { return calendar_grid::dayOf(t); }

  struct Tile {
    QRect rect; // in window coordinates
    WallTime start;
  };
  std::vector<Tile> standUpTiles(ZarizoCalendar &calendar) {
    return tilesOf(calendar, QStringLiteral("Stand-up"));
  }
  std::vector<Tile> tilesOf(ZarizoCalendar &calendar, const QString &title) {
    std::vector<Tile> out;
    CalendarPage &p = page(calendar);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->appointment->subject != title)
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      out.push_back(
          {QRect(calendar.mapTo(window_.get(), (r.topLeft() * z).toPoint()), (r.size() * z).toSize()),
           v->appointment->actualStartTime});
    }
    return out;
  }
  std::optional<Tile> tileOn(ZarizoCalendar &calendar, const QDate &day,
                             const QString &title = QStringLiteral("Stand-up")) {
    for (const Tile &t : tilesOf(calendar, title))
      if (dayOf(t.start) == day)
        return t;
    return std::nullopt;
  }
  // Every shown day of the series' ten: the times a stand-up is drawn at.
  DrawnDays drawn(ZarizoCalendar &calendar, const QDate &first) {
    DrawnDays out;
    for (const WallTime &d : calendar.visibleDates())
      if (first.daysTo(dayOf(d)) >= 0 && first.daysTo(dayOf(d)) <= 9)
        out[dayOf(d)];
    for (const Tile &t : standUpTiles(calendar))
      out[dayOf(t.start)].push_back(QTime(t.start.hour(), t.start.minute()));
    for (auto &[day, times] : out)
      std::sort(times.begin(), times.end());
    return out;
  }
  static DrawnDays expected(ZarizoCalendar &calendar, const std::map<QDate, QTime> &plan) {
    DrawnDays out;
    for (const WallTime &d : calendar.visibleDates())
      if (auto it = plan.find(dayOf(d)); it != plan.end())
        out[it->first] = {it->second};
    return out;
  }
  static std::string text(const DrawnDays &days) {
    std::string out;
    for (const auto &[day, times] : days) {
      out += " " + day.toString(QStringLiteral("MM-dd")).toStdString() + ":";
      for (const QTime &t : times)
        out += t.toString(QStringLiteral("HH:mm")).toStdString() + ",";
    }
    return out;
  }

  // The pages turned with the calendar's own buttons until `day` is shown.
  void showDay(ZarizoCalendar &calendar, const QDate &day, const QString &previous, const QString &next) {
    for (int turns = 0; turns < 8; ++turns) {
      const std::vector<WallTime> &dates = calendar.visibleDates();
      ASSERT_FALSE(dates.empty());
      if (dayOf(dates.front()) <= day && day <= dayOf(dates.back()))
        return;
      QWidget *button = byName(day < dayOf(dates.front()) ? previous : next);
      ASSERT_NE(button, nullptr) << describe();
      click(button);
      settle(300);
    }
    FAIL() << day.toString(Qt::ISODate).toStdString() << " is never shown";
  }
  QPoint slotPoint(ZarizoCalendar &calendar, const QDate &day, int hour, int minute) {
    return calendar_grid::slotPoint(window_.get(), calendar, day, hour, minute);
  }
  void scrollTo(ZarizoCalendar &calendar, double hour) {
    QScrollBar *bar = page(calendar).verticalBar();
    bar->setValue(int(hour * page(calendar).frame().hourHeight() * calendarZoom()));
    settle(200);
  }
  void drag(QPoint from, QPoint to) {
    ensureActive();
    pointer_ = from;
    QTest::mouseMove(handle(), from);
    settle(60);
    QTest::mousePress(handle(), Qt::LeftButton, {}, from);
    settle(60);
    for (int i = 1; i <= 8; ++i) {
      pointer_ = from + (to - from) * i / 8;
      QTest::mouseMove(handle(), pointer_);
      settle(60);
    }
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
    settle(300);
  }
  // The stand-up of `day` dragged to hour:00 of its day, the scope chosen
  // with the pointer and OK.
  void move(ZarizoCalendar &calendar, const QDate &day, int hour, const char *scope,
            const QString &title = QStringLiteral("Stand-up")) {
    scrollTo(calendar, 5);
    std::optional<Tile> tile;
    ASSERT_TRUE(waitFor([&] { return (tile = tileOn(calendar, day, title)).has_value(); }))
        << day.toString(Qt::ISODate).toStdString() << " has no stand-up";
    const QPoint grab(tile->rect.left() + 8, tile->rect.top() + tile->rect.height() / 2);
    const QPoint drop = slotPoint(calendar, day, hour, 0) + QPoint(0, grab.y() - tile->rect.top());
    drag(grab, QPoint(grab.x(), drop.y()));
    QWidget *choice = nullptr;
    ASSERT_TRUE(waitFor([&] { return (choice = byText(QString::fromLatin1(scope))) != nullptr; }))
        << describe();
    click(choice);
    click(byText(QStringLiteral("OK")));
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Edit recurring event")); })) << describe();
  }
  // Each week holding a day of the ten draws each of its days once, where
  // the plan puts it.
  void expectWeeks(ZarizoCalendar &calendar, const QDate &first, const std::map<QDate, QTime> &plan,
                   const QString &previous, const QString &next, const QString &name) {
    for (const QDate &day : {first, first.addDays(9)}) {
      showDay(calendar, day, previous, next);
      scrollTo(calendar, 5);
      EXPECT_TRUE(waitFor([&] { return drawn(calendar, first) == expected(calendar, plan); }))
          << name.toStdString() << " drawn:" << text(drawn(calendar, first))
          << " expected:" << text(expected(calendar, plan));
      screenshot(name + QStringLiteral("-") + day.toString(QStringLiteral("MM-dd")));
    }
  }
};

TEST_F(SplitSeriesJourney, ASplitThenAllEventsThenAHomeDragKeepTenStandUpsOnBothCalendars) {
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000));
  ASSERT_EQ(screen->calendar().view(), CalendarView::week);
  ASSERT_TRUE(waitFor([&] { return standUp(TabType::calendar).has_value(); }, 8000)) << describe();
  const QDateTime seriesStart = standUp(TabType::calendar)->startDate().toLocalTime();
  const QDate first = seriesStart.date();
  const QString calPrev = QStringLiteral("CalendarPrevButton");
  const QString calNext = QStringLiteral("CalendarNextButton");
  ZarizoCalendar &calendar = screen->calendar();

  // The fifth day on, moved to 9:00; then the seventh day, a day of the new
  // part, with the whole part to 6:00.
  showDay(calendar, first.addDays(4), calPrev, calNext);
  move(calendar, first.addDays(4), 9, "This and following events");
  ASSERT_TRUE(waitFor([&] {
    const std::optional<Tile> t = tileOn(calendar, first.addDays(4));
    return t && t->start.hour() == 9;
  })) << text(drawn(calendar, first));
  showDay(calendar, first.addDays(6), calPrev, calNext);
  move(calendar, first.addDays(6), 6, "All events");

  std::map<QDate, QTime> plan;
  for (int d = 0; d < 10; ++d)
    plan[first.addDays(d)] = d < 4 ? seriesStart.time() : QTime(6, 0);
  expectWeeks(calendar, first, plan, calPrev, calNext, QStringLiteral("split-calendar"));

  // Home shows the same ten.
  openTab(TabType::home);
  TaskCalendarScreen *home = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (home = window_->findChild<TaskCalendarScreen *>()) && home->isVisible(); }));
  ASSERT_TRUE(home->appbar().chooseView(TaskCalendarType::week));
  settle(300);
  const QString homePrev = QStringLiteral("TaskCalendarPrevButton");
  const QString homeNext = QStringLiteral("TaskCalendarNextButton");
  expectWeeks(home->calendar(), first, plan, homePrev, homeNext, QStringLiteral("split-home"));

  // A day of the new part opens on its own date.
  showDay(home->calendar(), first.addDays(7), homePrev, homeNext);
  scrollTo(home->calendar(), 5);
  std::optional<Tile> eighth = tileOn(home->calendar(), first.addDays(7));
  ASSERT_TRUE(eighth);
  click(eighth->rect.center());
  CalenderSimpleCreateWidget *popup = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return (popup = open.isEmpty() ? nullptr : open.back()) != nullptr;
  })) << describe();
  EXPECT_EQ(popup->state().startDate.toLocalTime().date(), first.addDays(7));
  screenshot(QStringLiteral("split-home-popup"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return shown<CalenderSimpleCreateWidget>().isEmpty(); })) << describe();

  // The ninth day dragged alone to 11:00 on Home: moved, not added, on both.
  showDay(home->calendar(), first.addDays(8), homePrev, homeNext);
  move(home->calendar(), first.addDays(8), 11, "This event only");
  plan[first.addDays(8)] = QTime(11, 0);
  expectWeeks(home->calendar(), first, plan, homePrev, homeNext, QStringLiteral("split-home-moved"));
  openTab(TabType::calendar);
  expectWeeks(calendar, first, plan, calPrev, calNext, QStringLiteral("split-calendar-moved"));
}

// The sample's weekday task on Home: a later day and those after it moved
// to 11:00, then a day of the new part with all of it to 8:00. Each weekday
// of the week is drawn once, the first at its old time.
TEST_F(SplitSeriesJourney, ARepeatingTaskSplitThenMovedWholeOnHomeIsDrawnOncePerDay) {
  const QString title = QStringLiteral("Morning stand-up notes");
  TaskCalendarScreen *home = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (home = window_->findChild<TaskCalendarScreen *>()) && home->isVisible(); }));
  ASSERT_TRUE(home->appbar().chooseView(TaskCalendarType::week));
  settle(300);
  ZarizoCalendar &calendar = home->calendar();
  scrollTo(calendar, 5);
  std::vector<Tile> before;
  ASSERT_TRUE(waitFor([&] { return (before = tilesOf(calendar, title)).size() >= 5; }))
      << tilesOf(calendar, title).size() << " days drawn";
  std::sort(before.begin(), before.end(), [](const Tile &a, const Tile &b) { return a.start < b.start; });
  std::vector<QDate> days;
  for (const Tile &t : before)
    days.push_back(dayOf(t.start));
  const QTime at(before.front().start.hour(), before.front().start.minute());

  move(calendar, days[1], 11, "This and following tasks", title);
  ASSERT_TRUE(waitFor([&] {
    const std::optional<Tile> t = tileOn(calendar, days[1], title);
    return t && t->start.hour() == 11;
  })) << describe();
  move(calendar, days[3], 8, "All tasks", title);

  DrawnDays expected;
  for (std::size_t i = 0; i < days.size(); ++i)
    expected[days[i]] = {i == 0 ? at : QTime(8, 0)};
  const auto drawnTasks = [&] {
    DrawnDays out;
    for (const Tile &t : tilesOf(calendar, title))
      out[dayOf(t.start)].push_back(QTime(t.start.hour(), t.start.minute()));
    for (auto &[day, times] : out)
      std::sort(times.begin(), times.end());
    return out;
  };
  EXPECT_TRUE(waitFor([&] { return drawnTasks() == expected; }))
      << "drawn:" << text(drawnTasks()) << " expected:" << text(expected);
  screenshot(QStringLiteral("split-task-home"));
}

} // namespace
} // namespace zarizo::test
