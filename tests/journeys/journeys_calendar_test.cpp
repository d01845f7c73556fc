// The Calendar tab of a new user, signed out on the sample data, in a real
// window.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/interaction_frame.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/keyboard/key_registry.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"

#include <QMenu>
#include <QScrollBar>

namespace zarizo::test {
namespace {
// ---- Calendar --------------------------------------------------------------

// The calendar tab of the window, once its sample events are drawn.
class CalendarJourney : public Journey {
protected:
  CalendarPage &page(CalendarScreen *screen) { return *screen->calendar().pager().page(0); }
  // The drawn tiles of a title on the current page, in window coordinates
  // (only the parts a person can see, unless `scrolledAway` too), with the
  // occurrence start each shows.
  struct Tile {
    QRect rect;
    WallTime start;
  };
  std::vector<Tile> tiles(CalendarScreen *screen, const QString &title, bool scrolledAway = false) {
    std::vector<Tile> out;
    CalendarPage &p = page(screen);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    QWidget *calendar = &screen->calendar();
    const QRect shown(calendar->mapTo(window_.get(), QPoint(0, 0)), calendar->size());
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->appointment->subject != title)
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      const QRect at(calendar->mapTo(window_.get(), (r.topLeft() * z).toPoint()), (r.size() * z).toSize());
      const QRect seen = scrolledAway ? at : at.intersected(shown);
      if (!seen.isEmpty())
        out.push_back({seen, v->appointment->actualStartTime});
    }
    return out;
  }
  // The window point of a time on a day column of the current page.
  QPoint slotPoint(CalendarScreen *screen, int column, int hour, int minute) {
    const PageFrame f = page(screen).frame();
    const double z = calendarZoom();
    const double y = f.slotsTop() + (hour * 60 + minute) / 60.0 * f.hourHeight() - f.scrollOffset;
    const QPointF at(f.rulerWidth + column * f.columnWidth() + f.columnWidth() / 2, y);
    return screen->calendar().mapTo(window_.get(), (at * z).toPoint());
  }
  // Whether a drawn tile lies at a window point.
  bool tileAt(CalendarScreen *screen, QPoint at) {
    CalendarPage &p = page(screen);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    for (ItemPlacement *v : p.itemLayout().views())
      if (v->rect) {
        const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
        const QRect w(screen->calendar().mapTo(window_.get(), (r.topLeft() * z).toPoint()),
                      (r.size() * z).toSize());
        if (w.adjusted(-4, -4, 4, 4).contains(at))
          return true;
      }
    return false;
  }
  // The hours of the day the page shows now, from its top to its bottom.
  std::pair<double, double> shownHours(CalendarScreen *screen) {
    const PageFrame f = page(screen).frame();
    const double top = f.scrollOffset / f.hourHeight();
    return {top, top + (f.height - f.slotsTop()) / f.hourHeight()};
  }
  // The page shows the moment: the now line, or the working day it is
  // about to start (never midnight before it).
  bool showsNow(CalendarScreen *screen) {
    const QTime now = Clock::instance().now().time();
    const double hour = now.hour() + now.minute() / 60.0;
    const auto [top, bottom] = shownHours(screen);
    return hour <= bottom && top > 0 && top - hour < 1;
  }
  std::optional<EventEntity> titled(const QString &title) {
    for (const EventRef &e :
         container_->read(calendarEventListControllerProvider(TabType::calendar))->events())
      if (e && event_item_facts::subject(*e) == title)
        return *e;
    return std::nullopt;
  }
  CalenderSimpleCreateWidget *shownPopup() {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return open.isEmpty() ? nullptr : open.back();
  }

  // A person's drag: press, move past the drag distance, go there in steps,
  // let go.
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
};

