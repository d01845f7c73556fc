// The home calendar: its date and zoom rules, and the screen signed out on
// the sample data, with drops and resizes saved through the task list.
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/all_day_item_layer.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_all_day_more_widget.h"
#include "features/calendar/presentation/screens/calendar_gestures.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/common/tour/guide_step_entity.h"
#include "features/common/tour/guide_target.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/presentation/calendar_items/event_backed_linked_event.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_appbar.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "platform/state/provider_container.h"
#include "shell/settings/calendar_list_pref_widget.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace zarizo {
namespace task_calendar_test {

using namespace task_calendar_rules;

QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

TEST(TaskCalendarRules, NextQuarterHour) {
  const struct {
    QDateTime now, expected;
  } cases[] = {
      {at(2025, 3, 5, 14, 37, 12), at(2025, 3, 5, 14, 45)},
      {at(2025, 3, 5, 14, 45), at(2025, 3, 5, 15, 0)},
      {at(2025, 3, 5, 23, 50), at(2025, 3, 6, 0, 0)},
      {at(2025, 3, 5, 9, 0, 59), at(2025, 3, 5, 9, 15)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(nextQuarterHour(c.now), c.expected) << c.now.toString().toStdString();
}

TEST(TaskCalendarRules, WeekStart) {
  const QDate sunday(2025, 3, 9);
  const struct {
    std::optional<int> start;
    QDate expected;
  } cases[] = {
      {1, QDate(2025, 3, 3)}, {7, sunday}, {0, sunday}, {std::nullopt, sunday}, {3, QDate(2025, 3, 5)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(weekStartFor(sunday, c.start), c.expected) << c.start.value_or(-1);
}

TEST(TaskCalendarRules, SlotHeights) {
  EXPECT_NEAR(minSlotHeight(1000), (1000 - 60) / 24.0, 1e-9);
  EXPECT_EQ(minSlotHeight(500), 34);
  const struct {
    double current, delta, expected;
  } cases[] = {{50, -120, 53}, {50, 120, 47}, {299, -120, 300}, {40, 120, 39.17}, {50, 0, 47}};
  for (const auto &c : cases)
    EXPECT_NEAR(zoomedSlotHeight(c.current, c.delta, 39.17), c.expected, 1e-9) << c.current << " " << c.delta;
}

TEST(TaskCalendarRules, PeriodMoves) {
  const struct {
    QDate from;
    TaskCalendarType type;
    int direction;
    QDate expected;
  } cases[] = {
      {QDate(2025, 1, 31), TaskCalendarType::month, 1, QDate(2025, 2, 28)},
      {QDate(2025, 12, 29), TaskCalendarType::week, 1, QDate(2026, 1, 5)},
      {QDate(2025, 12, 31), TaskCalendarType::day, 1, QDate(2026, 1, 1)},
      {QDate(2025, 3, 5), TaskCalendarType::threeDays, -1, QDate(2025, 3, 2)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(movedBy(c.from, c.type, c.direction), c.expected) << c.from.toString().toStdString();
}

TEST(TaskCalendarRules, CreationKindsTapsAndPopupSides) {
  EXPECT_TRUE(makesEvent(std::nullopt, std::nullopt));
  EXPECT_FALSE(makesEvent(InboxCalendarActionType::task, InboxLastCreateEventType::calendar));
  EXPECT_TRUE(makesEvent(InboxCalendarActionType::lastCreated, std::nullopt));
  EXPECT_FALSE(makesEvent(InboxCalendarActionType::lastCreated, InboxLastCreateEventType::task));
  EXPECT_TRUE(isDoubleTap(1000, 1299));
  EXPECT_FALSE(isDoubleTap(1000, 1300));
  // Room on the right: beside the tile; none: to its left.
  EXPECT_EQ(popupX(100, 200, 300, 10, 1400), 210);
  EXPECT_EQ(popupX(1000, 1100, 300, 10, 1400), 690);
  EXPECT_EQ(popupX(1000, 1074, 300, 10, 1400), 1084);
}

TEST(TaskCalendarRules, MonthRowsAndTheOverflowListsSide) {
  EXPECT_EQ(monthItemCount(1000), 7); // ((1000 - 24) / 6 - 33) / 18 = 7.2
  EXPECT_EQ(monthItemCount(700), 4);
  EXPECT_EQ(monthItemCount(200), 0);
  // A region 100..180 across, tapped at its x = 120 (global 520): the list
  // opens 10 to its right, or 10 to its left near the screen's edge; 2
  // above the region's top.
  const QRectF region(100, 300, 80, 20);
  EXPECT_EQ(overflowListPosition(QPointF(520, 700), QPointF(120, 310), region, 1, 1400), QPointF(590, 688));
  EXPECT_EQ(overflowListPosition(QPointF(520, 700), QPointF(120, 310), region, 1, 800), QPointF(290, 688));
  EXPECT_EQ(overflowListPosition(QPointF(520, 700), QPointF(120, 310), region, 2, 1400), QPointF(660, 676));
}

TEST(TaskCalendarRules, NotificationJumps) {
  const QDateTime when(QDate(2025, 3, 26), QTime(14, 37));
  const QString ms = QString::number(when.toMSecsSinceEpoch());
  std::vector<QDate> week;
  for (int i = 0; i < 7; ++i)
    week.push_back(QDate(2025, 3, 2).addDays(i));
  std::vector<QDate> visibleTarget = week;
  visibleTarget.push_back(when.date());
  const struct {
    const char *name;
    QMap<QString, QString> payload;
    std::vector<QDate> visible;
    std::optional<QDateTime> expected;
  } cases[] = {
      {"three weeks ahead", {{"type", "task"}, {"date", ms}}, week, QDateTime(when.date(), QTime(14, 30))},
      {"event", {{"type", "gcal"}, {"date", ms}}, week, QDateTime(when.date(), QTime(14, 30))},
      {"already in view", {{"type", "task"}, {"date", ms}}, visibleTarget, std::nullopt},
      {"an inbox row's", {{"type", "task"}, {"date", ms}, {"isHome", "true"}}, week, std::nullopt},
      {"mail", {{"type", "gmail"}, {"date", ms}}, week, std::nullopt},
      {"no date", {{"type", "task"}, {"date", "soon"}}, week, std::nullopt},
      {"empty", {}, week, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(notificationJumpTarget(c.payload, c.visible), c.expected) << c.name;
}

TEST(TaskCalendarRules, AllDayResizes) {
  const WallTime start = WallTime::fromFields(2025, 3, 5);
  const struct {
    WallTime end;
    QDate expected;
  } cases[] = {
      // An end edge dropped on the 8th comes back at its midnight.
      {WallTime::fromFields(2025, 3, 8, 0, 0), QDate(2025, 3, 9)},
      {WallTime::fromFields(2025, 3, 8, 0, 30), QDate(2025, 3, 9)},
      {WallTime::fromFields(2025, 3, 8, 1, 0), QDate(2025, 3, 9)},
      // The untouched end of a bar drawn through the 8th.
      {WallTime::fromFields(2025, 3, 8, 23, 0), QDate(2025, 3, 9)},
      {WallTime::fromFields(2025, 3, 5, 0, 0), QDate(2025, 3, 6)},
      // An end before the start still leaves one day.
      {WallTime::fromFields(2025, 3, 3, 12, 0), QDate(2025, 3, 6)},
  };
  for (const auto &c : cases) {
    const calendar_gestures::Span span = calendar_gestures::resizedSpan(true, start, c.end);
    EXPECT_EQ(span.start, QDate(2025, 3, 5).startOfDay());
    EXPECT_EQ(span.end, c.expected.startOfDay()) << c.end.toCivil().toString();
  }
  // Timed ends snap to the nearest quarter hour.
  const calendar_gestures::Span timed = calendar_gestures::resizedSpan(
      false, WallTime::fromFields(2025, 3, 5, 9, 7), WallTime::fromFields(2025, 3, 5, 10, 8));
  EXPECT_EQ(timed.start.time(), QTime(9, 0));
  EXPECT_EQ(timed.end.time(), QTime(10, 15));
}

TEST(TaskCalendarRules, ViewKindsAndTooltips) {
  EXPECT_EQ(TaskCalendarTypeX::fromIndex(-3), TaskCalendarType::day);
  EXPECT_EQ(TaskCalendarTypeX::fromIndex(42), TaskCalendarType::month);
  EXPECT_EQ(TaskCalendarTypeX::getTitle(TaskCalendarType::threeDays), QStringLiteral("3 Days"));
  EXPECT_EQ(TaskCalendarTypeX::view(TaskCalendarType::month), CalendarView::month);
  EXPECT_TRUE(TaskCalendarAppbar::rangeTooltip(TaskCalendarType::day, true).isEmpty());
  EXPECT_EQ(TaskCalendarAppbar::rangeTooltip(TaskCalendarType::threeDays, false),
            QStringLiteral("Previous 3 days"));
  EXPECT_EQ(TaskCalendarAppbar::rangeTooltip(TaskCalendarType::week, true), QStringLiteral("Next week"));
  EXPECT_EQ(TaskCalendarAppbar::rangeTooltip(TaskCalendarType::month, true), QStringLiteral("Next month"));
}

// Signed out: the sample tasks and events, and gestures that change the
// local sample list.
class TaskCalendarScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    authStateListenable().setValue(false);
    container_ = std::make_shared<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    screen_ = new TaskCalendarScreen(TabType::home, nullptr);
    ASSERT_NE(screen_, nullptr);
    screen_->resize(1200, 800);
    screen_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plainTask() != nullptr; }, 5000));
  }
  void TearDown() override {
    delete screen_;
    keepAuth_.cancel();
    setCurrentContainer(nullptr);
  }
  // A timed sample task without a repeat rule.
  const TaskEntity *plainTask(bool allDay = false) const {
    for (const TaskEntity &t : screen_->dataSource().tasks())
      if (t.id && !t.linkedEvent && !t.rrule && !t.recurringTaskId && t.isAllDay() == allDay &&
          t.storedStartAt)
        return &t;
    return nullptr;
  }
  std::optional<TaskEntity> stored(const QString &id) const {
    for (const TaskEntity &t : container_->read(calendarTaskListControllerProvider)->tasks())
      if (t.id == id)
        return t;
    return std::nullopt;
  }
  static WallTime wall(const QDateTime &t) { return DeviceZone::wallClock(t); }
  static QDate dateOfWall(WallTime t) { return QDate(static_cast<int>(t.year()), t.month(), t.day()); }
  // The open create popup lies to the right of the create shadow, or to its
  // left where the screen ends.
  void expectBesideTheShadow() const {
    const std::optional<QRectF> shadow = screen_->createShadowRect();
    ASSERT_TRUE(shadow) << "no shadow drawn";
    const ContextMenu *menu = nullptr;
    for (const ContextMenu *m : screen_->window()->findChildren<ContextMenu *>())
      if (m->findChild<InboxSimpleTaskCreateWidget *>())
        menu = m;
    ASSERT_NE(menu, nullptr);
    const QPointF box = menu->mapToGlobal(menu->boxRect().topLeft());
    const double screenRight = screen_->window()->screen()->geometry().right();
    // As wide as its content asks, at least the default 300.
    const double width = calendar_rules::popupWidth(menu->findChild<InboxSimpleTaskCreateWidget *>(), 300);
    EXPECT_NEAR(box.x(), popupX(shadow->left(), shadow->right(), width, 13, screenRight), 2);
  }

  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  TaskCalendarScreen *screen_ = nullptr;
};

TEST_F(TaskCalendarScreenTest, SignedOutShowsSampleTasksAndEventsOnTheSampleDay) {
  bool event = false, task = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const TaskEntity &t : screen_->dataSource().tasks())
          (t.linkedEvent ? event : task) = true;
        return event && task;
      },
      5000));
  EXPECT_TRUE(event);
  EXPECT_TRUE(task);
  const std::vector<WallTime> &dates = screen_->calendar().visibleDates();
  ASSERT_FALSE(dates.empty());
  const QDate sample = TaskCalendarScreen::onboardingTargetTime().date();
  EXPECT_LE(dates.front().dayNumber(), wall(sample.startOfDay()).dayNumber());
  EXPECT_GE(dates.back().dayNumber(), wall(sample.startOfDay()).dayNumber());
  EXPECT_FALSE(screen_->appbar().titleText().isEmpty());
  // Signed out, the tour can light the calendar up.
  const GuideTarget *guide = screen_->findChild<GuideTarget *>();
  ASSERT_NE(guide, nullptr);
  ASSERT_NE(guide->guide(), nullptr);
  EXPECT_EQ(guide->guide()->key(), QStringLiteral("taskCalendarGuideKey"));
  EXPECT_TRUE(guide->isAncestorOf(&screen_->calendar()));
}

