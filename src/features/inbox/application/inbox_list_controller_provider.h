#pragma once

#include "features/inbox/application/inbox_list_controller.h"
#include "features/message/application/message_realtime_intake.h"
#include "platform/state/provider_container.h"

namespace zarizo {

// One inbox list per container, over the mail, chat, task, calendar and
// inbox repositories; it refreshes the shown day once created.
extern const Provider<InboxListController> inboxListControllerProvider;

// The controller's services as the container provides them (tests use
// their own).
InboxListController::Services inboxServicesFrom(ProviderContainer *container);

// Points the mail actions (only at an existing controller) and the task and
// calendar actions (creating it when needed) at the container's inbox.
void installInboxHooks(ProviderContainer *container);
// The chat realtime intake's inbox mirrors, reaching an existing controller.
void installInboxChatHooks(ProviderContainer *container, MessageRealtimeIntake::Services &services);

} // namespace zarizo
