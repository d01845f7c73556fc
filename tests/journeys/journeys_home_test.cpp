// The Home and Task tabs of a new user, signed out on the sample data, in a
// real window.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/inbox/application/inbox_list_controller.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/inbox/presentation/inbox_list_model.h"
#include "features/inbox/presentation/inbox_list_screen.h"
#include "features/mail/presentation/html_viewport_sync.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/screens/task_list_add_task_widget.h"
#include "features/task/presentation/screens/task_list_screen.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"

#include <QMenu>

#include <cmath>

namespace zarizo::test {
namespace {
// ---- Home ------------------------------------------------------------------

class HomeJourney : public Journey {
protected:
  TaskCalendarScreen *home() const { return window_->findChild<TaskCalendarScreen *>(); }
  // The search button (the first button right of the inbox's day title)
  // opens the search field; the cursor is then in it.
  void openInboxSearch() {
    QWidget *picker = byName(QStringLiteral("InboxDayPicker"));
    ASSERT_NE(picker, nullptr);
    QWidget *search = nullptr;
    for (QWidget *b : shown<QWidget>([&](QWidget *w) {
           return w->parentWidget() == picker->parentWidget() && w != picker &&
                  QString::fromLatin1(w->metaObject()->className()) == QLatin1String("zarizo::ZarizoButton");
         }))
      if (!search || b->x() < search->x())
        search = b;
    ASSERT_NE(search, nullptr) << describe();
    click(search);
    // The keys typed right after the click are the query.
    ASSERT_TRUE(qobject_cast<QLineEdit *>(focused()) != nullptr) << describe();
  }
  QDate firstShownDay() const {
    const std::vector<WallTime> &d = home()->calendar().visibleDates();
    return d.empty() ? QDate() : QDate(int(d.front().year()), d.front().month(), d.front().day());
  }
  int column(const QDate &day) const {
    const std::vector<WallTime> &dates = home()->calendar().visibleDates();
    for (std::size_t i = 0; i < dates.size(); ++i)
      if (QDate(int(dates[i].year()), dates[i].month(), dates[i].day()) == day)
        return int(i);
    return -1;
  }
  QPoint slot(const QDate &day, int minutes) const {
    CalendarPager &pager = home()->calendar().pager();
    const PageFrame f = pager.page(0)->frame();
    const QPointF p(f.rulerWidth + column(day) * f.columnWidth() + f.columnWidth() / 3,
                    f.slotsTop() + minutes / 60.0 * f.hourHeight() - f.scrollOffset);
    return pager.mapTo(window_.get(), (p * calendarZoom()).toPoint());
  }
  void sweep(QPoint from, QPoint to) {
    pointer_ = from;
    QTest::mouseMove(handle(), from);
    settle(40);
    QTest::mousePress(handle(), Qt::LeftButton, {}, from);
    settle(40);
    for (int i = 1; i <= 6; ++i) {
      QTest::mouseMove(handle(), from + (to - from) * i / 6 + QPoint(0, i == 1 ? 14 : 0));
      settle(20);
    }
    QTest::mouseMove(handle(), to);
    settle(20);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
    pointer_ = to;
    settle(400);
  }
  std::vector<TaskEntity> titled(const QString &title) const {
    std::vector<TaskEntity> found;
    for (const TaskEntity &t : container_->read(calendarTaskListControllerProvider)->tasks())
      if (t.title() == title && !t.linkedEvent)
        found.push_back(t);
    return found;
  }
  // A day in sight beside today, whose hours hold none of today's sample
  // items: yesterday, else tomorrow (the week may start today), else today.
  QDate freeDay(const QDate &today) const {
    for (const QDate &d : {today.addDays(-1), today.addDays(1)})
      if (column(d) >= 0)
        return d;
    return today;
  }
  int firstHourInSight() const {
    const PageFrame f = home()->calendar().pager().page(0)->frame();
    return std::min(22, static_cast<int>(std::ceil(f.scrollOffset / f.hourHeight())) + 1);
  }
  InboxListModel *inbox() const {
    auto *screen = window_->findChild<InboxListScreen *>();
    return screen ? &screen->model() : nullptr;
  }
  std::optional<InboxConfigEntity> configOf(const QString &rowId) const {
    for (const InboxEntity &row : container_->read(inboxListControllerProvider)->rows())
      if (row.id == rowId)
        return row.config;
    return std::nullopt;
  }
  bool navigable(const QString &rowId) const {
    for (const InboxEntity &row : inbox()->navigationInboxes())
      if (row.id == rowId)
        return true;
    return false;
  }
  InboxSimpleTaskCreateWidget *createPopup() const {
    return window_->findChild<InboxSimpleTaskCreateWidget *>();
  }
  // Sweeps an hour from `hour` on `day` and names the task.
  void createTask(const QDate &day, int hour, const QString &name) {
    sweep(slot(day, hour * 60 + 5), slot(day, (hour + 1) * 60 + 5));
    // A new user's drag makes an event (the sample calendars can take
    // one); Ctrl+T switches the popup to a task.
    ASSERT_TRUE(waitFor([&] {
      return createPopup() && (createPopup()->eventPopup() || createPopup()->taskPopup());
    })) << describe();
    EXPECT_TRUE(createPopup()->isEvent()) << "a drag makes an event unless the user chose otherwise";
    if (createPopup()->isEvent())
      key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return createPopup() && createPopup()->taskPopup(); })) << describe();
    ASSERT_TRUE(waitFor([&] {
      return createPopup() && focused() == createPopup()->taskPopup()->titleField();
    })) << "the title takes the keys"
        << describe();
    type(name);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return titled(name).size() == 1; })) << "the popup saved the task";
  }
};

