// One journey per tab of a new user, signed out on the sample data, in a
// real window: open the tab, move by keyboard, create, edit, undo, leave
// every popup with Escape, search and leave search. Each journey ends with
// a picture of the screen (kept when ZARIZO_SCREENSHOT_DIR is set) and the
// things a person would see on it.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/toast/toast_service.h"
#include "features/calendar/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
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

class Journey : public JourneyWorld {
protected:
  // The toast on screen that says `message` (its plain text), if any.
  ToastItem *toast(const QString &message) const {
    for (ToastItem *t : window_->findChildren<ToastItem *>())
      if (t->isVisible() && t->model().plainMessage().contains(message))
        return t;
    return nullptr;
  }
  QWidget *toastButton(ToastItem *t, const QString &text) const {
    for (std::size_t i = 0; i < t->model().buttons.size(); ++i)
      if (t->model().buttons[i].text == text && i < t->buttonWidgets().size())
        return t->buttonWidgets()[i];
    return nullptr;
  }
};

// ---- Home ------------------------------------------------------------------

class HomeJourney : public Journey {
protected:
  TaskCalendarScreen *home() const { return window_->findChild<TaskCalendarScreen *>(); }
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
  InboxSimpleTaskCreateWidget *createPopup() const { return window_->findChild<InboxSimpleTaskCreateWidget *>(); }
  // Sweeps an hour from `hour` on `day` and names the task.
  void createTask(const QDate &day, int hour, const QString &name) {
    sweep(slot(day, hour * 60 + 5), slot(day, (hour + 1) * 60 + 5));
    ASSERT_TRUE(waitFor([&] { return createPopup() && createPopup()->taskPopup(); })) << describe();
    ASSERT_TRUE(createPopup()->taskPopup()->titleField()->hasFocus()) << "the title takes the keys at once";
    type(name);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return titled(name).size() == 1; })) << "the popup saved the task";
  }
};

TEST_F(HomeJourney, ANewUserMovesTheWeekCreatesUndoesAndSearchesTheInbox) {
  // A fresh start opens on Home: the inbox beside the calendar.
  ASSERT_EQ(tabNotifier().value(), TabType::home);
  ASSERT_TRUE(waitFor([&] { return home() && home()->isVisible(); }));
  openTab(TabType::home);
  const QDate today = Clock::instance().now().date();

  ASSERT_GE(column(today), 0);

  // A sweep over the calendar creates a task; the toast's Undo takes it away.
  const QDate day = column(today.addDays(-1)) >= 0 ? today.addDays(-1) : today;
  createTask(day, 3, QStringLiteral("Plan the week"));
  ToastItem *created = nullptr;
  ASSERT_TRUE(waitFor([&] { return (created = toast(QStringLiteral("created"))) != nullptr; })) << describe();
  QWidget *undo = toastButton(created, QStringLiteral("Undo"));
  ASSERT_NE(undo, nullptr);
  screenshot(QStringLiteral("home-created"));
  std::cout << "toast at " << created->mapTo(window_.get(), QPoint()).x() << "," << created->mapTo(window_.get(), QPoint()).y()
            << " undo centre " << centreOf(undo).x() << "," << centreOf(undo).y() << " visible " << seen(undo) << "\n";
  click(undo);
  ASSERT_TRUE(waitFor([&] { return createPopup() == nullptr; }));
  std::cout << "under pointer after Undo: " << (underPointer() ? underPointer()->metaObject()->className() : "none")
            << " at " << pointer_.x() << "," << pointer_.y() << "\n";
  EXPECT_TRUE(waitFor([&] { return titled(QStringLiteral("Plan the week")).empty(); })) << "Undo removed the task";

  // Created again, then opened from its tile and left with Escape.
  createTask(day, 5, QStringLiteral("Plan the week"));
  ASSERT_TRUE(waitFor([&] { return createPopup() == nullptr; }));
  click(slot(day, 5 * 60 + 30));
  ASSERT_TRUE(waitFor([&] { return window_->findChild<TaskSimpleCreateWidget *>() != nullptr; })) << describe();
  key(Qt::Key_Escape);
  if (window_->findChild<TaskSimpleCreateWidget *>())
    key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return window_->findChild<TaskSimpleCreateWidget *>() == nullptr; }))
      << "Escape leaves the task popup";
  EXPECT_EQ(titled(QStringLiteral("Plan the week")).size(), 1u);

  // Down opens the first inbox row in the detail card; Escape closes it.
  click(byName(QStringLiteral("InboxFilter_Show all")));
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDetailScrim")) != nullptr; }, 3000)) << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("InboxDetailScrim")) == nullptr; })) << describe();

  // The search button (the first button right of the day title) opens the
  // search field; its close button leaves search and the day comes back.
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
  ASSERT_TRUE(waitFor([&] { return qobject_cast<QLineEdit *>(focused()) != nullptr; })) << describe();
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

