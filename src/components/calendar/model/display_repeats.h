#pragma once

#include "components/calendar/model/calendar_item.h"

#include <vector>

namespace zarizo {

// The starts of a series' occurrences that touch a range of days, through the
// recurrence library. An occurrence touches the range when it starts on or
// before the range limit's day and ends on or after the range start's day, so
// one begun before the range that still runs into it is kept. A rule that
// does not read (or names an interval of 0) shows the series' first
// occurrence only, and is reported once. Work is bounded by the range: the
// expansion starts at the range (less one occurrence length) and stops at its
// end, and no more than kMaxOccurrencesPerRange are given for one series.
inline constexpr int kMaxOccurrencesPerRange = 10000;
std::vector<WallTime> expandRepeatStarts(const CalendarItem &series, WallTime firstStart,
                                         std::int64_t lengthSecs, WallTime rangeStart, WallTime rangeLimit);
// The same for a range read ahead for several others: reports nothing, and
// tells through reachedLimit when the range held more than
// kMaxOccurrencesPerRange (the starts are then incomplete).
std::vector<WallTime> expandRepeatStartsAhead(const CalendarItem &series, WallTime firstStart,
                                              std::int64_t lengthSecs, WallTime rangeStart,
                                              WallTime rangeLimit, bool &reachedLimit);
// Reads the series' rule into the record itself, once: every copy made of it
// afterwards (an occurrence, a page's own copy) shares what was read.
void readRepeatRule(const CalendarItem &series);

} // namespace zarizo