TEST_F(HomeJourney, ANewUserOpensAnInboxRowCreatesATaskAndSearchesTheInbox) {
  // A fresh start opens on Home: the inbox beside the calendar.
  ASSERT_EQ(tabNotifier().value(), TabType::home);
  ASSERT_TRUE(waitFor([&] { return home() && home()->isVisible(); }));
  openTab(TabType::home);
  const QDate today = Clock::instance().now().date();
  ASSERT_GE(column(today), 0);

  // Today holds more all-day tasks than the band shows: the ruler's toggle
  // opens the band to every row, and closes it again.
  QWidget *toggle = nullptr;
  ASSERT_TRUE(waitFor([&] { return seen(toggle = byName(QStringLiteral("allDayToggle"))); })) << describe();
  const auto band = [&] { return home()->calendar().pager().page(0)->allDayHeight(); };
  const int collapsed = band();
  click(toggle);
  EXPECT_TRUE(waitFor([&] { return home()->calendar().isAllDayExpanded() && band() > collapsed; }))
      << band() << " against " << collapsed << describe();
  click(byName(QStringLiteral("allDayToggle")));
  EXPECT_TRUE(waitFor([&] { return !home()->calendar().isAllDayExpanded() && band() == collapsed; }))
      << band() << " against " << collapsed << describe();

  // Down opens the first inbox row in the detail card; Escape closes it.
  click(byName(QStringLiteral("InboxFilter_Show all")));
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDetailScrim")) != nullptr; }, 3000))
      << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDetailScrim")) == nullptr; })) << describe();

  // A sweep over the calendar opens the create popup with the title taking
  // the keys; Enter saves and a toast says so.
  const QDate day = freeDay(today);
  // The hours open at the start's time of day: the first whole hour in
  // sight takes the new task.
  const int hour = firstHourInSight();
  ASSERT_NO_FATAL_FAILURE(createTask(day, hour, QStringLiteral("Plan the week")));
  ASSERT_TRUE(waitFor([&] { return createPopup() == nullptr; })) << describe();

  // Its tile opens its popup; Escape leaves it and changes nothing.
  click(slot(day, hour * 60 + 40));
  ASSERT_TRUE(waitFor([&] { return window_->findChild<TaskSimpleCreateWidget *>() != nullptr; }))
      << describe();
  key(Qt::Key_Escape);
  if (window_->findChild<TaskSimpleCreateWidget *>())
    key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return window_->findChild<TaskSimpleCreateWidget *>() == nullptr; }))
      << "Escape leaves the task popup";
  ASSERT_EQ(titled(QStringLiteral("Plan the week")).size(), 1u);
  EXPECT_EQ(titled(QStringLiteral("Plan the week")).front().startDate(), QDateTime(day, QTime(hour, 0)));

  // The search button (the first button right of the day title) opens the
  // search field; its close button leaves search and the day comes back.
  openInboxSearch();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(qobject_cast<QLineEdit *>(focused()) != nullptr) << describe();
  type(QStringLiteral("invoice"));
  key(Qt::Key_Return);
  settle(600);
  QWidget *close = byName(QStringLiteral("searchClose"));
  ASSERT_NE(close, nullptr) << describe();
  click(close);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDayPicker")) != nullptr; })) << describe();

  screenshot(QStringLiteral("home"));
  EXPECT_TRUE(showsText(QStringLiteral("Today")));
  EXPECT_TRUE(showsText(QStringLiteral("Show all")));
  EXPECT_TRUE(isUnderPointer(QStringLiteral("InboxScreen"))) << describe();
  EXPECT_FALSE(window_->findChild<TaskSimpleCreateWidget *>());
}

