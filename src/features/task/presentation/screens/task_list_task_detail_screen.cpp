/*
 * Shows one task in a side pane for editing and stores what changes. The constructor copies the
 * task into working fields, and most setters change those fields and then call edited(), which
 * rebuilds the controls below the text and starts a short save timer for a plain task. When the
 * timer ends, storeNow() compares the working fields with task_, the base of the last known stored
 * state, builds a new entity and writes it in a coroutine that can outlive the pane. A recurring
 * task is not saved on each edit: it waits for saveAndClose(), a duplicate or the user leaving the
 * tab. List updates come in through takeNewerCopy() and move the base, not the fields on show, and
 * they are held off while a store is unanswered.
 */
#include "features/task/presentation/screens/task_list_task_detail_screen.h"

#include "features/task/presentation/screens/task_quick_view.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/editor_dialogs.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "features/calendar/presentation/widgets/task_editor_dates.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/external_launch.h"
#include "features/task/application/task_action.h"
#include "features/task/application/task_controller_base.h"
#include "features/task/presentation/screens/task_quick_view.h"
#include "features/task/presentation/widgets/task_color_picker_widget.h"
#include "features/task/presentation/widgets/task_simple_create_state.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {

namespace {

ZarizoButton *iconButton(const ControlIcon &icon, const QString &name, const QString &tipText,
                         QWidget *parent) {
  ZarizoButtonStyle s;
  s.width = 28;
  s.height = 28;
  s.borderRadius = CornerRadii::circular(6);
  auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  b->setObjectName(name);
  b->setChild(new IconView(icon, 16, &ThemeContext::outlineVariant));
  ZarizoButtonOptions o;
  o.message = tipText;
  o.doNotConvertCase = true;
  b->setOptions(o);
  return b;
}

// The subkeys are further key sets for the same action, as Delete uses for meta+Delete beside
// meta+Backspace.
ZarizoButtonKeyboardShortcut shortcut(const QString &title, LogicalKeyList keys,
                                      QList<LogicalKeyList> subkeys = {}) {
  ZarizoButtonKeyboardShortcut s;
  s.title = title;
  s.keys = std::move(keys);
  s.subkeys = std::move(subkeys);
  return s;
}

// The pane's buttons act on the task tab only.
void bindShortcut(ZarizoButton *button, const QString &tipText, ZarizoButtonKeyboardShortcut s) {
  // Starts from the options the button already has, so settings not named here survive. The
  // shortcut list is replaced, not extended.
  ZarizoButtonOptions o = button->options().value_or(ZarizoButtonOptions{});
  o.message = tipText;
  o.doNotConvertCase = true;
  o.tabType = TabType::task;
  o.shortcuts = {std::move(s)};
  button->setOptions(o);
}

// The colour is read once, when the line is built, and copied into its palette.
QWidget *barDivider() {
  auto *line = new QWidget;
  line->setFixedSize(zoomedPx(1), zoomedPx(16));
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, ThemeContext::outline());
  line->setPalette(pal);
  return line;
}

// A small bordered button around a child (the quick actions of linked rows).
ZarizoButton *borderedButton(QWidget *child, const QString &name, const QString &tipText, QWidget *parent) {
  // Padding instead of a fixed size lets the button follow its child, which is a 14 px icon or
  // logo for the callers here.
  ZarizoButtonStyle s;
  s.padding = EdgeInsets::all(3);
  s.borderRadius = CornerRadii::circular(4);
  s.border = BorderSide{ThemeContext::outline(), 1};
  auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  b->setObjectName(name);
  b->setChild(child);
  ZarizoButtonOptions o;
  o.message = tipText;
  o.doNotConvertCase = true;
  b->setOptions(o);
  return b;
}

// An eye: the preview of a linked mail or message.
ControlIcon previewIcon() {
  // All sizes come from the target rectangle, so the eye scales with it. In a 20 by 20 rectangle
  // the pen is 2 wide, the eye is inset to 17.6 by 11.2 and the pupil is about 6.9 across. The pen
  // does not go below 1, which keeps small icons visible.
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            QPen pen(c, std::max(1.0, r.width() / 10.0));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            const QRectF in =
                r.adjusted(r.width() * 0.06, r.height() * 0.22, -r.width() * 0.06, -r.height() * 0.22);
            QPainterPath lid;
            lid.moveTo(in.left(), in.center().y());
            // A quadratic curve reaches half way to its control point. This one lies 0.95 of the
            // height above the centre line, so the lid peaks at 0.475 of the height, just inside
            // the rectangle. The lower lid mirrors it.
            lid.quadTo(in.center().x(), in.top() - in.height() * 0.45, in.right(), in.center().y());
            lid.quadTo(in.center().x(), in.bottom() + in.height() * 0.45, in.left(), in.center().y());
            p.drawPath(lid);
            p.setBrush(c);
            const double d = in.height() * 0.62;
            p.drawEllipse(QRectF(in.center().x() - d / 2, in.center().y() - d / 2, d, d));
          }};
}

ZarizoButton *quickViewButton(const QString &name, QWidget *parent) {
  return borderedButton(new IconView(previewIcon(), 14, &ThemeContext::onBackground), name,
                        QStringLiteral("Quick view"), parent);
}

} // namespace