TEST_F(CalendarJourney, CalendarANewUserSwitchesViewsAndPagesByKeyboard) {
  CalendarScreen *screen = openCalendar();
  ASSERT_NE(screen, nullptr);
  // The week opens at the time of day it is, not at midnight.
  EXPECT_TRUE(waitFor([&] { return showsNow(screen); }))
      << "shows " << shownHours(screen).first << " to " << shownHours(screen).second << " at "
      << Clock::instance().now().toString().toStdString();
  // M shows the month, W the week again; the arrows move by a day and
  // Ctrl+T comes back to today.
  key(Qt::Key_M);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().view() == CalendarView::month; })) << describe();
  key(Qt::Key_W);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().view() == CalendarView::week; })) << describe();
  EXPECT_TRUE(waitFor([&] { return showsNow(screen); }))
      << "back from the month at " << shownHours(screen).first;
  // The hours stay where the user has them as the week pages on, and come
  // back to the moment with today.
  QScrollBar *hours = page(screen).verticalBar();
  hours->setValue(hours->value() / 2);
  settle(100);
  const double shownTopHour = shownHours(screen).first;
  const std::vector<WallTime> week = screen->calendar().visibleDates();
  key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().visibleDates() != week; })) << "Ctrl+Right pages on";
  settle(300);
  EXPECT_NEAR(shownHours(screen).first, shownTopHour, 0.1) << "the hours moved as the week paged";
  key(Qt::Key_T, Qt::ControlModifier);
  const QDate today = Clock::instance().now().date();
  EXPECT_TRUE(waitFor([&] {
    for (const WallTime &d : screen->calendar().visibleDates())
      if (QDate(int(d.year()), d.month(), d.day()) == today)
        return true;
    return false;
  })) << "Ctrl+T comes back to today";
  EXPECT_TRUE(waitFor([&] { return showsNow(screen); })) << "today shows " << shownHours(screen).first;

  // A sweep over a free hour offers a new event; a title and Enter make it.
  const auto [top, bottom] = shownHours(screen);
  int column = -1, hour = int(std::ceil(top)) + 1;
  for (int c = 0; c < 7 && column < 0; ++c)
    if (!tileAt(screen, slotPoint(screen, c, hour, 0)) && !tileAt(screen, slotPoint(screen, c, hour, 50)))
      column = c;
  ASSERT_GE(column, 0) << "no free hour on the page";
  ASSERT_LT(hour + 1, bottom);
  drag(slotPoint(screen, column, hour, 5), slotPoint(screen, column, hour, 55));
  ASSERT_TRUE(waitFor([&] { return shownPopup() != nullptr; })) << describe();
  EXPECT_FALSE(shownPopup()->state().hasEvent());
  type(QStringLiteral("Journey sync"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return titled(QStringLiteral("Journey sync")).has_value(); })) << describe();
  ASSERT_TRUE(waitFor([&] { return !tiles(screen, QStringLiteral("Journey sync")).empty(); }));
  const EventEntity created = *titled(QStringLiteral("Journey sync"));
  EXPECT_EQ(created.startDate().toLocalTime().time().hour(), hour);

  // Its tile opens its popup; a new title and Enter keep its date and time.
  click(tiles(screen, QStringLiteral("Journey sync")).front().rect.center());
  ASSERT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
  click(shownPopup()->titleField());
  key(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("Journey review"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return titled(QStringLiteral("Journey review")).has_value(); })) << describe();
  EXPECT_EQ(titled(QStringLiteral("Journey review"))->startDate(), created.startDate());
  EXPECT_EQ(titled(QStringLiteral("Journey review"))->endDate(), created.endDate());

  // Escape leaves a popup without its edits: all day switched on, then
  // Escape, and the event is where it was.
  ASSERT_TRUE(waitFor([&] { return !tiles(screen, QStringLiteral("Journey review")).empty(); }));
  click(tiles(screen, QStringLiteral("Journey review")).front().rect.center());
  ASSERT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
  click(shownPopup()->control(QStringLiteral("allDay")));
  EXPECT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().isAllDay; }));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
  settle(400);
  EXPECT_FALSE(titled(QStringLiteral("Journey review"))->isAllDay());
  EXPECT_EQ(titled(QStringLiteral("Journey review"))->startDate(), created.startDate());

  // The repeating stand-up says one time: its popup's the one it is drawn at.
  ASSERT_TRUE(waitFor([&] { return !tiles(screen, QStringLiteral("Stand-up")).empty(); })) << describe();
  const Tile standUp = tiles(screen, QStringLiteral("Stand-up")).front();
  click(standUp.rect.center() + QPoint(0, 2 - standUp.rect.height() / 2 + 4));
  ASSERT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
  const QDateTime drawnAt(QDate(int(standUp.start.year()), standUp.start.month(), standUp.start.day()),
                          QTime(standUp.start.hour(), standUp.start.minute()));
  EXPECT_EQ(shownPopup()->state().startDate.toLocalTime(), drawnAt);
  EXPECT_TRUE(showsText(EventEntity::getTimeForEdit(drawnAt))) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();

  // "Show / Hide calendars" lists the sample calendars; Escape closes it.
  click(byName(QStringLiteral("CalendarListButton")));
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("Team")); })) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Team")); })) << describe();

  screenshot(QStringLiteral("calendar"));
  EXPECT_EQ(screen->calendar().view(), CalendarView::week);
  EXPECT_FALSE(screen->titleText().isEmpty());
  EXPECT_FALSE(tiles(screen, QStringLiteral("Journey review")).empty());
  EXPECT_TRUE(isUnderPointer(QStringLiteral("CalendarListButton")));
}

