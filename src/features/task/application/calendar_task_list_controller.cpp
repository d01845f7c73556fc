/*
 * Keeps the calendar's task list for the months around the displayed date, fed by the cache, by
 * loads from the server and by the user's edits. tasks() is what is shown, including edits still
 * on their way; fetchedTasks_ holds what the server has confirmed and is the base for rollback and
 * for the cache. Loads and edits pass their lists to updateState, which drops stale or unchanged
 * ones and publishes the rest. After an await, alive_ must be checked before a member is touched.
 * While signed out, sample rows and locally kept changes take the server's place.
 */
#include "features/task/application/calendar_task_list_controller.h"

#include "features/common/domain/optimistic_rollback.h"

#include "features/task/application/task_load_listeners.h"
#include "platform/async/throttle.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcCalendarTasks, "zarizo.task.calendar")

void logReminderSkip(const char *what) {
  qCWarning(lcCalendarTasks) << "task reminders not uploaded:" << what;
}

QDate firstOfMonth(const QDate &d) {
  return QDate(d.year(), d.month(), 1);
}

// Whether a stored task's life overlaps [from, to).
bool overlaps(const TaskEntity &t, const QDateTime &from, const QDateTime &to) {
  return t.storedStartAt && t.recurrenceEndAt && *t.storedStartAt <= to && *t.recurrenceEndAt >= from;
}
} // namespace

CalendarTaskListController::CalendarTaskListController(std::shared_ptr<TaskRepository> repository,
                                                       TaskControllerEnv env)
    : TaskControllerBase(std::move(repository), std::move(env)) {
  displayDate_ = now();
  for (const OnboardingTaskContent &content : env_.onboardingTasks(now().date()))
    sampleTasks_.push_back(taskFromOnboardingContent(content));
}

QCoro::Task<void> CalendarTaskListController::initializeLocalData() {
  if (!env_.user().isSignedIn() || !env_.hasPreferences())
    co_return;
  const QDate month = firstOfMonth(displayDate_.date());
  auto alive = alive_;
  const QDateTime startedAt = now();
  const int offeredBefore = listsOffered_;
  // The same five months that load wants: in March, from 1 January up to 1 June.
  auto reading = repository_->fetchTasksBetweenDates(month.addMonths(-2).startOfDay(),
                                                     month.addMonths(3).startOfDay(), QString(), true);
  Result<std::vector<TaskEntity>> cached = co_await std::move(reading);
  if (!*alive || cached.isLeft())
    co_return;
  // The cache is older than anything that reached the list while it was read:
  // a load's answer, a row from the channel, a change made here.
  if (listsOffered_ != offeredBefore)
    co_return;
  updateState(true, std::move(cached).value(), startedAt);
}

void CalendarTaskListController::loadSample() {
  std::vector<TaskEntity> list;
  for (Json row : env_.sampleRows()) {
    const auto linked = row.find("linked_event");
    bool keepLink = false;
    if (linked != row.end() && linked->is_object()) {
      const auto google = linked->find("googleEvent");
      keepLink = google != linked->end() && google->is_object() &&
                 google->value("id", std::string()) == "82ec12262eeb4566b0dab11a";
    }
    if (!keepLink)
      row["linked_event"] = nullptr;
    try {
      list.push_back(TaskEntity::fromJson(row, true));
    } catch (const std::exception &e) {
      qCWarning(lcCalendarTasks) << "sample task skipped:" << e.what();
    }
  }
  std::erase_if(list, [](const TaskEntity &t) { return !t.id || t.id->isEmpty(); });
  uniqueById(list);
  std::sort(list.begin(), list.end(), [](const TaskEntity &a, const TaskEntity &b) { return *a.id < *b.id; });
  list.insert(list.end(), sampleTasks_.begin(), sampleTasks_.end());
  applySignedOutTaskChanges(list);
  publish(std::move(list));
}

