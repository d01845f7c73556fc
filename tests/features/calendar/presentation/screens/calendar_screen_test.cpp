#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/create_sweep.h"
#include "components/calendar/view/interaction_overlays.h"
#include "components/calendar/view/page_interaction.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/calendar/presentation/widgets/calendar_list_popup.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/tab_screens.h"

#include "config/theme/theme_context.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/state/provider_container.h"
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <map>

#include "components/controls/keyboard/key_registry.h"
#include "components/controls/popup_card/pinch_scale.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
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
  // As the engine does: the drag starts on the event, then it drops.
  screen_->onDragStart({event, DeviceZone::wallClock(event.startDate())});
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
    if (e && e->uniqueId() == event.uniqueId()) {
      EXPECT_EQ(e->startDate().secsTo(e->endDate()), length);
    }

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
  screen_->onDragStart({timed, DeviceZone::wallClock(timed.startDate())});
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
    screen_->onResizeStart({event});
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

// The month opens at the month the week's display date lies in, and the
// week shown again after it is the week that was left, also one across two
// months (named by its middle day).
TEST_F(CalendarScreenGestures, AWeekShownAgainAfterTheMonthIsTheWeekThatWasLeft) {
  const struct {
    QDate first;
    int month; // the month the month view opens
    const char *weekTitle;
    const char *monthTitle;
  } cases[] = {{QDate(2026, 12, 17), 12, "Dec 2026", "Dec 2026"},
               {QDate(2025, 11, 30), 11, "Dec 2025", "Nov 2025"},
               {QDate(2026, 2, 26), 2, "Mar 2026", "Feb 2026"}};
  const auto wallDay = [](const QDate &d) { return WallTime::fromFields(d.year(), d.month(), d.day()); };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString());
    screen_->setView(CalendarView::week);
    screen_->calendar().setDisplayDate(WallTime::fromFields(c.first.year(), c.first.month(), c.first.day()));
    ASSERT_EQ(screen_->calendar().visibleDates().front(), wallDay(c.first));
    screen_->calendar().forward();
    screen_->calendar().backward();
    EXPECT_EQ(screen_->titleText(), QString::fromLatin1(c.weekTitle));
    screen_->setView(CalendarView::month);
    const auto &dates = screen_->calendar().visibleDates();
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates[dates.size() / 2].month(), c.month);
    EXPECT_EQ(screen_->titleText(), QString::fromLatin1(c.monthTitle));
    screen_->setView(CalendarView::week);
    ASSERT_EQ(screen_->calendar().visibleDates().size(), 7u);
    EXPECT_EQ(screen_->calendar().visibleDates().front(), wallDay(c.first));
    EXPECT_EQ(screen_->calendar().visibleDates().back(), wallDay(c.first.addDays(6)));
  }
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

namespace zarizo {
namespace {

WallTime wallDay(const QDate &d) {
  return WallTime::fromFields(d.year(), d.month(), d.day());
}

UserEntity userWithWeekViewStart(std::optional<int> weekday) {
  UserEntity user = fakeUser();
  user.weekViewStartWeekday = weekday;
  return user;
}

// Ctrl+wheel grows or shrinks the hours about the middle of the page: the
// hour there stays there, notch after notch.
TEST_F(CalendarScreenGestures, ControlWheelKeepsTheMiddleHourInPlace) {
  const struct {
    double slotHeight;
    int notches; // up grows the hours
    double topHour;
  } cases[] = {{60, 3, 12.75}, {60, -3, 6}, {100, 10, 6.5}, {150, -20, 9}, {60, 1, 0}};
  // (At the top of the day too: the middle hour holds, the top moves.)
  screen_->setView(CalendarView::week);
  CalendarPage &page = *screen_->calendar().pager().page(0);
  const auto middleHour = [&] {
    const PageFrame f = page.frame();
    return (f.scrollOffset + (f.height - f.slotsTop()) / 2) / f.hourHeight();
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.slotHeight << " " << c.notches);
    screen_->setSlotHeight(c.slotHeight);
    page.verticalBar()->setValue(int(c.topHour * page.frame().hourHeight() * calendarZoom()));
    QCoreApplication::processEvents();
    const double before = middleHour();
    for (int i = 0; i < std::abs(c.notches); ++i) {
      QWheelEvent wheel(QPointF(600, 400), screen_->calendar().mapToGlobal(QPointF(600, 400)), QPoint(),
                        QPoint(0, c.notches > 0 ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(&screen_->calendar(), &wheel);
    }
    QCoreApplication::processEvents();
    ASSERT_DOUBLE_EQ(screen_->slotHeight(),
                     std::max(c.slotHeight + 3 * c.notches, screen_->minimumSlotHeight()));
    // Within a pixel or so of the drawn hours.
    EXPECT_NEAR(middleHour(), before, 1.5 / page.frame().hourHeight()) << "the hours in view moved";
  }
}

// The hover block marks the slot under a resting pointer also after the
// hours move under it: Ctrl+wheel zooms them, the wheel scrolls them.
TEST_F(CalendarScreenGestures, TheHoverFollowsTheHoursUnderARestingPointer) {
  const struct {
    const char *name;
    Qt::KeyboardModifiers modifiers;
    int delta;
    int notches;
  } cases[] = {{"zoom in", Qt::ControlModifier, 120, 3},
               {"zoom out", Qt::ControlModifier, -120, 3},
               {"scroll", Qt::NoModifier, -120, 2}};
  screen_->setView(CalendarView::week);
  ZarizoCalendar &calendar = screen_->calendar();
  const QPoint at(600, 400);
  const auto under = [&]() -> QWidget * {
    QWidget *w = calendar.childAt(at);
    return w ? w : &calendar;
  };
  const auto rest = [&] {
    QWidget *w = under();
    const QPointF local(w->mapFrom(&calendar, at));
    QMouseEvent move(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &move);
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    screen_->setSlotHeight(60);
    CalendarPage &page = *calendar.pager().page(0);
    page.verticalBar()->setValue(int(8 * page.frame().hourHeight() * calendarZoom()));
    QCoreApplication::processEvents();
    rest();
    CellHoverLayer *layer = page.interaction()->dayCellHover();
    const std::optional<QRectF> before = layer->cell();
    ASSERT_TRUE(before.has_value());
    // The wheel ends at the calendar, as a real one does once the hours
    // under the pointer pass it on (a sent one is not passed on).
    for (int i = 0; i < c.notches; ++i) {
      QWheelEvent wheel(QPointF(at), calendar.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, c.delta),
                        Qt::NoButton, c.modifiers, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(&calendar, &wheel);
    }
    QCoreApplication::processEvents();
    const std::optional<QRectF> shown = layer->cell();
    rest(); // the slot under the pointer now
    EXPECT_EQ(shown, layer->cell()) << "the block stayed where the pointer was before";
    EXPECT_NE(layer->cell(), before) << "the hours did not move under the pointer";
  }
}

TEST_F(CalendarScreenGestures, AViewStoredElsewhereIsShown) {
  auto prefs = container_->read(localPrefControllerProvider);
  const struct {
    int index;
    CalendarView shown;
  } cases[] = {{7, CalendarView::month},
               {2, CalendarView::threeDays},
               {-1, CalendarView::day},
               {6, CalendarView::week},
               {9, CalendarView::month}};
  for (const auto &c : cases) {
    LocalPrefEntity change;
    change.calendarTypeIndex = c.index;
    prefs->set(change);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->calendar().view() == c.shown; }, 2000)) << c.index;
    EXPECT_EQ(screen_->appbar().view(), c.shown) << c.index;
  }
}

