#include "features/calendar/presentation/calendar_items/event_item_source.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "config/core/global_notifiers.h"
#include "config/theme/value_extensions.h"
#include "features/common/sample/sample_state.h"

#include <QHash>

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

EventEntity withOccurrence(const EventEntity &event, const Appointment &occurrence) {
  EventEntityChanges changes;
  changes.editedStartTime = localOf(occurrence.startTime);
  changes.editedEndTime = localOf(occurrence.endTime);
  return event.copyWith(changes);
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
  std::vector<int> all(events_.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<int>(i);
  notifyListeners(ItemSourceChange::reset, all);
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