// Signed out the home week's start is "Today": the week view begins on the
// day it is moved to, not on the week's first weekday.
TEST_F(TaskCalendarScreenTest, SignedOutTheWeekBeginsOnTheDayShown) {
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
  const QDate sample = TaskCalendarScreen::onboardingTargetTime().date();
  const auto firstShown = [&] {
    const std::vector<WallTime> &dates = screen_->calendar().visibleDates();
    return dates.empty() ? std::int64_t(-1) : dates.front().dayNumber();
  };
  const std::int64_t day = wall(sample.startOfDay()).dayNumber();
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstShown() == day; }, 3000))
      << firstShown() - day << " days from the sample day";
  EXPECT_EQ(screen_->calendar().visibleDates().size(), 7u);
  screen_->moveNext();
  EXPECT_TRUE(QTest::qWaitFor([&] { return firstShown() == day + 7; }, 3000)) << firstShown() - day;
  screen_->today();
  const std::int64_t today = wall(QDate::currentDate().startOfDay()).dayNumber();
  EXPECT_TRUE(QTest::qWaitFor([&] { return firstShown() == today; }, 3000)) << firstShown() - today;
}

TEST_F(TaskCalendarScreenTest, DropsSnapToTheQuarterHourAndKeepTheLength) {
  const TaskEntity task = *plainTask();
  const qint64 length = task.startDate().secsTo(task.endDate());
  const QDate day = task.startDate().date().addDays(1);
  const struct {
    QTime drop;
    QTime expected;
  } cases[] = {{QTime(10, 7), QTime(10, 0)}, {QTime(10, 8), QTime(10, 15)}};
  for (const auto &c : cases) {
    const TaskEntity current = *stored(*task.id);
    screen_->onDragStart({current, wall(current.startDate())});
    screen_->onDragEnd({current, wall(QDateTime(day, c.drop)), false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(*task.id)->startDate().time() == c.expected; }, 3000))
        << c.drop.toString().toStdString();
    const TaskEntity moved = *stored(*task.id);
    EXPECT_EQ(moved.startDate().date(), day);
    EXPECT_EQ(moved.startDate().secsTo(moved.endDate()), length / 60 * 60);
  }
}

