// The home calendar tried as a new user would, in a real window on a real
// display server: start signed out, open each tab, sweep a range to create a
// task through its popup, drag it to another day and hour, Alt-drag a copy,
// stretch its end and tick its box. Every press, move and release goes to the
// window as the window system delivers it, so the widget under the pointer,
// the pointer grab and the modifiers are Qt's own.
#include "app/example_app.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_appbar.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/screens/task_calendar_tile.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "support/print_qstring.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

class HomeCalendarWindow : public AuthWorld {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
        << "runs in a real window: run it under xvfb-run, as scripts/test does";
    AuthWorld::SetUp();
    ThemeContext::install();
    ThemeContext::setPlatformBrightnessOverride(Brightness::light);
    Popups::install();
    container_ = std::make_shared<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    beforeOpen();
    window_ = std::make_unique<QWidget>();
    window_->resize(1400, 900);
    app_ = new ExampleApp(window_.get());
    app_->setGeometry(window_->rect());
    Utils::setMainContext(app_);
    app_->setContainer(container_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    drainEvents();
  }
  void TearDown() override {
    if (!window_)
      return;
    Utils::setMainContext(nullptr);
    window_.reset();
    drainEvents();
    setCurrentContainer(nullptr);
    keepAuth_.cancel();
    container_->dispose();
    ThemeContext::setPlatformBrightnessOverride(std::nullopt);
    AuthWorld::TearDown();
  }
  // What a case sets up before the window and its home screen are made.
  virtual void beforeOpen() {}

  QWindow *handle() const { return window_->windowHandle(); }
  // Lets the virtual clock's timers run alongside the real events.
  void settle(int ms = 60) {
    for (int i = 0; i < ms / 20; ++i) {
      clock_->advance(20);
      QTest::qWait(20);
    }
    drainEvents();
  }
  void click(QWidget *widget) {
    const QPoint at = widget->mapTo(window_.get(), widget->rect().center());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, at);
    settle();
  }

  TaskCalendarScreen *home() const { return window_->findChild<TaskCalendarScreen *>(); }
  CalendarPager &pager() const { return home()->calendar().pager(); }
  int column(const QDate &day) const {
    const std::vector<WallTime> &dates = home()->calendar().visibleDates();
    for (std::size_t i = 0; i < dates.size(); ++i)
      if (QDate(static_cast<int>(dates[i].year()), dates[i].month(), dates[i].day()) == day)
        return static_cast<int>(i);
    return -1;
  }
  // A point of the week page in the window: `minutes` after midnight of the
  // column's day, a third of the way into the column.
  QPoint slot(const QDate &day, int minutes, double dy = 0) const {
    const PageFrame f = pager().page(0)->frame();
    const QPointF p(f.rulerWidth + column(day) * f.columnWidth() + f.columnWidth() / 3,
                    f.slotsTop() + minutes / 60.0 * f.hourHeight() - f.scrollOffset + dy);
    return pager().mapTo(window_.get(), (p * calendarZoom()).toPoint());
  }
  // Presses at `from`, moves there through `steps` points and releases at
  // `to`, holding `modifiers`.
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}, int steps = 8) {
    QTest::mousePress(handle(), Qt::LeftButton, modifiers, from);
    settle(40);
    for (int i = 1; i <= steps; ++i) {
      const QPoint p = from + (to - from) * i / steps + QPoint(0, i == 1 ? 14 : 0);
      QTest::mouseMove(handle(), p);
      settle(20);
    }
    QTest::mouseMove(handle(), to);
    settle(20);
    QTest::mouseRelease(handle(), Qt::LeftButton, modifiers, to);
    settle(400);
  }
  std::vector<TaskEntity> titled(const QString &title) const {
    std::vector<TaskEntity> found;
    for (const TaskEntity &t : container_->read(calendarTaskListControllerProvider)->tasks())
      if (t.title() == title && !t.linkedEvent)
        found.push_back(t);
    return found;
  }
  bool waitFor(const std::function<bool()> &condition, int ms = 4000) {
    for (int waited = 0; waited < ms; waited += 40) {
      if (condition())
        return true;
      settle(40);
    }
    return condition();
  }

  std::shared_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  std::unique_ptr<QWidget> window_;
  ExampleApp *app_ = nullptr;
};

