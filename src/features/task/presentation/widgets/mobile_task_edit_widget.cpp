/*
 * A form for creating a task, split into a state object that holds the values and their rules and
 * a widget that draws them. The title and description fields are built once and write into the
 * state as the user types. The date, reminder and colour rows live in a separate body: their
 * controls change the state and then queue rebuild(), which draws a new body from it and swaps it
 * in. Saving turns the state into a TaskSaveRequest, awaits the task action and closes the open
 * overlays on success. A failed write leaves the form and its state in place.
 */
#include "features/task/presentation/widgets/mobile_task_edit_widget.h"

#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/editor_dialogs.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "features/calendar/presentation/widgets/task_editor_dates.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/linked_sections/linked_message_mail_section.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/task_controller_base.h"
#include "features/task/presentation/widgets/task_color_picker_widget.h"
#include "features/task/presentation/widgets/task_simple_create_state.h"
#include "platform/async/clock.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

// The order matters: the all-day flag decides the default end and the default reminders, and the
// span must be placed on the selected date before it is copied into the initial and saved pairs.
// With no dates given, a timed task starts at nextQuarter(now) and ends 60 minutes later unless
// the user has another default duration.
MobileTaskEditState::MobileTaskEditState(MobileTaskEditParams params, UserEntity user, QDateTime now,
                                         std::shared_ptr<const RuleWording> wording)
    : params_(std::move(params)), user_(std::move(user)), now_(std::move(now)) {
  using namespace TaskEditorDates;
  titleHint = params_.titleHint;
  taskId = newTaskId();
  rruleWording = std::move(wording);
  isAllDay = isAllDayInitial = params_.isAllDay.value_or(false);
  startDate = params_.startDate.value_or(nextQuarter(now_));
  endDate = params_.endDate.value_or(isAllDay ? startDate.addDays(1)
                                              : startDate.addSecs(60LL * defaultDurationMinutes()));
  const Span placed = placeOnSelectedDate(startDate, endDate, isAllDay, params_.selectedDate);
  startDate = placed.start;
  endDate = placed.end;
  // Two copies with different lives: the initial pair stays as it is for the save options, while
  // the saved pair follows the timed edits so that toggleAllDay can bring the times back.
  initialStartDate = savedStartDate = startDate;
  initialEndDate = savedEndDate = endDate;
  reminders = defaultReminders();
  // The same red serves a user without a task colour and one whose hex value cannot be parsed.
  color = user_.taskColorHex ? ColorX::fromHex(*user_.taskColorHex).value_or(QColor::fromRgba(0xFFF44336))
                             : QColor::fromRgba(0xFFF44336);
  title = params_.title.value_or(QString());
  description = params_.description.value_or(QString());
}

int MobileTaskEditState::defaultDurationMinutes() const {
  return user_.taskDefaultDurationInMinutes.value_or(60);
}

QList<EventReminderEntity> MobileTaskEditState::defaultReminders() const {
  return taskDefaultReminders(user_, isAllDay);
}

// Tests the hint in the params, not titleHint, because setTitle blanks titleHint while text is
// present. A non-empty hint is enough by itself, as saveRequest uses it for an empty title.
bool MobileTaskEditState::isSavable() const {
  return (params_.titleHint && !params_.titleHint->isEmpty()) || !title.isEmpty();
}

RecurrenceOptionType MobileTaskEditState::recurrenceOptionType() const {
  return RecurrenceOptionTypeX::matching(rrule ? &*rrule : nullptr, startDate);
}

// Falls back to the plain word when there is no rule or no wording to phrase it with. Yearly and
// weekday rules borrow their menu title; the others are spelled out by the rule itself.
QString MobileTaskEditState::repeatButtonText() const {
  if (!rrule || !rruleWording)
    return QStringLiteral("Repeat");
  const RecurrenceOptionType option = recurrenceOptionType();
  if (option == RecurrenceOptionType::annualy || option == RecurrenceOptionType::weekdays)
    return RecurrenceOptionTypeX::getSelectionOptionTitle(option, rruleWording.get(), startDate);
  return rrule->toText(*rruleWording);
}

const std::vector<int> &MobileTaskEditState::lengthPresets() {
  static const std::vector<int> presets{15, 30, 45, 60, 75, 90, 120};
  return presets;
}

// Gives 45 as "45m", 120 as "2h" and 75 as "1h 15m".
QString MobileTaskEditState::lengthText(int minutes) {
  if (minutes < 60)
    return QString::number(minutes) + QLatin1Char('m');
  if (minutes % 60 == 0)
    return QString::number(minutes / 60) + QLatin1Char('h');
  return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) +
         QLatin1Char('m');
}

// Whole minutes are compared, with leftover seconds cut off: 2730 seconds count as 45 and match
// that preset. A span of 50 minutes matches none, and no length chip is lit.
std::optional<int> MobileTaskEditState::selectedLength() const {
  const qint64 length = startDate.secsTo(endDate) / 60;
  for (int preset : lengthPresets())
    if (preset == length)
      return preset;
  return std::nullopt;
}

