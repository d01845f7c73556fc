// A new user types a time into the popups of a later day of a repeating
// item, and into the task tab's add row, in a real window, signed out on
// the sample data: every key typed stays in the time list and the popup,
// and none reaches the calendar or the list beneath.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/calendar_date_picker/month_grid_picker.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_calendar_appbar.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/screens/task_list_add_task_widget.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"

#include <QScrollBar>

namespace zarizo::test {
namespace {

class PopupTimeKeysJourney : public Journey {
protected:
  static CalendarPage &page(ZarizoCalendar &calendar) { return *calendar.pager().page(0); }
  static QDate dayOf(WallTime t) { return QDate(int(t.year()), t.month(), t.day()); }

  CalendarDesktopTimeFieldSimpleCreate *timeField() const {
    const QList<CalendarDesktopTimeFieldSimpleCreate *> open = shown<CalendarDesktopTimeFieldSimpleCreate>();
    return open.isEmpty() ? nullptr : open.back();
  }
  // The window rectangle of the tile of the title drawn on the second day
  // it is drawn on (a later day of its series).
  std::optional<QRect> laterTile(ZarizoCalendar &calendar, const QString &title) {
    CalendarPage &p = page(calendar);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    std::map<QDate, QRect> byDay;
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->appointment->subject != title)
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      byDay.emplace(
          dayOf(v->appointment->actualStartTime),
          QRect(calendar.mapTo(window_.get(), (r.topLeft() * z).toPoint()), (r.size() * z).toSize()));
    }
    if (byDay.size() < 2)
      return std::nullopt;
    return std::next(byDay.begin())->second;
  }
  // What a control reads: its own text and its labels'.
  static QString readOf(const QWidget *w) {
    QString out = shownText(w);
    if (w)
      for (const QLabel *l : w->findChildren<QLabel *>())
        out += QLatin1Char(' ') + l->text();
    return out;
  }
  void scrollTo(ZarizoCalendar &calendar, double hour) {
    QScrollBar *bar = page(calendar).verticalBar();
    bar->setValue(int(hour * page(calendar).frame().hourHeight() * calendarZoom()));
    settle(200);
  }

  // The calendar as the keys could change it: its view and its days.
  struct Shown {
    CalendarView view;
    std::vector<WallTime> dates;
    bool operator==(const Shown &o) const { return view == o.view && dates == o.dates; }
  };
  static Shown shownOf(ZarizoCalendar &calendar) { return {calendar.view(), calendar.visibleDates()}; }

  // In the popup: the start's list opened, 1145 typed from its hour, then
  // Enter. The list stays open through the digits, takes 11:45, and Enter
  // closes only the list; a view key and the arrows meanwhile, in the list
  // and in the popup, leave the calendar beneath where it was.
  void typeTheStartInto(QWidget *popup, ZarizoCalendar &calendar, const QString &name) {
    const Shown before = shownOf(calendar);
    QWidget *startTime = popup->findChild<QWidget *>(QStringLiteral("startTime"));
    ASSERT_NE(startTime, nullptr) << describe();
    click(startTime);
    ASSERT_TRUE(waitFor([&] { return timeField() != nullptr; })) << describe();
    key(Qt::Key_5);
    EXPECT_TRUE(shownOf(calendar) == before) << "5 in the open list switched the calendar beneath";
    ASSERT_TRUE(timeField()) << describe();
    click(timeField()->box(TimeFieldPart::hour));
    type(QStringLiteral("1145"));
    screenshot(name + QStringLiteral("-typed"));
    EXPECT_NE(timeField(), nullptr) << "the list closed while the time was typed" << describe();
    EXPECT_TRUE(shownOf(calendar) == before) << "typed digits reached the calendar beneath";
    EXPECT_TRUE(
        readOf(popup->findChild<QWidget *>(QStringLiteral("startTime"))).contains(QStringLiteral("11:45")))
        << "the card beneath the open list does not show the typed start" << describe();
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << describe();
    ASSERT_TRUE(popup->isVisible()) << "Enter closed the popup as well";
    EXPECT_TRUE(waitFor([&] {
      QWidget *w = popup->findChild<QWidget *>(QStringLiteral("startTime"));
      return w && readOf(w).contains(QStringLiteral("11:45"));
    })) << describe();
    EXPECT_TRUE(OverlayRoute::of(popup)->isAncestorOf(focused()) || OverlayRoute::of(popup) == focused())
        << "the keys left the popup" << describe();
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_5, Qt::Key_1})
      key(k);
    EXPECT_TRUE(shownOf(calendar) == before) << "keys in the popup reached the calendar beneath";
    ASSERT_TRUE(popup->isVisible()) << describe();
    screenshot(name + QStringLiteral("-after"));
  }
};

