/*
 * Keeps the values of one task while it is created or edited, and turns them into a live snapshot
 * or a save request. The constructor fills them from the given task, the parameters and the user's
 * defaults; the setters then change them, mark the state as edited and send a snapshot to the
 * listener. Snapshots and saves share buildTask(), which treats the two differently. save() and
 * deleteTask() are coroutines that may finish after the popup has closed, and toggleStatus()
 * answers through a callback, so each of them takes care over what it reads late. deleteTask()
 * also blocks later saves through isCancelled.
 */
#include "features/task/presentation/widgets/task_simple_create_state.h"

#include "config/core/providers.h"
#include "config/core/usage_events.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/presentation/widgets/task_editor_dates.h"
#include "features/common/analytics/log_event.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_controller_base.h"
#include "platform/async/throttle.h"

#include <QUuid>

namespace zarizo {

namespace {
// The fallback when the user has no task colour or a colour can't be read from its hex form.
const QColor kRed = QColor::fromRgba(0xFFF44336);

// Passing the colour through its hex form leaves only what that form can hold, and gives kRed if
// the text can't be read back.
QColor throughHex(const QColor &color) {
  return ColorX::fromHex(ColorX::toHex(color)).value_or(kRed);
}

QList<EventReminderEntity> defaultReminders(std::optional<TaskReminderOptionType> option) {
  const TaskReminderOptionType type = option.value_or(TaskReminderOptionType::none);
  if (type == TaskReminderOptionType::none)
    return {};
  // A default of custom stands for -1 minutes, as the presets give it.
  return {EventReminderEntity{QStringLiteral("push"), TaskReminderOptionTypeX::minutes(type)}};
}
} // namespace

// The user has separate defaults for timed and all-day tasks; an unset one counts as none and
// gives an empty list.
QList<EventReminderEntity> taskDefaultReminders(const UserEntity &user, bool isAllDay) {
  return defaultReminders(isAllDay ? user.defaultAllDayTaskReminderType : user.defaultTaskReminderType);
}

// None and custom give no value here because neither is a preset with a lead time of its own. This
// differs from defaultReminders, which lets custom through.
std::optional<EventReminderEntity> taskPresetReminder(TaskReminderOptionType option) {
  if (option == TaskReminderOptionType::none || option == TaskReminderOptionType::custom)
    return std::nullopt;
  return EventReminderEntity{QStringLiteral("push"), TaskReminderOptionTypeX::minutes(option)};
}

QList<TaskEventReminder> toTaskReminders(const QList<EventReminderEntity> &reminders) {
  QList<TaskEventReminder> out;
  for (const EventReminderEntity &r : reminders)
    out.append(TaskEventReminder{r.method, r.minutes});
  return out;
}

// A null list gives an empty result. A caller that must tell "not set" from "no reminders" has to
// test the pointer itself, as the constructor does.
QList<EventReminderEntity> fromTaskReminders(const SharedList<TaskEventReminder> &reminders) {
  QList<EventReminderEntity> out;
  if (reminders)
    for (const TaskEventReminder &r : *reminders)
      out.append(EventReminderEntity{r.method, r.minutes});
  return out;
}

// The order of the steps matters: isAllDay is settled before the dates and reminders that depend
// on it, and the start before an end that is counted from it. For the dates the task's own value
// wins, then the parameter, then a default.
TaskSimpleCreateWidgetState::TaskSimpleCreateWidgetState(TaskSimpleCreateParams params, UserEntity user,
                                                         QDateTime now,
                                                         std::shared_ptr<const RuleWording> wording)
    : params_(std::move(params)), user_(std::move(user)), now_(std::move(now)) {
  using namespace TaskEditorDates;
  const std::optional<TaskEntity> &task = params_.task;
  titleHint = params_.title;
  titleMaxLines = 2;
  taskId = task && task->id ? *task->id : newTaskId();
  rruleWording = std::move(wording);
  isAllDay = isAllDayInitial = task ? task->isAllDay() : params_.isAllDay.value_or(false);
  const QDateTime quarter = nextQuarter(now_);
  startDate = task && task->startAt() ? *task->startAt() : params_.startDate.value_or(quarter);
  if (task && task->endAt())
    endDate = *task->endAt();
  else if (params_.endDate)
    endDate = *params_.endDate;
  else
    endDate = isAllDay ? startDate.addDays(1) : startDate.addSecs(60LL * defaultDurationMinutes());
  // The initial and saved dates below are taken after this placement, so they hold the span the
  // form really opens with.
  const Span placed = placeOnSelectedDate(startDate, endDate, isAllDay, params_.selectedDate);
  startDate = placed.start;
  endDate = placed.end;
  initialStartDate = startDate;
  initialEndDate = endDate;
  // The saved span holds the clock times that setAllDay(false) goes back to. An all-day task has
  // none of its own, so it gets the next quarter and the default length: with a quarter of 10:15
  // and no length set by the user, 10:15 to 11:15.
  savedStartDate = params_.savedStartDate.value_or(isAllDay ? quarter : startDate);
  savedEndDate = params_.savedEndDate.value_or(
      isAllDay ? savedStartDate.addSecs(60LL * defaultDurationMinutes()) : endDate);
  // Only a missing list brings in the user's defaults. A task whose list is present but empty
  // keeps having no reminders.
  if (task && task->reminders)
    reminders = fromTaskReminders(task->reminders);
  else
    reminders = taskDefaultReminders(user_, isAllDay);
  if (task && task->backgroundColor())
    color = throughHex(QColor::fromRgba(*task->backgroundColor()));
  else if (user_.taskColorHex)
    color = throughHex(ColorX::fromHex(*user_.taskColorHex).value_or(kRed));
  else
    color = kRed;
  if (task)
    title = task->title();
  // Here the parameter wins over the stored task, the reverse of the dates, so a description
  // passed in replaces the stored one even when it is empty.
  description = params_.description         ? *params_.description
                : task && task->description ? *task->description
                                            : QString();
  if (task && task->rrule)
    rrule = *task->rrule;
  // Without a task the status stays unset, and doneButtonString then returns no text.
  if (task)
    taskStatus = task->status;
  isEdited = params_.isEdited.value_or(false);
}

int TaskSimpleCreateWidgetState::defaultDurationMinutes() const {
  return user_.taskDefaultDurationInMinutes.value_or(60);
}

QString TaskSimpleCreateWidgetState::doneButtonString() const {
  if (!hasTask() || !taskStatus)
    return QString();
  return *taskStatus == TaskStatus::none ? QStringLiteral("Mark done") : QStringLiteral("Mark undone");
}

// Worked out on each call because the match depends on startDate as well as on the rule, so moving
// the start can change the answer.
RecurrenceOptionType TaskSimpleCreateWidgetState::recurrenceOptionType() const {
  return RecurrenceOptionTypeX::matching(rrule ? &*rrule : nullptr, startDate);
}

// The plain label also covers a rule whose wording is not there, since the rule can't be put into
// text without it. Yearly and weekday rules take the menu's title; other rules are spelled out by
// toText.
QString TaskSimpleCreateWidgetState::repeatChipText() const {
  if (!rrule || !rruleWording)
    return QStringLiteral("Repeat");
  const RecurrenceOptionType option = recurrenceOptionType();
  if (option == RecurrenceOptionType::annualy || option == RecurrenceOptionType::weekdays)
    return RecurrenceOptionTypeX::getSelectionOptionTitle(option, rruleWording.get(), startDate);
  return rrule->toText(*rruleWording);
}

bool TaskSimpleCreateWidgetState::hasLinkedItems() const {
  const std::optional<TaskEntity> &task = params_.task;
  return (task && (!task->linkedMails->empty() || !task->linkedMessages->empty())) || params_.linkedMail ||
         params_.linkedMessage;
}

// All-day tasks get their own two choices, and custom is not among them.
std::vector<TaskReminderOptionType> TaskSimpleCreateWidgetState::reminderMenuOptions() const {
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

void TaskSimpleCreateWidgetState::notifyTime() {
  if (params_.onTimeChanged)
    params_.onTimeChanged(startDate, endDate, isAllDay);
}

// The snapshot is built only when there is a listener, as it copies the lists and the rule.
void TaskSimpleCreateWidgetState::notifySnapshot() {
  if (params_.onTaskChanged)
    params_.onTaskChanged(snapshot());
}

// Typing lifts the line limit and drops the hint; clearing the text brings back one line and the
// suggested title, or a generic hint. An emptied title is kept as an empty string but reported as
// no value, so code that reads title must check for both.
void TaskSimpleCreateWidgetState::setTitle(const QString &text) {
  if (!text.isEmpty()) {
    titleMaxLines.reset();
    titleHint = QString();
  } else {
    titleMaxLines = 1;
    titleHint = params_.title ? *params_.title : QStringLiteral("Task title");
  }
  title = text;
  isEdited = true;
  if (params_.onTitleChanged)
    params_.onTitleChanged(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
  notifySnapshot();
}

void TaskSimpleCreateWidgetState::setDescription(const QString &text) {
  description = text;
  isEdited = true;
  notifySnapshot();
}

void TaskSimpleCreateWidgetState::setStartDateTime(const QDateTime &value) {
  // The length is measured before startDate is overwritten, so a timed task moves as a whole:
  // 10:00 to 11:30 with a new start of 14:00 becomes 14:00 to 15:30.
  const qint64 length = startDate.secsTo(endDate);
  if (isAllDay) {
    startDate = endDate = value;
  } else {
    startDate = value;
    endDate = value.addSecs(length);
    // The saved span follows each timed change, so switching to all-day and back returns to the
    // latest times and not to those the form opened with.
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  isEdited = true;
  notifyTime();
  notifySnapshot();
}

void TaskSimpleCreateWidgetState::setEndDateTime(const QDateTime &value) {
  endDate = value;
  if (isAllDay) {
    if (startDate > value)
      startDate = value;
  } else {
    // An end before the start pulls the start back by the default length: a start of 10:00 with an
    // end set to 09:00 becomes 08:00 to 09:00 at 60 minutes. An end equal to the start is kept as
    // a span of zero length.
    if (startDate > value)
      startDate = value.addSecs(-60LL * defaultDurationMinutes());
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  isEdited = true;
  notifyTime();
  notifySnapshot();
}

void TaskSimpleCreateWidgetState::setAllDay(bool on) {
  using namespace TaskEditorDates;
  // Setting the same value again must not mark the task as edited or call the listeners.
  if (on == isAllDay)
    return;
  // Only the span changes: the task's own reminders stay as they are, so a
  // switch there and back loses none of them.
  isAllDay = on;
  if (on) {
    // Both ends go to midnight, and an end before the start's day is raised to that day. The saved
    // span is left alone here because the other branch needs its times.
    const QDateTime d = midnightOf(startDate);
    startDate = d;
    endDate = endDate < d ? d : midnightOf(endDate);
  } else {
    // Both dates are rebuilt from the saved times before those are overwritten below.
    startDate = atTimeOfDay(startDate, savedStartDate);
    endDate = atTimeOfDay(endDate, savedEndDate);
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  isEdited = true;
  notifyTime();
  notifySnapshot();
}

void TaskSimpleCreateWidgetState::chooseRepeat(RecurrenceOptionType option) {
  // Custom has no ready rule to look up; a custom rule comes in through setRule.
  if (option == RecurrenceOptionType::custom)
    return;
  rrule = RecurrenceOptionTypeX::getRecurrenceRule(option, startDate);
  isEdited = true;
  notifySnapshot();
}

void TaskSimpleCreateWidgetState::setRule(const RecurrenceRule &rule) {
  rrule = rule;
  isEdited = true;
  notifySnapshot();
}

bool TaskSimpleCreateWidgetState::addReminder(const EventReminderEntity &reminder) {
  // When the reminder is not appended, the task doesn't count as edited and no snapshot goes out.
  if (!appendReminderOnce(reminders, reminder))
    return false;
  isEdited = true;
  notifySnapshot();
  return true;
}

// False for none and custom, which have no preset, and for a reminder that addReminder turns down.
bool TaskSimpleCreateWidgetState::chooseReminder(TaskReminderOptionType option) {
  const std::optional<EventReminderEntity> reminder = taskPresetReminder(option);
  return reminder && addReminder(*reminder);
}

void TaskSimpleCreateWidgetState::removeReminder(int index) {
  if (index < 0 || index >= reminders.size())
    return;
  reminders.removeAt(index);
  isEdited = true;
  notifySnapshot();
}

void TaskSimpleCreateWidgetState::setColor(const QColor &value) {
  color = value;
  isEdited = true;
  if (params_.onColorChanged)
    params_.onColorChanged(color);
  notifySnapshot();
}

// Turns the open form into a duplicate. The new id and isCopy work together: buildTask starts from
// an empty entity and saveRequest names no original task. Setting isEdited lets the duplicate be
// saved without further changes.
void TaskSimpleCreateWidgetState::copy() {
  if (!hasTask())
    return;
  taskId = newTaskId();
  isEdited = true;
  isCopy = true;
}

// With forSave the result is what gets written; without it, it is a preview for listeners. The
// preview starts from an empty entity, keeps the end date as shown, leaves out links passed in as
// parameters and has the status none.
TaskEntity TaskSimpleCreateWidgetState::buildTask(bool forSave) const {
  const std::optional<TaskEntity> &given = params_.task;
  // An edit keeps everything of the stored task the popup does not show
  // (excluded dates, series, linked event, update time); a new task and a
  // duplicate start empty.
  TaskEntity t = forSave && given && !isCopy ? *given : TaskEntity{};
  if (!forSave || !given || isCopy) {
    t.excludedRecurrenceDate = makeSharedList<QDateTime>({});
  }
  t.id = taskId;
  t.ownerId = user_.id;
  t.storedTitle = title;
  t.description = description;
  t.storedStartAt = startDate;
  // Stored all-day tasks end at the midnight after their last day.
  t.storedEndAt = forSave && isAllDay ? endDate.addDays(1) : endDate;
  t.storedIsAllDay = isAllDay;
  // The rule is copied into a new shared object, so a later change to rrule doesn't reach tasks
  // already handed out.
  t.rrule = rrule ? std::make_shared<const RecurrenceRule>(*rrule) : nullptr;
  t.recurrenceEndAt = TaskEditorDates::recurrenceEnd(rrule ? &*rrule : nullptr, startDate, endDate);
  // On a save, a link passed in as a parameter replaces the task's list of that kind and is not
  // added to it. Mails and messages are decided separately, so a new mail link leaves the message
  // links in place.
  std::vector<LinkedMailEntity> mails;
  std::vector<LinkedMessageEntity> messages;
  if (forSave && params_.linkedMail)
    mails.push_back(*params_.linkedMail);
  else if (given)
    mails = *given->linkedMails;
  if (forSave && params_.linkedMessage)
    messages.push_back(*params_.linkedMessage);
  else if (given)
    messages = *given->linkedMessages;
  t.linkedMails = makeSharedList(std::move(mails));
  t.linkedMessages = makeSharedList(std::move(messages));
  // Each task made here holds its own copy of the list.
  const QList<TaskEventReminder> own = toTaskReminders(reminders);
  t.reminders = makeSharedList(std::vector<TaskEventReminder>(own.begin(), own.end()));
  t.storedBackgroundColor = color.rgba();
  // now_ is the time given to the constructor, so a new task is dated from when the form was
  // opened and not from when it was saved.
  t.createdAt = given && given->createdAt ? *given->createdAt : now_;
  t.status = forSave ? taskStatus.value_or(TaskStatus::none) : TaskStatus::none;
  t.doNotApplyDateOffset = true;
  // A task copied from the given one may carry edited times, which toggleStatus prefers to the
  // stored dates. They are cleared so that the dates set above are the ones that count.
  t.editedStartTime.reset();
  t.editedEndTime.reset();
  return t;
}

TaskEntity TaskSimpleCreateWidgetState::snapshot() const {
  return buildTask(false);
}

// Gives no request after a delete, without a title or when nothing was edited. It is not const
// because it may take over the suggested title.
std::optional<TaskSaveRequest> TaskSimpleCreateWidgetState::saveRequest() {
  if (isCancelled)
    return std::nullopt;
  // Accepting the suggestion counts as an edit: a form opened with a suggested title and left
  // untouched can be saved under that title.
  if (params_.title && !params_.title->isEmpty() && (!title || title->isEmpty())) {
    title = params_.title;
    isEdited = true;
  }
  if (!isEdited || !title || title->isEmpty())
    return std::nullopt;
  TaskSaveRequest request;
  request.source = params_.calendarTaskEditSourceType;
  request.tab = params_.tabType;
  request.task = buildTask(true);
  // The original is named only for a real edit, not for a new task or a duplicate.
  if (!params_.isCreating && !isCopy)
    request.options.originalTask = params_.task;
  // These describe the span the form opened with, so the extra day depends on isAllDayInitial and
  // not on the current switch. An all-day span whose last day is 3 March is passed with an end of
  // 4 March, as buildTask does for the stored end.
  request.options.selectedStartDate = initialStartDate;
  request.options.selectedEndDate = isAllDayInitial ? initialEndDate.addDays(1) : initialEndDate;
  request.options.showToast = params_.tabType != TabType::task;
  request.options.isRepeat = rrule.has_value();
  // The usage event of a task made from an inbox row names the row's kind.
  request.options.isLinkedWithMails = params_.linkedMail.has_value();
  request.options.isLinkedWithMessages = params_.linkedMessage.has_value();
  request.options.isChannel = params_.linkedMessage && params_.linkedMessage->isChannel.value_or(false);
  request.options.startDate = initialStartDate;
  // The popup is gone when the answer comes; a refusal offers the same write again.
  request.options.offerRetry = true;
  return request;
}

// The request and the callback are taken into locals before the first co_await, and nothing after
// it reads a member, because this object may be gone by then. Keep to that when adding steps after
// the write.
QCoro::Task<void> TaskSimpleCreateWidgetState::save() {
  if (isFromCommandBar())
    co_return;
  std::optional<TaskSaveRequest> request = saveRequest();
  if (!request)
    co_return;
  // A save runs on after the popup is gone: it keeps its own callbacks.
  const std::function<void()> onSaved = params_.onSaved;
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
      // Stored before the write is awaited, so it doesn't depend on how the write ends.
      LocalPrefEntity given;
      given.inboxLastCreateEventType = InboxLastCreateEventType::task;
      prefs->set(given);
    }
  ContextSwitchRecorder::current().onTaskAction();
  // onSaved runs once this call has finished; an exception from it would skip the callback.
  co_await TaskAction::upsertTask(request->source, request->tab, request->task, request->options);
  if (onSaved)
    onSaved();
}

QCoro::Task<void> TaskSimpleCreateWidgetState::deleteTask() {
  if (!hasTask())
    co_return;
  // Set before waiting, so that a save asked for while the delete is running, for example as the
  // popup closes, gets no request and can't write the task back.
  isCancelled = true;
  co_await TaskAction::deleteTask(params_.calendarTaskEditSourceType, params_.tabType, *params_.task);
}

std::optional<TaskEntity>
TaskSimpleCreateWidgetState::statusTarget(const std::vector<TaskEntity> &calendarTasks) const {
  if (!hasTask())
    return std::nullopt;
  const TaskEntity &task = *params_.task;
  // A task without a rule, or one that already belongs to a series as its own entry, is switched
  // directly and carries the status shown in the form.
  if (!task.rrule || task.recurringTaskId) {
    TaskEntity target = task;
    target.status = taskStatus.value_or(TaskStatus::none);
    return target;
  }
  // An occurrence of a series may already have an entry of its own: one that names this task as
  // its series and starts at the occurrence's edited start. If several match, the last one wins.
  const TaskEntity *detached = nullptr;
  for (const TaskEntity &t : calendarTasks)
    if (t.recurringTaskId == task.id && t.storedStartAt && task.editedStartTime &&
        *t.storedStartAt == *task.editedStartTime)
      detached = &t;
  // With no separate entry, an occurrence that is not done gives the series task itself, whose
  // edited times tell which occurrence is meant. A separate entry is returned as it stands, with
  // its own status. A done occurrence without such an entry gives no target, and toggleStatus then
  // does nothing.
  if (taskStatus.value_or(TaskStatus::none) == TaskStatus::none && !detached)
    return task;
  if (detached)
    return *detached;
  return std::nullopt;
}

void TaskSimpleCreateWidgetState::toggleStatus(std::function<void()> redraw) {
  if (!hasTask())
    return;
  // The key includes the task's id, so a quick second tap is dropped for this task while other
  // tasks can still be toggled.
  const QString key = QStringLiteral("toggleTaskStatus") + params_.task->idText();
  // Repeats within the window are dropped, not run at its end.
  if (Throttle::instance().isOpen(key))
    return;
  // The callbacks capture this, which may be destroyed before they run. The weak pointer expires
  // together with alive_, so it must be checked before a member is read.
  std::weak_ptr<int> alive = alive_;
  Throttle::instance().run(key, 50, [this, alive, redraw = std::move(redraw)] {
    if (alive.expired())
      return;
    // Without a list controller the list stays empty, and statusTarget finds no separate entry.
    std::vector<TaskEntity> calendarTasks;
    if (CalendarTaskListController *list = taskActionServices().calendarTaskListController())
      calendarTasks = list->tasks();
    const std::optional<TaskEntity> target = statusTarget(calendarTasks);
    if (!target)
      return;
    // Only marking as done is logged. The test must come before the toggle, whose answer
    // overwrites taskStatus.
    if (taskStatus.value_or(TaskStatus::none) == TaskStatus::none)
      logUsageEvent(params_.tabType == TabType::task ? QStringLiteral("task_button_done")
                                                     : QStringLiteral("home_task_button_done"));
    ContextSwitchRecorder::current().onTaskAction();
    // The answer may come after the popup has gone.
    std::weak_ptr<int> alive = alive_;
    // Edited times come first because they place one occurrence of a series, while the stored
    // dates are those of the series itself. The call is not awaited; the new status arrives
    // through the callback, so the button changes only when the answer does.
    auto running =
        TaskAction::toggleStatus(target->editedStartTime ? target->editedStartTime : target->storedStartAt,
                                 target->editedEndTime ? target->editedEndTime : target->storedEndAt,
                                 params_.tabType, *target, [this, alive, redraw](TaskStatus status) {
                                   if (alive.expired())
                                     return;
                                   taskStatus = status;
                                   if (redraw)
                                     redraw();
                                 });
    (void)running;
  });
}

} // namespace zarizo