// A sample event retitled and moved by half an hour in its popup, and put
// back the same way: the calendar saves the popup's edit without a toast,
// so a person undoes it by editing it back.
TEST_F(CalendarJourney, CalendarANewUserEditsASampleEventAndPutsItBack) {
  CalendarScreen *screen = openCalendar();
  ASSERT_NE(screen, nullptr);
  QString title;
  for (const char *candidate : {"Weekly planning", "Lunch with Ada", "Design review"})
    if (title.isEmpty() && titled(QString::fromLatin1(candidate))) {
      const QString t = QString::fromLatin1(candidate);
      if (tiles(screen, t, true).empty())
        continue;
      // Scrolled to, as a person would, when it is out of sight.
      if (tiles(screen, t).empty()) {
        QScrollBar *hours = page(screen).verticalBar();
        const int top =
            tiles(screen, t, true).front().rect.top() - screen->calendar().mapTo(window_.get(), QPoint()).y();
        hours->setValue(hours->value() + top - 120);
        settle(200);
      }
      if (!tiles(screen, t).empty())
        title = t;
    }
  ASSERT_FALSE(title.isEmpty()) << "no sample event on the page" << describe();
  const EventEntity was = *titled(title);
  const QString renamed = QStringLiteral("Journey planning");
  const QDateTime start = was.startDate().toLocalTime(), end = was.endDate().toLocalTime();

  // Opens the tile's popup, types a title over its own, sets the start's
  // minutes, and Enter saves.
  const auto edit = [&](const QString &from, const QString &to, int minute) {
    ASSERT_TRUE(waitFor([&] { return !tiles(screen, from).empty(); })) << describe();
    click(tiles(screen, from).front().rect.center());
    ASSERT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
    click(shownPopup()->control(QStringLiteral("startTime")));
    CalendarDesktopTimeFieldSimpleCreate *time = nullptr;
    ASSERT_TRUE(waitFor([&] {
      const QList<CalendarDesktopTimeFieldSimpleCreate *> open =
          shown<CalendarDesktopTimeFieldSimpleCreate>();
      return (time = open.isEmpty() ? nullptr : open.back()) != nullptr;
    })) << describe();
    click(time->box(TimeFieldPart::minute));
    key(Qt::Key_A, Qt::ControlModifier);
    type(QString::number(minute).rightJustified(2, QLatin1Char('0')));
    key(Qt::Key_Tab);
    ASSERT_TRUE(shownPopup());
    click(shownPopup()->titleField());
    ASSERT_TRUE(waitFor([&] { return shownPopup() && focused() == shownPopup()->titleField(); }))
        << describe();
    key(Qt::Key_A, Qt::ControlModifier);
    type(to);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return titled(to).has_value() && !shownPopup(); })) << describe();
  };
  // The tile and the reopened popup show the title and the start.
  const auto shows = [&](const QString &t, const QDateTime &at) {
    ASSERT_TRUE(waitFor([&] { return !tiles(screen, t).empty(); })) << describe();
    const Tile tile = tiles(screen, t).front();
    EXPECT_EQ(tile.start.hour(), at.time().hour());
    EXPECT_EQ(tile.start.minute(), at.time().minute());
    click(tile.rect.center());
    ASSERT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
    EXPECT_EQ(shownPopup()->titleField()->toPlainText(), t);
    EXPECT_TRUE(showsText(EventEntity::getTimeForEdit(at))) << describe();
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
  };

  edit(title, renamed, (start.time().minute() + 30) % 60);
  const QDateTime movedStart = start.addSecs(start.time().minute() >= 30 ? -30 * 60 : 30 * 60);
  const std::optional<EventEntity> edited = titled(renamed);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->eventId(), was.eventId()) << "the edit made another event";
  EXPECT_FALSE(titled(title).has_value());
  EXPECT_EQ(edited->startDate().toLocalTime(), movedStart);
  EXPECT_EQ(edited->endDate().toLocalTime(), end.addSecs(start.secsTo(movedStart)));
  shows(renamed, movedStart);

  edit(renamed, title, start.time().minute());
  const std::optional<EventEntity> back = titled(title);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->eventId(), was.eventId());
  EXPECT_EQ(back->startDate().toLocalTime(), start);
  EXPECT_EQ(back->endDate().toLocalTime(), end);
  EXPECT_FALSE(titled(renamed).has_value());
  shows(title, start);

  screenshot(QStringLiteral("calendar-edit-back"));
  EXPECT_TRUE(tiles(screen, renamed).empty());
  EXPECT_FALSE(tiles(screen, title).empty());
  EXPECT_EQ(shownPopup(), nullptr);
  EXPECT_TRUE(tileAt(screen, pointer_)) << "the pointer rests on the event it put back";
}

