/*
 * Declares shared tables that pair enum values with their stored text, so that a reader such as
 * OAuthEntity::fromJson can decode a name through a lookup instead of its own string comparisons.
 * The length is part of each array's type, so a definition that sees this header must have exactly
 * as many entries.
 */
#pragma once

// Wire-name tables of the preference enums, for this folder's readers.

#include "config/core/tab_type.h"
#include "features/preference/domain/local_pref_types.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/json/record_fields.h"

namespace zarizo::pref_wire {

extern const json::WireName<ThemeMode> themeModes[3];
extern const json::WireName<TabBarDisplayType> tabBarDisplayTypes[2];
extern const json::WireName<InboxLastCreateEventType> inboxLastCreateEventTypes[2];
extern const json::WireName<MailNotificationFilterType> mailNotificationFilterTypes[3];
extern const json::WireName<MessagNotificationFilterType> messagNotificationFilterTypes[3];
extern const json::WireName<InboxSuggestionSortType> inboxSuggestionSortTypes[3];
extern const json::WireName<InboxSuggestionFilterType> inboxSuggestionFilterTypes[5];
extern const json::WireName<TimeSavedViewType> timeSavedViewTypes[9];
extern const json::WireName<TabType> tabTypes[7];
extern const json::WireName<OAuthType> oAuthTypes[5];

} // namespace zarizo::pref_wire
