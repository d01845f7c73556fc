// The task detail pane's stores against the fake backend, signed in.
#include "features/task/application/task_world.h"
#include "features/task/presentation/screens/task_list_element_widget.h"
#include "features/task/presentation/screens/task_list_screen.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"
#include "features/task/presentation/screens/task_quick_view.h"
#include "features/task/presentation/screens/task_screen.h"
#include "support/event_wait.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "features/common/shell_hooks/main_screen_reactions.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/popup_dialog.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "features/message/application/message_list_controller.h"
#include "platform/fonts/emoji_presentation.h"
#include "support/emoji_faces.h"
#include "support/emoji_typing.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

namespace zarizo::test {
namespace {

// Drives the detail pane from an edit to the backend's row. A test seeds rows, loads the calendar
// and list controllers, and opens a pane either on its own or beside the list. It then edits the
// pane, moves clock_ past the pane's save delay and lets real events run so the request can
// travel. What counts is the row the backend holds, the calendar's copy and the number of write
// requests. Moving the clock and running events are separate steps: a save needs the first to
// start and the second to arrive.
class DetailPaneTest : public TaskWorld {
protected:
  // The task tab is made current up front because leaving it is one of the ways a pane is made to
  // store. A later switch to mail is then a real change of tab.
  void SetUp() override {
    TaskWorld::SetUp();
    ThemeContext::install();
    tabNotifier().setValue(TabType::task);
  }
  // Puts back what outlives a single test, while fake_ is still in place. The details builder is
  // static and would otherwise build panes in later tests, and answers still held back are let go
  // before the base class tears down the world.
  void TearDown() override {
    TaskListScreen::setDetailsBuilder({});
    fake_->server().holdAnswers(false);
    tabNotifier().setValue(TabType::home);
    TaskWorld::TearDown();
  }
  // Counts every request to the tasks path that is not a GET, so an insert, an update and a delete
  // weigh the same. The count is a running total that also holds earlier writes, which is why
  // tests take a reading first and compare the difference.
  int taskWrites() const {
    int n = 0;
    for (const FakeRequest &r : fake_->requestsTo(QStringLiteral("/rest/v1/tasks")))
      if (r.method != "GET")
        ++n;
    return n;
  }
  // Gives real time, about 30 times 5 ms, for events and answers to come through. It does not move
  // clock_, so a save still waiting on that clock stays pending however long this runs.
  void settle() {
    for (int i = 0; i < 30; ++i) {
      drainEvents();
      QTest::qWait(5);
    }
  }
  // Reads the calendar controller's copy, not the backend's row. When no task has the id, the
  // result is an empty entity whose id is unset, and tests use that to tell that a task is gone.
  TaskEntity listed(const QString &id) {
    for (const TaskEntity &t : calendar_->tasks())
      if (t.idText() == id)
        return t;
    return {};
  }
  // The task list in a shown window with the pane open on task id.
  TaskListTaskDetailScreen *openBeside(QWidget &window, const QString &id, TaskListScreen **shown = nullptr) {
    // Both controllers are loaded before the screen is built, because the search for the item to
    // open runs over what the screen lists.
    makeCalendar();
    makeList();
    awaitTask(calendar_->load(false, Clock::instance().now()));
    awaitTask(list_->refresh());
    // The builder has to be set before openDetails is called below, as that call is what builds
    // the pane. The pane gets the parent it is handed, so Qt deletes it along with that parent.
    TaskListScreen::setDetailsBuilder([](const TaskEntity &task, const QString &, bool autofocusTitle,
                                         std::function<void()> onClose, QWidget *parent) -> QWidget * {
      return new TaskListTaskDetailScreen(task, std::move(onClose), autofocusTitle, parent);
    });
    window.resize(1200, 700);
    // Closing the pane closes it in the list's flow, as the task tab does.
    auto closing = std::make_shared<QPointer<TaskListScreen>>();
    TaskListScreenParams params;
    // The callback is needed in the params before the screen exists, so it reaches the screen
    // through a shared pointer that is filled in after construction. The QPointer inside turns
    // null when the screen is destroyed, and a late close then does nothing.
    params.closeDetails = [closing] {
      if (*closing)
        (*closing)->flow()->closeDetails();
    };
    // The deleter does nothing because list_ keeps ownership and only lends the controller to the
    // screen. The screen itself belongs to the window, which is a local of the calling test and so
    // goes before the fixture does.
    auto *screen = new TaskListScreen(
        std::shared_ptr<TaskListController>(list_.get(), [](TaskListController *) {}), params, &window);
    *closing = screen;
    // No layout manages the screen here, so it is given the window's size by hand.
    screen->resize(window.size());
    window.show();
    if (shown)
      *shown = screen;
    if (!QTest::qWaitForWindowExposed(&window))
      return nullptr;
    // A repeating task is listed by its occurrences, under their own ids.
    for (const TaskListItem &item : screen->items().items)
      if (item.task && (item.task->idText() == id || item.task->recurringTaskId == id) &&
          screen->flow()->openDetails(item.id))
        return qobject_cast<TaskListTaskDetailScreen *>(screen->flow()->detailsContent());
    // Reached when no listed item matches the id or the flow refuses to open it. Callers assert on
    // the pointer before they use the pane.
    return nullptr;
  }
  // The colour the backend's row of task id holds.
  QString storedColor(const QString &id) const {
    // A missing row, a missing column and a value that is not text all give an empty string. A
    // wait that compares colours therefore keeps polling instead of failing on a half-ready row.
    const auto r = row(id);
    if (!r || !r->contains("background_color") || !(*r)["background_color"].is_string())
      return QString();
    return QString::fromStdString((*r)["background_color"].get<std::string>());
  }
};

// The three changes come at 0, 20 and 40 ms, all before a 50 ms wait could run out, and the last
// step of 60 ms takes the clock past the wait counted from the final change. One write has to
// carry all of them.
TEST_F(DetailPaneTest, ABurstOfChangesStoresOnceFromACopyOfTheTask) {
  TaskEntity t = task(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  // The excluded date is there to be found again after the store: changing the colour and the time
  // must neither drop it nor add to it.
  t.excludedRecurrenceDate = makeSharedList(std::vector<QDateTime>{at(2025, 12, 1, 9)});
  t.storedBackgroundColor = 0xFFF44336;
  seed({t});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  TaskEntity shown = listed(QStringLiteral("a"));
  // The edited times are set to the stored ones, so the pane opens on the span the task already
  // has.
  shown.editedStartTime = shown.startAt();
  shown.editedEndTime = shown.endAt();
  const int before = taskWrites();
  TaskListTaskDetailScreen pane(shown, {}, false);
  pane.setColor(QColor::fromRgba(0xFF4CAF50));
  clock_->advance(20);
  // Only the start is moved. The pane keeps the length of one hour, so 9 to 10 becomes 11 to 12,
  // which the end time checked below shows.
  pane.setStartDateTime(at(2025, 12, 8, 11));
  clock_->advance(20);
  pane.setColor(QColor::fromRgba(0xFF2196F3));
  clock_->advance(60);
  settle();
  EXPECT_EQ(taskWrites() - before, 1);
  const TaskEntity stored = listed(QStringLiteral("a"));
  EXPECT_EQ(stored.startAt(), at(2025, 12, 8, 11));
  EXPECT_EQ(stored.endAt(), at(2025, 12, 8, 12));
  ASSERT_TRUE(stored.excludedRecurrenceDate);
  EXPECT_EQ(stored.excludedRecurrenceDate->size(), 1u);
}

// Deletes a task while a colour change still waits to be saved, then leaves the pane in both ways
// that could store it.
TEST_F(DetailPaneTest, DeleteThenLeavingTheTabStoresNothingMore) {
  seed({task(QStringLiteral("b"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  TaskEntity shown = listed(QStringLiteral("b"));
  shown.editedStartTime = shown.startAt();
  shown.editedEndTime = shown.endAt();
  TaskListTaskDetailScreen pane(shown, {}, false);
  pane.setColor(QColor::fromRgba(0xFF4CAF50)); // a save is pending
  pane.deleteTask();
  settle();
  // Read after the delete has settled, so the delete's own request is already in the count and
  // only a later write can change it.
  const int afterDelete = taskWrites();
  tabNotifier().setValue(TabType::mail);
  pane.close();
  // 200 ms is far beyond the save delay, so a timer that survived the delete would have fired by
  // now.
  clock_->advance(200);
  settle();
  EXPECT_EQ(taskWrites(), afterDelete);
  // The later close and tab switch did not bring the task back.
  EXPECT_FALSE(row(QStringLiteral("b")).has_value());
  // The calendar's copy is checked as well as the backend's row, since a late save could bring the
  // task back in either place.
  EXPECT_FALSE(listed(QStringLiteral("b")).id.has_value());
}

// The user opens another task, or closes the pane, within the moment a
// save waits for: the change is stored, once, and never after a delete.
TEST_F(DetailPaneTest, APaneThatGoesBeforeItsSaveFiresStillStoresTheChange) {
  struct Case {
    const char *id;
    std::function<void(TaskListTaskDetailScreen &)> act;
    std::optional<QString> title; // none: the task is gone
    // The colour expected in the row afterwards. The typed case expects the seeded 0xFFF44336
    // because only its title changes, and the deleted case never reads the value.
    QRgb color;
  };
  // Each act runs on a freshly opened pane. The first case expects the title that task() gives to
  // the id, "Task colour", since its change leaves the title alone.
  const std::vector<Case> cases = {
      {"colour", [](TaskListTaskDetailScreen &p) { p.setColor(QColor::fromRgba(0xFF4CAF50)); },
       QStringLiteral("Task colour"), 0xFF4CAF50},
      {"typed", [](TaskListTaskDetailScreen &p) { p.titleField()->setPlainText(QStringLiteral("Typed")); },
       QStringLiteral("Typed"), 0xFFF44336},
      {"deleted",
       [](TaskListTaskDetailScreen &p) {
         // The colour comes first so that a save is pending at the moment of the delete.
         p.setColor(QColor::fromRgba(0xFF4CAF50));
         p.deleteTask();
       },
       std::nullopt, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    const QString id = QString::fromLatin1(c.id);
    TaskEntity t = task(id, at(2025, 12, 8, 9), at(2025, 12, 8, 10));
    t.storedBackgroundColor = 0xFFF44336;
    seed({t});
    // The controllers are made anew for every case and loaded from the row just seeded, so no case
    // starts from the copy of the one before.
    makeCalendar();
    makeList();
    awaitTask(calendar_->load(false, Clock::instance().now()));
    TaskEntity shown = listed(id);
    shown.editedStartTime = shown.startAt();
    shown.editedEndTime = shown.endAt();
    const int before = taskWrites();
    {
      // The inner braces end the pane's life. Settling does not move clock_, so the save's wait
      // cannot run out in here and the store has to come from the pane being destroyed.
      TaskListTaskDetailScreen pane(shown, {}, false);
      c.act(pane);
      settle();
    } // gone before its 50 ms are up
    // The clock passes the delay only once the pane is gone. A timer left behind would show up as
    // a second write, or as the deleted task coming back.
    clock_->advance(200);
    settle();
    const TaskEntity stored = listed(id);
    if (!c.title) {
      EXPECT_FALSE(stored.id.has_value()) << "a late save brought the deleted task back";
      EXPECT_FALSE(row(id).has_value());
      continue;
    }
    EXPECT_EQ(taskWrites() - before, 1);
    EXPECT_EQ(stored.title(), c.title);
    EXPECT_EQ(stored.storedBackgroundColor, c.color);
  }
}

// A repeating task's changes are not saved on the short delay. They are gathered until the pane is
// left, and both ways of leaving have to store them exactly once.
TEST_F(DetailPaneTest, RepeatingChangesAreStoredOnceOnCloseOrTabSwitch) {
  seed({task(QStringLiteral("r"), at(2025, 12, 1, 9), at(2025, 12, 1, 10), "RRULE:FREQ=DAILY")});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  // The answer given when the store asks which occurrences are meant. With all tasks chosen, the
  // change goes to the series instead of a single day.
  scope_ = RecurringTaskEditType::allTasks;
  for (const bool byTab : {false, true}) {
    // Read again in each round, so the second pane opens on the colour the first round stored. The
    // edited times place the pane on the occurrence of 8 December, although the series starts on
    // the 1st.
    TaskEntity occurrence = listed(QStringLiteral("r"));
    occurrence.editedStartTime = at(2025, 12, 8, 9);
    occurrence.editedEndTime = at(2025, 12, 8, 10);
    int closed = 0;
    const int before = taskWrites();
    {
      TaskListTaskDetailScreen pane(
          occurrence, [&] { ++closed; }, false);
      // The two rounds use different colours, so each pane holds a real change. Two picks in a row
      // show that they are stored together and not one by one.
      pane.setColor(QColor::fromRgba(byTab ? 0xFF4CAF50 : 0xFF2196F3));
      pane.setColor(QColor::fromRgba(byTab ? 0xFF009688 : 0xFF3F51B5));
      // Four times the ordinary 50 ms delay: a repeating task treated like a plain one would have
      // written by now.
      clock_->advance(200);
      settle();
      EXPECT_EQ(taskWrites(), before) << "collected until the pane is left";
      if (byTab)
        tabNotifier().setValue(TabType::mail);
      else
        pane.close();
      // The clock runs on while the pane still exists, so the store belongs to the close or the
      // tab switch. The destructor that follows must not add another.
      clock_->advance(400);
      settle();
    }
    EXPECT_EQ(taskWrites() - before, 1) << byTab;
    // The close callback belongs to closing the pane. Switching tabs stores the changes too but
    // leaves the pane open, so the callback is not run.
    EXPECT_EQ(closed, byTab ? 0 : 1);
    // The second round ends on the mail tab; this returns to the one the fixture started with.
    tabNotifier().setValue(TabType::task);
  }
}

// A link opens only when its scheme is http or https and it names a host. The last case has the
// right scheme but nothing after it, and an app's own scheme such as slack is refused as well.
TEST_F(DetailPaneTest, OnlyWebLinksOpen) {
  struct Case {
    const char *url;
    bool opens;
  };
  const Case cases[] = {{"https://mail.google.com/mail/u/0/#inbox/1", true},
                        {"http://example.com/a", true},
                        {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},
                        {"slack://channel?id=1", false},
                        {"https://", false}};
  for (const Case &c : cases)
    EXPECT_EQ(TaskListTaskDetailScreen::isOpenableLink(QUrl(QString::fromLatin1(c.url))), c.opens) << c.url;
}

// All-day and timed tasks are offered two separate sets of reminders, and custom is among the
// timed ones only. Comparing the vectors checks the order in the menu as well as its content.
TEST_F(DetailPaneTest, ReminderListFollowsTheAllDayFlag) {
  using O = TaskReminderOptionType;
  struct Case {
    bool allDay;
    std::vector<O> offered;
  } cases[] = {
      {true, {O::nineHoursAfter, O::fifteenHoursBefore}},
      {false,
       {O::atTheStart, O::fiveMinutesBefore, O::tenMinutesBefore, O::thirtyMinutesBefore, O::hourBefore,
        O::dayBefore, O::custom}},
  };
  for (const Case &c : cases) {
    // An all-day task ends at the midnight after its last day, so 8 December alone runs from the
    // 8th at 0:00 to the 9th at 0:00.
    TaskEntity t = task(QStringLiteral("x"), at(2025, 12, 8, c.allDay ? 0 : 9),
                        c.allDay ? at(2025, 12, 9, 0) : at(2025, 12, 8, 10));
    t.storedIsAllDay = c.allDay;
    TaskListTaskDetailScreen pane(t, {}, false);
    EXPECT_EQ(pane.reminderMenuOptions(), c.offered) << c.allDay;
  }
}

// Follows the list of reminders and the number of writes together: one write for adding, none for
// a repeated pick or for none, and one for removing.
TEST_F(DetailPaneTest, APresetReminderIsAddedOnceAndRemovingItStores) {
  TaskEntity t = task(QStringLiteral("m"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  // An empty list is not the same as no list. A task whose reminders are unset opens with the
  // user's defaults, and the pane would then not start out empty.
  t.reminders = makeSharedList(std::vector<TaskEventReminder>{});
  seed({t});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  TaskEntity shown = listed(QStringLiteral("m"));
  shown.editedStartTime = shown.startAt();
  shown.editedEndTime = shown.endAt();
  TaskListTaskDetailScreen pane(shown, {}, false);
  ASSERT_TRUE(pane.reminders().isEmpty());
  const int before = taskWrites();
  pane.addPresetReminder(TaskReminderOptionType::tenMinutesBefore);
  // Running the delay out here stores the first pick by itself. Without this step the later picks
  // would fall into the same save, and the count could not tell whether they had stored anything.
  clock_->advance(60);
  settle();
  pane.addPresetReminder(TaskReminderOptionType::tenMinutesBefore);
  pane.addPresetReminder(TaskReminderOptionType::none);
  clock_->advance(60);
  settle();
  ASSERT_EQ(pane.reminders().size(), 1);
  EXPECT_EQ(pane.reminders()[0].minutes, 10);
  EXPECT_EQ(taskWrites() - before, 1) << "the second pick and none store nothing";
  // The argument is a position in reminders(), which holds a single entry at this point. Its
  // removal is the second write.
  pane.removeReminder(0);
  clock_->advance(60);
  settle();
  EXPECT_TRUE(pane.reminders().isEmpty());
  EXPECT_EQ(taskWrites() - before, 2);
}

// Works on the pane alone, with no seeded row. After each choice the option is read back, so a
// preset must still be recognised as itself once it is set.
TEST_F(DetailPaneTest, RepeatPresetsSetAndClearTheRule) {
  TaskEntity t = task(QStringLiteral("p"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  TaskListTaskDetailScreen pane(t, {}, false);
  EXPECT_EQ(pane.recurrenceOptionType(), RecurrenceOptionType::doesNotRepeat);
  EXPECT_EQ(pane.repeatChipText(), QStringLiteral("Repeat"));
  pane.chooseRepeatPreset(RecurrenceOptionType::daily);
  ASSERT_TRUE(pane.rule().has_value());
  EXPECT_EQ(pane.recurrenceOptionType(), RecurrenceOptionType::daily);
  // Goes straight from daily to weekly without clearing in between: a new preset replaces the rule
  // that was there.
  pane.chooseRepeatPreset(RecurrenceOptionType::weeklyByWeekDay);
  EXPECT_EQ(pane.recurrenceOptionType(), RecurrenceOptionType::weeklyByWeekDay);
  pane.chooseRepeatPreset(RecurrenceOptionType::doesNotRepeat);
  // Choosing not to repeat leaves no rule at all, not a rule with nothing in it.
  EXPECT_FALSE(pane.rule().has_value());
}

// Sends the same two key combinations twice, first with the title being edited and then after
// Escape has left it. Only the second time may they duplicate and delete the task.
TEST_F(DetailPaneTest, DuplicateAndDeleteKeysActOnlyWhileNoFieldIsEdited) {
  // The registry is shared by the whole process. Keys it still believes to be held from an earlier
  // test would spoil the combinations below, so they are cleared here and again at the end.
  KeyRegistry::instance().install();
  KeyRegistry::instance().clearHeldKeys();
  seed({task(QStringLiteral("k"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  TaskEntity shown = listed(QStringLiteral("k"));
  shown.editedStartTime = shown.startAt();
  shown.editedEndTime = shown.endAt();
  QWidget window;
  // The pane lives inside a shown window because focus and key delivery need one. The window owns
  // it, so it is not deleted by hand.
  auto *pane = new TaskListTaskDetailScreen(shown, {}, false, &window);
  window.resize(420, 600);
  pane->resize(420, 600);
  window.show();
  // A widget has keyboard focus only while its window is active, and the check on the title field
  // below depends on that.
  QApplication::setActiveWindow(&window);
  pane->titleField()->setFocus();
  settle();
  // Without this, the next two key presses could be ignored for the wrong reason and the test
  // would still pass.
  ASSERT_TRUE(KeyboardShortcut::textInputHasFocus());
  QTest::keyClick(pane->titleField(), Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(pane->titleField(), Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_FALSE(pane->isCopy());
  EXPECT_FALSE(pane->isDeleted());
  // Escape leaves the field; then the keys reach the pane's buttons.
  QTest::keyClick(pane->titleField(), Qt::Key_Escape);
  settle();
  ASSERT_FALSE(pane->titleField()->hasFocus());
  // Once the field is left there may be no focused widget at all. The window then takes the keys,
  // as it would from a real keyboard.
  QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
  QTest::keyClick(to, Qt::Key_D, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(pane->isCopy());
  QTest::keyClick(to, Qt::Key_Backspace, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(pane->isDeleted());
  KeyRegistry::instance().clearHeldKeys();
}

// Opening a linked mail or message reports the switch to another service. That report must be made
// even when the link itself is not one that may be opened.
TEST_F(DetailPaneTest, LinkedRowsShowTheirServiceAndRecordTheSwitch) {
  struct Recorder : ContextSwitchRecorder {
    QStringList mails, teams;
    void onOpenMail(const QString &host) override { mails << host; }
    void onOpenExternalMessageLink(const QString &team) override { teams << team; }
  } recorder;
  // The recorder is a local and is installed by address, so it is taken out again at the end of
  // the test, before it goes out of scope.
  ContextSwitchRecorder::install(&recorder);
  TaskEntity t = task(QStringLiteral("l"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  LinkedMailEntity mail;
  mail.hostMail = QStringLiteral("ada@outlook.com");
  mail.fromName = QStringLiteral("Grace");
  // The type picks the service named on the button: microsoft gives "Open in Outlook", which is
  // checked below.
  mail.type = MailEntityType::microsoft;
  // Not a web page: the row records the switch but opens nothing.
  mail.link = QStringLiteral("javascript:alert(1)");
  LinkedMessageEntity message;
  message.teamId = QStringLiteral("T1");
  message.userName = QStringLiteral("Lin");
  message.channelName = QStringLiteral("general");
  message.link = QStringLiteral("file:///etc/passwd");
  t.linkedMails = makeSharedList(std::vector<LinkedMailEntity>{mail});
  t.linkedMessages = makeSharedList(std::vector<LinkedMessageEntity>{message});
  TaskListTaskDetailScreen pane(t, {}, false);
  // The buttons are found by object name, so those names are part of what the pane promises. One
  // mail and one message are linked, which leaves no doubt about which button is found.
  auto *openMail = pane.findChild<ZarizoButton *>(QStringLiteral("openLinkedMail"));
  auto *openMessage = pane.findChild<ZarizoButton *>(QStringLiteral("openLinkedMessage"));
  ASSERT_NE(openMail, nullptr);
  ASSERT_NE(openMessage, nullptr);
  EXPECT_EQ(openMail->options()->message, QStringLiteral("Open in Outlook"));
  EXPECT_EQ(openMessage->options()->message, QStringLiteral("Open in Slack"));
  // The handlers are called directly, as the pane is never shown and could not take a click.
  openMail->onTap();
  openMessage->onTap();
  // A mail is recorded by the account that holds it, a message by its team id.
  EXPECT_EQ(recorder.mails, QStringList{QStringLiteral("ada@outlook.com")});
  EXPECT_EQ(recorder.teams, QStringList{QStringLiteral("T1")});
  ContextSwitchRecorder::install(nullptr);
}

// The quick view of a linked mail selects the mail's thread for the task
// tab and counts the viewport as shown only while it is up; one of a chat
// message whose conversation is not loaded leaves the tab's conversation.
TEST_F(DetailPaneTest, QuickViewSelectsTheLinkedThreadWhileItIsUp) {
  auto container = std::make_shared<ProviderContainer>();
  // The container is set by raw pointer, while the shared pointer above keeps it alive until the
  // test clears the setting at its end.
  setCurrentContainer(container.get());
  std::function<void()> closeView;
  // The maker replaces the real content with a plain widget and hands the close callback out to
  // the test. It is static and captures a local by reference, so it has to be reset before the
  // test returns.
  TaskQuickView::setViewMakerForTests([&closeView](std::function<void()> close) -> QWidget * {
    closeView = close;
    return new QWidget;
  });
  TaskEntity t = task(QStringLiteral("q"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  LinkedMailEntity mail;
  mail.hostMail = QStringLiteral("ada@gmail.com");
  mail.fromName = QStringLiteral("Grace");
  mail.threadId = QStringLiteral("thread-1");
  mail.messageId = QStringLiteral("message-1");
  LinkedMessageEntity message;
  message.teamId = QStringLiteral("T1");
  // No conversation with this id is loaded, which is the case the second half of the test is
  // about.
  message.channelId = QStringLiteral("C-not-loaded");
  message.userName = QStringLiteral("Lin");
  message.channelName = QStringLiteral("general");
  t.linkedMails = makeSharedList(std::vector<LinkedMailEntity>{mail});
  t.linkedMessages = makeSharedList(std::vector<LinkedMessageEntity>{message});
  TaskListTaskDetailScreen pane(t, {}, false);
  pane.resize(320, 600);
  // Shown so that the quick view has a button on the screen to open beside.
  pane.show();
  drainEvents();
  auto *quickMail = pane.findChild<ZarizoButton *>(QStringLiteral("quickViewLinkedMail"));
  auto *quickMessage = pane.findChild<ZarizoButton *>(QStringLiteral("quickViewLinkedMessage"));
  ASSERT_NE(quickMail, nullptr);
  ASSERT_NE(quickMessage, nullptr);
  EXPECT_EQ(quickMail->options()->message, QStringLiteral("Quick view"));

  quickMail->onTap();
  drainEvents();
  // The quick view is a popup to Qt, so it can be fetched as the active one without the pane
  // giving out a pointer.
  auto *popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->objectName(), QStringLiteral("taskQuickView"));
  EXPECT_EQ(popup->width(), Utils::linkedPopupSize().width());
  // Taken as a copy, so the entry referred to below stays valid whatever the provider does later.
  const MailSelectedMap selected = currentContainer()->read(mailSelectedProvider)->value();
  ASSERT_TRUE(selected.count(TabType::task));
  const MailSelectedEntity &entry = selected.at(TabType::task);
  // The linked mail names no label, and the selection falls back on the inbox.
  EXPECT_EQ(entry.labelId, QStringLiteral("INBOX"));
  EXPECT_EQ(entry.threadId, std::optional<QString>(QStringLiteral("thread-1")));
  EXPECT_EQ(entry.hostEmail, std::optional<QString>(QStringLiteral("ada@gmail.com")));
  // The mail above is given no type either, and the selection is expected to name google.
  EXPECT_EQ(entry.type, std::optional<MailEntityType>(MailEntityType::google));
  EXPECT_TRUE(MailViewportSlots::visible(TabType::task).value());
  // The QPointer shows when the popup is really destroyed, not just hidden.
  QPointer<QWidget> up(popup);
  closeView();
  // Deferred deletes are not handled by ordinary event processing at this level, so they are sent
  // explicitly. The loop stops as soon as the popup is gone and gives up after five rounds.
  for (int i = 0; i < 5 && up; ++i)
    drainEvents(), QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(up);
  EXPECT_FALSE(MailViewportSlots::visible(TabType::task).value());

  // Read after the mail's quick view has closed, so any difference found later comes from the
  // message's button alone.
  const auto before = currentContainer()->read(messageSelectedProvider)->of(TabType::task);
  quickMessage->onTap();
  drainEvents();
  popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(currentContainer()->read(messageSelectedProvider)->of(TabType::task).has_value(),
            before.has_value());
  popup->close();
  TaskQuickView::setViewMakerForTests({});
  setCurrentContainer(nullptr);
}

// A quick view is a popup of its own: Escape there closes it and not the
// pane behind it, and it closes when the pane that opened it goes.
TEST(TaskQuickViewOwner, TakesItsOwnEscapeAndGoesWithItsOwner) {
  QWidget window;
  window.resize(800, 600);
  // A plain widget plays the part of the pane. The anchor is its child, so deleting the pane takes
  // away the button the view was opened from as well.
  auto *pane = new QWidget(&window);
  pane->setGeometry(0, 0, 400, 600);
  auto *anchor = new QWidget(pane);
  anchor->setGeometry(10, 10, 50, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int paneEscapes = 0;
  KeyboardShortcutOptions o;
  // Counts each Escape that gets as far as the pane and answers true for it. Other keys get false
  // and are left alone.
  o.onKeyDown = [&paneEscapes](const KeyEvent &e) {
    if (e.logicalKey != LogicalKeyboardKey::escape())
      return false;
    ++paneEscapes;
    return true;
  };
  new KeyboardShortcut(pane, o); // goes with the pane
  const auto open = [&] {
    // The pointer is guarded because the view may be deleted by its own closing or along with the
    // pane, and the checks below look at it afterwards.
    return QPointer<QWidget>(TaskQuickView::openBeside(
        anchor, [](std::function<void()>) { return new QLabel(QStringLiteral("Mail")); }));
  };
  QPointer<QWidget> view = open();
  ASSERT_TRUE(view);
  // Escape may only be sent once the view is the active popup; before that the key would not test
  // which of the two takes it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == view.data(); }, 3000));
  QTest::keyClick(view.data(), Qt::Key_Escape);
  // Hidden and deleted both count as closed, as either can be seen first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view || !view->isVisible(); }, 3000)) << "the quick view stayed";
  EXPECT_EQ(paneEscapes, 0) << "the pane behind took the quick view's Escape";

  view = open();
  ASSERT_TRUE(view && view->isVisible());
  // The view is a window of its own, so it does not vanish from the screen just because the pane
  // stops being drawn. It has to follow the pane's destruction.
  delete pane;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view || !view->isVisible(); }, 3000))
      << "the quick view floats on after its pane went";
}

// The placement is a plain calculation on rectangles and needs no window. The view goes to the
// right of the button, else to its left, else to the screen's edge, and is moved up when it would
// run past the bottom.
TEST(TaskQuickViewPlace, BesideTheButtonAndOnTheScreen) {
  const QRect screen(0, 0, 1600, 900);
  // With a 1600 by 900 screen the cases work out as follows. Right: 600 + 20 = 620. Left, since
  // 1420 + 480 passes 1600: 1400 - 480 = 920. Up, since 300 + 836 passes 900: 900 - 836 = 64. With
  // a button from 100 to 1550 the right would need 2030 and the left would start at -380, so x
  // becomes 0.
  const QSize size(480, 836);
  const struct {
    const char *name;
    QRect anchor;
    QPoint expected;
  } cases[] = {
      {"right of the button", {600, 40, 20, 20}, {620, 40}},
      {"left where the right side ends", {1400, 40, 20, 20}, {920, 40}},
      {"up where the screen ends", {600, 300, 20, 20}, {620, 64}},
      {"at the screen's edge when neither side fits", {100, 0, 1450, 20}, {0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TaskQuickView::placeBeside(c.anchor, size, screen), QRect(c.expected, size));
  }
}

// The pane open beside the list: a change, then the change back, are both
// stored; the second is compared with the list's copy after the first.
TEST_F(DetailPaneTest, AChangeAndItsReversalAreBothStored) {
  TaskEntity t = task(QStringLiteral("c"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  t.storedBackgroundColor = 0xFFF44336;
  seed({t});
  QWidget window;
  TaskListScreen *screen = nullptr;
  TaskListTaskDetailScreen *pane = openBeside(window, QStringLiteral("c"), &screen);
  ASSERT_NE(pane, nullptr);
  // Green first, then the red the task was seeded with. The second equals the value the pane was
  // opened on, so it counts as a change only when compared with what was stored in between.
  for (const quint32 argb : {0xFF4CAF50u, 0xFFF44336u}) {
    SCOPED_TRACE(argb);
    // The list shows its tasks again after a store. The pane must still be the same object, or the
    // pointer used here would be stale.
    ASSERT_EQ(qobject_cast<TaskListTaskDetailScreen *>(screen->flow()->detailsContent()), pane);
    pane->setColor(QColor::fromRgba(argb));
    clock_->advance(60);
    // name() gives the colour as "#rrggbb" in lower case without the alpha, which is the form the
    // row holds: 0xFF4CAF50 is stored as "#4caf50".
    const QString hex = QColor::fromRgba(argb).name();
    // The write goes through the database thread: on a loaded machine that
    // can take seconds, and the wait ends as soon as the row has it.
    EXPECT_TRUE(waitUntil([&] { return storedColor(QStringLiteral("c")) == hex; }, 30000))
        << storedColor(QStringLiteral("c")).toStdString();
  }
}

// While the pane's store is on its way the list still has the copy from
// before it; when the list shows again meanwhile (another task changed),
// that copy does not become the pane's base, or the change put back would
// look like no change and never be stored.
TEST_F(DetailPaneTest, AListBehindThePanesStoreIsNotItsBase) {
  TaskEntity c = task(QStringLiteral("c"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  c.storedBackgroundColor = 0xFFF44336;
  TaskEntity d = task(QStringLiteral("d"), at(2025, 12, 8, 11), at(2025, 12, 8, 12));
  seed({c, d});
  QWidget window;
  TaskListTaskDetailScreen *pane = openBeside(window, QStringLiteral("c"));
  ASSERT_NE(pane, nullptr);
  // With answers held, the backend still takes the write and changes its row, but the app does not
  // hear of it. That keeps the store on its way for as long as the test needs.
  fake_->server().holdAnswers(true);
  pane->setColor(QColor::fromRgba(0xFF4CAF50));
  clock_->advance(60);
  // The row already has green while the list still has red, which is the gap this test is about.
  ASSERT_TRUE(
      waitUntil([&] { return storedColor(QStringLiteral("c")) == QStringLiteral("#4caf50"); }, 30000));
  // A change to the other task makes the list show again, and it does so with its old copy of this
  // one.
  TaskEntity renamed = listed(QStringLiteral("d"));
  renamed.storedTitle = QStringLiteral("Renamed elsewhere");
  list_->onUpdateTask(renamed);
  drainEvents();
  // Red is exactly what the outdated list copy holds. A pane that had taken that copy as its base
  // would see no difference here and drop the change.
  pane->setColor(QColor::fromRgba(0xFFF44336));
  clock_->advance(60);
  // Released only after the second change has gone through its delay, so that change was made and
  // compared while the first store was still unanswered.
  fake_->server().holdAnswers(false);
  EXPECT_TRUE(waitUntil([&] { return storedColor(QStringLiteral("c")) == QStringLiteral("#f44336"); }, 30000))
      << storedColor(QStringLiteral("c")).toStdString();
}

// A store that fails leaves the list's copy as the pane's base: the same
// change asked again (the colour picked once more after the failure's
// toast) is stored, not taken for no change.
TEST_F(DetailPaneTest, AChangeAskedAgainAfterItsStoreFailedIsStored) {
  TaskEntity c = task(QStringLiteral("c"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  c.storedBackgroundColor = 0xFFF44336;
  seed({c});
  QWidget window;
  TaskListTaskDetailScreen *pane = openBeside(window, QStringLiteral("c"));
  ASSERT_NE(pane, nullptr);
  // Only the next POST fails. The one after it meets the ordinary backend, so the second attempt
  // can succeed.
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/tasks"),
                    FakeResponse::json(R"({"message":"boom"})", 500));
  pane->setColor(QColor::fromRgba(0xFF4CAF50));
  clock_->advance(60);
  // The toast is the sign that the failure has been dealt with. Asking for the colour again any
  // earlier would test a store still on its way.
  ASSERT_TRUE(waitUntil([&] { return !toasts_.isEmpty(); }, 30000));
  // The failed write left the row at its seeded colour, so the green seen at the end can only come
  // from the second attempt.
  EXPECT_EQ(storedColor(QStringLiteral("c")), QStringLiteral("#f44336"));
  pane->setColor(QColor::fromRgba(0xFF4CAF50));
  clock_->advance(60);
  EXPECT_TRUE(waitUntil([&] { return storedColor(QStringLiteral("c")) == QStringLiteral("#4caf50"); }, 30000))
      << storedColor(QStringLiteral("c")).toStdString();
}

// The pane follows the same date rules as the other editors: switching
// all-day changes the span only, never the task's reminders (its own or
// the defaults it was opened with), and "Set date" on an unscheduled
// all-day task gives today and tomorrow, as the full form does.
TEST_F(DetailPaneTest, AllDaySwitchAndSetDateFollowTheEditorsRules) {
  // The two defaults differ on purpose: a pane that took the defaults again on a switch would
  // trade one for the other and be noticed.
  UserEntity withDefaults = user();
  withDefaults.defaultAllDayTaskReminderType = TaskReminderOptionType::nineHoursAfter;
  withDefaults.defaultTaskReminderType = TaskReminderOptionType::dayBefore;
  taskActionServices().user = [withDefaults] { return withDefaults; };
  // Minutes count backwards from the start, so a reminder after it is negative: nine hours after
  // is -(9 * 60) = -540, while ten minutes before is 10.
  const QList<EventReminderEntity> allDayDefault{{QStringLiteral("push"), -540}};
  const QList<EventReminderEntity> own{{QStringLiteral("popup"), 10}};
  const struct {
    const char *name;
    bool allDay;
    bool withOwn;
    QList<EventReminderEntity> kept;
  } cases[] = {{"a timed task's own reminder", false, true, own},
               {"an all-day task's own reminder", true, true, own},
               {"the defaults an all-day task opened with", true, false, allDayDefault}};
  for (const auto &c : cases) {
    TaskEntity t = c.allDay ? task(QStringLiteral("d"), at(2025, 12, 8), at(2025, 12, 9))
                            : task(QStringLiteral("d"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
    t.storedIsAllDay = c.allDay;
    t.editedStartTime = t.storedStartAt;
    t.editedEndTime = t.storedEndAt;
    // Otherwise the reminders stay unset, and the pane opens with the user's default for that kind
    // of task.
    if (c.withOwn)
      t.reminders = makeSharedList(std::vector<TaskEventReminder>{{QStringLiteral("popup"), 10}});
    TaskListTaskDetailScreen pane(t, {}, false);
    pane.deleteTask(); // nothing of this pane is stored
    EXPECT_EQ(pane.reminders(), c.kept) << c.name;
    pane.switchAllDay();
    EXPECT_EQ(pane.reminders(), c.kept) << c.name << ", switched";
    // The task built for storing must agree with what the pane shows, so its reminders are counted
    // here in the switched state.
    EXPECT_EQ(pane.buildTask().reminders->size(), static_cast<std::size_t>(c.kept.size())) << c.name;
    pane.switchAllDay();
    EXPECT_EQ(pane.reminders(), c.kept) << c.name << ", switched back";
  }

  // Having neither a start nor an end is what makes the task unscheduled, and the all-day flag
  // decides what "Set date" fills in.
  TaskEntity unscheduled = task(QStringLiteral("u"), std::nullopt, std::nullopt);
  unscheduled.storedIsAllDay = true;
  TaskListTaskDetailScreen later(unscheduled, {}, false);
  later.deleteTask();
  ASSERT_TRUE(later.isUnscheduled());
  later.setDate();
  // Taken from the same clock the application uses, so the expected dates agree with the pane's
  // whatever the machine's date is.
  const QDate today = Clock::instance().now().date();
  EXPECT_EQ(later.startDate(), today.startOfDay());
  // The pane's end is the last day itself, while the stored end is the midnight after it. If today
  // is the 8th, the pane shows the 8th to the 9th and the task is stored as ending on the 10th at
  // 0:00.
  EXPECT_EQ(later.endDate(), today.addDays(1).startOfDay());
  EXPECT_EQ(later.buildTask().storedEndAt, today.addDays(2).startOfDay())
      << "stored with the day after its last";
}

// All day on, then off, beside the list: the second switch puts the task
// back to how it was opened, which must be stored too (the first store
// made it all-day).
TEST_F(DetailPaneTest, AllDayOnThenOffStoresBothSwitches) {
  TaskEntity t = task(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  t.storedBackgroundColor = 0xFFF44336;
  seed({t});
  QWidget window;
  TaskListTaskDetailScreen *pane = openBeside(window, QStringLiteral("a"));
  ASSERT_NE(pane, nullptr);
  // Keeps a missing value apart from a stored false. The second switch waits for false, and a row
  // without the flag must not pass for it.
  const auto storedAllDay = [&]() -> std::optional<bool> {
    const auto r = row(QStringLiteral("a"));
    if (!r || !r->contains("is_all_day") || !(*r)["is_all_day"].is_boolean())
      return std::nullopt;
    return (*r)["is_all_day"].get<bool>();
  };
  // Each switch is waited for in the row before the next is made, so the second one starts from a
  // task that is stored as all-day.
  for (const bool allDay : {true, false}) {
    SCOPED_TRACE(allDay);
    pane->switchAllDay();
    clock_->advance(60);
    EXPECT_TRUE(waitUntil([&] { return storedAllDay() == allDay; }, 30000));
  }
  // The clock times come back with the second switch: the pane returns to 9 and 10 o'clock, not to
  // the midnights of the all-day span.
  EXPECT_EQ(pane->startDate(), at(2025, 12, 8, 9));
  EXPECT_EQ(pane->endDate(), at(2025, 12, 8, 10));
}

// Escape in the start time's list closes the list, as it does in the home
// calendar's task popup; the pane and what it holds stay.
TEST_F(DetailPaneTest, EscapeInTheStartTimeListClosesOnlyTheList) {
  KeyRegistry::instance().install();
  KeyRegistry::instance().clearHeldKeys();
  seed({task(QStringLiteral("t"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  QWidget window;
  // Set for as long as the local window exists and cleared at the end, so no later test is left
  // with a context that is gone.
  Utils::setMainContext(&window);
  TaskListScreen *screen = nullptr;
  // Guarded, because a pane closed by mistake would be deleted and the check below has to see that
  // without touching it.
  QPointer<TaskListTaskDetailScreen> pane = openBeside(window, QStringLiteral("t"), &screen);
  ASSERT_NE(pane, nullptr);
  QApplication::setActiveWindow(&window);
  settle();
  auto *startTimeMenu = pane->findChild<QWidget *>(QStringLiteral("startTime"));
  ASSERT_NE(startTimeMenu, nullptr);
  // The list's button: the menu itself, or the button it holds.
  auto *startTime = qobject_cast<ZarizoButton *>(startTimeMenu) ? qobject_cast<ZarizoButton *>(startTimeMenu)
                                                                : startTimeMenu->findChild<ZarizoButton *>();
  ASSERT_NE(startTime, nullptr);
  // A real click on the button's surface, not a call of its handler, so that focus moves as it
  // does for a user. Where the focus returns to is part of the test.
  QTest::mouseClick(startTime->surface(), Qt::LeftButton, {}, startTime->surface()->rect().center());
  QPointer<ContextMenu> list;
  // The list is created by the click, so it is looked up again on each poll until it is there and
  // visible.
  ASSERT_TRUE(waitUntil([&] { return (list = window.findChild<ContextMenu *>()) && list->isVisible(); }));
  settle();
  QWidget *focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  // The key goes to whichever widget has the focus. If that were outside the list, the Escape
  // would say nothing about how the list handles it.
  ASSERT_TRUE(list->isAncestorOf(focused) || focused == list) << "the list does not hold the keys";
  QTest::keyClick(focused, Qt::Key_Escape);
  settle();
  // A closed list may already have been deleted, and both states are accepted.
  EXPECT_TRUE(!list || list->isClosed()) << "the list stayed open";
  ASSERT_FALSE(pane.isNull()) << "Escape closed the pane";
  EXPECT_EQ(qobject_cast<TaskListTaskDetailScreen *>(screen->flow()->detailsContent()), pane.data());
  // The keyboard is back on the control that opened the list, as a desktop
  // drop-down has it, not on a control behind or outside the pane.
  EXPECT_EQ(QApplication::focusWidget(), startTime);
  KeyRegistry::instance().clearHeldKeys();
  Utils::setMainContext(nullptr);
}

// "Save recurring changes" keeps the pane until the change is carried out:
// Cancel in the scope popup leaves the user in the pane with the edit still
// pending and the button to save it again.
TEST_F(DetailPaneTest, SaveRecurringChangesCancelledKeepsThePaneAndItsEdit) {
  TaskEntity r = task(QStringLiteral("r"), at(2025, 12, 1, 9), at(2025, 12, 1, 10), "RRULE:FREQ=DAILY");
  r.storedBackgroundColor = 0xFFF44336;
  seed({r});
  QWidget window;
  TaskListScreen *screen = nullptr;
  QPointer<TaskListTaskDetailScreen> pane = openBeside(window, QStringLiteral("r"), &screen);
  ASSERT_NE(pane, nullptr);
  pane->setColor(QColor::fromRgba(0xFF4CAF50));
  settle();
  // Looks the button up afresh on every call, since the pane may rebuild it or be gone. A hidden
  // button gives null as well, because a user could not press it either.
  const auto saveButton = [&]() -> QWidget * {
    auto *b = pane ? pane->findChild<ZarizoButton *>(QStringLiteral("saveRecurring")) : nullptr;
    return b && b->isVisible() ? b->surface() : nullptr;
  };
  ASSERT_NE(saveButton(), nullptr);

  // The scope question is answered as cancelled, and scopeAsks_ counts how often it was put.
  scopeCancelled_ = true;
  QTest::mouseClick(saveButton(), Qt::LeftButton, {}, saveButton()->rect().center());
  drainEvents();
  clock_->advance(400);
  ASSERT_TRUE(waitUntil([&] { return scopeAsks_ == 1; }, 30000));
  // Moved on once more after the cancelled question, so that a close or a store that was merely
  // delayed would have happened before the checks.
  clock_->advance(400);
  settle();
  ASSERT_FALSE(pane.isNull()) << "the pane went before the scope was chosen";
  // The flow is asked as well as the pointer: the pane must still be what the list shows, not just
  // an object that has not been deleted yet.
  EXPECT_EQ(qobject_cast<TaskListTaskDetailScreen *>(screen->flow()->detailsContent()), pane.data());
  EXPECT_EQ(pane->color(), QColor::fromRgba(0xFF4CAF50));
  EXPECT_FALSE(pane->isSameWithOriginalTask()) << "the pending edit counts as stored";
  ASSERT_NE(saveButton(), nullptr) << "no way left to store the edit";
  EXPECT_EQ(storedColor(QStringLiteral("r")), QStringLiteral("#f44336"));

  // The pending edit can be saved again: the scope is asked once more, and
  // "All tasks" stores it and closes the pane.
  scopeCancelled_ = false;
  scope_ = RecurringTaskEditType::allTasks;
  QTest::mouseClick(saveButton(), Qt::LeftButton, {}, saveButton()->rect().center());
  // The clock moves 50 ms on each poll instead of once beforehand. A wait that begins only after
  // some answer has arrived is then run down too.
  EXPECT_TRUE(waitUntil(
      [&] {
        clock_->advance(50);
        return scopeAsks_ == 2;
      },
      30000));
  EXPECT_TRUE(waitUntil(
      [&] {
        clock_->advance(50);
        return storedColor(QStringLiteral("r")) == QStringLiteral("#4caf50");
      },
      30000))
      << "stored: " << storedColor(QStringLiteral("r")).toStdString();
  // Either sign will do: the pane object is gone, or the flow no longer shows any details.
  EXPECT_TRUE(waitUntil([&] { return pane.isNull() || !screen->flow()->detailsContent(); }, 30000));
}

// A screen reader reads each task row as one entry of the list: named by
// its task and its time, with its done state, which follows a tick. The
// task tab's side list has a name of its own.
TEST_F(DetailPaneTest, TaskRowsReadTheirTaskTimeAndDoneState) {
  // One plain and one repeating task, so both kinds of row are read.
  seed({task(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10)),
        task(QStringLiteral("r"), at(2025, 12, 8, 9, 30), at(2025, 12, 8, 9, 45), "RRULE:FREQ=DAILY")});
  QWidget window;
  TaskListScreen *screen = nullptr;
  ASSERT_NE(openBeside(window, QStringLiteral("a"), &screen), nullptr);
  // Only visible rows that carry a task are collected, and the check for an empty result keeps the
  // loop below from passing without having looked at anything.
  std::vector<TaskListElementWidget *> rows;
  for (TaskListElementWidget *r : screen->findChildren<TaskListElementWidget *>())
    if (r->params().item.task && r->taskRow() && r->isVisible())
      rows.push_back(r);
  ASSERT_FALSE(rows.empty());
  for (TaskListElementWidget *r : rows) {
    const TaskEntity &t = *r->params().item.task;
    SCOPED_TRACE(t.title().value_or(QString()).toStdString());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(r->taskRow());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::ListItem);
    // The name is built from what the row itself displays: the title, then a comma and the time
    // when the row shows one.
    QString expected = t.title().value_or(QString());
    if (r->showTimeString() && !r->timeText().isEmpty())
      expected += QStringLiteral(", ") + r->timeText();
    EXPECT_EQ(node->text(QAccessible::Name), expected);
    EXPECT_TRUE(node->state().checkable);
    EXPECT_EQ(bool(node->state().checked), t.status == TaskStatus::done);
  }

  // A real click on the first open task's box: its row reads done.
  TaskListElementWidget *open = nullptr;
  // Repeating rows are passed over, which leaves the plain task with id a as the one to tick.
  for (TaskListElementWidget *r : rows)
    if (!open && r->params().item.task->status == TaskStatus::none && !r->params().item.task->rrule)
      open = r;
  ASSERT_NE(open, nullptr);
  // The id is kept because the list may build its rows anew after the tick, and the widget found
  // before need not be the one that shows the result.
  const QString id = open->params().item.task->idText();
  QWidget *box = static_cast<ZarizoButton *>(open->checkBox())->surface();
  QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
  clock_->advance(400);
  EXPECT_TRUE(waitUntil(
      [&] {
        // Searches all the rows on each poll and matches by id, so it finds the task's current row
        // wherever the tick has moved it.
        for (TaskListElementWidget *r : screen->findChildren<TaskListElementWidget *>())
          if (r->params().item.task && r->params().item.task->idText() == id && r->taskRow())
            if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(r->taskRow()))
              if (node->state().checked)
                return true;
        return false;
      },
      30000))
      << "the ticked row does not read done";

  // The side list is made on its own, without a screen around it, as its role and name do not
  // depend on the tasks shown.
  TaskSideBar side(QStringLiteral("all"), 180, {});
  QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&side);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Task lists"));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// Emoji written with the emoji variation selector in a task's title draw
// from the colour emoji face in the pane's title field, as set and as typed.
TEST_F(DetailPaneTest, EmojiPresentationSequencesInTheTitleTakeTheColourFace) {
  // An empty family means there is no colour face to compare with, and the test is skipped instead
  // of failed.
  const QString colour = EmojiPresentation::colourFamily();
  if (colour.isEmpty())
    GTEST_SKIP() << "no colour emoji face installed";
  // Each case puts one emoji into the stored title and types more after it, two in the first case
  // and one in the second. The field should end up with three and with two sequences.
  const struct {
    const char *title;
    const char *typed;
  } cases[] = {
      {"4. Open Quick View \U0001F441\uFE0F", " \u2709\uFE0F\u27A1\uFE0F"},
      {"2. Explore the Tabs \U0001F5C2\uFE0F", " \u2600\uFE0F"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    TaskEntity t = task(QStringLiteral("e"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
    t.storedTitle = QString::fromUtf8(c.title);
    TaskListTaskDetailScreen pane(t, {}, false);
    pane.resize(420, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QPlainTextEdit *field = pane.titleField();
    field->setFocus();
    // The cursor is moved behind the title, so the typed text, which begins with a space, follows
    // it and does not split the sequence already there.
    field->moveCursor(QTextCursor::End);
    typeCodePoints(field, QString::fromUtf8(c.typed));
    const QString text = field->toPlainText();
    // Guards the loop below, which checks only the sequences it finds: one lost while typing would
    // otherwise go unnoticed.
    EXPECT_EQ(emojiSequencesIn(text).size(), emojiSequencesIn(QString::fromUtf8(c.title)).size() +
                                                 emojiSequencesIn(QString::fromUtf8(c.typed)).size());
    // Positions and lengths count QString units, not characters. U+1F441 takes two units and its
    // variation selector one, so that sequence is three long.
    for (const auto &[from, length] : emojiSequencesIn(text)) {
      SCOPED_TRACE(text.mid(from, length).toStdString());
      // A list with a single entry means the whole sequence, selector included, is drawn from the
      // colour face, with no part of it left to another font.
      EXPECT_EQ(facesOf(*field->document(), from, length), QStringList{colour});
    }
  }
}

} // namespace
} // namespace zarizo::test