TEST_F(CalendarScreenGestures, WeekViewsStartOnTheUsersStartWeekdayOrOnToday) {
  auto auth = container_->read(authControllerProvider);
  const QDate today = Clock::instance().now().date();
  screen_->setView(CalendarView::week);
  for (const std::optional<int> start :
       {std::optional<int>(3), std::optional<int>(1), std::optional<int>(7), std::optional<int>()}) {
    auth->updateState(userWithWeekViewStart(start));
    // A change of the choice moves the week on screen at once.
    const QDate expected = calendar_rules::weekViewStart(today, start);
    screen_->goToday();
    ASSERT_FALSE(screen_->calendar().visibleDates().empty());
    EXPECT_EQ(screen_->calendar().visibleDates().front(), wallDay(expected)) << start.value_or(0);
    EXPECT_EQ(screen_->calendar().visibleDates().size(), 7u);
    // From another view the week opens on the start weekday on or before
    // the day shown.
    screen_->setView(CalendarView::day);
    screen_->calendar().setDisplayDate(wallDay(today.addDays(10)));
    screen_->setView(CalendarView::week);
    EXPECT_EQ(screen_->calendar().visibleDates().front(),
              wallDay(calendar_rules::weekViewStart(today.addDays(10), start)))
        << start.value_or(0);
  }
  auth->updateState(std::nullopt);
}

TEST_F(CalendarScreenGestures, ASingleTapSelectsTheDateOnBothCalendarsAndTheSideMonthNeverCreates) {
  const auto popups = [&] { return screen_->window()->findChildren<CalenderSimpleCreateWidget *>().size(); };
  CalendarTapInfo tap;
  tap.targetElement = CalendarHitTarget::calendarCell;
  tap.localPosition = QPointF(400, 300);
  tap.globalPosition = screen_->mapToGlobal(tap.localPosition);
  WallTime tapped;
  // The view chosen last stays (the controllers must not switch back to
  // the view they started with).
  for (const CalendarView view : {CalendarView::month, CalendarView::threeDays, CalendarView::week}) {
    screen_->setView(view);
    const std::vector<WallTime> before = screen_->calendar().visibleDates();
    tapped = addDays(before.front(), 2).plusSeconds(9 * 3600);
    tap.date = tapped;
    QTest::qWait(int(CalendarScreen::kDoubleTapMs) + 20);
    screen_->onTap(tap);
    EXPECT_EQ(screen_->calendar().view(), view);
    EXPECT_EQ(screen_->calendar().visibleDates(), before) << int(view);
    EXPECT_EQ(screen_->calendar().selectedDate(), std::optional<WallTime>(tapped));
    EXPECT_EQ(screen_->sideCalendar().selectedDate(), std::optional<WallTime>(tapped));
    EXPECT_EQ(screen_->sideCalendar().view(), CalendarView::month);
  }
  EXPECT_EQ(popups(), 0);

  // Two quick taps on a day of the side month: selected and shown, never
  // a new event.
  const WallTime sideDay = addDays(tapped.midnight(), 40);
  CalendarTapInfo side = tap;
  side.date = sideDay;
  for (int i = 0; i < 2; ++i)
    screen_->onSideTap(side);
  QCoreApplication::processEvents();
  EXPECT_EQ(popups(), 0);
  EXPECT_EQ(screen_->calendar().selectedDate(), std::optional<WallTime>(sideDay));
  const auto &dates = screen_->calendar().visibleDates();
  ASSERT_FALSE(dates.empty());
  EXPECT_LE(dates.front(), sideDay);
  EXPECT_GE(dates.back(), sideDay);
}