QCoro::Task<void> CalendarTaskListController::load(bool showLoading, QDateTime date) {
  if (!signedIn_) {
    loadSample();
    co_return;
  }
  const UserEntity user = env_.user();
  if (!user.isSignedIn() || !env_.hasPreferences())
    co_return;
  const QDate month = firstOfMonth(date.date());
  displayDate_ = date;
  std::vector<QDate> wanted;
  // Only months not yet loaded are asked for. After March (January to May), a load for April wants
  // just June. A month is marked before the await, so a second load started meanwhile does not ask
  // for it again.
  for (int k = -2; k <= 2; ++k) {
    const QDate m = month.addMonths(k);
    if (!loadedMonths_.count(m)) {
      loadedMonths_[m] = true;
      wanted.push_back(m);
    }
  }
  if (wanted.empty())
    co_return;
  // Marks the newest load. Only that one sets the listeners at the end, so an older answer cannot
  // switch off the loading sign of a newer load.
  const QString myLoad = newTaskId();
  loadId_ = myLoad;
  if (showLoading) {
    homeCalendarTaskSuccessListener().setValue(std::nullopt);
    homeCalendarTaskLoadingListener().setValue(true);
  }
  const QDateTime startedAt = now();
  // One range runs from the first wanted month to the end of the last, with any loaded months
  // between them read again. For June alone it is 1 June to 1 July.
  const QDateTime from = wanted.front().startOfDay();
  const QDateTime to = wanted.back().addMonths(1).startOfDay();
  auto alive = alive_;
  auto fetching = repository_->fetchTasksBetweenDates(from, to, user.id);
  Result<std::vector<TaskEntity>> answer = co_await std::move(fetching);
  if (!*alive)
    co_return;
  if (loadId_ == myLoad) {
    homeCalendarTaskSuccessListener().setValue(answer.isRight());
    homeCalendarTaskLoadingListener().setValue(false);
  }
  if (answer.isLeft())
    co_return;
  // The answer speaks for the months it covers; tasks of the months loaded
  // before stay.
  std::vector<TaskEntity> merged = std::move(answer).value();
  for (const TaskEntity &t : fetchedTasks_)
    if (!overlaps(t, from, to))
      merged.push_back(t);
  uniqueById(merged);
  applyRealtimeOverrides(merged, startedAt);
  uniqueById(merged);
  fetchedTasks_ = merged;
  // A write that began or ended after this load started may be missing from the answer, so the
  // merged list is kept in fetchedTasks_ but not shown.
  if (lastRemoteWriteAt_ > startedAt)
    co_return;
  // Passing lastLocalChangeAt_ itself gets past the age check in updateState; the check above
  // takes its place.
  updateState(false, std::move(merged), lastLocalChangeAt_);
}

// Forgets the loaded months and their tasks, so that a signed-in load asks for all five months
// again and merges nothing old. The shown list stays until the new one is published.
QCoro::Task<void> CalendarTaskListController::refresh(bool showLoading) {
  loadedMonths_.clear();
  fetchedTasks_.clear();
  auto loading = load(showLoading, displayDate_);
  co_await std::move(loading);
}

std::vector<quint32> CalendarTaskListController::userTaskColors() const {
  std::vector<quint32> colors;
  for (const TaskEntity &t : tasks())
    if (const auto c = t.backgroundColor(); c && std::find(colors.begin(), colors.end(), *c) == colors.end())
      colors.push_back(*c);
  return colors;
}

