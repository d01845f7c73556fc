// Review pictures of the task tab signed out on the sample data, light and
// dark, and the main paths tried in a real window: add a task from the top
// row, tick it, drag it to tomorrow. Runs only when ZARIZO_SCREENSHOT_DIR
// names the folder to write into (xvfb-run).
#include "app/screenshot_world.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_list_add_task_widget.h"
#include "features/task/presentation/screens/task_list_element_widget.h"
#include "features/task/presentation/screens/task_list_screen.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"
#include "features/task/presentation/screens/task_screen.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace zarizo::test {
namespace {

class TaskTabScreenshots : public ScreenshotWorld {
protected:
  TaskScreen *openTab(QWidget &window) {
    tabNotifier().setValue(TabType::task);
    TaskScreen *screen = nullptr;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (screen = window.findChild<TaskScreen *>()) != nullptr; }, 5000));
    if (screen) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->controller()->tasksOnView().empty(); }, 5000));
    }
    return screen;
  }
  void shoot(QWidget &window, const QString &name) {
    QTest::qWait(250);
    drainEvents();
    EXPECT_TRUE(window.grab().save(dir_ + QLatin1Char('/') + name + QStringLiteral(".png")))
        << name.toStdString();
  }
  static void select(TaskScreen *screen, const QString &route) {
    for (const SidePaneItem &item : SidePane::expandAll(screen->sideBar()->options().items))
      if (item.route == route)
        screen->sideBar()->selectRoute(item);
  }
  static TaskListElementWidget *firstTaskRow(TaskScreen *screen, const QString &title = {}) {
    for (TaskListElementWidget *row : screen->listScreen()->shownRows())
      if (row->params().item.task && (title.isEmpty() || row->params().item.task->title() == title))
        return row;
    return nullptr;
  }
};

TEST_F(TaskTabScreenshots, SignedOutLabelsAddRowAndNarrowLightAndDark) {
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
      window.resize(1280, 720);
      app->setGeometry(window.rect());
      tabNotifier().setValue(TabType::home);
      drainEvents();
      TaskScreen *screen = openTab(window);
      ASSERT_NE(screen, nullptr);
      select(screen, QStringLiteral("all"));
      shoot(window, QStringLiteral("task-%1-all").arg(look));
      select(screen, QStringLiteral("today"));
      shoot(window, QStringLiteral("task-%1-today").arg(look));
      select(screen, QStringLiteral("completed"));
      shoot(window, QStringLiteral("task-%1-completed").arg(look));
      const auto labels = screen->controller()->taskLabels().value();
      for (const TaskLabelEntity &l : labels)
        if (l.type == TaskLabelType::color) {
          select(screen, l.route());
          shoot(window, QStringLiteral("task-%1-color").arg(look));
          break;
        }
      select(screen, QStringLiteral("all"));
      screen->setDateOnAddTask(TaskListMarkers::overdueDateTime());
      QTest::qWait(100);
      shoot(window, QStringLiteral("task-%1-add-row-top").arg(look));
      screen->setDateOnAddTask(Clock::instance().now().date().addDays(1).startOfDay());
      QTest::qWait(100);
      screen->addTaskWidget()->setTime();
      shoot(window, QStringLiteral("task-%1-add-row-tomorrow-timed").arg(look));
      screen->setDateOnAddTask(std::nullopt);
      if (auto *row = firstTaskRow(screen)) {
        row->params().onTap();
        shoot(window, QStringLiteral("task-%1-pane-unscheduled").arg(look));
      }
      // The pane on a timed, an all-day and a repeating task.
      const struct {
        const char *name;
        std::function<bool(const TaskEntity &)> pick;
      } kinds[] = {
          {"timed", [](const TaskEntity &t) { return !t.rrule && !t.isAllDay() && !t.isUnscheduled(); }},
          {"all-day", [](const TaskEntity &t) { return !t.rrule && t.isAllDay() && !t.isUnscheduled(); }},
          {"repeating", [](const TaskEntity &t) { return bool(t.rrule); }},
      };
      for (const auto &kind : kinds)
        for (TaskListElementWidget *row : screen->listScreen()->shownRows())
          if (row->params().item.task && kind.pick(*row->params().item.task)) {
            row->params().onTap();
            shoot(window, QStringLiteral("task-%1-pane-%2").arg(look, QString::fromLatin1(kind.name)));
            break;
          }
      screen->closeDetails();
      window.resize(640, 640);
      app->setGeometry(window.rect());
      shoot(window, QStringLiteral("task-%1-narrow").arg(look));
    }
    tabNotifier().setValue(TabType::home);
    Utils::setMainContext(nullptr);
  }
  drainEvents();
  setCurrentContainer(nullptr);
  keepAuth.cancel();
  container->dispose();
}

