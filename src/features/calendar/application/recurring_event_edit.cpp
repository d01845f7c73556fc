#include "features/calendar/application/recurring_event_edit.h"

#include "components/recurrence/recurrence_instances.h"

#include <algorithm>

namespace zarizo::recurring_event_edit {

QString googleOccurrenceId(const QString &seriesId, const QDateTime &plannedStart) {
  return seriesId + u'_' + plannedStart.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + u'Z';
}

QString occurrenceId(const EventEntity &acted, const QDateTime &shownStart) {
  const QString own = acted.eventId().value_or(QString());
  if (acted.recurringEventId())
    return own;
  return googleOccurrenceId(own, acted.originalStartTime().value_or(shownStart));
}

std::optional<RecurrenceRule> truncatedRule(const RecurrenceRule &rule, const QDateTime &seriesStart,
                                            const QDateTime &occurrenceStart) {
  if (occurrenceStart < seriesStart)
    return std::nullopt;
  RecurrenceInstanceQuery q;
  q.start = seriesStart;
  q.after = seriesStart;
  q.includeAfter = true;
  q.before = occurrenceStart;
  q.includeBefore = false;
  const QList<QDateTime> earlier = rule.getInstances(q).toList();
  if (earlier.isEmpty())
    return std::nullopt;
  RecurrenceRuleChanges c;
  if (rule.count)
    c.count = static_cast<int>(earlier.size());
  else
    c.until = earlier.last().toUTC();
  return rule.copyWith(c);
}

RecurrenceRule followingRule(const RecurrenceRule &following, const RecurrenceRule &series,
                             const QDateTime &seriesStart, const QDateTime &occurrenceStart) {
  if (!series.count || !following.count)
    return following;
  const std::optional<RecurrenceRule> kept = truncatedRule(series, seriesStart, occurrenceStart);
  if (!kept || !kept->count)
    return following;
  RecurrenceRuleChanges c;
  c.count = std::max(1, *series.count - *kept->count);
  return following.copyWith(c);
}

QDateTime shiftedByDays(const QDateTime &seriesTime, const QDateTime &shownTime, const QDateTime &newTime) {
  const QDateTime local = newTime.toLocalTime();
  const qint64 days = shownTime.toLocalTime().date().daysTo(local.date());
  const QDate day = seriesTime.toLocalTime().date().addDays(days);
  return QDateTime(day, QTime(local.time().hour(), local.time().minute()));
}

} // namespace zarizo::recurring_event_edit

namespace zarizo::event_fields {

namespace {
std::optional<QString> googleText(const EventEntity &event, const char *key) {
  const std::optional<GcalEvent> &g = event.storedGoogleEvent();
  return g ? g->text(key) : std::nullopt;
}
bool graph(const EventEntity &event) {
  return event.type() == CalendarEntityType::microsoft && event.msEvent();
}
} // namespace

std::optional<QString> title(const EventEntity &event) {
  return graph(event) ? event.msEvent()->subject : googleText(event, "summary");
}

std::optional<QString> description(const EventEntity &event) {
  return graph(event) ? event.msEvent()->bodyPreview : googleText(event, "description");
}

std::optional<QString> location(const EventEntity &event) {
  if (graph(event))
    return event.msEvent()->location ? event.msEvent()->location->displayName : std::nullopt;
  return googleText(event, "location");
}

std::optional<QString> conferenceLink(const EventEntity &event) {
  if (graph(event))
    return event.msEvent()->onlineMeeting ? event.msEvent()->onlineMeeting->joinUrl : std::nullopt;
  return googleText(event, "hangoutLink");
}

std::optional<QString> iCalUID(const EventEntity &event) {
  return graph(event) ? event.msEvent()->iCalUId : googleText(event, "iCalUID");
}

std::optional<QString> timeZone(const EventEntity &event) {
  if (graph(event))
    return event.msEvent()->originalStartTimeZone ? event.msEvent()->originalStartTimeZone
                                                  : event.msEvent()->originalEndTimeZone;
  const std::optional<GcalEvent> &g = event.storedGoogleEvent();
  if (!g)
    return std::nullopt;
  const std::optional<EventDateTime> start = g->start();
  if (start && start->timeZone)
    return start->timeZone;
  const std::optional<EventDateTime> end = g->end();
  return end ? end->timeZone : std::nullopt;
}

std::optional<RecurrenceRule> rule(const EventEntity &event) {
  try {
    return event.recurrence();
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

} // namespace zarizo::event_fields
