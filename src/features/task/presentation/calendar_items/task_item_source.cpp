/*
 * Answers the calendar engine's questions about a task list by index, taking the answer from the
 * linked event where a task has one and from the task's own fields otherwise. setTasks comes
 * first: it stores the tasks, reads their linked events into a parallel list and builds two tables
 * of exception dates. The getters are const lookups into that state, so a new list means a new
 * setTasks call, which ends by telling the listeners to rebuild.
 */
#include "features/task/presentation/calendar_items/task_item_source.h"

#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/task/presentation/calendar_items/event_backed_linked_event.h"

#include <algorithm>

namespace zarizo {
namespace {

// Copies the date and clock fields one by one into a local-time QDateTime. No zone conversion
// takes place, so a wall time of 09:30 stays 09:30.
QDateTime localOf(WallTime value) {
  const CivilDateTime c = value.toCivil();
  return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
}

// An invalid date counts as absent, so that it never enters the tie keys as a number.
std::optional<qint64> msecs(const std::optional<QDateTime> &value) {
  return value && value->isValid() ? std::optional<qint64>(value->toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

void TaskItemSource::setTasks(std::vector<TaskEntity> tasks) {
  tasks_ = std::move(tasks);
  linked_.clear();
  linked_.reserve(tasks_.size());
  taskInstanceStarts_.clear();
  eventInstanceDates_.clear();
  // One entry is pushed to linked_ per task, empty or not. The getters use the same index for both
  // lists, so skipping a task here would shift every later answer.
  for (const TaskEntity &task : tasks_) {
    linked_.push_back(linkedEventOf(task));
    if (task.recurringTaskId)
      if (const std::optional<QDateTime> start = task.startAt())
        taskInstanceStarts_[*task.recurringTaskId].push_back(*start);
    // The reference into linked_ holds for this pass because nothing more is pushed until the next
    // task.
    if (const std::optional<EventEntity> &event = linked_.back())
      if (const std::optional<QString> series = event->recurringEventId()) {
        // Both kinds of date go under the series id: with an original start on the 3rd and an
        // exception date on the 10th, the series skips both days.
        std::vector<QDateTime> &dates = eventInstanceDates_[*series];
        if (const std::optional<QDateTime> original = event->originalStartTime())
          dates.push_back(*original);
        for (const QDateTime &date : event->exceptionDates())
          dates.push_back(date);
      }
  }
  std::vector<int> all(tasks_.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<int>(i);
  notifyListeners(ItemSourceChange::reset, all);
}

QDateTime TaskItemSource::getStartTime(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::start(*event);
  return at(index).startDate();
}

// The end goes through drawnEnd together with the start and the all-day flag; getOwnEndTime
// returns it without that step.
QDateTime TaskItemSource::getEndTime(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::drawnEnd(event_item_facts::start(*event), event_item_facts::end(*event),
                                      event->isAllDay());
  const TaskEntity &task = at(index);
  return event_item_facts::drawnEnd(task.startDate(), task.endDate(), task.isAllDay());
}

std::optional<QDateTime> TaskItemSource::getOwnEndTime(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::end(*event);
  return at(index).endDate();
}

bool TaskItemSource::isCancelled(int index) const {
  const TaskEntity &task = at(index);
  // The linked event decides before the task's status is looked at, so even a cancelled task is
  // drawn while it has one.
  if (linked(index))
    return false;
  return task.status == TaskStatus::cancelled || !task.storedStartAt;
}

QString TaskItemSource::getRecurrenceRule(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::rule(*event);
  const TaskEntity &task = at(index);
  return task.rrule ? task.rrule->toString() : QString();
}

std::vector<QDateTime> TaskItemSource::skippedOccurrenceDates(int index) const {
  std::vector<QDateTime> out;
  // Keeps the first of equal dates and drops invalid ones. The table and the item's own list may
  // name the same day: 3rd and 10th from one, 10th and 17th from the other, give three dates.
  auto add = [&out](const QDateTime &date) {
    if (date.isValid() && std::find(out.begin(), out.end(), date) == out.end())
      out.push_back(date);
  };
  auto addAll = [&add](const QHash<QString, std::vector<QDateTime>> &index, const QString &key) {
    // An event without an id arrives here as an empty key and has no instances to look up.
    if (key.isEmpty())
      return;
    const auto found = index.constFind(key);
    if (found != index.constEnd())
      for (const QDateTime &date : *found)
        add(date);
  };
  if (const auto &event = linked(index)) {
    addAll(eventInstanceDates_, event->eventId().value_or(QString()));
    for (const QDateTime &date : event_item_facts::skipped(*event))
      add(date);
    return out;
  }
  const TaskEntity &task = at(index);
  addAll(taskInstanceStarts_, task.idText());
  if (task.excludedRecurrenceDate)
    for (const QDateTime &date : *task.excludedRecurrenceDate)
      add(date);
  return out;
}

QString TaskItemSource::subject(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::subject(*event);
  return at(index).storedTitle.value_or(QStringLiteral("New Task"));
}

bool TaskItemSource::isAllDay(int index) const {
  if (const auto &event = linked(index))
    return event->isAllDay();
  return at(index).storedIsAllDay.value_or(false);
}

quint32 TaskItemSource::color(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::color(*event);
  return at(index).storedBackgroundColor.value_or(kDefaultTaskColor);
}

QString TaskItemSource::seriesId(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::seriesId(*event);
  return at(index).recurringTaskId.value_or(QString());
}

QString TaskItemSource::itemId(int index) const {
  if (const auto &event = linked(index))
    return event->uniqueId();
  return at(index).idText();
}

// The keys are read from the task itself even when a linked event supplies what is drawn.
ItemTieKeys TaskItemSource::tieKeys(int index) const {
  const TaskEntity &task = at(index);
  ItemTieKeys keys;
  keys.kind = ItemTieKeys::Kind::task;
  keys.hasLinkedEvent = task.linkedEvent != nullptr;
  keys.status = static_cast<int>(task.status);
  keys.updatedMs = msecs(task.updatedAt);
  keys.createdMs = msecs(task.createdAt);
  keys.taskAllDay = task.isAllDay();
  keys.calendarId = task.calendarId();
  keys.eventId = task.eventId();
  return keys;
}

// Returns a copy of the task with the appointment's times as its edited start and end; the stored
// list is left unchanged.
std::any TaskItemSource::itemFromAppointment(int index, const Appointment &appointment) const {
  TaskChanges changes;
  changes.editedStartTime = localOf(appointment.startTime);
  changes.editedEndTime = localOf(appointment.endTime);
  // The copy keeps the stored times of the task, so it is read with the
  // task's own sample shift, like the tile it stands for.
  TaskEntity copy = at(index).copyWith(changes);
  copy.doNotApplyDateOffset = at(index).doNotApplyDateOffset;
  return copy;
}

} // namespace zarizo