TEST_F(TaskCalendarScreenTest, DropsBetweenTheAllDayRowAndTheHours) {
  const TaskEntity task = *plainTask();
  const QDate day = task.startDate().date().addDays(2);
  screen_->onDragStart({task, wall(task.startDate())});
  screen_->onDragEnd({task, wall(day.startOfDay()), true});
  ASSERT_TRUE(QTest::qWaitFor([&] { return stored(*task.id)->isAllDay(); }, 3000));
  TaskEntity moved = *stored(*task.id);
  EXPECT_EQ(moved.startDate(), day.startOfDay());
  EXPECT_EQ(moved.endDate(), day.addDays(1).startOfDay());
  // Back into the hours: the default length of an hour.
  screen_->onDragStart({moved, wall(moved.startDate())});
  screen_->onDragEnd({moved, wall(QDateTime(day, QTime(14, 30))), false});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stored(*task.id)->isAllDay(); }, 3000));
  moved = *stored(*task.id);
  EXPECT_EQ(moved.startDate(), QDateTime(day, QTime(14, 30)));
  EXPECT_EQ(moved.endDate(), QDateTime(day, QTime(15, 30)));
}

TEST_F(TaskCalendarScreenTest, AThreeDayTaskGrabbedOnItsSecondDayKeepsItsDays) {
  const TaskEntity *found = plainTask(true);
  ASSERT_NE(found, nullptr);
  TaskEntity task = *found;
  const QDate first = task.startDate().date();
  screen_->onDragStart({task, wall(first.addDays(1).startOfDay())});
  screen_->onDragEnd({task, wall(first.addDays(9).startOfDay()), true});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return stored(*task.id)->startDate().date() == first.addDays(8); }, 3000));
  const TaskEntity moved = *stored(*task.id);
  EXPECT_EQ(moved.startDate().date().daysTo(moved.endDate().date()),
            task.startDate().date().daysTo(task.endDate().date()));
}

// A real pointer through the window's event path: a press on a task's
// tile, a move past the drag distance, a release two days on at 14:30.
TEST_F(TaskCalendarScreenTest, ARealMouseDragMovesATaskTwoDaysOnTo1430) {
  const TaskEntity task = *plainTask();
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
  screen_->moveCalendar(task.startDate());
  QTest::qWait(350);
  CalendarPager &pager = screen_->calendar().pager();
  CalendarPage &page = *pager.page(0);
  const auto column = [&](const QDate &day) {
    const std::vector<WallTime> &dates = screen_->calendar().visibleDates();
    for (std::size_t i = 0; i < dates.size(); ++i)
      if (dateOfWall(dates[i]) == day)
        return static_cast<int>(i);
    return -1;
  };
  const QDate from = task.startDate().date();
  int col = column(from);
  ASSERT_GE(col, 0);
  // Two days on, within the same page.
  const int shift = col + 2 < 7 ? 2 : -2;
  const QDate to = from.addDays(shift);
  // The tile's hour in view.
  const QTime start = task.startDate().time();
  page.verticalBar()->setValue(
      static_cast<int>(std::max(0.0, (start.hour() - 2) * page.frame().hourHeight()) * calendarZoom()));
  QTest::qWait(50);
  const PageFrame f = page.frame();
  const auto at = [&](int c, int minutes) {
    return QPointF(f.rulerWidth + c * f.columnWidth() + f.columnWidth() / 3,
                   f.slotsTop() + minutes / 60.0 * f.hourHeight() - f.scrollOffset);
  };
  const int startMinutes = start.hour() * 60 + start.minute();
  const double grab = 12; // below the resize edge
  const QPointF press = at(col, startMinutes) + QPointF(0, grab);
  const QPointF release = at(col + shift, 14 * 60 + 30) + QPointF(0, grab);
  QPointer<QWidget> grabbed;
  const auto widgetAt = [&](QPointF p, QPoint &local) {
    const QPoint px = (p * calendarZoom()).toPoint();
    QWidget *w = pager.childAt(px);
    if (!w)
      w = &pager;
    local = w->mapFrom(&pager, px);
    return w;
  };
  QPoint local;
  grabbed = widgetAt(press, local);
  QTest::mousePress(grabbed, Qt::LeftButton, {}, local);
  for (int i = 1; i <= 6; ++i) {
    const QPointF p = press + (release - press) * (i / 6.0) + QPointF(0, i == 1 ? 12 : 0);
    QTest::mouseMove(grabbed, grabbed->mapFrom(&pager, (p * calendarZoom()).toPoint()));
  }
  QTest::mouseRelease(grabbed, Qt::LeftButton, {},
                      grabbed->mapFrom(&pager, (release * calendarZoom()).toPoint()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return stored(*task.id)->startDate().date() == to; }, 3000))
      << stored(*task.id)->startDate().toString().toStdString();
  EXPECT_EQ(stored(*task.id)->startDate().time(), QTime(14, 30));
  EXPECT_EQ(stored(*task.id)->startDate().secsTo(stored(*task.id)->endDate()),
            task.startDate().secsTo(task.endDate()) / 60 * 60);
}

TEST_F(TaskCalendarScreenTest, TheAllDayRowDrawsTheScreensOwnTiles) {
  const TaskEntity *task = plainTask(true);
  ASSERT_NE(task, nullptr);
  screen_->moveCalendar(task->startDate());
  AllDayItemLayer *row = screen_->calendar().pager().page(0)->allDayLayer();
  // The band grows to its rows over a quarter of a second.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->tileCount() > 0 && row->height() >= 20; }, 2000))
      << row->height();
  QTest::qWait(300);
  // The tiles' pale fills, not the engine's bars of solid colour.
  QImage image(row->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  row->render(&image);
  int pale = 0, solid = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.valueF() > 0.85 && c.hsvSaturationF() > 0.05 && c.hsvSaturationF() < 0.3)
        ++pale;
      if (c.hsvSaturationF() > 0.6 && c.valueF() > 0.5)
        ++solid;
    }
  EXPECT_GT(pale, 1000);
  EXPECT_LT(solid, pale / 10);
}

// "Today" is the app clock's day, so a run on a virtual clock sees the same
// week here as on every other screen.
TEST_F(TaskCalendarScreenTest, TodayIsTheAppClocksDay) {
  const QDate day(2031, 3, 5);
  test::ScopedVirtualClock clock(QDateTime(day, QTime(10, 0)).toMSecsSinceEpoch());
  screen_->moveCalendar(QDateTime(QDate(2029, 7, 1), QTime(12, 0)));
  screen_->today();
  const auto shows = [&] {
    for (WallTime d : screen_->calendar().visibleDates())
      if (dateOfWall(d) == day)
        return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(shows, 2000));
}

// A repeating all-day task is drawn in the all-day row on each day it
// occurs, as the task tab lists it.
TEST_F(TaskCalendarScreenTest, ARepeatingAllDayTaskFillsTheAllDayRowOfEachDay) {
  const QDate monday = QDate(2031, 3, 3);
  screen_->moveCalendar(QDateTime(monday.addDays(2), QTime(12, 0)));
  AllDayItemLayer *row = screen_->calendar().pager().page(0)->allDayLayer();
  QTest::qWait(300);
  const std::size_t before = row->tileCount();
  TaskEntity series;
  series.id = QStringLiteral("daily-all-day");
  series.storedTitle = QStringLiteral("Renew passport");
  series.storedStartAt = QDateTime(monday.addDays(-3), QTime(0, 0), QTimeZone::utc()).toLocalTime();
  series.storedEndAt = series.storedStartAt->addDays(1);
  series.storedIsAllDay = true;
  series.rrule =
      std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY")));
  series.recurrenceEndAt = QDateTime(QDate(3000, 1, 1), QTime(0, 0));
  series.doNotApplyDateOffset = true; // stored times, not the samples' shift
  container_->read(calendarTaskListControllerProvider)->onUpdateTask(series);
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->tileCount() >= before + 7; }, 3000))
      << before << " " << row->tileCount();
}

