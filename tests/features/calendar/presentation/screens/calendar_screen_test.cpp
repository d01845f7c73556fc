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
#include <QWheelEvent>

#include "components/controls/keyboard/key_registry.h"
#include "components/controls/popup_card/pinch_scale.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen_appbar.h"
#include "platform/async/clock.h"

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

namespace zarizo {
namespace {

class CalendarScreenGestures : public ::testing::Test {
protected:
  void SetUp() override {
    container_ = std::make_shared<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    screen_ = qobject_cast<CalendarScreen *>(TabScreens::getScreen(TabType::calendar, nullptr));
    ASSERT_NE(screen_, nullptr);
    screen_->resize(1200, 800);
    screen_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->source().count() > 0; }, 5000));
    events_ = container_->read(calendarEventListControllerProvider(TabType::calendar));
  }
  void TearDown() override {
    KeyRegistry::instance().clearHeldKeys();
    delete screen_;
    setCurrentContainer(nullptr);
  }
  // A sample event that does not repeat (a repeating one asks which
  // occurrences a move applies to).
  EventEntity single() const {
    for (const EventEntity &e : screen_->source().events())
      if (!e.recurringEventId() && !e.rrule() && !e.isAllDay())
        return e;
    ADD_FAILURE() << "no single timed sample event";
    return screen_->source().events().front();
  }
  int countWithTitle(const QString &title) const {
    int n = 0;
    for (const EventRef &e : events_->events())
      if (e && event_item_facts::subject(*e) == title)
        ++n;
    return n;
  }

  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  CalendarScreen *screen_ = nullptr;
  std::shared_ptr<CalendarEventListController> events_;
};

TEST_F(CalendarScreenGestures, ADropMovesToTheNearestQuarterHourAndAltAloneCopies) {
  const EventEntity event = single();
  const QString title = event_item_facts::subject(event);
  const int before = countWithTitle(title);
  const QDate day = event.startDate().toLocalTime().date().addDays(1);
  const qint64 length = event.startDate().secsTo(event.endDate());
  ItemDragEndInfo drop;
  drop.appointment = event;
  drop.droppingTime = WallTime::fromFields(day.year(), day.month(), day.day(), 10, 7);
  screen_->onDragEnd(drop);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const EventRef &e : events_->events())
          if (e && e->uniqueId() == event.uniqueId() &&
              e->startDate().toLocalTime() == QDateTime(day, QTime(10, 0)))
            return true;
        return false;
      },
      3000));
  EXPECT_EQ(countWithTitle(title), before);
  for (const EventRef &e : events_->events())
    if (e && e->uniqueId() == event.uniqueId())
      EXPECT_EQ(e->startDate().secsTo(e->endDate()), length);

  // Alt with Shift still moves; Alt alone leaves a copy with a new id.
  KeyRegistry::instance().dispatch({KeyEvent::Kind::down, LogicalKeyboardKey::alt(), Qt::Key_Alt, QString()});
  drop.droppingTime = WallTime::fromFields(day.year(), day.month(), day.day(), 10, 8);
  screen_->onDragEnd(drop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return countWithTitle(title) == before + 1; }, 3000));
  bool copied = false;
  for (const EventRef &e : events_->events())
    if (e && event_item_facts::subject(*e) == title && e->uniqueId() != event.uniqueId()) {
      copied = true;
      EXPECT_EQ(e->startDate().toLocalTime(), QDateTime(day, QTime(10, 15)));
      EXPECT_FALSE(e->recurringEventId());
    }
  EXPECT_TRUE(copied);
}

TEST_F(CalendarScreenGestures, TwoQuickTapsOnACellOpenTheCreatePopupAndSlowOnesDoNot) {
  const auto popups = [&] { return screen_->window()->findChildren<CalenderSimpleCreateWidget *>().size(); };
  CalendarTapInfo tap;
  tap.targetElement = CalendarHitTarget::calendarCell;
  tap.date = WallTime::fromFields(2026, 3, 4, 9);
  tap.globalPosition = screen_->mapToGlobal(QPointF(400, 300));
  tap.localPosition = QPointF(400, 300);
  screen_->onTap(tap);
  QTest::qWait(int(CalendarScreen::kDoubleTapMs) + 50);
  screen_->onTap(tap);
  QCoreApplication::processEvents();
  EXPECT_EQ(popups(), 0);
  screen_->onTap(tap);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups() > 0; }, 2000));
  EXPECT_EQ(popups(), 1);
  auto *popup = screen_->window()->findChildren<CalenderSimpleCreateWidget *>().front();
  EXPECT_FALSE(popup->state().hasEvent()); // a new event, not an edit
}