bool CalendarTaskListController::isSameList(const std::vector<TaskEntity> &a,
                                            const std::vector<TaskEntity> &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Tells whether publishing is worthwhile. A local list counts at once, and so does a shorter one.
// Otherwise a lookup by id finds a new or changed row. With unique ids, missing rows need no
// check: a list of equal length that lacks one must hold a new one.
bool CalendarTaskListController::isAbleToUpdate(bool local, const std::vector<TaskEntity> &list,
                                                const std::vector<TaskEntity> &current) const {
  if (local || list.size() < current.size())
    return true;
  std::unordered_map<QString, const TaskEntity *> byId;
  byId.reserve(current.size());
  for (const TaskEntity &t : current)
    byId.emplace(t.idText(), &t);
  for (const TaskEntity &t : list) {
    const auto it = byId.find(t.idText());
    if (it == byId.end() || !(*it->second == t))
      return true;
  }
  return false;
}

// Takes a list from the cache, the server or an edit and decides whether to show it. local marks a
// list the server has not confirmed as a whole: it is published even if equal, and unless it is
// empty fetchedTasks_ keeps its content. Lists older than the last local change are dropped,
// though they still count in listsOffered_. Rows without an id are removed before the sort, which
// dereferences it.
void CalendarTaskListController::updateState(bool local, std::vector<TaskEntity> list,
                                             const QDateTime &time) {
  ++listsOffered_;
  if (time < lastLocalChangeAt_)
    return;
  std::erase_if(list, [](const TaskEntity &t) { return !t.id || t.id->isEmpty(); });
  uniqueById(list);
  std::sort(list.begin(), list.end(), [](const TaskEntity &a, const TaskEntity &b) { return *a.id < *b.id; });
  if (!isAbleToUpdate(local, list, tasks())) {
    // Nothing to repaint, but a confirmed list the backend now holds (a save
    // whose optimistic copy is already shown) is still adopted and cached.
    if (!local && signedIn_ && !isSameList(list, fetchedTasks_)) {
      fetchedTasks_ = std::move(list);
      writeTaskCacheDetached(repository_, fetchedTasks_, true);
    }
    return;
  }
  // An edited onboarding task is copied back here, so a later loadSample adds the edited form and
  // not the first one.
  for (TaskEntity &sample : sampleTasks_)
    if (const TaskEntity *fresh = findById(list, sample.idText()))
      sample = *fresh;
  if (list.empty()) {
    fetchedTasks_.clear();
    publish({});
    uploadRemindersAndSyncToServer();
    return;
  }
  if (!local)
    fetchedTasks_ = list;
  publish(std::move(list));
  if (signedIn_) {
    // After a local change this writes the confirmed list, not the one just published, so an
    // optimistic row does not reach the cache from here.
    writeTaskCacheDetached(repository_, fetchedTasks_, true);
    uploadRemindersAndSyncToServer();
  }
}

// Saves a new or changed task. Unless doNotUpdateState is set, the change is shown at once, then
// confirmed or rolled back when the server answers; otherwise the caller only gets the resulting
// list. Signed out, the change is kept locally and nothing is sent. Without preferences it returns
// an empty WriteResult.
QCoro::Task<TaskControllerBase::WriteResult>
CalendarTaskListController::upsertTask(std::optional<TaskEntity> originalTask, TaskEntity task,
                                       bool doNotUpdateState,
                                       std::optional<std::vector<TaskEntity>> prevState) {
  if (!env_.hasPreferences())
    co_return WriteResult{};
  std::vector<TaskEntity> restore = prevState ? std::move(*prevState) : tasks();
  if (!doNotUpdateState) {
    std::vector<TaskEntity> copy = tasks();
    // Editing series S from its occurrence S1 has S1 as originalTask and S as task, so both old
    // rows go before the new S is added.
    const std::optional<QString> replaced = originalTask ? originalTask->id : task.id;
    // The written task supersedes its own old copy too: an edit of a whole
    // series made from one occurrence replaces the occurrence and the series.
    std::erase_if(copy, [&](const TaskEntity &t) { return t.id == replaced || t.id == task.id; });
    copy.push_back(task);
    uniqueById(copy);
    lastLocalChangeAt_ = now();
    updateState(true, copy, lastLocalChangeAt_);
    if (!signedIn_) {
      keepSignedOutRow(task);
      co_return WriteResult{std::move(copy), true};
    }
  }
  if (!signedIn_)
    co_return keepSignedOutRowOfChange(tasks(), task);
  auto alive = alive_;
  // Stamped before and after the request. With a save from 10:00:00 to 10:00:10, a load begun at
  // 9:59:58 is held back by the first stamp, and one begun at 10:00:05 and answered at 10:00:12 by
  // the second.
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
    // Works from the list as it is now, since other changes may have come in during the await;
    // touched names the rows this write is answerable for.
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
      fetchedTasks_ = std::move(adopted);
      writeTaskCacheDetached(repository_, fetchedTasks_, true);
    }
  }
  co_return WriteResult{std::move(copy), true};
}

