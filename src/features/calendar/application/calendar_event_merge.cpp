#include "features/calendar/application/calendar_event_merge.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <array>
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

// How far ahead of the event it reads each pass asks for the next events'
// memory: a window of many thousand events is scattered over a heap far
// larger than the caches, and each event waited for in turn costs a trip to
// memory, while many asked for together cost about one.
constexpr std::size_t kAhead = 64;

void prefetchLine(const void *address) {
  __builtin_prefetch(address);
}

// The parts of an event a merge reads: its count of owners just before it
// (where a shared event keeps it), its account, and the facts read from its
// payload, which lie side by side from its id on.
void prefetchEvent(const EventEntity *event) {
  prefetchLine(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(event) - 16));
  prefetchLine(&event->calendar().email);
  const auto *facts = reinterpret_cast<const char *>(&event->eventId());
  const auto *factsEnd = reinterpret_cast<const char *>(&event->payloadEnd() + 1);
  for (const char *line = facts; line < factsEnd; line += 64)
    prefetchLine(line);
  prefetchLine(factsEnd - 1);
}

// The units of a key read into its first chunks when it is kept: most keys
// part within them, so a sort reads each key's text once.
constexpr int kHeldChunks = 3;
constexpr std::uint64_t kChunkBits = (std::uint64_t(1) << 51) - 1;
constexpr std::uint64_t kInMonth = std::uint64_t(1) << 63;

// An event kept for publishing, with the first chunks of its key; the
// first chunk's spare top bit says whether it is of the displayed month.
struct Kept {
  EventRef event;
  const QString *key;
  std::array<std::uint64_t, kHeldChunks> chunks;
  bool inMonth() const { return chunks[0] & kInMonth; }
};

struct Slot {
  std::uint64_t chunk;
  std::uint32_t item;
};

// Least significant digit first, 13 bits a pass over the 51 bits of a chunk:
// time linear in the range.
void radixSortByChunk(std::vector<Slot> &slots, std::size_t from, std::size_t to, std::vector<Slot> &scratch,
                      std::vector<std::size_t> &count) {
  constexpr int kBits = 13;
  constexpr std::size_t kBuckets = std::size_t(1) << kBits;
  count.resize(kBuckets);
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

// The chunk of an item's key from unit `from` on: held, or read from the
// text past the held units.
std::uint64_t chunkOf(const Kept &item, qsizetype from) {
  const qsizetype index = from / 3;
  return index < kHeldChunks ? item.chunks[std::size_t(index)] & kChunkBits : keyChunk(*item.key, from);
}

// Sorts by key in text order (QString's operator<) in time linear in the
// keys' lengths: a comparison sort of a full window of events makes n log n
// string comparisons, each reading two keys from wherever they lie, and
// grows faster than the window. Here each key is packed into numbers sorted
// by digits; only the ties go on to the next three units.
// The order comes out in slots, by place in items.
void sortByKey(const std::vector<Kept> &items, std::vector<Slot> &slots, std::vector<Slot> &scratch,
               std::vector<std::size_t> &count) {
  constexpr std::size_t kSmall = 2048;
  const std::size_t n = items.size();
  slots.resize(n);
  scratch.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    slots[i] = Slot{items[i].chunks[0] & kChunkBits, std::uint32_t(i)};
  struct Range {
    std::size_t from, to;
    qsizetype unit;
  };
  std::vector<Range> pending{{0, n, 0}};
  while (!pending.empty()) {
    const Range r = pending.back();
    pending.pop_back();
    if (r.to - r.from > kSmall)
      radixSortByChunk(slots, r.from, r.to, scratch, count);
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
          slots[k].chunk = chunkOf(items[slots[k].item], r.unit + 3);
        pending.push_back({i, j, r.unit + 3});
      }
      i = j;
    }
  }
}

// The window's keys, each once, found by the hash every event carries (the
// texts are compared only where the hashes agree): the shown copy of a key,
// and whether an incoming event took the key already. One look-up per event
// in one cell that holds all of it.
class KeyTable {
public:
  struct Cell {
    const QString *key = nullptr; // none: the cell is free
    std::uint32_t shown = 0;      // the shown copy's place in its list plus one, 0 for none
    std::uint32_t tag : 31 = 0;
    std::uint32_t taken : 1 = 0;
  };

  // Room for `count` keys, which it must not pass, in cells kept from an
  // earlier table.
  KeyTable(std::size_t count, std::vector<Cell> &cells) : cells_(cells) {
    std::size_t size = 64;
    while (size < count * 2)
      size *= 2;
    cells_.assign(size, Cell{});
  }

  // Asks for the memory of the cell a key with this hash starts at.
  void prefetch(std::size_t hash) const { prefetchLine(&cells_[hash & (cells_.size() - 1)]); }