TEST_F(TaskCalendarScreenTest, ResizesSnapTimedEndsAndKeepWholeDays) {
  const TaskEntity task = *plainTask();
  const QDateTime start = task.startDate();
  screen_->onResizeStart({task});
  screen_->onResizeEnd({task, wall(start), wall(start.addSecs(2 * 3600 + 8 * 60))});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return stored(*task.id)->endDate() == start.addSecs(2 * 3600 + 15 * 60); }, 3000));
  EXPECT_EQ(stored(*task.id)->startDate(), start);
}

// A touchpad pinch arrives as native gesture steps over the calendar.
TEST_F(TaskCalendarScreenTest, APinchOverTheCalendarScalesTheHoursExceptInTheMonth) {
  const auto pinch = [&](std::initializer_list<double> steps) {
    QWidget *under = screen_->calendar().childAt(screen_->calendar().rect().center());
    QWidget *target = under ? under : &screen_->calendar();
    const QPointF at = target->rect().center();
    const QPointF global = target->mapToGlobal(at);
    const QPointingDevice *pad = QPointingDevice::primaryPointingDevice();
    auto send = [&](Qt::NativeGestureType type, double value) {
      QNativeGestureEvent e(type, pad, 2, at, at, global, value, QPointF());
      QApplication::sendEvent(target, &e);
    };
    send(Qt::BeginNativeGesture, 0);
    for (double step : steps)
      send(Qt::ZoomNativeGesture, step);
    send(Qt::EndNativeGesture, 0);
  };
  const double start = screen_->intervalSize();
  pinch({0.25, 0.2}); // 1.25 × 1.2 = 1.5
  EXPECT_NEAR(screen_->intervalSize(), std::min(300.0, start * 1.5), 1e-6);
  EXPECT_NEAR(screen_->calendar().pager().page(0)->frame().slotHeight,
              std::clamp(screen_->intervalSize(), 0.0, 300.0), 1e-6);
  // Stored half a second after the last step.
  auto prefs = container_->read(localPrefControllerProvider);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return prefs->current() && prefs->current()->inboxInitialCalendarScale &&
               std::abs(*prefs->current()->inboxInitialCalendarScale - screen_->intervalSize()) < 1e-6;
      },
      2000));
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month));
  const double before = screen_->intervalSize();
  pinch({0.5});
  EXPECT_EQ(screen_->intervalSize(), before);
}

// The month cells' dots follow the items through view changes: the dots of
// a page are kept between switches, and a change of the items (here while
// the week is shown) must not leave the old ones drawn.
TEST_F(TaskCalendarScreenTest, MonthDotsFollowTheItemsAcrossViewChanges) {
  const auto grid = [&]() -> QImage {
    QCoreApplication::sendPostedEvents();
    MonthGridControl *g = screen_->calendar().pager().page(0)->findChild<MonthGridControl *>();
    return g ? g->grab().toImage() : QImage();
  };
  const std::vector<TaskEntity> sample = screen_->dataSource().tasks();
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month));
  const QImage withItems = grid();
  ASSERT_FALSE(withItems.isNull());
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
  screen_->dataSource().setTasks({});
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month));
  const QImage without = grid();
  EXPECT_NE(without, withItems) << "the removed items' dots are still drawn";
  screen_->dataSource().setTasks(sample);
  EXPECT_EQ(grid(), withItems);
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month));
  EXPECT_EQ(grid(), withItems);
}

// A switch to the month and back shows the week page as it was laid out,
// tiles and all, without laying it out again; a change of the items while
// the month shows lays it out anew with them.
TEST_F(TaskCalendarScreenTest, TheWeekShownAgainAfterTheMonthIsTheWeekAsItWas) {
  const auto page = [&] { return screen_->calendar().pager().page(0); };
  // The appointments and the all-day band, which do not move with the clock.
  const auto layers = [&]() -> std::pair<QImage, QImage> {
    QCoreApplication::sendPostedEvents();
    return {page()->itemLayer()->grab().toImage(), page()->allDayLayer()->grab().toImage()};
  };
  const std::vector<TaskEntity> sample = screen_->dataSource().tasks();
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
  const auto week = layers();
  ASSERT_TRUE(page()->itemLayer()->contentCached());
  struct Step {
    const char *name;
    std::optional<std::vector<TaskEntity>> itemsWhileMonth;
    bool kept;
    bool sameAsFirst;
  };
  const Step steps[] = {
      {"back from the month", std::nullopt, true, true},
      {"the items gone while the month showed", std::vector<TaskEntity>{}, false, false},
      {"the items back while the month showed", sample, false, true},
      {"back again", std::nullopt, true, true},
  };
  for (const Step &step : steps) {
    ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month)) << step.name;
    if (step.itemsWhileMonth)
      screen_->dataSource().setTasks(*step.itemsWhileMonth);
    ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week)) << step.name;
    EXPECT_EQ(page()->itemLayer()->contentCached(), step.kept) << step.name;
    const auto shown = layers();
    EXPECT_EQ(shown.first == week.first && shown.second == week.second, step.sameAsFirst) << step.name;
  }
}

// Hidden with what holds it (another tab shown), the calendar keeps none
// of its drawn appointments, and shown again it draws the same week.
TEST_F(TaskCalendarScreenTest, AHiddenCalendarGivesBackItsDrawnWeekAndDrawsItTheSameWhenShown) {
  const auto layer = [&] { return screen_->calendar().pager().page(0)->itemLayer(); };
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
  QCoreApplication::sendPostedEvents();
  const QImage week = layer()->grab().toImage();
  ASSERT_TRUE(layer()->contentCached());
  QWidget *holder = screen_->window();
  holder->hide();
  EXPECT_FALSE(layer()->contentCached());
  holder->show();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(layer()->grab().toImage(), week);
}

TEST_F(TaskCalendarScreenTest, TheTitlesDatePickerMovesTheCalendarAndTheTitle) {
  QTest::mouseClick(screen_->appbar().titleButton(), Qt::LeftButton);
  InlineDateTimePicker *picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (picker = screen_->window()->findChild<InlineDateTimePicker *>()) != nullptr; }, 2000));
  // It starts at the title's date.
  EXPECT_EQ(picker->options().value->date(), screen_->titleDate());
  const QDate picked = screen_->titleDate().addMonths(2).addDays(3);
  picker->options().onChanged(QDateTime(picked, QTime(0, 0)));
  EXPECT_EQ(screen_->titleDate(), picked);
  EXPECT_EQ(screen_->appbar().titleText(),
            QLocale(QLocale::English).toString(picked, QStringLiteral("MMM yyyy")));
  bool shown = false;
  for (WallTime day : screen_->calendar().visibleDates())
    shown = shown || dateOfWall(day) == picked;
  EXPECT_TRUE(shown);
  EXPECT_EQ(screen_->calendarController().selectedDate, wall(picked.startOfDay()));
}