// A new user's first steps, with real mouse and key events.
TEST_F(TaskTabScreenshots, NewUserAddsTicksAndDragsATaskToTomorrow) {
  QDir().mkpath(dir_);
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  {
    QWidget window;
    showApp(window, container);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents();
    TaskScreen *screen = openTab(window);
    ASSERT_NE(screen, nullptr);
    auto *topButton = window.findChild<ZarizoButton *>(QStringLiteral("topAddTaskButton"));
    ASSERT_NE(topButton, nullptr);
    QWidget *top = topButton->surface();
    QTest::mouseClick(top, Qt::LeftButton, {}, top->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->addTaskWidget()->isVisible(); }, 2000));
    ASSERT_TRUE(screen->addTaskWidget()->isVisible());
    QTest::qWait(50);
    QTest::keyClicks(screen->addTaskWidget()->titleField(), QStringLiteral("Water the plants"));
    shoot(window, QStringLiteral("flow-1-typed"));
    QTest::keyClick(screen->addTaskWidget()->titleField(), Qt::Key_Return);
    clock_->advance(60);
    const QString title = QStringLiteral("Water the plants");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstTaskRow(screen, title) != nullptr; }, 3000));
    TaskListElementWidget *row = firstTaskRow(screen, title);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->params().item.date, Clock::instance().now().date());
    shoot(window, QStringLiteral("flow-2-added"));

    // Drag it onto tomorrow's group.
    TaskListElementWidget *tomorrow = nullptr;
    const QDate day = Clock::instance().now().date().addDays(1);
    for (TaskListElementWidget *r : screen->listScreen()->shownRows())
      if (r->params().item.date == day && !tomorrow)
        tomorrow = r;
    ASSERT_NE(tomorrow, nullptr);
    QWidget *source = row->taskRow();
    const QPoint from = source->rect().center();
    const QPoint to = tomorrow->mapTo(&window, tomorrow->rect().center());
    QPointer<QWidget> target = window.window();
    QTimer::singleShot(150, [&, to] {
      QTest::mouseMove(&window, to - QPoint(0, 4));
      QTest::qWait(50);
      QTest::mouseMove(&window, to);
      QTest::qWait(100);
      EXPECT_EQ(screen->listScreen()->dragHoverDate(), day);
      shoot(window, QStringLiteral("flow-3-dragging"));
      QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
    });
    QTest::mousePress(source, Qt::LeftButton, {}, from);
    QTest::mouseMove(source, from + QPoint(0, 8));
    QTest::mouseMove(source, from + QPoint(0, 20));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const TaskEntity &t : screen->controller()->tasksOnView())
            if (t.title() == title && t.editedStartDateOnly() == day)
              return true;
          return false;
        },
        3000));
    bool moved = false;
    for (const TaskEntity &t : screen->controller()->tasksOnView())
      if (t.title() == title)
        moved = t.editedStartDateOnly() == day;
    EXPECT_TRUE(moved);
    EXPECT_FALSE(screen->listScreen()->dragHoverDate().has_value());
    shoot(window, QStringLiteral("flow-4-dragged"));

    // Open it and give it a time in the pane.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstTaskRow(screen, title) != nullptr; }, 2000));
    row = firstTaskRow(screen, title);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->taskRow(), Qt::LeftButton, {}, QPoint(200, 10));
    auto *pane = window.findChild<TaskListTaskDetailScreen *>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (pane = window.findChild<TaskListTaskDetailScreen *>()) != nullptr; }, 2000));
    ASSERT_NE(pane, nullptr);
    pane->switchAllDay();
    pane->setStartDateTime(QDateTime(day, QTime(15, 30)));
    clock_->advance(60);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const TaskEntity &t : screen->controller()->tasksOnView())
            if (t.title() == title)
              return !t.isAllDay() && t.startAt() == QDateTime(day, QTime(15, 30));
          return false;
        },
        3000));
    shoot(window, QStringLiteral("flow-4b-timed"));
    screen->closeDetails();

    // Tick it off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstTaskRow(screen, title) != nullptr; }, 2000));
    row = firstTaskRow(screen, title);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->checkBox(), nullptr);
    QWidget *box = static_cast<ZarizoButton *>(row->checkBox())->surface();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const TaskEntity &t : screen->controller()->tasksOnView())
            if (t.title() == title)
              return t.status == TaskStatus::done;
          return false;
        },
        3000));
    bool done = false;
    for (const TaskEntity &t : screen->controller()->tasksOnView())
      if (t.title() == title)
        done = t.status == TaskStatus::done;
    EXPECT_TRUE(done);
    shoot(window, QStringLiteral("flow-5-ticked"));
    tabNotifier().setValue(TabType::home);
    Utils::setMainContext(nullptr);
  }
  drainEvents();
  setCurrentContainer(nullptr);
  keepAuth.cancel();
  container->dispose();
}

} // namespace
} // namespace zarizo::test
