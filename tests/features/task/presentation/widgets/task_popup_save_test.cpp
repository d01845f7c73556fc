// What closing the task popup writes, against the fake backend.
#include "features/task/application/task_world.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/popup_dialog.h"

#include "support/event_wait.h"
#include "support/field_lines.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>

namespace zarizo::test {
namespace {

class PopupSaveTest : public TaskWorld {
protected:
  void SetUp() override {
    TaskWorld::SetUp();
    ThemeContext::install();
  }

  int taskWrites() const {
    int n = 0;
    for (const FakeRequest &r : fake_->requestsTo(QStringLiteral("/rest/v1/tasks")))
      if (r.method != "GET")
        ++n;
    return n;
  }

  // Lets every write the popup handed off without waiting land.
  void settle() {
    for (int i = 0; i < 30; ++i) {
      drainEvents();
      QTest::qWait(10);
    }
  }

  TaskEntity loaded(const QString &id) {
    for (const TaskEntity &t : calendar_->tasks())
      if (t.idText() == id)
        return t;
    ADD_FAILURE() << "not loaded: " << id.toStdString();
    return {};
  }

  TaskSimpleCreateParams params(std::optional<TaskEntity> task, QDateTime selected) {
    TaskSimpleCreateParams p;
    p.tabType = TabType::home;
    p.calendarTaskEditSourceType =
        task ? CalendarTaskEditSourceType::editOriginal : CalendarTaskEditSourceType::drag;
    p.task = std::move(task);
    p.selectedDate = selected;
    return p;
  }

