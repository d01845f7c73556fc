#include "features/task/presentation/calendar_items/task_item_source.h"

#include "features/calendar/presentation/calendar_items/event_item_source.h"

namespace zarizo {
namespace {

QDateTime localOf(WallTime value) {
  const CivilDateTime c = value.toCivil();
  return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
}

std::optional<EventEntity> readLinked(const TaskEntity &task) {
  if (!task.linkedEvent)
    return std::nullopt;
  try {
    return EventEntity::fromJson(task.linkedEvent->toJson());
  } catch (const std::exception &) {
    // A linked event that does not read is shown with the task's own values.
    return std::nullopt;
  }
}

std::optional<qint64> msecs(const std::optional<QDateTime> &value) {
  return value && value->isValid() ? std::optional<qint64>(value->toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

void TaskItemSource::setTasks(std::vector<TaskEntity> tasks) {
  tasks_ = std::move(tasks);
  linked_.clear();
  linked_.reserve(tasks_.size());
  for (const TaskEntity &task : tasks_)
    linked_.push_back(readLinked(task));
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

QDateTime TaskItemSource::getEndTime(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::end(*event);
  return at(index).endDate();
}

QString TaskItemSource::getRecurrenceRule(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::rule(*event);
  const TaskEntity &task = at(index);
  return task.rrule ? task.rrule->toString() : QString();
}

std::vector<QDateTime> TaskItemSource::skippedOccurrenceDates(int index) const {
  if (const auto &event = linked(index))
    return event_item_facts::skipped(*event);
  const TaskEntity &task = at(index);
  if (!task.excludedRecurrenceDate)
    return {};
  return std::vector<QDateTime>(task.excludedRecurrenceDate->begin(), task.excludedRecurrenceDate->end());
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

std::any TaskItemSource::itemFromAppointment(int index, const Appointment &appointment) const {
  TaskChanges changes;
  changes.editedStartTime = localOf(appointment.startTime);
  changes.editedEndTime = localOf(appointment.endTime);
  return at(index).copyWith(changes);
}

} // namespace zarizo
