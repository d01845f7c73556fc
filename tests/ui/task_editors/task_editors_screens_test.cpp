// Renders the task editors and the shared repeat, reminder and time editors,
// in both themes, to PNG files for review; and, under a real display with
// ZARIZO_SCREENSHOT_DIR set, the repeat editor in its popup dialog.
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/popup_dialog.h"
#include "features/task/presentation/widgets/mobile_task_edit_widget.h"
#include "features/task/presentation/widgets/task_color_picker_widget.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Builds a local-time value; leaving out the hour and minute means midnight, which the all-day
// cases rely on.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

// The rounded frame a popup menu or dialog gives its content.
class PanelFrame : public QWidget {
public:
  // The layout makes content a child of this frame, so the frame owns it from here on. The fixed
  // size wins over the content's own size hint, and with zero margins the content reaches the
  // frame's edge.
  PanelFrame(QWidget *content, QSize size, QWidget *parent) : QWidget(parent) {
    setFixedSize(size);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ThemeContext::outline(), 1));
    p.setBrush(ThemeContext::theme().menuTheme.background);
    // The half-pixel inset puts the 1-pixel pen on pixel centres: in a frame 320 wide the path
    // runs from 0.5 to 319.5, so the stroke fills columns 0 and 319 instead of blurring over two.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

QLabel *caption(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(ThemeContext::labelMedium().toFont(l->font()));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::surfaceTint());
  l->setPalette(pal);
  return l;
}

TaskEntity task(const QString &id, QDateTime start, QDateTime end, bool allDay = false) {
  TaskEntity t;
  t.id = id;
  t.storedTitle = QStringLiteral("Prepare the quarterly review");
  t.storedStartAt = start;
  t.storedEndAt = end;
  t.storedIsAllDay = allDay;
  t.doNotApplyDateOffset = true;
  t.storedBackgroundColor = Constants::taskColors()[8];
  return t;
}

// A test hangs its editors in row_ with column() and then calls save(), which sizes, shows and
// pictures screen_. googletest makes a new fixture object for each test, so widgets and clock are
// not carried over; the theme mode and the main context are global and are put back in TearDown.
class TaskEditorScreens : public ::testing::TestWithParam<Brightness> {
protected:
  // Runs once for both themes. The directory has to exist before save(), because QImage::save()
  // does not create it, and the fixed default locale keeps text formatted through it the same on
  // every machine.
  static void SetUpTestSuite() {
    ThemeContext::install();
    Popups::install();
    QDir().mkpath(test::screenDir(QStringLiteral("task_editors")));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  }
  // The mode is switched first because palettes copy the theme's colours when they are filled; a
  // colour read earlier would belong to the previous mode.
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<QWidget>();
    screen_->setAutoFillBackground(true);
    QPalette pal = screen_->palette();
    pal.setColor(QPalette::Window, ThemeContext::background());
    screen_->setPalette(pal);
    Utils::setMainContext(screen_.get());
    row_ = new QHBoxLayout(screen_.get());
    row_->setContentsMargins(24, 24, 24, 24);
    row_->setSpacing(24);
  }
  // The main context is a plain pointer to screen_, so it is cleared before the widget is
  // destroyed. Deleting screen_ also deletes row_ and the columns in it.
  void TearDown() override {
    Utils::setMainContext(nullptr);
    screen_.reset();
    Utils::setThemeMode(ThemeMode::system);
  }
  // Adds one captioned picture to the row. With a frame size the content is forced into a
  // PanelFrame of that size; without one it keeps the size its own hints ask for. Either way it
  // ends up owned by screen_.
  void column(const QString &title, QWidget *content, std::optional<QSize> frame = std::nullopt) {
    auto *col = new QVBoxLayout;
    col->addWidget(caption(title, screen_.get()));
    if (frame)
      col->addWidget(new PanelFrame(content, *frame, screen_.get()));
    else {
      content->setParent(screen_.get());
      col->addWidget(content);
    }
    // The stretch takes the spare height, so columns of different heights all start at the top.
    col->addStretch(1);
    row_->addLayout(col);
  }
  // Call after the last column(), since adjustSize() fits the screen to what the row holds at that
  // moment. The 600 ms of virtual time let timed changes run before the grab, and they leave the
  // clock within the minute 10:07. Saving "repeat-editor" in the dark theme gives
  // repeat-editor-dark.png.
  void save(const char *what) {
    screen_->adjustSize();
    screen_->show();
    clock_->advance(600);
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("task_editors")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The check is that the file could be written; the pixels are not compared with anything. The
    // path is printed on failure.
    EXPECT_TRUE(screen_->grab().toImage().save(name)) << name.toStdString();
  }
  // Takes the parameters by value, so the tab type can be changed here and the caller's copy stays
  // usable. rebuild() comes last so that the popup is built again with the English rule wording
  // set just before it.
  TaskSimpleCreateWidget *popup(TaskSimpleCreateParams p) {
    // The pictures show the popup; nothing is written when it goes.
    p.tabType = p.tabType == TabType::global ? TabType::global : TabType::home;
    auto *w = new TaskSimpleCreateWidget(std::move(p));
    w->state().isCancelled = true;
    w->state().rruleWording = RuleWordingEn::create();
    w->rebuild();
    return w;
  }
  // Monday, 8 December 2025, 10:07 local time, so anything drawn from the current time comes out
  // the same in each run. Declared before screen_, it is also destroyed after it.
  test::ScopedVirtualClock clock_{at(2025, 12, 8, 10, 7).toMSecsSinceEpoch()};
  std::unique_ptr<QWidget> screen_;
  QHBoxLayout *row_ = nullptr;
};

