#include "features/calendar/application/calendar_event_merge.h"

#include "features/calendar/application/event_slot_pool.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace zarizo {

EventRef makeEventRef(EventEntity event) {
  // In a slot of the event pool: a merge reads the count of owners and the
  // facts that follow it, and in a slot the two are one line.
  return std::allocate_shared<const EventEntity>(SlotAllocator<EventEntity>{}, std::move(event));
}

namespace {

// Where a shared event made by makeEventRef keeps its counts of owners: the
// eight bytes just before the event, in the same allocation. A hint only:
// asking for the wrong memory costs nothing but the asking.
const void *countOf(const EventRef &event) {
  return reinterpret_cast<const char *>(event.get()) - 8;
}

} // namespace

EventList &EventList::operator=(const EventList &other) {
  if (this != &other) {
    release();
    std::vector<EventRef>::operator=(other);
  }
  return *this;
}

EventList &EventList::operator=(EventList &&other) noexcept {
  if (this != &other) {
    release();
    std::vector<EventRef>::operator=(std::move(other));
  }
  return *this;
}

EventList &EventList::operator=(std::initializer_list<EventRef> items) {
  release();
  std::vector<EventRef>::operator=(items);
  return *this;
}

void EventList::release() noexcept {
  // Lowering a count writes it: the memory is asked for to be written.
  constexpr std::size_t ahead = 32;
  EventRef *items = data();
  const std::size_t n = size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n && items[i + ahead])
      __builtin_prefetch(countOf(items[i + ahead]), 1);
    items[i].reset();
  }
  std::vector<EventRef>::clear();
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
    const EventEntity::PayloadTime s = event.payloadStart();
    const EventEntity::PayloadTime e = event.payloadEnd();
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

// How far ahead of the event it reads each pass asks for the next events'
// memory: a window of many thousand events is scattered over a heap far
// larger than the caches, and each event waited for in turn costs a trip to
// memory, while many asked for together cost about one.
constexpr std::size_t kAhead = 64;

void prefetchLine(const void *address) {
  __builtin_prefetch(address);
}

// The parts of an event a merge reads: its count of owners just before it
// (where a shared event keeps it) and the 48 bytes of facts that follow it.
void prefetchEvent(const EventEntity *event) {
  const char *at = reinterpret_cast<const char *>(event);
  prefetchLine(at - 16);
  prefetchLine(at + 47);
}

// Memory for the working tables of a merge, in pages of 2 MiB where it is
// that large: a window's tables run to megabytes read out of order, and in
// pages of 4 KiB nearly every look-up would first miss the translation
// cache, whose few thousand entries the events themselves already fill.
template <typename T> struct LargePageAllocator {
  using value_type = T;
  static constexpr std::size_t kLargePage = std::size_t(2) << 20;
  LargePageAllocator() = default;
  template <typename U> LargePageAllocator(const LargePageAllocator<U> &) noexcept {}
  T *allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage / 2)
      return static_cast<T *>(::operator new(bytes));
    // Fresh pages of its own, aligned to a large page: pages the heap has
    // touched already stay small whatever it is told.
    const std::size_t size = rounded(bytes);
    void *p = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      throw std::bad_alloc();
    char *start = static_cast<char *>(p);
    const std::size_t before =
        (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
    char *aligned = start + before;
    if (before)
      munmap(start, before);
    if (before != kLargePage)
      munmap(aligned + size, kLargePage - before);
    madvise(aligned, size, MADV_HUGEPAGE);
    return reinterpret_cast<T *>(aligned);
  }
  void deallocate(T *p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage / 2)
      ::operator delete(p);
    else
      munmap(p, rounded(bytes));
  }
  static std::size_t rounded(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
  template <typename U> bool operator==(const LargePageAllocator<U> &) const noexcept { return true; }
};

template <typename T> using LargeVector = std::vector<T, LargePageAllocator<T>>;

// An event kept for publishing, as the sort reads it: the start of its key
// and its place among the kept events. The sort moves these small records,
// never the events, and reads nothing else until the order is known. The
// start is the low bytes of the key's first twelve units, as its event
// holds them (ids and addresses are Latin text): eight in `high`, four in
// `low`. While no unit of a range's keys is past U+00FF they compare as the
// keys' starts do.
struct Kept {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t ref;
};

