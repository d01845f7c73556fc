#pragma once

#include "components/calendar/model/calendar_item_source.h"
#include "features/calendar/domain/event_entity.h"
#include "features/task/domain/task_entity.h"

#include <optional>
#include <vector>

namespace zarizo {

// A task without a colour of its own.
inline constexpr quint32 kDefaultTaskColor = 0xFFF44336;

// The task calendar's tasks (and the events it wraps as tasks) for the
// calendar engine. A task linked to an event is shown as that event.
class TaskItemSource final : public CalendarItemSource {
public:
  // Replaces the tasks and tells the listeners to rebuild.
  void setTasks(std::vector<TaskEntity> tasks);
  const std::vector<TaskEntity> &tasks() const { return tasks_; }

  int count() const override { return static_cast<int>(tasks_.size()); }
  QDateTime getStartTime(int index) const override;
  QDateTime getEndTime(int index) const override;
  QString getRecurrenceRule(int index) const override;
  std::vector<QDateTime> skippedOccurrenceDates(int index) const override;
  QString subject(int index) const override;
  bool isAllDay(int index) const override;
  quint32 color(int index) const override;
  QString seriesId(int index) const override;
  QString itemId(int index) const override;
  ItemTieKeys tieKeys(int index) const override;
  bool isCancelled(int index) const override { return at(index).status == TaskStatus::cancelled; }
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
};

} // namespace zarizo
