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
  const QString *key;
  bool inMonth;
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
    slots[i] = Slot{keyChunk(*items[i].key, 0), std::uint32_t(i)};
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
          slots[k].chunk = keyChunk(*items[slots[k].item].key, r.unit + 3);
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

// The window's keys, each once, found by the hash every event carries (the
// texts are compared only where the hashes agree): the shown copy of a key,
// and whether an incoming event took the key already. One look-up per event,
// in a table of small cells, instead of one in each of two hash sets of
// copied texts.
class KeyTable {
public:
  struct Entry {
    const QString *key;
    const EventRef *shown = nullptr;
    bool taken = false;
  };

  // Room for `count` keys, which it must not pass.
  explicit KeyTable(std::size_t count) {
    std::size_t size = 64;
    while (size < count * 2)
      size *= 2;
    cells_.resize(size);
    entries_.reserve(count);
  }

  // The key's entry, new if the key is; valid until the next call. The
  // event must outlive the table.
  Entry &at(const EventEntity &event) {
    const std::size_t hash = event.uniqueIdHash();
    const auto tag = std::uint32_t(hash >> 32);
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Cell &c = cells_[i];
      if (c.entry == kNone) {
        c = Cell{tag, std::uint32_t(entries_.size())};
        entries_.push_back(Entry{&event.uniqueId()});
        return entries_.back();
      }
      if (c.tag != tag)
        continue;
      Entry &e = entries_[c.entry];
      if (e.key == &event.uniqueId() || *e.key == event.uniqueId())
        return e;
    }
  }

private:
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
  struct Cell {
    std::uint32_t tag = 0;
    std::uint32_t entry = kNone;
  };
  std::vector<Cell> cells_;
  std::vector<Entry> entries_;
};

} // namespace

QString providerId(const EventEntity &event) {
  return event.eventId().value_or(QString());
}

QString seriesId(const EventEntity &event) {
  return event.recurringEventId().value_or(QString());
}

int sequenceNumber(const EventEntity &event) {
  return event.sequenceNumber();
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
  // Each event is read once, from the facts it carries beside its key: a
  // window of many thousand events does not fit in the caches, so every
  // other look at an event or its payload is a trip to memory.
  const MonthBounds month(QDate(options.displayDate.date().year(), options.displayDate.date().month(), 1),
                          options.signedIn);
  KeyTable keys(shown.size() + incoming.size());
  if (!options.restore)
    for (const EventRef &e : shown)
      keys.at(*e).shown = &e;

  std::vector<Keyed> kept;
  kept.reserve(incoming.size());
  for (EventRef &e : incoming) {
    if (e->everyGuestDeclined())
      continue;
    KeyTable::Entry &entry = keys.at(*e);
    if (entry.shown) {
      const EventRef &old = *entry.shown;
      if (old->sequenceNumber() > e->sequenceNumber() && (options.local || !newerByProvider(*e, *old)))
        e = old;
    }
    const std::optional<QString> &id = e->eventId();
    if (!id || id->isEmpty() || !belongsToAccounts(*e, accounts) || entry.taken)
      continue;
    entry.taken = true;
    const bool inMonth = month.holds(*e);
    kept.push_back(Keyed{std::move(e), entry.key, inMonth});
  }
  sortByKey(kept);

  // The displayed month's events first, each part in key order.
  EventList out;
  out.reserve(kept.size());
  for (Keyed &k : kept)
    if (k.inMonth)
      out.push_back(std::move(k.event));
  for (Keyed &k : kept)
    if (!k.inMonth)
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