Kept keptOf(const EventEntity &event, std::uint32_t ref) {
  return Kept{event.uniqueIdHead(), event.uniqueIdTail(), ref};
}

// The two numbers of a record's start, the second with its four bytes on
// top, as the byte sort reads them.
using SortKey = std::array<std::uint64_t, 2>;
SortKey sortKeyOf(const Kept &item) {
  return {item.high, std::uint64_t(item.low) << 32};
}

bool startsBefore(const Kept &a, const Kept &b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

bool sameStart(const Kept &a, const Kept &b) {
  return a.high == b.high && a.low == b.low;
}

// Puts runs of equal starts (sorted already) in the order of their whole
// keys. The keys of kept events differ, so no two are equal.
void orderEqualStarts(Kept *items, std::size_t n, const LargeVector<EventRef> &refs) {
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && sameStart(items[j], items[i]))
      ++j;
    if (j - i > 1)
      std::sort(items + i, items + j, [&](const Kept &a, const Kept &b) {
        return refs[a.ref]->uniqueId() < refs[b.ref]->uniqueId();
      });
    i = j;
  }
}

// What all the keys of a range share: the bits set in every start and those
// set in any. A byte where the two differ is one where the keys differ.
struct Bounds {
  SortKey all{~std::uint64_t(0), ~std::uint64_t(0)};
  SortKey any{};
  void add(const Kept &item) {
    const SortKey key = sortKeyOf(item);
    for (std::size_t w = 0; w < key.size(); ++w) {
      all[w] &= key[w];
      any[w] |= key[w];
    }
  }
};

// What the keys of a part share, apart by their first byte: keys of
// different kinds (the ids of two providers) differ from the first byte on,
// and the bits that vary across all of them say little of where the keys
// of each kind differ among themselves.
struct Leads {
  std::array<Bounds, 256> of;
  std::array<std::uint32_t, 256> count{};
  // Whether a key's start has a unit past U+00FF: such a part is sorted by
  // the texts.
  bool anyWide = false;
  void add(const Kept &item) {
    const auto lead = std::size_t(item.high >> 56);
    of[lead].add(item);
    ++count[lead];
  }
};

constexpr int kDigits = 12;

// The first byte from `digit` on where the keys of a range differ, kDigits
// where they agree on all twelve units.
int firstDifference(const Bounds &bounds, int digit) {
  for (int w = digit / 8; w < 2; ++w) {
    std::uint64_t differ = bounds.all[std::size_t(w)] ^ bounds.any[std::size_t(w)];
    if (w == digit / 8)
      differ &= ~std::uint64_t(0) >> (8 * (digit % 8));
    if (differ)
      return std::min(kDigits, w * 8 + __builtin_clzll(differ) / 8);
  }
  return kDigits;
}

// A digit of the byte sort: the bytes of a range's key starts from the first
// where they differ, as many as fit a bucket number of the width allowed,
// each by the low bits up to the highest bit its keys differ in. Above that
// bit every key of the range has the same bits, so leaving them out keeps
// the order, and a byte all the keys share is left out whole: the ten values
// of a decimal digit take four bits, and one split reads several of them.
struct Digit {
  int count = 0;      // bytes read
  int bits = 0;       // the width of a bucket number
  int next = kDigits; // the byte after the last one read
  std::array<std::uint8_t, kDigits> word{}, shift{}, width{};
  std::array<unsigned, kDigits> mask{};

  // One bucket: the keys are not split.
  Digit() = default;
  Digit(const Bounds &bounds, int first, int allowed) {
    for (int p = first; p < kDigits; ++p) {
      const auto w = std::size_t(p / 8);
      const int at = 56 - 8 * (p % 8);
      const unsigned differ = unsigned((bounds.all[w] ^ bounds.any[w]) >> at) & 0xff;
      const int size = differ ? 32 - __builtin_clz(differ) : 0;
      if (bits + size > allowed)
        break;
      next = p + 1;
      if (!size)
        continue;
      word[std::size_t(count)] = std::uint8_t(w);
      shift[std::size_t(count)] = std::uint8_t(at);
      width[std::size_t(count)] = std::uint8_t(size);
      mask[std::size_t(count)] = (1u << size) - 1;
      ++count;
      bits += size;
    }
  }