// Accepts http and https addresses that name a host; the scheme is compared in lower case. A file:
// link fails on its scheme, and an https link without a host fails on the last test. Both linked
// rows ask this before they launch a link.
bool TaskListTaskDetailScreen::isOpenableLink(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// The working fields are filled first, then the widgets are built from them, and the change
// signals are connected last. Keep that order, as the body and the menus read the fields.
// listCopy_ is copied from the member because the parameter has already been moved from.
TaskListTaskDetailScreen::TaskListTaskDetailScreen(TaskEntity task, std::function<void()> onClose,
                                                   bool autofocusTitle, QWidget *parent)
    : QWidget(parent), task_(std::move(task)), listCopy_(task_), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("TaskListTaskDetailScreen"));
  const UserEntity user = taskActionServices().user();
  // A task without an id gets one here, once, so that repeated stores from this pane write to the
  // same id.
  taskId_ = task_.id ? *task_.id : newTaskId();
  titleText_ = task_.title().value_or(QString());
  descriptionText_ = task_.description;
  // The colour falls back from the task's own to the user's default and then to a fixed red, which
  // also covers a default that does not parse. A fallback is shown but not yet stored, which
  // isSameWithOriginalTask() counts as a difference.
  if (task_.storedBackgroundColor)
    color_ = QColor::fromRgba(*task_.storedBackgroundColor);
  else
    color_ = ColorX::fromHex(user.taskColorHex.value_or(QStringLiteral("#f44336")))
                 .value_or(QColor::fromRgba(0xFFF44336));
  isAllDay_ = isAllDayInitial_ = task_.isAllDay();
  isUnscheduled_ = task_.isUnscheduled();
  // The English wording is made in place (no load to wait for).
  if (ProviderContainer *c = currentContainer())
    rruleWording_ = c->read(ruleWordingEnProvider);
  if (task_.rrule)
    rrule_ = *task_.rrule;
  const QDateTime now = Clock::instance().now();
  startDate_ = task_.editedStartTime.value_or(TaskEditorDates::nextQuarter(now));
  endDate_ = task_.editedEndTime.value_or(isAllDay_ ? startDate_.addDays(1)
                                                    : startDate_.addSecs(60LL * defaultDurationMinutes()));
  // An all-day end arrives as the day after the last one, while the pane shows the last day
  // itself. A task from 3 May with its end on 6 May is shown as 3 to 5 May, and buildTask() adds
  // the day back. A missing end became start plus one day above, so it comes back to the start
  // day.
  if (isAllDay_ && endDate_.date() != startDate_.date())
    endDate_ = endDate_.addDays(-1);
  // These are the dates a change is measured against. storeNow() also passes them on as the
  // selected dates, which is how the occurrence of a series is found.
  initialStartDate_ = startDate_;
  initialEndDate_ = endDate_;
  // The saved pair remembers times of day for a switch from all-day back to timed. An all-day task
  // has no times to remember, so it gets the next quarter and the default duration.
  if (isAllDay_) {
    savedStartDate_ = TaskEditorDates::nextQuarter(now);
    savedEndDate_ = savedStartDate_.addSecs(60LL * defaultDurationMinutes());
  } else {
    savedStartDate_ = startDate_;
    savedEndDate_ = endDate_;
  }
  // A list that is present, even an empty one, is taken as the user's choice. The user's default
  // reminder applies only when the task has no list at all, with separate defaults for all-day and
  // timed tasks.
  if (task_.reminders) {
    reminders_ = fromTaskReminders(task_.reminders);
  } else {
    const TaskReminderOptionType type =
        (isAllDay_ ? user.defaultAllDayTaskReminderType : user.defaultTaskReminderType)
            .value_or(TaskReminderOptionType::none);
    if (type != TaskReminderOptionType::none)
      reminders_.append(EventReminderEntity{QStringLiteral("push"), TaskReminderOptionTypeX::minutes(type)});
  }

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  DetailPageOptions o;
  o.hideBackButton = true;
  auto *closeButton =
      iconButton(EditorIcons::close(), QStringLiteral("close"), QStringLiteral("Close"), nullptr);
  closeButton->setOnTap([this] { close(); });
  bindShortcut(closeButton, QStringLiteral("Close"),
               shortcut(QStringLiteral("Close"), {LogicalKeyboardKey::escape()}));
  colorSwatch_ = new QWidget;
  colorSwatch_->setFixedSize(zoomedPx(16), zoomedPx(16));
  colorSwatch_->setStyleSheet(
      QStringLiteral("background:%1;border-radius:%2px;").arg(color_.name()).arg(zoomedPx(4)));
  ZarizoButtonOptions colorTip;
  colorTip.message = sentenceCase(TaskColorName::name(color_));
  colorTip.doNotConvertCase = true;
  // The menu callbacks below reach the pane through this weak pointer and a queued call. The
  // change then runs after the menu's own handler has returned, and not at all if the pane is gone
  // by then.
  QPointer<TaskListTaskDetailScreen> guard(this);
  auto *colorButton = menuButton(
      colorSwatch_,
      [guard]() -> QWidget * {
        return new TaskColorPickerWidget(guard ? guard->color_ : QColor(), [guard](const QColor &c) {
          QMetaObject::invokeMethod(
              guard,
              [guard, c] {
                if (guard)
                  guard->setColor(c);
              },
              Qt::QueuedConnection);
        });
      },
      180, std::nullopt, nullptr, QStringLiteral("color"), {}, colorTip);
  ZarizoButtonOptions reminderTip;
  reminderTip.message = QStringLiteral("Add reminder");
  reminderTip.doNotConvertCase = true;
  auto *reminderButton = menuButton(
      new IconView(EditorIcons::bell(), 16, &ThemeContext::outlineVariant),
      [guard]() -> QWidget * {
        if (!guard)
          return new QWidget;
        SelectionWidget::Of<TaskReminderOptionType> of;
        of.items = guard->reminderMenuOptions();
        // None is not among the items from reminderMenuOptions(), so no entry matches the current
        // value: the menu adds reminders and does not show a selected one.
        of.current = TaskReminderOptionType::none;
        const bool allDay = guard->isAllDay_;
        of.getTitle = [allDay](const TaskReminderOptionType &o) {
          return TaskReminderOptionTypeX::getSelectionOptionTitle(o, allDay);
        };
        of.onSelect = [guard](const TaskReminderOptionType &o) {
          QMetaObject::invokeMethod(
              guard,
              [guard, o] {
                if (guard)
                  guard->addPresetReminder(o);
              },
              Qt::QueuedConnection);
        };
        return of.build();
      },
      284, std::nullopt, nullptr, QStringLiteral("addReminder"), {}, reminderTip);
  auto *duplicate =
      iconButton(EditorIcons::copy(), QStringLiteral("duplicate"), QStringLiteral("Duplicate"), nullptr);
  duplicate->setOnTap([this] { copy(); });
  bindShortcut(duplicate, QStringLiteral("Duplicate"),
               shortcut(QStringLiteral("Duplicate"),
                        {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QLatin1Char('d'))}));
  auto *remove =
      iconButton(EditorIcons::trash(), QStringLiteral("delete"), QStringLiteral("Delete"), nullptr);
  remove->setOnTap([this] { deleteTask(); });
  bindShortcut(remove, QStringLiteral("Delete"),
               shortcut(QStringLiteral("Delete"),
                        {LogicalKeyboardKey::meta(), LogicalKeyboardKey::backspace()},
                        {{LogicalKeyboardKey::meta(), LogicalKeyboardKey::deleteKey()}}));
  o.leadings = {closeButton, barDivider(), colorButton, reminderButton, barDivider(), duplicate, remove};
  auto *body = new QWidget;
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(zoomedPx(16), zoomedPx(12), zoomedPx(16), zoomedPx(12));
  column_->setSpacing(zoomedPx(10));
  title_ = textField(titleText_, QStringLiteral("Task title"), ThemeContext::titleMedium(), true, body);
  title_->setObjectName(QStringLiteral("title"));
  description_ = textField(descriptionText_.value_or(QString()), QStringLiteral("Description"),
                           ThemeContext::bodyMedium(), false, body);
  description_->setObjectName(QStringLiteral("description"));
  // Each field is two text lines high plus 12, so a line spacing of 20 gives 52. The event filter
  // is what gives the fields their Escape, Tab and Enter handling and the save on leaving.
  for (QPlainTextEdit *e : {title_, description_}) {
    e->setFixedHeight(QFontMetrics(e->font()).lineSpacing() * 2 + 12);
    e->installEventFilter(this);
    column_->addWidget(e);
  }
  // Connected after the fields got their first text, so that filling them does not count as an
  // edit. Connecting earlier would set isEdited_ on opening.
  connect(title_, &QPlainTextEdit::textChanged, this, [this] { setTitle(title_->toPlainText()); });
  connect(description_, &QPlainTextEdit::textChanged, this,
          [this] { setDescription(description_->toPlainText()); });
  for (const LinkedMailEntity &m : *task_.linkedMails)
    column_->addWidget(linkedMailRow(m, body));
  for (const LinkedMessageEntity &m : *task_.linkedMessages)
    column_->addWidget(linkedMessageRow(m, body));
  controls_ = new QWidget(body);
  column_->addWidget(controls_);
  column_->addStretch(1);
  o.child = body;
  outer->addWidget(new DetailPage(std::move(o), this));
  rebuildBody();
  // The focus request is queued so that it runs from the event loop, once the caller has finished
  // creating and placing the pane.
  if (autofocusTitle)
    QMetaObject::invokeMethod(
        title_,
        [f = QPointer<QPlainTextEdit>(title_)] {
          if (f)
            f->setFocus();
        },
        Qt::QueuedConnection);

  // Leaving the task tab stores what the pane still holds.
  tabSubscription_ = tabNotifier().listen([this](const TabType &, const TabType &next) {
    // This also starts the timer for a series, which edited() leaves alone. storeNow() then drops
    // the request if nothing was edited or the fields equal the base.
    if (next != TabType::task)
      save();
  });
}