// Deletes a task in two steps: it is shown as cancelled at once and leaves the list when the
// server agrees. A failure goes through the same rollback as in upsertTask. Signed out, the
// removal is kept locally by id.
QCoro::Task<TaskControllerBase::WriteResult>
CalendarTaskListController::deleteTaskFor(TaskEntity task, bool doNotUpdateState, bool forceDelete,
                                          std::optional<std::vector<TaskEntity>> prevState) {
  if (!env_.hasPreferences())
    co_return WriteResult{};
  std::vector<TaskEntity> restore = prevState ? std::move(*prevState) : tasks();
  TaskChanges cancel;
  cancel.status = TaskStatus::cancelled;
  cancel.endAt = task.storedStartAt;
  const TaskEntity cancelled = task.copyWith(cancel);
  if (!doNotUpdateState) {
    std::vector<TaskEntity> copy = tasks();
    for (TaskEntity &t : copy)
      if (t.id == task.id)
        t = cancelled;
    uniqueById(copy);
    lastLocalChangeAt_ = now();
    updateState(true, copy, lastLocalChangeAt_);
    if (!signedIn_) {
      keepSignedOutRemoval(task.idText());
      co_return WriteResult{std::move(copy), true};
    }
  }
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
  // A repeating task is not deleted unless forceDelete is set; its cancelled copy is saved
  // instead. Either way, success takes the row out of the list below.
  if (!task.rrule || forceDelete) {
    auto deleting = repository_->deleteTask(task);
    Result<bool> r = co_await std::move(deleting);
    ok = r.isRight();
  } else {
    auto saving = repository_->saveTask(cancelled);
    Result<TaskEntity> r = co_await std::move(saving);
    ok = r.isRight();
  }
  if (!*alive)
    co_return WriteResult{};
  lastRemoteWriteAt_ = now();
  if (!ok) {
    if (doNotUpdateState)
      co_return WriteResult{std::move(restore), false};
    std::vector<TaskEntity> back = optimistic::rolledBack(tasks(), fetchedTasks_, {task.idText()}, taskKey);
    updateState(true, back, lastLocalChangeAt_);
    co_return WriteResult{std::move(back), false};
  }
  std::vector<TaskEntity> copy = tasks();
  std::erase_if(copy, [&](const TaskEntity &t) { return t.id == task.id; });
  uniqueById(copy);
  if (!doNotUpdateState) {
    // Worked out before updateState, which clears fetchedTasks_ when the last task goes, and
    // stored after it, so the final cache write holds the confirmed list.
    std::vector<TaskEntity> adopted = optimistic::confirmed(fetchedTasks_, {task.idText()}, {}, taskKey);
    updateState(true, copy, lastLocalChangeAt_);
    if (signedIn_) {
      fetchedTasks_ = std::move(adopted);
      writeTaskCacheDetached(repository_, fetchedTasks_, true);
    }
  }
  co_return WriteResult{std::move(copy), true};
}

// Builds one row for each reminder of a plain task, and one for each coming occurrence of a
// repeating task up to the horizon. Done and cancelled tasks and reminders without minutes give
// none. now is passed in so that the checks here share one moment. An exception ends the whole
// batch; the caller logs it.
std::vector<TaskCalendarReminderRow>
CalendarTaskListController::reminderRows(const std::vector<TaskEntity> &list, const UserEntity &user,
                                         const QString &deviceId, const QDateTime &now) const {
  std::vector<TaskCalendarReminderRow> rows;
  const QString passphrase = Utils::requireEncryptionPassphrase();
  const QDateTime horizon = now.addMSecs(reminderHorizonMs);
  const QString locale = QLocale().name();
  // Days on which one occurrence was done or cancelled, as series id, bar and day number, so that
  // the series gives no reminder for that day.
  std::unordered_set<QString> closedDays;
  for (const TaskEntity &t : list)
    if ((t.status == TaskStatus::done || t.status == TaskStatus::cancelled) && t.recurringTaskId)
      closedDays.insert(*t.recurringTaskId + QLatin1Char('|') +
                        QString::number(t.startDate().date().toJulianDay()));

  auto allDayEnd = [](const QDateTime &start, const QDateTime &end) {
    // Stored inclusive: the last day itself.
    return start.msecsTo(end) < 86'400'000 ? start : end.addMSecs(-86'400'000);
  };
  for (const TaskEntity &task : list) {
    if (task.status == TaskStatus::done || task.status == TaskStatus::cancelled || !task.reminders)
      continue;
    const QDateTime start = task.startDate();
    const QDateTime end = task.endDate();
    const QString taskId = task.idText();
    for (const TaskEventReminder &reminder : *task.reminders) {
      if (!reminder.minutes)
        continue;
      const int minutes = *reminder.minutes;
      auto row = [&](const QString &id, const QDateTime &s, const QDateTime &e) {
        TaskCalendarReminderRow r;
        r.id = id;
        r.title = Utils::encryptSaltedAes(task.title().value_or(QStringLiteral("(No title)")), passphrase);
        r.minutes = minutes;
        r.userId = user.id;
        r.email = task.calendarMail();
        r.eventId = taskId;
        r.deviceId = deviceId;
        r.calendarId = task.calendarId();
        r.calendarName = task.calendarName();
        r.provider = task.calendarType();
        // For a start at 10:00 and 30 minutes this is 09:30, then turned to UTC.
        r.targetDateTime = s.addSecs(-60LL * minutes).toUTC();
        r.startDate = s;
        r.endDate = task.isAllDay() ? allDayEnd(s, e) : e;
        r.locale = locale;
        r.isAllDay = task.isAllDay();
        return r;
      };
      if (!task.rrule) {
        if (start < now)
          continue;
        // The id is built from stable parts, so the same reminder gets the same id at each upload;
        // an occurrence adds its start time to stay apart from the others.
        rows.push_back(row(user.id + taskId + QString::number(minutes), start, end));
        continue;
      }
      if (start > horizon)
        continue;
      // Cut to whole minutes: 5,430,000 ms becomes 5,400,000.
      const qint64 lengthMs = start.msecsTo(end) / 60000 * 60000;
      std::unordered_set<qint64> excluded;
      if (task.excludedRecurrenceDate)
        for (const QDateTime &d : *task.excludedRecurrenceDate)
          excluded.insert(d.toMSecsSinceEpoch());
      const QDateTime after = start > now ? start : now;
      for (const QDateTime &o : taskOccurrences(*task.rrule, start, after, horizon, true)) {
        if (closedDays.count(taskId + QLatin1Char('|') + QString::number(o.date().toJulianDay())) ||
            excluded.count(o.toMSecsSinceEpoch()) || o < now)
          continue;
        rows.push_back(
            row(user.id + taskId + QString::number(o.toMSecsSinceEpoch()) + QString::number(minutes), o,
                o.addMSecs(lengthMs)));
      }
    }
  }
  // A task can still lie ahead when its reminder does not: a start in 10 minutes with a 30 minute
  // reminder is dropped here.
  std::erase_if(rows, [&](const TaskCalendarReminderRow &r) { return r.targetDateTime <= now; });
  return rows;
}

