/*
 * Holds the task tab's list: it loads tasks from the repository window by window, writes changes
 * optimistically and expands repeating tasks into the rows on view. Lists built here are shown
 * through updateState, which filters and sorts them, recomputes the view and labels, and then
 * publishes. Three lists stay apart: the published one, fetchedTasks_ as adopted from the backend,
 * and tasksOnView_ with generated occurrences. lastLocalChangeAt_ and lastRemoteWriteAt_ keep
 * older answers from replacing newer changes. Coroutines copy alive_ before suspending and test it
 * before they touch members again.
 */
#include "features/task/application/task_list_controller.h"

#include "features/common/domain/optimistic_rollback.h"

#include "features/task/application/task_load_listeners.h"
#include "platform/async/clock.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcTaskList, "zarizo.task.list")

void logCacheFailure(const char *what) {
  qCWarning(lcTaskList) << "task cache write failed:" << what;
}

// Hands a list to the cache without waiting; a failure is only logged.
QCoro::Task<void> writeCache(std::shared_ptr<TaskRepository> repository, std::vector<TaskEntity> list,
                             bool betweenDates) {
  // The arguments are taken by value because the coroutine outlives its caller's statement. Both
  // handlers are needed since nobody awaits this task, so an exception would have no one to
  // receive it.
  try {
    auto writing = betweenDates ? repository->cacheTasksBetweenDates(std::move(list))
                                : repository->cacheTaskList(std::move(list));
    co_await std::move(writing);
  } catch (const std::exception &e) {
    logCacheFailure(e.what());
  } catch (...) {
    logCacheFailure("unknown error");
  }
}

// The list opens with two entries that are no loaded days, an empty one and one in the year 1000,
// followed by each day with both ends included: 1 to 3 March gives five entries. An invalid start,
// or one after the end, leaves just the first two.
std::vector<std::optional<QDate>> dayEntries(const QDate &from, const QDate &until) {
  std::vector<std::optional<QDate>> days{std::nullopt, QDate(1000, 1, 1)};
  // Calendar days: a daylight-saving change never repeats or skips one.
  for (QDate d = from; d.isValid() && d <= until; d = d.addDays(1))
    days.emplace_back(d);
  return days;
}

// The Julian day number makes the key depend on the calendar day alone, so two times on one day in
// the same series share a key.
QString dayKey(const QString &seriesId, const QDate &day) {
  return seriesId + QLatin1Char('|') + QString::number(day.toJulianDay());
}

// The tasks with an id and without a linked event, the first of each id,
// sorted by id. Sorting positions and moving each task once is much cheaper
// than sorting the (large) tasks themselves.
std::vector<TaskEntity> sortedUniqueShown(std::vector<TaskEntity> list) {
  std::vector<std::size_t> order;
  order.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id && !list[i].id->isEmpty() && !list[i].linkedEvent)
      order.push_back(i);
  // Stable: of equal ids the earliest comes first and is the one kept.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return *list[a].id < *list[b].id; });
  std::vector<TaskEntity> out;
  out.reserve(order.size());
  // Equal ids are neighbours after the sort, so comparing with the last task kept is enough to
  // drop repeats.
  for (std::size_t i : order)
    if (out.empty() || *out.back().id != *list[i].id)
      out.push_back(std::move(list[i]));
  return out;
}

// Start and end are both part of the key: when a series changes its length, its occurrences no
// longer match the ids of the previous view and get new ones.
QString occurrenceKey(const QString &seriesId, qint64 startMs, qint64 endMs) {
  return seriesId + QLatin1Char('|') + QString::number(startMs) + QLatin1Char('|') + QString::number(endMs);
}

} // namespace

void writeTaskCacheDetached(std::shared_ptr<TaskRepository> repository, std::vector<TaskEntity> list,
                            bool betweenDates) {
  // The returned task is dropped on purpose. A QCoro task starts running at the call and goes on
  // to its end without being awaited.
  writeCache(std::move(repository), std::move(list), betweenDates);
}

TaskListController::TaskListController(std::shared_ptr<TaskRepository> repository, TaskControllerEnv env)
    : TaskControllerBase(std::move(repository), std::move(env)), currentTaskLabel_(TaskLabelEntity{}) {}

