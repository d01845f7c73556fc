#pragma once

#include "features/inbox/domain/inbox_entity.h"

#include <vector>

namespace zarizo {

// The triage instruction sent ahead of every chunk of items.
const QString &inboxTriageInstruction();
// The strict output format "inbox_suggestion" of a Responses request.
OrderedJson inboxTriageSchema();
// The linked mail's UTC offset when it has one, else the device's zone.
QString inboxItemTimezone(const InboxEntity &item, const QString &localZoneName);
OrderedJson inboxTriageItem(const InboxEntity &item, const QString &localZoneName);
// A whole Responses request body for one chunk.
OrderedJson inboxTriageBody(const std::vector<InboxEntity> &chunk, const QString &localZoneName);
QString localZoneName();

} // namespace zarizo
