#include "features/calendar/application/calendar_usage_log.h"

#include "features/common/task_domain/task_types.h"

namespace zarizo {

void logCalendarEventUsage(CalendarTaskEditSourceType source, bool isChannel, bool isLinkedWithMails,
                           bool isLinkedWithMessages, bool isRepeat, const QDateTime &startDate,
                           TabType tab) {
  logCalendarTaskCreateEvent(source, isChannel, true, isLinkedWithMails, isLinkedWithMessages, isRepeat,
                             startDate, tab);
}

} // namespace zarizo