// Skips the empty entry and the year 1000 entry that dayEntries puts in front, so the answer is
// the first loaded day, or nothing before a window is set.
std::optional<QDate> TaskListController::taskFetchedFrom() const {
  for (const auto &d : sectionDates_.value())
    if (d && d->year() != 1000)
      return d;
  return std::nullopt;
}

// Searches from the back, where the newest day stands. getMoreTasks continues from this day and
// updateTasksOnView stops generating occurrences at its start.
std::optional<QDate> TaskListController::taskFetchedUntil() const {
  const auto &days = sectionDates_.value();
  for (auto it = days.rbegin(); it != days.rend(); ++it)
    if (*it && (*it)->year() != 1000)
      return *it;
  return std::nullopt;
}

void TaskListController::setFetchedDays(const QDate &from, const QDate &until) {
  sectionDates_.setValue(dayEntries(from, until));
}

// Shows the cached tasks until the backend has answered. They are passed on as local, so they
// neither enter fetchedTasks_ nor get written back to the cache.
QCoro::Task<void> TaskListController::initializeLocalData() {
  if (!env_.user().isSignedIn() || !env_.hasPreferences())
    co_return;
  const QDate today = now().date();
  const QDate end = today.addDays(fetchWindowDays);
  auto alive = alive_;
  auto reading = repository_->fetchTasks(std::nullopt, end.startOfDay(), QString(), true);
  Result<std::vector<TaskEntity>> cached = co_await std::move(reading);
  // A load may have finished while the cache was being read. Its tasks are newer, so a filled
  // fetchedTasks_ makes the cached answer obsolete.
  if (!*alive || cached.isLeft() || !fetchedTasks_.empty())
    co_return;
  // The window must be set before updateState: without a last day updateTasksOnView generates no
  // occurrences at all.
  setFetchedDays(today, end);
  updateState(true, std::move(cached).value(), now());
}

void TaskListController::loadSample(const QDate &until) {
  std::vector<TaskEntity> list;
  const Json rows = env_.sampleRows();
  for (const Json &row : rows) {
    const auto linked = row.find("linked_event");
    if (linked != row.end() && !linked->is_null())
      continue;
    // Parsing is guarded row by row, so one malformed row costs only itself and not the whole
    // sample list.
    try {
      list.push_back(TaskEntity::fromJson(row, true));
    } catch (const std::exception &e) {
      qCWarning(lcTaskList) << "sample task skipped:" << e.what();
    }
  }
  // The onboarding tasks the home calendar shows are the task tab's too.
  for (const OnboardingTaskContent &content : env_.onboardingTasks(now().date()))
    list.push_back(taskFromOnboardingContent(content));
  // Laid over the finished list, because the changes of this run may concern sample rows as well
  // as onboarding tasks.
  applySignedOutTaskChanges(list);
  setFetchedDays(now().date(), until);
  updateState(true, std::move(list), now());
}

