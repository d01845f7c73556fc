#pragma once

#include "components/calendar/model/calendar_item_source.h"
#include "features/calendar/domain/event_entity.h"

#include <QHash>

#include <vector>

namespace zarizo {

// The colour of an event whose calendar names none (the calendar list gives
// every calendar one once it has loaded; until then this stands in).
inline constexpr quint32 kFallbackCalendarColor = 0xFF9E9E9E;

// What the calendar engine reads of an event, shared by the task source for
// a task's linked event.
namespace event_item_facts {
QString subject(const EventEntity &event);
quint32 color(const EventEntity &event);
QString seriesId(const EventEntity &event);
QString rule(const EventEntity &event);
std::vector<QDateTime> skipped(const EventEntity &event);
// Start and end as instants where the payload has them, which the engine
// reads without asking libc for the local zone.
QDateTime start(const EventEntity &event);
QDateTime end(const EventEntity &event);
// The end the calendar draws for an event from start to end: an all-day
// event ends at 23:00 of its last day (one day at least); an end not after
// the start gives a day less an hour (all-day) or an hour; nothing is drawn
// shorter than 30 minutes.
QDateTime drawnEnd(const QDateTime &start, const QDateTime &end, bool isAllDay);
EventEntity withOccurrence(const EventEntity &event, const Appointment &occurrence);
} // namespace event_item_facts

// The calendar screens' events for the calendar engine.
class EventItemSource final : public CalendarItemSource {
public:
  // Replaces the events and tells the listeners to rebuild.
  void setEvents(std::vector<EventEntity> events);
  const std::vector<EventEntity> &events() const { return events_; }

  int count() const override { return static_cast<int>(events_.size()); }
  QDateTime getStartTime(int index) const override { return event_item_facts::start(at(index)); }
  QDateTime getEndTime(int index) const override;
  std::optional<QDateTime> getOwnEndTime(int index) const override {
    return event_item_facts::end(at(index));
  }
  QString getRecurrenceRule(int index) const override { return event_item_facts::rule(at(index)); }
  // The original starts of the series' moved instances shown on their own,
  // then the event's own exception dates, each once.
  std::vector<QDateTime> skippedOccurrenceDates(int index) const override;
  QString subject(int index) const override { return event_item_facts::subject(at(index)); }
  bool isAllDay(int index) const override { return at(index).isAllDay(); }
  quint32 color(int index) const override { return event_item_facts::color(at(index)); }
  QString seriesId(int index) const override { return event_item_facts::seriesId(at(index)); }
  // The unique id and the position of the first equal event: two different
  // events that share a unique id stay apart.
  QString itemId(int index) const override;
  ItemTieKeys tieKeys(int index) const override;
  std::any itemAt(int index) const override { return at(index); }
  std::any itemFromAppointment(int index, const Appointment &appointment) const override {
    return event_item_facts::withOccurrence(at(index), appointment);
  }

private:
  const EventEntity &at(int index) const { return events_[static_cast<std::size_t>(index)]; }
  std::vector<EventEntity> events_;
  std::vector<int> firstEqual_;
  // Series id -> the original starts of its instances in the list, built
  // with each fill so a lookup never walks the whole list.
  QHash<QString, std::vector<QDateTime>> movedStarts_;
};

} // namespace zarizo