// The all-day choices are counted from the day itself, so the offsets before a start time and the
// custom entry appear for timed tasks alone.
std::vector<TaskReminderOptionType> MobileTaskEditState::reminderMenuOptions() const {
  using O = TaskReminderOptionType;
  if (isAllDay)
    return {O::nineHoursAfter, O::fifteenHoursBefore};
  return {O::atTheStart,
          O::fiveMinutesBefore,
          O::tenMinutesBefore,
          O::thirtyMinutesBefore,
          O::hourBefore,
          O::dayBefore,
          O::custom};
}

// Typed text lifts the one-line limit and blanks the hint; emptying the field restores both. The
// state is updated before onTitleChanged runs, so the callback sees the new title.
void MobileTaskEditState::setTitle(const QString &text) {
  if (!text.isEmpty()) {
    titleMaxLines.reset();
    // Set to an empty string rather than reset, because the widget reads a missing hint as a
    // request for its own "Task title" placeholder.
    titleHint = QString();
  } else {
    titleMaxLines = 1;
    titleHint = params_.titleHint;
  }
  title = text;
  if (params_.onTitleChanged)
    params_.onTitleChanged(text);
}

void MobileTaskEditState::setDescription(const QString &text) {
  description = text;
  if (params_.onDescriptionChanged)
    params_.onDescriptionChanged(text);
}

