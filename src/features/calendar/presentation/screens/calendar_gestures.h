#pragma once

#include "components/calendar/model/wall_time.h"
#include "config/core/tab_type.h"
#include "features/calendar/domain/event_entity.h"

#include <QDateTime>

#include <memory>

namespace zarizo {

class CalendarEventListController;

// What a drag or a resize on a calendar screen makes of an item: shared by
// the calendar tab and the home calendar.
namespace calendar_gestures {

// The item's new times after a drop at a time the engine reports: snapped
// to the quarter hour, the same length (calendar days for all-day items).
struct Span {
  QDateTime start;
  QDateTime end;
  bool isAllDay = false;
};
Span droppedSpan(const QDateTime &start, const QDateTime &end, bool wasAllDay, WallTime dropTime,
                 bool dropAllDay);

// An edge dragged to new times: all-day items keep whole days (the day an
// end lies on, at any hour, is the last day; at least one day); timed ones
// snap both ends to the quarter hour.
Span resizedSpan(bool isAllDay, WallTime start, WallTime end);

// The times of the occurrence a drag or a resize grips: the start the
// calendar shows it at (for an occurrence of a series, that day's; else the
// event's own) and the event's own length, which the drawn tile may not
// show (a short event is drawn half an hour long). An all-day end is the
// midnight after its last day.
Span grippedSpan(const EventEntity &event, std::optional<QDateTime> shownStart = std::nullopt);

// What a moved or resized event is written from: an occurrence changed on
// its own carries its series' repeat rule, so the write can tell which
// occurrences it concerns. None when the series is not in the list: such an
// occurrence cannot be written.
std::optional<EventEntity> withSeriesRule(const EventEntity &event,
                                          const CalendarEventListController *events);

EventEntity droppedEvent(const EventEntity &event, WallTime dropTime, bool dropAllDay);
EventEntity resizedEvent(const EventEntity &event, WallTime start, WallTime end);

// Sends an edited event through the tab's event list, which shows it at
// once and puts it back when the write fails. The write holds the list
// controller, never the screen, so it may outlive the screen.
// The original times name the occurrence that was moved (the prior event's
// own times when not given).
void saveEventEdit(std::shared_ptr<CalendarEventListController> events, EventEntity prior, EventEntity next,
                   TabType tab, std::optional<QDateTime> originalStart = std::nullopt,
                   std::optional<QDateTime> originalEnd = std::nullopt);
// A new event (a copy dropped with Alt) through the same list.
void saveNewEvent(std::shared_ptr<CalendarEventListController> events, EventEntity next, TabType tab,
                  QDateTime originalStart, QDateTime originalEnd);
// A copy of an event that is an event of its own: a new id, no repeat rule,
// no series and no iCalendar id of the original.
EventEntity duplicatedEvent(const EventEntity &event);

// The signed-in user's first day of the week (1 Monday ... 7 Sunday); Sunday
// when unset or out of range.
int userWeekStart();
// The weekday the calendar tab's week view starts on (1 Monday ... 7
// Sunday); none when the user chose none, and the week then starts on the
// day it is moved to (today after Today).
std::optional<int> userWeekViewStartWeekday();

} // namespace calendar_gestures

} // namespace zarizo