QCoro::Task<std::vector<TaskCalendarReminderRow>>
CalendarTaskListController::uploadRemindersAndSyncToServer() {
  const QDateTime at = now();
  // Goes on only while the current month is displayed; in another month there are no rows and no
  // upload.
  if (displayDate_.date().year() != at.date().year() || displayDate_.date().month() != at.date().month())
    co_return std::vector<TaskCalendarReminderRow>{};
  const std::vector<TaskEntity> list = tasks();
  const UserEntity user = env_.user();
  const QString deviceId = env_.deviceId();
  if (!user.isSignedIn() || !env_.hasPreferences() || deviceId.isEmpty())
    co_return std::vector<TaskCalendarReminderRow>{};
  std::vector<TaskCalendarReminderRow> rows;
  try {
    rows = reminderRows(list, user, deviceId, at);
  } catch (const std::exception &e) {
    logReminderSkip(e.what());
    co_return std::vector<TaskCalendarReminderRow>{};
  }
  std::optional<TaskNotificationLinks> links;
  auto alive = alive_;
  auto save = env_.saveTaskReminders;
  try {
    auto reading = env_.notificationLinks(deviceId, user.id);
    links = co_await std::move(reading);
  } catch (const std::exception &e) {
    logReminderSkip(e.what());
  }
  if (!*alive || !links)
    co_return rows;
  std::vector<Json> json;
  json.reserve(rows.size());
  for (const TaskCalendarReminderRow &r : rows)
    json.push_back(r.toJson());
  const QString userId = user.id;
  // Calls close together share one key, so a burst of list changes ends in one save. The lambda
  // holds copies of what it needs, so it may run after the controller is gone.
  Debounce::instance().run(QString::fromLatin1(reminderDebounceKey), reminderDebounceMs,
                           [save, links = *links, json = std::move(json), userId]() mutable {
                             save(links, std::move(json), userId);
                           });
  co_return rows;
}

const Provider<CalendarTaskListController> calendarTaskListControllerProvider(
    "calendarTaskListControllerProvider",
    [](Ref &ref) {
      auto controller = std::make_shared<CalendarTaskListController>(
          ref.read(taskRepositoryProvider), TaskControllerEnv::withDefaults({}, &ref.container()));
      std::weak_ptr<CalendarTaskListController> weak = controller;
      // Waits for the event loop, so the cache read starts after this function has returned the
      // controller. The weak pointer does not keep the controller alive, and nothing runs if it is
      // already gone.
      QTimer::singleShot(0, [weak] {
        if (auto c = weak.lock())
          c->initializeLocalData();
      });
      return controller;
    },
    true);

} // namespace zarizo
