#pragma once

#include "config/core/tab_type.h"

#include <QDateTime>

namespace zarizo {

// Declared here only: the task types header and the popups' scope header
// both define the task scopes, so they cannot meet in one file.
enum class CalendarTaskEditSourceType;

// The usage event of an event edit (the event form of the create event).
void logCalendarEventUsage(CalendarTaskEditSourceType source, bool isChannel, bool isLinkedWithMails,
                           bool isLinkedWithMessages, bool isRepeat, const QDateTime &startDate, TabType tab);

} // namespace zarizo