TaskListTaskDetailScreen::~TaskListTaskDetailScreen() {
  // The pane goes when the user opens another task or closes it, often
  // within the moment a save waits for: what the user changed or typed is
  // stored now rather than dropped with the pane.
  const bool pending = saveTimer_.has_value();
  // The timer is stopped before the fields are read, and storeNow() is called directly in its
  // place. The coroutine it starts sees a null pane later and works from its own copies.
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
  saveTimer_.reset();
  // Typing starts no timer by itself, so unsaved text has to be found by comparing it with the
  // base. For a series, only a save that was already waiting is stored here.
  const bool typed = titleText_ != task_.title().value_or(QString()) || descriptionText_ != task_.description;
  if (pending || (typed && !task_.rrule))
    storeNow();
}

// Falls back to 60 minutes when the user has no default duration. It fills in missing ends,
// zero-length spans and starts that have to move before an earlier end.
int TaskListTaskDetailScreen::defaultDurationMinutes() const {
  return taskActionServices().user().taskDefaultDurationInMinutes.value_or(60);
}

// The common end of the setters that change more than text. With saves false the change is shown
// and marked but starts no timer. The test looks at task_.rrule, the stored base, and not at
// rrule_: a plain task that gets its first rule is therefore still saved at once, and from then on
// the pane treats it as a series.
void TaskListTaskDetailScreen::edited(bool saves) {
  isEdited_ = true;
  rebuildBody();
  if (saves && !task_.rrule)
    save();
}

void TaskListTaskDetailScreen::setTitle(const QString &text) {
  // storeNow() refuses an empty title, so a cleared field is stored under this text. The field
  // itself stays empty. No timer starts here: the text is stored when the field loses focus, when
  // the tab changes or when the pane goes.
  titleText_ = text.isEmpty() ? QStringLiteral("(No title)") : text;
  isEdited_ = true;
}

void TaskListTaskDetailScreen::setDescription(const QString &text) {
  // A cleared field gives an empty string, not an absent description, and isSameWithOriginalTask()
  // treats the two as different.
  descriptionText_ = text;
  isEdited_ = true;
}

// For an all-day task the picked day becomes the whole span, so a range of several days shrinks to
// one. A timed task moves and keeps its length: 10:00 to 11:30 with a new start of 14:00 ends at
// 15:30.
void TaskListTaskDetailScreen::setStartDateTime(const QDateTime &t) {
  if (isAllDay_) {
    startDate_ = endDate_ = t;
  } else {
    const qint64 length = startDate_.msecsTo(endDate_);
    startDate_ = t;
    endDate_ = t.addMSecs(length);
    savedStartDate_ = startDate_;
    savedEndDate_ = endDate_;
  }
  edited(true);
}

// An end before the start pulls the start along. An all-day task then covers just the picked day.
// A timed task starts one default duration earlier: 10:00 to 11:00 with its end set to 9:00
// becomes 8:00 to 9:00 at 60 minutes. An end equal to the start is accepted here and widened in
// buildTask().
void TaskListTaskDetailScreen::setEndDateTime(const QDateTime &t) {
  endDate_ = t;
  if (isAllDay_) {
    if (startDate_ > t)
      startDate_ = t;
  } else {
    if (startDate_ > t)
      startDate_ = t.addSecs(-60LL * defaultDurationMinutes());
    savedStartDate_ = startDate_;
    savedEndDate_ = endDate_;
  }
  edited(true);
}

void TaskListTaskDetailScreen::switchAllDay() {
  // Only the span changes: the task's own reminders stay as they are, so a
  // switch there and back loses none of them.
  isAllDay_ = !isAllDay_;
  if (isAllDay_) {
    const QDateTime s = startDate_.date().startOfDay();
    // An end before the start's day is raised to that day, so the all-day span cannot run
    // backwards.
    const QDateTime e = endDate_ < s ? s : endDate_;
    startDate_ = s;
    endDate_ = e.date().startOfDay();
  } else {
    // The days come from the current span and the times from the saved one. With saved times of
    // 14:00 and 15:00, an all-day span of 3 to 5 May turns into 3 May 14:00 to 5 May 15:00.
    startDate_ = QDateTime(startDate_.date(), savedStartDate_.time());
    endDate_ = QDateTime(endDate_.date(), savedEndDate_.time());
    savedStartDate_ = startDate_;
    savedEndDate_ = endDate_;
  }
  edited(true);
}

void TaskListTaskDetailScreen::setDate() {
  // The span is worked out from the current time, not from the dates held before they were
  // cleared.
  const TaskEditorDates::Span span =
      TaskEditorDates::setDateSpan(Clock::instance().now(), isAllDay_, defaultDurationMinutes());
  startDate_ = span.start;
  endDate_ = span.end;
  isUnscheduled_ = false;
  edited(true);
}

void TaskListTaskDetailScreen::clearDates() {
  // Only the flag changes. startDate_ and endDate_ keep their values, and buildTask() leaves them
  // out of the stored task while the flag is set.
  isUnscheduled_ = true;
  edited(true);
}

void TaskListTaskDetailScreen::setColor(const QColor &c) {
  color_ = c;
  // The swatch sits in the top bar, outside the part that rebuildBody() replaces, so it has to be
  // restyled here.
  if (colorSwatch_)
    colorSwatch_->setStyleSheet(
        QStringLiteral("background:%1;border-radius:%2px;").arg(color_.name()).arg(zoomedPx(4)));
  edited(true);
}