TEST_F(CalendarScreenGestures, TheSideArrowsMoveBothCalendarsAndTheTwoStayInStep) {
  screen_->setView(CalendarView::month);
  screen_->sideAppBar().setDate(QDate(2027, 1, 31));
  QTest::mouseClick(screen_->sideAppBar().nextButton()->surface(), Qt::LeftButton, {},
                    screen_->sideAppBar().nextButton()->surface()->rect().center());
  const auto month = [](const ZarizoCalendar &c) {
    const auto &d = c.visibleDates();
    return d.empty() ? QDate() : QDate(d[d.size() / 2].year(), d[d.size() / 2].month(), 1);
  };
  EXPECT_EQ(month(screen_->calendar()), QDate(2027, 2, 1));
  EXPECT_EQ(month(screen_->sideCalendar()), QDate(2027, 2, 1));
  EXPECT_EQ(screen_->sideAppBar().titleText(), QStringLiteral("Feb 2027"));
  // Paging either calendar takes the other along.
  screen_->calendar().forward();
  EXPECT_EQ(month(screen_->sideCalendar()), QDate(2027, 3, 1));
  screen_->sideCalendar().forward();
  EXPECT_EQ(month(screen_->calendar()), QDate(2027, 4, 1));
  EXPECT_EQ(screen_->titleText(), QStringLiteral("Apr 2027"));
  EXPECT_EQ(screen_->sideAppBar().titleText(), QStringLiteral("Apr 2027"));
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// A real pointer on the tab's calendar: QTest mouse events sent to the
// widget under each point, as the window would deliver them, and held by
// the pressed widget until the release, as a mouse grab does.
class CalendarScreenPointer : public CalendarScreenGestures {
protected:
  void showWeekOf(const EventEntity &event) {
    screen_->setView(CalendarView::week);
    const QDate day = event.startDate().toLocalTime().date();
    screen_->calendar().setDisplayDate(WallTime::fromFields(day.year(), day.month(), day.day()));
    // The event's hour near the top of the page.
    const QTime start = event.startDate().toLocalTime().time();
    page().frame(); // laid out
    screen_->calendar().pager().scrollGroup().jumpTo(
        int(std::max(0.0, (start.hour() - 1) * page().frame().hourHeight() * calendarZoom())));
    QCoreApplication::processEvents();
  }
  CalendarPage &page() { return *screen_->calendar().pager().page(0); }
  // The drawn rectangle of an event in page coordinates (header and slots).
  std::optional<QRectF> drawnRect(const EventEntity &event) {
    const PageFrame f = page().frame();
    const WallTime start = DeviceZone::wallClock(event.startDate());
    for (ItemPlacement *v : page().itemLayout().views())
      if (v->rect && v->appointment && v->appointment->subject == event_item_facts::subject(event) &&
          v->appointment->actualStartTime == start)
        return v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
    return std::nullopt;
  }
  // The point of a time of a column of the page.
  QPointF slot(int column, int hour, int minute, double dx = 20) {
    const PageFrame f = page().frame();
    const double y = f.slotsTop() + (hour * 60 + minute) / 60.0 * f.hourHeight() - f.scrollOffset;
    return QPointF(f.rulerWidth + column * f.columnWidth() + dx, y);
  }
  QWidget *root() { return &screen_->calendar(); }
  static QPoint pt(QPointF p) { return (p * calendarZoom()).toPoint(); }
  QWidget *under(QPointF p) {
    QWidget *w = root()->childAt(pt(p));
    return w ? w : root();
  }
  void press(QPointF p) {
    grab_ = under(p);
    QTest::mousePress(grab_, Qt::LeftButton, {}, grab_->mapFrom(root(), pt(p)));
  }
  void move(QPointF p) {
    QWidget *w = grab_ ? grab_.data() : under(p);
    QTest::mouseMove(w, w->mapFrom(root(), pt(p)));
  }
  void release(QPointF p) {
    QWidget *w = grab_ ? grab_.data() : under(p);
    grab_.clear();
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFrom(root(), pt(p)));
  }
  void hover(QPointF p) {
    QWidget *w = under(p);
    const QPointF local = w->mapFrom(root(), pt(p));
    QMouseEvent e(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &e);
  }
  void drag(QPointF from, QPointF to) {
    press(from);
    move(from + QPointF(0, 12)); // past the drag distance
    for (int i = 1; i <= 4; ++i)
      move(from + (to - from) * (i / 4.0));
    release(to);
  }
  // A single timed sample event on a quarter hour, within one day and
  // ending before 20:00 (room to move an hour and stretch half an hour).
  std::optional<EventEntity> movable() {
    for (const EventEntity &e : screen_->source().events()) {
      const QDateTime s = e.startDate().toLocalTime(), en = e.endDate().toLocalTime();
      if (e.recurringEventId() || e.rrule() || e.isAllDay() || s.date() != en.date())
        continue;
      if (s.time().minute() % 15 == 0 && s.time().hour() >= 1 && en.time().hour() < 20 &&
          s.secsTo(en) >= 1800)
        return e;
    }
    return std::nullopt;
  }
  std::optional<EventEntity> saved(const EventEntity &event) {
    for (const EventRef &e : events_->events())
      if (e && e->uniqueId() == event.uniqueId())
        return *e;
    return std::nullopt;
  }

  QPointer<QWidget> grab_;
};

