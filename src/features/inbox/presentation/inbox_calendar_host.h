#pragma once

#include "features/inbox/presentation/inbox_calendar_drop.h"

namespace zarizo {

class TaskCalendarScreen;
struct InboxDropItem;

// What a dropped inbox row gives the task it becomes: its suggestion's
// summary as the title when it has one, else its own title, with its
// description and its mail or message linked.
InboxDropItem inboxDropItemOf(const InboxEntity &row);

// The home calendar as the host of the list's drags: drag positions mapped
// onto the calendar, the user's default task length and colour for the
// shadow, and a drop that opens the calendar's create popup for a task at
// the dropped time. Every drop also counts as a switch to the row's mail
// account or chat workspace, wherever it lands. The services reach the
// calendar only while it exists.
InboxCalendarDrop::Services homeCalendarDropServices(TaskCalendarScreen *calendar);

} // namespace zarizo
