#pragma once

// The calendars and events shown while nobody is signed in: read from the
// sample assets when the bundle has them, else from our own small set.

#include "features/calendar/application/calendar_event_merge.h"
#include "features/calendar/domain/calendar_datasource.h"

namespace zarizo::calendar_sample {

// The sample Google account's calendars and the sample Microsoft
// account's, keyed by the two sample account addresses.
CalendarListMap sampleCalendars();
// Every sample event of those calendars: the Google ones first.
EventList sampleEvents(const CalendarListMap &calendars);

} // namespace zarizo::calendar_sample
