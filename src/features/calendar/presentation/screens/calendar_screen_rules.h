#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace zarizo {

// The calendar tab's date and link rules, shared with the home calendar.
namespace calendar_rules {

// The first day of the week on screen: the latest date on or before today
// that falls on startWeekday (1 Monday ... 7 Sunday). Counted in calendar
// days, so a daylight-saving change or the time of day never moves it.
QDate firstWeekStart(const QDate &today, int startWeekday);

// Days an all-day event covers from its first day up to its exclusive end
// day, at least one. Calendar days, not 24-hour steps: a week that loses an
// hour to daylight saving keeps every day.
int allDayLengthDays(const QDate &firstDay, const QDate &endDayExclusive);

// Only web links open from a tile's join button; anything else (file:,
// javascript:, custom schemes) is left alone.
bool isOpenableJoinLink(const QString &link);

// Where a dropped event lands: the same length in seconds for a timed one,
// the same number of calendar days for an all-day one. A timed event dropped
// on the all-day row becomes a one-day event; an all-day one dropped on the
// hours becomes an hour long.
struct DropTimes {
  QDateTime start;
  QDateTime end;
  bool isAllDay = false;
};
DropTimes droppedTimes(const QDateTime &start, const QDateTime &end, bool wasAllDay,
                       const QDateTime &dropStart, bool dropAllDay);

// Fifteen-minute steps for drops and resizes (the nearest one, halves up).
QDateTime snapToQuarterHour(const QDateTime &value);

} // namespace calendar_rules

} // namespace zarizo