void TaskListTaskDetailScreen::chooseRepeatPreset(RecurrenceOptionType option) {
  // The custom entry sets no rule by itself: the rule arrives later through setRule(), once the
  // dialog reports one. Opening is queued so that the handler that made the choice returns first.
  if (option == RecurrenceOptionType::custom) {
    QMetaObject::invokeMethod(
        this, [this] { openCustomRepeat(); }, Qt::QueuedConnection);
    return;
  }
  setRule(RecurrenceOptionTypeX::getRecurrenceRule(option, startDate_));
}

void TaskListTaskDetailScreen::addPresetReminder(TaskReminderOptionType option) {
  if (option == TaskReminderOptionType::none)
    return;
  if (option == TaskReminderOptionType::custom) {
    QMetaObject::invokeMethod(
        this, [this] { openCustomReminder(); }, Qt::QueuedConnection);
    return;
  }
  const EventReminderEntity r{QStringLiteral("push"), TaskReminderOptionTypeX::minutes(option)};
  // When the reminder is refused nothing has changed, so the pane is not marked as edited and no
  // save starts.
  if (!appendReminderOnce(reminders_, r))
    return;
  edited(true);
}

void TaskListTaskDetailScreen::addCustomReminder(const EventReminderEntity &reminder) {
  if (!appendReminderOnce(reminders_, reminder))
    return;
  edited(false);
}

void TaskListTaskDetailScreen::removeReminder(int index) {
  // Removal arrives as a queued call with the index its row had when it was built. A second tap on
  // the last row can arrive after the list has shrunk, and is ignored here.
  if (index < 0 || index >= reminders_.size())
    return;
  reminders_.removeAt(index);
  edited(true);
}

std::vector<TaskReminderOptionType> TaskListTaskDetailScreen::reminderMenuOptions() const {
  using O = TaskReminderOptionType;
  // An all-day task is offered two fixed choices and no custom entry.
  if (isAllDay_)
    return {O::nineHoursAfter, O::fifteenHoursBefore};
  return {O::atTheStart,
          O::fiveMinutesBefore,
          O::tenMinutesBefore,
          O::thirtyMinutesBefore,
          O::hourBefore,
          O::dayBefore,
          O::custom};
}

// The matching preset depends on both the rule and the start date, so it is worked out on each
// call and not kept. A missing rule is passed as null.
RecurrenceOptionType TaskListTaskDetailScreen::recurrenceOptionType() const {
  return RecurrenceOptionTypeX::matching(rrule_ ? &*rrule_ : nullptr, startDate_);
}

// Without a rule, or without the wording needed to describe it, the chip keeps its plain label.
// Two presets use their menu title, and other rules are spelled out by toText().
QString TaskListTaskDetailScreen::repeatChipText() const {
  if (!rrule_ || !rruleWording_)
    return QStringLiteral("Repeat");
  const RecurrenceOptionType option = recurrenceOptionType();
  if (option == RecurrenceOptionType::annualy || option == RecurrenceOptionType::weekdays)
    return RecurrenceOptionTypeX::getSelectionOptionTitle(option, rruleWording_.get(), startDate_);
  return rrule_->toText(*rruleWording_);
}

void TaskListTaskDetailScreen::openCustomRepeat() {
  // The dialog gets the start date and rule through a callback, so it receives the values the pane
  // holds at the time it asks.
  openRepeatDialog(
      this,
      [this] {
        return RepeatDialogStart{startDate_, rrule_};
      },
      [this](const RecurrenceRule &rule) { setRule(rule); });
}

void TaskListTaskDetailScreen::openCustomReminder() {
  openReminderDialog(
      this, std::nullopt, [this] { return isAllDay_; },
      [this](const EventReminderEntity &reminder) { addCustomReminder(reminder); });
}

QWidget *TaskListTaskDetailScreen::linkedMailRow(const LinkedMailEntity &mail, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(QStringLiteral("linkedMail"));
  auto *l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(zoomedPx(8));
  const bool outlook = mail.type == MailEntityType::microsoft;
  const QString logo = outlook ? QStringLiteral("assets/logos/logo_outlook.png")
                               : QStringLiteral("assets/logos/logo_gmail.png");
  l->addWidget(new BrandLogoView(logo, 14, row));
  // The stretch gives the sender's name the width the buttons leave over, and a longer name is
  // cut.
  l->addWidget(elided(makeEditorLabel(mail.fromName, ThemeContext::onBackground(), false, row)), 1);
  auto *actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(zoomedPx(4));
  l->addLayout(actions);
  ZarizoButton *quick = quickViewButton(QStringLiteral("quickViewLinkedMail"), row);
  QPointer<QWidget> quickAnchor(quick);
  // The handler keeps its own copy of the mail, because task_ is replaced by later stores and list
  // updates. The weak anchor covers a button that is already gone.
  quick->setOnTap([mail, quickAnchor] {
    if (quickAnchor)
      TaskQuickView::openMail(mail, quickAnchor);
  });
  actions->addWidget(quick);
  auto *open = borderedButton(
      new BrandLogoView(logo, 14), QStringLiteral("openLinkedMail"),
      QStringLiteral("Open in ") + (outlook ? QStringLiteral("Outlook") : QStringLiteral("Gmail")), row);
  const std::optional<QString> link = mail.link;
  const QString host = mail.hostMail;
  // A missing or refused link launches nothing, but the tap is still reported to the recorder.
  open->setOnTap([link, host] {
    if (link && isOpenableLink(QUrl(*link)))
      Utils::launchUrlExternal(link);
    ContextSwitchRecorder::current().onOpenMail(host);
  });
  actions->addWidget(open);
  return row;
}

// Works like linkedMailRow(), but with all parts in one layout. The user and channel names are
// joined into a single label, so they are cut as one text when space is short.
QWidget *TaskListTaskDetailScreen::linkedMessageRow(const LinkedMessageEntity &message, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(QStringLiteral("linkedMessage"));
  auto *l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(zoomedPx(4));
  const QString logo = QStringLiteral("assets/logos/logo_slack.png");
  l->addWidget(new BrandLogoView(logo, 14, row));
  l->addSpacing(zoomedPx(4));
  l->addWidget(elided(makeEditorLabel(message.userName + QStringLiteral(" - ") + message.channelName,
                                      ThemeContext::onBackground(), false, row)),
               1);
  l->addSpacing(zoomedPx(4));
  ZarizoButton *quick = quickViewButton(QStringLiteral("quickViewLinkedMessage"), row);
  QPointer<QWidget> quickAnchor(quick);
  quick->setOnTap([message, quickAnchor] {
    if (quickAnchor)
      TaskQuickView::openMessage(message, quickAnchor);
  });
  l->addWidget(quick);
  l->addSpacing(zoomedPx(4));
  auto *open = borderedButton(new BrandLogoView(logo, 14), QStringLiteral("openLinkedMessage"),
                              QStringLiteral("Open in Slack"), row);
  const std::optional<QString> link = message.link;
  const QString team = message.teamId;
  // The link is tested as in the mail row, and the recorder is told the team id whether or not a
  // link was launched.
  open->setOnTap([link, team] {
    if (link && isOpenableLink(QUrl(*link)))
      Utils::launchUrlExternal(link);
    ContextSwitchRecorder::current().onOpenExternalMessageLink(team);
  });
  l->addWidget(open);
  return row;
}