  unsigned of(const Kept &item) const {
    const SortKey key = sortKeyOf(item);
    unsigned index = 0;
    for (int j = 0; j < count; ++j) {
      const auto k = std::size_t(j);
      index = (index << width[k]) | (unsigned(key[word[k]] >> shift[k]) & mask[k]);
    }
    return index;
  }
};

// Sorts by key in text order (QString's operator<) in time linear in the
// count: most significant bits first, each range split on a digit of the
// bytes from the first where its keys differ, so the bytes all keys share
// (the same letters before every id) cost no pass, and a digit as wide as
// the range is large, so a large range takes as few splits as a small one.
// A split reads a range twice, to count and to move the records to the
// other buffer, sixteen bytes a record, half what the units themselves
// take; a part large enough to be split again is read once more for what
// its keys share, while it is still in the cache. Small ranges are sorted
// by comparison of the held starts; only keys that agree on all twelve
// units are compared as texts, and all of a range whose keys have a unit
// past U+00FF.
class KeySort {
public:
  // A row of bucket counts for each depth of split.
  using Counts = std::vector<std::vector<std::uint32_t>>;

  KeySort(Kept *items, LargeVector<Kept> &scratch, Counts &counts, const LargeVector<EventRef> &refs)
      : items_(items), scratch_(scratch.data()), counts_(counts), refs_(refs) {
    // Each split reads one byte at least: no deeper rows than bytes.
    if (counts_.size() < std::size_t(kDigits) + 1)
      counts_.resize(std::size_t(kDigits) + 1);
  }

  // Sorts the n items whose keys share `leads`. The first split reads, for
  // each first byte, a digit of the bytes where its own keys differ.
  void sort(std::size_t n, const Leads &leads) {
    if (leads.anyWide) {
      std::sort(items_, items_ + n, [&](const Kept &a, const Kept &b) {
        return refs_[a.ref]->uniqueId() < refs_[b.ref]->uniqueId();
      });
      return;
    }
    if (n <= kSmall) {
      sortRange(0, n, false, kDigits, Bounds{}, 0);
      return;
    }
    // The buckets of each first byte after those of the bytes below it.
    std::array<Digit, 256> &digits = digits_;
    std::array<std::uint32_t, 257> base;
    base[0] = 0;
    for (std::size_t lead = 0; lead < 256; ++lead) {
      digits[lead] = Digit();
      const std::uint32_t count = leads.count[lead];
      if (count > kSmall)
        if (const int first = firstDifference(leads.of[lead], 1); first < kDigits)
          digits[lead] = Digit(leads.of[lead], first, bitsFor(count));
      base[lead + 1] = base[lead] + (std::uint32_t(1) << digits[lead].bits);
    }
    const auto bucketOf = [&](const Kept &item) {
      const auto lead = std::size_t(item.high >> 56);
      return base[lead] + digits[lead].of(item);
    };
    const std::uint32_t *end = split(items_, scratch_, n, base[256], 0, bucketOf);
    std::size_t begin = 0;
    for (std::size_t lead = 0; lead < 256; ++lead)
      for (std::size_t b = base[lead]; b < base[lead + 1]; ++b) {
        sortPart(begin, end[b] - begin, true, digits[lead].next, 1);
        begin = end[b];
      }
  }

private:
  static constexpr std::size_t kSmall = 48;

  // The width of the bucket numbers of a range of n: a quarter as many
  // buckets as records, 256 to 65536.
  static int bitsFor(std::size_t n) {
    const int log = 63 - __builtin_clzll(n);
    return std::clamp(log - 2, 8, 16);
  }