TEST_F(TaskCalendarScreenTest, TheAppbarPagesAndTheViewKeysAreStored) {
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return screen_->appbar().chooseView(TaskCalendarType::threeDays); }, 3000));
  EXPECT_EQ(screen_->calendarType(), TaskCalendarType::threeDays);
  EXPECT_EQ(screen_->calendar().visibleDates().size(), 3u);
  const std::int64_t first = screen_->calendar().visibleDates().front().dayNumber();
  screen_->moveNext();
  EXPECT_EQ(screen_->calendar().visibleDates().front().dayNumber(), first + 3);
  screen_->movePrev();
  EXPECT_EQ(screen_->calendar().visibleDates().front().dayNumber(), first);
  ASSERT_TRUE(screen_->moveNextDay());
  EXPECT_EQ(screen_->calendar().visibleDates().front().dayNumber(), first + 1);
  // The month view pages by calendar month from the title's month.
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month));
  screen_->moveCalendar(QDateTime(QDate(2025, 1, 31), QTime(9, 0)));
  screen_->moveNext();
  EXPECT_EQ(screen_->titleDate(), QDate(2025, 2, 1));
  screen_->moveCalendar(QDateTime(QDate(2025, 12, 10), QTime(9, 0)));
  screen_->moveNext();
  EXPECT_EQ(screen_->titleDate(), QDate(2026, 1, 1));
}

TEST_F(TaskCalendarScreenTest, TheViewKeysReachTheBarFromTheFocusedWidget) {
  tabNotifier().setValue(TabType::home);
  auto prefs = container_->read(localPrefControllerProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prefs->current() != nullptr; }, 3000));
  QApplication::setActiveWindow(screen_->window());
  screen_->calendar().setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 1000));
  const struct {
    Qt::Key key;
    TaskCalendarType type;
  } cases[] = {{Qt::Key_3, TaskCalendarType::threeDays},
               {Qt::Key_1, TaskCalendarType::day},
               {Qt::Key_7, TaskCalendarType::week},
               {Qt::Key_2, TaskCalendarType::twoDays},
               {Qt::Key_W, TaskCalendarType::week}};
  for (const auto &c : cases) {
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : screen_;
    QTest::keyClick(focus, c.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen_->calendarType() == c.type; }, 2000))
        << "key " << QKeySequence(c.key).toString().toStdString();
    ASSERT_TRUE(prefs->current());
    EXPECT_EQ(prefs->current()->inboxCalendarTypeIndex, static_cast<int>(c.type));
  }
  // The view menu shows the keys without claiming them a second time.
  for (const QAction *a : screen_->findChildren<QAction *>())
    EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
}

TEST_F(TaskCalendarScreenTest, TheViewMenuOpensInsideTheWindowAndTakesTheKeysItLists) {
  // Narrower than the screen, so the screen's edge alone would not keep the
  // menu inside the window.
  screen_->resize(640, 560);
  tabNotifier().setValue(TabType::home);
  auto prefs = container_->read(localPrefControllerProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prefs->current() != nullptr; }, 3000));
  QApplication::setActiveWindow(screen_->window());
  auto *button = screen_->findChild<QToolButton *>(QStringLiteral("TaskCalendarViewRangeButton"));
  ASSERT_NE(button, nullptr);
  const struct {
    Qt::Key key;
    TaskCalendarType type;
  } cases[] = {{Qt::Key_3, TaskCalendarType::threeDays},
               {Qt::Key_7, TaskCalendarType::week},
               {Qt::Key_1, TaskCalendarType::day},
               {Qt::Key_W, TaskCalendarType::week}};
  for (const auto &c : cases) {
    // The menu may run a loop of its own while it is open: what it shows
    // and the key are checked and pressed from inside that loop.
    bool pressed = false;
    std::function<void()> whenShown;
    whenShown = [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) {
        QTimer::singleShot(10, whenShown);
        return;
      }
      const QRect bounds = screen_->window()->geometry().intersected(screen_->screen()->availableGeometry());
      EXPECT_TRUE(bounds.contains(menu->geometry()))
          << "menu " << menu->geometry().x() << "," << menu->geometry().y() << " " << menu->width() << "x"
          << menu->height() << " in " << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x"
          << bounds.height();
      // Pressed where the open menu has the keys, as a person presses it.
      QTest::keyClick(menu, c.key);
      pressed = true;
      // A key the menu does not take leaves it open; close it so the run
      // goes on and the checks below fail instead.
      QTimer::singleShot(200, [] {
        if (QWidget *still = QApplication::activePopupWidget())
          still->close();
      });
    };
    QTimer::singleShot(0, whenShown);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen_->calendarType() == c.type; }, 2000))
        << "key " << QKeySequence(c.key).toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 2000));
    EXPECT_EQ(prefs->current()->inboxCalendarTypeIndex, static_cast<int>(c.type));
  }
}

TEST_F(TaskCalendarScreenTest, ShiftAndCtrlWheelOverTheHoursReachTheCalendar) {
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return screen_->appbar().chooseView(TaskCalendarType::threeDays); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->calendar().visibleDates().size() == 3u; }, 2000));
  // The wheel travels from the widget under the pointer, in the middle of
  // the hours, up to the first that takes it: the hours' scroll area.
  const auto wheel = [&](Qt::KeyboardModifiers mods) {
    ZarizoCalendar &cal = screen_->calendar();
    const QPoint at = cal.mapTo(cal.window(), QPoint(cal.width() / 2, cal.height() * 2 / 3));
    QWidget *under = cal.window()->childAt(at);
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(cal.isAncestorOf(under));
    while (under && !(qobject_cast<QAbstractScrollArea *>(under->parentWidget()) &&
                      qobject_cast<QAbstractScrollArea *>(under->parentWidget())->viewport() == under))
      under = under->parentWidget();
    ASSERT_NE(under, nullptr) << "no scroll area under the hours";
    ASSERT_TRUE(cal.isAncestorOf(under));
    const QPointF local = under->mapFrom(cal.window(), at);
    QWheelEvent e(local, under->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &e);
  };
  // The hours are read once the all-day row has grown to its collapsed
  // height (the sample day has more all-day tasks than it shows): until
  // then the opening time of day is still moving down.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return screen_->calendar().pager().page(0)->frame().allDayHeight >= CalendarPage::kCollapsedAllDay;
      },
      3000));
  const std::int64_t first = screen_->calendar().visibleDates().front().dayNumber();
  const int hours = screen_->calendar().pager().scrollGroup().offset().value_or(0);
  wheel(Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return screen_->calendar().visibleDates().front().dayNumber() == first + 1; }, 3000))
      << "Shift+wheel did not move a day";
  EXPECT_EQ(screen_->calendar().pager().scrollGroup().offset().value_or(0), hours) << "the hours scrolled";
  const double size = screen_->intervalSize();
  wheel(Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen_->intervalSize() != size; }, 2000))
      << "Ctrl+wheel did not zoom";
}

TEST_F(TaskCalendarScreenTest, TwoPressesOfACheckBoxWithin50msToggleOnce) {
  const TaskEntity task = *plainTask();
  ASSERT_EQ(task.status, TaskStatus::none);
  screen_->toggleTaskStatus(task);
  screen_->toggleTaskStatus(task);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stored(*task.id)->status == TaskStatus::done; }, 3000));
  QTest::qWait(120);
  EXPECT_EQ(stored(*task.id)->status, TaskStatus::done);
  // Later presses count again.
  screen_->toggleTaskStatus(*stored(*task.id));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored(*task.id)->status == TaskStatus::none; }, 3000));
}