TEST_F(PopupTimeKeysJourney, CalendarTheEventPopupTakesEveryKeyOfATypedTime) {
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000));
  scrollTo(screen->calendar(), 7);
  std::optional<QRect> tile;
  ASSERT_TRUE(waitFor([&] {
    return (tile = laterTile(screen->calendar(), QStringLiteral("Stand-up"))).has_value();
  })) << describe();
  click(tile->center());
  CalenderSimpleCreateWidget *popup = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return (popup = open.isEmpty() ? nullptr : open.back()) != nullptr;
  })) << describe();
  ASSERT_NO_FATAL_FAILURE(typeTheStartInto(popup, screen->calendar(), QStringLiteral("event-popup-time")));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return shown<CalenderSimpleCreateWidget>().isEmpty(); })) << describe();
}

TEST_F(PopupTimeKeysJourney, HomeTheTaskPopupTakesEveryKeyOfATypedTime) {
  TaskCalendarScreen *home = nullptr;
  ASSERT_TRUE(waitFor([&] { return (home = window_->findChild<TaskCalendarScreen *>()) && seen(home); }));
  ASSERT_TRUE(home->appbar().chooseView(TaskCalendarType::week));
  settle(300);
  scrollTo(home->calendar(), 7);
  std::optional<QRect> tile;
  ASSERT_TRUE(waitFor([&] {
    return (tile = laterTile(home->calendar(), QStringLiteral("Morning stand-up notes"))).has_value();
  })) << describe();
  click(tile->center());
  TaskSimpleCreateWidget *popup = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const QList<TaskSimpleCreateWidget *> open = shown<TaskSimpleCreateWidget>();
    return (popup = open.isEmpty() ? nullptr : open.back()) != nullptr;
  })) << describe();
  ASSERT_NO_FATAL_FAILURE(typeTheStartInto(popup, home->calendar(), QStringLiteral("task-popup-time")));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return shown<TaskSimpleCreateWidget>().isEmpty(); })) << describe();
}

// The add row: a title, a day, a time; 1145 typed into the time and Enter
// close the list with 11:45 on the chip, and the next Enter adds the task.
TEST_F(PopupTimeKeysJourney, TheAddRowTakesATypedTimeAndEnterAddsTheTask) {
  const QString title = QStringLiteral("Call mom");
  const auto added = [&]() -> std::optional<TaskEntity> {
    auto c = container_->readIfExists(taskListControllerProvider);
    if (c)
      for (const TaskEntity &t : c->tasksOnView())
        if (t.title() == title)
          return t;
    return std::nullopt;
  };
  openTab(TabType::task);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; }));
  key(Qt::Key_N, Qt::ControlModifier);
  TaskListAddTaskWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = window_->findChild<TaskListAddTaskWidget *>()) && seen(row); }))
      << describe();
  type(title);
  click(row->control(QStringLiteral("date")));
  MonthGridPicker *picker = nullptr;
  ASSERT_TRUE(waitFor([&] { return (picker = window_->findChild<MonthGridPicker *>()) && seen(picker); }))
      << describe();
  const QDate day = picker->displayedMonth().addDays(picker->displayedMonth().daysInMonth() - 2);
  click(picker->dayButton(day.day()));
  ASSERT_TRUE(waitFor([&] {
    return row->control(QStringLiteral("setTime")) || row->control(QStringLiteral("startTime"));
  })) << describe();
  if (QWidget *set = row->control(QStringLiteral("setTime")))
    click(set);
  ASSERT_TRUE(waitFor([&] { return row->control(QStringLiteral("startTime")) != nullptr; })) << describe();
  const QList<QLabel *> labels = row->control(QStringLiteral("startTime"))->findChildren<QLabel *>();
  ASSERT_FALSE(labels.isEmpty());
  click(labels.front());
  ASSERT_TRUE(waitFor([&] { return timeField() != nullptr; })) << describe();
  const bool pm = timeField()->state().selectedDateTime().time().hour() >= 12;
  click(timeField()->box(TimeFieldPart::hour));
  type(QStringLiteral("1145"));
  screenshot(QStringLiteral("add-row-time-typed"));
  EXPECT_NE(timeField(), nullptr) << "the list closed while the time was typed" << describe();
  EXPECT_TRUE(readOf(row->control(QStringLiteral("startTime"))).contains(QStringLiteral("11:45")))
      << "the chip beneath the open list does not show the typed start" << describe();
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return timeField() == nullptr; })) << describe();
  ASSERT_EQ(window_->findChild<TaskListAddTaskWidget *>(), row) << "the add row went";
  EXPECT_TRUE(waitFor([&] {
    QWidget *chip = row->control(QStringLiteral("startTime"));
    return chip && readOf(chip).contains(QStringLiteral("11:45"));
  })) << describe();
  screenshot(QStringLiteral("add-row-time"));
  // The clicks on the row's buttons left the keys in its title.
  EXPECT_TRUE(row->isAncestorOf(focused())) << "the keys left the add row" << describe();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return added().has_value(); })) << "Enter added no task" << describe();
  ASSERT_TRUE(added()->startAt());
  EXPECT_EQ(added()->startAt()->toLocalTime(), QDateTime(day, QTime(pm ? 23 : 11, 45)));
}

} // namespace
} // namespace zarizo::test
