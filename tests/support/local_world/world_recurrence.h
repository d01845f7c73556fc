#pragma once

// The occurrences of a repeating event, as Google's `instances` and Graph's
// calendarView hand them out: one item per occurrence in the asked window,
// an exception in place of the occurrence it replaces, a cancelled one left
// out. The repeat forms are the ones the world's series and a calendar
// client's writes use: daily, weekly on given days, monthly on the start's
// day, yearly, each with an interval and an end by count or by date.

#include "platform/json/json.h"

#include <QDateTime>
#include <QList>

namespace zarizo::test {

struct OccurrenceWindow {
  QDateTime from; // occurrences ending after this (invalid: no bound)
  QDateTime to;   // occurrences starting before this (invalid: no bound)
};

// Google: `master` holds "recurrence" (RRULE/EXDATE lines); `exceptions` are
// the events whose recurringEventId names it. Cancelled exceptions are
// listed too (status "cancelled") when `showDeleted`.
QList<Json> googleOccurrences(const Json &master, const QList<Json> &exceptions,
                              const OccurrenceWindow &window, bool showDeleted = false);

// Graph: `master` is a seriesMaster with its recurrence pattern and range;
// `exceptions` are the events of type "exception" whose seriesMasterId names
// it, each with its "originalStart".
QList<Json> graphOccurrences(const Json &master, const QList<Json> &exceptions,
                             const OccurrenceWindow &window);

} // namespace zarizo::test