// One occurrence of the repeating stand-up dragged down past the window's
// edge and kept for this event only: the day shows it once, where it went
// (or where it was, when the drop was refused).
TEST_F(CalendarJourney, CalendarADraggedOccurrenceKeptForThisEventOnlyIsDrawnOnce) {
  CalendarScreen *screen = openCalendar();
  ASSERT_NE(screen, nullptr);
  const QString title = QStringLiteral("Stand-up");
  ASSERT_TRUE(waitFor([&] { return !tiles(screen, title).empty(); })) << describe();
  const Tile tile = tiles(screen, title).front();
  const QPoint from(tile.rect.left() + 6, tile.rect.center().y());
  drag(from, QPoint(from.x(), window_->height() + 1500));
  QWidget *only = nullptr;
  ASSERT_TRUE(waitFor([&] { return (only = byText(QStringLiteral("This event only"))) != nullptr; }))
      << describe();
  click(only);
  click(byText(QStringLiteral("OK")));
  ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("This event only")); })) << describe();
  settle(400);
  screenshot(QStringLiteral("calendar-occurrence-dragged"));
  // The series' other days keep their tiles at the series' time; the
  // occurrence has one tile, at its new time (or at its old one when the
  // drop was refused), counting what is scrolled out of sight too.
  int moved = 0;
  bool stayed = false;
  std::string drawn;
  for (const Tile &t : tiles(screen, title, true)) {
    drawn += " " + std::to_string(t.start.day()) + "@" + std::to_string(t.start.hour()) + ":" +
             std::to_string(t.start.minute());
    if (t.start.secondOfDay() != tile.start.secondOfDay())
      ++moved;
    else if (t.start == tile.start)
      stayed = true;
  }
  EXPECT_TRUE((moved == 1 && !stayed) || (moved == 0 && stayed)) << "stand-up tiles:" << drawn;
}
} // namespace
} // namespace zarizo::test
