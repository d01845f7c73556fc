#pragma once

#include "components/calendar/model/calendar_item_source.h"
#include "features/calendar/domain/event_entity.h"
#include "features/common/task_domain/task_entity.h"

#include <QHash>

#include <optional>
#include <vector>

namespace zarizo {

// A task without a colour of its own.
inline constexpr quint32 kDefaultTaskColor = 0xFFF44336;

// The task calendar's tasks (and the events it wraps as tasks) for the
// calendar engine. A task linked to an event is shown as that event.
class TaskItemSource final : public CalendarItemSource {
public:
  // Replaces the tasks and tells the listeners to rebuild. An event item is a
  // task whose linked event is an EventBackedLinkedEvent and which has no id.
  void setTasks(std::vector<TaskEntity> tasks);
  const std::vector<TaskEntity> &tasks() const { return tasks_; }

  int count() const override { return static_cast<int>(tasks_.size()); }
  QDateTime getStartTime(int index) const override;
  QDateTime getEndTime(int index) const override;
  std::optional<QDateTime> getOwnEndTime(int index) const override;
  QString getRecurrenceRule(int index) const override;
  std::vector<QDateTime> skippedOccurrenceDates(int index) const override;
  QString subject(int index) const override;
  bool isAllDay(int index) const override;
  quint32 color(int index) const override;
  QString seriesId(int index) const override;
  QString itemId(int index) const override;
  ItemTieKeys tieKeys(int index) const override;
  // Cancelled tasks (completed ones the user hides) and tasks without a
  // start are never drawn.
  bool isCancelled(int index) const override;
  std::any itemAt(int index) const override { return at(index); }
  std::any itemFromAppointment(int index, const Appointment &appointment) const override;

private:
  const TaskEntity &at(int index) const { return tasks_[static_cast<std::size_t>(index)]; }
  const std::optional<EventEntity> &linked(int index) const {
    return linked_[static_cast<std::size_t>(index)];
  }
  std::vector<TaskEntity> tasks_;
  // The linked events read once per list.
  std::vector<std::optional<EventEntity>> linked_;
  // Built with each fill, so that a repeating item's exceptions never walk
  // the whole list: series task id -> the starts of its instances stored as
  // tasks of their own; series event id -> the original starts and the
  // exception dates of its instances in the list.
  QHash<QString, std::vector<QDateTime>> taskInstanceStarts_;
  QHash<QString, std::vector<QDateTime>> eventInstanceDates_;
};

} // namespace zarizo
