#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/main_screen/calendar_list_popup.h"
#include "features/common/main_screen/tab_screens.h"
#include "features/common/popups/popup_menu.h"

#include "features/preference/application/local_pref_controller.h"
#include "platform/state/provider_container.h"
#include <QScrollArea>

#include <gtest/gtest.h>

#include <QTest>

namespace zarizo {
namespace {

TEST(CalendarScreen, SignedOutTabShowsTheSampleEventsAndSwitchesViews) {
  ASSERT_TRUE(TabScreens::isRegistered(TabType::calendar));
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  {
    auto *screen = qobject_cast<CalendarScreen *>(TabScreens::getScreen(TabType::calendar, nullptr));
    ASSERT_NE(screen, nullptr);
    screen->resize(1200, 800);
    screen->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->source().count() > 0; }, 5000));
    EXPECT_FALSE(screen->titleText().isEmpty());
    EXPECT_EQ(screen->calendar().view(), CalendarView::week);
    EXPECT_EQ(screen->calendar().visibleDates().size(), 7u);
    screen->setView(CalendarView::month);
    EXPECT_EQ(screen->calendar().view(), CalendarView::month);
    screen->goToday();
    const WallTime today = WallTime::fromFields(QDate::currentDate().year(), QDate::currentDate().month(),
                                                QDate::currentDate().day());
    const auto &dates = screen->calendar().visibleDates();
    ASSERT_FALSE(dates.empty());
    EXPECT_LE(dates.front().dayNumber(), today.dayNumber());
    EXPECT_GE(dates.back().dayNumber(), today.dayNumber());
    for (const auto &[width, side] : {std::pair{447, false}, {448, false}, {728, false}, {729, true}}) {
      screen->resize(width, 700);
      QCoreApplication::processEvents();
      EXPECT_EQ(screen->sideColumnVisible(), side) << width;
    }
    // The side month never shows events or takes drags.
    EXPECT_EQ(screen->sideCalendar().view(), CalendarView::month);
    delete screen;
  }
  setCurrentContainer(nullptr);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// Signed out, the preferences are the sample record held in memory, so the
// test changes them the way the settings would.
TEST(CalendarScreen, ExcludedCalendarsAndDisconnectedAccountsHideEventsAndTheAllDayChoiceIsStored) {
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  {
    auto prefs = container->read(localPrefControllerProvider);
    auto *screen = qobject_cast<CalendarScreen *>(TabScreens::getScreen(TabType::calendar, nullptr));
    ASSERT_NE(screen, nullptr);
    screen->resize(1200, 800);
    screen->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->source().count() > 0; }, 5000));
    EXPECT_FALSE(screen->showsPlaceholder());
    const int before = screen->source().count();
    const QString hidden = screen->source().events().front().calendarUniqueId();
    LocalPrefEntity exclude;
    exclude.excludedCalendarIds = QStringList{hidden};
    prefs->set(exclude);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->source().count() < before; }, 2000));
    for (const EventEntity &e : screen->source().events())
      EXPECT_NE(e.calendarUniqueId(), hidden);

    screen->calendar().pager().page(0)->toggleAllDay();
    ASSERT_TRUE(prefs->current());
    EXPECT_EQ(prefs->current()->allDayPanelExpanded, std::optional<bool>(true));

    LocalPrefEntity disconnect;
    disconnect.calendarOAuths = QList<OAuthEntity>();
    prefs->set(disconnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->showsPlaceholder(); }, 2000));
    EXPECT_EQ(screen->source().count(), 0);
    EXPECT_FALSE(screen->sideColumnVisible());
    delete screen;
  }
  setCurrentContainer(nullptr);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(CalendarScreen, TheCalendarListButtonShowsOnlyOnceTheSettingsRegisteredTheList) {
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  CalendarListPopup::registerBuilder({});
  {
    std::unique_ptr<QWidget> screen(TabScreens::getScreen(TabType::calendar, nullptr));
    EXPECT_EQ(qobject_cast<CalendarScreen *>(screen.get())->calendarListButton(), nullptr);
  }
  std::vector<bool> asked;
  CalendarListPopup::registerBuilder([&asked](bool isInbox, QWidget *parent) {
    asked.push_back(isInbox);
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("FakeCalendarList"));
    list->setMinimumHeight(900); // taller than the popup may grow
    return list;
  });
  {
    auto *screen = qobject_cast<CalendarScreen *>(TabScreens::getScreen(TabType::calendar, nullptr));
    screen->resize(1200, 800);
    screen->show();
    ASSERT_NE(screen->calendarListButton(), nullptr);
    ContextMenu *popup = screen->calendarListButton()->showPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(asked, std::vector<bool>{false}); // the tab's own list, not the home calendar's
    auto *scroll = popup->findChild<QScrollArea *>(QStringLiteral("CalendarListScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->height(), 360);
    EXPECT_NE(scroll->findChild<QWidget *>(QStringLiteral("FakeCalendarList")), nullptr);
    delete screen;
  }
  CalendarListPopup::registerBuilder({});
  setCurrentContainer(nullptr);
}

} // namespace
} // namespace zarizo