TEST_P(TaskEditorScreens, TaskPopups) {
  TaskSimpleCreateParams fresh;
  fresh.selectedDate = at(2025, 12, 8, 10, 7);
  fresh.title = QStringLiteral("Reply to Ada about the numbers");
  column(QStringLiteral("new (suggested title)"), popup(fresh));

  TaskSimpleCreateParams timed;
  // The task runs for 75 minutes and the clock's 10:07 falls inside it. Its day is a Monday, in
  // step with the BYDAY=MO rule set below.
  timed.task = task(QStringLiteral("t1"), at(2025, 12, 8, 9, 30), at(2025, 12, 8, 10, 45));
  timed.task->description = QStringLiteral("Numbers from finance, slides from Ben");
  timed.task->rrule =
      std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString("RRULE:FREQ=WEEKLY;BYDAY=MO"));
  timed.selectedDate = at(2025, 12, 8, 9, 30);
  column(QStringLiteral("timed, weekly"), popup(timed));

  TaskSimpleCreateParams twoDay;
  // Three and a half hours across midnight, so start and end fall on different dates.
  twoDay.task = task(QStringLiteral("t2"), at(2025, 12, 8, 22, 0), at(2025, 12, 9, 1, 30));
  twoDay.selectedDate = at(2025, 12, 8, 22, 0);
  twoDay.task->status = TaskStatus::done;
  column(QStringLiteral("over two days, done"), popup(twoDay));

  TaskSimpleCreateParams allDay;
  allDay.task = task(QStringLiteral("t3"), at(2025, 12, 8), at(2025, 12, 10), true);
  // Counted in minutes before the midnight that starts the day, 900 is 9:00 on the day before
  // (1440 - 540), and -540 is 9:00 on the day itself.
  allDay.task->reminders = makeSharedList<TaskEventReminder>(
      {TaskEventReminder{QStringLiteral("push"), 900}, TaskEventReminder{QStringLiteral("push"), -540}});
  allDay.selectedDate = at(2025, 12, 8);
  column(QStringLiteral("all-day, two reminders"), popup(allDay));

  // popup() worked on its own copy, so timed still holds the weekly task. The global tab type is
  // the one value popup() does not turn into home.
  TaskSimpleCreateParams commandBar = timed;
  commandBar.tabType = TabType::global;
  column(QStringLiteral("command bar"), popup(commandBar));
  save("task-popups");
}

TEST_P(TaskEditorScreens, FullTaskForm) {
  MobileTaskEditParams p;
  p.selectedDate = at(2025, 12, 8, 10, 7);
  p.titleHint = QStringLiteral("Answer the quarterly numbers");
  LinkedMailEntity mail;
  mail.title = QStringLiteral("Quarterly numbers");
  mail.fromName = QStringLiteral("Ada");
  p.linkedMail = mail;
  auto *form = new MobileTaskEditWidget(p);
  // The choices go through the form's state after it is built, so rebuild() has to follow them.
  // The second form gets its settings from its parameters alone.
  form->state().chooseReminder(TaskReminderOptionType::tenMinutesBefore);
  form->state().chooseRepeat(RecurrenceOptionType::weekdays);
  form->state().rruleWording = RuleWordingEn::create();
  form->rebuild();
  column(QStringLiteral("full form"), form, QSize(420, 600));
  MobileTaskEditParams allDay;
  allDay.selectedDate = at(2025, 12, 8);
  allDay.isAllDay = true;
  allDay.title = QStringLiteral("Offsite");
  auto *second = new MobileTaskEditWidget(allDay);
  column(QStringLiteral("full form, all-day"), second, QSize(420, 600));
  save("full-form");
}

TEST_P(TaskEditorScreens, RepeatEditor) {
  const QDateTime start = at(2025, 12, 9, 9);
  // A null rule becomes an empty optional, the case of an event that does not repeat yet. The
  // start, Tuesday 9 December 2025 at 9:00, matches each rule used below.
  const auto editor = [&](const char *rule) {
    return new CalendarRruleEditWidget(
        start, rule ? std::optional(RecurrenceRule::fromString(rule)) : std::nullopt, {});
  };
  column(QStringLiteral("daily (fresh)"), editor(nullptr), QSize(320, 360));
  // Weeks are skipped in pairs, so the five occurrences are 9, 11, 23 and 25 December and 6
  // January.
  column(QStringLiteral("weekly, every 2, count"), editor("RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=5;BYDAY=TU,TH"),
         QSize(320, 360));
  // December 2025 has Tuesdays on the 2nd and the 9th, so the start is itself the second Tuesday.
  column(QStringLiteral("monthly on 2nd Tue"), editor("RRULE:FREQ=MONTHLY;BYDAY=2TU"), QSize(320, 360));
  column(QStringLiteral("ends on date"),
         editor("RRULE:FREQ=YEARLY;UNTIL=20270101T080000Z;BYMONTHDAY=9;BYMONTH=12"), QSize(320, 360));
  save("repeat-editor");
}