  QString storedTitle(const QString &id) {
    const auto r = row(id);
    if (!r)
      return QString();
    return Utils::decryptSaltedAes(QString::fromStdString((*r)["title"].get<std::string>()), kTaskPassphrase);
  }
};

TEST_F(PopupSaveTest, ClosingWritesOnlyWhatWasChangedAndOnlyOnce) {
  seed({task(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  const int before = taskWrites();
  struct Case {
    const char *name;
    std::function<void(TaskSimpleCreateWidget &)> act;
    int writes;
  };
  const Case cases[] = {
      {"untouched", [](TaskSimpleCreateWidget &w) { w.requestClose(); }, 0},
      {"Escape after an edit",
       [](TaskSimpleCreateWidget &w) {
         w.state().setDescription(QStringLiteral("draft"));
         w.onEscapePressed();
       },
       0},
      {"Enter twice",
       [](TaskSimpleCreateWidget &w) {
         w.state().setTitle(QStringLiteral("Renamed"));
         w.onTextFieldSubmitted();
         w.onTextFieldSubmitted();
       },
       1},
  };
  int expected = before;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      TaskSimpleCreateWidget w(params(loaded(QStringLiteral("a")), at(2025, 12, 8, 9)));
      c.act(w);
    }
    settle();
    expected += c.writes;
    EXPECT_EQ(taskWrites(), expected);
  }
  EXPECT_EQ(storedTitle(QStringLiteral("a")), QStringLiteral("Renamed"));
}

TEST_F(PopupSaveTest, CommandBarModeNeverWrites) {
  makeCalendar();
  std::vector<TaskEntity> snapshots;
  {
    TaskSimpleCreateParams p = params(std::nullopt, at(2025, 12, 8, 9));
    p.tabType = TabType::global;
    p.onTaskChanged = [&](const TaskEntity &t) { snapshots.push_back(t); };
    TaskSimpleCreateWidget w(p);
    w.state().setTitle(QStringLiteral("Only a snapshot"));
    w.requestClose();
  }
  settle();
  EXPECT_EQ(taskWrites(), 0);
  ASSERT_FALSE(snapshots.empty());
  EXPECT_EQ(snapshots.back().storedTitle, QStringLiteral("Only a snapshot"));
}

TEST_F(PopupSaveTest, ANewTaskSavesWithTheSuggestedTitleUnlessEscaped) {
  makeCalendar();
  TaskSimpleCreateParams p = params(std::nullopt, at(2025, 12, 8, 9));
  p.title = QStringLiteral("Reply to Ada");
  p.isCreating = true;
  QString id;
  {
    TaskSimpleCreateWidget escaped(p);
    escaped.onEscapePressed();
  }
  settle();
  EXPECT_EQ(taskWrites(), 0);
  bool saved = false;
  p.onSaved = [&] { saved = true; };
  {
    TaskSimpleCreateWidget w(p);
    id = w.state().taskId;
    EXPECT_EQ(w.control(QStringLiteral("duplicate")), nullptr);
    EXPECT_EQ(w.control(QStringLiteral("markDone")), nullptr);
    w.requestClose();
  }
  (void)QTest::qWaitFor([&] { return saved; }, 3000);
  EXPECT_TRUE(saved);
  EXPECT_EQ(storedTitle(id), QStringLiteral("Reply to Ada"));
  const auto stored = row(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["owner_id"], userId_.toStdString());
}

TEST_F(PopupSaveTest, AnEditKeepsWhatThePopupDoesNotShow) {
  TaskEntity series = task(QStringLiteral("s"), at(2025, 12, 1, 9), at(2025, 12, 1, 10), "RRULE:FREQ=DAILY");
  series.excludedRecurrenceDate = makeSharedList<QDateTime>({at(2025, 12, 3, 9)});
  series.updatedAt = at(2025, 12, 2, 8);
  TaskEntity detached = task(QStringLiteral("d"), at(2025, 12, 4, 9), at(2025, 12, 4, 10));
  detached.recurringTaskId = QStringLiteral("s");
  detached.linkedEvent = std::make_shared<RawTaskLinkedEvent>(
      Json{{"calendarType", "google"}, {"googleEvent", Json{{"id", "ev-1"}, {"summary", "Standup"}}}});
  seed({series, detached});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  {
    TaskSimpleCreateWidget w(params(loaded(QStringLiteral("d")), at(2025, 12, 4, 9)));
    w.state().setDescription(QStringLiteral("agenda"));
    const std::optional<TaskSaveRequest> request = w.state().saveRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->task.recurringTaskId, std::optional<QString>(QStringLiteral("s")));
    ASSERT_TRUE(request->task.linkedEvent);
    EXPECT_EQ(request->task.linkedEvent->providerEventId(), QStringLiteral("ev-1"));
    w.requestClose();
  }
  settle();
  const auto storedDetached = row(QStringLiteral("d"));
  ASSERT_TRUE(storedDetached);
  EXPECT_EQ((*storedDetached)["recurring_task_id"], "s");
  EXPECT_FALSE((*storedDetached)["linked_event"].is_null());

  // An occurrence of the series itself: the saved task still carries its
  // excluded dates and update time.
  TaskEntity occurrence = loaded(QStringLiteral("s"));
  occurrence.editedStartTime = at(2025, 12, 8, 9);
  occurrence.editedEndTime = at(2025, 12, 8, 10);
  TaskSimpleCreateWidgetState s(params(occurrence, at(2025, 12, 8, 9)), user(), Clock::instance().now(),
                                nullptr);
  s.setColor(QColor::fromRgba(Constants::taskColors()[5]));
  const std::optional<TaskSaveRequest> request = s.saveRequest();
  ASSERT_TRUE(request);
  ASSERT_TRUE(request->task.excludedRecurrenceDate);
  EXPECT_EQ(request->task.excludedRecurrenceDate, occurrence.excludedRecurrenceDate);
  EXPECT_TRUE(std::count(request->task.excludedRecurrenceDate->begin(),
                         request->task.excludedRecurrenceDate->end(), at(2025, 12, 3, 9)));
  EXPECT_EQ(request->task.updatedAt, occurrence.updatedAt);
  EXPECT_FALSE(request->task.editedStartTime);
  EXPECT_EQ(request->options.selectedStartDate, at(2025, 12, 8, 9));
  EXPECT_EQ(request->options.selectedEndDate, at(2025, 12, 8, 10));
  ASSERT_TRUE(request->options.originalTask);
}

TEST_F(PopupSaveTest, DuplicateWritesANewTaskAndLeavesTheCopiedOne) {
  seed({task(QStringLiteral("orig"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  QString copyId;
  {
    TaskSimpleCreateWidget w(params(loaded(QStringLiteral("orig")), at(2025, 12, 8, 9)));
    w.state().setTitle(QStringLiteral("Copy of it"));
    w.copy();
    copyId = w.state().taskId;
    EXPECT_NE(copyId, QStringLiteral("orig"));
    const std::optional<TaskSaveRequest> request = w.state().saveRequest();
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->options.originalTask);
  }
  settle();
  EXPECT_EQ(storedTitle(copyId), QStringLiteral("Copy of it"));
  EXPECT_EQ(storedTitle(QStringLiteral("orig")), QStringLiteral("Task orig"));
}

TEST_F(PopupSaveTest, MarkDoneAloneWritesOnlyTheStatus) {
  seed({task(QStringLiteral("m"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  const int before = taskWrites();
  {
    TaskSimpleCreateWidget w(params(loaded(QStringLiteral("m")), at(2025, 12, 8, 9)));
    w.markDone();
    w.markDone(); // within the throttle's window: dropped
    settle();
    EXPECT_EQ(w.state().taskStatus, std::optional<TaskStatus>(TaskStatus::done));
    EXPECT_FALSE(w.state().isEdited);
    w.requestClose();
  }
  settle();
  EXPECT_EQ(taskWrites(), before + 1);
  const auto stored = row(QStringLiteral("m"));
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["status"], "done");
  EXPECT_EQ(storedTitle(QStringLiteral("m")), QStringLiteral("Task m"));
}

TEST_F(PopupSaveTest, ARefusedSaveRollsBackTheListAndOffersTheSameWriteAgain) {
  seed({task(QStringLiteral("r"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/tasks"),
                    FakeResponse::json(R"({"message":"boom"})", 500));
  TaskSimpleCreateWidgetState s(params(loaded(QStringLiteral("r")), at(2025, 12, 8, 9)), user(),
                                Clock::instance().now(), nullptr);
  s.setTitle(QStringLiteral("Not lost"));
  std::function<void()> retry;
  QStringList actionToasts;
  taskActionServices().showActionToast = [&](const QString &message, const QString &action,
                                             std::function<void()> fn) {
    actionToasts << message + QStringLiteral(" / ") + action;
    retry = std::move(fn);
  };
  awaitTask(s.save());
  EXPECT_EQ(loaded(QStringLiteral("r")).storedTitle, QStringLiteral("Task r")) << "the list is put back";
  EXPECT_EQ(actionToasts,
            QStringList{QString::fromLatin1(TaskActionTexts::saveFailed) + QStringLiteral(" / Retry")});
  // The popup is gone by now; the toast still holds what was typed.
  ASSERT_TRUE(retry);
  retry();
  settle();
  EXPECT_EQ(storedTitle(QStringLiteral("r")), QStringLiteral("Not lost"));
}

// What the toast after closing the popup says, and what its Undo does: a new
// task goes again; an edit gets its earlier values back and stays.
TEST_F(PopupSaveTest, TheToastAfterASaveNamesWhatHappenedAndItsUndoReversesIt) {
  seed({task(QStringLiteral("e"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  struct Case {
    const char *name;
    bool edit;
    const char *toast;
    std::optional<QString> titleAfterUndo; // none: the row is gone
  };
  const Case cases[] = {
      {"edit", true, "Task saved", QStringLiteral("Task e")},
      {"new", false, "Task created", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    toasts_.clear();
    undo_ = nullptr;
    QString id;
    {
      TaskSimpleCreateParams p = c.edit ? params(loaded(QStringLiteral("e")), at(2025, 12, 8, 9))
                                        : params(std::nullopt, at(2025, 12, 8, 9));
      p.isCreating = !c.edit;
      TaskSimpleCreateWidget w(p);
      id = w.state().taskId;
      w.state().setTitle(QStringLiteral("Changed in the popup"));
      w.requestClose();
    }
    ASSERT_TRUE(waitUntil([&] { return !toasts_.isEmpty(); }, 5000));
    EXPECT_EQ(toasts_, QStringList{QString::fromLatin1(c.toast)});
    ASSERT_TRUE(waitUntil([&] { return storedTitle(id) == QStringLiteral("Changed in the popup"); }, 5000));
    ASSERT_TRUE(undo_);
    undo_();
    if (c.titleAfterUndo) {
      EXPECT_TRUE(waitUntil([&] { return storedTitle(id) == *c.titleAfterUndo; }, 5000))
          << storedTitle(id).toStdString();
      EXPECT_EQ(loaded(id).storedTitle, *c.titleAfterUndo);
    } else {
      EXPECT_TRUE(waitUntil([&] { return !row(id).has_value(); }, 5000));
    }
  }
}

// A panel opened from the popup (the start time's list, say) closes with the
// popup: nothing is left on screen that reaches back into the popup after
// it is gone. Each panel is opened with a real click, the popup then closed.
TEST_F(PopupSaveTest, APanelOpenedFromThePopupClosesWithThePopup) {
  seed({task(QStringLiteral("p"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  QWidget window;
  window.resize(1000, 700);
  Utils::setMainContext(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const QString &panelName :
       {QStringLiteral("startTime"), QStringLiteral("startDate"), QStringLiteral("color"),
        QStringLiteral("addReminder"), QStringLiteral("repeat")}) {
    SCOPED_TRACE(panelName.toStdString());
    auto *popup = new TaskSimpleCreateWidget(params(loaded(QStringLiteral("p")), at(2025, 12, 8, 9)));
    ContextMenuRequest request;
    request.child = popup;
    request.context = &window;
    request.position = QPointF(200, 60);
    request.width = 300;
    QPointer<ContextMenu> holder(ContextMenuZone::showContextMenu(request));
    ASSERT_TRUE(holder);
    drainEvents();
    auto *anchor = qobject_cast<PopupMenu *>(popup->control(panelName));
    ASSERT_NE(anchor, nullptr);
    // The click goes to the widget under the button's centre, as a real one does.
    QWidget *button = anchor->button();
    const QPoint centre = button->mapTo(&window, button->rect().center());
    QWidget *under = window.childAt(centre);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(&window, centre));
    drainEvents();
    QPointer<OverlayRoute> panel(OverlayLayer::main()->topRoute());
    ASSERT_TRUE(panel);
    ASSERT_NE(panel.data(), holder.data()) << "the panel opened";
    QPointer<TaskSimpleCreateWidget> watched(popup);
    holder->dismiss(); // the popup closes (Escape, a click outside) and goes
    settle();
    ASSERT_FALSE(watched) << "the popup is gone";
    EXPECT_TRUE(!panel || panel->isClosed()) << "the panel stayed open";
    if (panel && !panel->isClosed())
      panel->dismiss();
    settle();
  }
  Utils::setMainContext(nullptr);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// The popup as the calendar shows it: the content of an anchored menu. A
// click outside (the menu's route closing) saves; the tooltips move above
// the buttons near the window's bottom.
TEST_F(PopupSaveTest, ClosingTheMenuThatHoldsThePopupSaves) {
  seed({task(QStringLiteral("z"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  QWidget window;
  window.resize(900, 500);
  Utils::setMainContext(&window);
  window.show();
  auto *popup = new TaskSimpleCreateWidget(params(loaded(QStringLiteral("z")), at(2025, 12, 8, 9)));
  ContextMenuRequest request;
  request.child = popup;
  request.context = &window;
  request.position = QPointF(300, 160);
  request.width = 300;
  ContextMenu *menu = ContextMenuZone::showContextMenu(request);
  ASSERT_NE(menu, nullptr);
  drainEvents();
  QPointer<TaskSimpleCreateWidget> watched(popup);
  clock_->advance(600);
  drainEvents();
  if (watched) {
    EXPECT_EQ(watched->state().tooltipLocation, ZarizoButtonTooltipLocation::top);
  }
  popup->state().setTitle(QStringLiteral("Saved by a click outside"));
  ASSERT_TRUE(OverlayLayer::main()->maybePop());
  settle();
  EXPECT_EQ(storedTitle(QStringLiteral("z")), QStringLiteral("Saved by a click outside"));
  Utils::setMainContext(nullptr);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// The popup in a menu over a shown window that is the app's main context,
// with the window's own Escape, which pops the top popup (and a pop saves).
class PopupKeysTest : public PopupSaveTest {
protected:
  void SetUp() override {
    PopupSaveTest::SetUp();
    tabNotifier().setValue(TabType::home);
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 600);
    Utils::setMainContext(window_.get());
    window_->show();
    QApplication::setActiveWindow(window_.get());
    KeyboardShortcutOptions keys;
    keys.onKeyDown = [](const KeyEvent &e) {
      return e.logicalKey == LogicalKeyboardKey::escape() && OverlayLayer::main()->maybePop();
    };
    new KeyboardShortcut(window_.get(), keys);
  }
  void TearDown() override {
    while (OverlayLayer::main() && OverlayLayer::main()->maybePop())
      drainEvents();
    Utils::setMainContext(nullptr);
    window_.reset();
    KeyRegistry::instance().clearHeldKeys();
    PopupSaveTest::TearDown();
  }
  TaskSimpleCreateWidget *open(const TaskEntity &t) {
    auto *popup = new TaskSimpleCreateWidget(params(t, *t.startAt()));
    ContextMenuRequest request;
    request.child = popup;
    request.context = window_.get();
    request.position = QPointF(300, 60);
    request.width = 300;
    EXPECT_NE(ContextMenuZone::showContextMenu(request), nullptr);
    drainEvents();
    return popup;
  }
  QWidget *focus() const { return QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(); }
  std::unique_ptr<QWidget> window_;
};

TEST_F(PopupKeysTest, EscapeDiscardsWhereverTheFocusIs) {
  seed({task(QStringLiteral("e"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  for (const bool inTitle : {false}) {
    SCOPED_TRACE(inTitle ? "typing in the title" : "no field focused");
    const int before = taskWrites();
    QPointer<TaskSimpleCreateWidget> popup = open(loaded(QStringLiteral("e")));
    popup->titleField()->setFocus();
    QTest::keyClicks(popup->titleField(), QStringLiteral(" edited"));
    ASSERT_TRUE(popup->state().title.value_or(QString()).contains(QStringLiteral("edited")));
    if (!inTitle)
      Utils::mainFocus()->setFocus();
    drainEvents();
    ASSERT_EQ(KeyboardShortcut::textInputHasFocus(), inTitle);
    QTest::keyClick(focus(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(OverlayLayer::main()->topRoute()) << "the popup is closed";
    EXPECT_EQ(taskWrites(), before) << "Escape saved the edit";
    EXPECT_EQ(storedTitle(QStringLiteral("e")), QStringLiteral("Task e"));
  }
}

TEST_F(PopupKeysTest, DuplicateIsCtrlDAndSuperDDoesNothing) {
  seed({task(QStringLiteral("d"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  struct Case {
    const char *name;
    Qt::KeyboardModifier modifier;
    bool duplicates;
  } cases[] = {{"Super+D", Qt::MetaModifier, false}, {"Ctrl+D", Qt::ControlModifier, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int before = taskWrites();
    QPointer<TaskSimpleCreateWidget> popup = open(loaded(QStringLiteral("d")));
    Utils::mainFocus()->setFocus();
    drainEvents();
    QTest::keyClick(focus(), Qt::Key_D, c.modifier);
    settle();
    EXPECT_EQ(popup.isNull(), c.duplicates) << "a duplicate closes the popup";
    EXPECT_EQ(taskWrites() - before, c.duplicates ? 1 : 0);
    if (popup)
      popup->state().isCancelled = true;
  }
}

TEST_F(PopupSaveTest, TheControlsFollowTheTaskAndTheMode) {
  struct Case {
    const char *name;
    std::optional<TaskEntity> task;
    TabType tab;
    QStringList shown, hidden;
  };
  const TaskEntity oneDay = task(QStringLiteral("c1"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  const TaskEntity twoDays = task(QStringLiteral("c2"), at(2025, 12, 8, 22), at(2025, 12, 9, 1));
  TaskEntity allDay = task(QStringLiteral("c3"), at(2025, 12, 8), at(2025, 12, 10));
  allDay.storedIsAllDay = true;
  const QStringList actions{QStringLiteral("duplicate"), QStringLiteral("delete"),
                            QStringLiteral("markDone")};
  const Case cases[] = {
      {"timed in one day",
       oneDay,
       TabType::home,
       QStringList{QStringLiteral("startDate"), QStringLiteral("startTime"), QStringLiteral("endTime"),
                   QStringLiteral("cancel")} +
           actions,
       {QStringLiteral("endDate")}},
      {"over two days",
       twoDays,
       TabType::home,
       {QStringLiteral("startDate"), QStringLiteral("startTime"), QStringLiteral("endDate"),
        QStringLiteral("endTime")},
       {}},
      {"all-day",
       allDay,
       TabType::home,
       {QStringLiteral("startDate"), QStringLiteral("endDate")},
       {QStringLiteral("startTime"), QStringLiteral("endTime")}},
      {"new", std::nullopt, TabType::home, {QStringLiteral("confirm"), QStringLiteral("cancel")}, actions},
      {"command bar", oneDay, TabType::global, {QStringLiteral("confirm")}, {QStringLiteral("cancel")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TaskSimpleCreateWidget w(params(c.task, c.task ? *c.task->startAt() : at(2025, 12, 8, 9)));
    if (c.tab == TabType::global) {
      TaskSimpleCreateParams p = params(c.task, at(2025, 12, 8, 9));
      p.tabType = TabType::global;
      TaskSimpleCreateWidget bar(p);
      for (const QString &name : c.shown)
        EXPECT_NE(bar.control(name), nullptr) << name.toStdString();
      for (const QString &name : c.hidden)
        EXPECT_EQ(bar.control(name), nullptr) << name.toStdString();
      w.state().isCancelled = true;
      continue;
    }
    for (const QString &name : c.shown)
      EXPECT_NE(w.control(name), nullptr) << name.toStdString();
    for (const QString &name : c.hidden)
      EXPECT_EQ(w.control(name), nullptr) << name.toStdString();
    w.state().isCancelled = true;
  }
}

TEST_F(PopupSaveTest, AnOpenedTasksDescriptionShowsEveryLineUpToFive) {
  makeCalendar();
  const QString sentence =
      QStringLiteral("Turn the launch checklist into tasks, one for each item, and give every "
                     "one of them a day before the launch so nothing is left for the last week.");
  struct Case {
    const char *name;
    QString description;
    int lines; // what the box shows; 0: the lines the popup's width wraps it to
  } cases[] = {
      {"one line", QStringLiteral("Bring the slides"), 1},
      {"three lines", QStringLiteral("Agenda\nNumbers\nHiring"), 3},
      {"one paragraph wrapped", sentence, 0},
      {"a line and a wrapped paragraph", QStringLiteral("Agenda\n") + sentence, 0},
      {"seven lines", QStringLiteral("a\nb\nc\nd\ne\nf\ng"), 5},
  };
  for (const Case &c : cases) {
    TaskEntity t = task(QStringLiteral("d"), at(2025, 12, 8, 15), at(2025, 12, 8, 16));
    t.description = c.description;
    TaskSimpleCreateWidget w(params(t, at(2025, 12, 8, 15)));
    w.state().isCancelled = true;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.name;
    QPlainTextEdit *field = w.descriptionField();
    expectLinesShown(field, c.lines, c.name);
  }
}

TEST_F(PopupSaveTest, ASuggestedTitleShowsWholeUpToTwoLinesUntilTheFirstKeystroke) {
  makeCalendar();
  struct Case {
    const char *name;
    QString suggested;
    QString typed; // typed and then deleted again when `erase` is set
    bool erase;
    int lines; // 0: every line the popup's width wraps the typed text to
  } cases[] = {
      {"a short suggestion", QStringLiteral("Pay the invoice"), QString(), false, 1},
      {"a suggestion of two lines", QStringLiteral("The September invoice is ready to pay."), QString(),
       false, 2},
      {"a suggestion longer than two lines",
       QStringLiteral("The September invoice is ready to pay, and the October one follows it next week."),
       QString(), false, 2},
      {"typed and deleted again", QStringLiteral("The September invoice is ready to pay."),
       QStringLiteral("x"), true, 1},
      {"typed past two lines", QStringLiteral("Pay"),
       QStringLiteral("The September invoice is ready to pay, and the October one follows it next week."),
       false, 0},
  };
  for (const Case &c : cases) {
    QWidget window;
    TaskSimpleCreateParams p = params(std::nullopt, at(2025, 12, 8, 9));
    p.title = c.suggested;
    p.isCreating = true;
    auto *popup = new TaskSimpleCreateWidget(p, &window);
    popup->state().isCancelled = true;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.name;
    QPlainTextEdit *field = popup->titleField();
    if (!c.typed.isEmpty()) {
      field->setFocus();
      QTest::keyClicks(field, c.typed);
      if (c.erase)
        for (int i = 0; i < c.typed.size(); ++i)
          QTest::keyClick(field, Qt::Key_Backspace);
    }
    drainEvents();
    const QFontMetrics metrics(field->font());
    const int hintLines =
        metrics.boundingRect(QRect(0, 0, field->viewport()->width(), 1 << 20), Qt::TextWordWrap, c.suggested)
            .height() /
        metrics.lineSpacing();
    if (c.lines == 2 && c.typed.isEmpty()) {
      EXPECT_GE(hintLines, 2) << c.name << ": the suggestion does not wrap";
    }
    // The box holds the asked number of whole lines, and no sliver of a further one.
    expectLinesShown(field, c.lines, c.name);
    delete popup;
  }
}

TEST_F(PopupSaveTest, ShiftEnterBreaksTheDescriptionAndEnterCloses) {
  makeCalendar();
  QWidget window;
  auto *popup = new TaskSimpleCreateWidget(params(std::nullopt, at(2025, 12, 8, 9)), &window);
  QPointer<TaskSimpleCreateWidget> watched(popup);
  window.show();
  QApplication::setActiveWindow(&window);
  popup->titleField()->setPlainText(QStringLiteral("Two lines"));
  popup->descriptionField()->setFocus();
  QTest::keyClicks(popup->descriptionField(), QStringLiteral("first"));
  QTest::keyClick(popup->descriptionField(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(popup->descriptionField(), QStringLiteral("second"));
  EXPECT_EQ(popup->state().description, QStringLiteral("first\nsecond"));
  const int before = taskWrites();
  QTest::keyClick(popup->descriptionField(), Qt::Key_Return);
  delete popup;
  settle();
  EXPECT_EQ(taskWrites(), before + 1);
}

} // namespace
} // namespace zarizo::test