TEST_F(CalendarScreenPointer, ADragMovesAnEventAndAnEdgeStretchesIt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  const std::optional<EventEntity> event = movable();
  if (!event)
    GTEST_SKIP() << "no movable sample event";
  showWeekOf(*event);
  const QDateTime start = event->startDate().toLocalTime();
  const qint64 length = event->startDate().secsTo(event->endDate());
  const std::optional<QRectF> rect = drawnRect(*event);
  ASSERT_TRUE(rect) << "event not drawn";

  // Grabbed ten minutes below its start, dropped on the day after at
  // 14:40: the event starts at 14:30 and keeps its length.
  const QPointF grab(rect->left() + 6, rect->top() + page().frame().hourHeight() / 6.0);
  const WallTime first = screen_->calendar().visibleDates().front();
  const int dayIndex = int(QDate(first.year(), first.month(), first.day()).daysTo(start.date()));
  ASSERT_GE(dayIndex, 0);
  ASSERT_LT(dayIndex, 6);
  drag(grab, slot(dayIndex + 1, start.time().hour() + 1, start.time().minute() + 10));
  const QDateTime movedTo(start.date().addDays(1), start.time().addSecs(3600));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto e = saved(*event);
        return e && e->startDate().toLocalTime() == movedTo;
      },
      3000))
      << "saved start " << saved(*event)->startDate().toLocalTime().toString(Qt::ISODate).toStdString();
  EXPECT_EQ(saved(*event)->startDate().secsTo(saved(*event)->endDate()), length);

  // Its lower edge dragged half an hour down: the end moves, the start stays.
  QCoreApplication::processEvents();
  const std::optional<QRectF> now = drawnRect(*saved(*event));
  ASSERT_TRUE(now) << "moved event not drawn";
  const QPointF edge(now->center().x(), now->bottom() - 2);
  hover(edge);
  press(edge);
  move(edge + QPointF(0, 12));
  const QDateTime end = movedTo.addSecs(length);
  const QPointF to = slot(dayIndex + 1, end.time().hour(), end.time().minute() + 30);
  move(to);
  release(to);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto e = saved(*event);
        return e && e->endDate().toLocalTime() == end.addSecs(1800);
      },
      3000))
      << "saved end " << saved(*event)->endDate().toLocalTime().toString(Qt::ISODate).toStdString();
  EXPECT_EQ(saved(*event)->startDate().toLocalTime(), movedTo);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// A move made in the tab shows on the home calendar at once, not only
// after a restart: both calendars hold the event where it was dropped.
TEST_F(CalendarScreenPointer, ADragInTheTabReachesTheHomeCalendar) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  auto home = container_->read(calendarEventListControllerProvider(TabType::home));
  Subscription keepHome = container_->listen(calendarEventListControllerProvider(TabType::home),
                                             [](const auto &, const auto &) {});
  // What the home screen asks for when it shows: its sample events.
  auto loading = home->load({}, false, QDateTime::currentDateTime());
  const std::optional<EventEntity> event = movable();
  if (!event)
    GTEST_SKIP() << "no movable sample event";
  const auto onHome = [&]() -> std::optional<EventEntity> {
    for (const EventRef &e : home->events())
      if (e && e->uniqueId() == event->uniqueId())
        return *e;
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return onHome().has_value(); }, 5000));
  ASSERT_EQ(onHome()->startDate(), event->startDate());
  showWeekOf(*event);
  const QDateTime start = event->startDate().toLocalTime();
  const std::optional<QRectF> rect = drawnRect(*event);
  ASSERT_TRUE(rect) << "event not drawn";
  const QPointF grab(rect->left() + 6, rect->top() + page().frame().hourHeight() / 6.0);
  const WallTime first = screen_->calendar().visibleDates().front();
  const int dayIndex = int(QDate(first.year(), first.month(), first.day()).daysTo(start.date()));
  ASSERT_GE(dayIndex, 0);
  ASSERT_LT(dayIndex, 6);
  drag(grab, slot(dayIndex + 1, start.time().hour() + 1, start.time().minute() + 10));
  const QDateTime movedTo(start.date().addDays(1), start.time().addSecs(3600));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto e = saved(*event);
        return e && e->startDate().toLocalTime() == movedTo;
      },
      3000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto e = onHome();
        return e && e->startDate().toLocalTime() == movedTo;
      },
      3000))
      << "home start " << onHome()->startDate().toLocalTime().toString(Qt::ISODate).toStdString();
  EXPECT_EQ(onHome()->endDate(), saved(*event)->endDate());
}