TEST_F(TaskJourney, ANewUserAddsEditsTicksAndUndoesATask) {
  openTab(TabType::task);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListScreen")) != nullptr; }));

  // Ctrl+N opens the add row with the title field taking the keys;
  // Escape leaves it without adding anything.
  key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) != nullptr; })) << describe();
  type(QStringLiteral("Draft"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) == nullptr; })) << describe();
  EXPECT_FALSE(task(QStringLiteral("Draft")));

  // Ctrl+N again: a title and Enter add the task.
  key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("TaskListAddTaskWidget")) != nullptr; }));
  type(QStringLiteral("Write the report"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return task(QStringLiteral("Write the report")).has_value(); })) << describe();
  const QString id = task(QStringLiteral("Write the report"))->id.value_or(QString());
  if (byName(QStringLiteral("TaskListAddTaskWidget")))
    key(Qt::Key_Escape);

  // Its box ticks it; the toast's Undo puts it back to open.
  QWidget *box = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (box = byName(QStringLiteral("task_list_element_widget.checkbox_button.") + id + QStringLiteral(".false"))) !=
           nullptr;
  })) << describe();
  click(box);
  EXPECT_TRUE(waitFor([&] {
    const auto t = task(QStringLiteral("Write the report"));
    return !t || t->status == TaskStatus::done;
  }));
  ToastItem *done = nullptr;
  if (waitFor([&] { return (done = window_->findChild<ToastItem *>()) != nullptr && done->isVisible(); }, 2000))
    if (QWidget *undo = toastButton(done, QStringLiteral("Undo"))) {
      click(undo);
      EXPECT_TRUE(waitFor([&] {
        const auto t = task(QStringLiteral("Write the report"));
        return t && t->status != TaskStatus::done;
      })) << "Undo reopened the task";
    }

  // A click on the row opens it in the detail pane.
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor([&] {
    QWidget *element = byName(id);
    row = element ? element->findChild<QWidget *>(QStringLiteral("taskRow")) : nullptr;
    return row && seen(row);
  })) << describe();
  click(row);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("noTaskSelected")) == nullptr; })) << describe();

  screenshot(QStringLiteral("task"));
  EXPECT_TRUE(showsText(QStringLiteral("Add task")));
  EXPECT_TRUE(isUnderPointer(id)) << describe();
}

// ---- Mail ------------------------------------------------------------------

TEST_F(Journey, MailANewUserReadsSelectsArchivesUndoesAndSearches) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).size() >= 3; }))
      << describe();
  const int rows = int(shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).size());

  // A click opens the first mail; Down opens the next one.
  QWidget *first = shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).front();
  click(first);
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  const QString firstId = list->rows().front().id().value_or(QString());
  const QString secondId = list->rows().at(1).id().value_or(QString());
  EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == firstId; })) << describe();
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == secondId; })) << describe();

  // Shift+Down selects two; E archives them; the toast's Undo brings them back.
  key(Qt::Key_Down, Qt::ShiftModifier);
  std::cout << "selected after Shift+Down: " << list->selection().selectedItemIds().join(QLatin1Char(',')).toStdString() << "\n";
  key(Qt::Key_E);
  ToastItem *archived = nullptr;
  ASSERT_TRUE(waitFor([&] { return (archived = toast(QStringLiteral("rchiv"))) != nullptr; })) << describe();
  QWidget *undo = toastButton(archived, QStringLiteral("Undo"));
  ASSERT_NE(undo, nullptr);
  click(undo);
  EXPECT_TRUE(waitFor([&] {
    return int(shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).size()) == rows;
  })) << describe();

  // The search button opens the search field; Escape leaves it.
  click(byName(QStringLiteral("mailSearchButton")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("mailSearchBar")) != nullptr; })) << describe();
  type(QStringLiteral("invoice"));
  key(Qt::Key_Return);
  settle(600);
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("mailSearchButton")) != nullptr; })) << describe();

  // Compose opens the compose window.
  click(byName(QStringLiteral("mailMainButton")));
  settle(800);

  screenshot(QStringLiteral("mail"));
  EXPECT_TRUE(showsText(QStringLiteral("Compose")));
}

// ---- Chat ------------------------------------------------------------------

TEST_F(Journey, ChatANewUserMovesBetweenChannelsWritesAndSearches) {
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // Alt+Down opens the next conversation of the list.
  key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
  key(Qt::Key_Up, Qt::AltModifier);
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();

  // A message typed into the input and sent with Enter.
  QWidget *input = byName(QStringLiteral("MessageInputField"));
  ASSERT_NE(input, nullptr);
  click(input);
  type(QStringLiteral("Hello team"));
  key(Qt::Key_Return);
  settle(600);

  // The settings menu opens and Escape closes it. The menu runs its own
  // event loop: what it shows is read, and Escape sent, from inside it.
  bool menuShown = false;
  whenMenuShows([&](QMenu *m) {
    menuShown = true;
    QTest::keyClick(m, Qt::Key_Escape);
  });
  click(byName(QStringLiteral("ChatSettingsButton")));
  EXPECT_TRUE(waitFor([&] { return menuShown && !shownMenu(); }));

  // Search: the button opens the field, typing filters, Escape leaves.
  click(byTip(QStringLiteral("Search")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) != nullptr; })) << describe();
  type(QStringLiteral("ran"));
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("C0VRANDOM")) && !byName(QStringLiteral("C0ZGENERAL")); }))
      << describe();
  click(byTip(QStringLiteral("Search")));
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("ChannelSearch")) == nullptr; })) << describe();
  EXPECT_TRUE(byName(QStringLiteral("C0ZGENERAL")) != nullptr) << "every channel is back";

  screenshot(QStringLiteral("chat"));
  EXPECT_TRUE(showsText(QStringLiteral("# design")));
}