// An empty rule takes the repeat away. For a plain task the first rule is saved at once, while a
// later change to it waits like other changes to a series.
void TaskListTaskDetailScreen::setRule(std::optional<RecurrenceRule> rule) {
  rrule_ = std::move(rule);
  edited(true);
}

// Moves the base to the list's version of this task without touching what the user sees or has
// typed. Copies, deleted tasks and tasks with another id are ignored.
void TaskListTaskDetailScreen::takeNewerCopy(const TaskEntity &task) {
  if (isCopy_ || deleted_ || !task.id || *task.id != taskId_)
    return;
  // Recorded before the checks below, so that even a version that cannot become the base now is
  // there for storeRefused() to fall back on.
  listCopy_ = task;
  if (task == task_)
    return;
  // The list learns of a store only once it is answered: until then it
  // publishes the copy from before it, which must not become the base (a
  // change put back meanwhile would look like no change and be dropped).
  if (*storesOnTheirWay_ > 0)
    return;
  // A series is listed once per occurrence and stored only when the pane
  // closes: its pane keeps the occurrence it was opened on.
  if (task_.rrule || task.rrule)
    return;
  task_ = task;
  // The initial dates and the all-day flag belong to the base and have to move with it. Left
  // behind, they would make unchanged dates look edited, or edited ones look unchanged. A copy
  // without a start leaves the initial dates as they were.
  isAllDayInitial_ = task_.isAllDay();
  if (task_.editedStartTime) {
    initialStartDate_ = *task_.editedStartTime;
    initialEndDate_ = task_.editedEndTime.value_or(
        isAllDayInitial_ ? initialStartDate_.addDays(1)
                         : initialStartDate_.addSecs(60LL * defaultDurationMinutes()));
    // Shown with its last day, as at opening.
    if (isAllDayInitial_ && initialEndDate_.date() != initialStartDate_.date())
      initialEndDate_ = initialEndDate_.addDays(-1);
  }
}

// Compares the working fields with the base. It decides whether storeNow() writes anything and
// whether a series shows its save button.
bool TaskListTaskDetailScreen::isSameWithOriginalTask() const {
  if (titleText_ != task_.title().value_or(QString()) || descriptionText_ != task_.description)
    return false;
  // Missing reminders, like a missing colour below, count as a difference because the pane may be
  // showing defaults that the task does not hold. storeNow() also asks for isEdited_, so merely
  // opening such a task does not store it.
  if (!task_.reminders)
    return false;
  if (reminders_ != fromTaskReminders(task_.reminders))
    return false;
  if (!task_.storedBackgroundColor || color_.rgba() != *task_.storedBackgroundColor)
    return false;
  // Both sides are in the pane's form, where an all-day end is the last day, so they can be
  // compared directly.
  if (startDate_ != initialStartDate_ || endDate_ != initialEndDate_)
    return false;
  // Rules are compared by content, not by pointer, and two missing rules are equal.
  const bool sameRule = (!rrule_ && !task_.rrule) || (rrule_ && task_.rrule && *rrule_ == *task_.rrule);
  return sameRule && isUnscheduled_ == task_.isUnscheduled() && isAllDay_ == isAllDayInitial_;
}

TaskEntity TaskListTaskDetailScreen::buildTask() const {
  const UserEntity user = taskActionServices().user();
  // A copy of the task: what the pane does not edit (excluded dates, the
  // series id, the linked event, the update time) stays as it was.
  TaskEntity t = task_;
  t.id = taskId_;
  // Without a signed-in user id the owner stays as it was, so it is not overwritten with an empty
  // one.
  if (!user.id.isEmpty())
    t.ownerId = user.id;
  t.storedTitle = titleText_;
  t.description = descriptionText_;
  t.storedIsAllDay = isAllDay_;
  t.rrule = rrule_ ? std::make_shared<const RecurrenceRule>(*rrule_) : nullptr;
  // A copy has to stand alone: its ties to the series, the excluded dates and the linked event are
  // dropped, and it gets its own creation time. copy() has already put a new id in taskId_. Linked
  // mails and messages stay.
  if (isCopy_) {
    t.recurringTaskId.reset();
    t.editedRecurrenceTaskIds.reset();
    t.excludedRecurrenceDate = makeSharedList(std::vector<QDateTime>{});
    t.linkedEvent.reset();
    t.updatedAt.reset();
    t.createdAt = Clock::instance().now();
  }
  const QList<TaskEventReminder> own = toTaskReminders(reminders_);
  t.reminders = makeSharedList(std::vector<TaskEventReminder>(own.begin(), own.end()));
  // Stored as the same packed value that the constructor reads and isSameWithOriginalTask()
  // compares, so an unchanged colour survives the round trip.
  t.storedBackgroundColor = color_.rgba();
  // An unscheduled task is one stored without a start and an end, whatever dates the pane still
  // holds.
  if (isUnscheduled_) {
    t.storedStartAt.reset();
    t.storedEndAt.reset();
    t.recurrenceEndAt = TaskEditorDates::farFuture();
  } else {
    t.storedStartAt = startDate_;
    // Turns the shown span into the stored one, the reverse of the constructor. All-day 3 to 5 May
    // is stored with its end on 6 May, and a single day 3 May with its end on 4 May. A timed span
    // of zero length gets the default duration, so 10:00 to 10:00 ends at 11:00 with 60 minutes.
    if (startDate_ == endDate_)
      t.storedEndAt = isAllDay_ ? startDate_.addDays(1) : startDate_.addSecs(60LL * defaultDurationMinutes());
    else
      t.storedEndAt = isAllDay_ ? endDate_.addDays(1) : endDate_;
    t.recurrenceEndAt = TaskEditorDates::recurrenceEnd(rrule_ ? &*rrule_ : nullptr, startDate_, endDate_);
  }
  // The pane reads the edited dates on opening but writes the stored ones above. Clearing the
  // edited ones leaves a single span in the entity.
  t.editedStartTime.reset();
  t.editedEndTime.reset();
  t.doNotApplyDateOffset = true;
  return t;
}

void TaskListTaskDetailScreen::save() {
  // Nothing is stored after a delete: a late save would bring the task back.
  if (deleted_)
    return;
  // Each call restarts the timer, so a burst of changes leads to one store after the last of them.
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
  std::weak_ptr<int> alive = alive_;
  saveTimer_ = Clock::instance().startTimer(50, this, [this, alive] {
    if (alive.expired())
      return;
    // Cleared before the store, because a set saveTimer_ means that a save is still waiting. The
    // destructor and saveAndClose() rely on that.
    saveTimer_.reset();
    storeNow();
  });
}

