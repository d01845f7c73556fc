// A new user moves one day of the sample's daily stand-up, on the Calendar
// tab and on the Home calendar, in a real window: a later day than the
// first, dragged with the pointer to 10:00 of its own day, then each answer
// to "Edit recurring event". And on the Calendar tab a click on an empty
// slot, then a double click there.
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

struct ScopeCase {
  const char *choice;         // the answer to the scope question
  std::vector<int> movedDays; // days after the series' first drawn at 10:00
};

class OccurrenceJourney : public Journey, public ::testing::WithParamInterface<ScopeCase> {
protected:
  static constexpr int kDragged = 3; // the fourth day of the series

  std::optional<EventEntity> standUp(TabType tab) {
    for (const EventRef &e : container_->read(calendarEventListControllerProvider(tab))->events())
      if (e && e->eventId() == QStringLiteral("sample0standup"))
        return *e;
    return std::nullopt;
  }
  static CalendarPage &page(ZarizoCalendar &calendar) { return calendar_grid::page(calendar); }
  static QDate dayOf(const WallTime &t) { return calendar_grid::dayOf(t); }

  struct Tile {
    QRect rect; // in window coordinates, scrolled out of sight too
    WallTime start;
  };
  std::vector<Tile> tiles(ZarizoCalendar &calendar, const QString &title) {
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
  QPoint slotPoint(ZarizoCalendar &calendar, const QDate &day, int hour, int minute) {
    return calendar_grid::slotPoint(window_.get(), calendar, day, hour, minute);
  }
  // The hours from `hour` on at the top of the page, as a person scrolls.
  void scrollTo(ZarizoCalendar &calendar, double hour) {
    QScrollBar *bar = page(calendar).verticalBar();
    bar->setValue(int(hour * page(calendar).frame().hourHeight() * calendarZoom()));
    settle(200);
  }
  // Each shown day of the series (0 = its first): the times it is drawn at.
  std::map<int, std::vector<QTime>> drawnDays(ZarizoCalendar &calendar, const QDate &first) {
    std::map<int, std::vector<QTime>> out;
    for (const Tile &t : tiles(calendar, QStringLiteral("Stand-up")))
      out[int(first.daysTo(dayOf(t.start)))].push_back(QTime(t.start.hour(), t.start.minute()));
    return out;
  }
  // What the days should draw: the moved days at 10:00, the others at the
  // series' time, each once.
  std::map<int, std::vector<QTime>> expectedDays(ZarizoCalendar &calendar, const QDate &first, QTime at,
                                                 const std::vector<int> &moved) {
    std::map<int, std::vector<QTime>> out;
    for (const WallTime &d : calendar.visibleDates()) {
      const int day = int(first.daysTo(dayOf(d)));
      if (day < 0 || day > 9)
        continue;
      const bool isMoved = std::find(moved.begin(), moved.end(), day) != moved.end();
      out[day] = {isMoved ? QTime(10, 0) : at};
    }
    return out;
  }
  static std::string text(const std::map<int, std::vector<QTime>> &days) {
    std::string out;
    for (const auto &[day, times] : days)
      for (const QTime &t : times)
        out += " " + std::to_string(day) + "@" + t.toString(QStringLiteral("HH:mm")).toStdString();
    return out;
  }

  // A person's drag: press, past the drag distance, there in steps, let go.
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

  // The fourth day's tile dragged to 10:00 of its day, the scope chosen with
  // the pointer and OK; then every shown day of the series is drawn once,
  // where the choice puts it.
  void moveTheFourthDay(ZarizoCalendar &calendar, TabType tab, const ScopeCase &c, const QString &name) {
    ASSERT_TRUE(waitFor([&] { return standUp(tab).has_value(); }, 8000)) << describe();
    const QDateTime seriesStart = standUp(tab)->startDate().toLocalTime();
    const QDate first = seriesStart.date();
    const QDate fourth = first.addDays(kDragged);
    // The series' morning and 10:00 in sight.
    scrollTo(calendar, seriesStart.time().hour() - 1);
    std::optional<Tile> tile;
    ASSERT_TRUE(waitFor([&] {
      for (const Tile &t : tiles(calendar, QStringLiteral("Stand-up")))
        if (dayOf(t.start) == fourth)
          tile = t;
      return tile.has_value();
    })) << "the fourth day is not drawn:"
        << text(drawnDays(calendar, first));
    const std::map<int, std::vector<QTime>> before = drawnDays(calendar, first);
    ASSERT_EQ(before, expectedDays(calendar, first, seriesStart.time(), {})) << text(before);

    const QPoint grab(tile->rect.left() + 8, tile->rect.top() + tile->rect.height() / 2);
    const QPoint drop = slotPoint(calendar, fourth, 10, 0) + QPoint(0, grab.y() - tile->rect.top());
    drag(grab, QPoint(grab.x(), drop.y()));
    QWidget *choice = nullptr;
    ASSERT_TRUE(waitFor([&] { return (choice = byText(QString::fromLatin1(c.choice))) != nullptr; }))
        << describe();
    click(choice);
    click(byText(QStringLiteral("OK")));
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Edit recurring event")); })) << describe();

    const std::map<int, std::vector<QTime>> expected =
        expectedDays(calendar, first, seriesStart.time(), c.movedDays);
    EXPECT_TRUE(waitFor([&] { return drawnDays(calendar, first) == expected; }))
        << "drawn:" << text(drawnDays(calendar, first)) << " expected:" << text(expected);
    screenshot(name);
  }
};

TEST_P(OccurrenceJourney, CalendarALaterDayOfTheStandUpDraggedTo10MovesWhatTheChoiceSays) {
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000));
  ASSERT_EQ(screen->calendar().view(), CalendarView::week);
  moveTheFourthDay(screen->calendar(), TabType::calendar, GetParam(),
                   QStringLiteral("calendar-standup-") + QString::number(GetParam().movedDays.size()));
}

