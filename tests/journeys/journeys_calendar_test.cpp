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
#include "features/calendar/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/main_screen/main_screen_reactions.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"

#include <QMenu>

namespace zarizo::test {
namespace {
// ---- Calendar --------------------------------------------------------------

// The calendar tab of the window, once its sample events are drawn.
class CalendarJourney : public Journey {
protected:
  CalendarScreen *openCalendar() {
    openTab(TabType::calendar);
    CalendarScreen *screen = nullptr;
    EXPECT_TRUE(waitFor(
        [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
        8000));
    return screen;
  }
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
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000));
  // M shows the month, W the week again; the arrows move by a day and
  // Ctrl+T comes back to today.
  key(Qt::Key_M);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().view() == CalendarView::month; })) << describe();
  key(Qt::Key_W);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().view() == CalendarView::week; })) << describe();
  const std::vector<WallTime> week = screen->calendar().visibleDates();
  key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().visibleDates() != week; })) << "Ctrl+Right pages on";
  key(Qt::Key_T, Qt::ControlModifier);
  const QDate today = Clock::instance().now().date();
  EXPECT_TRUE(waitFor([&] {
    for (const WallTime &d : screen->calendar().visibleDates())
      if (QDate(int(d.year()), d.month(), d.day()) == today)
        return true;
    return false;
  })) << "Ctrl+T comes back to today";
  screenshot(QStringLiteral("calendar"));
  EXPECT_EQ(screen->calendar().view(), CalendarView::week);
  EXPECT_FALSE(screen->titleText().isEmpty());
  EXPECT_TRUE(isUnderPointer(QStringLiteral("tab_calendar")));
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
