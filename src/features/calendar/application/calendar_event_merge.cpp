#include "features/calendar/application/calendar_event_merge.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cstdint>

namespace zarizo {

EventRef makeEventRef(EventEntity event) {
  return std::make_shared<const EventEntity>(std::move(event));
}

EventList toEventList(const QList<EventEntity> &events) {
  EventList out;
  out.reserve(static_cast<std::size_t>(events.size()));
  for (const EventEntity &e : events)
    out.push_back(makeEventRef(e));
  return out;
}

namespace event_merge {

namespace {

// Read straight from the provider payload: the views build whole attendee
// records, which costs too much over a full window of events.
bool attendeeDeclined(const Json &attendee, bool graph) {
  if (!attendee.is_object())
    return false;
  if (graph) {
    const auto status = attendee.find("status");
    if (status == attendee.end() || !status->is_object())
      return false;
    const auto response = status->find("response");
    return response != status->end() && response->is_string() &&
           response->get_ref<const std::string &>() == "declined";
  }
  const auto response = attendee.find("responseStatus");
  return response != attendee.end() && response->is_string() &&
         response->get_ref<const std::string &>() == "declined";
}

// No attendees, or at least one who has not declined.
bool hasUndeclinedAttendeeOrNone(const EventEntity &event) {
  if (event.type() == CalendarEntityType::microsoft) {
    const SharedOptional<OutlookEventEntity> &ms = event.msEvent();
    if (!ms || !ms->attendees || ms->attendees->isEmpty())
      return true;
    for (const Json &a : *ms->attendees)
      if (!attendeeDeclined(a, true))
        return true;
    return false;
  }
  const std::optional<GcalEvent> &google = event.storedGoogleEvent();
  if (!google)
    return true;
  const Json &map = google->toMap();
  const auto attendees = map.find("attendees");
  if (attendees == map.end() || !attendees->is_array() || attendees->empty())
    return true;
  for (const Json &a : *attendees)
    if (!attendeeDeclined(a, false))
      return true;
  return false;
}

bool isGraph(const EventEntity &event) {
  return event.type() == CalendarEntityType::microsoft;
}

// The provider changed `incoming` after `shown` (both must say when).
bool newerByProvider(const EventEntity &incoming, const EventEntity &shown) {
  const QDateTime a = lastModified(incoming);
  const QDateTime b = lastModified(shown);
  return a.isValid() && b.isValid() && a > b;
}

struct Keyed {
  EventRef event;
  QString key;
};

// The bounds of the displayed month as instants and as Julian days.
struct MonthBounds {
  QDateTime start, end;
  qint64 startMsecs, endMsecs, startDay, endDay;
  bool signedIn;
  MonthBounds(const QDate &first, bool signedIn)
      : start(first.startOfDay()), end(first.addDays(first.daysInMonth()).startOfDay()),
        startMsecs(start.toMSecsSinceEpoch()), endMsecs(end.toMSecsSinceEpoch()),
        startDay(first.toJulianDay()), endDay(first.addDays(first.daysInMonth()).toJulianDay()),
        signedIn(signedIn) {}
  // Starts before the month's end, ends after its start and before its end.
  bool holds(const EventEntity &event) const {
    const EventEntity::PayloadTime &s = event.payloadStart();
    const EventEntity::PayloadTime &e = event.payloadEnd();
    // Sample times are shifted by the views: only the date-times say where
    // they fall.
    const bool plain = signedIn || event.doNotApplyDateOffset();
    if (!plain || !(s.utcMsecs || s.julianDay) || !(e.utcMsecs || e.julianDay)) {
      const QDateTime stop = event.endDate();
      return stop > start && stop < end && event.startDate() < end;
    }
    const bool startsBefore = s.utcMsecs ? *s.utcMsecs < endMsecs : *s.julianDay < endDay;
    const bool endsAfter = e.utcMsecs ? *e.utcMsecs > startMsecs : *e.julianDay > startDay;
    const bool endsBefore = e.utcMsecs ? *e.utcMsecs < endMsecs : *e.julianDay < endDay;
    return startsBefore && endsAfter && endsBefore;
  }
};

// Three UTF-16 units of a key from unit `from` on, 17 bits each, the unit
// plus one, 0 past the key's end: chunks compare as the texts do (a prefix
// first), and a chunk ending in 0 ends its key.
std::uint64_t keyChunk(const QString &key, qsizetype from) {
  std::uint64_t chunk = 0;
  for (qsizetype i = from; i < from + 3; ++i)
    chunk = (chunk << 17) | (i < key.size() ? std::uint64_t(key.constData()[i].unicode()) + 1 : 0);
  return chunk;
}

struct Slot {
  std::uint64_t chunk;
  std::uint32_t item;
};

// Least significant digit first, 13 bits a pass over the 51 bits of a chunk:
// time linear in the range.
void radixSortByChunk(std::vector<Slot> &slots, std::size_t from, std::size_t to,
                      std::vector<Slot> &scratch) {
  constexpr int kBits = 13;
  constexpr std::size_t kBuckets = std::size_t(1) << kBits;
  std::vector<std::size_t> count(kBuckets);
  for (int shift = 0; shift < 51; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (std::size_t i = from; i < to; ++i)
      ++count[(slots[i].chunk >> shift) & (kBuckets - 1)];
    std::size_t sum = from;
    for (std::size_t &c : count)
      sum = std::exchange(c, sum) + c;
    for (std::size_t i = from; i < to; ++i)
      scratch[count[(slots[i].chunk >> shift) & (kBuckets - 1)]++] = slots[i];
    std::copy(scratch.begin() + std::ptrdiff_t(from), scratch.begin() + std::ptrdiff_t(to),
              slots.begin() + std::ptrdiff_t(from));
  }
}

// Sorts by key in text order (QString's operator<) in time linear in the
// keys' lengths: a comparison sort of a full window of events makes n log n
// string comparisons, each reading two keys from wherever they lie, and
// grows faster than the window. Here each key is read once per three units
// that it shares with another key, into a packed number sorted by digits;
// only the ties go on to the next three units.
void sortByKey(std::vector<Keyed> &items) {
  constexpr std::size_t kSmall = 2048;
  const std::size_t n = items.size();
  std::vector<Slot> slots(n), scratch(n);
  for (std::size_t i = 0; i < n; ++i)
    slots[i] = Slot{keyChunk(items[i].key, 0), std::uint32_t(i)};
  struct Range {
    std::size_t from, to;
    qsizetype unit;
  };
  std::vector<Range> pending{{0, n, 0}};
  while (!pending.empty()) {
    const Range r = pending.back();
    pending.pop_back();
    if (r.to - r.from > kSmall)
      radixSortByChunk(slots, r.from, r.to, scratch);
    else
      std::sort(slots.begin() + std::ptrdiff_t(r.from), slots.begin() + std::ptrdiff_t(r.to),
                [](const Slot &a, const Slot &b) { return a.chunk < b.chunk; });
    for (std::size_t i = r.from; i < r.to;) {
      std::size_t j = i + 1;
      while (j < r.to && slots[j].chunk == slots[i].chunk)
        ++j;
      // Ties whose keys go on past this chunk: their next three units.
      if (j - i > 1 && (slots[i].chunk & 0x1ffff) != 0) {
        for (std::size_t k = i; k < j; ++k)
          slots[k].chunk = keyChunk(items[slots[k].item].key, r.unit + 3);
        pending.push_back({i, j, r.unit + 3});
      }
      i = j;
    }
  }
  std::vector<Keyed> sorted;
  sorted.reserve(n);
  for (const Slot &slot : slots)
    sorted.push_back(std::move(items[slot.item]));
  items = std::move(sorted);
}

} // namespace

QString providerId(const EventEntity &event) {
  return event.eventId().value_or(QString());
}

QString seriesId(const EventEntity &event) {
  return event.recurringEventId().value_or(QString());
}

int sequenceNumber(const EventEntity &event) {
  if (isGraph(event))
    return -1;
  const std::optional<GcalEvent> &google = event.storedGoogleEvent();
  return google ? google->sequence().value_or(0) : 0;
}

QDateTime lastModified(const EventEntity &event) {
  std::optional<QString> text;
  if (isGraph(event)) {
    if (event.msEvent())
      text = event.msEvent()->lastModifiedDateTime;
  } else if (event.storedGoogleEvent()) {
    text = event.storedGoogleEvent()->text("updated");
  }
  if (!text || text->isEmpty())
    return QDateTime();
  QString value = *text;
  if (!value.endsWith(u'Z') && !value.contains(u'+'))
    value += u'Z';
  return QDateTime::fromString(value, Qt::ISODateWithMs);
}

void keepFirstByUniqueId(EventList &list) {
  QSet<QString> seen;
  seen.reserve(static_cast<qsizetype>(list.size()));
  EventList out;
  out.reserve(list.size());
  for (EventRef &e : list) {
    QString key = e->uniqueId();
    if (seen.contains(key))
      continue;
    seen.insert(std::move(key));
    out.push_back(std::move(e));
  }
  list = std::move(out);
}

void removeUniqueIds(EventList &list, const QStringList &keys) {
  if (keys.isEmpty())
    return;
  const QSet<QString> drop(keys.begin(), keys.end());
  std::erase_if(list, [&](const EventRef &e) { return drop.contains(e->uniqueId()); });
}

bool isAbleToUpdate(bool local, const EventList &next, const EventList &shown) {
  if (local || next.size() < shown.size())
    return true;
  QHash<QString, const EventEntity *> byKey;
  byKey.reserve(static_cast<qsizetype>(shown.size()));
  for (const EventRef &e : shown)
    byKey.insert(e->uniqueId(), e.get());
  for (const EventRef &e : next) {
    const auto it = byKey.constFind(e->uniqueId());
    if (it == byKey.constEnd())
      return true;
    const EventEntity &old = **it;
    if (isGraph(old) || sequenceNumber(old) < 0)
      return true;
    if (sequenceNumber(old) < sequenceNumber(*e))
      return true;
    if (newerByProvider(*e, old))
      return true;
  }
  return false;
}

bool belongsToAccounts(const EventEntity &event, const QList<OAuthEntity> &accounts) {
  const CalendarEntity &calendar = event.calendar();
  if (!calendar.email)
    return false;
  const bool graph = calendar.type == CalendarEntityType::microsoft;
  for (const OAuthEntity &a : accounts) {
    if (a.email != *calendar.email)
      continue;
    if (graph ? a.type == OAuthType::microsoft : a.type == OAuthType::google)
      return true;
  }
  return false;
}

EventList preparePublication(EventList incoming, const EventList &shown, const QList<OAuthEntity> &accounts,
                             const PublishOptions &options) {
  QHash<QString, const EventRef *> shownByKey;
  if (!options.restore) {
    shownByKey.reserve(static_cast<qsizetype>(shown.size()));
    for (const EventRef &e : shown)
      shownByKey.insert(e->uniqueId(), &e);
  }

  std::vector<Keyed> kept;
  kept.reserve(incoming.size());
  QSet<QString> seen;
  seen.reserve(static_cast<qsizetype>(incoming.size()));
  for (EventRef &e : incoming) {
    if (!hasUndeclinedAttendeeOrNone(*e))
      continue;
    QString key = e->uniqueId();
    if (!options.restore) {
      const auto it = shownByKey.constFind(key);
      if (it != shownByKey.constEnd()) {
        const EventRef &old = **it;
        if (sequenceNumber(*old) > sequenceNumber(*e) && (options.local || !newerByProvider(*e, *old)))
          e = old;
      }
    }
    if (providerId(*e).isEmpty() || !belongsToAccounts(*e, accounts))
      continue;
    if (seen.contains(key))
      continue;
    seen.insert(key);
    kept.push_back(Keyed{std::move(e), std::move(key)});
  }
  sortByKey(kept);

  const MonthBounds month(QDate(options.displayDate.date().year(), options.displayDate.date().month(), 1),
                          options.signedIn);
  std::stable_partition(kept.begin(), kept.end(), [&](const Keyed &k) { return month.holds(*k.event); });

  EventList out;
  out.reserve(kept.size());
  for (Keyed &k : kept)
    out.push_back(std::move(k.event));
  return out;
}

std::vector<EventList> chunked(const EventList &list, std::size_t chunkSize) {
  std::vector<EventList> out;
  const std::size_t size = std::max<std::size_t>(chunkSize, 1);
  for (std::size_t i = 0; i < list.size(); i += size)
    out.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(i),
                     list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), i + size)));
  return out;
}