TEST_F(TaskCalendarScreenTest, TapsWithin300msOnACellOpenTheCreatePopup) {
  const WallTime day = screen_->calendar().visibleDates().front();
  CalendarTapInfo tap;
  tap.targetElement = CalendarHitTarget::calendarCell;
  tap.date = day.plusSeconds(4 * 3600);
  tap.globalPosition = screen_->mapToGlobal(QPoint(300, 400));
  tap.localPosition = QPointF(240, 300);
  screen_->onTap(tap);
  EXPECT_EQ(screen_->calendarController().selectedDate, tap.date);
  QTest::qWait(320);
  screen_->onTap(tap);
  QTest::qWait(50);
  EXPECT_EQ(screen_->findChild<InboxSimpleTaskCreateWidget *>(), nullptr) << "300 ms apart only select";
  screen_->onTap(tap);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return screen_->findChild<InboxSimpleTaskCreateWidget *>() != nullptr; }, 2000));
  expectBesideTheShadow();
  screen_->onRemoveCreateShadow();
}

TEST_F(TaskCalendarScreenTest, TheMoreRegionListsTheDaysEventsAndGoesToTheDayView) {
  std::optional<TaskEntity> event;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const TaskEntity &t : screen_->dataSource().tasks())
          if (t.linkedEvent)
            event = t;
        return event.has_value();
      },
      5000));
  const QDate day = event->startDate().date();
  CalendarTapInfo tap;
  tap.targetElement = CalendarHitTarget::moreAppointmentRegion;
  tap.date = wall(day.startOfDay());
  tap.appointments = std::vector<std::any>{*event, *plainTask()};
  tap.globalPosition = screen_->mapToGlobal(QPoint(300, 200));
  tap.localPosition = QPointF(240, 150);
  tap.rect = QRectF(200, 140, 120, 20);
  screen_->onTap(tap);
  CalendarAllDayMoreWidget *list = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (list = screen_->window()->findChild<CalendarAllDayMoreWidget *>()) != nullptr; }, 2000));
  // The plain task has no event to list.
  ASSERT_EQ(list->shownEvents().size(), 1u);
  list->goToDayViewButton()->onTap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->calendarType() == TaskCalendarType::day; }, 3000));
  EXPECT_EQ(screen_->titleDate(), day);
  EXPECT_EQ(dateOfWall(screen_->calendar().visibleDates().front()), day);
  EXPECT_EQ(container_->read(localPrefControllerProvider)->current()->inboxCalendarTypeIndex, 0);
}

TEST_F(TaskCalendarScreenTest, AnInboxRowDroppedOpensItsTaskBesideTheShadow) {
  const QDate day = dateOfWall(screen_->calendar().visibleDates()[2]);
  InboxDropItem row;
  row.title = QStringLiteral("Quarterly numbers");
  row.summary = QStringLiteral("Send the quarterly numbers");
  screen_->onInboxItemDropped(row, wall(QDateTime(day, QTime(3, 0))), false);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return screen_->findChild<InboxSimpleTaskCreateWidget *>() != nullptr; }, 2000));
  const std::optional<QRectF> shadow = screen_->createShadowRect();
  ASSERT_TRUE(shadow);
  // The shadow lies in the column of the third day (of seven).
  const QRectF calendar = screen_->calendar().rect().translated(screen_->calendar().mapToGlobal(QPoint()));
  const double column = (calendar.width() - 60) / 7;
  EXPECT_NEAR(shadow->left(), calendar.left() + 60 + 2 * column, 4);
  EXPECT_LT(shadow->width(), column);
  expectBesideTheShadow();
  screen_->onRemoveCreateShadow();
}

TEST_F(TaskCalendarScreenTest, AnEventWithoutACalendarAccountOpensNoPopup) {
  auto prefs = container_->read(localPrefControllerProvider);
  LocalPrefEntity none;
  none.calendarOAuths = QList<OAuthEntity>();
  ASSERT_TRUE(QCoro::waitFor(prefs->set(none)));
  const QDateTime start(QDate(2025, 3, 5), QTime(14, 0));
  EXPECT_FALSE(screen_->showSimpleCreateDialog(QPointF(10, 10), start, start.addSecs(3600), false, true,
                                               std::nullopt, std::nullopt, CalendarTaskEditSourceType::drag));
  EXPECT_EQ(screen_->findChild<InboxSimpleTaskCreateWidget *>(), nullptr);
  // A task needs no account.
  EXPECT_TRUE(screen_->showSimpleCreateDialog(QPointF(10, 10), start, start.addSecs(3600), false, false,
                                              std::nullopt, std::nullopt, CalendarTaskEditSourceType::drag));
  screen_->onRemoveCreateShadow();
}

TEST_F(TaskCalendarScreenTest, AnEventsPopupIsNeverNarrowerThanItsContent) {
  std::optional<TaskEntity> event;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const TaskEntity &t : screen_->dataSource().tasks())
          if (t.linkedEvent && !t.isAllDay())
            event = t;
        return event.has_value();
      },
      5000));
  CalendarTapInfo tap;
  tap.targetElement = CalendarHitTarget::appointment;
  tap.appointments = std::vector<std::any>{*event};
  tap.globalPosition = screen_->mapToGlobal(QPoint(400, 300));
  tap.localPosition = QPointF(340, 240);
  tap.rect = QRectF(300, 220, 150, 60);
  screen_->onTap(tap);
  const ContextMenu *menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const ContextMenu *m : screen_->window()->findChildren<ContextMenu *>())
          if (m->findChild<CalenderSimpleCreateWidget *>())
            menu = m;
        return menu != nullptr;
      },
      2000));
  const QWidget *content = menu->findChild<CalenderSimpleCreateWidget *>();
  ASSERT_GT(content->minimumWidth(), 300) << "the editor is wider than the default popup";
  EXPECT_GE(menu->boxRect().width() * appZoomFactor(), content->minimumWidth() - 1);
  QTest::keyClick(menu->window(), Qt::Key_Escape);
}

// The event popup brings its own rounded card and soft shadow: the popup
// around it adds neither a square surface nor a second shadow, so the
// calendar shows through beside the card, as it does before it opens.
TEST_F(TaskCalendarScreenTest, AnEventsPopupShowsOnlyItsOwnCard) {
  std::optional<TaskEntity> event;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const TaskEntity &t : screen_->dataSource().tasks())
          if (t.linkedEvent && !t.isAllDay())
            event = t;
        return event.has_value();
      },
      5000));
  QWidget *top = screen_->window();
  const QImage before = top->grab().toImage();
  CalendarTapInfo tap;
  tap.targetElement = CalendarHitTarget::appointment;
  tap.appointments = std::vector<std::any>{*event};
  tap.globalPosition = screen_->mapToGlobal(QPoint(400, 300));
  tap.localPosition = QPointF(340, 240);
  tap.rect = QRectF(300, 220, 150, 60);
  screen_->onTap(tap);
  const ContextMenu *menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const ContextMenu *m : top->findChildren<ContextMenu *>())
          if (m->findChild<CalenderSimpleCreateWidget *>() && m->opacity() >= 1)
            menu = m;
        return menu != nullptr;
      },
      2000));
  const QImage after = top->grab().toImage();
  const QRect box = QRectF(menu->mapTo(top, menu->boxRect().topLeft()), menu->boxRect().size()).toRect();
  const double dpr = after.devicePixelRatio();
  // Beside the popup, and inside its box's top corners, clear of the cards'
  // rounded corners and of the shadows they cast downwards.
  for (const QPoint at : {QPoint(box.left() - 6, box.center().y()), QPoint(box.right() + 6, box.center().y()),
                          box.topLeft() + QPoint(2, 8), box.topRight() + QPoint(-2, 8)}) {
    const QColor was = before.pixelColor(at * dpr);
    const QColor is = after.pixelColor(at * dpr);
    EXPECT_LE(std::abs(was.lightness() - is.lightness()), 4)
        << "at " << (at - box.topLeft()).x() << "," << (at - box.topLeft()).y()
        << " from the popup's top left: " << qPrintable(was.name()) << " became " << qPrintable(is.name());
  }
  QTest::keyClick(menu->window(), Qt::Key_Escape);
}

