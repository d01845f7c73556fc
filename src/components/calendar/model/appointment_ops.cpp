/*
 * Turns the entries of a calendar source into records with times in the calendar zone, picks out
 * what a range of dates shows, and lays overlapping items out in columns. Records come from
 * generateCalendarItems; getVisibleAppointments then expands repeats and cuts or clips the
 * results; setAppointmentPositionAndMaxPosition binds those to reusable views and numbers their
 * columns. A record holds three pairs of times: stored ones, display ones that cutting may narrow,
 * and exact ones that keep the whole occurrence for the span marks and texts. PageRecords lets
 * several pages read one unchanged list and one expansion of its series. Placements point into the
 * list they were laid out from, so that list must stay in place while they are used.
 */
#include "components/calendar/model/appointment_ops.h"

#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/display_repeats.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zarizo {
namespace {

// The counterpart of fromDisplay: the same conversion with the two zone arguments swapped. Stored
// times go through here before days are compared, because the day an item falls on depends on the
// zone.
WallTime toDisplay(WallTime value, const QString &zone) {
  return convertTimeToAppointmentTimeZone(value, QString(), zone);
}

WallTime fromDisplay(WallTime value, const QString &zone) {
  return convertTimeToAppointmentTimeZone(value, zone, QString());
}

// Gives a timed item that ends before it starts a length of 30 minutes: start 10:00 and end 09:00
// becomes 10:00 to 10:30. An end equal to the start is kept. It compares display times, so
// setDisplayTimes must have run.
void fixInvalidEnd(CalendarItem &item, const QString &zone) {
  if (item.isAllDay || !(item.actualEndTime < item.actualStartTime))
    return;
  // The stored end is set first and the display end derived from it, so the two stay a converted
  // pair.
  item.endTime = fromDisplay(item.actualStartTime.plusSeconds(30 * 60), zone);
  item.actualEndTime = toDisplay(item.endTime, zone);
}

// All-day items keep their stored times unshifted, since a zone conversion could move them to a
// neighbouring date.
void setDisplayTimes(CalendarItem &item, const QString &zone) {
  item.actualStartTime = item.isAllDay ? item.startTime : toDisplay(item.startTime, zone);
  item.actualEndTime = item.isAllDay ? item.endTime : toDisplay(item.endTime, zone);
}

// Brings the dates into the device wall clock form that the start and end times from the source
// also get, so toDisplay can treat them alike.
std::vector<WallTime> wallDates(const std::vector<QDateTime> &dates) {
  std::vector<WallTime> out;
  out.reserve(dates.size());
  for (const QDateTime &d : dates)
    out.push_back(DeviceZone::wallClock(d));
  return out;
}

// A moment lies inside the range (for cutting).
bool insideRange(WallTime d, WallTime rangeStart, WallTime rangeEnd) {
  // After the range start the test is by moment and strict. At or before it only the date counts,
  // so a moment on the same day as either bound is still inside.
  if (d > rangeStart)
    return d < rangeEnd;
  return isSameDate(d, rangeStart) || isSameDate(d, rangeEnd);
}

// Both ends of the item are held against both bounds, by date. An item that crosses only one bound
// fails and is clipped by addVisible.
bool inVisibleRange(const CalendarItem &item, WallTime rangeStart, WallTime rangeEnd) {
  return isSameOrAfterDate(rangeStart, item.actualStartTime) &&
         isSameOrBeforeDate(rangeEnd, item.actualStartTime) &&
         isSameOrAfterDate(rangeStart, item.actualEndTime) &&
         isSameOrBeforeDate(rangeEnd, item.actualEndTime);
}

// Makes one dated item out of a series: the new start is given in display time, and the stored
// times are converted back from it. All-day occurrences store the display times as they are.
CalendarItem cloneOccurrence(const CalendarItem &series, WallTime start, const QString &zone) {
  CalendarItem item = series;
  item.actualStartTime = start;
  item.startTime = series.isAllDay ? start : fromDisplay(start, zone);
  // The length is cut to whole minutes, so 3,629 seconds become 3,600. It is measured in display
  // time, before item's own end is replaced.
  const std::int64_t length = getDifference(series.actualStartTime, series.actualEndTime) / 60 * 60;
  item.actualEndTime = addDuration(start, length);
  item.endTime = series.isAllDay ? item.actualEndTime : fromDisplay(item.actualEndTime, zone);
  // Two conditions, as in generateCalendarItems: the display times must span days and the stored
  // times must also be at least a whole day apart.
  item.isSpanned = AppointmentOps::isSpanned(item.actualStartTime, item.actualEndTime) &&
                   wholeDays(getDifference(item.startTime, item.endTime)) > 0;
  // The exact times record the uncut occurrence. Later cutting changes only the actual times, so
  // span marks and day counts can still see the full extent.
  item.exactStartTime = item.actualStartTime;
  item.exactEndTime = item.actualEndTime;
  return item;
}

// Adds the occurrences of one series that touch the range, without those on an exception date. The
// display and exact times of the series must be current, as the expansion starts from them.
void appendOccurrences(const CalendarItem &series, std::vector<CalendarItem> &out, WallTime rangeStart,
                       WallTime rangeEnd, const QString &zone) {
  if (series.actualStartTime > rangeEnd)
    return;
  const std::vector<WallTime> starts =
      expandRepeatStarts(series, series.actualStartTime,
                         getDifference(series.exactStart(), series.exactEnd()), rangeStart, rangeEnd);
  if (starts.empty())
    return;
  // Exceptions are matched by day in the calendar zone, not by moment, so an exception removes an
  // occurrence whatever its time on that day. The days are converted once here rather than for
  // each start.
  std::vector<std::int64_t> skippedDays;
  skippedDays.reserve(series.recurrenceExceptionDates->size());
  for (WallTime d : *series.recurrenceExceptionDates)
    skippedDays.push_back(toDisplay(d, zone).dayNumber());
  for (WallTime start : starts) {
    if (std::find(skippedDays.begin(), skippedDays.end(), start.dayNumber()) != skippedDays.end())
      continue;
    out.push_back(cloneOccurrence(series, start, zone));
  }
}

// Recomputes the display times from the stored ones and resets the exact times to match, so
// nothing of an earlier zone or an earlier cut remains.
void refreshDisplayTimes(CalendarItem &item, const QString &zone) {
  item.actualStartTime = toDisplay(item.startTime, zone);
  item.actualEndTime = toDisplay(item.endTime, zone);
  item.exactStartTime = item.actualStartTime;
  item.exactEndTime = item.actualEndTime;
}

// Only the actual times are narrowed. The copied exact times still describe the whole candidate.
CalendarItem piece(const CalendarItem &candidate, WallTime start, WallTime end) {
  CalendarItem p = candidate;
  p.actualStartTime = start;
  p.actualEndTime = end;
  return p;
}

// A piece keeps the stored times of the whole occurrence it was cut from.
void keepWholeTimes(CalendarItem &p, const CalendarItem &candidate, const QString &zone) {
  p.startTime = candidate.isAllDay ? candidate.actualStartTime : fromDisplay(candidate.actualStartTime, zone);
  p.endTime = candidate.isAllDay ? candidate.actualEndTime : fromDisplay(candidate.actualEndTime, zone);
}

// Reduces the result to -1, 0 or 1. The comparison is case sensitive and does not depend on the
// locale, so tied items keep the same order on any system.
int compareText(const QString &a, const QString &b) {
  const int c = QString::compare(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int compareNumbers(std::int64_t a, std::int64_t b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The difference is taken from end to start, which makes it negative: three days give -3 and one
// day gives -1. Ascending order therefore puts the longer item first, and lengths under a day tie.
std::int64_t longerFirstKey(const CalendarItem &item) {
  return wholeDays(getDifference(item.actualEndTime, item.actualStartTime));
}

// Orders two tasks. Between all-day tasks a linked event outranks even the start time, so a sorted
// list of tasks is not necessarily in start order; the layout checks for that before it relies on
// it.
int compareTasks(const CalendarItem &a, const CalendarItem &b) {
  const ItemTieKeys &x = a.tie;
  const ItemTieKeys &y = b.tie;
  if (x.taskAllDay && y.taskAllDay && x.hasLinkedEvent != y.hasLinkedEvent)
    return x.hasLinkedEvent ? -1 : 1;
  if (a.actualStartTime != b.actualStartTime)
    return compareNumbers(a.actualStartTime.secs, b.actualStartTime.secs);
  if (x.hasLinkedEvent != y.hasLinkedEvent)
    return x.hasLinkedEvent ? -1 : 1;
  // Both tasks are unlinked here, as differing flags were settled above. Linked pairs skip this
  // block and are ordered by length and then by ids, like events.
  if (!x.hasLinkedEvent) {
    if (x.status != y.status)
      return compareNumbers(x.status, y.status);
    // Stands in for a missing creation time, so such a task counts as just created. It is read
    // once per comparison, so two tasks without times tie.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One update time is enough to use this branch; the other task falls back to its creation
    // time. The arguments are swapped to put the latest first: updated at 2000 against created at
    // 1500 compares 1500 with 2000 and gives -1, so the updated task leads.
    if (x.updatedMs || y.updatedMs) {
      const qint64 ax = x.updatedMs.value_or(x.createdMs.value_or(now));
      const qint64 by = y.updatedMs.value_or(y.createdMs.value_or(now));
      return compareNumbers(by, ax);
    }
    // With no update time on either side the order is reversed: the task created first leads.
    return compareNumbers(x.createdMs.value_or(now), y.createdMs.value_or(now));
  }
  if (const int longer = compareNumbers(longerFirstKey(a), longerFirstKey(b)))
    return longer;
  if (x.calendarId == y.calendarId)
    return compareText(x.eventId, y.eventId);
  return compareText(x.calendarId, y.calendarId);
}

// Start, then longer first by whole days, then calendar and event ids, which give simultaneous
// events a fixed order.
int compareEvents(const CalendarItem &a, const CalendarItem &b) {
  if (a.actualStartTime != b.actualStartTime)
    return compareNumbers(a.actualStartTime.secs, b.actualStartTime.secs);
  if (const int longer = compareNumbers(longerFirstKey(a), longerFirstKey(b)))
    return longer;
  if (a.tie.calendarId != b.tie.calendarId)
    return compareText(a.tie.calendarId, b.tie.calendarId);
  return compareText(a.tie.eventId, b.tie.eventId);
}

// Binds appointments to the views of a list: the view already bound to the
// appointment, else the first free one, else a new one. Looked up once per
// pass rather than by a scan per appointment.
class ViewBinder {
public:
  // A view bound to anything outside the list of this pass is free: its
  // appointment belonged to an earlier list.
  ViewBinder(PlacementList &views, std::vector<CalendarItem> &visible) : views_(views) {
    // Membership is decided by address, so the list must not grow or be reallocated between
    // building the binder and the last bind.
    const CalendarItem *first = visible.data();
    const CalendarItem *last = first + visible.size();
    for (const auto &v : views_) {
      if (v->appointment && (v->appointment < first || v->appointment >= last))
        v->appointment = nullptr;
      if (v->appointment)
        bound_.emplace(v->appointment, v.get());
    }
  }
  // Returns the view for an item and marks it as in use. A view found by address keeps its object,
  // and with it whatever state the view still holds.
  ItemPlacement *bind(CalendarItem *item) {
    if (const auto it = bound_.find(item); it != bound_.end()) {
      it->second->reusable = false;
      return it->second;
    }
    // The index only moves forward: views behind it are bound and are not released during a pass.
    // A view just handed out is stepped over on the next call because its appointment is set by
    // then.
    while (nextFree_ < views_.size() && views_[nextFree_]->appointment)
      ++nextFree_;
    ItemPlacement *view;
    if (nextFree_ < views_.size()) {
      view = views_[nextFree_].get();
    } else {
      views_.push_back(std::make_shared<ItemPlacement>());
      view = views_.back().get();
    }
    view->appointment = item;
    view->reusable = false;
    bound_.emplace(item, view);
    return view;
  }

private:
  PlacementList &views_;
  std::unordered_map<const CalendarItem *, ItemPlacement *> bound_;
  std::size_t nextFree_ = 0;
};

} // namespace

// Builds one record per chosen index, in the order given. An index is passed to the source as it
// stands, so the caller must keep it within range.
std::vector<CalendarItem> AppointmentOps::generateCalendarItems(const CalendarItemSource &source,
                                                                const QString &calendarZone,
                                                                const std::vector<int> *indices) {
  std::vector<CalendarItem> out;
  const int n = indices ? static_cast<int>(indices->size()) : source.count();
  out.reserve(static_cast<std::size_t>(n));
  // Looked up once before the loop. An AppointmentItemSource has its fields copied directly as
  // wall times; any other source is asked item by item and has its times converted.
  const auto *plain = dynamic_cast<const AppointmentItemSource *>(&source);
  for (int k = 0; k < n; ++k) {
    const int i = indices ? (*indices)[static_cast<std::size_t>(k)] : k;
    CalendarItem item;
    if (plain) {
      const Appointment &a = plain->appointments[static_cast<std::size_t>(i)];
      item.startTime = a.startTime;
      item.endTime = a.endTime;
      item.isAllDay = a.isAllDay;
      item.subject = a.subject;
      item.color = a.color;
      item.recurrenceRule = a.recurrenceRule;
      item.recurrenceExceptionDates = a.recurrenceExceptionDates;
      item.recurrenceId = a.recurrenceId;
      item.id = a.id;
    } else {
      item.startTime = DeviceZone::wallClock(source.getStartTime(i));
      item.endTime = DeviceZone::wallClock(source.getEndTime(i));
      item.isAllDay = source.isAllDay(i);
      item.subject = source.subject(i);
      item.color = source.color(i);
      item.recurrenceRule = source.getRecurrenceRule(i);
      const std::vector<QDateTime> skipped = source.skippedOccurrenceDates(i);
      // Without skipped dates the member keeps its default, and no list is allocated for the item.
      if (!skipped.empty())
        item.recurrenceExceptionDates = std::make_shared<const std::vector<WallTime>>(wallDates(skipped));
      item.recurrenceId = source.seriesId(i);
      item.id = source.itemId(i);
      item.tie = source.tieKeys(i);
      item.cancelled = source.isCancelled(i);
      // Keeps how far the item's own end lies beyond the end used here: 11:20 against 11:00 gives
      // 1200 seconds. An own end that is earlier gives 0, never a negative stretch.
      if (const std::optional<QDateTime> own = source.getOwnEndTime(i))
        item.drawnPastEndSecs =
            std::max<std::int64_t>(0, getDifference(DeviceZone::wallClock(*own), item.endTime));
    }
    // The record refers back to its source by address and index, so the source must outlive the
    // use of that link.
    item.source = &source;
    item.sourceIndex = i;
    // The order matters: the repair of the end reads the display times, and the span flag must see
    // the repaired end.
    setDisplayTimes(item, calendarZone);
    fixInvalidEnd(item, calendarZone);
    item.isSpanned = isSpanned(item.actualStartTime, item.actualEndTime) &&
                     wholeDays(getDifference(item.startTime, item.endTime)) > 0;
    out.push_back(std::move(item));
  }
  return out;
}

// Both tests are needed: 22:00 to 02:00 crosses midnight but lasts only four hours, so it is not
// spanned, while 10:00 to 10:00 on the next day is.
bool AppointmentOps::isSpanned(WallTime start, WallTime end) {
  if (start.dayNumber() == end.dayNumber())
    return false;
  return wholeDays(getDifference(start, end)) >= 1;
}

// Tells whether an item touches the range. A start after the range start decides alone; an earlier
// one counts if the item starts or ends on the first day or ends later. An item from 22:00 to
// 00:00 thus also touches the day that begins at its end.
bool AppointmentOps::isDateRangeWithinVisibleDateRange(WallTime start, WallTime end, WallTime rangeStart,
                                                       WallTime rangeEnd) {
  if (start > rangeStart)
    return start < rangeEnd;
  if (isSameDate(start, rangeStart))
    return true;
  return isSameDate(end, rangeStart) || end > rangeStart;
}

namespace {

// One appointment or occurrence into the list of a range: whole, cut into
// day pieces, or clipped to the range as the view needs.
template <class Candidate>
void addVisible(Candidate &&candidate, std::vector<CalendarItem> &out, WallTime rangeStart, WallTime rangeEnd,
                const QString &zone, bool monthOrTimeline, bool canCreateNewAppointment) {
  if (!AppointmentOps::isDateRangeWithinVisibleDateRange(candidate.actualStartTime, candidate.actualEndTime,
                                                         rangeStart, rangeEnd))
    return;
  const WallTime es = candidate.exactStart();
  const WallTime ee = candidate.exactEnd();
  const bool sameDay = es.dayNumber() == ee.dayNumber();
  // In day columns a timed item shorter than a day that crosses midnight becomes two: 22:00 to
  // 02:00 gives 22:00 to the end of the day and 00:00 to 02:00. One that ends at 00:00 is left
  // whole, since its second piece would be empty.
  if (canCreateNewAppointment && !sameDay && es < ee && wholeDays(getDifference(es, ee)) == 0 &&
      (ee.hour() != 0 || ee.minute() != 0) && !candidate.isAllDay && !monthOrTimeline) {
    CalendarItem first = piece(candidate, candidate.actualStartTime, es.endOfDay());
    CalendarItem second = piece(candidate, ee.midnight(), candidate.actualEndTime);
    keepWholeTimes(first, candidate, zone);
    keepWholeTimes(second, candidate, zone);
    // Each piece is tested by itself, so a range covering only the second day gets only the second
    // piece.
    if (AppointmentOps::isDateRangeWithinVisibleDateRange(first.actualStartTime, first.actualEndTime,
                                                          rangeStart, rangeEnd))
      out.push_back(std::move(first));
    if (AppointmentOps::isDateRangeWithinVisibleDateRange(second.actualStartTime, second.actualEndTime,
                                                          rangeStart, rangeEnd))
      out.push_back(std::move(second));
    return;
  }
  // Nothing to clip: the item stays within one day, has no positive length, or the view is neither
  // month nor timeline. Forwarding moves a temporary and copies a shared record.
  if (sameDay || !(es < ee) || !monthOrTimeline) {
    out.push_back(std::forward<Candidate>(candidate));
    return;
  }
  if (inVisibleRange(candidate, rangeStart, rangeEnd)) {
    CalendarItem whole = std::forward<Candidate>(candidate);
    // The flag is renewed from the display times alone, without the check on stored times made
    // when the record was built.
    whole.isSpanned = AppointmentOps::isSpanned(whole.actualStartTime, whole.actualEndTime);
    out.push_back(std::move(whole));
    return;
  }
  // Starts from the full range and pulls in the one end that lies inside it. For June 1 to 7, an
  // item from June 5 to 10 keeps its start and stops at the end of June 7; one from May 30 to June
  // 3 runs from June 1 to its own end; one reaching past both bounds fills the range.
  WallTime start = rangeStart;
  WallTime end = rangeEnd.endOfDay();
  if (insideRange(candidate.actualStartTime, rangeStart, rangeEnd))
    start = candidate.actualStartTime;
  else if (insideRange(candidate.actualEndTime, rangeStart, rangeEnd))
    end = candidate.actualEndTime;
  CalendarItem clipped = piece(candidate, start, end);
  keepWholeTimes(clipped, candidate, zone);
  clipped.isSpanned = AppointmentOps::isSpanned(clipped.actualStartTime, clipped.actualEndTime);
  out.push_back(std::move(clipped));
}

// The test expandRepeatStarts puts each start to for a range.
bool startTouches(WallTime start, std::int64_t lengthSecs, WallTime rangeStart, WallTime rangeEnd) {
  // Compares whole days: a start at 23:00 with a length of two hours also touches the following
  // day.
  return start.dayNumber() <= rangeEnd.endOfDay().dayNumber() &&
         start.plusSeconds(lengthSecs).dayNumber() >= rangeStart.midnight().dayNumber();
}

} // namespace

std::vector<CalendarItem> AppointmentOps::getVisibleAppointments(WallTime firstDate, WallTime lastDate,
                                                                 std::vector<CalendarItem> &records,
                                                                 const QString &zone, bool monthOrTimeline,
                                                                 bool canCreateNewAppointment) {
  // The bounds are widened to whole days, so the times of day in the arguments have no effect.
  const WallTime rangeStart = firstDate.midnight();
  const WallTime rangeEnd = lastDate.endOfDay();
  std::vector<CalendarItem> out;
  std::vector<CalendarItem> candidates;
  for (CalendarItem &record : records) {
    // Comes before the other steps because both the expansion and the range test read the display
    // and exact times.
    refreshDisplayTimes(record, zone);
    if (!record.hasRule()) {
      // Passed as const, so addVisible copies it and the caller's record stays intact. The
      // occurrences below are temporaries and can be moved.
      addVisible(static_cast<const CalendarItem &>(record), out, rangeStart, rangeEnd, zone, monthOrTimeline,
                 canCreateNewAppointment);
      continue;
    }
    candidates.clear();
    appendOccurrences(record, candidates, rangeStart, rangeEnd, zone);
    for (CalendarItem &candidate : candidates)
      addVisible(std::move(candidate), out, rangeStart, rangeEnd, zone, monthOrTimeline,
                 canCreateNewAppointment);
  }
  return out;
}

// A null list is replaced by an empty one, so records() can dereference the pointer without a
// check.
PageRecords::PageRecords(List records, const QString &calendarZone)
    : records_(records ? std::move(records) : std::make_shared<const std::vector<CalendarItem>>()),
      zone_(calendarZone) {}

PageRecords::PageRecords(List records, const QString &calendarZone, WallTime firstDate, WallTime lastDate)
    : PageRecords(std::move(records), calendarZone) {
  from_ = firstDate.midnight();
  to_ = lastDate.endOfDay();
  expanded_ = true;
}

// Fills the per-series cache for the dates from_ to to_. It runs inside const calls and writes
// mutable members without a lock, so those calls must not overlap across threads.
void PageRecords::expand() const {
  ready_ = true;
  series_.resize(records_->size());
  for (std::size_t i = 0; i < records_->size(); ++i) {
    const CalendarItem &record = (*records_)[i];
    if (!record.hasRule())
      continue;
    readRepeatRule(record);
    CalendarItem series = record;
    refreshDisplayTimes(series, zone_);
    Occurrences found;
    found.lengthSecs = getDifference(series.exactStart(), series.exactEnd());
    // A series that starts after the dates still gets an entry, an empty one. That tells
    // occurrences() there is nothing to show, whereas a missing entry sends the caller off to
    // expand the rule.
    if (!(series.actualStartTime > to_)) {
      bool reachedLimit = false;
      const std::vector<WallTime> starts =
          expandRepeatStartsAhead(series, series.actualStartTime, found.lengthSecs, from_, to_, reachedLimit);
      // Leaves the entry unset, so each page expands this series for its own shorter range instead
      // of using a list that was cut off.
      if (reachedLimit)
        continue;
      // The same exception filter as in appendOccurrences. The two must agree, or a page would
      // show different occurrences depending on which path it took.
      std::vector<std::int64_t> skippedDays;
      skippedDays.reserve(series.recurrenceExceptionDates->size());
      for (WallTime d : *series.recurrenceExceptionDates)
        skippedDays.push_back(toDisplay(d, zone_).dayNumber());
      found.items.reserve(starts.size());
      for (WallTime start : starts)
        if (std::find(skippedDays.begin(), skippedDays.end(), start.dayNumber()) == skippedDays.end())
          found.items.push_back(cloneOccurrence(series, start, zone_));
    }
    series_[i] = std::move(found);
  }
}

const PageRecords::Occurrences *PageRecords::occurrences(std::size_t index, WallTime rangeStart,
                                                         WallTime rangeEnd) const {
  // A range equal to the dates read ahead still qualifies; one reaching a moment beyond them does
  // not, because the cache could lack occurrences there.
  if (!expanded_ || rangeStart < from_ || rangeEnd > to_)
    return nullptr;
  if (!ready_)
    expand();
  if (index >= series_.size() || !series_[index])
    return nullptr;
  // Points into the cache, which is filled only once, so the pointer holds as long as this object
  // does.
  return &*series_[index];
}

std::vector<CalendarItem> AppointmentOps::getVisibleAppointments(WallTime firstDate, WallTime lastDate,
                                                                 const PageRecords &records,
                                                                 bool monthOrTimeline,
                                                                 bool canCreateNewAppointment) {
  const WallTime rangeStart = firstDate.midnight();
  const WallTime rangeEnd = lastDate.endOfDay();
  const QString &zone = records.zone();
  std::vector<CalendarItem> out;
  std::vector<CalendarItem> candidates;
  const std::vector<CalendarItem> &list = records.records();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const CalendarItem &record = list[i];
    if (!record.hasRule()) {
      // Copied only when it is drawn: the shared record keeps its times.
      if (!isDateRangeWithinVisibleDateRange(toDisplay(record.startTime, zone),
                                             toDisplay(record.endTime, zone), rangeStart, rangeEnd))
        continue;
      CalendarItem candidate = record;
      refreshDisplayTimes(candidate, zone);
      addVisible(std::move(candidate), out, rangeStart, rangeEnd, zone, monthOrTimeline,
                 canCreateNewAppointment);
      continue;
    }
    if (const PageRecords::Occurrences *found = records.occurrences(i, rangeStart, rangeEnd)) {
      // Repeats the early exit of appendOccurrences, so the cached path also shows nothing of a
      // series that begins after this page.
      if (toDisplay(record.startTime, zone) > rangeEnd)
        continue;
      // The cache covers the dates of all the pages, so each occurrence is tested again for this
      // one. Those that match are copied, since other pages read the same entries.
      for (const CalendarItem &occurrence : found->items)
        if (startTouches(occurrence.actualStartTime, found->lengthSecs, rangeStart, rangeEnd))
          addVisible(occurrence, out, rangeStart, rangeEnd, zone, monthOrTimeline, canCreateNewAppointment);
      continue;
    }
    // Without usable cached occurrences, the series is expanded for this range alone, from a copy
    // so that the shared record keeps its times.
    readRepeatRule(record);
    CalendarItem series = record;
    refreshDisplayTimes(series, zone);
    candidates.clear();
    appendOccurrences(series, candidates, rangeStart, rangeEnd, zone);
    for (CalendarItem &candidate : candidates)
      addVisible(std::move(candidate), out, rangeStart, rangeEnd, zone, monthOrTimeline,
                 canCreateNewAppointment);
  }
  return out;
}

// Lists the items of one day whole: nothing is cut at midnight or clipped to the day, unlike in
// getVisibleAppointments.
std::vector<CalendarItem> AppointmentOps::getSelectedDateAppointments(std::vector<CalendarItem> &records,
                                                                      const QString &zone, WallTime date) {
  std::vector<CalendarItem> out;
  const WallTime dayStart = date.midnight();
  const WallTime dayEnd = date.endOfDay();
  for (CalendarItem &record : records) {
    refreshDisplayTimes(record, zone);
    if (record.hasRule())
      appendOccurrences(record, out, dayStart, dayEnd, zone);
    else if (isDateRangeWithinVisibleDateRange(record.actualStartTime, record.actualEndTime, dayStart,
                                               dayEnd))
      out.push_back(record);
  }
  return out;
}

// Returns pointers into records, valid only while that vector is left unchanged. It uses the
// display times as they are, so they must be current.
std::vector<const CalendarItem *>
AppointmentOps::getSpecificDateVisibleAppointment(WallTime date, const std::vector<CalendarItem> &records) {
  std::vector<const CalendarItem *> out;
  const WallTime dayStart = date.midnight();
  const WallTime dayEnd = date.endOfDay();
  for (const CalendarItem &record : records)
    if (isDateRangeWithinVisibleDateRange(record.actualStartTime, record.actualEndTime, dayStart, dayEnd))
      out.push_back(&record);
  return out;
}

// A null pointer sorts first. Ids, status and length are compared only within one kind; an event
// and a task, or other mixtures, are ordered by start alone and may tie.
int AppointmentOps::compareAppointments(const CalendarItem *a, const CalendarItem *b) {
  if (!a && !b)
    return 0;
  if (!a)
    return -1;
  if (!b)
    return 1;
  if (a->tie.kind == ItemTieKeys::Kind::event && b->tie.kind == ItemTieKeys::Kind::event)
    return compareEvents(*a, *b);
  if (a->tie.kind == ItemTieKeys::Kind::task && b->tie.kind == ItemTieKeys::Kind::task)
    return compareTasks(*a, *b);
  return compareNumbers(a->actualStartTime.secs, b->actualStartTime.secs);
}

// Items collide when one starts within the text drawn at the top of the other, not whenever their
// times overlap. A long item can therefore share its column with one that starts well below its
// text.
bool AppointmentOps::intersectsInDayView(const TimeSlotMetrics &metrics, CalendarView view,
                                         const CalendarItem &a, const CalendarItem &b) {
  if (&a == &b || a == b)
    return false;
  const double h2 = metrics.bodyLineHeight + metrics.smallLabelLineHeight + 2;
  const double h1 = metrics.bodyLineHeight + 2;
  const double slot = metrics.timeIntervalHeight;
  // Takes one slot as 60 minutes. With the default metrics a 60-minute item is 40 pixels high,
  // which exceeds the 38 for two lines, so both count; a 45-minute item has 30 and counts one line
  // of 22.
  const double drawn =
      slot / 60.0 * static_cast<double>(getDifference(b.actualStartTime, b.actualEndTime) / 60);
  const double textHeight = drawn > h2 ? h2 : h1;
  // Converts the text height to time, in whole minutes: 38 pixels in a 40-pixel slot give 57
  // minutes, and 22 pixels give 33. A slot without height gives no stretch, leaving only the day
  // or minute tests below.
  const std::int64_t stretch =
      slot > 0 ? static_cast<std::int64_t>(std::floor(textHeight / slot * 60)) * 60 : 0;
  const WallTime as = a.actualStartTime;
  const WallTime bs = b.actualStartTime;
  // Strict on both sides, so equal starts do not match here; they are caught by the day or minute
  // comparison that follows.
  if ((as > bs && as < bs.plusSeconds(stretch)) || (bs > as && bs < as.plusSeconds(stretch)))
    return true;
  if (view == CalendarView::timelineMonth)
    return as.dayNumber() == bs.dayNumber() || a.actualEndTime.dayNumber() == b.actualEndTime.dayNumber();
  return as.minuteNumber() == bs.minuteNumber();
}

// Releases the views but keeps the objects for the next layout. The value -1 marks a position or
// index as not assigned.
void AppointmentOps::resetAppointmentView(PlacementList &views) {
  for (const auto &v : views) {
    v->reusable = true;
    v->appointment = nullptr;
    v->rect.reset();
    v->position = v->startIndex = v->endIndex = v->maxPositions = -1;
  }
}

// Assigns each laid-out item a column and the number of columns its group shares. Items left out
// below get no view from this pass.
void AppointmentOps::setAppointmentPositionAndMaxPosition(PlacementList &views,
                                                          const TimeSlotMetrics &metrics, CalendarView view,
                                                          std::vector<CalendarItem> &visible) {
  const bool timeline = isTimelineView(view);
  std::vector<CalendarItem *> items;
  items.reserve(visible.size());
  for (CalendarItem &item : visible) {
    // All-day and spanned items take no part in the columns of non-timeline views.
    if (!timeline && (item.isAllDay || isSpanned(item.actualStartTime, item.actualEndTime)))
      continue;
    // Widens the item in the visible list itself, before sorting, so the order and the collision
    // tests both use whole days.
    if (timeline && item.isAllDay) {
      item.actualStartTime = item.actualStartTime.midnight();
      item.actualEndTime = item.actualEndTime.endOfDay();
    }
    if (item.tie.kind == ItemTieKeys::Kind::task && item.cancelled)
      continue;
    // Skipped only when both ends fall on weekday 6 or later; an item that runs from a Friday into
    // a Saturday stays.
    if ((view == CalendarView::workWeek || view == CalendarView::timelineWorkWeek) &&
        item.actualStartTime.weekday() >= 6 && item.actualEndTime.weekday() >= 6)
      continue;
    items.push_back(&item);
  }
  // The successive stable sorts (start, then the two flags, then the tie
  // order) as one: the last sort decides, earlier keys break its ties.
  std::stable_sort(items.begin(), items.end(), [timeline](const CalendarItem *a, const CalendarItem *b) {
    if (const int c = compareAppointments(a, b))
      return c < 0;
    if (timeline) {
      if (a->isSpanned != b->isSpanned)
        return a->isSpanned;
      if (a->isAllDay != b->isAllDay)
        return a->isAllDay;
    } else {
      if (a->isAllDay != b->isAllDay)
        return !a->isAllDay;
      if (a->isSpanned != b->isSpanned)
        return !a->isSpanned;
    }
    return a->actualStartTime < b->actualStartTime;
  });

  // Only appointments that start within one text stretch (or in the same
  // minute) of each other can collide, so while the order is by start, a
  // column is scanned back only as far as that.
  bool byStart = view != CalendarView::timelineMonth;
  // The task order can put a later start first, so the order is checked rather than assumed. If it
  // fails, whole columns are scanned.
  for (std::size_t i = 1; byStart && i < items.size(); ++i)
    byStart = !(items[i]->actualStartTime < items[i - 1]->actualStartTime);
  const double h2 = metrics.bodyLineHeight + metrics.smallLabelLineHeight + 2;
  // An upper bound for the stretch in intersectsInDayView, 57 minutes with the default metrics.
  // The minimum of 60 seconds covers two starts in the same minute when the text stretch is
  // shorter.
  const std::int64_t reach = std::max<std::int64_t>(
      metrics.timeIntervalHeight > 0
          ? static_cast<std::int64_t>(std::floor(h2 / metrics.timeIntervalHeight * 60)) * 60
          : 0,
      60);

  ViewBinder binder(views, visible);
  // An item already given a column, with the index of its group in groupMax and groupMembers.
  struct Placed {
    ItemPlacement *view;
    int group;
  };
  std::vector<Placed> placed;
  std::vector<std::vector<int>> columns(1); // placed indices per column, in placement order
  std::vector<int> groupMax;
  std::vector<std::vector<ItemPlacement *>> groupMembers;
  // The number of columns examined for each item. It is raised to one more than a group's count,
  // which leaves a further column to try.
  int width = 1;
  for (CalendarItem *a : items) {
    ItemPlacement *v = binder.bind(a);
    v->position = -1;
    int firstHit = -1; // placed index fixing the group
    // The scan goes on after a free column is found, because a collision in a later column can
    // still decide which group the item joins.
    for (int j = 0; j < width; ++j) {
      if (j >= static_cast<int>(columns.size()))
        columns.resize(static_cast<std::size_t>(j) + 1);
      const std::vector<int> &column = columns[static_cast<std::size_t>(j)];
      bool occupied = false;
      int hitInColumn = -1;
      for (auto it = column.rbegin(); it != column.rend(); ++it) {
        const Placed &w = placed[static_cast<std::size_t>(*it)];
        // Columns hold items in placement order, here by start, so once one lies out of reach the
        // earlier ones do too.
        if (byStart && !(w.view->appointment->actualStartTime.plusSeconds(reach) > a->actualStartTime))
          break;
        if (intersectsInDayView(metrics, view, *a, *w.view->appointment)) {
          occupied = true;
          hitInColumn = *it; // scanning back: the last one met is the first placed
        }
      }
      if (occupied && firstHit < 0)
        firstHit = hitInColumn;
      if (!occupied && v->position < 0)
        v->position = j;
    }
    const int index = static_cast<int>(placed.size());
    int group;
    // Every examined column was taken, and there is at least one, so firstHit is set. The item
    // opens a new column at the end of its group.
    if (v->position < 0) {
      group = placed[static_cast<std::size_t>(firstHit)].group;
      const int e = groupMax[static_cast<std::size_t>(group)];
      v->position = e;
      groupMax[static_cast<std::size_t>(group)] = e + 1;
      if (width <= e)
        width = e + 1;
    } else {
      int d;
      // No collision: the item starts a group of its own with a count of 1.
      if (firstHit < 0) {
        group = static_cast<int>(groupMax.size());
        groupMax.push_back(0);
        groupMembers.emplace_back();
        d = 1;
      } else {
        // Joins the group it collided with and raises the count if it took the next column.
        // Hour-long items at 9:00, 9:10 and 9:20 with the default metrics get positions 0, 1 and
        // 2, while the count goes from 1 to 2 to 3.
        group = placed[static_cast<std::size_t>(firstHit)].group;
        const int m = groupMax[static_cast<std::size_t>(group)];
        d = m == v->position ? m + 1 : m;
      }
      groupMax[static_cast<std::size_t>(group)] = d;
      if (width <= d)
        width = d + 1;
    }
    groupMembers[static_cast<std::size_t>(group)].push_back(v);
    placed.push_back(Placed{v, group});
    if (v->position >= static_cast<int>(columns.size()))
      columns.resize(static_cast<std::size_t>(v->position) + 1);
    columns[static_cast<std::size_t>(v->position)].push_back(index);
  }
  // Done last because later items can still raise the count. In the example the 9:00 item also
  // ends with 3, so the members of a group divide the space by the same number.
  for (std::size_t g = 0; g < groupMembers.size(); ++g)
    for (ItemPlacement *member : groupMembers[g])
      member->maxPositions = groupMax[g];
}

// For an item that began before the visible dates and ends within them. One that reaches past both
// sides gets neither this icon nor the forward one.
bool AppointmentOps::canAddBackwardSpanIcon(WallTime start, WallTime end, WallTime visibleStart,
                                            WallTime visibleEnd) {
  return start < visibleStart && isSameOrBeforeDate(visibleEnd, end);
}

bool AppointmentOps::canAddForwardSpanIcon(WallTime start, WallTime end, WallTime visibleStart,
                                           WallTime visibleEnd) {
  return isSameOrAfterDate(visibleStart, start) && end > visibleEnd;
}

bool AppointmentOps::canAddSpanIcon(const std::vector<WallTime> &visibleDates, const CalendarItem &item,
                                    CalendarView view) {
  if (visibleDates.empty())
    return false;
  const WallTime visibleStart = visibleDates.front().midnight();
  const WallTime visibleEnd = visibleDates.back().endOfDay();
  // Exact times are used because a cut or clipped piece no longer shows that the item goes on
  // elsewhere.
  const WallTime s = item.exactStart();
  const WallTime e = item.exactEnd();
  if (s < visibleStart || e > visibleEnd)
    return true;
  if (isDayColumnView(view))
    return wholeDays(getDifference(s, e)) < 1 && s.day() != e.day() && e.hour() != 0;
  // Compares week rows, counted as whole days from the first visible date divided by 7. With June
  // 1 first, an item from June 6 to June 9 lies in rows 5/7 = 0 and 8/7 = 1, so it continues on
  // another row.
  if (view == CalendarView::month)
    return s > visibleStart &&
           wholeDays(getDifference(visibleStart, s)) / 7 != wholeDays(getDifference(visibleStart, e)) / 7;
  return false;
}

QString AppointmentOps::getSpanAppointmentText(const CalendarItem &item, WallTime date) {
  // Counting from midnight to the end of a day makes partial days count as full ones. From June 1
  // 14:00 to June 3 10:00 the total is 2 + 1 = 3, and June 2 is day 1 + 1 = 2.
  const WallTime s = item.exactStart().midnight();
  const std::int64_t total = wholeDays(getDifference(s, item.exactEnd().endOfDay())) + 1;
  const std::int64_t n = wholeDays(getDifference(s, date.endOfDay())) + 1;
  // The numbers are filled in before the subject is joined on, so a %1 inside a subject stays as
  // typed.
  return item.subject + QStringLiteral(" (Day %1 / %2)").arg(n).arg(total);
}

// Centres the glyph box on the rect, then lifts it by the whole part of its extra height over the
// font size divided by 1.5. Glyph height 20, font size 14, top 100 and height 16 give 100 - 2 - 4
// = 94.
double AppointmentOps::getYPositionForSpanIcon(double glyphHeight, double fontSize, double rectTop,
                                               double rectHeight) {
  return rectTop - (glyphHeight - rectHeight) / 2 - std::trunc((glyphHeight - fontSize) / 1.5);
}

// Only the time of day counts: 9:30 at 40 pixels per hour gives 380, and midnight gives 0 even
// when it ends the day before.
double AppointmentOps::timeToPosition(WallTime time, double hourHeight) {
  return (time.hour() + time.minute() / 60.0 + time.second() / 3600.0) * hourHeight;
}

} // namespace zarizo