// The engine hands back an all-day end edge dropped on a day as that day's
// midnight, and an untouched end as 23:00 of the bar's last day: both keep
// that day, as the home calendar does.
TEST_F(CalendarScreenGestures, AllDayResizesKeepTheDayTheEndLiesOn) {
  // A timed sample event dropped into the all-day row first.
  const EventEntity timed = single();
  const QDate first = timed.startDate().toLocalTime().date().addDays(1);
  ItemDragEndInfo drop;
  drop.appointment = timed;
  drop.droppingTime = WallTime::fromFields(first.year(), first.month(), first.day());
  drop.isAllDay = true;
  screen_->onDragEnd(drop);
  const auto current = [&]() -> std::optional<EventEntity> {
    for (const EventRef &e : events_->events())
      if (e && e->uniqueId() == timed.uniqueId())
        return *e;
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return current() && current()->isAllDay(); }, 3000));
  const EventEntity event = *current();
  const struct {
    int endDay, endHour;
    QDate expectedEnd;
  } cases[] = {{2, 0, first.addDays(3)}, {3, 23, first.addDays(4)}, {0, 0, first.addDays(1)}};
  for (const auto &c : cases) {
    const QDate last = first.addDays(c.endDay);
    ItemResizeEndInfo resize;
    resize.appointment = event;
    resize.startTime = WallTime::fromFields(first.year(), first.month(), first.day());
    resize.endTime = WallTime::fromFields(last.year(), last.month(), last.day(), c.endHour);
    screen_->onResizeEnd(resize);
    ASSERT_TRUE(QTest::qWaitFor([&] { return current()->endDate().date() == c.expectedEnd; }, 3000))
        << c.endDay << " " << c.endHour;
    EXPECT_EQ(current()->startDate().date(), first);
  }
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST_F(CalendarScreenGestures, LayoutClassesByWidth) {
  const struct {
    int width;
    bool side, narrow;
  } cases[] = {{447, false, true}, {448, false, false}, {728, false, false}, {729, true, false}};
  for (const auto &c : cases) {
    screen_->resize(c.width, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen_->sideColumnVisible(), c.side) << c.width;
    EXPECT_EQ(screen_->narrowControlsVisible(), c.narrow) << c.width;
    EXPECT_EQ(screen_->appbar().titleVisible(), !c.side) << c.width;
  }
}

TEST_F(CalendarScreenGestures, APinchScalesTheHoursExceptInTheMonth) {
  screen_->setView(CalendarView::week);
  screen_->setSlotHeight(60);
  screen_->pinchScale()->gestureStart();
  screen_->pinchScale()->gestureUpdate(2.0);
  EXPECT_DOUBLE_EQ(screen_->slotHeight(), 120);
  screen_->pinchScale()->gestureUpdate(10.0);
  EXPECT_DOUBLE_EQ(screen_->slotHeight(), 300); // never above 300
  screen_->pinchScale()->gestureUpdate(0.01);
  EXPECT_DOUBLE_EQ(screen_->slotHeight(), screen_->minimumSlotHeight()); // nor below the page's minimum
  EXPECT_DOUBLE_EQ(screen_->calendar().pager().page(0)->frame().slotHeight, screen_->slotHeight());
  screen_->setView(CalendarView::month);
  const double before = screen_->slotHeight();
  screen_->pinchScale()->gestureStart();
  screen_->pinchScale()->gestureUpdate(2.0);
  EXPECT_DOUBLE_EQ(screen_->slotHeight(), before);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST_F(CalendarScreenGestures, AWeekAcrossTwoMonthsIsNamedAndOpensByItsMiddleDay) {
  screen_->setView(CalendarView::week);
  screen_->calendar().setDisplayDate(WallTime::fromFields(2025, 11, 30));
  ASSERT_EQ(screen_->calendar().visibleDates().front().day(), 30);
  screen_->calendar().forward();
  screen_->calendar().backward();
  EXPECT_EQ(screen_->titleText(), QStringLiteral("Dec 2025"));
  screen_->setView(CalendarView::month);
  const auto &dates = screen_->calendar().visibleDates();
  ASSERT_FALSE(dates.empty());
  EXPECT_EQ(dates[dates.size() / 2].month(), 12);
  EXPECT_EQ(screen_->titleText(), QStringLiteral("Dec 2025"));
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST_F(CalendarScreenGestures, DayRangesOpenAtTodayWhileTodayIsShown) {
  screen_->setView(CalendarView::week);
  screen_->goToday();
  const QDate today = Clock::instance().now().date();
  for (const CalendarView view : {CalendarView::threeDays, CalendarView::day}) {
    screen_->setView(CalendarView::week);
    screen_->setView(view);
    ASSERT_FALSE(screen_->calendar().visibleDates().empty());
    EXPECT_EQ(screen_->calendar().visibleDates().front(),
              WallTime::fromFields(today.year(), today.month(), today.day()))
        << int(view);
  }
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST_F(CalendarScreenGestures, ControlWheelGrowsTheDrawnHours) {
  screen_->setView(CalendarView::week);
  screen_->setSlotHeight(60);
  QWheelEvent up(QPointF(600, 400), screen_->calendar().mapToGlobal(QPointF(600, 400)), QPoint(),
                 QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&screen_->calendar(), &up);
  EXPECT_DOUBLE_EQ(screen_->slotHeight(), 63); // rolling up grows the hours
  QWheelEvent down(QPointF(600, 400), screen_->calendar().mapToGlobal(QPointF(600, 400)), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&screen_->calendar(), &down);
  QCoreApplication::sendEvent(&screen_->calendar(), &down);
  EXPECT_DOUBLE_EQ(screen_->slotHeight(), 57);
  // What the engine draws follows.
  for (int role = -1; role <= 1; ++role)
    EXPECT_DOUBLE_EQ(screen_->calendar().pager().page(role)->frame().slotHeight, 57) << role;
}

} // namespace
} // namespace zarizo