// With showLoading the answer replaces the adopted tasks; without it the answer is joined with
// them, as getMoreTasks needs. Signed out, only the day of the end counts, and the list is rebuilt
// from the samples.
QCoro::Task<void> TaskListController::load(bool showLoading, std::optional<QDateTime> start, QDateTime end) {
  if (!signedIn_) {
    loadSample(end.date());
    co_return;
  }
  // A second load is refused, not queued. A caller that must have its own answer waits on LoadIdle
  // first, as refresh does.
  if (loading_)
    co_return;
  const UserEntity user = env_.user();
  if (!user.isSignedIn() || !env_.hasPreferences())
    co_return;
  const QString myLoad = newTaskId();
  loadId_ = myLoad;
  taskListSuccessListener().setValue(std::nullopt);
  taskListLoadingListener().setValue(true);
  // From here on each way out calls finishLoad, unless the controller is gone, because loads are
  // refused and refreshes wait as long as this flag is set.
  loading_ = true;
  const QDateTime startedAt = now();
  auto alive = alive_;
  auto fetching = repository_->fetchTasks(start, end, user.id);
  Result<std::vector<TaskEntity>> answer = co_await std::move(fetching);
  if (!*alive)
    co_return;
  if (loadId_ == myLoad) {
    taskListSuccessListener().setValue(answer.isRight());
    taskListLoadingListener().setValue(false);
  }
  // A failed load leaves the shown tasks and the day window as they are; only the success listener
  // tells of it.
  if (answer.isLeft()) {
    finishLoad();
    co_return;
  }
  std::vector<TaskEntity> merged = std::move(answer).value();
  if (!showLoading)
    merged.insert(merged.end(), fetchedTasks_.begin(), fetchedTasks_.end());
  uniqueById(merged);
  // Realtime rows that arrived while this load ran are newer than its answer.
  applyRealtimeOverrides(merged, startedAt);
  uniqueById(merged);
  fetchedTasks_ = merged;
  // A write that began or ended after this load started may be missing from the answer. The answer
  // is then adopted, but not shown or cached, and the day window does not move.
  if (lastRemoteWriteAt_ > startedAt) {
    finishLoad();
    co_return;
  }
  if (showLoading && !start) {
    setFetchedDays(now().date(), end.date());
  } else if (!showLoading && start) {
    auto days = sectionDates_.value();
    // The start is the last day already listed, so appending begins one day later: after a window
    // ending on 10 March the first new entry is 11 March. Starting at the 10th would list that day
    // twice.
    for (QDate d = start->date().addDays(1); d.isValid() && d <= end.date(); d = d.addDays(1))
      days.emplace_back(d);
    sectionDates_.setValue(std::move(days));
  }
  // The time given is lastLocalChangeAt_ itself, which is never earlier than itself, so
  // updateState does not turn this list away.
  updateState(false, fetchedTasks_, lastLocalChangeAt_);
  finishLoad();
}

QCoro::Task<void> TaskListController::refresh() {
  // Waiting here (instead of emptying the adopted list and being refused)
  // keeps what is shown until the new answer replaces it.
  auto alive = alive_;
  co_await LoadIdle{this};
  if (!*alive)
    co_return;
  // The day is read after the wait, so a wait that runs past midnight still asks for the window of
  // the new day.
  const QDateTime end = now().date().addDays(fetchWindowDays).startOfDay();
  auto loading = load(true, std::nullopt, end);
  co_await std::move(loading);
}

// Extends the window from its last day onwards and does nothing as long as no window has been set.
// The new days are appended by load once its answer is shown.
QCoro::Task<void> TaskListController::getMoreTasks() {
  const auto until = taskFetchedUntil();
  if (!until)
    co_return;
  auto loading = load(false, until->startOfDay(), until->addDays(fetchWindowDays).startOfDay());
  co_await std::move(loading);
}

// An unknown route falls back to the first label, which is the one for all tasks once
// updateTasksOnView has run. Before that the list may be empty and a default label is used.
void TaskListController::setCurrentTaskLabelByRoute(const QString &route) {
  const auto &labels = taskLabels_.value();
  for (const TaskLabelEntity &label : labels)
    if (label.route() == route) {
      currentTaskLabel_.setValue(label);
      return;
    }
  currentTaskLabel_.setValue(labels.empty() ? TaskLabelEntity{} : labels.front());
}

// A list stamped earlier than the last local change is dropped whole, so callers that make a
// change set lastLocalChangeAt_ before they call. A local list is shown only; any other is also
// adopted into fetchedTasks_ and, signed in, cached. The view is computed before publishing, so
// whoever reacts to the published list finds matching rows.
void TaskListController::updateState(bool local, std::vector<TaskEntity> list, const QDateTime &time) {
  if (time < lastLocalChangeAt_)
    return;
  list = sortedUniqueShown(std::move(list));
  updateTasksOnView(list);
  if (!local)
    fetchedTasks_ = list;
  if (!local && signedIn_)
    writeCache(repository_, fetchedTasks_, false);
  publish(std::move(list));
}