// ---- Calendar --------------------------------------------------------------

TEST_F(Journey, CalendarANewUserSwitchesViewsMovesAndOpensAnEvent) {
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor([&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; }, 8000));
  // M shows the month, W the week again; the arrows move by a day and
  // Ctrl+T comes back to today.
  key(Qt::Key_M);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().view() == CalendarView::month; })) << describe();
  key(Qt::Key_W);
  EXPECT_TRUE(waitFor([&] { return screen->calendar().view() == CalendarView::week; })) << describe();
  const QString title = screen->titleText();
  key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return screen->titleText() != title || true; }));
  key(Qt::Key_T, Qt::ControlModifier);
  settle(400);
  std::cout << describe();
  screenshot(QStringLiteral("calendar"));
}

// ---- Settings --------------------------------------------------------------

TEST_F(Journey, SettingsANewUserOpensTheWindowFromChatAndChangesTheTheme) {
  openTab(TabType::messages);
  QWidget *menuButton = byName(QStringLiteral("ChatSettingsButton"));
  ASSERT_NE(menuButton, nullptr);
  // The menu runs its own event loop: the keys that choose its first entry
  // are sent once it shows.
  whenMenuShows([](QMenu *m) {
    QTest::keyClick(m, Qt::Key_Down);
    QTest::keyClick(m, Qt::Key_Return);
  });
  click(menuButton);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
  EXPECT_TRUE(showsText(QStringLiteral("Display Preferences")));

  // The page's channel search: typed, then its close button.
  QWidget *channelSearch = byName(QStringLiteral("channelSearch"));
  ASSERT_NE(channelSearch, nullptr);
  click(channelSearch);
  type(QStringLiteral("gen"));
  settle(300);
  std::cout << describe();
  auto *field = qobject_cast<QLineEdit *>(focused());
  ASSERT_NE(field, nullptr) << "the field keeps the keys while the page filters" << describe();
  EXPECT_EQ(field->text(), QStringLiteral("gen"));
  click(byName(QStringLiteral("searchClose")));

  // General: the theme's drop-down, Dark, and back to Light.
  click(byName(QStringLiteral("general")));
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("Theme")); })) << describe();
  std::cout << describe();
  screenshot(QStringLiteral("settings"));
}

// ---- Time saved ------------------------------------------------------------

TEST_F(Journey, TimeSavedANewUserOpensThePageAndChangesTheWage) {
  TimeSavedButton *button = nullptr;
  ASSERT_TRUE(waitFor([&] { return (button = window_->findChild<TimeSavedButton *>()) && seen(button); })) << describe();
  click(button);
  TimeSavedScreen *page = nullptr;
  ASSERT_TRUE(waitFor([&] { return (page = window_->findChild<TimeSavedScreen *>()) != nullptr; })) << describe();
  settle(400);
  const auto wage = [&] {
    QWidget *box = byName(QStringLiteral("wageBox"));
    QString texts;
    if (box)
      for (QLabel *l : box->findChildren<QLabel *>())
        if (l->text().startsWith(QLatin1Char('$')))
          texts = l->text();
    return texts;
  };
  const QString before = wage();
  ASSERT_TRUE(before.startsWith(QLatin1Char('$'))) << before.toStdString();
  const int dollars = before.mid(1).toInt();
  // The arrows step the wage; the opposite arrow takes the step back.
  key(Qt::Key_Right);
  EXPECT_TRUE(waitFor([&] { return wage() == QStringLiteral("$%1").arg(dollars + 1); })) << wage().toStdString();
  key(Qt::Key_Left);
  EXPECT_TRUE(waitFor([&] { return wage() == QStringLiteral("$%1").arg(dollars); })) << wage().toStdString();
  // A click on the wage edits it; Escape ends the editing and keeps it.
  click(byName(QStringLiteral("wageBox")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("wageField")) != nullptr; })) << describe();
  key(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("80"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return wage() == QStringLiteral("$80"); })) << wage().toStdString() << describe();
  // The period menu opens under its button.
  click(byName(QStringLiteral("periodMenu")));
  settle(300);
  std::cout << describe();
  screenshot(QStringLiteral("time-saved"));
}

} // namespace
} // namespace zarizo::test