TEST_F(TaskCalendarScreenTest, AltAloneDropsACopyAndAltWithShiftMoves) {
  const TaskEntity task = *plainTask();
  auto count = [&] { return container_->read(calendarTaskListControllerProvider)->tasks().size(); };
  const std::size_t before = count();
  const QDateTime target(task.startDate().date().addDays(1), QTime(9, 0));
  QTest::keyPress(screen_, Qt::Key_Alt, Qt::AltModifier);
  screen_->onDragStart({task, wall(task.startDate())});
  screen_->onDragEnd({task, wall(target), false});
  QTest::keyRelease(screen_, Qt::Key_Alt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count() == before + 1; }, 3000));
  EXPECT_EQ(stored(*task.id)->startDate(), task.startDate()) << "the original stays";
  bool copied = false;
  for (const TaskEntity &t : container_->read(calendarTaskListControllerProvider)->tasks())
    if (t.id != task.id && t.storedTitle == task.storedTitle && t.startDate() == target) {
      copied = true;
      EXPECT_EQ(t.status, TaskStatus::none);
      EXPECT_FALSE(t.rrule);
    }
  EXPECT_TRUE(copied);
  // With another key held it is an ordinary move.
  QTest::keyPress(screen_, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
  screen_->onDragStart({task, wall(task.startDate())});
  screen_->onDragEnd({task, wall(target), false});
  QTest::keyRelease(screen_, Qt::Key_Shift, Qt::NoModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored(*task.id)->startDate() == target; }, 3000));
  EXPECT_EQ(count(), before + 1);
}

TEST_F(TaskCalendarScreenTest, AnEventDroppedMovesThroughTheEventList) {
  auto events = container_->read(calendarEventListControllerProvider(TabType::home));
  const TaskEntity *item = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const TaskEntity &t : screen_->dataSource().tasks())
          if (t.linkedEvent && !t.linkedEvent->isAllDay()) {
            const EventEntity e = static_cast<const EventBackedLinkedEvent &>(*t.linkedEvent).event();
            if (!e.recurringEventId() && !e.rrule())
              return (item = &t) != nullptr;
          }
        return false;
      },
      5000));
  const TaskEntity dragged = *item;
  const EventEntity event = static_cast<const EventBackedLinkedEvent &>(*dragged.linkedEvent).event();
  const QDateTime target(event.startDate().date().addDays(1), QTime(16, 0));
  screen_->onDragStart({dragged, wall(event.startDate())});
  screen_->onDragEnd({dragged, wall(target.addSecs(5 * 60)), false});
  auto moved = [&]() -> std::optional<EventEntity> {
    for (const EventRef &e : events->events())
      if (e && e->uniqueId() == event.uniqueId())
        return *e;
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return moved() && moved()->startDate() == target; }, 3000));
  EXPECT_EQ(moved()->startDate().secsTo(moved()->endDate()), event.startDate().secsTo(event.endDate()));
}

TEST_F(TaskCalendarScreenTest, SwitchingBetweenMonthAndWeekAfterARefillKeepsTheTiles) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->appbar().chooseView(TaskCalendarType::month); }, 3000));
  screen_->updateCalendarDatasource();
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
  screen_->updateCalendarDatasource();
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month));
  // Month cells show dots: nothing there to stretch.
  EXPECT_FALSE(screen_->calendar().pager().interaction().context().settings.resizeEnabled);
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::day));
  EXPECT_EQ(screen_->calendar().view(), CalendarView::day);
  EXPECT_TRUE(screen_->calendar().pager().interaction().context().settings.resizeEnabled);
}

// The week opens at the start's time of day (signed out, the sample
// day's), not at midnight, even when the week begins days before it.
TEST_F(TaskCalendarScreenTest, TheWeekOpensScrolledToTheStartsTimeOfDay) {
  ASSERT_EQ(screen_->calendar().view(), CalendarView::week);
  const QTime start = TaskCalendarScreen::onboardingTargetTime().time();
  ASSERT_GT(start.hour(), 1);
  QScrollBar *bar = screen_->calendar().pager().page(0)->verticalBar();
  const PageFrame f = screen_->calendar().pager().page(0)->frame();
  const double expected = (start.hour() + start.minute() / 60.0) * f.hourHeight() * calendarZoom();
  // The start is in sight: not above the hours shown, nor below them.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return bar->maximum() > 0 && bar->value() <= expected + 2 &&
               expected < bar->value() + bar->pageStep();
      },
      5000))
      << bar->value() << " of " << bar->maximum() << ", the start at " << expected;
}

// The sample tiles are painted; the tour finds them through places laid
// over them, which scroll with the page and go with the tour or the month.
TEST_F(TaskCalendarScreenTest, TheTourFindsTheTwoSampleTilesByTheirKeys) {
  struct Place {
    const char *key;
    const char *eventId;
  };
  const Place places[] = {{GuideKeyNames::taskOnCalendarGuideKey2, "0010e4d1-d5f2-4205-992f-ea9a08295b1e"},
                          {GuideKeyNames::eventOnCalendarGuideKey, "82ec12262eeb4566b0dab11a"}};
  const auto widgetOf = [](const Place &p) { return GuideKeys::widgetOf(QString::fromLatin1(p.key)); };
  // The two sample items, as copies of a task in sight two hours apart
  // (the hours shown from the start of the day, once the page has its
  // range and its own opening scroll is done).
  QScrollBar *hours = screen_->calendar().pager().page(0)->verticalBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return hours->maximum() > 0; }, 3000));
  hours->setValue(0);
  // The copies go in once the sample events have filled the calendar: that
  // fill rebuilds the list from the controllers and would drop them.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<TaskEntity> &items = screen_->dataSource().tasks();
        return std::any_of(items.begin(), items.end(),
                           [](const TaskEntity &t) { return t.linkedEvent != nullptr; });
      },
      20000));
  std::vector<TaskEntity> tasks = screen_->dataSource().tasks();
  for (int i = 0; i < 2; ++i) {
    TaskEntity copy = *plainTask();
    copy.id = QString::fromLatin1(places[i].eventId);
    copy.storedStartAt = copy.storedStartAt->addSecs(7200 * (i + 1));
    copy.storedEndAt = copy.storedStartAt->addSecs(3600);
    tasks.push_back(std::move(copy));
  }
  screen_->dataSource().setTasks(std::move(tasks));
  isGuideOn().setValue(QStringLiteral("taskOnCalendarGuideKey"));
  TimedItemLayer *layer = screen_->calendar().pager().page(0)->itemLayer();
  // The tile under a place's middle is its sample item's.
  const auto hitsItsTile = [&](const Place &p) {
    QWidget *w = widgetOf(p);
    if (!w || !w->isVisible() || w->parentWidget() != layer)
      return false;
    const std::optional<LayerHit> hit = layer->hitTest(toLogical(QPointF(w->geometry().center())));
    if (!hit || !hit->view || !hit->view->appointment)
      return false;
    const int index = hit->view->appointment->sourceIndex;
    return index >= 0 && screen_->dataSource().tasks()[static_cast<std::size_t>(index)].eventId() ==
                             QString::fromLatin1(p.eventId);
  };
  // A loaded machine lays the tiles out late: the wait ends when they are.
  for (const Place &p : places)
    EXPECT_TRUE(QTest::qWaitFor([&] { return hitsItsTile(p); }, 20000)) << p.key;
  QWidget *task = widgetOf(places[0]);
  ASSERT_NE(task, nullptr);
  ASSERT_NE(task->findChild<Guide *>(), nullptr);
  EXPECT_EQ(task->findChild<Guide *>()->key(), QStringLiteral("taskOnCalendarGuideKey"));
  // A scroll moves the place with its tile.
  QScrollBar *bar = screen_->calendar().pager().page(0)->verticalBar();
  const QPoint before = task->mapTo(screen_, QPoint());
  const int from = bar->value();
  bar->setValue(from > 50 ? from - 50 : from + 50);
  QCoreApplication::processEvents();
  EXPECT_EQ(task->mapTo(screen_, QPoint()).y() - before.y(), from - bar->value());
  EXPECT_TRUE(hitsItsTile(places[0]));
  // Month cells show dots: nothing to point at.
  ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::month));
  for (const Place &p : places)
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widgetOf(p) || !widgetOf(p)->isVisible(); }, 20000)) << p.key;
  isGuideOn().setValue(std::nullopt);
}