// Returns true when a write has been started, not when it has succeeded. Nothing is written after
// a delete, without an edit, with an empty title or when the fields equal the base. A copy is
// written even when it equals its source, since it goes to a new id. With closeWhenStored the pane
// closes once the write succeeds.
bool TaskListTaskDetailScreen::storeNow(bool closeWhenStored) {
  if (deleted_ || (isSameWithOriginalTask() && !isCopy_) || !isEdited_ || titleText_.isEmpty())
    return false;
  // Kept so that storeRefused() can put a series back on its earlier base if the write fails.
  const TaskEntity before = task_;
  const TaskEntity next = buildTask();
  TaskUpsertOptions options;
  // A copy has no earlier version, so it is handed over without an original.
  if (!isCopy_)
    options.originalTask = task_;
  // These describe the task as it was before this edit, so they have to be read before the initial
  // dates are overwritten below. The all-day end goes back to its stored form, one day after the
  // last day shown.
  options.selectedStartDate = initialStartDate_;
  options.selectedEndDate = isAllDayInitial_ ? initialEndDate_.addDays(1) : initialEndDate_;
  // What is stored now is the base of the next change, also before the
  // list's copy catches up: a change put back at once is then stored too.
  // Its dates and all-day flag are that base as well (a series keeps the
  // occurrence it was opened on, which finds it).
  if (!isCopy_) {
    task_ = next;
    if (!next.rrule) {
      initialStartDate_ = startDate_;
      initialEndDate_ = endDate_;
      isAllDayInitial_ = isAllDay_;
    }
  }
  // The write outlives the pane: it holds its own copies.
  ++*storesOnTheirWay_;
  // The lambda captures nothing and takes its values as parameters on purpose. Parameters are
  // copied into the coroutine's own frame, while captures would be destroyed with the temporary
  // lambda at the end of this statement, with the write still suspended.
  [](TaskEntity next, TaskUpsertOptions options, std::shared_ptr<int> onTheirWay,
     QPointer<TaskListTaskDetailScreen> pane, TaskEntity before, bool closeWhenStored) -> QCoro::Task<void> {
    const bool stored =
        co_await TaskAction::upsertTask(CalendarTaskEditSourceType::drag, TabType::task, next, options);
    // Counted down before the result is handled, because storeRefused() goes through
    // takeNewerCopy(), which does nothing while a store is still counted. The counter is shared,
    // so this works after the pane is gone.
    --*onTheirWay;
    if (stored && closeWhenStored && pane) {
      // The close may delete the pane: it is run from a copy.
      const std::function<void()> close = pane->onClose_;
      if (close)
        close();
    } else if (!stored && pane && *onTheirWay == 0) {
      // Reached when no other store is waiting. If an earlier store fails while a later one is on
      // its way, the base is left alone and the later one decides.
      pane->storeRefused(before);
    }
    ContextSwitchRecorder::current().onTaskAction();
  }(next, options, storesOnTheirWay_, QPointer<TaskListTaskDetailScreen>(this), before, closeWhenStored);
  return true;
}

void TaskListTaskDetailScreen::storeRefused(const TaskEntity &before) {
  // What failed (or what the user chose not to store) is not the base of
  // the next change. A series keeps the occurrence it was opened on and
  // takes no list copy, so its base is put back directly.
  if (task_.rrule || before.rrule) {
    task_ = before;
    // The save button depends on the difference between the fields and the base, so with the old
    // base back the body has to be built again to show it.
    rebuildBody();
    return;
  }
  // The argument is a fresh copy because takeNewerCopy() assigns its parameter to listCopy_;
  // passing the member itself would make it both source and target. The user's fields stay, so the
  // refused change can be stored with the next edit.
  takeNewerCopy(TaskEntity(listCopy_));
}

// The waiting timer is dropped because the store is made right here; otherwise it could fire a
// second one.
void TaskListTaskDetailScreen::saveAndClose() {
  if (saveTimer_) {
    Clock::instance().cancelTimer(*saveTimer_);
    saveTimer_.reset();
  }
  // When a write was started, the coroutine closes the pane on success, and a refused write leaves
  // it open with the user's changes. When there was nothing to write, the pane closes at once.
  if (!storeNow(true) && onClose_) {
    const std::function<void()> close = onClose_;
    close();
  }
}

// The copy takes the fields as they stand, unsaved edits included. isEdited_ is set by hand
// because storeNow() would otherwise refuse a task nobody has changed. The save is asked for
// directly, so it also happens for a series.
void TaskListTaskDetailScreen::copy() {
  taskId_ = newTaskId();
  isEdited_ = true;
  isCopy_ = true;
  save();
}

void TaskListTaskDetailScreen::deleteTask() {
  if (saveTimer_) {
    Clock::instance().cancelTimer(*saveTimer_);
    saveTimer_.reset();
  }
  // Set before the delete starts, with the timer already stopped, so that neither save() nor the
  // destructor can write the task again while the delete is running.
  deleted_ = true;
  [](TaskEntity task) -> QCoro::Task<void> {
    co_await TaskAction::deleteTask(CalendarTaskEditSourceType::addTaskTop, TabType::task, task);
    ContextSwitchRecorder::current().onTaskAction();
  }(task_);
}

// A plain task closes at once, and the destructor stores any text or save still waiting. A series
// has no such saving along the way, so it is stored first and closed after the answer.
void TaskListTaskDetailScreen::close() {
  if (!task_.rrule) {
    if (onClose_)
      onClose_();
    return;
  }
  saveAndClose();
}