TEST_F(HomeCalendarWindow, ANewUserCreatesDragsCopiesStretchesAndTicksATask) {
  // Each tab opens from the sidebar, and home brings the calendar back.
  for (const TabType tab :
       {TabType::task, TabType::mail, TabType::messages, TabType::calendar, TabType::home}) {
    QWidget *entry = window_->findChild<QWidget *>(QStringLiteral("tab_") + TabTypeX::name(tab));
    ASSERT_NE(entry, nullptr) << TabTypeX::name(tab).toStdString();
    click(entry->findChild<QWidget *>(QStringLiteral("tabButton")));
    EXPECT_TRUE(waitFor([&] { return tabNotifier().value() == tab; })) << TabTypeX::name(tab).toStdString();
  }
  ASSERT_TRUE(waitFor([&] { return home() != nullptr && home()->isVisible(); }));
  ASSERT_TRUE(home()->appbar().chooseView(TaskCalendarType::week));
  // A week of its own, away from the samples, with the morning in view.
  const QDate today = Clock::instance().now().date();
  const QDate monday = today.addDays(28 - (today.dayOfWeek() - 1));
  const QDate wednesday = monday.addDays(2), thursday = monday.addDays(3);
  home()->moveCalendar(QDateTime(monday, QTime(9, 0)));
  settle(400);
  ASSERT_GE(column(monday), 0);
  ASSERT_GE(column(thursday), 0);
  CalendarPage &page = *pager().page(0);
  page.verticalBar()->setValue(static_cast<int>(8 * page.frame().hourHeight() * calendarZoom()));
  settle(100);

  // Sweep Monday 09:00–10:00 (the slot released on ends the range) and name
  // the task in the popup.
  drag(slot(monday, 9 * 60 + 5), slot(monday, 10 * 60 + 5));
  InboxSimpleTaskCreateWidget *popup = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (popup = window_->findChild<InboxSimpleTaskCreateWidget *>()) != nullptr; }));
  // Unless the user chose otherwise a drag makes an event (the sample
  // calendars take one); the popup's "Task" switch turns it into a task.
  EXPECT_TRUE(popup->isEvent());
  QWidget *taskMode = popup->findChild<QWidget *>(QStringLiteral("taskMode"));
  ASSERT_NE(taskMode, nullptr);
  click(taskMode);
  ASSERT_TRUE(waitFor([&] { return popup->taskPopup() != nullptr; })) << "the switch makes it a task";
  QPlainTextEdit *title = popup->taskPopup()->titleField();
  // Typed as a person types: into the active window, whose focus is the
  // title (else the calendar's own letter keys would take some of them).
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == title; })) << "the title takes the keys";
  QTest::keyClicks(title, QStringLiteral("Plan the week"));
  QTest::keyClick(title, Qt::Key_Return);
  const QString name = QStringLiteral("Plan the week");
  ASSERT_TRUE(waitFor([&] { return titled(name).size() == 1; })) << "the popup saved the task";
  TaskEntity task = titled(name).front();
  EXPECT_EQ(task.startDate(), QDateTime(monday, QTime(9, 0)));
  EXPECT_EQ(task.endDate(), QDateTime(monday, QTime(10, 0)));
  ASSERT_TRUE(waitFor([&] { return window_->findChild<InboxSimpleTaskCreateWidget *>() == nullptr; }));

  // Drag it to Wednesday 14:30, grabbed below its resize edge.
  page.verticalBar()->setValue(static_cast<int>(8 * page.frame().hourHeight() * calendarZoom()));
  settle(100);
  drag(slot(monday, 9 * 60, 14), slot(wednesday, 14 * 60 + 30, 14));
  ASSERT_TRUE(waitFor([&] { return titled(name).front().startDate().date() == wednesday; }))
      << titled(name).front().startDate().toString().toStdString();
  task = titled(name).front();
  EXPECT_EQ(task.startDate(), QDateTime(wednesday, QTime(14, 30)));
  EXPECT_EQ(task.endDate(), QDateTime(wednesday, QTime(15, 30)));

  // Alt alone drops a copy on Thursday 11:00 and leaves the task in place.
  page.verticalBar()->setValue(static_cast<int>(10 * page.frame().hourHeight() * calendarZoom()));
  settle(100);
  drag(slot(wednesday, 14 * 60 + 30, 14), slot(thursday, 11 * 60, 14), Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return titled(name).size() == 2; })) << "the Alt drop made a copy";
  for (const TaskEntity &t : titled(name)) {
    if (t.id == task.id)
      EXPECT_EQ(t.startDate(), QDateTime(wednesday, QTime(14, 30)));
    else
      EXPECT_EQ(t.startDate(), QDateTime(thursday, QTime(11, 0)));
  }

  // Stretch the task's end from 15:30 to 16:30 by its lower edge.
  drag(slot(wednesday, 15 * 60 + 30, -3), slot(wednesday, 16 * 60 + 30, -3));
  const auto original = [&] {
    for (const TaskEntity &t : titled(name))
      if (t.id == task.id)
        return t;
    return task;
  };
  ASSERT_TRUE(waitFor([&] { return original().endDate() == QDateTime(wednesday, QTime(16, 30)); }))
      << original().endDate().toString().toStdString();
  EXPECT_EQ(original().startDate(), QDateTime(wednesday, QTime(14, 30)));

  // Tick its box where the tile drew it.
  const std::optional<TaskTileFacts> facts =
      taskTileFacts(original(), QDateTime(wednesday, QTime(0, 0)), false);
  ASSERT_TRUE(facts);
  const PageFrame f = page.frame();
  const QSizeF tileSize(f.columnWidth() - 4, 2 * f.hourHeight());
  const TaskTileLayout layout = taskTileLayout(*facts, tileSize, tileSize.height());
  ASSERT_TRUE(layout.checkbox) << "a two-hour task has room for its box";
  const QPointF tileTop(f.rulerWidth + column(wednesday) * f.columnWidth(),
                        f.slotsTop() + 14.5 * f.hourHeight() - f.scrollOffset);
  const QPoint box =
      pager().mapTo(window_.get(), ((tileTop + layout.checkbox->center()) * calendarZoom()).toPoint());
  QTest::mouseClick(handle(), Qt::LeftButton, {}, box);
  settle(400);
  EXPECT_TRUE(waitFor([&] { return original().status == TaskStatus::done; }))
      << "the tile's box ticks the task";
}

