/*
 * Turns drag, resize and duplicate gestures into changed copies of events, and starts saving them.
 * The span functions work out the times from the engine's wall times, droppedEvent and
 * resizedEvent put them on a copy, and saveEventEdit or saveNewEvent hands the result to runEdit,
 * which goes through CalendarAction. Until one of those two is called nothing is saved, and the
 * event passed in stays as it was. The last two functions read the user's week settings from the
 * auth state.
 */
#include "features/calendar/presentation/screens/calendar_gestures.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_action.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/application/recurring_event_edit.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/common/utils/format_utils.h"

#include <algorithm>

namespace zarizo::calendar_gestures {

namespace {

// Through the calendar action, so the other tabs' calendars show the move
// as soon as this tab has saved it.
QCoro::Task<void> runEdit(std::shared_ptr<CalendarEventListController> events, bool isNew,
                          std::optional<EventEntity> prior, EventEntity next, QDateTime originalEnd,
                          QDateTime originalStart, TabType tab) {
  // Held for the edit's length: the action reaches the tab's controller by its provider.
  const std::shared_ptr<CalendarEventListController> keep = std::move(events);
  // The original end comes before the original start, here and in runEdit's parameters. Both are
  // QDateTime, so the compiler would not notice a swap.
  auto editing = CalendarAction::editCalendarEvent(isNew, next, prior, originalEnd, originalStart, tab);
  co_await std::move(editing);
}

} // namespace

Span droppedSpan(const QDateTime &start, const QDateTime &end, bool wasAllDay, WallTime dropTime,
                 bool dropAllDay) {
  // The wall time is read in the device's zone and snapped before droppedTimes sees it, so the new
  // times are worked out from the snapped drop.
  const QDateTime drop = calendar_rules::snapToQuarterHour(DeviceZone::toDateTime(dropTime));
  const calendar_rules::DropTimes times =
      calendar_rules::droppedTimes(start, end, wasAllDay, drop, dropAllDay);
  return {times.start, times.end, times.isAllDay};
}

Span resizedSpan(bool isAllDay, WallTime start, WallTime end) {
  Span out;
  out.isAllDay = isAllDay;
  if (isAllDay) {
    const QDate first(start.year(), start.month(), start.day());
    // The engine draws an all-day bar through the day its end falls on and
    // hands back an end edge dropped on a day as that day's midnight (an
    // untouched end as 23:00, where the bar is drawn to): whatever the
    // hour, the day the end lies on is the bar's last day.
    const QDate last = QDate(end.year(), end.month(), end.day()).addDays(1);
    // For a bar from 3 to 5 May, last is 6 May, the day after the bar. startOfDay is used because
    // a clock change can remove midnight on some dates.
    out.start = first.startOfDay();
    out.end = first.addDays(calendar_rules::allDayLengthDays(first, last)).startOfDay();
    return out;
  }
  // Each edge is snapped on its own, so an end that was off the quarter hour can move even if only
  // the start was dragged.
  out.start = calendar_rules::snapToQuarterHour(DeviceZone::toDateTime(start));
  out.end = calendar_rules::snapToQuarterHour(DeviceZone::toDateTime(end));
  return out;
}

Span grippedSpan(const EventEntity &event, std::optional<QDateTime> shownStart) {
  const QDateTime ownStart = event.startDate();
  const QDateTime ownEnd = event.endDate();
  // The start shown on screen comes first, then an edited start, then the saved one. The length
  // below is still taken from the saved times.
  const QDateTime start = shownStart.value_or(event.editedStartTime().value_or(ownStart)).toLocalTime();
  Span out;
  out.isAllDay = event.isAllDay();
  if (out.isAllDay) {
    const QDate first = start.date();
    // All-day length is counted in dates rather than seconds, so a day of 23 or 25 hours does not
    // change it.
    out.start = first.startOfDay();
    out.end = first
                  .addDays(calendar_rules::allDayLengthDays(ownStart.toLocalTime().date(),
                                                            ownEnd.toLocalTime().date()))
                  .startOfDay();
    return out;
  }
  out.start = start;
  // Keeps the saved length: an event of 09:00 to 10:30 shown at 14:00 ends at 15:30. An end before
  // the start counts as length 0.
  out.end = start.addSecs(std::max<qint64>(0, ownStart.secsTo(ownEnd)));
  return out;
}

// An event outside a series comes back unchanged. An empty result means it belongs to a series
// whose rule could not be found, because there is no controller or the series' own event is not in
// its list.
std::optional<EventEntity> withSeriesRule(const EventEntity &event,
                                          const CalendarEventListController *events) {
  const std::optional<QString> series = event.recurringEventId();
  if (!series)
    return event;
  if (!events)
    return std::nullopt;
  for (const EventRef &candidate : events->events())
    if (candidate && candidate->eventId().value_or(QString()) == *series) {
      EventEntityChanges changes;
      changes.rrule = event_fields::rule(*candidate);
      return event.copyWith(changes);
    }
  return std::nullopt;
}

EventEntity droppedEvent(const EventEntity &event, WallTime dropTime, bool dropAllDay) {
  const Span span = droppedSpan(event.startDate(), event.endDate(), event.isAllDay(), dropTime, dropAllDay);
  EventEntityChanges changes;
  changes.startDate = span.start;
  changes.endDate = span.end;
  // A drop can move an event between the all-day area and the timed grid, so the flag is set with
  // the times. resizedEvent leaves the flag alone.
  changes.isAllDay = span.isAllDay;
  return event.copyWith(changes);
}

EventEntity resizedEvent(const EventEntity &event, WallTime start, WallTime end) {
  const Span span = resizedSpan(event.isAllDay(), start, end);
  EventEntityChanges changes;
  changes.startDate = span.start;
  changes.endDate = span.end;
  return event.copyWith(changes);
}

void saveEventEdit(std::shared_ptr<CalendarEventListController> events, EventEntity prior, EventEntity next,
                   TabType tab, std::optional<QDateTime> originalStart,
                   std::optional<QDateTime> originalEnd) {
  // Without a controller the edit is dropped silently.
  if (!events)
    return;
  // Both defaults must be read before prior is moved into runEdit below.
  const QDateTime end = originalEnd.value_or(prior.endDate());
  const QDateTime start = originalStart.value_or(prior.startDate());
  // The task is not awaited, so this returns before the save has finished. runEdit takes its
  // parameters by value, which keeps them alive in the coroutine after this function has ended.
  runEdit(std::move(events), false, std::move(prior), std::move(next), end, start, tab);
}

void saveNewEvent(std::shared_ptr<CalendarEventListController> events, EventEntity next, TabType tab,
                  QDateTime originalStart, QDateTime originalEnd) {
  if (!events)
    return;
  runEdit(std::move(events), true, std::nullopt, std::move(next), originalEnd, originalStart, tab);
}

// The copy gets a new id and loses its recurrence, iCal UID and series link, so it stands alone
// even when made from one event of a series. The other fields are kept.
EventEntity duplicatedEvent(const EventEntity &event) {
  EventEntityChanges changes;
  changes.id = Utils::generateBase32HexStringFromTimestamp();
  changes.removeRecurrence = true;
  changes.removeICalUID = true;
  changes.removeRecurringId = true;
  return event.copyWith(changes);
}

// Falls back to 7 when there is no container, no auth controller yet, or a stored day that is
// missing or outside 1 to 7. readIfExists is used so that asking does not create the controller.
int userWeekStart() {
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      if (const std::optional<int> day = auth->value().firstDayOfWeek; day && *day >= 1 && *day <= 7)
        return *day;
  return 7;
}

// Makes the same checks as userWeekStart but has no default, so the caller can tell that no valid
// day is set.
std::optional<int> userWeekViewStartWeekday() {
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      if (const std::optional<int> day = auth->value().weekViewStartWeekday; day && *day >= 1 && *day <= 7)
        return day;
  return std::nullopt;
}

} // namespace zarizo::calendar_gestures