TEST_P(OccurrenceJourney, HomeALaterDayOfTheStandUpDraggedTo10MovesWhatTheChoiceSays) {
  TaskCalendarScreen *home = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (home = window_->findChild<TaskCalendarScreen *>()) && home->isVisible(); }));
  // The week, from the series' first day on.
  ASSERT_TRUE(home->appbar().chooseView(TaskCalendarType::week));
  settle(300);
  ASSERT_TRUE(waitFor([&] { return standUp(TabType::home).has_value(); }, 8000)) << describe();
  home->moveCalendar(standUp(TabType::home)->startDate().toLocalTime());
  settle(400);
  moveTheFourthDay(home->calendar(), TabType::home, GetParam(),
                   QStringLiteral("home-standup-") + QString::number(GetParam().movedDays.size()));
}

INSTANTIATE_TEST_SUITE_P(Scopes, OccurrenceJourney,
                         ::testing::Values(ScopeCase{"This event only", {3}},
                                           ScopeCase{"This and following events", {3, 4, 5, 6, 7, 8, 9}},
                                           ScopeCase{"All events", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}));

// A click on an empty slot selects its day and leaves the hours where they
// are; the double click that follows on the same spot opens the new event
// at the hour under the pointer.
TEST_F(Journey, CalendarAClickOnAnEmptySlotThenADoubleClickThereCreatesAtThatHour) {
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000));
  ZarizoCalendar &calendar = screen->calendar();
  CalendarPage &p = *calendar.pager().page(0);
  // The hours of the afternoon in sight, as the user left them.
  p.verticalBar()->setValue(int(13 * p.frame().hourHeight() * calendarZoom()));
  settle(200);
  const int shownAt = p.verticalBar()->value();
  ASSERT_GT(shownAt, 0);
  // An hour no sample or earlier journey uses: the week's last day at 16:00.
  const WallTime last = calendar.visibleDates().back();
  const PageFrame f = p.frame();
  const double y = f.slotsTop() + 16.1 * f.hourHeight() - f.scrollOffset;
  const QPointF local(f.rulerWidth + 6.5 * f.columnWidth(), y);
  const QPoint at = calendar.mapTo(window_.get(), (local * calendarZoom()).toPoint());

  click(at);
  settle(400); // longer than a double click takes
  EXPECT_EQ(p.verticalBar()->value(), shownAt) << "the single click moved the hours";
  ASSERT_TRUE(calendar.selectedDate());
  EXPECT_EQ(QDate(int(calendar.selectedDate()->year()), calendar.selectedDate()->month(),
                  calendar.selectedDate()->day()),
            QDate(int(last.year()), last.month(), last.day()));

  ensureActive();
  QTest::mouseDClick(handle(), Qt::LeftButton, {}, at);
  settle(300);
  CalenderSimpleCreateWidget *popup = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return (popup = open.isEmpty() ? nullptr : open.back()) != nullptr;
  })) << describe();
  EXPECT_FALSE(popup->state().hasEvent());
  EXPECT_EQ(popup->state().startDate.toLocalTime(),
            QDateTime(QDate(int(last.year()), last.month(), last.day()), QTime(16, 0)));
  EXPECT_EQ(p.verticalBar()->value(), shownAt);
  screenshot(QStringLiteral("calendar-click-then-double-click"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return shown<CalenderSimpleCreateWidget>().isEmpty(); })) << describe();
}

} // namespace
} // namespace zarizo::test