  // Moves the n records of src to dst in the order of their buckets, by
  // the row of counts of that depth of split, and hands back the row: each
  // bucket's count then stands at its end.
  template <typename BucketOf>
  const std::uint32_t *split(const Kept *src, Kept *dst, std::size_t n, std::size_t buckets,
                             std::size_t depth, const BucketOf &bucketOf) {
    // The rows are made before the first split, so a deeper one never
    // moves this one.
    std::vector<std::uint32_t> &row = counts_[depth];
    if (row.size() < buckets)
      row.resize(buckets);
    std::uint32_t *end = row.data();
    std::fill(end, end + buckets, 0);
    for (std::size_t i = 0; i < n; ++i)
      ++end[bucketOf(src[i])];
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b)
      sum += std::exchange(end[b], sum);
    for (std::size_t i = 0; i < n; ++i)
      dst[end[bucketOf(src[i])]++] = src[i];
    return end;
  }

  void sortRange(std::size_t from, std::size_t n, bool inScratch, int digit, const Bounds &bounds,
                 std::size_t depth) {
    Kept *src = (inScratch ? scratch_ : items_) + from;
    const int first = n <= kSmall ? kDigits : firstDifference(bounds, digit);
    if (first == kDigits) {
      std::sort(src, src + n, startsBefore);
      orderEqualStarts(src, n, refs_);
      if (inScratch)
        std::copy(src, src + n, items_ + from);
      return;
    }
    const Digit d(bounds, first, bitsFor(n));
    const std::size_t buckets = std::size_t(1) << d.bits;
    Kept *dst = (inScratch ? items_ : scratch_) + from;
    const std::uint32_t *end =
        split(src, dst, n, buckets, depth, [&d](const Kept &item) { return d.of(item); });
    std::size_t begin = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      sortPart(from + begin, end[b] - begin, !inScratch, d.next, depth + 1);
      begin = end[b];
    }
  }

  // Sorts a bucket of a split, items[from, from + n) of the buffer the
  // split moved them to, from byte `digit` on.
  void sortPart(std::size_t from, std::size_t n, bool inScratch, int digit, std::size_t depth) {
    if (n == 1 && inScratch) {
      items_[from] = scratch_[from];
    } else if (n > 1) {
      // Read while the split's writes are still in the cache.
      Bounds part;
      if (n > kSmall) {
        const Kept *at = (inScratch ? scratch_ : items_) + from;
        for (std::size_t i = 0; i < n; ++i)
          part.add(at[i]);
      }
      sortRange(from, n, inScratch, digit, part, depth);
    }
  }

  Kept *items_;
  Kept *scratch_;
  Counts &counts_;
  std::array<Digit, 256> digits_;
  const LargeVector<EventRef> &refs_;
};

// The window's keys, each once, found by the hash every event carries (the
// texts are compared only where the hashes agree): the shown copy of a key,
// and whether an incoming event took the key already. One look-up per event
// in one cell that holds all of it; the cells are small, so a window's table
// stays a few megabytes.
class KeyTable {
public:
  struct Cell {
    std::uint32_t hash = 0;
    // The place of the event that brought the key in its list, plus one; 0:
    // the cell is free.
    std::uint32_t place : 30 = 0;
    std::uint32_t incoming : 1 = 0; // that event is an incoming one, else a shown one
    std::uint32_t taken : 1 = 0;
    // The shown copy's place in its list plus one, 0 for none.
    std::uint32_t shown() const { return incoming ? 0 : place; }
  };

  // Room for the keys of both lists, in cells kept from an earlier table.
  // The lists must outlive the table.
  KeyTable(const EventList &shown, const EventList &incoming, LargeVector<Cell> &cells)
      : shown_(shown), incoming_(incoming), cells_(cells) {
    std::size_t size = 64;
    while (size < (shown.size() + incoming.size()) * 2)
      size *= 2;
    cells_.assign(size, Cell{});
  }

  // Asks for the memory of the cell a key with this hash starts at.
  void prefetch(std::uint32_t hash) const { prefetchLine(&cells_[hash & (cells_.size() - 1)]); }

  // The cell of the key of `event`, which stands at `place` in the incoming
  // list or the shown one; new if the key is. It stays put.
  Cell &at(const EventEntity &event, bool incoming, std::size_t place) {
    const std::uint32_t hash = event.uniqueIdHash();
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Cell &c = cells_[i];
      if (!c.place) {
        c.hash = hash;
        c.place = std::uint32_t(place + 1);
        c.incoming = incoming;
        return c;
      }
      if (c.hash != hash)
        continue;
      const EventEntity *owner = (c.incoming ? incoming_ : shown_)[c.place - 1].get();
      if (owner == &event || owner->uniqueId() == event.uniqueId())
        return c;
    }
  }

private:
  const EventList &shown_;
  const EventList &incoming_;
  LargeVector<Cell> &cells_;
};

// The working memory of merges on one thread, kept from one merge to the
// next: a window's tables run to megabytes, and memory given back to the
// system after each merge is faulted in page by page again by the next.
// It goes with the thread (a pooled worker's ends when it idles).
struct MergeBuffers {
  LargeVector<KeyTable::Cell> cells;
  LargeVector<Kept> ofMonth, others, scratch;
  KeySort::Counts counts;
  LargeVector<EventRef> refs;
};