TEST_P(TaskEditorScreens, ReminderEditorAndColourPicker) {
  column(QStringLiteral("reminder, timed (90 min)"),
         new CalendarReminderEditWidget(EventReminderEntity{QStringLiteral("popup"), 90}, false, {}),
         QSize(320, 360));
  // An all-day reminder counts back from midnight: six days are 8640 minutes, less 540 for 9:00 in
  // the morning, which gives 8100.
  column(QStringLiteral("reminder, all-day (6 days at 9:00)"),
         new CalendarReminderEditWidget(EventReminderEntity{QStringLiteral("email"), 8100}, true, {}),
         QSize(320, 360));
  auto *picker = new TaskColorPickerWidget(QColor::fromRgba(Constants::taskColors()[7]), {});
  // PanelFrame fixes its size, so the height is read from the picker's hint; otherwise the
  // swatches could be squeezed or leave a gap.
  column(QStringLiteral("colour picker (light blue)"), picker, QSize(180, picker->sizeHint().height()));
  save("reminder-editor-and-colours");
}

TEST_P(TaskEditorScreens, TimeFields) {
  // The first time is the field's value and repeats one of the two bounds passed after the flags:
  // the start here, the end in the two cases below, where the third argument is true.
  column(QStringLiteral("start 10:07"),
         new CalendarDesktopTimeFieldSimpleCreate(at(2025, 12, 8, 10, 7), false, false,
                                                  at(2025, 12, 8, 10, 7), at(2025, 12, 8, 11, 7), {}),
         QSize(160, 240));
  column(QStringLiteral("end, 20:00 start"),
         new CalendarDesktopTimeFieldSimpleCreate(at(2025, 12, 8, 21, 0), false, true, at(2025, 12, 8, 20, 0),
                                                  at(2025, 12, 8, 21, 0), {}),
         QSize(180, 240));
  column(QStringLiteral("end on the next day"),
         new CalendarDesktopTimeFieldSimpleCreate(at(2025, 12, 9, 1, 30), false, true, at(2025, 12, 8, 22, 0),
                                                  at(2025, 12, 9, 1, 30), {}),
         QSize(180, 240));
  save("time-fields");
}

// The lambda supplies the suffix of the test names, as in
// Themes/TaskEditorScreens.TimeFields/dark; without it googletest would number them.
INSTANTIATE_TEST_SUITE_P(Themes, TaskEditorScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

// The repeat editor as the popups open it: a popup dialog over a real
// window, with its frequency list open.
TEST(TaskEditorWindow, RepeatEditorInItsDialog) {
  // The check comes before any set-up, and GTEST_SKIP() returns from the test, so a run without a
  // display leaves no window or global state behind.
  const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
  if (dir.isEmpty() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
    GTEST_SKIP() << "set ZARIZO_SCREENSHOT_DIR and run under a display (xvfb-run)";
  ThemeContext::install();
  Popups::install();
  QDir().mkpath(dir);
  QWidget window;
  window.resize(900, 620);
  window.setAutoFillBackground(true);
  Utils::setMainContext(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Filled in by the builder lambda below, which captures it by reference. The widget itself is
  // handed over to the dialog.
  CalendarRruleEditWidget *editor = nullptr;
  PopupOptions options;
  options.size = QSizeF(320, 360);
  Utils::showPopupDialog(
      [&](PopupDialog *) -> QWidget * {
        editor = new CalendarRruleEditWidget(at(2025, 12, 9, 9),
                                             RecurrenceRule::fromString("RRULE:FREQ=WEEKLY;BYDAY=TU,FR"), {});
        return editor;
      },
      options);
  // This test has no virtual clock, so the waits are real time with the event loop running: once
  // for the dialog to open, once for the list.
  QTest::qWait(400);
  ASSERT_NE(editor, nullptr);
  editor->frequencyField()->open();
  QTest::qWait(400);
  const QString path = dir + QStringLiteral("/repeat-editor-window.png");
  // grabWindow() reads the window from the display, where QWidget::grab() would have the widgets
  // paint themselves again.
  EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(path)) << path.toStdString();
  // Closes what is still open, topmost first, until the layer is gone or has nothing more to pop.
  // This happens while the window below is still alive.
  while (OverlayLayer::main() && OverlayLayer::main()->maybePop()) {
  }
  test::drainEvents();
  // window is a local object, so the global pointer to it is cleared before the function ends.
  Utils::setMainContext(nullptr);
}

} // namespace