// Moving the start of a timed task keeps its length: 10:00 to 11:30 moved to 14:00 ends at 15:30.
// An all-day task becomes the single chosen day.
void MobileTaskEditState::setStartDateTime(const QDateTime &value) {
  // Measured before startDate changes; afterwards the old length could no longer be worked out.
  const qint64 length = startDate.secsTo(endDate);
  if (isAllDay) {
    // The saved pair is left alone here, since it holds the times to return to when the task stops
    // being all-day.
    startDate = endDate = value;
  } else {
    startDate = value;
    endDate = value.addSecs(length);
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  if (params_.onStartDateChanged)
    params_.onStartDateChanged(startDate);
}

// Keeps the start from falling after the end. An end equal to the start is accepted.
void MobileTaskEditState::setEndDateTime(const QDateTime &value) {
  endDate = value;
  if (isAllDay) {
    // An all-day start is pulled back to the new end, which leaves a single day.
    if (startDate > value)
      startDate = value;
  } else {
    // The start moves to the default duration before the new end: with 60 minutes, a 10:00 start
    // and an end set to 9:00 give 8:00 to 9:00.
    if (startDate > value)
      startDate = value.addSecs(-60LL * defaultDurationMinutes());
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  if (params_.onEndDateChanged)
    params_.onEndDateChanged(endDate);
}

// Switches the mode and converts the dates to suit it. Going all-day drops the times from the
// dates but not from the saved pair; going back combines the current dates with the saved times,
// so 10:00 to 11:00 on Monday, made all-day and moved to Wednesday, returns as Wednesday 10:00 to
// 11:00.
void MobileTaskEditState::toggleAllDay() {
  using namespace TaskEditorDates;
  isAllDay = !isAllDay;
  // Reminders are replaced, not converted, so ones the user added are dropped: the two modes have
  // different choices. This has to follow the flag, which defaultReminders reads.
  reminders = defaultReminders();
  if (isAllDay) {
    const QDateTime d = midnightOf(startDate);
    startDate = d;
    // An end before the start's midnight is raised to it, so the span cannot run backwards.
    endDate = endDate < d ? d : midnightOf(endDate);
  } else {
    startDate = atTimeOfDay(startDate, savedStartDate);
    endDate = atTimeOfDay(endDate, savedEndDate);
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  if (params_.onAllDayChanged)
    params_.onAllDayChanged(isAllDay);
}

// Moves the end and leaves the start where it is, so the saved start needs no update.
void MobileTaskEditState::chooseLength(int minutes) {
  endDate = startDate.addSecs(60LL * minutes);
  savedEndDate = endDate;
}

// Raises a flag and keeps the dates; saveRequest then leaves the start and end out of the task.
void MobileTaskEditState::setUnscheduled() {
  isUnscheduled = true;
}

// Begins again from the current time and the default duration instead of bringing back the dates
// from before the task was unscheduled.
void MobileTaskEditState::setDate() {
  using namespace TaskEditorDates;
  const Span span = setDateSpan(Clock::instance().now(), isAllDay, defaultDurationMinutes());
  startDate = span.start;
  endDate = span.end;
  isUnscheduled = false;
}

// Custom carries no rule of its own; the repeat dialog delivers one through setRule. Other options
// are turned into a rule from the start date at the moment of choosing.
void MobileTaskEditState::chooseRepeat(RecurrenceOptionType option) {
  if (option == RecurrenceOptionType::custom)
    return;
  rrule = RecurrenceOptionTypeX::getRecurrenceRule(option, startDate);
}

void MobileTaskEditState::setRule(const RecurrenceRule &rule) {
  rrule = rule;
}

bool MobileTaskEditState::addReminder(const EventReminderEntity &reminder) {
  return appendReminderOnce(reminders, reminder);
}

// True when the list of reminders changed, which the menu uses to decide on a redraw. None and
// custom stand for no fixed number of minutes and are turned away.
bool MobileTaskEditState::chooseReminder(TaskReminderOptionType option) {
  if (option == TaskReminderOptionType::none || option == TaskReminderOptionType::custom)
    return false;
  return addReminder(EventReminderEntity{QStringLiteral("popup"), TaskReminderOptionTypeX::minutes(option)});
}

void MobileTaskEditState::removeReminder(int index) {
  // The index was captured when the row was drawn, and the redraw after a removal is queued, so a
  // second tap on the last row can arrive with an index that is already past the end.
  if (index >= 0 && index < reminders.size())
    reminders.removeAt(index);
}

// Converts the form's values to the stored form of a task, or gives nothing when neither a typed
// title nor a hint is there. The state itself is not changed, so a failed save can be tried again.
std::optional<TaskSaveRequest> MobileTaskEditState::saveRequest() {
  QString finalTitle = title;
  if (params_.titleHint && finalTitle.isEmpty())
    finalTitle = *params_.titleHint;
  if (finalTitle.isEmpty())
    return std::nullopt;
  // The end as the form shows it, without the extra day added to all-day tasks below; the
  // recurrence end is worked out from this one.
  const QDateTime endShown = endDate;
  TaskEntity t;
  t.id = taskId;
  t.ownerId = user_.id;
  t.storedTitle = finalTitle;
  if (!description.isEmpty())
    t.description = description;
  // An unscheduled task is stored without a start and an end, and its recurrence end is set to
  // farFuture().
  if (!isUnscheduled) {
    t.storedStartAt = startDate;
    // The form shows the last day of an all-day task, while the stored end is the day after it: 5
    // May to 5 May is stored as 5 May to 6 May.
    t.storedEndAt = isAllDay ? endDate.addDays(1) : endDate;
  }
  t.storedIsAllDay = isAllDay;
  // The task gets its own copy of the rule, so later edits in the form do not reach a request
  // already made.
  t.rrule = rrule ? std::make_shared<const RecurrenceRule>(*rrule) : nullptr;
  t.excludedRecurrenceDate = makeSharedList<QDateTime>({});
  t.recurrenceEndAt = isUnscheduled
                          ? TaskEditorDates::farFuture()
                          : TaskEditorDates::recurrenceEnd(rrule ? &*rrule : nullptr, startDate, endShown);
  t.linkedMails = makeSharedList(params_.linkedMail ? std::vector<LinkedMailEntity>{*params_.linkedMail}
                                                    : std::vector<LinkedMailEntity>{});
  t.linkedMessages =
      makeSharedList(params_.linkedMessage ? std::vector<LinkedMessageEntity>{*params_.linkedMessage}
                                           : std::vector<LinkedMessageEntity>{});
  const QList<TaskEventReminder> own = toTaskReminders(reminders);
  t.reminders = makeSharedList(std::vector<TaskEventReminder>(own.begin(), own.end()));
  t.storedBackgroundColor = color.rgba();
  t.status = TaskStatus::none;
  t.createdAt = Clock::instance().now();
  t.doNotApplyDateOffset = true;
  TaskSaveRequest request;
  request.source = params_.sourceType;
  request.tab = params_.tabType;
  request.task = std::move(t);
  // The options carry the span the form opened with, not the edited one.
  request.options.selectedStartDate = initialStartDate;
  // The extra day depends on the mode the form opened in, because that is the mode these initial
  // dates belong to; the present isAllDay may have been toggled since.
  request.options.selectedEndDate = isAllDayInitial ? initialEndDate.addDays(1) : initialEndDate;
  request.options.showToast = params_.linkedMail || params_.linkedMessage;
  return request;
}

// --- widget -----------------------------------------------------------------

namespace {
class Sheet : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    // The colour is looked up at each paint, so a repaint after a theme change needs nothing to be
    // set again.
    p.fillRect(rect(), ThemeContext::theme().menuTheme.background);
  }
};

// The wrapper carries the margins, which lets callers add or replace the divider as one widget.
QWidget *fullDivider(QWidget *parent) {
  auto *holder = new QWidget(parent);
  auto *l = new QVBoxLayout(holder);
  l->setContentsMargins(zoomedPx(16), zoomedPx(8), zoomedPx(16), zoomedPx(8));
  l->addWidget(makeEditorDivider(holder));
  return holder;
}
} // namespace

// The state is built in the initialiser from the signed-in user, the current time and the rule
// wording. Since params is moved into it there, the body reads state_.params() instead. Without a
// container the wording is null and the repeat button shows its plain label.
MobileTaskEditWidget::MobileTaskEditWidget(MobileTaskEditParams params, QWidget *parent)
    : QWidget(parent), state_([&] {
        std::shared_ptr<const RuleWording> wording;
        if (ProviderContainer *c = currentContainer())
          wording = c->readIfExists(ruleWordingEnProvider);
        return MobileTaskEditState(std::move(params), taskActionServices().user(), Clock::instance().now(),
                                   wording);
      }()) {
  setObjectName(QStringLiteral("MobileTaskEditWidget"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ZarizoAppBarButton closeButton;
  closeButton.key = QStringLiteral("close");
  closeButton.icon = EditorIcons::close();
  closeButton.onTap = [this] { close(); };
  ZarizoButtonOptions closeOptions;
  ZarizoButtonKeyboardShortcut escape;
  escape.title = QStringLiteral("Close");
  escape.keys = {LogicalKeyboardKey::escape()};
  closeOptions.shortcuts.push_back(escape);
  closeOptions.tooltipLocation = ZarizoButtonTooltipLocation::right;
  closeButton.options = closeOptions;
  ZarizoAppBarButton saveButton;
  saveButton.key = QStringLiteral("save");
  saveButton.icon = EditorIcons::check();
  saveButton.onTap = [this] {
    // The check button stays in the bar for an untitled task; a tap on it then does nothing.
    if (!state_.isSavable())
      return;
    // Letting go of the QCoro task does not cancel it: the coroutine runs on, and its outcome is
    // dealt with inside save().
    auto running = save();
    (void)running;
  };
  auto *bar = new ZarizoAppBar({closeButton}, QStringLiteral("Create Task"), {saveButton}, this);
  column->addWidget(bar);
  if (state_.params().header) {
    // The caller's header becomes a child of the form and is deleted with it.
    state_.params().header->setParent(this);
    column->addWidget(state_.params().header);
  }
  auto *content = new Sheet();
  content->setObjectName(QStringLiteral("taskLinkedMailGuideKey"));
  bodyColumn_ = new QVBoxLayout(content);
  bodyColumn_->setContentsMargins(0, zoomedPx(8), 0, zoomedPx(200));
  bodyColumn_->setSpacing(0);

  auto *titleRow = new QVBoxLayout;
  titleRow->setContentsMargins(zoomedPx(16), zoomedPx(8), zoomedPx(16), 0);
  title_ = textField(state_.title, state_.titleHint.value_or(QStringLiteral("Task title")),
                     ThemeContext::titleLarge(), true, content);
  title_->setObjectName(QStringLiteral("title"));
  // Sizes the field to its laid-out lines, at least one and at most titleMaxLines when that is
  // set. Three lines of text with no limit show as three; with a limit of one, a wrapped hint
  // still takes a single line.
  const auto fitTitle = [this] {
    const int lines = lineCount(title_);
    const int shown = state_.titleMaxLines ? std::min(lines, *state_.titleMaxLines) : lines;
    title_->setFixedHeight(fieldHeight(title_, std::max(1, shown)));
  };
  fitTitle();
  // A change of width can wrap the title anew without its text changing, so the height also
  // follows the layout and not just textChanged.
  connect(title_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          fitTitle);
  connect(title_, &QPlainTextEdit::textChanged, this, [this, fitTitle] {
    // The signal can arrive with the text unchanged, and onTitleChanged should not be called for
    // that.
    if (title_->toPlainText() == state_.title)
      return;
    state_.setTitle(title_->toPlainText());
    // Three cases: a hint with text is shown, an empty hint shows nothing, and a missing one shows
    // the default wording.
    title_->setPlaceholderText(state_.titleHint && !state_.titleHint->isEmpty()
                                   ? *state_.titleHint
                                   : (state_.titleHint ? QString() : QStringLiteral("Task title")));
    fitTitle();
  });
  titleRow->addWidget(title_);
  bodyColumn_->addLayout(titleRow);
  bodyColumn_->addWidget(fullDivider(content));
  auto *descRow = new QHBoxLayout;
  descRow->setContentsMargins(zoomedPx(16), 0, zoomedPx(16), 0);
  descRow->setSpacing(zoomedPx(8));
  descRow->addWidget(new IconView(EditorIcons::note(), 16, &ThemeContext::outlineVariant, content), 0,
                     Qt::AlignTop);
  description_ = textField(state_.description, QStringLiteral("Description"), ThemeContext::bodyMedium(),
                           false, content);
  description_->setObjectName(QStringLiteral("description"));
  // Fitted again whenever the field lays its text out: a paragraph wraps
  // anew once the form gives the field its width.
  const auto fitDescription = [this] { fitDescriptionHeight(description_, zoomedPx(44)); };
  fitDescription();
  fitOnEachLayout(description_, this, fitDescription);
  connect(description_, &QPlainTextEdit::textChanged, this,
          [this] { state_.setDescription(description_->toPlainText()); });
  descRow->addWidget(description_, 1);
  bodyColumn_->addLayout(descRow);
  bodyColumn_->addWidget(fullDivider(content));
  if (state_.params().linkedMail || state_.params().linkedMessage) {
    auto *links = new QVBoxLayout;
    links->setContentsMargins(zoomedPx(16), 0, zoomedPx(16), zoomedPx(8));
    LinkedSectionParams lp;
    lp.linkedMail = state_.params().linkedMail;
    lp.linkedMessage = state_.params().linkedMessage;
    lp.tabType = state_.params().tabType;
    // The divider is handed to the section instead of being added to the column here, so it is not
    // a separate row of the form.
    links->addWidget(new MobileLinkedMessageMailSection(std::move(lp), fullDivider(content), content));
    bodyColumn_->addLayout(links);
  }
  auto *scroll = makeEditorScrollArea(content, this);
  column->addWidget(asWidget(scroll), 1);
  // Comes before the stretch so that the stretch ends the column; later calls put the new body in
  // the old one's place and keep that order.
  rebuild();
  // Rows keep their own heights; the room below them stays empty.
  bodyColumn_->addStretch(1);
  // Put off to the event loop, so the focus is set after the constructor has returned and the
  // caller could place the form.
  QTimer::singleShot(0, this, [this] {
    ContextSwitchRecorder::current().onTaskAction();
    title_->setFocus(Qt::OtherFocusReason);
  });
}

QWidget *MobileTaskEditWidget::control(const QString &name) const {
  return findChild<QWidget *>(name);
}

// A press that reaches the form itself takes the focus away from the text field in use.
void MobileTaskEditWidget::mousePressEvent(QMouseEvent *event) {
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  QWidget::mousePressEvent(event);
}

void MobileTaskEditWidget::close() {
  OverlayRoute::maybePopOf(this);
}

// Runs as a coroutine that can outlive the form. The request is a local, so it stays in the
// coroutine frame and the references passed to upsertTask remain valid across the wait.
QCoro::Task<void> MobileTaskEditWidget::save() {
  // A second tap while a write is under way ends here, so one form does not create its task twice.
  if (saving_)
    co_return;
  std::optional<TaskSaveRequest> request = state_.saveRequest();
  if (!request)
    co_return;
  // Raised after the request is known to exist; raised earlier, an attempt without a title would
  // leave the form locked.
  saving_ = true;
  QPointer<MobileTaskEditWidget> self(this);
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
      LocalPrefEntity given;
      // Just this field is filled in. It is stored before the write, whatever the write's outcome.
      given.inboxLastCreateEventType = InboxLastCreateEventType::task;
      prefs->set(given);
    }
  const bool saved =
      co_await TaskAction::upsertTask(request->source, request->tab, request->task, request->options);
  // The form may have been closed and deleted during the wait, so no member may be touched before
  // this test.
  if (!self)
    co_return;
  saving_ = false;
  // A refused write leaves the form as it was, so nothing typed is lost.
  if (!saved)
    co_return;
  // Closes the form together with the overlays open around it, stopping when maybePop() refuses or
  // after 32 rounds, so an overlay that never goes away cannot hang the loop. The form may be gone
  // afterwards, so this stays the last step.
  if (OverlayLayer *layer = OverlayLayer::main())
    for (int guard = 0; guard < 32 && layer->maybePop(); ++guard) {
    }
}

// Draws the date, reminder, colour and menu rows from state_ into a new body and swaps it for the
// old one. Nothing is updated in place, so a change to the state shows up once this has run. The
// title and description are outside the body and keep their cursor and focus.
void MobileTaskEditWidget::rebuild() {
  MobileTaskEditState &s = state_;
  QWidget *content = title_->parentWidget();
  auto *body = new QWidget(content);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(zoomedPx(6));
  QPointer<MobileTaskEditWidget> self(this);
  // Queued rather than called directly: the control whose callback asks for the redraw sits in the
  // body, or in a menu opened from it, and should finish its callback before it is replaced. The
  // lambda holds a guarded pointer because the form may close first.
  const auto later = [self] {
    QMetaObject::invokeMethod(
        self,
        [self] {
          if (self)
            self->rebuild();
        },
        Qt::QueuedConnection);
  };
  // Runs before a menu opens, so the title or description does not keep the keyboard focus beneath
  // the popup.
  const auto clearFocus = [this] {
    if (QWidget *f = focusWidget())
      f->clearFocus();
  };

  // Date row.
  auto *dateRow = new QHBoxLayout;
  dateRow->setContentsMargins(zoomedPx(16), 0, zoomedPx(16), 0);
  dateRow->setSpacing(zoomedPx(8));
  dateRow->addWidget(new IconView(EditorIcons::clock(), 16, &ThemeContext::outlineVariant, body), 0,
                     Qt::AlignTop);
  auto *dateLines = new QVBoxLayout;
  dateLines->setSpacing(zoomedPx(6));
  if (s.isUnscheduled) {
    auto *setDate = textButton(QStringLiteral("Set date"), body, QStringLiteral("setDate"));
    setDate->setOnTap([this, later] {
      state_.setDate();
      later();
    });
    auto *line = new QHBoxLayout;
    line->addWidget(setDate);
    line->addStretch(1);
    dateLines->addLayout(line);
  } else {
    // A factory in two stages: the outer call fixes which end is edited, and the inner one makes
    // the picker and reads state_ at that time, so it starts from the current value.
    const auto datePicker = [this, later](bool start) {
      return [this, later, start]() -> QWidget * {
        InlineDateTimePicker::Options o;
        o.type = InlineDateTimePickerType::date;
        o.value = start ? state_.startDate : state_.endDate;
        o.onChanged = [this, later, start](const QDateTime &v) {
          if (start)
            state_.setStartDateTime(v);
          else
            state_.setEndDateTime(v);
          later();
        };
        return new InlineDateTimePicker(std::move(o));
      };
    };
    const auto timePicker = [this, later](bool start) {
      return [this, later, start]() -> QWidget * {
        InlineDateTimePicker::Options o;
        o.type = InlineDateTimePickerType::time;
        o.minutesInterval = 5;
        o.value = start ? state_.startDate : state_.endDate;
        o.onChanged = [this, later, start](const QDateTime &v) {
          if (start)
            state_.setStartDateTime(v);
          else
            state_.setEndDateTime(v);
          later();
        };
        auto *picker = new InlineDateTimePicker(std::move(o));
        // The end picker goes on to get a button below it that brings up the separate end date;
        // the start picker needs no such button.
        if (start)
          return picker;
        auto *holder = new QWidget();
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(picker, 1);
        auto *different =
            textButton(QStringLiteral("Set Different End Date"), holder, QStringLiteral("differentEnd"));
        different->setOnTap([this, later, holder] {
          state_.showEndDate = true;
          // Closes the menu holding the picker before the redraw is queued, as the redraw replaces
          // the button the menu belongs to.
          OverlayRoute::maybePopOf(holder);
          later();
        });
        l->addWidget(different);
        return holder;
      };
    };
    auto *line1 = new QHBoxLayout;
    line1->setSpacing(zoomedPx(8));
    // Captures by reference, which is fine because it is called within this function; the
    // callbacks it installs outlive the call and so capture this and later by value.
    const auto dateChip = [&](bool start) {
      auto *holder = new QWidget(body);
      auto *l = new QHBoxLayout(holder);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(zoomedPx(2));
      ZarizoButtonStyle chipStyle;
      chipStyle.border = BorderSide{ThemeContext::outline(), 1};
      chipStyle.padding = EdgeInsets{8, 4, 8, 4};
      chipStyle.borderRadius = CornerRadii::circular(6);
      auto *menu = menuButton(
          makeEditorLabel(EventEntity::getDateForEditSimple(start ? state_.startDate : state_.endDate),
                          ThemeContext::onBackground()),
          datePicker(start), 296, 300, holder,
          start ? QStringLiteral("startDate") : QStringLiteral("endDate"), chipStyle);
      menu->zoneOptions()->beforePopup = clearFocus;
      l->addWidget(menu);
      ZarizoButtonStyle x;
      x.width = 18;
      x.height = 18;
      auto *unschedule = new ZarizoButton(x, ZarizoButtonAnimationType::scaleAndOpacity, holder);
      unschedule->setObjectName(start ? QStringLiteral("clearStart") : QStringLiteral("clearEnd"));
      unschedule->setChild(new IconView(EditorIcons::close(), 12, &ThemeContext::outlineVariant));
      // The cross on either chip unschedules the whole task; one end cannot be cleared without the
      // other.
      unschedule->setOnTap([this, later] {
        state_.setUnscheduled();
        later();
      });
      l->addWidget(unschedule);
      return holder;
    };
    const auto timeChip = [&](bool start) {
      ZarizoButtonStyle chipStyle;
      chipStyle.border = BorderSide{ThemeContext::outline(), 1};
      chipStyle.padding = EdgeInsets{8, 4, 8, 4};
      chipStyle.borderRadius = CornerRadii::circular(6);
      // The end's menu is 206 high against 156 for the start, since it also holds the button for a
      // different end date.
      auto *menu = menuButton(
          makeEditorLabel(EventEntity::getTimeForEditWithMinutes(start ? state_.startDate : state_.endDate),
                          ThemeContext::onBackground()),
          timePicker(start), 248, start ? 156 : 206, body,
          start ? QStringLiteral("startTime") : QStringLiteral("endTime"), chipStyle);
      menu->zoneOptions()->beforePopup = clearFocus;
      return menu;
    };
    line1->addWidget(dateChip(true));
    if (!s.isAllDay)
      line1->addWidget(timeChip(true));
    // Points to the line that receives the end chips. An all-day task has both dates on one line,
    // and a timed one has date, start time and end time there; once a separate end date is shown,
    // the end moves to a second line.
    QHBoxLayout *endLine = line1;
    if (!s.isAllDay && s.showEndDate) {
      line1->addStretch(1);
      dateLines->addLayout(line1);
      endLine = new QHBoxLayout;
      endLine->setSpacing(zoomedPx(8));
    }
    if (s.isAllDay || s.showEndDate)
      endLine->addWidget(dateChip(false));
    if (!s.isAllDay)
      endLine->addWidget(timeChip(false));
    endLine->addStretch(1);
    dateLines->addLayout(endLine);

    if (!s.isAllDay) {
      auto *lengths = new QHBoxLayout;
      lengths->setSpacing(zoomedPx(6));
      // Empty when the span fits no preset; comparing an empty optional with a number is false, so
      // no chip is then marked.
      const std::optional<int> selected = s.selectedLength();
      for (int minutes : MobileTaskEditState::lengthPresets()) {
        auto *c =
            static_cast<ZarizoButton *>(chip(MobileTaskEditState::lengthText(minutes), selected == minutes,
                                             body, QStringLiteral("length%1").arg(minutes)));
        c->setOnTap([this, later, minutes] {
          state_.chooseLength(minutes);
          later();
        });
        lengths->addWidget(c);
      }
      lengths->addStretch(1);
      dateLines->addLayout(lengths);
    }
    auto *allDayRow = new QHBoxLayout;
    allDayRow->setSpacing(zoomedPx(6));
    auto *allDay = static_cast<ZarizoButton *>(
        chip(QStringLiteral("All day"), s.isAllDay, body, QStringLiteral("allDay")));
    allDay->setOnTap([this, later] {
      state_.toggleAllDay();
      later();
    });
    allDayRow->addWidget(allDay);
    // Uses the same two conditions as repeatButtonText, so the button is not highlighted while it
    // merely reads "Repeat".
    const bool repeatOn = s.rrule && s.rruleWording;
    ZarizoButtonStyle repeatStyle;
    repeatStyle.padding = EdgeInsets{10, 4, 10, 4};
    repeatStyle.borderRadius = CornerRadii::circular(6);
    repeatStyle.backgroundColor = repeatOn ? ThemeContext::primary() : QColor(Qt::transparent);
    if (!repeatOn)
      repeatStyle.border = BorderSide{ThemeContext::outline(), 1};
    // The menu is as wide as the form less 64, in unzoomed units, but at least 200: at zoom 1 a
    // form of 400 gives 336 and one of 240 gives 200. The 0.01 floor keeps a zoom of zero from
    // dividing.
    auto *repeat = menuButton(
        elided(makeEditorLabel(s.repeatButtonText(),
                               repeatOn ? ThemeContext::onPrimary() : ThemeContext::outlineVariant())),
        [this, later]() -> QWidget * {
          SelectionWidget::Of<RecurrenceOptionType> of;
          of.items.assign(allRecurrenceOptionTypes.begin(), allRecurrenceOptionTypes.end());
          of.current = state_.recurrenceOptionType();
          of.getTitle = [this](const RecurrenceOptionType &o) {
            return RecurrenceOptionTypeX::getSelectionOptionTitle(o, state_.rruleWording.get(),
                                                                  state_.startDate);
          };
          of.onSelect = [this, later](const RecurrenceOptionType &o) {
            if (o == RecurrenceOptionType::custom) {
              // The dialog opens on a later turn of the event loop, after the menu's own selection
              // callback has returned.
              QMetaObject::invokeMethod(
                  this, [this] { openCustomRepeat(); }, Qt::QueuedConnection);
              return;
            }
            state_.chooseRepeat(o);
            later();
          };
          return of.build();
        },
        std::max(200.0, width() / std::max(0.01, appZoomFactor()) - 64), 260, body, QStringLiteral("repeat"),
        repeatStyle);
    // With no minimum width, a long rule text is shortened with an ellipsis instead of pushing the
    // form wider.
    repeat->setMinimumWidth(0);
    repeat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    allDayRow->addWidget(repeat, 1);
    dateLines->addLayout(allDayRow);
  }
  dateRow->addLayout(dateLines, 1);
  col->addLayout(dateRow);
  col->addWidget(fullDivider(body));

  if (!s.reminders.isEmpty()) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(zoomedPx(16), 0, zoomedPx(16), 0);
    row->setSpacing(zoomedPx(8));
    row->addWidget(new IconView(EditorIcons::bell(), 16, &ThemeContext::outlineVariant, body), 0,
                   Qt::AlignTop);
    auto *list = new QVBoxLayout;
    list->setSpacing(zoomedPx(6));
    for (int i = 0; i < s.reminders.size(); ++i) {
      auto *line = new QHBoxLayout;
      line->setSpacing(zoomedPx(2));
      // A reminder without minutes is labelled as one of 0 minutes.
      auto *label = makeEditorLabel(getReminderString(s.isAllDay, s.reminders[i].minutes.value_or(0)),
                                    ThemeContext::onBackground(), false, body);
      label->setObjectName(QStringLiteral("reminderLabel"));
      line->addWidget(label);
      ZarizoButtonStyle x;
      x.width = 18;
      x.height = 18;
      auto *remove = new ZarizoButton(x, ZarizoButtonAnimationType::scaleAndOpacity, body);
      remove->setChild(new IconView(EditorIcons::close(), 12, &ThemeContext::outlineVariant));
      // The index stays right because each removal is followed by a redraw that numbers the rows
      // again.
      remove->setOnTap([this, later, i] {
        state_.removeReminder(i);
        later();
      });
      line->addWidget(remove);
      line->addStretch(1);
      list->addLayout(line);
    }
    row->addLayout(list, 1);
    col->addLayout(row);
    col->addWidget(fullDivider(body));
  }

  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(zoomedPx(16), 0, zoomedPx(16), 0);
  bottom->setSpacing(zoomedPx(8));
  auto *colorContent = new QWidget();
  auto *colorRow = new QHBoxLayout(colorContent);
  colorRow->setContentsMargins(0, 0, 0, 0);
  colorRow->setSpacing(zoomedPx(6));
  // A copy, since the dot is painted long after this function returns; a newly picked colour gets
  // its own dot through the redraw.
  const QColor c = s.color;
  colorRow->addWidget(new IconView(ControlIcon{std::nullopt,
                                               [c](QPainter &p, const QRectF &r, const QColor &) {
                                                 p.setPen(Qt::NoPen);
                                                 p.setBrush(c);
                                                 p.drawEllipse(r);
                                               }},
                                   14, c));
  colorRow->addWidget(makeEditorLabel(Utils::getColorString(ColorX::toHex(c)), ThemeContext::onBackground()));
  auto *colorButton = menuButton(
      colorContent,
      [this, later]() -> QWidget * {
        return new TaskColorPickerWidget(state_.color, [this, later](const QColor &picked) {
          state_.color = picked;
          later();
        });
      },
      180, std::nullopt, body, QStringLiteral("color"));
  colorButton->zoneOptions()->beforePopup = clearFocus;
  bottom->addWidget(colorButton);
  auto *reminderContent = new QWidget();
  auto *reminderRow = new QHBoxLayout(reminderContent);
  reminderRow->setContentsMargins(0, 0, 0, 0);
  reminderRow->setSpacing(zoomedPx(6));
  reminderRow->addWidget(new IconView(EditorIcons::bell(), 14, &ThemeContext::outlineVariant));
  reminderRow->addWidget(makeEditorLabel(QStringLiteral("Reminder"), ThemeContext::onBackground()));
  // The width follows the form between 200 and 360 unzoomed units: at zoom 1 a form of 500 gives
  // 360, one of 300 gives 300 and one of 150 gives 200.
  auto *reminder = menuButton(
      reminderContent,
      [this, later]() -> QWidget * {
        SelectionWidget::Of<TaskReminderOptionType> of;
        of.items = state_.reminderMenuOptions();
        of.getTitle = [this](const TaskReminderOptionType &o) {
          return TaskReminderOptionTypeX::getSelectionOptionTitle(o, state_.isAllDay);
        };
        of.onSelect = [this, later](const TaskReminderOptionType &o) {
          if (o == TaskReminderOptionType::custom) {
            QMetaObject::invokeMethod(
                this, [this] { openCustomReminder(); }, Qt::QueuedConnection);
            return;
          }
          // No redraw when the choice added nothing, as the rows would come out the same.
          if (state_.chooseReminder(o))
            later();
        };
        return of.build();
      },
      std::min(360.0, std::max(200.0, width() / std::max(0.01, appZoomFactor()))), std::nullopt, body,
      QStringLiteral("addReminder"));
  bottom->addWidget(reminder);
  bottom->addStretch(1);
  col->addLayout(bottom);

  // The new body takes the old one's slot, above the stretch. The old one is hidden at once so
  // that the two are not seen together, and deleted later because one of its controls may still be
  // in use.
  if (dynamic_) {
    bodyColumn_->replaceWidget(dynamic_, body);
    dynamic_->hide();
    dynamic_->deleteLater();
  } else {
    bodyColumn_->addWidget(body);
  }
  dynamic_ = body;
}

// The dialog gets a function for its starting point, so it reads the start date and rule when it
// asks for them. The result goes through setRule, as chooseRepeat ignores the custom option.
void MobileTaskEditWidget::openCustomRepeat() {
  openRepeatDialog(
      this,
      [this] {
        return RepeatDialogStart{state().startDate, state().rrule};
      },
      [this](const RecurrenceRule &rule) {
        state().setRule(rule);
        rebuild();
      });
}

// Offers a popup reminder of 10 minutes as the starting value. The all-day flag is passed as a
// function and read when asked for, and the form is redrawn only if the reminder was really added.
void MobileTaskEditWidget::openCustomReminder() {
  openReminderDialog(
      this, EventReminderEntity{QStringLiteral("popup"), 10}, [this] { return state().isAllDay; },
      [this](const EventReminderEntity &reminder) {
        if (state().addReminder(reminder))
          rebuild();
      });
}

} // namespace zarizo

#include "moc_mobile_task_edit_widget.cpp"