MergeBuffers &mergeBuffers() {
  thread_local MergeBuffers buffers;
  return buffers;
}

// Whether an event's calendar belongs to the accounts, asked once per
// calendar: the events of one calendar share its address text, and a
// text's data does not change while the events holding it live. A window
// interleaves its calendars, so the answers of the last few are kept.
class AccountCheck {
public:
  explicit AccountCheck(const QList<OAuthEntity> &accounts) : accounts_(accounts) {}
  bool holds(const EventEntity &event) {
    const Asked key{event.calendarEmailIdentity(), event.inGraphCalendar()};
    // Without an address (or with an empty one) the calendar's own answer.
    if (!key.text)
      return belongsToAccounts(event, accounts_);
    for (std::size_t i = 0; i < count_; ++i)
      if (asked_[i].text == key.text && asked_[i].graph == key.graph)
        return asked_[i].answer;
    Asked &slot = asked_[next_];
    next_ = (next_ + 1) % asked_.size();
    count_ = std::min(count_ + 1, asked_.size());
    slot = key;
    slot.answer = belongsToAccounts(event, accounts_);
    return slot.answer;
  }

private:
  struct Asked {
    // Where the address text lies and its length.
    std::uint64_t text = 0;
    bool graph = false;
    bool answer = false;
  };
  const QList<OAuthEntity> &accounts_;
  std::array<Asked, 16> asked_{};
  std::size_t count_ = 0, next_ = 0;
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
  KeyTable keys(shown, incoming, buffers.cells);
  if (!options.restore) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i + kAhead < shown.size())
        prefetchLine(shown[i + kAhead].get());
      if (i + kAhead / 2 < shown.size())
        keys.prefetch(shown[i + kAhead / 2]->uniqueIdHash());
      // A later shown copy of a key stands for it.
      keys.at(*shown[i], false, i).place = std::uint32_t(i + 1);
    }
  }

  AccountCheck ofAccounts(accounts);
  // The kept events as the sort reads them, the displayed month's apart,
  // with what the keys of each part share.
  LargeVector<Kept> &ofMonth = buffers.ofMonth;
  LargeVector<Kept> &others = buffers.others;
  LargeVector<EventRef> &refs = buffers.refs;
  ofMonth.clear();
  others.clear();
  refs.clear();
  refs.reserve(incoming.size());
  Leads ofMonthShare, othersShare;
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    if (i + kAhead < incoming.size())
      prefetchEvent(incoming[i + kAhead].get());
    if (i + kAhead / 2 < incoming.size())
      keys.prefetch(incoming[i + kAhead / 2]->uniqueIdHash());
    const EventRef *e = &incoming[i];
    if ((*e)->everyGuestDeclined())
      continue;
    KeyTable::Cell &cell = keys.at(**e, true, i);
    if (const std::uint32_t place = cell.shown()) {
      const EventRef &old = shown[place - 1];
      if (old->sequenceNumber() > (*e)->sequenceNumber() && (options.local || !newerByProvider(**e, *old)))
        e = &old;
    }
    if (!(*e)->hasEventId() || cell.taken || !ofAccounts.holds(**e))
      continue;
    cell.taken = 1;
    const Kept item = keptOf(**e, std::uint32_t(refs.size()));
    const bool inMonth = month.holds(**e);
    Leads &share = inMonth ? ofMonthShare : othersShare;
    share.add(item);
    share.anyWide = share.anyWide || (*e)->uniqueIdWide();
    (inMonth ? ofMonth : others).push_back(item);
    refs.push_back(*e);
  }

  // The displayed month's events first, each part sorted by key.
  buffers.scratch.resize(std::max(ofMonth.size(), others.size()));
  KeySort(ofMonth.data(), buffers.scratch, buffers.counts, refs).sort(ofMonth.size(), ofMonthShare);
  KeySort(others.data(), buffers.scratch, buffers.counts, refs).sort(others.size(), othersShare);

  EventList out;
  out.reserve(refs.size());
  for (const LargeVector<Kept> *part : {&ofMonth, &others}) {
    const LargeVector<Kept> &sorted = *part;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      if (k + 16 < sorted.size())
        prefetchLine(&refs[sorted[k + 16].ref]);
      out.push_back(std::move(refs[sorted[k].ref]));
    }
  }
  refs.clear();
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