TEST_F(HomeJourney, ANewUsersInboxChangesAndTaskEditsHold) {
  ASSERT_TRUE(waitFor([&] { return home() && home()->isVisible() && inbox(); }));
  const QDate today = Clock::instance().now().date();
  click(byName(QStringLiteral("InboxFilter_Show all")));
  ASSERT_TRUE(waitFor([&] { return inbox()->navigationInboxes().size() >= 2; })) << describe();
  const std::size_t dayRows = inbox()->navigationInboxes().size();

  // Opening a row reads it, and it stays read.
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFor([&] { return inbox()->openedInbox().has_value(); })) << describe();
  const QString opened = inbox()->openedInbox()->id;
  EXPECT_TRUE(waitFor([&] {
    const auto c = configOf(opened);
    return c && c->isRead.value_or(false);
  })) << describe();
  // Ctrl+Delete takes it off the list, and it stays off.
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return !navigable(opened); })) << describe();
  settle(2000);
  QTest::qWait(300);
  settle(100);
  const auto config = configOf(opened);
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(config->isDeleted.value_or(false)) << "the delete was rolled back";
  EXPECT_TRUE(config->isRead.value_or(false)) << "the read mark was rolled back";
  EXPECT_FALSE(navigable(opened)) << describe();
  if (byName(QStringLiteral("InboxDetailScrim")))
    key(Qt::Key_Escape);

  // Searching and closing the search brings the day's rows back.
  const std::size_t beforeSearch = inbox()->navigationInboxes().size();
  openInboxSearch();
  if (HasFatalFailure())
    return;
  type(QStringLiteral("zzqx"));
  key(Qt::Key_Return);
  settle(600);
  click(byName(QStringLiteral("searchClose")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDayPicker")) != nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return inbox()->navigationInboxes().size() == beforeSearch; }))
      << "rows " << inbox()->navigationInboxes().size() << " of " << beforeSearch << " (" << dayRows << ")"
      << ", deleted one listed " << navigable(opened) << ", searching " << inbox()->isSearch() << "\n"
      << describe();
  EXPECT_FALSE(showsText(QStringLiteral("You're all set!"))) << describe();

  // A task edited from its popup says it was saved, and Undo puts the old
  // title back on the same task.
  const QDate day = freeDay(today);
  const int hour = firstHourInSight();
  ASSERT_NO_FATAL_FAILURE(createTask(day, hour, QStringLiteral("Call the bank")));
  ASSERT_TRUE(waitFor([&] { return createPopup() == nullptr; })) << describe();
  const std::optional<QString> taskId = titled(QStringLiteral("Call the bank")).front().id;
  settle(5500); // the creation's toast has had its time
  click(slot(day, hour * 60 + 40));
  TaskSimpleCreateWidget *popup = nullptr;
  ASSERT_TRUE(waitFor([&] { return (popup = window_->findChild<TaskSimpleCreateWidget *>()) != nullptr; }))
      << describe();
  if (!waitFor([&] { return focused() == popup->titleField(); }, 1500))
    click(popup->titleField());
  ASSERT_TRUE(waitFor([&] { return focused() == popup->titleField(); })) << describe();
  key(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("Call the shop"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return titled(QStringLiteral("Call the shop")).size() == 1; })) << describe();
  EXPECT_EQ(titled(QStringLiteral("Call the shop")).front().id, taskId);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Task saved")); })) << describe();
  EXPECT_FALSE(showsText(QStringLiteral("Task created"))) << describe();
  click(byText(QStringLiteral("Undo")));
  EXPECT_TRUE(waitFor([&] { return titled(QStringLiteral("Call the bank")).size() == 1; })) << describe();
  EXPECT_TRUE(titled(QStringLiteral("Call the shop")).empty());
  ASSERT_EQ(titled(QStringLiteral("Call the bank")).size(), 1u) << "Undo of an edit deleted the task";
  EXPECT_EQ(titled(QStringLiteral("Call the bank")).front().id, taskId);

  screenshot(QStringLiteral("home-edits"));
  EXPECT_FALSE(showsText(QStringLiteral("You're all set!")));
  EXPECT_FALSE(window_->findChild<TaskSimpleCreateWidget *>());
  EXPECT_EQ(titled(QStringLiteral("Call the bank")).size(), 1u);
}
// Down walks the inbox with each item open beside the list: the mail page
// that loads for the opened item never takes the keys from the list.
TEST_F(HomeJourney, DownWalksTheInboxWhileTheOpenedMailsLoad) {
  ASSERT_TRUE(waitFor([&] { return home() && home()->isVisible() && inbox(); }));
  click(byName(QStringLiteral("InboxFilter_Show all")));
  ASSERT_TRUE(waitFor([&] { return inbox()->navigationInboxes().size() >= 3; })) << describe();
  const std::vector<InboxEntity> rows = inbox()->navigationInboxes();
  const std::size_t walk = std::min<std::size_t>(rows.size(), 6);
  InboxListView *list = window_->findChild<InboxListScreen *>()->list();
  const auto opened = [&](std::size_t i) {
    return inbox()->openedInbox() && inbox()->openedInbox()->id == rows[i].id;
  };
  // The opened item's mail page has loaded and shows.
  const auto pageShown = [&] {
    for (HtmlViewportSync *page : window_->findChildren<HtmlViewportSync *>())
      if (page->isVisible() && !page->isBlank() && page->shown())
        return true;
    return false;
  };
  // A click opens the first item and gives the list the keys.
  click(list->mapTo(window_.get(), list->rowRect(0).center()));
  ASSERT_TRUE(waitFor([&] { return opened(0); })) << describe();
  ASSERT_EQ(focused(), list) << describe();
  int pages = 0;
  for (std::size_t i = 0; i < walk; ++i) {
    if (i > 0) {
      key(Qt::Key_Down);
      ASSERT_TRUE(waitFor([&] { return opened(i); }))
          << "Down " << i << " opened "
          << (inbox()->openedInbox() ? inbox()->openedInbox()->id : QStringLiteral("nothing")).toStdString()
          << " for " << rows[i].id.toStdString() << "\n"
          << describe();
    }
    if (rows[i].linkedMail && waitFor(pageShown, 8000))
      ++pages;
    EXPECT_EQ(focused(), list) << "the page of item " << i << " took the keys\n" << describe();
  }
  EXPECT_GE(pages, 1) << "no mail page loaded on the way, so nothing could take the keys";
  // Up walks back the same way.
  key(Qt::Key_Up);
  EXPECT_TRUE(waitFor([&] { return opened(walk - 2); })) << describe();

  screenshot(QStringLiteral("home-inbox-keys"));
  EXPECT_TRUE(byName(QStringLiteral("InboxDetailScrim")) != nullptr) << describe();
  EXPECT_EQ(focused(), list) << describe();
}