  // The key's cell, new if the key is; it stays put. The event must
  // outlive the table.
  Cell &at(const EventEntity &event) {
    const std::size_t hash = event.uniqueIdHash();
    const auto tag = std::uint32_t(hash >> 33);
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Cell &c = cells_[i];
      if (!c.key) {
        c.key = &event.uniqueId();
        c.tag = tag;
        return c;
      }
      if (c.tag == tag && (c.key == &event.uniqueId() || *c.key == event.uniqueId()))
        return c;
    }
  }

private:
  std::vector<Cell> &cells_;
};

// The working memory of merges on one thread, kept from one merge to the
// next: a window's tables run to megabytes, and memory given back to the
// system after each merge is faulted in page by page again by the next.
// It goes with the thread (a pooled worker's ends when it idles).
struct MergeBuffers {
  std::vector<KeyTable::Cell> cells;
  std::vector<Kept> kept;
  std::vector<Slot> slots, scratch;
  std::vector<std::size_t> count;
};

MergeBuffers &mergeBuffers() {
  thread_local MergeBuffers buffers;
  return buffers;
}

// Whether an event's calendar belongs to the accounts, asked once per
// calendar address text: the events of one calendar share it, and a text's
// data does not change while the events holding it live.
class AccountCheck {
public:
  explicit AccountCheck(const QList<OAuthEntity> &accounts) : accounts_(accounts) {}
  bool holds(const EventEntity &event) {
    const std::optional<QString> &email = event.calendar().email;
    if (!email)
      return false;
    const bool graph = event.calendar().type == CalendarEntityType::microsoft;
    if (!asked_ || email->constData() != text_ || email->size() != size_ || graph != graph_) {
      asked_ = true;
      text_ = email->constData();
      size_ = email->size();
      graph_ = graph;
      answer_ = belongsToAccounts(event, accounts_);
    }
    return answer_;
  }

private:
  const QList<OAuthEntity> &accounts_;
  bool asked_ = false;
  const QChar *text_ = nullptr;
  qsizetype size_ = 0;
  bool graph_ = false;
  bool answer_ = false;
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

EventList preparePublication(const EventList &incoming, const EventList &shown,
                             const QList<OAuthEntity> &accounts, const PublishOptions &options) {
  // Each event is read once, from the facts it carries beside its key, its
  // memory asked for a few events ahead: a window of many thousand events
  // does not fit in the caches, so every other look at an event or its
  // payload is a trip to memory.
  const MonthBounds month(QDate(options.displayDate.date().year(), options.displayDate.date().month(), 1),
                          options.signedIn);
  MergeBuffers &buffers = mergeBuffers();
  KeyTable keys(shown.size() + incoming.size(), buffers.cells);
  if (!options.restore) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i + kAhead < shown.size())
        prefetchLine(&shown[i + kAhead]->uniqueId());
      if (i + kAhead / 2 < shown.size())
        keys.prefetch(shown[i + kAhead / 2]->uniqueIdHash());
      keys.at(*shown[i]).shown = std::uint32_t(i + 1);
    }
  }

  AccountCheck ofAccounts(accounts);
  std::vector<Kept> &kept = buffers.kept;
  kept.clear();
  kept.reserve(incoming.size());
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    if (i + kAhead < incoming.size())
      prefetchEvent(incoming[i + kAhead].get());
    if (i + kAhead / 2 < incoming.size()) {
      const EventEntity &next = *incoming[i + kAhead / 2];
      keys.prefetch(next.uniqueIdHash());
      prefetchLine(next.uniqueId().constData());
    }
    const EventRef *e = &incoming[i];
    if ((*e)->everyGuestDeclined())
      continue;
    KeyTable::Cell &cell = keys.at(**e);
    if (cell.shown) {
      const EventRef &old = shown[cell.shown - 1];
      if (old->sequenceNumber() > (*e)->sequenceNumber() && (options.local || !newerByProvider(**e, *old)))
        e = &old;
    }
    const std::optional<QString> &id = (*e)->eventId();
    if (!id || id->isEmpty() || cell.taken || !ofAccounts.holds(**e))
      continue;
    cell.taken = 1;
    Kept item{*e, cell.key, {}};
    for (int k = 0; k < kHeldChunks; ++k)
      item.chunks[std::size_t(k)] = keyChunk(*cell.key, qsizetype(k) * 3);
    if (month.holds(**e))
      item.chunks[0] |= kInMonth;
    kept.push_back(std::move(item));
  }
  sortByKey(kept, buffers.slots, buffers.scratch, buffers.count);

  // The displayed month's events first, each part in key order.
  EventList out;
  out.reserve(kept.size());
  for (const Slot &slot : buffers.slots)
    if (kept[slot.item].inMonth())
      out.push_back(std::move(kept[slot.item].event));
  for (const Slot &slot : buffers.slots)
    if (kept[slot.item].event)
      out.push_back(std::move(kept[slot.item].event));
  kept.clear();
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
