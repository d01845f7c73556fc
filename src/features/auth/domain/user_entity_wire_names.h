/*
 * Declares the tables that pair enum values with their JSON texts, so that code in several source
 * files shares one definition of each.
 */
#pragma once

// Wire-name tables of the user profile's enums, for the readers and writers
// of this folder.

#include "features/auth/domain/user_entity_types.h"
#include "features/common/task_domain/task_reminder_option_type.h"
#include "platform/json/record_fields.h"

namespace zarizo::user_wire {

// The extern is needed because a const at namespace scope is otherwise private to its source file.
// Each bound must equal the one in the definition, or the declarations conflict.
extern const json::WireName<MailInboxFilterType> mailInboxFilterTypes[3];
extern const json::WireName<MessageInboxFilterType> messageInboxFilterTypes[3];
extern const json::WireName<InboxCalendarActionType> inboxCalendarActionTypes[3];
extern const json::WireName<SortChannelType> sortChannelTypes[2];
extern const json::WireName<MailContentThemeType> mailContentThemeTypes[3];
extern const json::WireName<CompletedTaskOptionType> completedTaskOptionTypes[3];
extern const json::WireName<UpdateChannel> updateChannels[2];
extern const json::WireName<MailPrefSwipeActionType> mailPrefSwipeActionTypes[7];
extern const json::WireName<UserTutorialType> userTutorialTypes[10];
extern const json::WireName<TaskReminderOptionType> taskReminderOptionTypes[10];

} // namespace zarizo::user_wire