TEST_F(TaskCalendarScreenTest, AHostsCreateShadowMovesTheCalendarThenShows) {
  const QDateTime start = TaskCalendarScreen::onboardingTargetTime().addDays(20);
  screen_->onShowCreateShadow(start, start.addSecs(3600), false);
  EXPECT_EQ(screen_->titleDate(), start.date());
  EXPECT_FALSE(screen_->calendarController().isAppointmentCreateViewVisible());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return screen_->calendarController().isAppointmentCreateViewVisible(); }, 2000));
  screen_->onRemoveCreateShadow();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !screen_->calendarController().isAppointmentCreateViewVisible(); }, 2000));
}

TEST_F(TaskCalendarScreenTest, TheVisibilityButtonOpensTheHomeCalendarsList) {
  auto *button = screen_->findChild<QToolButton *>(QStringLiteral("TaskCalendarVisibilityButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Show / Hide calendars"));
  button->click();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return screen_->findChild<CalendarListPrefWidget *>() != nullptr; }, 2000));
}

} // namespace task_calendar_test
} // namespace zarizo

namespace zarizo::task_calendar_test {
namespace {

// Later days of the sample's daily stand-up on the home calendar, for this
// event only: the fourth moved to 10:00, the fifth stretched by half an
// hour. That day changes; the series keeps its first day and the others.
TEST_F(TaskCalendarScreenTest, ALaterDayOfARepeatingEventIsTheOneThatChanges) {
  Utils::setMainContext(screen_); // the scope question opens over the calendar
  auto events = container_->read(calendarEventListControllerProvider(TabType::home));
  const auto series = [&]() -> std::optional<EventEntity> {
    for (const EventRef &e : events->events())
      if (e && e->eventId() == QStringLiteral("sample0standup"))
        return *e;
    return std::nullopt;
  };
  const auto changedOn = [&](const QDateTime &planned) -> std::optional<EventEntity> {
    for (const EventRef &e : events->events())
      if (e && e->recurringEventId() == QStringLiteral("sample0standup") && e->originalStartTime() == planned)
        return *e;
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return series().has_value(); }, 5000));
  const QDateTime seriesStart = series()->startDate();
  const qint64 length = seriesStart.secsTo(series()->endDate());
  const struct {
    bool resize;
    int day; // after the series' first
    QTime start;
    qint64 length;
  } cases[] = {{false, 3, QTime(10, 0), length}, {true, 4, seriesStart.time(), length + 1800}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.resize ? "resize" : "drag");
    const QDateTime planned = seriesStart.addDays(c.day);
    const QDateTime start(planned.date(), c.start);
    const QDateTime end = start.addSecs(c.length);
    ASSERT_TRUE(screen_->appbar().chooseView(TaskCalendarType::week));
    screen_->moveCalendar(planned);
    std::optional<std::any> occurrence;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (ItemPlacement *v : screen_->calendar().pager().page(0)->itemLayout().views())
            if (v->appointment && v->appointment->subject == QStringLiteral("Stand-up") &&
                v->appointment->actualStartTime == wall(planned))
              occurrence = CalendarViewOps::getAppointmentDetail(*v->appointment);
          return occurrence.has_value();
        },
        3000));
    if (c.resize) {
      screen_->onResizeStart({*occurrence});
      screen_->onResizeEnd({*occurrence, wall(start), wall(end)});
    } else {
      screen_->onDragStart({*occurrence, wall(planned)});
      screen_->onDragEnd({*occurrence, wall(start), false});
    }
    RecurrenceEditConfirmPopup *question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (question = screen_->findChild<RecurrenceEditConfirmPopup *>()) != nullptr; }, 3000));
    QTest::mouseClick(question->rowButtons()[0]->surface(), Qt::LeftButton);
    QTest::mouseClick(question->okButton()->surface(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedOn(planned).has_value(); }, 3000))
        << "no changed day at " << planned.toString().toStdString();
    EXPECT_EQ(changedOn(planned)->startDate(), start);
    EXPECT_EQ(changedOn(planned)->endDate(), end);
    EXPECT_FALSE(changedOn(seriesStart)) << "the series' first day was taken for it";
    ASSERT_TRUE(series());
    EXPECT_EQ(series()->startDate(), seriesStart) << "the series moved";
  }
  Utils::setMainContext(nullptr);
}

} // namespace
} // namespace zarizo::task_calendar_test

namespace zarizo {
namespace {

// Signed in, the week opens at the next quarter hour of the app clock, the
// hours with that time at their top whatever the hour of the day.
TEST(TaskCalendarSignedInTest, TheWeekOpensWithTheNextQuarterHourAtTheTop) {
  for (const QTime now : {QTime(3, 33), QTime(15, 10)}) {
    test::ScopedVirtualClock clock(QDateTime(QDate(2031, 3, 5), now).toMSecsSinceEpoch());
    authStateListenable().setValue(true);
    auto container = std::make_shared<ProviderContainer>();
    setCurrentContainer(container.get());
    auto screen = std::make_unique<TaskCalendarScreen>(TabType::home, nullptr);
    screen->resize(1200, 800);
    screen->show();
    CalendarPage &page = *screen->calendar().pager().page(0);
    const QScrollBar &bar = *page.verticalBar();
    const QTime start = task_calendar_rules::nextQuarterHour(Clock::instance().now()).time();
    const double wanted = (start.hour() + start.minute() / 60.0) * page.frame().hourHeight() * calendarZoom();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return bar.maximum() > 0 && std::abs(bar.value() - std::min<double>(wanted, bar.maximum())) <= 1;
        },
        3000))
        << now.toString().toStdString() << ": " << bar.value() << " of " << bar.maximum() << ", wanted "
        << wanted;
    screen.reset();
    setCurrentContainer(nullptr);
    authStateListenable().setValue(false);
  }
}

} // namespace
} // namespace zarizo
