#pragma once

// Date rules shared by the task editors. Days are calendar days: a move by
// a day keeps the time of day across a daylight-saving change, and an
// all-day end stays at midnight.

#include "components/recurrence/recurrence_rule.h"

#include <QDateTime>

namespace zarizo::TaskEditorDates {

// The quarter hour after now: 10:07 → 10:15, 10:15 → 10:30, 10:50 → 11:00.
QDateTime nextQuarter(const QDateTime &now);
QDateTime midnightOf(const QDateTime &value);
// value's day at the hour and minute of time.
QDateTime atTimeOfDay(const QDateTime &value, const QDateTime &time);
// Whole days from the midnight of from's day to to, cut toward zero.
int wholeDaysFromMidnight(const QDateTime &from, const QDateTime &to);

struct Span {
  QDateTime start;
  QDateTime end;
};
// An item's span moved to the day it is opened on: all-day spans start on
// selected and keep their number of days (the last day shown inclusively);
// timed ones keep their times of day.
Span placeOnSelectedDate(const QDateTime &start, const QDateTime &end, bool isAllDay,
                         const QDateTime &selected);

// The span "Set date" gives an unscheduled task, shown as the editors show
// it (an all-day end is its last day): all-day from today's midnight to
// tomorrow's, else from the next quarter hour for minutes.
Span setDateSpan(const QDateTime &now, bool isAllDay, int minutes);

// The series end kept with a task: the end shown without a rule, the until
// date, the last occurrence of a counted rule, else 1 January 3000.
QDateTime recurrenceEnd(const RecurrenceRule *rule, const QDateTime &start, const QDateTime &endShown);
QDateTime farFuture();

} // namespace zarizo::TaskEditorDates