// The home week opens with its start's time of day at the top of the hours
// (signed out, the sample day's 14:30), whatever the hour of the clock and
// the stored hour height, and keeps it once the samples have arrived.
struct OpeningCase {
  QTime now;
  std::optional<double> storedHourHeight;
};

class HomeCalendarOpening : public HomeCalendarWindow, public ::testing::WithParamInterface<OpeningCase> {
protected:
  void beforeOpen() override {
    clock_->setNow(QDateTime(QDate(2026, 12, 20), GetParam().now).toMSecsSinceEpoch());
    sample_testing::resetSampleState();
    if (GetParam().storedHourHeight) {
      LocalPrefEntity change;
      change.inboxInitialCalendarScale = *GetParam().storedHourHeight;
      container_->read(localPrefControllerProvider)->set(change);
    }
  }
  // The time of day at the top of the current page's hours, in minutes.
  double topMinutes() const {
    const QScrollBar &bar = *pager().page(0)->verticalBar();
    return bar.value() / calendarZoom() / pager().page(0)->frame().hourHeight() * 60;
  }
};

TEST_P(HomeCalendarOpening, TheWeekOpensWithTheStartAtTheTopOfTheHours) {
  ASSERT_TRUE(waitFor([&] { return home() != nullptr && home()->isVisible(); }));
  ASSERT_EQ(home()->calendar().view(), CalendarView::week);
  const QTime start = TaskCalendarScreen::onboardingTargetTime().time();
  ASSERT_EQ(start, QTime(14, 30)) << start.toString().toStdString();
  // The samples are in and laid out.
  ASSERT_TRUE(waitFor(
      [&] {
        return !home()->dataSource().tasks().empty() &&
               !pager().page(0)->placement().visibleAppointments.empty();
      },
      8000));
  settle(600);
  CalendarPage &page = *pager().page(0);
  const QScrollBar &bar = *page.verticalBar();
  ASSERT_GT(bar.maximum(), 0);
  if (GetParam().storedHourHeight) {
    EXPECT_NEAR(page.frame().hourHeight(), *GetParam().storedHourHeight, 1e-6);
  }
  // At its top, unless the day ends before the page would: then at the end.
  const double wanted = 14.5 * page.frame().hourHeight() * calendarZoom();
  const double slot = page.frame().slotHeight * calendarZoom();
  EXPECT_NEAR(bar.value(), std::min<double>(wanted, bar.maximum()), slot / 4)
      << "top at " << topMinutes() / 60 << " h, of " << bar.maximum();
}

INSTANTIATE_TEST_SUITE_P(Hours, HomeCalendarOpening,
                         ::testing::Values(OpeningCase{QTime(3, 33), std::nullopt},
                                           OpeningCase{QTime(15, 10), std::nullopt},
                                           OpeningCase{QTime(3, 33), 96.0}, OpeningCase{QTime(22, 5), 40.0}),
                         [](const ::testing::TestParamInfo<OpeningCase> &info) {
                           const OpeningCase &c = info.param;
                           std::string name = "At" + c.now.toString(QStringLiteral("HHmm")).toStdString();
                           if (c.storedHourHeight)
                             name += "HoursOf" + std::to_string(static_cast<int>(*c.storedHourHeight));
                           return name;
                         });

} // namespace
} // namespace zarizo::test
