#pragma once

#include "features/calendar/domain/event_entity.h"
#include "features/common/task_domain/task_event_types.h"

#include <memory>

namespace zarizo {

// An event of the event list standing in a task's linked-event slot. The
// home calendar wraps every event it shows as a task; holding the decoded
// event keeps each fill from writing and re-reading its JSON.
class EventBackedLinkedEvent final : public TaskLinkedEvent {
public:
  explicit EventBackedLinkedEvent(EventEntity event) : event_(std::move(event)) {}

  const EventEntity &event() const { return event_; }

  Json toJson() const override { return event_.toJson(); }
  QString uniqueId() const override { return event_.uniqueId(); }
  QString providerEventId() const override { return event_.eventId().value_or(QString()); }
  QString typeName() const override;
  QString calendarId() const override { return event_.calendar().id; }
  QString calendarName() const override { return event_.calendar().name; }
  std::optional<QString> calendarMail() const override { return event_.calendar().email; }
  std::optional<QString> calendarColorHex() const override;
  std::optional<QString> title() const override;
  std::optional<QString> conferenceLink() const override;
  bool isAllDay() const override { return event_.isAllDay(); }
  QDateTime startDate() const override { return event_.startDate(); }
  QDateTime endDate() const override { return event_.endDate(); }
  bool isMaybe() const override { return event_.isMaybe(); }
  bool isRequest() const override { return event_.isRequest(); }
  QString getStartTimeString(const QDateTime &date) const override { return event_.getStartTimeString(date); }

private:
  EventEntity event_;
};

// The event a task links, decoded: taken as it is when the link holds one,
// read from the link's JSON otherwise; none when it does not read.
std::optional<EventEntity> linkedEventOf(const TaskEntity &task);

} // namespace zarizo