// ---- Task ------------------------------------------------------------------

class TaskJourney : public Journey {
protected:
  std::optional<TaskEntity> task(const QString &title) const {
    auto c = container_->readIfExists(taskListControllerProvider);
    if (!c)
      return std::nullopt;
    for (const TaskEntity &t : c->tasksOnView())
      if (t.title() == title)
        return t;
    return std::nullopt;
  }
};

TEST_F(TaskJourney, ANewUserAddsATaskByKeyboard) {
  openTab(TabType::task);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; }));

  // Ctrl+N opens the add row with the title field taking the keys;
  // Escape leaves it without adding anything.
  key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) != nullptr; }))
      << describe();
  type(QStringLiteral("Draft"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) == nullptr; }))
      << describe();
  EXPECT_FALSE(task(QStringLiteral("Draft")));

  // Ctrl+N again: a title and Enter add the task.
  key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) != nullptr; }));
  type(QStringLiteral("Write the report"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return task(QStringLiteral("Write the report")).has_value(); })) << describe();
  if (byName(QStringLiteral("TaskListAddTaskWidget")))
    key(Qt::Key_Escape);

  screenshot(QStringLiteral("task"));
  EXPECT_TRUE(showsText(QStringLiteral("Add task")));
  EXPECT_EQ(byName(QStringLiteral("TaskListAddTaskWidget")), nullptr) << "the add row is closed";
  EXPECT_EQ(task(QStringLiteral("Write the report"))->status, TaskStatus::none);
  EXPECT_TRUE(isUnderPointer(QStringLiteral("tab_task"))) << describe();
}

