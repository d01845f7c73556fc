#pragma once

// The scopes of a change to a repeating item. Plain values with no widget
// dependency: task and calendar code include this header without pulling in
// any screen.

#include <QString>

#include <array>

namespace zarizo {

// A change to a repeating calendar event.
enum class RecurringEventEditType { single, thisEventOnly, thisAndFutureEvents, allEvents };

// A change to a repeating task.
enum class RecurringTaskEditType { thisTaskOnly, thisAndFollowingTasks, allTasks };

namespace RecurringEventEditTypeX {
// The labels the confirm popup shows; single has none.
inline QString getTitle(RecurringEventEditType type) {
  switch (type) {
  case RecurringEventEditType::thisEventOnly:
    return QStringLiteral("This event only");
  case RecurringEventEditType::thisAndFutureEvents:
    return QStringLiteral("This and following events");
  case RecurringEventEditType::allEvents:
    return QStringLiteral("All events");
  case RecurringEventEditType::single:
    break;
  }
  return QString();
}
// The scopes a user can choose, in display order (single is never offered).
inline constexpr std::array<RecurringEventEditType, 3> choices = {RecurringEventEditType::thisEventOnly,
                                                                  RecurringEventEditType::thisAndFutureEvents,
                                                                  RecurringEventEditType::allEvents};
} // namespace RecurringEventEditTypeX

namespace RecurringTaskEditTypeX {
inline QString getTitle(RecurringTaskEditType type) {
  switch (type) {
  case RecurringTaskEditType::thisTaskOnly:
    return QStringLiteral("This task only");
  case RecurringTaskEditType::thisAndFollowingTasks:
    return QStringLiteral("This and following tasks");
  case RecurringTaskEditType::allTasks:
    return QStringLiteral("All tasks");
  }
  return QString();
}
inline constexpr std::array<RecurringTaskEditType, 3> choices = {RecurringTaskEditType::thisTaskOnly,
                                                                 RecurringTaskEditType::thisAndFollowingTasks,
                                                                 RecurringTaskEditType::allTasks};
} // namespace RecurringTaskEditTypeX

} // namespace zarizo