TEST_F(CalendarScreenPointer, ADoubleClickOnAnEmptySlotOpensTheCreatePopup) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  screen_->setView(CalendarView::week);
  screen_->calendar().pager().scrollGroup().jumpTo(0);
  QCoreApplication::processEvents();
  const auto popups = [&] { return screen_->window()->findChildren<CalenderSimpleCreateWidget *>(); };
  // Late in the evening, where the samples leave the slots empty.
  const QPointF at = slot(3, 0, 40);
  QWidget *w = under(at);
  // As a window delivers a double click: press, release, then a
  // double-click event in place of the second press, and its release.
  const QPoint local = w->mapFrom(root(), pt(at));
  QTest::mouseClick(w, Qt::LeftButton, {}, local);
  QTest::mouseDClick(w, Qt::LeftButton, {}, local);
  QTest::mouseRelease(w, Qt::LeftButton, {}, local);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popups().isEmpty(); }, 2000));
  EXPECT_FALSE(popups().front()->state().hasEvent());
  // It opens beside the shadow the engine drew for the new event: ten to its
  // right, or ten to its left near the screen's edge.
  CalendarPagerInteraction &interaction = screen_->calendar().pager().interaction();
  const std::vector<QRectF> boxes =
      CreateShadowPainter::boxes(interaction.create().details(), interaction.createOverlay()->props());
  ASSERT_FALSE(boxes.empty());
  const QRect shadow = toWindow(boxes.back());
  const double shadowLeft = interaction.createOverlay()->mapToGlobal(shadow.topLeft()).x();
  const double shadowRight = shadowLeft + shadow.width();
  CalenderSimpleCreateWidget *popup = popups().front();
  const QRect box(popup->mapToGlobal(QPoint(0, 0)), popup->size());
  const double z = calendarZoom();
  const bool right = std::abs(box.left() - (shadowRight + 10 * z)) <= 3;
  const bool left = std::abs(box.right() + 1 - (shadowLeft - 10 * z)) <= 3;
  EXPECT_TRUE(right || left) << "shadow " << shadowLeft << "-" << shadowRight << " popup " << box.left()
                             << "-" << box.right();
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// The first click on an empty slot selects its date and leaves the hours
// where they are, so the double click that follows on the same spot opens
// the new event at the hour under the pointer.
TEST_F(CalendarScreenPointer, AClickOnAnEmptySlotKeepsTheHoursForTheDoubleClickThatFollows) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  screen_->setView(CalendarView::week);
  // Weeks beyond the samples: every slot is empty. Shown at 14:00.
  const QDate day = Clock::instance().now().date().addDays(70);
  screen_->calendar().setDisplayDate(WallTime::fromFields(day.year(), day.month(), day.day(), 14));
  QCoreApplication::processEvents();
  QScrollBar *hours = page().verticalBar();
  const int shown = hours->value();
  ASSERT_GT(shown, 0) << "the hours did not come to 14:00";
  const QPointF at = slot(2, 15, 10);
  QWidget *w = under(at);
  const QPoint local = w->mapFrom(root(), pt(at));
  QTest::mouseClick(w, Qt::LeftButton, {}, local);
  QTest::qWait(int(CalendarScreen::kDoubleTapMs) + 50);
  EXPECT_EQ(hours->value(), shown) << "a single click moved the hours";
  ASSERT_TRUE(screen_->calendar().selectedDate());
  EXPECT_EQ(*screen_->calendar().selectedDate(),
            WallTime::fromFields(day.year(), day.month(), day.day(), 15).plusSeconds(2 * 86400));

  const auto popups = [&] { return screen_->window()->findChildren<CalenderSimpleCreateWidget *>(); };
  w = under(at);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(root(), pt(at)));
  QTest::mouseDClick(w, Qt::LeftButton, {}, w->mapFrom(root(), pt(at)));
  QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFrom(root(), pt(at)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popups().isEmpty(); }, 2000));
  EXPECT_EQ(popups().front()->state().startDate.toLocalTime(), QDateTime(day.addDays(2), QTime(15, 0)));
  EXPECT_EQ(hours->value(), shown);
}

TEST_F(CalendarScreenPointer, AClickOnAnEventOpensItsPopupBesideTheTile) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  const std::optional<EventEntity> event = movable();
  if (!event)
    GTEST_SKIP() << "no movable sample event";
  showWeekOf(*event);
  const std::optional<QRectF> rect = drawnRect(*event);
  ASSERT_TRUE(rect);
  const QPointF inside(rect->left() + 6, rect->center().y());
  press(inside);
  release(inside);
  const auto popups = [&] { return screen_->window()->findChildren<CalenderSimpleCreateWidget *>(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popups().isEmpty(); }, 2000));
  CalenderSimpleCreateWidget *popup = popups().front();
  EXPECT_TRUE(popup->state().hasEvent());
  // Ten to the right of the tile, or ten to its left near the screen's
  // edge: never over it, and never cut (as wide as its content).
  const double z = calendarZoom();
  const double tileLeft = root()->mapToGlobal(QPointF(rect->left() * z, 0)).x();
  const double tileRight = root()->mapToGlobal(QPointF(rect->right() * z, 0)).x();
  const QRect box(popup->mapToGlobal(QPoint(0, 0)), popup->size());
  const bool right = std::abs(box.left() - (tileRight + 10 * z)) <= 2;
  const bool left = std::abs(box.right() + 1 - (tileLeft - 10 * z)) <= 2;
  EXPECT_TRUE(right || left) << "tile " << tileLeft << "-" << tileRight << " popup " << box.left() << "-"
                             << box.right();
  QWidget *frame = popup->parentWidget();
  ASSERT_NE(frame, nullptr);
  EXPECT_GE(frame->width(), popup->width());
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST_F(CalendarScreenGestures, HeadersRulersAndMonthRowsFollowTheViewAndTheLayout) {
  const struct {
    int width;
    CalendarView view;
    double header, ruler;
    bool monthRows;
  } cases[] = {
      {1200, CalendarView::week, 38, 60, true},  {1200, CalendarView::month, 42, 60, true},
      {600, CalendarView::month, 24, 60, false}, {440, CalendarView::threeDays, 38, 52, false},
      {440, CalendarView::month, 24, 52, false},
  };
  for (const auto &c : cases) {
    screen_->resize(c.width, 800);
    screen_->setView(c.view);
    QCoreApplication::processEvents();
    const CalendarParameters &p = screen_->calendar().parameters();
    EXPECT_EQ(p.viewHeaderHeight, c.header) << c.width << " " << int(c.view);
    EXPECT_EQ(p.timeGridSettings.timeRulerSize, c.ruler) << c.width;
    EXPECT_EQ(p.monthGridSettings.appointmentDisplayMode,
              c.monthRows ? MonthItemDisplay::appointment : MonthItemDisplay::none)
        << c.width;
    EXPECT_EQ(p.monthGridSettings.appointmentDisplayCount > 0, c.monthRows) << c.width;
    EXPECT_FALSE(p.itemDragSettings.allowNavigation);
  }
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// A compact month page lays out no rows, and so chooses its appointments
// only when asked (a tap on a day, the calendar's state): the same ones the
// wide page chose at once.
TEST_F(CalendarScreenGestures, CompactMonthPagesGiveTheirAppointmentsWhenAsked) {
  for (const int width : {1200, 600}) {
    screen_->resize(width, 800);
    screen_->setView(CalendarView::month);
    QCoreApplication::processEvents();
    const CalendarPage &page = *screen_->calendar().pager().page(0);
    std::vector<CalendarItem> records = screen_->calendar().records();
    const std::vector<CalendarItem> expected = AppointmentOps::getVisibleAppointments(
        page.dates().front(), page.dates().back(), records, QString(), true);
    const std::vector<CalendarItem> &shown = page.placement().visibleAppointments;
    ASSERT_FALSE(expected.empty()) << width;
    ASSERT_EQ(shown.size(), expected.size()) << width;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].id, expected[i].id) << width;
      EXPECT_EQ(shown[i].actualStartTime, expected[i].actualStartTime) << width;
      EXPECT_EQ(shown[i].actualEndTime, expected[i].actualEndTime) << width;
    }
  }
}

