#pragma once

// How the event lists of one tab are merged and published, as plain
// functions over shared, immutable events: a list of twenty thousand events
// is copied by copying pointers, never the provider payloads.

#include "features/calendar/domain/event_entity.h"
#include "features/preference/domain/o_auth_entity.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

namespace zarizo {

using EventRef = std::shared_ptr<const EventEntity>;

// A list of shared events. Letting go of a list lowers each event's count
// of owners in the list's order, which for a window sorted by key is no
// order in memory: a window's events lie scattered over a heap far larger
// than the caches, and each count waited for in turn costs a trip to memory.
// So a list that lets go of its events (dropped, cleared or assigned over)
// asks for the next counts' memory a few events ahead, as a merge asks for
// what it reads.
class EventList : public std::vector<EventRef> {
public:
  using std::vector<EventRef>::vector;
  EventList() = default;
  EventList(const EventList &) = default;
  EventList(EventList &&) noexcept = default;
  // What the generic list helpers hand back.
  EventList(std::vector<EventRef> items) noexcept : std::vector<EventRef>(std::move(items)) {}
  EventList &operator=(const EventList &other);
  EventList &operator=(EventList &&other) noexcept;
  EventList &operator=(std::initializer_list<EventRef> items);
  ~EventList() { release(); }

  void clear() noexcept { release(); }

private:
  void release() noexcept;
};

EventRef makeEventRef(EventEntity event);
EventList toEventList(const QList<EventEntity> &events);

namespace event_merge {

// The provider event id, the empty text without one.
QString providerId(const EventEntity &event);
// The series id (Google recurringEventId, Graph seriesMasterId), empty without one.
QString seriesId(const EventEntity &event);
// Google: its sequence (0 when absent); Graph events have none and count as -1.
int sequenceNumber(const EventEntity &event);
// When the provider last changed the event (Google "updated", Graph
// "lastModifiedDateTime"); invalid when the record does not say.
QDateTime lastModified(const EventEntity &event);

// Keeps the first event of each uniqueId, in order.
void keepFirstByUniqueId(EventList &list);
// Drops every event whose uniqueId is one of keys.
void removeUniqueIds(EventList &list, const QStringList &keys);

// Whether a list may replace the shown one: always when local or shorter;
// otherwise only when it brings an event not shown, replaces a Graph event or
// a Google event without a sequence, raises a sequence, or carries a copy the
// provider changed after the shown one (an edit that does not raise the
// sequence, such as a new title, is still news).
bool isAbleToUpdate(bool local, const EventList &next, const EventList &shown);

// Whether an event belongs to one of the connected accounts: same address
// and the account's provider matching the calendar's.
bool belongsToAccounts(const EventEntity &event, const QList<OAuthEntity> &accounts);

struct PublishOptions {
  bool local = false;
  // A list from before a failed write going back on screen: it is shown as
  // it was, so an optimistic copy with a raised sequence does not outlive
  // the failure.
  bool restore = false;
  QDateTime displayDate;
  // Whether event times are read unshifted (a real user is signed in).
  bool signedIn = true;
};

// The list to publish from an incoming one: declined invitations, events
// without a provider id and events of accounts no longer connected left
// out; a shown copy with a higher sequence kept in place of an older one
// (unless restoring, or the incoming copy is newer by the provider's own
// clock); one event per uniqueId; sorted by uniqueId with the displayed
// month's events first.
EventList preparePublication(const EventList &incoming, const EventList &shown,
                             const QList<OAuthEntity> &accounts, const PublishOptions &options);

// Slices a list for publishing one slice per frame.
std::vector<EventList> chunked(const EventList &list, std::size_t chunkSize);

// The first days of the five months around date (local midnight).
std::vector<QDate> monthsAround(const QDate &date);
// The window that covers the queued months: from the Saturday before the
// first month's first day to six weeks and a day after the Sunday on or
// before the last month's first day. Counted in calendar days, so a
// daylight-saving change inside the window does not move its ends off
// midnight.
std::pair<QDateTime, QDateTime> loadWindow(const QDate &firstMonth, const QDate &lastMonth);

// The starts of a Graph series' cancelled occurrences. Graph names each by
// its calendar date in the series' own zone, so the date is put together
// with the series' time of day in that zone (not in UTC, which moves an
// evening series' occurrence to the wrong day).
QList<QDateTime> graphCancelledOccurrenceStarts(const EventEntity &series);
// Every start the calendar must leave out of a series: its changed
// occurrences, its cancelled ones (Graph), and the original start of every
// loaded record that belongs to the series (changed or cancelled copies).
QList<QDateTime> seriesExceptionDates(const EventEntity &series, const EventList &shown);

} // namespace event_merge
} // namespace zarizo