// The add row of a day low in the list opens in view: the list scrolls to
// it, and its controls can be reached without scrolling.
TEST_F(TaskJourney, AnAddRowOpenedLowInTheListIsScrolledIntoView) {
  openTab(TabType::task);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; }));
  auto *screen = static_cast<TaskListScreen *>(byName(QStringLiteral("TaskListScreen")));
  ASSERT_TRUE(screen->flow() && screen->flow()->list());
  QWidget *rows = screen->flow()->list()->viewport();
  const auto inRows = [&](const QWidget *w) { return QRect(w->mapTo(rows, QPoint(0, 0)), w->size()); };
  // A page down, the lowest day's "Add task" the user sees.
  VirtualListView *list = screen->flow()->list();
  ASSERT_TRUE(waitFor([&] { return list->maxScrollOffset() > 2 * rows->height(); })) << describe();
  list->setScrollOffset(rows->height());
  QWidget *lowest = nullptr;
  ASSERT_TRUE(waitFor([&] {
    lowest = nullptr;
    for (QWidget *b : shown<QWidget>([](QWidget *w) { return w->objectName() == "addTaskFooter"; }))
      if (rows->rect().contains(inRows(b)) && (!lowest || inRows(b).top() > inRows(lowest).top()))
        lowest = b;
    return lowest != nullptr;
  })) << describe();
  // Scrolled so that it sits on the list's bottom edge.
  list->setScrollOffset(list->scrollOffset() + inRows(lowest).bottom() + 2 - rows->height());
  const QPointer<QWidget> footer(lowest);
  ASSERT_TRUE(waitFor([&] { return footer && seen(footer) && rows->rect().contains(inRows(footer)); }))
      << describe();
  ASSERT_GT(inRows(footer).bottom(), rows->height() - 8);
  click(footer);
  QWidget *addRow = nullptr;
  ASSERT_TRUE(waitFor([&] { return (addRow = byName(QStringLiteral("TaskListAddTaskWidget"))) != nullptr; }))
      << describe();
  EXPECT_TRUE(waitFor([&] { return rows->rect().contains(inRows(addRow)); }))
      << "the add row lies below the list's bottom: " << inRows(addRow).bottom() << " > " << rows->height();
  type(QStringLiteral("Water the plants"));
  // How a rule looks in the row's repeat chip.
  static_cast<TaskListAddTaskWidget *>(addRow)->setRule(
      RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,FR")));
  screenshot(QStringLiteral("task-add-row-low"));
  key(Qt::Key_Escape);
}

