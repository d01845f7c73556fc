// The Calendar tab of a new user, signed out on the sample data, in a real
// window.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/keyboard/key_registry.h"
#include "features/auth/domain/fake_user.h"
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

TEST_F(Journey, CalendarANewUserSwitchesViewsAndPagesByKeyboard) {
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

} // namespace
} // namespace zarizo::test
