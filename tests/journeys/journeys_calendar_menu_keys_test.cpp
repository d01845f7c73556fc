// The calendar tab's two menus, the calendars shown and the view range, by
// keyboard alone: Tab reaches each after the paging buttons, Return opens
// it, Escape closes it with the keys back on its button, and the view menu
// picks a view with the arrows and Return.
#include "journey_world.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "features/calendar/presentation/screens/calendar_screen_appbar.h"
#include "features/common/popups/popup_menu.h"

namespace zarizo::test {
namespace {

class CalendarMenuKeysJourney : public Journey {
protected:
  ContextMenu *openMenu() const {
    for (ContextMenu *m : window_->findChildren<ContextMenu *>())
      if (m->isVisible() && !m->isClosed())
        return m;
    return nullptr;
  }
  // Tab until the keys are on `target`; false when a round never gets there.
  bool tabTo(QWidget *target) {
    for (int i = 0; i < 30 && focused() != target; ++i)
      key(Qt::Key_Tab);
    return focused() == target;
  }
};

TEST_F(CalendarMenuKeysJourney, TabReachesBothMenusAndTheKeysWorkThem) {
  openTab(TabType::calendar);
  CalendarScreenAppbar *bar = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const QList<CalendarScreenAppbar *> bars = shown<CalendarScreenAppbar>();
    bar = bars.isEmpty() ? nullptr : bars.back();
    return bar != nullptr;
  })) << describe();
  auto *calendars = bar->findChild<PopupMenu *>(QStringLiteral("CalendarListButton"));
  auto *views = bar->findChild<PopupMenu *>(QStringLiteral("CalendarViewButton"));
  ASSERT_TRUE(calendars && views) << describe();
  ASSERT_EQ(bar->view(), CalendarView::week);

  for (PopupMenu *menu : {calendars, views}) {
    SCOPED_TRACE(menu->objectName().toStdString());
    ASSERT_TRUE(tabTo(menu->button())) << describe();
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return openMenu() != nullptr; })) << "Return opens it\n" << describe();
    screenshot(QStringLiteral("calendar-menu-") + menu->objectName());
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return openMenu() == nullptr; })) << "Escape closes it\n" << describe();
    EXPECT_TRUE(waitFor([&] { return focused() == menu->button(); })) << "the keys are back on its button\n"
                                                                      << describe();
  }

  // The views listed from the day to the month: Up from none lands on the
  // last, the month.
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return openMenu() != nullptr; })) << describe();
  key(Qt::Key_Up);
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return bar->view() == CalendarView::month; })) << describe();
  EXPECT_TRUE(waitFor([&] { return openMenu() == nullptr; })) << describe();
}

} // namespace
} // namespace zarizo::test