// The detail pane stores a title once its field is left, on the same task:
// by Enter, and by a click on another task while typing.
TEST_F(TaskJourney, ANewUserEditsATaskTitleInItsDetailPane) {
  openTab(TabType::task);
  const QString before = QStringLiteral("Review the quarterly roadmap");
  const QString other = QStringLiteral("Book flights for the offsite");
  ASSERT_TRUE(waitFor([&] { return byText<QLabel>(before) && byText<QLabel>(other); })) << describe();
  ASSERT_TRUE(task(before) && task(other)) << "the sample tasks are listed";
  const QString id = task(before)->id.value_or(QString());
  const std::optional<QString> otherId = task(other)->id;
  const auto pane = [&]() -> TaskListTaskDetailScreen * {
    const QList<TaskListTaskDetailScreen *> open = shown<TaskListTaskDetailScreen>();
    return open.isEmpty() ? nullptr : open.back();
  };
  // A new title typed over the old one and Enter.
  const auto retitle = [&](const QString &title) {
    click(pane()->titleField());
    ASSERT_TRUE(waitFor([&] { return focused() == pane()->titleField(); })) << describe();
    key(Qt::Key_A, Qt::ControlModifier);
    type(title);
  };

  // A click on the task's row opens its pane.
  click(byText<QLabel>(before));
  ASSERT_TRUE(waitFor([&] { return pane() && pane()->taskId() == id; })) << describe();
  EXPECT_EQ(pane()->titleField()->toPlainText(), before);

  // Enter leaves the title, and the task takes it: the same task, under
  // its new title in the list.
  retitle(QStringLiteral("Review the yearly roadmap"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return task(QStringLiteral("Review the yearly roadmap")).has_value(); }))
      << describe();
  EXPECT_EQ(task(QStringLiteral("Review the yearly roadmap"))->id, id);
  EXPECT_FALSE(task(before).has_value());
  EXPECT_TRUE(waitFor([&] { return byText<QLabel>(QStringLiteral("Review the yearly roadmap")) != nullptr; }))
      << describe();

  // The old title typed back in the same pane is stored too.
  retitle(before);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return task(before).has_value(); })) << describe();
  EXPECT_EQ(task(before)->id, id);
  EXPECT_FALSE(task(QStringLiteral("Review the yearly roadmap")).has_value());

  // Typing, then a click on another task: the typed title is kept and the
  // other task opens.
  retitle(QStringLiteral("Review the roadmap with Sam"));
  QLabel *next = byText<QLabel>(other);
  ASSERT_NE(next, nullptr) << describe();
  click(next);
  EXPECT_TRUE(waitFor([&] { return task(QStringLiteral("Review the roadmap with Sam")).has_value(); }))
      << describe();
  ASSERT_TRUE(waitFor([&] { return pane() && pane()->taskId() == otherId; })) << describe();

  screenshot(QStringLiteral("task-detail"));
  EXPECT_TRUE(showsText(QStringLiteral("Review the roadmap with Sam"))) << describe();
  EXPECT_EQ(task(QStringLiteral("Review the roadmap with Sam"))->id, id);
  EXPECT_EQ(pane()->titleField()->toPlainText(), other);
  EXPECT_TRUE(isUnderPointer(QStringLiteral("taskRow"))) << describe();
}

} // namespace
} // namespace zarizo::test
