#include "features/task/presentation/calendar_items/event_backed_linked_event.h"

#include "features/common/task_domain/task_entity.h"

namespace zarizo {

QString EventBackedLinkedEvent::typeName() const {
  return event_.type() == CalendarEntityType::microsoft ? QStringLiteral("microsoft")
                                                        : QStringLiteral("google");
}

std::optional<QString> EventBackedLinkedEvent::calendarColorHex() const {
  if (event_.calendar().backgroundColor.isEmpty())
    return std::nullopt;
  return event_.calendar().backgroundColor;
}

std::optional<QString> EventBackedLinkedEvent::title() const {
  if (event_.type() == CalendarEntityType::microsoft)
    return event_.msEvent() ? event_.msEvent()->subject : std::nullopt;
  if (event_.storedGoogleEvent())
    return event_.storedGoogleEvent()->text("summary");
  return std::nullopt;
}

std::optional<QString> EventBackedLinkedEvent::conferenceLink() const {
  // Read from the decoded event (every tile asks): the stored payload's
  // "hangoutLink", or the meeting's "joinUrl".
  if (event_.type() == CalendarEntityType::microsoft) {
    const auto &ms = event_.msEvent();
    return ms && ms->onlineMeeting ? ms->onlineMeeting->joinUrl : std::nullopt;
  }
  if (event_.storedGoogleEvent())
    return event_.storedGoogleEvent()->text("hangoutLink");
  return std::nullopt;
}

std::optional<EventEntity> linkedEventOf(const TaskEntity &task) {
  if (!task.linkedEvent)
    return std::nullopt;
  if (const auto *held = dynamic_cast<const EventBackedLinkedEvent *>(task.linkedEvent.get()))
    return held->event();
  try {
    return EventEntity::fromJson(task.linkedEvent->toJson());
  } catch (const std::exception &) {
    // A linked event that does not read is shown with the task's own values.
    return std::nullopt;
  }
}

} // namespace zarizo