// Below the wide layout month cells show dots: no rows, no "+N" regions,
// and a tap on a day is a tap on the day.
TEST_F(CalendarScreenGestures, CompactMonthCellsOfferNoRowsOrMoreRegions) {
  for (const auto &[width, rows] : {std::pair{1200, true}, {600, false}}) {
    screen_->resize(width, 800);
    screen_->setView(CalendarView::month);
    QCoreApplication::processEvents();
    CalendarPage &page = *screen_->calendar().pager().page(0);
    EXPECT_EQ(!page.itemLayout().views().empty() || !page.itemLayout().moreRegions().empty(), rows) << width;
  }
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// Signed out, a new user creates and edits events on the sample calendars;
// what the popup shows is what is kept.
class CalendarScreenSignedOutEditing : public CalendarScreenPointer {
protected:
  CalenderSimpleCreateWidget *openPopup() {
    const auto popups = [&] { return screen_->window()->findChildren<CalenderSimpleCreateWidget *>(); };
    if (!QTest::qWaitFor([&] { return !popups().isEmpty(); }, 2000))
      return nullptr;
    return popups().front();
  }
  // Types a new title as the user does, then confirms with Enter: a new
  // event's title has the keys as soon as the popup shows; an existing
  // event's takes them with a click into it.
  void retitleAndConfirm(CalenderSimpleCreateWidget *popup, const QString &title) {
    QPlainTextEdit *field = popup->titleField();
    if (popup->state().hasEvent()) {
      QWidget *window = screen_->window();
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                        field->mapTo(window, field->rect().center()));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 2000))
        << "the title does not have the keys";
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, title);
    QTest::keyClick(focused, Qt::Key_Return);
  }
  std::optional<EventEntity> titled(const QString &title) const {
    for (const EventRef &e : events_->events())
      if (e && event_item_facts::subject(*e) == title)
        return *e;
    return std::nullopt;
  }
};

TEST_F(CalendarScreenSignedOutEditing, ADoubleClickedSlotOffersTheSampleCalendarsAndEnterCreatesTheEvent) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  screen_->setView(CalendarView::week);
  screen_->calendar().pager().scrollGroup().jumpTo(0);
  QCoreApplication::processEvents();
  const QPointF at = slot(3, 0, 40);
  QWidget *w = under(at);
  const QPoint local = w->mapFrom(root(), pt(at));
  QTest::mouseClick(w, Qt::LeftButton, {}, local);
  QTest::mouseDClick(w, Qt::LeftButton, {}, local);
  QTest::mouseRelease(w, Qt::LeftButton, {}, local);
  CalenderSimpleCreateWidget *popup = openPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->state().selectedCalendar) << "the popup offers no calendar";
  EXPECT_GE(popup->state().calendars.size(), 2);
  const QDateTime proposed = popup->state().startDate;
  retitleAndConfirm(popup, QStringLiteral("My first event"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return titled(QStringLiteral("My first event")).has_value(); }, 3000))
      << "Enter created nothing";
  // Where the user put it, not moved by the sample shift.
  EXPECT_EQ(titled(QStringLiteral("My first event"))->startDate().toLocalTime(), proposed.toLocalTime());
}

// A sample event keeps the date and time it is drawn at when only its title
// changes: the sample dates are not shifted a second time on saving.
TEST_F(CalendarScreenSignedOutEditing, RetitlingASampleEventInThePopupKeepsItsTime) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  const std::optional<EventEntity> event = movable();
  if (!event)
    GTEST_SKIP() << "no movable sample event";
  showWeekOf(*event);
  const std::optional<QRectF> rect = drawnRect(*event);
  ASSERT_TRUE(rect);
  const QDateTime start = event->startDate().toLocalTime();
  const QDateTime end = event->endDate().toLocalTime();
  const QPointF inside(rect->left() + 6, rect->center().y());
  press(inside);
  release(inside);
  CalenderSimpleCreateWidget *popup = openPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->state().hasEvent());
  retitleAndConfirm(popup, QStringLiteral("Renamed sample"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return titled(QStringLiteral("Renamed sample")).has_value(); }, 3000))
      << "the new title was not saved";
  const EventEntity renamed = *titled(QStringLiteral("Renamed sample"));
  EXPECT_EQ(renamed.startDate().toLocalTime(), start)
      << renamed.startDate().toLocalTime().toString(Qt::ISODate).toStdString();
  EXPECT_EQ(renamed.endDate().toLocalTime(), end);
}