std::vector<QDate> monthsAround(const QDate &date) {
  const QDate first(date.year(), date.month(), 1);
  std::vector<QDate> out;
  for (int k = -2; k <= 2; ++k)
    out.push_back(first.addMonths(k));
  return out;
}

std::pair<QDateTime, QDateTime> loadWindow(const QDate &firstMonth, const QDate &lastMonth) {
  const QDate start = firstMonth.addDays(-((firstMonth.dayOfWeek() % 7) + 1));
  const QDate end = lastMonth.addDays(43 - (lastMonth.dayOfWeek() % 7));
  return {start.startOfDay(), end.startOfDay()};
}

QList<QDateTime> graphCancelledOccurrenceStarts(const EventEntity &series) {
  QList<QDateTime> out;
  const SharedOptional<OutlookEventEntity> &ms = series.msEvent();
  if (!isGraph(series) || !ms || !ms->cancelledOccurrences || !ms->start || !ms->start->dateTime)
    return out;
  QTimeZone zone = graph_time::zoneNamed(ms->originalStartTimeZone);
  if (!zone.isValid())
    zone = graph_time::zoneNamed(ms->start->timeZone);
  if (!zone.isValid())
    zone = QTimeZone::systemTimeZone();
  const QTime timeOfDay = graph_time::instant(*ms->start)->toTimeZone(zone).time();
  for (const QString &text : *ms->cancelledOccurrences) {
    const QDate day = QDate::fromString(text.mid(text.lastIndexOf(u'.') + 1), Qt::ISODate);
    if (day.isValid())
      out << QDateTime(day, timeOfDay, zone).toLocalTime();
  }
  return out;
}

QList<QDateTime> seriesExceptionDates(const EventEntity &series, const EventList &shown) {
  QList<QDateTime> out;
  QSet<qint64> seen;
  auto add = [&](const QDateTime &value) {
    if (value.isValid() && !seen.contains(value.toMSecsSinceEpoch())) {
      seen.insert(value.toMSecsSinceEpoch());
      out << value.toLocalTime();
    }
  };
  if (const SharedOptional<OutlookEventEntity> &ms = series.msEvent(); isGraph(series) && ms) {
    for (const OutlookEventEntity &e : ms->exceptionOccurrences.value_or(QList<OutlookEventEntity>())) {
      if (e.originalStart)
        add(graph_time::instant(*e.originalStart, e.originalStartTimeZone));
      else if (e.start && e.start->dateTime)
        add(*graph_time::instant(*e.start));
    }
  }
  for (const QDateTime &d : graphCancelledOccurrenceStarts(series))
    add(d);
  const QString id = providerId(series);
  if (!id.isEmpty()) {
    for (const EventRef &e : shown) {
      if (seriesId(*e) != id)
        continue;
      if (const std::optional<QDateTime> original = e->originalStartTime())
        add(*original);
    }
  }
  return out;
}

} // namespace event_merge
} // namespace zarizo
