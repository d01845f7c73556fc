#include "features/calendar/presentation/calendar_items/event_item_source.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "config/core/global_notifiers.h"
#include "config/theme/value_extensions.h"
#include "features/common/sample/sample_state.h"

#include <QHash>

#include <algorithm>

namespace zarizo {
namespace event_item_facts {
namespace {

QDateTime timeOf(const EventEntity &event, bool start) {
  const EventEntity::PayloadTime &payload = start ? event.payloadStart() : event.payloadEnd();
  if (payload.utcMsecs) {
    const qint64 shift = isSignedIn() || event.doNotApplyDateOffset() ? 0 : dateOffset().count();
    return QDateTime::fromMSecsSinceEpoch(*payload.utcMsecs + shift, Qt::UTC);
  }
  return start ? event.startDate() : event.endDate();
}

QDateTime localOf(WallTime value) {
  const CivilDateTime c = value.toCivil();
  return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
}

} // namespace

QString subject(const EventEntity &event) {
  std::optional<QString> title;
  if (event.type() == CalendarEntityType::microsoft)
    title = event.msEvent() ? event.msEvent()->subject : std::nullopt;
  else if (event.storedGoogleEvent())
    title = event.storedGoogleEvent()->text("summary");
  return title.value_or(QStringLiteral("New Event"));
}

quint32 color(const EventEntity &event) {
  const std::optional<QColor> c = event.backgroundColor();
  return c ? c->rgba() : kFallbackCalendarColor;
}

QString seriesId(const EventEntity &event) {
  return event.recurringEventId().value_or(QString());
}

QString rule(const EventEntity &event) {
  return event.rrule().value_or(QString());
}

std::vector<QDateTime> skipped(const EventEntity &event) {
  const QList<QDateTime> dates = event.exceptionDates();
  return std::vector<QDateTime>(dates.begin(), dates.end());
}

QDateTime start(const EventEntity &event) {
  return timeOf(event, true);
}

QDateTime end(const EventEntity &event) {
  return timeOf(event, false);
}

QDateTime drawnEnd(const QDateTime &start, const QDateTime &end, bool isAllDay) {
  QDateTime drawn = end;
  if (isAllDay) {
    // Days as the device sees them, like the engine places the start.
    QDate day = end.toLocalTime().date();
    if (day == start.toLocalTime().date())
      day = day.addDays(1);
    drawn = QDateTime(day, QTime(0, 0)).addSecs(-3600);
  }
  if (drawn <= start)
    drawn = isAllDay ? start.addDays(1).addSecs(-3600) : start.addSecs(3600);
  if (drawn < start.addSecs(30 * 60))
    drawn = start.addSecs(30 * 60);
  // The least drawn length never carries a timed event over midnight when
  // the event itself ends by then: one dropped at 23:45 stays one tile on
  // its day, not a second piece at the top of the next.
  const QDateTime midnight(start.toLocalTime().date().addDays(1), QTime(0, 0));
  if (!isAllDay && end <= midnight && drawn > midnight)
    drawn = midnight;
  return drawn;
}

EventEntity withOccurrence(const EventEntity &event, const Appointment &occurrence) {
  EventEntityChanges changes;
  changes.editedStartTime = localOf(occurrence.startTime);
  changes.editedEndTime = localOf(occurrence.endTime);
  // The copy keeps the series' stored times, so it is read with the series'
  // sample shift: otherwise its text, popup and agenda would show the
  // unshifted times beside a tile drawn at the shifted ones.
  const EventEntity copy = event.copyWith(changes);
  return EventEntity(copy.storedGoogleEvent(), copy.msEvent(), copy.calendar(), copy.type(),
                     copy.editedStartTime(), copy.editedEndTime(), event.doNotApplyDateOffset());
}

} // namespace event_item_facts

void EventItemSource::setEvents(std::vector<EventEntity> events) {
  events_ = std::move(events);
  firstEqual_.assign(events_.size(), 0);
  // Equal events share a unique id, so only those are compared.
  QHash<QString, std::vector<int>> byUniqueId;
  for (int i = 0; i < static_cast<int>(events_.size()); ++i) {
    std::vector<int> &seen = byUniqueId[events_[static_cast<std::size_t>(i)].uniqueId()];
    int first = i;
    for (int j : seen)
      if (events_[static_cast<std::size_t>(j)] == events_[static_cast<std::size_t>(i)]) {
        first = j;
        break;
      }
    firstEqual_[static_cast<std::size_t>(i)] = first;
    seen.push_back(i);
  }
  movedStarts_.clear();
  for (const EventEntity &event : events_)
    if (const std::optional<QString> series = event.recurringEventId())
      if (const std::optional<QDateTime> original = event.originalStartTime())
        movedStarts_[*series].push_back(*original);
  std::vector<int> all(events_.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<int>(i);
  notifyListeners(ItemSourceChange::reset, all);
}

QDateTime EventItemSource::getEndTime(int index) const {
  const EventEntity &event = at(index);
  return event_item_facts::drawnEnd(event_item_facts::start(event), event_item_facts::end(event),
                                    event.isAllDay());
}

std::vector<QDateTime> EventItemSource::skippedOccurrenceDates(int index) const {
  const EventEntity &event = at(index);
  std::vector<QDateTime> out;
  auto add = [&out](const QDateTime &date) {
    if (date.isValid() && std::find(out.begin(), out.end(), date) == out.end())
      out.push_back(date);
  };
  const auto moved = movedStarts_.constFind(event.eventId().value_or(QString()));
  if (moved != movedStarts_.constEnd())
    for (const QDateTime &date : *moved)
      add(date);
  for (const QDateTime &date : event_item_facts::skipped(event))
    add(date);
  return out;
}

QString EventItemSource::itemId(int index) const {
  return at(index).uniqueId() + QLatin1Char('_') +
         QString::number(firstEqual_[static_cast<std::size_t>(index)]);
}

ItemTieKeys EventItemSource::tieKeys(int index) const {
  ItemTieKeys keys;
  keys.kind = ItemTieKeys::Kind::event;
  keys.calendarId = at(index).calendar().id;
  keys.eventId = at(index).eventId().value_or(QString());
  return keys;
}

} // namespace zarizo