// Builds the rows on view in three steps: split the list into single tasks and series, generate
// each series' occurrences inside the window, then join both. A row with both a rule and a
// recurringTaskId falls into neither group and is left out. The labels are derived from the
// finished rows.
void TaskListController::updateTasksOnView(const std::vector<TaskEntity> &list) {
  std::vector<TaskEntity> oneOff;
  std::vector<const TaskEntity *> series;
  oneOff.reserve(list.size());
  for (const TaskEntity &t : list) {
    if (!t.rrule) {
      TaskEntity shown = t;
      shown.editedStartTime = t.startAt();
      shown.editedEndTime = t.endAt();
      shown.doNotApplyDateOffset = true;
      oneOff.push_back(std::move(shown));
    } else if (!t.recurringTaskId) {
      series.push_back(&t);
    }
  }
  const auto from = taskFetchedFrom();
  const auto until = taskFetchedUntil();

  // Detached occurrences by (series, day), and the ids the last view gave
  // to generated occurrences, so that recomputing keeps them.
  QHash<QString, std::size_t> detachedByDay;
  for (std::size_t i = 0; i < oneOff.size(); ++i)
    if (oneOff[i].recurringTaskId) {
      const QString key = dayKey(*oneOff[i].recurringTaskId, oneOff[i].startDate().date());
      if (!detachedByDay.contains(key))
        detachedByDay.insert(key, i);
    }
  // Must be read before tasksOnView_ is replaced below. Only generated rows carry both a rule and
  // a recurringTaskId; detached occurrences keep their stored ids anyway.
  QHash<QString, QString> previousIds;
  for (const TaskEntity &t : tasksOnView_)
    if (t.recurringTaskId && t.rrule && t.editedStartTime && t.editedEndTime && t.id)
      previousIds.insert(occurrenceKey(*t.recurringTaskId, t.editedStartTime->toMSecsSinceEpoch(),
                                       t.editedEndTime->toMSecsSinceEpoch()),
                         *t.id);

  // Marks detached occurrences that have filled a slot of their series, so that each is shown once
  // and fills at most one slot.
  std::vector<char> taken(oneOff.size(), 0);
  std::vector<TaskEntity> occurrences;
  const SharedList<QDateTime> noDates = makeSharedList<QDateTime>({});
  const SharedList<QString> noIds = makeSharedList<QString>({});
  for (const TaskEntity *s : series) {
    const auto start = s->startAt();
    if (!until || !start)
      continue;
    // The limit is the start of the last day and is itself excluded: with a window until 10 March
    // the last occurrences are those of 9 March. This matches the end that the loads ask for.
    const QDateTime untilAt = until->startOfDay();
    if (*start > untilAt)
      continue;
    // Generation starts at the later of the series' start and the window's first day, so a series
    // begun years ago yields no rows before the window.
    QDateTime after = *start;
    if (from && from->startOfDay() > after)
      after = from->startOfDay();
    const QList<QDateTime> times = taskOccurrences(*s->rrule, *start, after, untilAt, false);
    const auto end = s->endAt();
    // A series without an end gets occurrences of 86,400,000 ms, which is one day.
    const qint64 length = end ? start->msecsTo(*end) : 86'400'000;
    std::unordered_set<qint64> excluded;
    if (s->excludedRecurrenceDate)
      for (const QDateTime &d : *s->excludedRecurrenceDate)
        excluded.insert(d.toMSecsSinceEpoch());
    const QString seriesId = s->idText();
    for (const QDateTime &t : times) {
      // The match is by day, not by time: an occurrence moved from 09:00 to 15:00 on the same day
      // still takes the place of the 09:00 slot.
      const auto found = detachedByDay.isEmpty() ? detachedByDay.constEnd()
                                                 : detachedByDay.constFind(dayKey(seriesId, t.date()));
      const bool hasDetached = found != detachedByDay.constEnd() && !taken[*found];
      // A local time's instant costs a mktime on each asking: ask once.
      const qint64 tMs = t.toMSecsSinceEpoch();
      // Excluded dates are compared as exact instants, whatever their time zone. An excluded slot
      // produces nothing and takes no detached row, so a detached row of that day stays among the
      // single tasks and appears with its own times.
      if (excluded.count(tMs))
        continue;
      const QDateTime tEnd = QDateTime::fromMSecsSinceEpoch(tMs + length);
      if (!hasDetached) {
        QString occurrenceId;
        if (!previousIds.isEmpty())
          occurrenceId = previousIds.value(occurrenceKey(seriesId, tMs, tMs + length));
        if (occurrenceId.isEmpty())
          occurrenceId = newTaskId();
        // The copy keeps the rule and gains the series id. That pair marks it as generated when
        // the next run collects the previous ids.
        TaskEntity o = *s;
        o.id = occurrenceId;
        o.recurringTaskId = seriesId;
        o.editedStartTime = t;
        o.editedEndTime = tEnd;
        o.excludedRecurrenceDate = noDates;
        o.editedRecurrenceTaskIds = noIds;
        o.doNotApplyDateOffset = true;
        occurrences.push_back(std::move(o));
      } else {
        // The detached row keeps its own content, while its edited times become those of the slot
        // it fills.
        taken[*found] = 1;
        TaskEntity o = oneOff[*found];
        o.editedStartTime = t;
        o.editedEndTime = tEnd;
        occurrences.push_back(std::move(o));
      }
    }
  }
  std::vector<TaskEntity> view;
  view.reserve(oneOff.size() + occurrences.size());
  for (std::size_t i = 0; i < oneOff.size(); ++i)
    if (!taken[i])
      view.push_back(std::move(oneOff[i]));
  view.insert(view.end(), std::make_move_iterator(occurrences.begin()),
              std::make_move_iterator(occurrences.end()));
  tasksOnView_ = std::move(view);

  // Only colors of tasks whose status is none get a label. They follow the order of the palette,
  // not that of the tasks.
  std::unordered_set<quint32> inUse;
  for (const TaskEntity &t : tasksOnView_)
    if (t.status == TaskStatus::none)
      if (const auto c = t.backgroundColor())
        inUse.insert(*c);
  std::vector<TaskLabelEntity> labels{{TaskLabelType::all, std::nullopt},
                                      {TaskLabelType::today, std::nullopt},
                                      {TaskLabelType::completed, std::nullopt}};
  // The mask drops the top byte and the number is padded to six digits: 0xFF00A0B0 becomes
  // #00a0b0.
  for (quint32 color : Constants::taskColors())
    if (inUse.count(color))
      labels.push_back(
          {TaskLabelType::color, QStringLiteral("#%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0'))});
  taskLabels_.setValue(std::move(labels));
}

// Shows the change first, then saves it, and rolls it back if the save fails. With
// doNotUpdateState nothing is shown here: the caller gets the resulting list, or on failure the
// list from before the change.
QCoro::Task<TaskControllerBase::WriteResult>
TaskListController::upsertTask(std::optional<TaskEntity> originalTask, TaskEntity task, bool doNotUpdateState,
                               std::optional<std::vector<TaskEntity>> prevState) {
  if (!env_.hasPreferences())
    co_return WriteResult{};
  std::vector<TaskEntity> restore = prevState ? std::move(*prevState) : tasks();
  if (!doNotUpdateState) {
    std::vector<TaskEntity> copy = tasks();
    const std::optional<QString> replaced = originalTask ? originalTask->id : task.id;
    // The written task supersedes its own old copy too: an edit of a whole
    // series made from one occurrence replaces the occurrence and the series.
    std::erase_if(copy, [&](const TaskEntity &t) { return t.id == replaced || t.id == task.id; });
    copy.push_back(task);
    uniqueById(copy);
    // Stamped before updateState, so that lists computed before this change are refused from now
    // on.
    lastLocalChangeAt_ = now();
    // Signed out the sample list is the only copy: the change stays in it,
    // as on the home calendar, instead of failing at the backend.
    if (!signedIn_) {
      updateState(true, copy, lastLocalChangeAt_);
      keepSignedOutRow(task);
      co_return WriteResult{tasks(), true};
    }
    updateState(true, std::move(copy), lastLocalChangeAt_);
  }
  if (!signedIn_)
    co_return keepSignedOutRowOfChange(tasks(), task);
  auto alive = alive_;
  // The time is taken before and after the save. Say a save runs from 10:00:00 to 10:00:02 and a
  // load starts at 10:00:01: only the second stamp is later than the load's start and keeps an
  // answer that may lack the write from being shown.
  lastRemoteWriteAt_ = now();
  auto saving = repository_->saveTask(task);
  Result<TaskEntity> saved = co_await std::move(saving);
  if (!*alive)
    co_return WriteResult{};
  lastRemoteWriteAt_ = now();
  QStringList touched{task.idText()};
  if (originalTask)
    touched << originalTask->idText();
  if (saved.isLeft()) {
    if (doNotUpdateState)
      co_return WriteResult{std::move(restore), false};
    // The rollback starts from the current list and names the ids this write touched. Restoring a
    // snapshot from before the save would also undo changes shown in the meantime.
    std::vector<TaskEntity> back = optimistic::rolledBack(tasks(), fetchedTasks_, touched, taskKey);
    updateState(true, back, lastLocalChangeAt_);
    co_return WriteResult{std::move(back), false};
  }
  std::vector<TaskEntity> copy = tasks();
  const TaskEntity &value = saved.value();
  std::erase_if(copy, [&](const TaskEntity &t) { return t.id == value.id; });
  copy.push_back(value);
  uniqueById(copy);
  if (!doNotUpdateState) {
    touched << value.idText();
    // Shown with the other writes still on their way; adopted (and cached)
    // with only what the server has confirmed.
    std::vector<TaskEntity> adopted = optimistic::confirmed(fetchedTasks_, touched, {value}, taskKey);
    uniqueById(adopted);
    updateState(true, copy, lastLocalChangeAt_);
    if (signedIn_) {
      // Assigned by hand because updateState was told the list is local. The same filter and order
      // as there keep fetchedTasks_ in one form whichever way it is set.
      fetchedTasks_ = sortedUniqueShown(std::move(adopted));
      writeCache(repository_, fetchedTasks_, false);
    }
  }
  co_return WriteResult{std::move(copy), true};
}

// Does not call updateState itself; the list without the task goes back to the caller. On failure
// the caller gets the list it passed in, or else the current one.
QCoro::Task<TaskControllerBase::WriteResult>
TaskListController::deleteTaskFor(TaskEntity task, bool, bool,
                                  std::optional<std::vector<TaskEntity>> prevState) {
  if (!env_.hasPreferences())
    co_return WriteResult{};
  if (!signedIn_) {
    std::vector<TaskEntity> copy = tasks();
    std::erase_if(copy, [&](const TaskEntity &t) { return t.id == task.id; });
    uniqueById(copy);
    keepSignedOutRemoval(task.idText());
    co_return WriteResult{std::move(copy), true};
  }
  auto alive = alive_;
  lastRemoteWriteAt_ = now();
  bool ok = false;
  if (!task.rrule) {
    auto deleting = repository_->deleteTask(task);
    Result<bool> r = co_await std::move(deleting);
    ok = r.isRight();
  } else {
    // A repeating task is not deleted at the backend but saved as cancelled, ending where it
    // starts. It leaves the list here all the same.
    TaskChanges c;
    c.status = TaskStatus::cancelled;
    c.endAt = task.storedStartAt;
    auto saving = repository_->saveTask(task.copyWith(c));
    Result<TaskEntity> r = co_await std::move(saving);
    ok = r.isRight();
  }
  if (!*alive)
    co_return WriteResult{};
  lastRemoteWriteAt_ = now();
  if (!ok)
    co_return WriteResult{prevState ? std::move(*prevState) : tasks(), false};
  std::vector<TaskEntity> copy = tasks();
  std::erase_if(copy, [&](const TaskEntity &t) { return t.id == task.id; });
  uniqueById(copy);
  co_return WriteResult{std::move(copy), true};
}

// Takes over a row the backend has confirmed, so it goes through updateState as not local and
// reaches fetchedTasks_ and the cache too.
void TaskListController::adoptSaved(const TaskEntity &saved) {
  std::vector<TaskEntity> copy = tasks();
  std::erase_if(copy, [&](const TaskEntity &t) { return t.id == saved.id; });
  copy.push_back(saved);
  uniqueById(copy);
  lastLocalChangeAt_ = now();
  updateState(false, std::move(copy), lastLocalChangeAt_);
}

// Sets a task to done and shows it only after the backend has confirmed it. Without a series id
// the task is found by its id, otherwise by series and exact start and end. Both searches use
// tasksOnView_, since generated occurrences exist nowhere else; no match means nothing happens.
QCoro::Task<void> TaskListController::toggleTaskStatusOnBackground(QString id, QString recurringTaskId,
                                                                   qint64 startAtMs, qint64 endAtMs) {
  auto alive = alive_;
  if (recurringTaskId.isEmpty()) {
    const TaskEntity *found = nullptr;
    for (const TaskEntity &t : tasksOnView_)
      if (t.idText() == id) {
        found = &t;
        break;
      }
    if (!found)
      co_return;
    TaskChanges c;
    c.status = TaskStatus::done;
    auto saving = repository_->saveTask(found->copyWith(c));
    Result<TaskEntity> saved = co_await std::move(saving);
    if (*alive && saved.isRight())
      adoptSaved(saved.value());
    co_return;
  }
  const QDateTime startAt = QDateTime::fromMSecsSinceEpoch(startAtMs);
  const QDateTime endAt = QDateTime::fromMSecsSinceEpoch(endAtMs);
  const TaskEntity *found = nullptr;
  for (const TaskEntity &t : tasksOnView_)
    if (t.recurringTaskId == recurringTaskId && t.editedStartTime == startAt && t.editedEndTime == endAt) {
      found = &t;
      break;
    }
  if (!found)
    co_return;
  // Copied because found points into tasksOnView_, which may be replaced while the saves below are
  // awaited.
  const TaskEntity occurrence = *found;
  TaskChanges c;
  // Without the rule the occurrence becomes a single task at its slot's times, and
  // updateTasksOnView then treats it as detached from its series.
  c.removeRrule = true;
  c.status = TaskStatus::done;
  c.startAt = occurrence.editedStartTime.value_or(now());
  c.endAt = occurrence.editedEndTime.value_or(now());
  c.createdAt = now();
  const TaskEntity done = occurrence.copyWith(c);
  // Kept in a named variable because findById answers with a pointer into this list.
  const std::vector<TaskEntity> current = tasks();
  const TaskEntity *series = findById(current, *occurrence.recurringTaskId);
  if (occurrence.startAt() && series) {
    const auto &edited = series->editedRecurrenceTaskIds;
    const bool listed =
        edited && std::find(edited->begin(), edited->end(), occurrence.idText()) != edited->end();
    // An occurrence the series already lists was detached earlier, so the series needs no second
    // entry and only the occurrence is saved.
    if (!listed) {
      TaskChanges s;
      std::vector<QDateTime> excluded =
          series->excludedRecurrenceDate ? *series->excludedRecurrenceDate : std::vector<QDateTime>{};
      // The slot's start is excluded so that the series no longer generates a row beside the done
      // one. The search before adding keeps a date from being listed twice.
      const QDateTime utcStart = done.startDate().toUTC();
      if (std::find(excluded.begin(), excluded.end(), utcStart) == excluded.end())
        excluded.push_back(utcStart);
      std::vector<QString> ids = edited ? *edited : std::vector<QString>{};
      ids.push_back(done.idText());
      s.excludedRecurrenceDate = makeSharedList(std::move(excluded));
      s.editedRecurrenceTaskIds = makeSharedList(std::move(ids));
      auto booking = repository_->saveTask(series->copyWith(s));
      co_await std::move(booking);
      if (!*alive)
        co_return;
    }
  }
  auto saving = repository_->saveTask(done);
  Result<TaskEntity> saved = co_await std::move(saving);
  if (*alive && saved.isRight())
    adoptSaved(saved.value());
}

const Provider<TaskListController> taskListControllerProvider(
    "taskListControllerProvider",
    [](Ref &ref) {
      auto repository = ref.read(taskRepositoryProvider);
      auto controller = std::make_shared<TaskListController>(
          repository, TaskControllerEnv::withDefaults({}, &ref.container()));
      std::weak_ptr<TaskListController> weak = controller;
      // After the first frame: the cache first, then the first window.
      QTimer::singleShot(0, [weak] {
        if (auto c = weak.lock()) {
          c->initializeLocalData();
          c->refresh();
        }
      });
      return controller;
    },
    true);

} // namespace zarizo