bool TaskListTaskDetailScreen::eventFilter(QObject *watched, QEvent *event) {
  auto *field = qobject_cast<QPlainTextEdit *>(watched);
  if (field && (field == title_ || field == description_)) {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      // The keypad flag is left out of the mask, so Enter on the number pad counts as a key
      // without modifiers.
      const auto held =
          key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
      // Escape only takes the focus out of the field. The event is consumed, so it does not travel
      // on to the field's parents.
      if (held == Qt::NoModifier && key->key() == Qt::Key_Escape) {
        field->clearFocus();
        return true;
      }
      // Tab moves to the next control and does not insert a tab character. Backtab is accepted
      // with modifiers because it normally arrives with Shift held.
      if ((held == Qt::NoModifier && key->key() == Qt::Key_Tab) || key->key() == Qt::Key_Backtab) {
        focusNextPrevChild(key->key() == Qt::Key_Tab);
        return true;
      }
      // The title ends on Enter. Enter in the description, or with a modifier held, goes on to the
      // field as usual.
      if (held == Qt::NoModifier && field == title_ &&
          (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        field->clearFocus();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Typed text is stored when its field is left.
      const bool changed = field == title_ ? titleText_ != task_.title().value_or(QString())
                                           : descriptionText_ != task_.description;
      // Only the field being left is compared with the base. Clearing the focus on Escape or Enter
      // also ends up here, so those keys store the text of a plain task too.
      if (changed && !task_.rrule)
        save();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Walks the controls in reading order, which it works out from their positions on each call. The
// order of creation would not do, because rebuildBody() keeps replacing part of the pane. The
// focus wraps around inside the pane.
bool TaskListTaskDetailScreen::focusNextPrevChild(bool next) {
  std::vector<QWidget *> stops;
  for (QWidget *w : findChildren<QWidget *>())
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(this) && w->isEnabled() &&
        !w->focusProxy())
      stops.push_back(w);
  if (stops.empty())
    return QWidget::focusNextPrevChild(next);
  // Sorts by the top edge first and then by the left one, so controls in one row are visited from
  // left to right when their tops line up. Equal positions keep the order in which they were
  // found.
  const auto place = [this](const QWidget *w) {
    const QPoint at = w->mapTo(this, QPoint(0, 0));
    return std::pair(at.y(), at.x());
  };
  std::stable_sort(stops.begin(), stops.end(),
                   [&place](const QWidget *a, const QWidget *b) { return place(a) < place(b); });
  QWidget *focused = QApplication::focusWidget();
  const auto at = std::find(stops.begin(), stops.end(), focused);
  const int count = static_cast<int>(stops.size());
  int index = 0;
  // Adding count - 1 steps back without going negative: with 4 stops, Shift+Tab on stop 0 gives (0
  // + 3) % 4 = 3. When the focus is on none of the stops, Tab goes to the first and Shift+Tab to
  // the last.
  if (at != stops.end())
    index = (static_cast<int>(at - stops.begin()) + (next ? 1 : count - 1)) % count;
  else if (!next)
    index = count - 1;
  stops[std::size_t(index)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void TaskListTaskDetailScreen::rebuildBody() {
  // A list opened from a button of the body (a time being typed) closes
  // with its button: the new body waits for it to close.
  if (ContextMenu *open = controls_ ? ContextMenu::openFromInside(controls_) : nullptr) {
    // The flag keeps it to one connection, so several changes while the list is open lead to a
    // single rebuild, which reads the fields as they are by then.
    if (!bodyWaits_) {
      bodyWaits_ = true;
      connect(open, &OverlayRoute::finished, this, [this] {
        bodyWaits_ = false;
        QMetaObject::invokeMethod(
            this, [this] { rebuildBody(); }, Qt::QueuedConnection);
      });
    }
    return;
  }
  // Built without a parent and off screen; replaceWidget() below puts it into the pane once it is
  // complete.
  auto *next = new QWidget;
  auto *rows = new QVBoxLayout(next);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(zoomedPx(8));
  QPointer<TaskListTaskDetailScreen> self(this);
  // Handlers in the body change the pane through this helper. An edit replaces the body, including
  // the button whose handler is running, so the edit is queued until that handler has returned. It
  // is dropped if the pane has gone.
  const auto later = [self](std::function<void(TaskListTaskDetailScreen &)> fn) {
    QMetaObject::invokeMethod(
        self,
        [self, fn] {
          if (self)
            fn(*self);
        },
        Qt::QueuedConnection);
  };
  auto *dates = new QHBoxLayout;
  dates->setSpacing(zoomedPx(6));
  if (isUnscheduled_) {
    auto *set = textButton(QStringLiteral("Set date"), next, QStringLiteral("setDate"));
    set->setOnTap([later] { later([](TaskListTaskDetailScreen &s) { s.setDate(); }); });
    dates->addWidget(set);
  } else {
    // The returned function builds the panel when the menu opens, so it shows the dates of that
    // moment and not those from when the body was built.
    const auto datePanel = [self, later](bool start) {
      return [self, later, start]() -> QWidget * {
        InlineDateTimePicker::Options o;
        o.type = InlineDateTimePickerType::date;
        if (self)
          o.value = start ? self->startDate_ : self->endDate_;
        o.onChanged = [later, start](const QDateTime &picked) {
          later([picked, start](TaskListTaskDetailScreen &s) {
            // Only the day is taken from the picker. A start of 3 May 14:30 with 7 May picked
            // becomes 7 May 14:30, while an all-day task gets midnight.
            const QDateTime old = start ? s.startDate_ : s.endDate_;
            const QDateTime value(picked.date(), s.isAllDay_ ? QTime(0, 0) : old.time());
            start ? s.setStartDateTime(value) : s.setEndDateTime(value);
          });
        };
        return new InlineDateTimePicker(std::move(o));
      };
    };
    // The flag here means the end, whereas the one of datePanel means the start: datePanel(true)
    // and timePanel(false) both edit the start.
    const auto timePanel = [self, later](bool end) {
      return [self, later, end]() -> QWidget * {
        if (!self)
          return new QWidget;
        return new CalendarDesktopTimeFieldSimpleCreate(end ? self->endDate_ : self->startDate_,
                                                        self->isAllDay_, end, self->startDate_,
                                                        self->endDate_, [later, end](const QDateTime &v) {
                                                          later([v, end](TaskListTaskDetailScreen &s) {
                                                            end ? s.setEndDateTime(v) : s.setStartDateTime(v);
                                                          });
                                                        });
      };
    };
    const auto label = [next](const QString &t) {
      return makeEditorLabel(t, ThemeContext::onBackground(), false, next);
    };
    dates->addWidget(menuButton(label(EventEntity::getDateForEditSimple(startDate_)), datePanel(true), 296,
                                300, next, QStringLiteral("startDate")));
    // The start date's small remove button: the task becomes unscheduled.
    auto *clear =
        iconButton(EditorIcons::close(), QStringLiteral("clearDates"), QStringLiteral("Clear dates"), next);
    clear->setOnTap([later] { later([](TaskListTaskDetailScreen &s) { s.clearDates(); }); });
    dates->addWidget(clear);
    if (!isAllDay_)
      dates->addWidget(menuButton(label(EventEntity::getTimeForEdit(startDate_)), timePanel(false), 160, 240,
                                  next, QStringLiteral("startTime")));
    dates->addWidget(makeEditorLabel(QStringLiteral("to"), ThemeContext::outlineVariant(), false, next));
    // A timed task within one day shows its date once, as date, time, to, time. The second date
    // appears when the span crosses into another day, and for all-day tasks, which have no times
    // to show.
    if (isAllDay_ || endDate_.date() != startDate_.date())
      dates->addWidget(menuButton(label(EventEntity::getDateForEditSimple(endDate_)), datePanel(false), 296,
                                  300, next, QStringLiteral("endDate")));
    if (!isAllDay_)
      dates->addWidget(menuButton(label(EventEntity::getTimeForEdit(endDate_)), timePanel(true), 160, 240,
                                  next, QStringLiteral("endTime")));
  }
  dates->addStretch(1);
  rows->addLayout(dates);
  // The date and time buttons are the pane's keyboard stops after its text.
  for (const char *name : {"startDate", "startTime", "endDate", "endTime"})
    if (auto *menu = next->findChild<PopupMenu *>(QLatin1String(name)))
      menu->button()->setFocusPolicy(Qt::TabFocus);

  auto *chips = new QHBoxLayout;
  chips->setSpacing(zoomedPx(6));
  if (!isUnscheduled_) {
    auto *allDay = static_cast<ZarizoButton *>(
        chip(QStringLiteral("All day"), isAllDay_, next, QStringLiteral("allDay")));
    allDay->setOnTap([later] { later([](TaskListTaskDetailScreen &s) { s.switchAllDay(); }); });
    chips->addWidget(allDay);
  }
  if (!isUnscheduled_) {
    // The chip is filled when it can describe the rule. Without the wording its text falls back to
    // the plain label, and the look follows the text.
    const bool repeatOn = rrule_ && rruleWording_;
    // As wide as its text up to a limit; a longer rule text is cut.
    auto *repeatLabel =
        elidedUpTo(makeEditorLabel(repeatChipText(),
                                   repeatOn ? ThemeContext::onPrimary() : ThemeContext::outlineVariant()),
                   zoomedPx(150));
    repeatLabel->setObjectName(QStringLiteral("chipLabel"));
    ZarizoButtonStyle repeatStyle;
    repeatStyle.padding = EdgeInsets{10, 4, 10, 4};
    repeatStyle.borderRadius = CornerRadii::circular(6);
    repeatStyle.backgroundColor = repeatOn ? ThemeContext::primary() : QColor(Qt::transparent);
    if (!repeatOn)
      repeatStyle.border = BorderSide{ThemeContext::outline(), 1};
    repeatStyle.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    auto *repeat = menuButton(
        repeatLabel,
        [self, later]() -> QWidget * {
          if (!self)
            return new QWidget;
          SelectionWidget::Of<RecurrenceOptionType> of;
          of.items.assign(allRecurrenceOptionTypes.begin(), allRecurrenceOptionTypes.end());
          of.current = self->recurrenceOptionType();
          // The wording and the start date are copied when the menu opens, so its titles do not
          // reach into the pane afterwards.
          const auto wording = self->rruleWording_;
          const QDateTime start = self->startDate_;
          of.getTitle = [wording, start](const RecurrenceOptionType &o) {
            return RecurrenceOptionTypeX::getSelectionOptionTitle(o, wording.get(), start);
          };
          of.onSelect = [later](const RecurrenceOptionType &o) {
            later([o](TaskListTaskDetailScreen &s) { s.chooseRepeatPreset(o); });
          };
          return of.build();
        },
        284, std::nullopt, next, QStringLiteral("repeat"), repeatStyle);
    repeat->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the chip become narrower than its text, so that a long rule does not force the pane to
    // stay wide.
    repeat->setMinimumWidth(0);
    chips->addWidget(repeat);
  }
  chips->addStretch(1);
  rows->addLayout(chips);

  if (!reminders_.isEmpty()) {
    auto *block = new QHBoxLayout;
    block->setSpacing(zoomedPx(8));
    block->addWidget(new IconView(EditorIcons::bell(), 16, &ThemeContext::outlineVariant, next), 0,
                     Qt::AlignTop);
    auto *list = new QVBoxLayout;
    list->setSpacing(zoomedPx(8));
    for (int i = 0; i < reminders_.size(); ++i) {
      auto *chipRow = new QWidget(next);
      chipRow->setObjectName(QStringLiteral("reminder%1").arg(i));
      chipRow->setFixedHeight(zoomedPx(24));
      auto *rowLayout = new QHBoxLayout(chipRow);
      rowLayout->setContentsMargins(zoomedPx(8), 0, zoomedPx(2), 0);
      rowLayout->setSpacing(zoomedPx(4));
      // A reminder without minutes is described as 0 minutes. The text also depends on the all-day
      // flag, so switching it changes the wording of reminders that are otherwise untouched.
      auto *text = makeEditorLabel(getReminderString(isAllDay_, reminders_[i].minutes.value_or(0)),
                                   ThemeContext::onBackground(), false, chipRow);
      text->setObjectName(QStringLiteral("reminderLabel"));
      rowLayout->addWidget(text);
      ZarizoButtonStyle x;
      x.width = 18;
      x.height = 18;
      x.borderRadius = CornerRadii::circular(4);
      auto *removeButton = new ZarizoButton(x, ZarizoButtonAnimationType::scaleAndOpacity, chipRow);
      removeButton->setObjectName(QStringLiteral("removeReminder"));
      removeButton->setChild(new IconView(EditorIcons::close(), 12, &ThemeContext::outlineVariant));
      // The row carries its index, which stays right because a change to the list rebuilds the
      // rows. removeReminder() checks it again for taps that arrive late.
      removeButton->setOnTap(
          [later, i] { later([i](TaskListTaskDetailScreen &s) { s.removeReminder(i); }); });
      rowLayout->addWidget(removeButton);
      auto *line = new QHBoxLayout;
      line->addWidget(chipRow);
      line->addStretch(1);
      list->addLayout(line);
    }
    block->addLayout(list, 1);
    rows->addLayout(block);
  }

  // Tested while the body is built, which is enough because edited() rebuilds after each change:
  // the button comes with a difference from the base and goes when the change is put back.
  if (task_.rrule && !isSameWithOriginalTask()) {
    auto *saveAll =
        textButton(QStringLiteral("Save recurring changes"), next, QStringLiteral("saveRecurring"));
    ZarizoButtonOptions so = saveAll->options().value_or(ZarizoButtonOptions{});
    so.shortcuts = {shortcut(QString(), {LogicalKeyboardKey::meta(), LogicalKeyboardKey::enter()})};
    saveAll->setOptions(so);
    saveAll->setOnTap([later] { later([](TaskListTaskDetailScreen &s) { s.saveAndClose(); }); });
    auto *line = new QHBoxLayout;
    line->addWidget(saveAll);
    line->addStretch(1);
    rows->addLayout(line);
  }

  // The keyboard stays on the control it was on: its new copy takes it
  // before the old body goes, which would hand it to the window's first
  // control.
  QString keyboardOn;
  // Climbs from the focused widget to the nearest one with an object name, stopping at the body.
  // The name is what finds the same control in the new body, so names have to stay the same from
  // one build to the next.
  if (QWidget *focused = QApplication::focusWidget(); focused && controls_->isAncestorOf(focused))
    for (QWidget *w = focused; w && w != controls_ && keyboardOn.isEmpty(); w = w->parentWidget())
      keyboardOn = w->objectName();
  column_->replaceWidget(controls_, next);
  next->show();
  if (QWidget *again = keyboardOn.isEmpty() ? nullptr : next->findChild<QWidget *>(keyboardOn)) {
    // The named widget can be a wrapper that takes no keyboard focus, such as a menu around its
    // button. The first child that accepts Tab is used then.
    QWidget *stop = again;
    if ((stop->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
      for (QWidget *w : again->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
          stop = w;
          break;
        }
    stop->setFocus(Qt::OtherFocusReason);
  }
  // The old body is hidden at once but deleted later from the event loop, since a call from one of
  // its own widgets may still be on the stack.
  controls_->hide();
  controls_->deleteLater();
  controls_ = next;
}

} // namespace zarizo

#include "moc_task_list_task_detail_screen.cpp"