// The calendar list may still be loading when the popup opens: once it
// arrives the popup offers its calendars and its frame takes the height a
// popup opened after the list has.
TEST_F(CalendarScreenSignedOutEditing, APopupOpenedWhileTheCalendarsLoadTakesThemAndItsFullSizeOnArrival) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_));
  screen_->setView(CalendarView::week);
  screen_->calendar().pager().scrollGroup().jumpTo(0);
  QCoreApplication::processEvents();
  // Held as the main screen holds it, so that every reader meets this one.
  Subscription keepLists = container_->listen(calendarListControllerProvider,
                                              [](const CalendarListState &, const CalendarListState &) {});
  auto lists = container_->read(calendarListControllerProvider);
  const CalendarListMap loaded = *lists->state().valueOrNull();
  const auto openAt = [&](int column) {
    const QPointF at = slot(column, 0, 40);
    QWidget *w = under(at);
    const QPoint local = w->mapFrom(root(), pt(at));
    QTest::mouseClick(w, Qt::LeftButton, {}, local);
    QTest::mouseDClick(w, Qt::LeftButton, {}, local);
    QTest::mouseRelease(w, Qt::LeftButton, {}, local);
    return openPopup();
  };
  // The box the popup is shown in, and whether it holds all of the popup.
  const auto frame = [](CalenderSimpleCreateWidget *popup) { return popup->parentWidget()->height(); };
  const auto fits = [&](CalenderSimpleCreateWidget *popup) {
    return frame(popup) >= popup->sizeHint().height();
  };

  lists->updateState({});
  ASSERT_TRUE(lists->allCalendars().isEmpty());
  CalenderSimpleCreateWidget *popup = openAt(2);
  ASSERT_NE(popup, nullptr);
  ASSERT_FALSE(popup->state().selectedCalendar);
  lists->updateState(loaded);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->state().selectedCalendar.has_value(); }, 3000))
      << "the calendars that arrived are not offered";
  EXPECT_GE(popup->state().calendars.size(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fits(popup); }, 3000))
      << "frame " << frame(popup) << " for a popup of " << popup->sizeHint().height();
  const int grown = frame(popup);
  QPointer<CalenderSimpleCreateWidget> first(popup);
  QTest::keyClick(popup->titleField(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, 3000));

  CalenderSimpleCreateWidget *reference = openAt(4);
  ASSERT_NE(reference, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fits(reference); }, 3000));
  EXPECT_EQ(grown, frame(reference));
  QTest::keyClick(reference->titleField(), Qt::Key_Escape);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// The sample's daily stand-up (ten days at the same time): its fourth day
// dropped at 10:00 on that same day, then each answer to the scope
// question. The week shows the series' first seven days; what each day
// draws tells which occurrences moved.
struct OccurrenceMoveCase {
  int row;                    // the scope question's row: this event, this and following, all
  std::vector<int> movedDays; // days of the week (0 = the series' first) drawn at 10:00
};

class CalendarScreenOccurrenceMove : public CalendarScreenGestures,
                                     public ::testing::WithParamInterface<OccurrenceMoveCase> {
protected:
  void SetUp() override {
    CalendarScreenGestures::SetUp();
    Utils::setMainContext(screen_); // the scope question opens over the tab
  }
  void TearDown() override {
    Utils::setMainContext(nullptr);
    CalendarScreenGestures::TearDown();
  }
  std::optional<EventEntity> standUp() const {
    for (const EventRef &e : events_->events())
      if (e && e->eventId() == QStringLiteral("sample0standup"))
        return *e;
    return std::nullopt;
  }
  // The stand-up tiles of the page: the time of day each day of the week
  // draws, one entry per tile.
  std::map<int, std::vector<QTime>> drawn(const QDate &first) {
    std::map<int, std::vector<QTime>> out;
    for (ItemPlacement *v : screen_->calendar().pager().page(0)->itemLayout().views())
      if (v->rect && v->appointment && v->appointment->subject == QStringLiteral("Stand-up")) {
        const WallTime s = v->appointment->actualStartTime;
        out[int(first.daysTo(QDate(int(s.year()), s.month(), s.day())))].push_back(
            QTime(s.hour(), s.minute()));
      }
    return out;
  }
  static std::string describe(const std::map<int, std::vector<QTime>> &days) {
    std::string text;
    for (const auto &[day, times] : days)
      for (const QTime &t : times)
        text += " " + std::to_string(day) + "@" + t.toString(QStringLiteral("HH:mm")).toStdString();
    return text;
  }
};

