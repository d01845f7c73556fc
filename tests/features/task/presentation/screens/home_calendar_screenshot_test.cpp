// Review pictures of the home calendar signed out on the sample data, light
// and dark: day, week and month, a task's and an event's popup, the create
// shadow with its popup; and a task dragged with real mouse events. Runs
// only when ZARIZO_SCREENSHOT_DIR names the folder to write into (xvfb-run).
#include "app/screenshot_world.h"

#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_scope_prompt.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_appbar.h"
#include "features/task/presentation/screens/task_calendar_screen.h"

#include <QDir>
#include <QTest>

namespace zarizo::test {
namespace {

class HomeCalendarScreenshots : public ScreenshotWorld {
protected:
  TaskCalendarScreen *openHome(QWidget &window) {
    tabNotifier().setValue(TabType::home);
    TaskCalendarScreen *screen = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (screen = window.findChild<TaskCalendarScreen *>()) != nullptr; }, 5000));
    if (screen) {
      // The events load on the virtual clock's timers.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            clock_->advance(50);
            for (const TaskEntity &item : screen->dataSource().tasks())
              if (item.linkedEvent)
                return screen->dataSource().count() > 3;
            return false;
          },
          5000));
    }
    return screen;
  }
  void shoot(QWidget &window, const QString &name) {
    settle();
    QTest::qWait(100);
    drainEvents();
    EXPECT_TRUE(window.grab().save(dir_ + QLatin1Char('/') + name + QStringLiteral(".png")))
        << name.toStdString();
  }
  void closePopups(TaskCalendarScreen *screen) {
    closeRoutesAboveFirstRoute();
    settle();
    screen->onRemoveCreateShadow();
  }
  // Popups fade in and out on the virtual clock.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      clock_->advance(25);
      QTest::qWait(10);
    }
  }
};

TEST_F(HomeCalendarScreenshots, SignedOutViewsAndPopupsLightAndDark) {
  QDir().mkpath(dir_);
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  {
    QWidget window;
    ExampleApp *app = showApp(window, container);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents();
    auto prefs = container->read(localPrefControllerProvider);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      EXPECT_TRUE(QCoro::waitFor(prefs->set({.themeMode = mode})));
      const QString look = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
      window.resize(1280, 760);
      app->setGeometry(window.rect());
      TaskCalendarScreen *screen = openHome(window);
      ASSERT_NE(screen, nullptr);
      screen->moveCalendar(TaskCalendarScreen::onboardingTargetTime());
      for (const auto &[type, name] : {std::pair{TaskCalendarType::week, "week"},
                                       {TaskCalendarType::day, "day"},
                                       {TaskCalendarType::month, "month"}}) {
        screen->appbar().chooseView(type);
        screen->moveCalendar(TaskCalendarScreen::onboardingTargetTime());
        shoot(window, QStringLiteral("home-%1-%2").arg(look, QString::fromLatin1(name)));
      }
      screen->appbar().chooseView(TaskCalendarType::week);
      screen->moveCalendar(TaskCalendarScreen::onboardingTargetTime());
      QTest::qWait(200);
      // A task's and an event's popup, opened as a tap on their tiles opens them.
      for (const bool event : {false, true}) {
        for (const TaskEntity &item : screen->dataSource().tasks()) {
          if (bool(item.linkedEvent) != event || item.isAllDay() || (!event && !item.storedStartAt))
            continue;
          CalendarTapInfo tap;
          tap.targetElement = CalendarHitTarget::appointment;
          tap.appointments = std::vector<std::any>{item};
          tap.globalPosition = screen->mapToGlobal(QPoint(400, 300));
          tap.localPosition = QPointF(340, 240);
          tap.rect = QRectF(300, 220, 150, 60);
          screen->onTap(tap);
          shoot(window, QStringLiteral("home-%1-%2-popup")
                            .arg(look, event ? QStringLiteral("event") : QStringLiteral("task")));
          closePopups(screen);
          break;
        }
      }
      // The create shadow with its popup, as a double tap on a slot makes it.
      const WallTime day = screen->calendar().visibleDates()[3];
      CalendarTapInfo tap;
      tap.targetElement = CalendarHitTarget::calendarCell;
      tap.date = day.plusSeconds(7 * 3600);
      tap.globalPosition = screen->calendar().mapToGlobal(QPoint(640, 400));
      tap.localPosition = QPointF(580, 400);
      screen->onTap(tap);
      screen->onTap(tap);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return window.findChild<InboxSimpleTaskCreateWidget *>() != nullptr; }, 2000));
      shoot(window, QStringLiteral("home-%1-create-shadow").arg(look));
      closePopups(screen);
    }
    Utils::setMainContext(nullptr);
  }
  drainEvents();
  setCurrentContainer(nullptr);
  keepAuth.cancel();
  container->dispose();
}

} // namespace
} // namespace zarizo::test
