#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/calendar/domain/event_entity.h"
#include "features/common/task_domain/task_entity.h"
#include "features/preference/domain/local_pref_entity.h"

#include <memory>
#include <vector>

namespace zarizo {

// What the home calendar draws: the visible events of the connected
// calendars, each wrapped as a task, followed by the tasks the user's
// settings keep. A task linked to an event is drawn once, as that event,
// and the event carries the task's linked mails and messages.
struct HomeCalendarFillInput {
  const std::vector<TaskEntity> *tasks = nullptr;
  const std::vector<std::shared_ptr<const EventEntity>> *events = nullptr;
  const LocalPrefEntity *prefs = nullptr;
  const UserEntity *user = nullptr;
};
std::vector<TaskEntity> homeCalendarItems(const HomeCalendarFillInput &input);

// The event wrapped the way the home calendar shows it.
TaskEntity homeCalendarEventItem(const EventEntity &event);

// Whether an account of the connected list owns the event's calendar (the
// same address and the same provider).
bool isEventOfConnectedAccount(const EventEntity &event, const QList<OAuthEntity> &accounts);

} // namespace zarizo
