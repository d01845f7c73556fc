#include "features/calendar/presentation/screens/calendar_gestures.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"

namespace zarizo::calendar_gestures {

namespace {

QCoro::Task<void> runEdit(std::shared_ptr<CalendarEventListController> events, EventEntity prior,
                          EventEntity next, TabType tab) {
  auto editing = events->editCalendarEvent(false, next, prior, prior.endDate(), prior.startDate(), tab);
  co_await std::move(editing);
}

} // namespace

Span droppedSpan(const QDateTime &start, const QDateTime &end, bool wasAllDay, WallTime dropTime,
                 bool dropAllDay) {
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
    const QDate last(end.year(), end.month(), end.day());
    out.start = first.startOfDay();
    out.end = first.addDays(calendar_rules::allDayLengthDays(first, last)).startOfDay();
    return out;
  }
  out.start = calendar_rules::snapToQuarterHour(DeviceZone::toDateTime(start));
  out.end = calendar_rules::snapToQuarterHour(DeviceZone::toDateTime(end));
  return out;
}

EventEntity droppedEvent(const EventEntity &event, WallTime dropTime, bool dropAllDay) {
  const Span span = droppedSpan(event.startDate(), event.endDate(), event.isAllDay(), dropTime, dropAllDay);
  EventEntityChanges changes;
  changes.startDate = span.start;
  changes.endDate = span.end;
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
                   TabType tab) {
  if (!events)
    return;
  runEdit(std::move(events), std::move(prior), std::move(next), tab);
}

int userWeekStart() {
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      if (const std::optional<int> day = auth->value().firstDayOfWeek; day && *day >= 1 && *day <= 7)
        return *day;
  return 7;
}

} // namespace zarizo::calendar_gestures
