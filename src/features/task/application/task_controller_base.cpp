/*
 * Holds one published list of tasks and turns a requested change into writes, which for a
 * repeating task may touch several rows. saveTaskAnswer chooses between a plain write and a series
 * edit, asking the user for the scope where needed; updateRecurringEvent then shows the expected
 * list at once, writes the rows in a deliberate order and restores the earlier list when the
 * occurrence, the new series or the old series' end is refused. Row changes from outside are
 * remembered with their time, so a slower load cannot undo them. Signed out, changes live in a
 * process-wide map shared by the live controllers.
 */
#include "features/task/application/task_controller_base.h"

#include "components/recurrence/recurrence_instances.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/utils/popup_dialog.h"
#include "features/task/infrastructure/db_task_datasource.h"
#include "features/task/infrastructure/supabase_task_datasource.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroSignal>
#include <QUuid>

#include <algorithm>

namespace zarizo {

QString newTaskId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An id mapped to a task means created or changed; an id mapped to an empty value means removed.
// The map lives in memory, so it ends with the process.
std::map<QString, std::optional<TaskEntity>> &signedOutTaskChanges() {
  static std::map<QString, std::optional<TaskEntity>> changes;
  return changes;
}

namespace {
// The task lists alive in this run. Signed out they hear each other's row
// writes, as signed in they hear the backend's row changes.
std::vector<TaskControllerBase *> &liveTaskControllers() {
  static std::vector<TaskControllerBase *> controllers;
  return controllers;
}
} // namespace

void applySignedOutTaskChanges(std::vector<TaskEntity> &list) {
  for (const auto &[id, change] : signedOutTaskChanges()) {
    // Erased in both cases, so a changed row replaces its old form and a removed one just goes.
    // With a changed and b removed, the list a, b, c becomes c, a.
    std::erase_if(list, [&id](const TaskEntity &t) { return t.idText() == id; });
    if (change)
      list.push_back(*change);
  }
}

std::vector<TaskEntity> signedOutTasks(const QDate &today) {
  std::vector<TaskEntity> list;
  for (const Json &row : sampleTaskRows()) {
    try {
      list.push_back(TaskEntity::fromJson(row, true));
    } catch (const std::exception &) {
      // The lists skip (and log) the same row.
    }
  }
  for (const OnboardingTaskContent &content : signedOutOnboardingTasks(today))
    list.push_back(taskFromOnboardingContent(content));
  // Applied last, so the user's own edits and removals win over the built-in rows just added.
  applySignedOutTaskChanges(list);
  return list;
}

QCoro::Task<std::optional<RecurringTaskEditType>> askRecurringTaskScope() {
  // Shared between this coroutine and the popup's callback. It stays empty when the popup closes
  // without a choice, and that is how a dismissal is told from an answer.
  auto choice = std::make_shared<std::optional<RecurringTaskEditType>>();
  PopupDialog *popup = Utils::showRecurrenceEditConfirmPopup(
      true, {}, [choice](RecurringTaskEditType type) { *choice = type; });
  if (!popup)
    co_return std::nullopt;
  // A popup that has already closed will not emit finished again, and waiting for it then would
  // never end.
  if (!popup->isClosed()) {
    auto closing = qCoro(popup, &OverlayRoute::finished);
    co_await std::move(closing);
  }
  co_return std::optional<RecurringTaskEditType>(*choice);
}

// The `after` end is inclusive, the other only on request. For a daily rule from 1 March, asked
// from 1 March up to 4 March without the end, the answer is 1, 2 and 3 March.
QList<QDateTime> taskOccurrences(const RecurrenceRule &rule, const QDateTime &start, const QDateTime &after,
                                 const QDateTime &before, bool includeBefore) {
  RecurrenceInstanceQuery q;
  q.start = start;
  q.after = after;
  q.includeAfter = true;
  q.before = before;
  q.includeBefore = includeBefore;
  return rule.getInstances(q).toList();
}

// Fills in just the functions the caller left unset, so a given one is kept and the controllers
// can call each without a test.
TaskControllerEnv TaskControllerEnv::withDefaults(TaskControllerEnv env, ContainerRef container) {
  // A controller can outlive its container (a screen still holds it) and
  // read it after a wait that ended once the container was gone.
  if (!env.user) {
    env.user = [container]() -> UserEntity {
      if (auto auth = container.read(authControllerProvider))
        return auth->state();
      return fakeUser();
    };
  }
  if (!env.hasPreferences)
    env.hasPreferences = [] { return true; };
  if (!env.deviceId) {
    env.deviceId = [container]() -> QString {
      auto id = container.read(deviceIdProvider);
      return id ? *id : QString();
    };
  }
  if (!env.askRecurringScope)
    env.askRecurringScope = &askRecurringTaskScope;
  if (!env.closeRoutesAboveFirst)
    env.closeRoutesAboveFirst = [] {};
  if (!env.sampleRows)
    env.sampleRows = [] { return sampleTaskRows(); };
  if (!env.onboardingTasks)
    env.onboardingTasks = [](const QDate &date) { return signedOutOnboardingTasks(date); };
  if (!env.notificationLinks)
    env.notificationLinks = [](QString deviceId, QString userId) {
      return fetchTaskNotificationLinks(std::move(deviceId), std::move(userId));
    };
  if (!env.saveTaskReminders)
    env.saveTaskReminders = [](const TaskNotificationLinks &links, std::vector<Json> rows,
                               const QString &userId) {
      ReminderUploadWriter::instance().saveReminders(false, links, std::move(rows), userId);
    };
  return env;
}

TaskControllerBase::TaskControllerBase(std::shared_ptr<TaskRepository> repository, TaskControllerEnv env)
    : Notifier<TaskListState>(TaskListState::data({})), repository_(std::move(repository)),
      env_(TaskControllerEnv::withDefaults(std::move(env))), context_(std::make_unique<QObject>()) {
  signedIn_ = env_.user().isSignedIn();
  // A signed-in list starts from the backend, so changes kept while signed out are dropped and do
  // not mix with the account's tasks.
  if (signedIn_)
    signedOutTaskChanges().clear();
  lastLocalChangeAt_ = now();
  lastRemoteWriteAt_ = lastLocalChangeAt_;
  liveTaskControllers().push_back(this);
}

// The flag tells holders of alive_ that the controller is gone; leaving the live list stops other
// controllers from passing their signed-out rows to it.
TaskControllerBase::~TaskControllerBase() {
  *alive_ = false;
  std::erase(liveTaskControllers(), this);
}

// Signed out there is no backend to refuse a row, so the result is ok by definition. The returned
// list is not published here; that is left to the caller.
TaskControllerBase::WriteResult TaskControllerBase::keepSignedOutRowOfChange(std::vector<TaskEntity> rows,
                                                                             const TaskEntity &row) {
  std::erase_if(rows, [&](const TaskEntity &t) { return t.id == row.id; });
  rows.push_back(row);
  uniqueById(rows);
  keepSignedOutRow(row);
  return WriteResult{std::move(rows), true};
}

void TaskControllerBase::keepSignedOutRow(const TaskEntity &row) {
  if (!row.id || row.id->isEmpty())
    return;
  signedOutTaskChanges()[*row.id] = row;
  // Walks a copy, because a controller created during these calls adds itself to the live list.
  // Signed-in controllers are skipped, as they take their rows from the backend.
  for (TaskControllerBase *other : std::vector<TaskControllerBase *>(liveTaskControllers()))
    if (other != this && !other->signedIn_)
      other->onUpdateTask(row);
}

void TaskControllerBase::keepSignedOutRemoval(const QString &id) {
  if (id.isEmpty())
    return;
  // Stored as an empty value rather than erased from the map: a sample or onboarding task is built
  // anew each time and would come back without this mark.
  signedOutTaskChanges()[id] = std::nullopt;
  for (TaskControllerBase *other : std::vector<TaskControllerBase *>(liveTaskControllers()))
    if (other != this && !other->signedIn_)
      other->onDeleteTask(id);
}

QDateTime TaskControllerBase::now() const {
  return Clock::instance().now();
}

// Returns a copy, so callers can edit it or hold it across a wait. A state without a value, such
// as one still loading, gives an empty list.
std::vector<TaskEntity> TaskControllerBase::tasks() const {
  const std::vector<TaskEntity> *list = state().valueOrNull();
  return list ? *list : std::vector<TaskEntity>{};
}

// The pointer points into the given list, so that list must outlive it and stay unchanged while it
// is used.
const TaskEntity *TaskControllerBase::findById(const std::vector<TaskEntity> &list, const QString &id) const {
  for (const TaskEntity &t : list)
    if (t.id && *t.id == id)
      return &t;
  return nullptr;
}

void TaskControllerBase::publish(std::vector<TaskEntity> list) {
  setState(TaskListState::data(std::move(list)));
}

void TaskControllerBase::finishLoad() {
  loading_ = false;
  // The waiters are taken out and loading_ is cleared before anyone resumes. A resumed coroutine
  // can then start a new load and queue again without touching the list being walked.
  auto waiters = std::exchange(loadWaiters_, {});
  for (auto h : waiters)
    h.resume();
}

// --- realtime ----------------------------------------------------------------

void TaskControllerBase::onUpdateTask(const TaskEntity &task) {
  lastLocalChangeAt_ = now();
  // Keyed by id, so a later change to the same row replaces the earlier one. The time decides in
  // applyRealtimeOverrides whether a load's answer is older than the change.
  if (task.id)
    realtime_[*task.id] = RealtimeChange{task, lastLocalChangeAt_};
  // The row is the backend's own state: adopt it, so the next answer of a
  // load that was already running does not take it away again.
  std::erase_if(fetchedTasks_, [&](const TaskEntity &t) { return t.id == task.id; });
  fetchedTasks_.push_back(task);
  std::vector<TaskEntity> list = tasks();
  std::erase_if(list, [&](const TaskEntity &t) { return t.id == task.id; });
  list.push_back(task);
  uniqueById(list);
  updateState(true, std::move(list), lastLocalChangeAt_);
}

void TaskControllerBase::onDeleteTask(const QString &id) {
  lastLocalChangeAt_ = now();
  // The empty task records a removal, which keeps a load already running from bringing the row
  // back.
  realtime_[id] = RealtimeChange{std::nullopt, lastLocalChangeAt_};
  std::erase_if(fetchedTasks_, [&](const TaskEntity &t) { return t.idText() == id; });
  std::vector<TaskEntity> list = tasks();
  std::erase_if(list, [&](const TaskEntity &t) { return t.idText() == id; });
  uniqueById(list);
  updateState(true, std::move(list), lastLocalChangeAt_);
}

void TaskControllerBase::applyRowChange(const TaskRowChange &change) {
  if (change.kind == TaskRowChange::Kind::remove) {
    // A removal may name its row by id or carry the row itself; the id is preferred when it is not
    // empty.
    onDeleteTask(change.id.isEmpty() && change.task ? change.task->idText() : change.id);
  } else if (change.task) {
    onUpdateTask(*change.task);
  }
}

// Puts newer row changes over a load's answer. If the load started at 10:00:03 and the row changed
// at 10:00:05, the change wins; had the load started at 10:00:06, the answer would. At equal times
// the change is kept.
void TaskControllerBase::applyRealtimeOverrides(std::vector<TaskEntity> &answer,
                                                const QDateTime &loadStartedAt) const {
  for (const auto &[id, change] : realtime_) {
    if (change.at < loadStartedAt)
      continue; // the answer already reflects it
    std::erase_if(answer, [&](const TaskEntity &t) { return t.idText() == id; });
    if (change.task)
      answer.push_back(*change.task);
  }
}

// --- writes ------------------------------------------------------------------

QCoro::Task<TaskControllerBase::SaveAnswer>
TaskControllerBase::saveTaskAnswer(std::optional<TaskEntity> task, std::optional<TaskEntity> originalTask,
                                   std::optional<QDateTime> selectedEndDate,
                                   std::optional<QDateTime> selectedStartDate, bool updateTaskStatus) {
  const std::vector<TaskEntity> current = tasks();
  std::shared_ptr<const RecurrenceRule> seriesRule;
  // The rule is looked for on the original alone, so a new task, or a single one just given a
  // rule, takes the plain write below. An occurrence has no rule of its own and borrows that of
  // its series; if the series is not in the list, it is treated as a single task.
  if (originalTask) {
    seriesRule = originalTask->rrule;
    if (!seriesRule && originalTask->recurringTaskId)
      if (const TaskEntity *series = findById(current, *originalTask->recurringTaskId))
        seriesRule = series->rrule;
  }
  if (!seriesRule) {
    if (!task) {
      // An empty task asks for a deletion, which is carried out by the calendar's list alone and
      // needs the original to know what goes.
      if (!isCalendar() || !originalTask)
        co_return SaveAnswer::failed;
      auto deleting = deleteTaskFor(*originalTask, false, false, std::nullopt);
      WriteResult r = co_await std::move(deleting);
      co_return r.ok ? SaveAnswer::saved : SaveAnswer::failed;
    }
    auto saving = upsertTask(originalTask, *task);
    WriteResult r = co_await std::move(saving);
    co_return r.ok ? SaveAnswer::saved : SaveAnswer::failed;
  }
  if (!task && !isCalendar())
    co_return SaveAnswer::failed;
  // A row that belongs to a series and has no rule of its own already stands for one day, so it is
  // changed without asking. A row with a rule could mean one day, the following ones or all,
  // unless just its status changes.
  const bool needsScope =
      !updateTaskStatus && (!originalTask || !originalTask->recurringTaskId || originalTask->rrule);
  // Checked before the popup, so the user is not asked about a change that could not be carried
  // out.
  if (!selectedEndDate || !selectedStartDate || !originalTask)
    co_return SaveAnswer::failed;
  if (!needsScope) {
    auto editing = updateRecurringEvent(task, *originalTask, RecurringTaskEditType::thisTaskOnly,
                                        *selectedEndDate, *selectedStartDate);
    const bool ok = co_await std::move(editing);
    co_return ok ? SaveAnswer::saved : SaveAnswer::failed;
  }
  if (const int wait = scopePopupDelayMs(); wait > 0)
    co_await delay(wait, context_.get());
  auto asking = env_.askRecurringScope();
  const std::optional<RecurringTaskEditType> scope = co_await std::move(asking);
  // Nothing has been shown or written up to here, so a dismissal has nothing to put back, and the
  // open editor is not closed either.
  if (!scope)
    co_return SaveAnswer::dismissed;
  env_.closeRoutesAboveFirst();
  auto editing = updateRecurringEvent(task, *originalTask, *scope, *selectedEndDate, *selectedStartDate);
  const bool ok = co_await std::move(editing);
  co_return ok ? SaveAnswer::saved : SaveAnswer::failed;
}

QCoro::Task<bool> TaskControllerBase::saveTask(std::optional<TaskEntity> task,
                                               std::optional<TaskEntity> originalTask,
                                               std::optional<QDateTime> selectedEndDate,
                                               std::optional<QDateTime> selectedStartDate,
                                               bool updateTaskStatus) {
  auto saving = saveTaskAnswer(std::move(task), std::move(originalTask), selectedEndDate, selectedStartDate,
                               updateTaskStatus);
  // A dismissal and a refusal both become false here; callers that must tell them apart use
  // saveTaskAnswer.
  co_return co_await std::move(saving) == SaveAnswer::saved;
}

// --- repeating tasks ---------------------------------------------------------

namespace {

// base's day moved by the calendar days from `from` to `to`, at to's hour and minute.
QDateTime shiftedByDays(const QDateTime &base, const QDateTime &from, const QDateTime &to) {
  // For a series from 3 March 9:00, a day moved from 10 March to 12 March 14:30 gives 5 March
  // 14:30. Seconds are dropped.
  const QDate day = base.date().addDays(from.date().daysTo(to.date()));
  return QDateTime(day, QTime(to.time().hour(), to.time().minute()));
}

template <class T> SharedList<T> appendUnique(const SharedList<T> &list, const T &value) {
  // Works on a copy, since the shared list may also belong to other copies of the task. A null
  // list counts as empty, and a value already there is not added twice.
  std::vector<T> out = list ? *list : std::vector<T>{};
  if (std::find(out.begin(), out.end(), value) == out.end())
    out.push_back(value);
  return makeSharedList(std::move(out));
}

// A copy is read unshifted: a series copied for a change that leaves its
// dates alone is given them as shown, so a signed-out sample series stays
// where it was drawn.
void keepShownDates(TaskChanges &c, const TaskEntity &series) {
  if (!c.startAt)
    c.startAt = series.startAt();
  if (!c.endAt)
    c.endAt = series.endAt();
}

std::vector<TaskEntity> withIdsOnly(std::vector<TaskEntity> list) {
  std::erase_if(list, [](const TaskEntity &t) { return !t.id || t.id->isEmpty(); });
  uniqueById(list);
  return list;
}

} // namespace

// An empty task asks for a deletion within the scope. selectedStart and selectedEnd are the dates
// of the day as it was before the edit, while task carries the new ones. Gives false before any
// write when the series' dates or its rule cannot be found.
QCoro::Task<bool> TaskControllerBase::updateRecurringEvent(std::optional<TaskEntity> task,
                                                           TaskEntity original, RecurringTaskEditType type,
                                                           QDateTime selectedEnd, QDateTime selectedStart) {
  const std::vector<TaskEntity> current = tasks();
  std::optional<QDateTime> seriesStart = original.startAt();
  std::optional<QDateTime> seriesEnd = original.endAt();
  // A row that names itself as its series is one day drawn from that series and carries that day's
  // dates. The true start and end are read from the row in the list.
  if (original.recurringTaskId && original.recurringTaskId == original.id)
    if (const TaskEntity *own = findById(current, *original.id)) {
      seriesStart = own->startAt();
      seriesEnd = own->endAt();
    }
  if (!seriesStart || !seriesEnd)
    co_return false;
  std::optional<TaskEntity> series;
  if (original.recurringTaskId) {
    if (const TaskEntity *s = findById(current, *original.recurringTaskId))
      series = *s;
  } else {
    series = original;
  }
  std::shared_ptr<const RecurrenceRule> oldRule = original.rrule;
  if (!oldRule && original.recurringTaskId)
    if (const TaskEntity *s = findById(current, *original.recurringTaskId))
      oldRule = s->rrule;
  if (!oldRule)
    co_return false;
  std::optional<RecurrenceRule> newRule;
  if (task && task->rrule) {
    newRule = *task->rrule;
    // An edit that left the rule alone may still have moved the day, as when a weekly Tuesday task
    // is dragged to Wednesday, so the old rule is aimed at the new date. A rule the user changed
    // is taken as given.
    if (*task->rrule == *oldRule)
      newRule = reaimRule(*oldRule, selectedStart, task->startDate(), WeekdayOrdinals::keep);
  }

  if (type == RecurringTaskEditType::allTasks) {
    if (!series)
      co_return false;
    if (!task) {
      auto deleting = deleteTaskFor(*series, false, true, std::nullopt);
      WriteResult r = co_await std::move(deleting);
      co_return r.ok;
    }
    TaskChanges c;
    c.isAllDay = task->storedIsAllDay;
    c.rrule = newRule;
    TaskEntity changed;
    // When the series itself was edited, the edited task is the base. When one of its days was,
    // the series is the base and just the fields below are taken over, so values of that single
    // day, such as its status, do not spread.
    if (!original.recurringTaskId) {
      // The series moves by as many days as the chosen day did: with a start of 1 March, moving 15
      // March to 16 March starts it on 2 March. Using the edited date itself would lose the days
      // before it.
      c.startAt = shiftedByDays(*seriesStart, selectedStart, task->startAt().value_or(task->startDate()));
      c.endAt = shiftedByDays(*seriesEnd, selectedEnd, task->endAt().value_or(task->endDate()));
      changed = task->copyWith(c);
    } else {
      c.title = task->title();
      c.description = task->description;
      c.reminders = task->reminders;
      // The task tab opens a series on one of its days: a colour chosen
      // there for all tasks is the series' colour.
      c.backgroundColor = task->storedBackgroundColor;
      c.startAt = shiftedByDays(*seriesStart, selectedStart, task->startDate());
      c.endAt = shiftedByDays(*seriesEnd, selectedEnd, task->endDate());
      changed = series->copyWith(c);
    }
    auto saving = upsertTask(original, changed);
    WriteResult r = co_await std::move(saving);
    co_return r.ok;
  }

  if (type == RecurringTaskEditType::thisAndFollowingTasks) {
    QList<QDateTime> earlier;
    // The selected day is left out, as it goes to the new series. Nothing earlier means that the
    // old series has no days left and is deleted further down.
    if (selectedStart >= *seriesStart)
      earlier = taskOccurrences(*oldRule, *seriesStart, *seriesStart, selectedStart, false);
    std::optional<TaskEntity> ended;
    if (!earlier.isEmpty() && series) {
      RecurrenceRuleChanges rc;
      // The rule keeps its kind of limit. For a daily rule from 1 March split at 4 March, three
      // days are earlier: a count of 10 becomes 3, while a rule without a count ends on 3 March.
      if (oldRule->count)
        rc.count = static_cast<int>(earlier.size());
      else
        rc.until = earlier.last().toUTC();
      TaskChanges c;
      c.rrule = oldRule->copyWith(rc);
      keepShownDates(c, *series);
      ended = series->copyWith(c);
    }
    std::optional<TaskEntity> fresh;
    if (task) {
      TaskChanges c;
      c.id = newTaskId();
      c.rrule = newRule;
      // A new series is a series of its own, never an occurrence of the old one.
      c.removeRecurringTaskId = true;
      c.excludedRecurrenceDate = makeSharedList<QDateTime>({});
      c.editedRecurrenceTaskIds = makeSharedList<QString>({});
      fresh = task->copyWith(c);
    }
    const std::vector<TaskEntity> restore = current;
    std::vector<TaskEntity> optimistic = current;
    // Takes out the old rows before their new forms are added. When the original is the series
    // itself, its separately edited days after the selected one go as well, since the new series
    // covers that time.
    std::erase_if(optimistic, [&](const TaskEntity &t) {
      if (ended && t.id == ended->id)
        return true;
      if (t.id == original.id)
        return true;
      return original.id && t.recurringTaskId == original.id && t.startDate() > selectedStart;
    });
    uniqueById(optimistic);
    if (fresh)
      optimistic.push_back(*fresh);
    if (ended)
      optimistic.push_back(*ended);
    lastLocalChangeAt_ = now();
    const QDateTime noted = lastLocalChangeAt_;
    updateState(true, optimistic, noted);

    // The new series is written first: when that fails, the old series has
    // not been touched and stays whole.
    std::vector<TaskEntity> afterFirst = restore;
    if (fresh) {
      // The write starts from the list before the edit, not from the one shown early, and leaves
      // the state alone. Its resulting list is the start of the second write, so the final list
      // holds both changes.
      auto saving = upsertTask(original, *fresh, true, restore);
      WriteResult r = co_await std::move(saving);
      if (!r.ok) {
        updateState(true, restore, lastLocalChangeAt_);
        co_return false;
      }
      afterFirst = std::move(r.list);
    }
    WriteResult second;
    if (ended) {
      auto saving = upsertTask(original, *ended, true, afterFirst);
      second = co_await std::move(saving);
    } else {
      // Without earlier occurrences the old series ends entirely.
      auto deleting = deleteTaskFor(series ? *series : original, true, false, afterFirst);
      second = co_await std::move(deleting);
    }
    if (!second.ok) {
      if (fresh) {
        // Take the new series back so the two never overlap on the backend.
        auto undoing = repository_->deleteTask(*fresh);
        co_await std::move(undoing);
      }
      updateState(true, restore, lastLocalChangeAt_);
      co_return false;
    }
    updateState(false, withIdsOnly(std::move(second.list)), noted);
    co_return true;
  }

  // thisTaskOnly
  const std::vector<TaskEntity> restore = current;
  const QString freshId = newTaskId();
  const QString shownEventId = original.eventId();
  TaskEntity detached;
  std::vector<TaskEntity> optimistic = current;
  if (task) {
    TaskChanges c;
    c.removeRrule = true;
    // A day taken from the series row needs a new id and a link to the series. A row that already
    // belongs to a series keeps its id, so editing it again does not make a second row.
    if (!original.recurringTaskId) {
      c.id = freshId;
      c.recurringTaskId = original.id;
      detached = task->copyWith(c);
      optimistic.push_back(detached);
    } else {
      c.id = original.id;
      c.recurringTaskId = original.recurringTaskId;
      detached = task->copyWith(c);
      bool replaced = false;
      for (TaskEntity &t : optimistic)
        if (t.eventId() == shownEventId) {
          t = detached;
          replaced = true;
        }
      if (!replaced && !isCalendar())
        optimistic.push_back(detached);
    }
  } else {
    // Deleting one day writes a cancelled row for it instead of just removing something: the
    // series' rule would otherwise go on producing the day.
    TaskChanges c;
    c.removeRrule = true;
    c.id = original.recurringTaskId ? original.id : std::optional<QString>(freshId);
    c.recurringTaskId = original.recurringTaskId ? original.recurringTaskId : original.id;
    c.startAt = selectedStart;
    c.endAt = selectedStart;
    c.status = TaskStatus::cancelled;
    detached = original.copyWith(c);
    if (original.recurringTaskId)
      std::erase_if(optimistic, [&](const TaskEntity &t) { return t.eventId() == shownEventId; });
    optimistic.push_back(detached);
  }
  lastLocalChangeAt_ = now();
  updateState(true, optimistic, lastLocalChangeAt_);

  // The occurrence's own row is written before the series stops producing
  // it, so a failed write never loses the occurrence.
  TaskChanges clean;
  // Both lists are the series' own bookkeeping. A day copied from the series row would carry them
  // along, so they are emptied on the row to be written.
  clean.excludedRecurrenceDate = makeSharedList<QDateTime>({});
  clean.editedRecurrenceTaskIds = makeSharedList<QString>({});
  auto saving = upsertTask(original, detached.copyWith(clean), true, restore);
  WriteResult r = co_await std::move(saving);
  if (!r.ok) {
    updateState(true, restore, lastLocalChangeAt_);
    co_return false;
  }
  // The home calendar holds no row for a day the task tab made up: the
  // occurrence enters its list with this answer. It is shown before the
  // series gives up the day, and the series' write starts from it.
  updateState(true, r.list, lastLocalChangeAt_);
  if (original.startAt() && series) {
    // A day already noted by the series needs no second write. Otherwise its start, in UTC, and
    // the id of its own row are added to the series, so the rule no longer yields that day beside
    // the row.
    const bool listed =
        series->editedRecurrenceTaskIds && original.id &&
        std::find(series->editedRecurrenceTaskIds->begin(), series->editedRecurrenceTaskIds->end(),
                  *original.id) != series->editedRecurrenceTaskIds->end();
    if (!listed) {
      TaskChanges c;
      c.excludedRecurrenceDate = appendUnique(series->excludedRecurrenceDate, selectedStart.toUTC());
      c.editedRecurrenceTaskIds = appendUnique(series->editedRecurrenceTaskIds, detached.idText());
      keepShownDates(c, *series);
      auto booking = upsertTask(std::nullopt, series->copyWith(c), true, r.list);
      WriteResult b = co_await std::move(booking);
      r.list = std::move(b.list);
    }
  }
  // The list published last comes from the writes, not from the early guess, and rows without an
  // id are left out of it.
  updateState(false, withIdsOnly(std::move(r.list)), lastLocalChangeAt_);
  co_return true;
}

} // namespace zarizo