TEST_P(CalendarScreenOccurrenceMove, TheDraggedDayIsTheOneThatMoves) {
  const OccurrenceMoveCase &c = GetParam();
  ASSERT_TRUE(QTest::qWaitFor([&] { return standUp().has_value(); }, 3000));
  const QDateTime seriesStart = standUp()->startDate().toLocalTime();
  const QDate first = seriesStart.date();
  screen_->setView(CalendarView::week);
  screen_->calendar().setDisplayDate(WallTime::fromFields(first.year(), first.month(), first.day(), 7));
  QCoreApplication::processEvents();
  ASSERT_EQ(screen_->calendar().visibleDates().front(),
            WallTime::fromFields(first.year(), first.month(), first.day()));

  // The fourth day's tile, as the calendar hands it to the screen.
  const WallTime fourth = DeviceZone::wallClock(seriesStart.addDays(3));
  std::optional<std::any> occurrence;
  for (ItemPlacement *v : screen_->calendar().pager().page(0)->itemLayout().views())
    if (v->appointment && v->appointment->subject == QStringLiteral("Stand-up") &&
        v->appointment->actualStartTime == fourth)
      occurrence = CalendarViewOps::getAppointmentDetail(*v->appointment);
  ASSERT_TRUE(occurrence) << "no tile on the fourth day:" << describe(drawn(first));
  screen_->onDragStart({*occurrence, fourth});
  const QDate fourthDay = first.addDays(3);
  screen_->onDragEnd(
      {*occurrence, WallTime::fromFields(fourthDay.year(), fourthDay.month(), fourthDay.day(), 10), false});

  RecurrenceEditConfirmPopup *question = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (question = screen_->findChild<RecurrenceEditConfirmPopup *>()) != nullptr; }, 3000));
  QTest::mouseClick(question->rowButtons()[std::size_t(c.row)]->surface(), Qt::LeftButton);
  QTest::mouseClick(question->okButton()->surface(), Qt::LeftButton);

  std::map<int, std::vector<QTime>> expected;
  for (int day = 0; day < 7; ++day)
    expected[day] = {std::find(c.movedDays.begin(), c.movedDays.end(), day) != c.movedDays.end()
                         ? QTime(10, 0)
                         : seriesStart.time()};
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn(first) == expected; }, 3000))
      << "drawn:" << describe(drawn(first)) << " expected:" << describe(expected);
}

// The fourth day's end stretched by half an hour, for this event only: that
// day alone is longer; the series' first day keeps its tile.
TEST_F(CalendarScreenOccurrenceMove, AResizedLaterDayIsTheOneThatChanges) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return standUp().has_value(); }, 3000));
  const QDateTime seriesStart = standUp()->startDate().toLocalTime();
  const qint64 length = standUp()->startDate().secsTo(standUp()->endDate());
  const QDate first = seriesStart.date();
  screen_->setView(CalendarView::week);
  screen_->calendar().setDisplayDate(WallTime::fromFields(first.year(), first.month(), first.day(), 7));
  QCoreApplication::processEvents();
  const QDateTime fourthStart = seriesStart.addDays(3);
  std::optional<std::any> occurrence;
  for (ItemPlacement *v : screen_->calendar().pager().page(0)->itemLayout().views())
    if (v->appointment && v->appointment->subject == QStringLiteral("Stand-up") &&
        v->appointment->actualStartTime == DeviceZone::wallClock(fourthStart))
      occurrence = CalendarViewOps::getAppointmentDetail(*v->appointment);
  ASSERT_TRUE(occurrence);
  screen_->onResizeStart({*occurrence});
  const QDateTime newEnd = fourthStart.addSecs(length + 30 * 60);
  screen_->onResizeEnd({*occurrence, DeviceZone::wallClock(fourthStart), DeviceZone::wallClock(newEnd)});
  RecurrenceEditConfirmPopup *question = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (question = screen_->findChild<RecurrenceEditConfirmPopup *>()) != nullptr; }, 3000));
  QTest::mouseClick(question->rowButtons()[0]->surface(), Qt::LeftButton);
  QTest::mouseClick(question->okButton()->surface(), Qt::LeftButton);
  const auto changed = [&]() -> std::optional<EventEntity> {
    for (const EventRef &e : events_->events())
      if (e && e->recurringEventId() == QStringLiteral("sample0standup"))
        return *e;
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed().has_value(); }, 3000));
  EXPECT_EQ(changed()->originalStartTime(), fourthStart);
  EXPECT_EQ(changed()->startDate(), fourthStart);
  EXPECT_EQ(changed()->endDate(), newEnd);
  ASSERT_TRUE(standUp());
  EXPECT_EQ(standUp()->startDate(), seriesStart) << "the series moved";
  std::map<int, std::vector<QTime>> expected;
  for (int day = 0; day < 7; ++day)
    expected[day] = {seriesStart.time()};
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn(first) == expected; }, 3000))
      << "drawn:" << describe(drawn(first));
}

// A changed day of a series whose series is not loaded: the move can say
// neither which series it belongs to nor its rule, so nothing is written.
TEST_F(CalendarScreenOccurrenceMove, AnOccurrenceWithoutItsSeriesIsNotMoved) {
  const EventEntity plain = single();
  EventEntityChanges c;
  c.id = QStringLiteral("orphan_20250915T133000Z");
  c.recurringEventId = QStringLiteral("not-loaded-series");
  const EventEntity orphan = plain.copyWith(c);
  const std::size_t before = events_->events().size();
  const QDate day = orphan.startDate().toLocalTime().date().addDays(1);
  for (bool resize : {false, true}) {
    if (resize) {
      screen_->onResizeStart({orphan});
      screen_->onResizeEnd({orphan, DeviceZone::wallClock(orphan.startDate()),
                            DeviceZone::wallClock(orphan.endDate().addSecs(1800))});
    } else {
      screen_->onDragStart({orphan, DeviceZone::wallClock(orphan.startDate())});
      screen_->onDragEnd({orphan, WallTime::fromFields(day.year(), day.month(), day.day(), 10), false});
    }
    // A write shows in the list at once, before any answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(events_->events().size(), before) << resize;
    for (const EventRef &e : events_->events())
      EXPECT_NE(e->eventId(), orphan.eventId()) << "the occurrence was written on its own";
  }
}

INSTANTIATE_TEST_SUITE_P(Scopes, CalendarScreenOccurrenceMove,
                         ::testing::Values(OccurrenceMoveCase{0, {3}}, OccurrenceMoveCase{1, {3, 4, 5, 6}},
                                           OccurrenceMoveCase{2, {0, 1, 2, 3, 4, 5, 6}}));

} // namespace
} // namespace zarizo
